// Font manager: the cache of loaded faces, one per (name, size, bold, italic, underlined),
// found as name + ".ttf" in the system's font folders. The manager owns its faces; they are never deleted.
#pragma once

#include "ciArray.h"
#include "ciFont.h"
#include "ciString.h"

namespace core {

class CIFontManager : public CIArray<CIFont*> {
public:
    // The cached face, or a new one from the first font folder holding name + ".ttf";
    // null (and a log line) when none does.
    CIFont* getFont(const String& name, int size, bool bold, bool italic, bool underlined);
    CIFont* getFont(const CIFontStruct& request);
    // The same, searching the given folders (each ending in the separator) in order.
    CIFont* getFont(const String& name, int size, bool bold, bool italic, bool underlined,
                    const CIArray<String>& folders);

    // folder + name + ".ttf" for the first folder where it exists; empty when none.
    static String findFontFile(const String& name, const CIArray<String>& folders);

    // The process-wide manager; built on first use, never destroyed.
    static CIFontManager* getDefaultManager();
};

}  // namespace core
