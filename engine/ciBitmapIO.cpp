#include "ciBitmapIO.h"

#include "ciBitmap.h"
#include "ciLog.h"
#include "ciStream.h"
#include "ciPlatform.h"

namespace core {

// Constant-initialised, so registrars running during static initialisation find it null.
CIArray<CIBitmapIO::IOClass>* CIBitmapIO::ioClasses = nullptr;

// The formats of this library register from their own files; an instance here keeps those
// files in every program that links the registry (the TGA registrar registers bmp, dpx and
// cin first).
static CITgaIODefault CITgaIOLinked;

void CIBitmapIO::registerIO(const String& extensions, CIBitmapIO* io) {
    CILog::getDefaultLog()->info() << "[CORE] Registering image format: " << extensions << CILog::endl;
    CIArray<String> tokens = extensions.tokenize(',');
    for (int i = 0; i < tokens.count(); ++i) {
        if (!ioClasses) ioClasses = new CIArray<IOClass>();
        IOClass entry;
        entry.extension = tokens[i].trimmed();
        entry.io = io;
        ioClasses->append(entry);
    }
}

namespace {

// The first entry for the file's lower-cased extension whose plug-in can read (write).
CIBitmapIO* findPlugin(const String& resolvedPath, bool forWriting) {
    if (!CIBitmapIO::ioClasses) return nullptr;
    const String ext = CIFileSystem::extractFileExt(resolvedPath).lowerCase();
    for (int i = 0; i < CIBitmapIO::ioClasses->count(); ++i) {
        const CIBitmapIO::IOClass& entry = (*CIBitmapIO::ioClasses)[i];
        if (!entry.io || !entry.extension.compare(ext)) continue;
        if (forWriting ? entry.io->canWrite() : entry.io->canRead()) return entry.io;
    }
    return nullptr;
}

}  // namespace

bool CIBitmapIO::loadFromFile(CIBitmap* bitmap, const String& path) {
    if (!bitmap) return false;
    const String resolved = CIFileSystem::parseFilename(path);
    if (CISystem::getSystem()->loadBitmapFromFile(bitmap, resolved)) return true;
    CIBitmapIO* io = findPlugin(resolved, false);
    return io ? io->read(bitmap, resolved) : false;
}

bool CIBitmapIO::saveToFile(CIBitmap* bitmap, const String& path) {
    // A bitmap without a main channel has nothing to write.
    if (!bitmap || !bitmap->getMainChannel()) return false;
    const String resolved = CIFileSystem::parseFilename(path);
    if (CISystem::getSystem()->saveBitmapToFile(bitmap, resolved)) return true;
    CIBitmapIO* io = findPlugin(resolved, true);
    return io ? io->write(bitmap, resolved) : false;
}

CIBitmapIORegister::CIBitmapIORegister(CIBitmapIO* io, const String& extensions) : io(io) {
    CIBitmapIO::registerIO(extensions, io);
}

CIBitmapIORegister::~CIBitmapIORegister() {
    // Entries that still name the plug-in are cleared so a late lookup cannot reach it.
    if (CIBitmapIO::ioClasses)
        for (int i = 0; i < CIBitmapIO::ioClasses->count(); ++i)
            if ((*CIBitmapIO::ioClasses)[i].io == io) (*CIBitmapIO::ioClasses)[i].io = nullptr;
    delete io;
}

}  // namespace core
