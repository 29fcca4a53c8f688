// test-libs: freetype2
// Faces and the font manager (lookup by name in the font folders, the cache key), the glyph
// atlas (shelf packing, stable records, clamped record fields) and rasterised coverage
// against FreeType's own outline renderer.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BITMAP_H

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ciFont.h"
#include "ciFontManager.h"
#include "ciFreetype.h"
#include "ciTexture.h"
#include "ciTrueTypeFont.h"
#include "test_font_support.h"

using core::CIFont;
using core::CIFontManager;
using core::CITrueTypeFont;
using core::String;
using namespace fonttest;

namespace {

String str(const std::string& s) { return String(s.c_str()); }

std::string utf8(const String& s) {
    const core::CIStringBuffer<char> b = s.asUTF8();
    return b.get() ? std::string(b.get(), (size_t)b.getLength()) : std::string();
}

// A manager made by a test deletes its faces with it.
struct LocalManager : CIFontManager {
    ~LocalManager() {
        for (CIFont* f : *this) delete f;
    }
};

std::string familyOf(const CIFont* face) {
    return utf8(static_cast<const CITrueTypeFont*>(face->getFontFile())->getFontFamily());
}

unsigned char at(const core::CIBitmap& b, int x, int y) {
    return static_cast<const unsigned char*>(b.getMainChannel()->getBuffer())[y * b.getWidth() + x];
}

}  // namespace

// ---------------------------------------------------------------- manager and faces

TEST(FontManager, FindsFacesByNameInTheFontFolders) {
    const std::string sans = dejaVuPath("DejaVuSans");
    ASSERT_FALSE(sans.empty()) << "DejaVuSans.ttf not in the font folders (fonts-dejavu-core)";
    CIFontManager* manager = CIFontManager::getDefaultManager();
    EXPECT_EQ(manager, CIFontManager::getDefaultManager());

    CIFont* plain = manager->getFont("DejaVuSans", 12, false, false, false);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(utf8(plain->getName()), "DejaVuSans");
    EXPECT_EQ(familyOf(plain), "DejaVu Sans");
    EXPECT_EQ(manager->getFont("DejaVuSans", 12, false, false, false), plain);

    core::CIFontStruct request;
    request.name = "DejaVuSans";
    request.italic = true;
    CIFont* italic = manager->getFont(request);
    ASSERT_NE(italic, nullptr);
    EXPECT_NE(italic, plain);
    EXPECT_TRUE(italic->isItalic());
    EXPECT_FALSE(italic->isBold());
    EXPECT_EQ(familyOf(italic), "DejaVu Sans");  // the same file; only the cache key differs
    EXPECT_EQ(manager->getFont(request), italic);
    // Every flag and the size are part of the key; the name is compared exactly.
    EXPECT_TRUE(plain->isFont("DejaVuSans", 12, false, false, false));
    EXPECT_FALSE(plain->isFont("DejaVuSans", 13, false, false, false));
    EXPECT_FALSE(plain->isFont("DejaVuSans", 12, true, false, false));
    EXPECT_FALSE(plain->isFont("DejaVuSans", 12, false, false, true));
    EXPECT_FALSE(plain->isFont("dejavusans", 12, false, false, false));
}

