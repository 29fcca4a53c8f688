// Text test helpers: a small face whose units are pixels at size 10, so every layout number
// can be worked out by hand.
#pragma once

#include <memory>
#include <string>

#include "ciFont.h"
#include "test_font_support.h"

namespace texttest {

// Size 10 = unitsPerEm: line height 10 (ascender 8, descender -2). Glyph boxes (x, y up) and
// advances; a cell is the box + 3 each way, bearingX the box's left, bearingY its depth:
//   ' '  empty                advance 4   cell 3 x 3
//   'a'  (1, 0) - (7, 6)      advance 8   cell 9 x 9    bearingX 1  bearingY 0
//   'g'  (1, -2) - (7, 6)     advance 8   cell 9 x 11   bearingX 1  bearingY 2
//   'W'  (0, 0) - (14, 8)     advance 15  cell 17 x 11  bearingX 0  bearingY 0
//   'i'  (1, 0) - (3, 8)      advance 4   cell 5 x 11   bearingX 1  bearingY 0
//   'B', 'C'  (0, 0) - (200, 200), advance 200: one fills most of a page
// Every other code is the empty glyph 0 with advance 0.
inline std::string layoutFontFile() {
    using namespace fonttest;
    auto box = [](int x0, int y0, int x1, int y1) {
        return simpleGlyph({{{x0, y0, true}, {x1, y0, true}, {x1, y1, true}, {x0, y1, true}}});
    };
    FontSpec font;
    font.unitsPerEm = 10;
    font.ascender = 8;
    font.descender = -2;
    font.glyphs = {std::string(), std::string(), box(1, 0, 7, 6), box(1, -2, 7, 6),
                   box(0, 0, 14, 8), box(1, 0, 3, 8), box(0, 0, 200, 200), box(0, 0, 200, 200)};
    font.metrics = {{0, 0}, {4, 0}, {8, 1}, {8, 1}, {15, 0}, {4, 1}, {200, 0}, {200, 0}};
    font.segments = {{' ', ' ', 1 - ' ', {}},   {'B', 'C', 6 - 'B', {}}, {'W', 'W', 4 - 'W', {}},
                     {'a', 'a', 2 - 'a', {}},   {'g', 'g', 3 - 'g', {}}, {'i', 'i', 5 - 'i', {}},
                     {0xFFFF, 0xFFFF, 1, {}}};
    return build(font);
}

// A fresh face (empty atlas) over that file.
inline std::unique_ptr<core::CIFont> layoutFace() {
    static testsupport::TempDir dir;
    static const std::string path = [] {
        const std::string p = dir.file("layout.ttf");
        testsupport::writeFile(p, layoutFontFile());
        return p;
    }();
    return std::unique_ptr<core::CIFont>(new core::CIFont(core::String(path.c_str()), "Layout", 10, false, false, false));
}

}  // namespace texttest
