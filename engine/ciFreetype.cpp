#include "ciFreetype.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_IMAGE_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_BITMAP_H

#include "ciBitmap.h"
#include "ciLog.h"

namespace core {

namespace {

extern "C" {
void* MY_Alloc_Func(FT_Memory, long size) { return std::malloc((size_t)size); }
void  MY_Free_Func(FT_Memory, void* block) { std::free(block); }
void* MY_Realloc_Func(FT_Memory, long, long newSize, void* block) { return std::realloc(block, (size_t)newSize); }
}

// A pixel coordinate in 26.6 fixed point: origin * 64 + trunc(p * 64), kept inside what
// FreeType's coordinates can hold.
FT_Pos fixed26_6(int origin, float p) {
    const float limit = 1.0e9f;
    float v = p * 64.0f;
    if (!(v > -limit)) v = -limit;  // also NaN
    if (v > limit) v = limit;
    return (FT_Pos)origin * 64 + (FT_Pos)std::trunc(v);
}

}  // namespace

CIFreetype::CIFreetype() : memory(new FT_MemoryRec_()), library(nullptr), poolSize(POOL_SIZE) {
    memory->user = nullptr;
    memory->alloc = MY_Alloc_Func;
    memory->free = MY_Free_Func;
    memory->realloc = MY_Realloc_Func;
    FT_Library lib = nullptr;
    if (FT_New_Library(memory, &lib) != 0) {
        CILog::getDefaultLog()->info() << "[CIFreetype] FreeType could not be started" << CILog::endl;
        return;
    }
    FT_Add_Default_Modules(lib);
    library = lib;
}

CIFreetype::~CIFreetype() {
    if (library) FT_Done_Library(library);
    delete memory;
}

bool CIFreetype::render(const CITrueTypeFont::Outline* outline, CIBitmap* bitmap, int x, int y) {
    if (!library || !outline || !bitmap || outline->contours.empty()) return false;
    CIBitmapChannel* channel = bitmap->getMainChannel();
    if (!channel || channel->getType() != CIBitmapChannel::UnsignedByte ||
        channel->getName() != CIBitmapChannel::Single || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0 ||
        channel->getBufferSize() < (size_t)bitmap->getWidth() * (size_t)bitmap->getHeight()) {
        CILog::getDefaultLog()->info() << "[CIFreetype] Glyphs render only into a one-byte-per-pixel bitmap"
                                       << CILog::endl;
        return false;
    }
    const int total = outline->numPoints();
    if (total > CITrueTypeFont::MAX_POINTS || outline->contours.count() > CITrueTypeFont::MAX_POINTS) return false;

    std::vector<FT_Vector> points((size_t)total);
    std::vector<char> tags((size_t)total);
    std::vector<short> ends((size_t)outline->contours.count());
    int n = 0;
    for (int c = 0; c < outline->contours.count(); ++c) {
        const CITrueTypeFont::OutlineElement* e = outline->contours[c];
        for (int i = 0; i < e->count; ++i, ++n) {
            points[(size_t)n].x = fixed26_6(x, e->points[i].x);
            points[(size_t)n].y = fixed26_6(y, e->points[i].y);
            tags[(size_t)n] = e->points[i].onCurve ? FT_CURVE_TAG_ON : FT_CURVE_TAG_CONIC;
        }
        ends[(size_t)c] = (short)(n - 1);
    }
    if (total == 0) return false;

    FT_Outline o;
    o.n_contours = (short)outline->contours.count();
    o.n_points = (short)total;
    o.points = points.data();
    o.tags = tags.data();
    o.contours = ends.data();
    o.flags = 0;

    FT_Bitmap target;
    FT_Bitmap_Init(&target);
    target.rows = (unsigned int)bitmap->getHeight();
    target.width = (unsigned int)bitmap->getWidth();
    target.pitch = bitmap->getWidth();  // positive: raster row 0 is the buffer's last row
    target.buffer = static_cast<unsigned char*>(channel->getBuffer());
    target.num_grays = 256;
    target.pixel_mode = FT_PIXEL_MODE_GRAY;

    FT_Raster_Params params = {};
    params.target = &target;
    params.source = &o;
    params.flags = FT_RASTER_FLAG_AA;
    return FT_Outline_Render(library, &o, &params) == 0;
}

}  // namespace core