TEST(FontManager, FirstFolderWinsAndMissingNamesStayMissing) {
    const std::string sans = dejaVuPath("DejaVuSans"), mono = dejaVuPath("DejaVuSansMono");
    ASSERT_FALSE(sans.empty());
    ASSERT_FALSE(mono.empty());
    testsupport::TempDir a, b;
    ASSERT_TRUE(testsupport::writeFile(a.file("Face.ttf"), testsupport::readFile(sans)));
    ASSERT_TRUE(testsupport::writeFile(b.file("Face.ttf"), testsupport::readFile(mono)));
    ASSERT_TRUE(testsupport::writeFile(b.file("Other.TTF"), testsupport::readFile(mono)));
    core::CIArray<String> ab, ba;
    ab.append(str(a.path() + "/"));
    ab.append(str(b.path() + "/"));
    ba.append(str(b.path() + "/"));
    ba.append(str(a.path() + "/"));

    LocalManager m1, m2;
    CIFont* f1 = m1.getFont("Face", 12, false, false, false, ab);
    CIFont* f2 = m2.getFont("Face", 12, false, false, false, ba);
    ASSERT_NE(f1, nullptr);
    ASSERT_NE(f2, nullptr);
    EXPECT_EQ(familyOf(f1), "DejaVu Sans");
    EXPECT_EQ(familyOf(f2), "DejaVu Sans Mono");

    // Only name + ".ttf": no other case, no substitute; each request logs and searches again.
    for (const char* name : {"Missing", "Other", "face"}) {
        for (int i = 0; i < 2; ++i) {
            CIFont* none = reinterpret_cast<CIFont*>(1);
            const auto lines = LogRecorder::get().during([&] { none = m1.getFont(name, 12, false, false, false, ab); });
            EXPECT_EQ(none, nullptr);
            EXPECT_EQ(lines, std::vector<std::string>{std::string("[CIFontManager] Font not found: ") + name});
        }
    }
    EXPECT_EQ(m1.count(), 1);

    // "./" is the application directory.
    core::CISystem* system = core::CISystem::getSystem();
    const String keep = system->getApplicationDir();
    system->setApplicationDir(str(b.path() + "/"));
    core::CIArray<String> dot;
    dot.append("./");
    LocalManager m3;
    CIFont* f3 = m3.getFont("Face", 10, false, false, false, dot);
    system->setApplicationDir(keep);
    ASSERT_NE(f3, nullptr);
    EXPECT_EQ(familyOf(f3), "DejaVu Sans Mono");
}

TEST(FontFace, MetricsAtTheFaceSize) {
    testsupport::TempDir dir;
    FontSpec spec;
    spec.glyphs = {simpleGlyph({{{0, 0, true}, {500, 0, true}, {500, 700, true}}})};
    spec.metrics = {{500, 0}};
    spec.segments = {{0xFFFF, 0xFFFF, 1, {}}};
    ASSERT_TRUE(testsupport::writeFile(dir.file("t.ttf"), build(spec)));
    ASSERT_TRUE(testsupport::writeFile(dir.file("junk.ttf"), "not a font at all"));
    struct Case {
        const char* file;
        int size, lineHeight, baseline, verticalCenter;
    } cases[] = {
        {"t.ttf", 17, 17, 13, -6},   // 800 * 17 / 1000 = 13.6
        {"t.ttf", 10, 10, 8, -4},
        {"t.ttf", 1, 1, 0, 0},
        {"junk.ttf", 12, 0, 0, 0},   // a file that is no font still gives a face, with no metrics
    };
    for (const Case& c : cases) {
        CIFont face(str(dir.file(c.file)), "T", c.size, false, false, false);
        EXPECT_EQ(face.getSize(), c.size);
        EXPECT_EQ(face.getLineHeight(), c.lineHeight) << c.file << " " << c.size;
        EXPECT_EQ(face.getBaseline(), c.baseline) << c.file << " " << c.size;
        EXPECT_EQ(face.getVerticalCenter(), c.verticalCenter) << c.file << " " << c.size;
    }
    // Without a mapping a glyph request says so and gives an empty 3 x 3 cell.
    CIFont junk(str(dir.file("junk.ttf")), "Junk", 12, false, false, false);
    CIFont::CharacterData* r = nullptr;
    const auto lines = LogRecorder::get().during([&] { r = junk.getCharacter('A'); });
    EXPECT_EQ(lines, std::vector<std::string>{"[Core CITrueTypeFont] No glyphMapping found!"});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->getWidth(), 3);
    EXPECT_EQ(r->getHeight(), 3);
    EXPECT_EQ(r->getAdvance(), 0);
    EXPECT_EQ(junk.getCharacter('A'), r);
}

// ---------------------------------------------------------------- atlas

