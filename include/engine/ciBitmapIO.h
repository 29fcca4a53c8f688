// Image-format plug-ins and the registry that picks one by file extension.
// The registry owns nothing; each CIBitmapIORegister owns the plug-in it registered.
#pragma once

#include "ciArray.h"
#include "ciString.h"

namespace core {

class CIBitmap;

// A format plug-in. Registered once per extension; found by CIBitmapIO::loadFromFile/saveToFile.
class CIBitmapIO {
public:
    // One registry entry.
    struct IOClass {
        String      extension;
        CIBitmapIO* io;  // not owned
    };

    virtual bool canWrite() = 0;
    virtual bool canRead() = 0;
    // The path by value: plug-ins outside the engine override these two as they are.
    virtual bool write(CIBitmap* bitmap, String path) = 0;
    virtual bool read(CIBitmap* bitmap, String path) = 0;
    virtual ~CIBitmapIO() {}

    // Logs the list, then adds one entry per trimmed, comma-separated extension.
    static void registerIO(const String& extensions, CIBitmapIO* io);

    // The path is resolved ("./" = application directory); the system object is asked
    // first, then the first registered plug-in for the lower-cased extension that can
    // read (write). Nothing is logged here; false when no plug-in decides or it fails.
    static bool loadFromFile(CIBitmap* bitmap, const String& path);
    static bool saveToFile(CIBitmap* bitmap, const String& path);

    // Null until the first registration; entries stay in registration order.
    static CIArray<IOClass>* ioClasses;
};

// Registers a plug-in when constructed; deletes it at process exit.
class CIBitmapIORegister {
public:
    CIBitmapIORegister(CIBitmapIO* io, const String& extensions);
    ~CIBitmapIORegister();
    CIBitmapIORegister(const CIBitmapIORegister&) = delete;
    CIBitmapIORegister& operator=(const CIBitmapIORegister&) = delete;

private:
    CIBitmapIO* io;  // owned
};

// Registrars of the built-in formats. Each constructor registers its plug-in once
// (a function-local static CIBitmapIORegister), every later call does nothing.
// Each constructor first runs the one of the format before it (bmp, dpx, cin, tga, png),
// so the registry and the start-up log keep that order whichever instance runs first.
// A registrar's constructor, and the one instance that runs it before main, live with
// the format's source; the registry's own file holds one more instance, which keeps the
// formats of the core library linked; a format built as a library of its own is linked whole.
class CIBmpIODefault {
public:
    CIBmpIODefault();
};
class CIDpxIODefault {
public:
    CIDpxIODefault();
};
class CICineonIODefault {
public:
    CICineonIODefault();
};
class CITgaIODefault {
public:
    CITgaIODefault();
};
class CIPngIODefault {
public:
    CIPngIODefault();
};

}  // namespace core
