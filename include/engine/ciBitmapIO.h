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
    virtual bool write(CIBitmap* bitmap, String path) = 0;
    virtual bool read(CIBitmap* bitmap, String path) = 0;
    virtual ~CIBitmapIO() {}

    // Logs the list, then adds one entry per trimmed, comma-separated extension.
    static void registerIO(String extensions, CIBitmapIO* io);

    // The path is resolved ("./" = application directory); the system object is asked
    // first, then the first registered plug-in for the lower-cased extension that can
    // read (write). Nothing is logged here; false when no plug-in decides or it fails.
    static bool loadFromFile(CIBitmap* bitmap, String path);
    static bool saveToFile(CIBitmap* bitmap, String path);

    // Null until the first registration; entries stay in registration order.
    static CIArray<IOClass>* ioClasses;
};

// Registers a plug-in when constructed; deletes it at process exit.
class CIBitmapIORegister {
public:
    CIBitmapIORegister(CIBitmapIO* io, String extensions);
    ~CIBitmapIORegister();
    CIBitmapIORegister(const CIBitmapIORegister&) = delete;
    CIBitmapIORegister& operator=(const CIBitmapIORegister&) = delete;

private:
    CIBitmapIO* io;  // owned
};

// Registrars of the built-in formats. Each constructor registers its plug-in once
// (a function-local static CIBitmapIORegister), every later call does nothing.
// A registrar's constructor lives with its format.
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

// One instance per translation unit, in the order bmp, dpx, cin, tga, png, so the
// registry and the start-up log follow that order. Only formats that are built get an
// instance: the PNG format is a library of its own, and its header is on the include
// path exactly where that library is linked.
#if defined(__has_include)
#if __has_include("bioPNG.h")
static CIPngIODefault CIPngIOInstance;
#endif
#endif

}  // namespace core