namespace {

// Rectangles of the given sizes, at a size equal to unitsPerEm so one unit is one pixel;
// code 'a' + i draws rectangle i, an empty size gives an empty glyph.
std::string rectangleFont(const std::vector<std::pair<int, int> >& sizes) {
    FontSpec spec;
    spec.unitsPerEm = 256;
    spec.ascender = 200;
    spec.descender = -56;
    spec.glyphs.push_back(std::string());
    spec.metrics.push_back({100, 0});
    for (const auto& s : sizes) {
        spec.glyphs.push_back(s.first == 0 ? std::string()
                                           : simpleGlyph({{{0, 0, true}, {s.first, 0, true},
                                                           {s.first, s.second, true}, {0, s.second, true}}}));
        spec.metrics.push_back({100, 0});
    }
    spec.segments = {{'a', 'a' + (int)sizes.size() - 1, 1 - 'a', {}}, {0xFFFF, 0xFFFF, 1, {}}};
    return build(spec);
}

}  // namespace

TEST(FontAtlas, PacksGlyphCellsRowByRowAndPageByPage) {
    struct Case {
        int w, h;
        int page, x, y;  // the cell's top-left in that page
    } cases[] = {
        {10, 12, 0, 1, 1},      // the first cell; the cursor moves to 13, the row height becomes 14
        {20, 5, 0, 13, 1},      // same row, starting on the last column of the cell before
        {0, 0, 0, 35, 1},       // empty glyph: a 3 x 3 cell, the cursor moves by 2
        {200, 30, 0, 37, 1},    // fills the row up to column 239; the row height becomes 32
        {20, 10, 0, 1, 36},     // no room left in the row: the next starts at 1 + 32 + 3
        {250, 150, 0, 1, 51},   // a row of its own, almost the page's width
        {240, 240, 1, 1, 1},    // fits no row of page 0: a new page
        {14, 20, 0, 1, 206},    // page 1 is full for it, page 0 still has a row below
        {1, 1, 1, 243, 1},      // the newest page is tried first
    };
    std::vector<std::pair<int, int> > sizes;
    for (const Case& c : cases) sizes.push_back({c.w, c.h});
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::writeFile(dir.file("r.ttf"), rectangleFont(sizes)));
    CIFont face(str(dir.file("r.ttf")), "R", 256, false, false, false);

    for (size_t i = 0; i < sizes.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("glyph " + std::to_string(i) + ": " + std::to_string(c.w) + " x " + std::to_string(c.h));
        CIFont::CharacterData* r = face.getCharacter((int)('a' + i));
        ASSERT_EQ(r->getBitmap(), face.getPage(c.page));
        EXPECT_FLOAT_EQ(r->getUVLeft() * 256, (float)c.x);
        EXPECT_FLOAT_EQ(r->getUVTop() * 256, (float)c.y);
        EXPECT_FLOAT_EQ(r->getUVRight() * 256, (float)(c.x + c.w + 3));
        EXPECT_FLOAT_EQ(r->getUVBottom() * 256, (float)(c.y + c.h + 3));
        EXPECT_EQ(r->getWidth(), c.w + 3);
        EXPECT_EQ(r->getHeight(), c.h + 3);
        EXPECT_EQ(r->getAdvance(), 100);
        if (i == 0) {
            EXPECT_EQ(face.getPage(0)->getCursorX(), 13);
            EXPECT_EQ(face.getPage(0)->getRowHeight(), 14);
        }
        // Coverage fills the box one pixel in from the cell's top-left, and nothing around it.
        const CIFont::Bitmap& page = *face.getPage(c.page);
        for (int y = c.y; y < c.y + c.h + 2 && y < 256; ++y)
            for (int x = c.x; x < c.x + c.w + 2 && x < 256; ++x) {
                const bool inside = x > c.x && x <= c.x + c.w && y > c.y && y <= c.y + c.h;
                ASSERT_EQ(at(page, x, y), inside ? 255 : 0) << x << "," << y;
            }
    }
    EXPECT_EQ(face.getPageCount(), 2);
    EXPECT_EQ(face.getPage(0)->getMainChannel()->getType(), core::CIBitmapChannel::UnsignedByte);
    EXPECT_EQ(face.getPage(0)->getWidth(), 256);
    // The page's texture: made once, delayed, nearest, clamped, alpha, the page's size.
    core::CITexture* texture = face.getPage(0)->getTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(face.getPage(0)->getTexture(), texture);
    EXPECT_TRUE(texture->getDelayLoad());
    EXPECT_EQ(texture->getMinFilter(), core::CITexture::FilterNearest);
    EXPECT_EQ(texture->getMagFilter(), core::CITexture::FilterNearest);
    EXPECT_EQ(texture->getWrapS(), core::CITexture::WrapClamp);
    EXPECT_EQ(texture->getWrapT(), core::CITexture::WrapClamp);
    EXPECT_EQ(texture->getInternalFormat(), core::CITexture::FormatAlpha);
    EXPECT_EQ(texture->getBitmap(), face.getPage(0));
    EXPECT_EQ(texture->getWidth(), 256);
    EXPECT_TRUE(texture->isUpdatePending());
}

