// Cineon reader on arbitrary bytes, with the checks of fuzzImageReader.h.
#include "bioDPX.h"
#include "fuzzImageReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return checkImageReader(
        [](core::CIBitmap* bitmap, const uint8_t* d, size_t n) { return core::CICineonIO::readFromMemory(bitmap, d, n); },
        data, size);
}
