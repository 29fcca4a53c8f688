/*
 * Hands out fonts that are shared between callers. A request is first matched against the faces
 * already in the list, and only on a miss is a .ttf file looked up and a new face built and
 * appended, so equal requests get the same pointer.
 */
#include "ciFontManager.h"

#include "ciLog.h"
#include "ciStream.h"
#include "ciPlatform.h"

namespace core {

String CIFontManager::findFontFile(const String& name, const CIArray<String>& folders) {
    for (const String& folder : folders) {
        // Folder and name are joined as they stand, so each folder must end in its own separator.
        // The first folder that has the file wins.
        const String path = folder + name + ".ttf";
        if (CIFileSystem::fileExists(path)) return path;
    }
    return String();
}

CIFont* CIFontManager::getFont(const String& name, int size, bool bold, bool italic, bool underlined,
                               const CIArray<String>& folders) {
    for (CIFont* face : *this)
        if (face->isFont(name, size, bold, italic, underlined)) return face;
    const String path = findFontFile(name, folders);
    // A miss is not remembered: the next request for the same face searches the folders and logs
    // again.
    if (path.isEmpty()) {
        CILog::getDefaultLog()->info() << "[CIFontManager] Font not found: " << name << CILog::endl;
        return nullptr;
    }
    CIFont* face = new CIFont(path, name, size, bold, italic, underlined);
    append(face);
    return face;
}

CIFont* CIFontManager::getFont(const String& name, int size, bool bold, bool italic, bool underlined) {
    return getFont(name, size, bold, italic, underlined, CISystem::getSystem()->getFontSearchDirectorys());
}

CIFont* CIFontManager::getFont(const CIFontStruct& request) {
    return getFont(request.name, request.size, request.bold, request.italic, request.underlined);
}

CIFontManager* CIFontManager::getDefaultManager() {
    static CIFontManager* const defaultManager = new CIFontManager();
    return defaultManager;
}

}  // namespace core