TEST(FontAtlas, RecordsKeepTheirAddressesWhileTheCacheGrows) {
    CIFont* face = CIFontManager::getDefaultManager()->getFont("DejaVuSans", 12, false, false, false);
    ASSERT_NE(face, nullptr);
    const CITrueTypeFont* file = static_cast<const CITrueTypeFont*>(face->getFontFile());
    CIFont::CharacterData* low = face->getCharacter('A');
    CIFont::CharacterData* high = face->getCharacter(0x416);  // Cyrillic Zhe
    const CIFont::CharacterData lowCopy = *low, highCopy = *high;
    EXPECT_EQ(face->findCharacter('A'), low);
    EXPECT_EQ(face->findCharacter(0x416), high);
    EXPECT_EQ(face->findCharacter(0x417), nullptr);

    int added = 0;
    for (unsigned long c = 0x100; c < 0x3000 && added < 3000; ++c)
        if (file->getGlyphIndex(c) != 0 && face->getCharacter(c)) ++added;
    ASSERT_GT(added, 1500);
    EXPECT_GT(face->getPageCount(), 2);
    // Same addresses, same contents.
    EXPECT_EQ(face->findCharacter('A'), low);
    EXPECT_EQ(face->findCharacter(0x416), high);
    EXPECT_EQ(high->getUnicodeChar(), highCopy.getUnicodeChar());
    EXPECT_EQ(high->getBitmap(), highCopy.getBitmap());
    EXPECT_EQ(high->getUVLeft(), highCopy.getUVLeft());
    EXPECT_EQ(high->getAdvance(), highCopy.getAdvance());
    EXPECT_EQ(low->getUVTop(), lowCopy.getUVTop());
    EXPECT_EQ(low->getAdvance(), lowCopy.getAdvance());
    EXPECT_EQ(face->getCharacter(0x416), high);
}

TEST(FontAtlas, RecordFieldsClampAtLargeSizes) {
    const std::string sans = dejaVuPath("DejaVuSans");
    ASSERT_FALSE(sans.empty());
    CIFont face(str(sans), "DejaVuSans", 400, false, false, false);
    CIFont::CharacterData* w = nullptr;
    const auto lines = LogRecorder::get().during([&] { w = face.getCharacter('W'); });
    EXPECT_EQ(lines, std::vector<std::string>{
                         "[CIFont] Glyph 87 of DejaVuSans at size 400 exceeds the glyph record's limits; clamped"});
    EXPECT_EQ(w->getWidth(), 255);
    EXPECT_EQ(w->getAdvance(), 255);
    EXPECT_GE(w->getHeight(), 200);
    // Within the limits nothing is logged.
    CIFont small(str(sans), "DejaVuSans", 48, false, false, false);
    EXPECT_TRUE(LogRecorder::get().during([&] { small.getCharacter('W'); }).empty());
    EXPECT_EQ(small.getCharacter('W')->getAdvance(), (int)(2025 * 48.0f / 2048));
}

