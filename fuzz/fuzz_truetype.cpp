// libFuzzer target for the TrueType reader: load the bytes, then map codes, decode every
// outline it offers (composites included), scale one glyph and rasterise it into a small bitmap.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ciBitmap.h"
#include "ciFreetype.h"
#include "ciTrueTypeFont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    core::CITrueTypeFont font;
    if (!font.loadFromMemory(data, size, core::String("fuzz.ttf"))) return 0;
    for (unsigned long c = 0x20; c < 0x80; ++c) font.getGlyphIndex(c);
    const unsigned int glyphs = font.getNumGlyphs() < 256 ? font.getNumGlyphs() : 256;
    for (unsigned int g = 0; g < glyphs; ++g) delete font.getGlyphOutline(g);
    font.getLineHeight(16);
    std::unique_ptr<core::CIFontCharacter> a(font.getCharacter('A', 16));
    core::CIBitmap bitmap;
    bitmap.addChannel(new core::CIBitmapChannel1ub());
    bitmap.setSize(64, 64);
    a->render(&bitmap, 8, 8);
    return 0;
}
