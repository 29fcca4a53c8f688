// CIGraphicContext: the drawing surface of a system window (makes its render
// state current, presents finished frames), and the process-wide list of the
// context types a new window tries in order. The window owns nothing of it:
// a context lives as long as the process.
#pragma once

#include "ciArray.h"
#include "ciString.h"

namespace core {

class SYSWindow;

class CIGraphicContext {
public:
    enum Type : int { None = 0, OpenGL = 1, OpenGLES1 = 2, OpenGLES2 = 3 };
    static constexpr int TypeCount = 4;
    // "None", "OpenGL", "OpenGL ES 1.0", "OpenGL ES 2.0", in type order.
    static const char* const typeName[TypeCount];

    explicit CIGraphicContext(SYSWindow* window) : window(window) {}
    // Virtual: tryCreate deletes invalid contexts through this base.
    virtual ~CIGraphicContext() {}
    CIGraphicContext(const CIGraphicContext&) = delete;
    CIGraphicContext& operator=(const CIGraphicContext&) = delete;

    virtual Type getType() = 0;
    virtual bool isValid() = 0;
    virtual void swapBuffers() = 0;
    virtual void makeCurrent() = 0;
    virtual void setVerticalSynchronisation(bool on) = 0;

    SYSWindow* getWindow() const { return window; }   // not owned

    // The desired list, initially OpenGL, OpenGL ES 1.0, OpenGL ES 2.0.
    static void clearDesiredContextList();
    static void addDesiredContextByType(Type type);
    // Appends every type whose name equals `name`, both lower-cased (the caller
    // trims); a name of no type is logged and adds nothing.
    static void addDesiredContextByName(const String& name);
    // Empties the list, appends `first`, then each further argument up to a 0.
    static void setDesiredContextType(int first, ...);  // Type values, ending with None
    static int getDesiredContextTypeCount();
    // Outside the list: None and its name.
    static Type getDesiredContextType(int index);
    static String getDesiredContextTypeName(int index);
    // The name of a type; "None" for a value outside the table.
    static String getTypeName(Type type);

    // c when it is valid; otherwise deletes it and returns null.
    static CIGraphicContext* tryCreate(CIGraphicContext* c);

    // The list itself, built on first use.
    static CIArray<Type>& desiredContextType();

private:
    SYSWindow* window;   // not owned
};

}  // namespace core