// ---------------------------------------------------------------- coverage against FreeType

TEST(FontRasterizer, CoverageMatchesFreeTypesOutlineRenderer) {
    const std::string sans = dejaVuPath("DejaVuSans");
    ASSERT_FALSE(sans.empty());
    CITrueTypeFont reader{str(sans)};
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    ASSERT_EQ(FT_New_Face(lib, sans.c_str(), 0, &face), 0);

    const int S = 80, origin = 20;
    for (int size : {12, 24, 48}) {
        ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, (FT_UInt)size), 0);
        for (char ch : std::string("Aog8@&%lI")) {
            SCOPED_TRACE(std::string(1, ch) + " at " + std::to_string(size));
            std::unique_ptr<core::CIFontCharacter> glyph(reader.getCharacter(ch, (float)size));
            core::CIBitmap ours;
            ours.addChannel(new core::CIBitmapChannel1ub());
            ours.setSize(S, S);
            ours.clear();
            ASSERT_TRUE(CITrueTypeFont::getRasterizer()->render(static_cast<CITrueTypeFont::Outline*>(glyph.get()),
                                                               &ours, origin, origin));

            ASSERT_EQ(FT_Load_Char(face, (FT_ULong)ch, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
            FT_Outline_Translate(&face->glyph->outline, origin * 64, origin * 64);
            std::vector<unsigned char> theirs((size_t)(S * S), 0);
            FT_Bitmap target;
            FT_Bitmap_Init(&target);
            target.rows = S;
            target.width = S;
            target.pitch = S;
            target.buffer = theirs.data();
            target.num_grays = 256;
            target.pixel_mode = FT_PIXEL_MODE_GRAY;
            ASSERT_EQ(FT_Outline_Get_Bitmap(lib, &face->glyph->outline, &target), 0);

            long sumOurs = 0, sumTheirs = 0;
            int worst = 0;
            for (int y = 0; y < S; ++y)
                for (int x = 0; x < S; ++x) {
                    const int a = at(ours, x, y), b = theirs[(size_t)(y * S + x)];
                    sumOurs += a;
                    sumTheirs += b;
                    worst = std::max(worst, std::abs(a - b));
                }
            EXPECT_GT(sumTheirs, 255 * size / 4);
            // Sub-pixel rounding of the scaled points differs (26.6 truncation against FreeType's
            // rounded 16.16 scaling): edge pixels move a little, the total stays.
            EXPECT_LE(worst, 24);
            EXPECT_NEAR((double)sumOurs, (double)sumTheirs, sumTheirs * 0.01);
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}

TEST(FontRasterizer, OnlyOneBytePerPixelTargets) {
    const std::string sans = dejaVuPath("DejaVuSans");
    ASSERT_FALSE(sans.empty());
    CITrueTypeFont reader{str(sans)};
    std::unique_ptr<core::CIFontCharacter> glyph(reader.getCharacter('A', 12));
    core::CIBitmap rgba;
    rgba.addChannel(new core::CIBitmapChannel4ub());
    rgba.setSize(16, 16);
    bool drawn = true;
    const auto lines = LogRecorder::get().during([&] {
        drawn = CITrueTypeFont::getRasterizer()->render(static_cast<CITrueTypeFont::Outline*>(glyph.get()), &rgba, 1, 1);
    });
    EXPECT_FALSE(drawn);
    EXPECT_EQ(lines, std::vector<std::string>{"[CIFreetype] Glyphs render only into a one-byte-per-pixel bitmap"});
    core::CIBitmap none;
    EXPECT_FALSE(CITrueTypeFont::getRasterizer()->render(static_cast<CITrueTypeFont::Outline*>(glyph.get()), &none, 1, 1));
    EXPECT_EQ(CITrueTypeFont::getRasterizer()->getPoolSize(), 0x100000);
}
