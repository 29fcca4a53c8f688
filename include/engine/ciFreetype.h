// Rasterizer glue: hands glyph outlines to FreeType's anti-aliasing rasterizer, which writes
// 8-bit coverage straight into a bitmap. The glue owns its FreeType library and memory record.
#pragma once

#include "ciTrueTypeFont.h"

struct FT_LibraryRec_;
struct FT_MemoryRec_;

namespace core {

class CIBitmap;

class CIFreetype {
public:
    // Render pool size of older FreeType releases; kept as a setting, FreeType 2.12 manages its own.
    static const int POOL_SIZE = 0x100000;

    CIFreetype();
    ~CIFreetype();
    CIFreetype(const CIFreetype&) = delete;
    CIFreetype& operator=(const CIFreetype&) = delete;

    bool isValid() const { return library != nullptr; }
    int  getPoolSize() const { return poolSize; }

    // Draws the outline with its origin at column x, row y counted from the bitmap's bottom,
    // into the bitmap's main channel, which must hold one byte per pixel. False when nothing
    // could be drawn (the cell then stays as it was).
    bool render(const CITrueTypeFont::Outline* outline, CIBitmap* bitmap, int x, int y);

private:
    FT_MemoryRec_*  memory;   // owned
    FT_LibraryRec_* library;  // owned; null when FreeType could not start
    int             poolSize;
};

}  // namespace core
