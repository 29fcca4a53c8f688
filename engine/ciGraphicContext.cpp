// CIGraphicContext: context type names, the desired list, tryCreate.
#include "ciGraphicContext.h"

#include <cstdarg>

#include "ciLog.h"

namespace core {

// Indexed by the Type value, so the order here must follow the enumeration.
const char* const CIGraphicContext::typeName[CIGraphicContext::TypeCount] = {"None", "OpenGL", "OpenGL ES 1.0",
                                                                              "OpenGL ES 2.0"};

CIArray<CIGraphicContext::Type>& CIGraphicContext::desiredContextType() {
    // Built on first use, so it can be called during static initialization, and never deleted.
    // Callers share this one list through the reference.
    static auto* list = new CIArray<Type>{OpenGL, OpenGLES1, OpenGLES2};
    return *list;
}

void CIGraphicContext::clearDesiredContextList() { desiredContextType().clear(); }

void CIGraphicContext::addDesiredContextByType(Type type) { desiredContextType().append(type); }

void CIGraphicContext::addDesiredContextByName(const String& name) {
    const String wanted = name.lowerCase();
    bool found = false;
    for (int i = 0; i < TypeCount; ++i) {
        // compare yields true for equal strings here, unlike strcmp. The match ignores case.
        if (!String(typeName[i]).lowerCase().compare(wanted)) continue;
        desiredContextType().append(Type(i));
        found = true;
    }
    if (!found)
        CILog::getDefaultLog()->warning() << "[Core] Unknown graphic context '" << name << "' ignored."
                                          << CILog::endl;
}

// The first type is an int: va_start on an enumeration parameter is undefined.
void CIGraphicContext::setDesiredContextType(int first, ...) {
    clearDesiredContextList();
    addDesiredContextByType(Type(first));
    if (first == None) return;
    va_list rest;
    va_start(rest, first);
    for (int t = va_arg(rest, int); t != None; t = va_arg(rest, int)) addDesiredContextByType(Type(t));
    va_end(rest);
}

int CIGraphicContext::getDesiredContextTypeCount() { return desiredContextType().count(); }

CIGraphicContext::Type CIGraphicContext::getDesiredContextType(int index) {
    const CIArray<Type>& list = desiredContextType();
    // An index out of range yields None, so its name comes out as "None".
    if (index < 0 || index >= list.count()) return None;
    return list[index];
}

String CIGraphicContext::getDesiredContextTypeName(int index) { return getTypeName(getDesiredContextType(index)); }

String CIGraphicContext::getTypeName(Type type) {
    if (type < 0 || type >= TypeCount) return String(typeName[None]);
    return String(typeName[type]);
}

// Takes over c: an invalid context is deleted, so the caller may go on only with the returned
// pointer.
CIGraphicContext* CIGraphicContext::tryCreate(CIGraphicContext* c) {
    if (!c) return nullptr;
    if (c->isValid()) return c;
    delete c;
    return nullptr;
}

}  // namespace core
