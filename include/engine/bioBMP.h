// BMP image format: reads uncompressed Windows bitmaps of 24 or 32 bits per pixel (and
// 32-bit bit-field files whose masks are the plain B, G, R byte order). Registered under
// "bmp"; cannot write.
#pragma once

#include "ciBitmapIO.h"

#include <cstddef>

namespace core {

class CIBmpIO : public CIBitmapIO {
public:
    bool canWrite() override { return false; }
    bool canRead() override { return true; }
    // BMP files are not written: false, the file system is not touched.
    bool write(CIBitmap* bitmap, String path) override;
    // Fills the main channel (added when the bitmap has none: RGB for 24 bits, RGBA for 32,
    // whose alpha is the fourth byte as stored). Rows are bottom-up, or top-down for a
    // negative height. A file whose headers, compression, depth, size, pixel offset or
    // pixel data do not hold is refused with one log line before the bitmap is touched.
    bool read(CIBitmap* bitmap, String path) override;

    // The same from a BMP file held in memory.
    static bool readFromMemory(CIBitmap* bitmap, const unsigned char* data, size_t size);
};

}  // namespace core
