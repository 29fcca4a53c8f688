/*
 * Renders a glyph outline into a one-byte-per-pixel bitmap with FreeType's rasterizer, without
 * opening a font through FreeType. The constructor starts a library on the malloc-based callbacks;
 * render converts the contours to fixed-point points, narrows the target to the glyph's box and
 * passes both to FT_Outline_Render. If the library does not start, library stays null and render
 * returns false.
 */
#include "ciFreetype.h"

#include <algorithm>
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
// FreeType calls these through C function pointers, hence the C linkage.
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
    // Example: origin 10 and p 2.5 give 640 + 160 = 800, which is 12.5 pixels.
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
    // FT_New_Library returns a library without modules, so the rasterizers must be added before
    // anything can be rendered.
    FT_Add_Default_Modules(lib);
    library = lib;
}

CIFreetype::~CIFreetype() {
    // The library goes first, because it frees its blocks through the callbacks in memory.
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
    // The counts are narrowed to short further down, so larger outlines are refused before any
    // cast.
    if (total > CITrueTypeFont::MAX_POINTS || outline->contours.count() > CITrueTypeFont::MAX_POINTS) return false;

    thread_local std::vector<FT_Vector> points;  // scratch kept between calls
    thread_local std::vector<char> tags;
    thread_local std::vector<short> ends;
    points.resize((size_t)total);
    tags.resize((size_t)total);
    ends.resize((size_t)outline->contours.count());
    FT_Pos xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    int n = 0;
    for (int c = 0; c < outline->contours.count(); ++c) {
        const CITrueTypeFont::OutlineElement* e = outline->contours[c];
        for (int i = 0; i < e->count; ++i, ++n) {
            FT_Vector& v = points[(size_t)n];
            v.x = fixed26_6(x, e->points[i].x);
            v.y = fixed26_6(y, e->points[i].y);
            // Points off the curve are control points of quadratic curves, which FreeType calls
            // conic.
            tags[(size_t)n] = e->points[i].onCurve ? FT_CURVE_TAG_ON : FT_CURVE_TAG_CONIC;
            if (n == 0 || v.x < xMin) xMin = v.x;
            if (n == 0 || v.x > xMax) xMax = v.x;
            if (n == 0 || v.y < yMin) yMin = v.y;
            if (n == 0 || v.y > yMax) yMax = v.y;
        }
        // FreeType wants the index of each contour's last point: contours of 4 and 3 points give 3
        // and 6.
        ends[(size_t)c] = (short)(n - 1);
    }
    if (total == 0) return false;

    // The target is the part of the bitmap under the outline's control box (the curves stay
    // inside it): the rasterizer then only walks the glyph's own rows.
    const int W = bitmap->getWidth(), H = bitmap->getHeight();
    // The low edge is rounded down and the high edge up to whole pixels. An xMin of 100 gives 1
    // and an xMax of 200 gives 4, so columns 1 to 3 are covered.
    const FT_Pos x0 = std::max<FT_Pos>(0, xMin >> 6), y0 = std::max<FT_Pos>(0, yMin >> 6);
    const FT_Pos x1 = std::min<FT_Pos>(W, (xMax + 63) >> 6), y1 = std::min<FT_Pos>(H, (yMax + 63) >> 6);
    if (x0 >= x1 || y0 >= y1) return true;  // wholly outside: nothing to draw
    // The points move by whole pixels, so the box's corner becomes the origin while the coverage
    // within each pixel stays the same.
    for (FT_Vector& v : points) {
        v.x -= x0 * 64;
        v.y -= y0 * 64;
    }

    FT_Outline o;
    o.n_contours = (short)outline->contours.count();
    o.n_points = (short)total;
    o.points = points.data();
    o.tags = tags.data();
    o.contours = ends.data();
    o.flags = 0;

    FT_Bitmap target;
    FT_Bitmap_Init(&target);
    target.rows = (unsigned int)(y1 - y0);
    target.width = (unsigned int)(x1 - x0);
    target.pitch = W;  // positive: raster row 0 is the buffer's last row
    // The outline's y runs up and the buffer's rows run down, so the target's top row is buffer
    // row H - y1: with H 32 and y1 20 it starts at row 12.
    target.buffer = static_cast<unsigned char*>(channel->getBuffer()) + (size_t)(H - y1) * (size_t)W + (size_t)x0;
    target.num_grays = 256;
    target.pixel_mode = FT_PIXEL_MODE_GRAY;

    FT_Raster_Params params = {};
    params.target = &target;
    params.source = &o;
    params.flags = FT_RASTER_FLAG_AA;
    return FT_Outline_Render(library, &o, &params) == 0;
}

}  // namespace core
