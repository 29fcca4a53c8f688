// PNG image format: reads PNG files into 8-bit RGB or RGBA bitmaps through libpng.
// The only part of the engine that calls libpng; registered under "png".
#pragma once

#include "ciBitmapIO.h"

#include <cstddef>

namespace core {

class CIPngIO : public CIBitmapIO {
public:
    bool canWrite() override { return false; }
    bool canRead() override { return true; }
    // PNG files are not written: false, the file system is not touched.
    bool write(CIBitmap* bitmap, String path) override;
    // Fills the main channel (added when the bitmap has none: RGBA for files with alpha or
    // a palette transparency chunk, else RGB). An existing main channel must be an
    // unsigned-byte channel with the component count the file delivers.
    bool read(CIBitmap* bitmap, String path) override;

    // The same from a PNG file held in memory.
    static bool readFromMemory(CIBitmap* bitmap, const unsigned char* data, size_t size);

    // Images of more pixels, and files too short to hold the pixels they announce, are
    // refused with a log line before any pixel memory is taken. A FIFO or other file that
    // is not a regular file is refused before it is opened.
    static constexpr unsigned long long maxPixels = 1ull << 28;
};

}  // namespace core
