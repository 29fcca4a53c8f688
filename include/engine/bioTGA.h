// TGA image format: reads uncompressed (type 2) and run-length (type 10) true-colour files
// of 24 or 32 bits per pixel, writes uncompressed 24- or 32-bit files. Registered under "tga".
#pragma once

#include "ciBitmapIO.h"

#include <cstddef>

namespace core {

class CITgaIO : public CIBitmapIO {
public:
    bool canWrite() override { return true; }
    bool canRead() override { return true; }
    // The main channel, bottom-up, as B, G, R (and A when it has 4 or more components),
    // then 4 zero bytes. False with a log line when the bitmap has no main channel or no
    // pixels, is larger than 65535 on a side, or the file cannot be opened or written.
    bool write(CIBitmap* bitmap, String path) override;
    // Fills the main channel (added when the bitmap has none: RGB for 24 bits, RGBA for 32).
    // A file whose header, type, depth, size or pixel data do not hold is refused with one
    // log line before the bitmap is touched. A colour map is passed over; the origin bit
    // of the image descriptor (top-left origin) is honoured.
    bool read(CIBitmap* bitmap, String path) override;

    // The same from a TGA file held in memory.
    static bool readFromMemory(CIBitmap* bitmap, const unsigned char* data, size_t size);
};

}  // namespace core
