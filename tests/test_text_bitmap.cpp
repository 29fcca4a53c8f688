// Text drawn into bitmaps (CIBitmap::drawText): glyph coverage lands in the laid-out cells,
// mixed with the colour through the bitmap's blending and clip area.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ciBitmap.h"
#include "ciFontManager.h"
#include "ciFontMap.h"
#include "test_fontmap_support.h"

using core::CIBitmap;
using core::CIFont;
using core::CIFontMap;
using core::CIRect;
using core::String;
namespace CI = core::CI;

namespace {

// A w x h bitmap of one byte per pixel, all 0.
std::unique_ptr<CIBitmap> grey(int w, int h) {
    // Tests start from a fully blank canvas, so a non-zero byte found later was written by the
    // drawing under test.
    std::unique_ptr<CIBitmap> b(new CIBitmap());
    b->addChannel(new core::CIBitmapChannel1ub());
    b->setSize(w, h);
    b->clear();
    return b;
}

// Reads the main channel as rows of getWidth() bytes without padding, so it only suits one-byte
// channels. Nothing checks x and y; callers must stay inside the bitmap. The atlas pages in the
// last test are read through it too.
unsigned char at(const CIBitmap& b, int x, int y) {
    return static_cast<const unsigned char*>(b.getMainChannel()->getBuffer())[y * b.getWidth() + x];
}

// '#' full coverage, '+' partial, '.' none.
std::vector<std::string> picture(const CIBitmap& b) {
    std::vector<std::string> rows;
    for (int y = 0; y < b.getHeight(); ++y) {
        std::string row;
        for (int x = 0; x < b.getWidth(); ++x) row += at(b, x, y) == 255 ? '#' : at(b, x, y) ? '+' : '.';
        rows.push_back(row);
    }
    return rows;
}

// The columns with ink in a row, as runs: "2-7 10-15".
std::string inkRuns(const CIBitmap& b, int y) {
    // Both ends of a run are inclusive, and partial coverage counts as ink just like full
    // coverage. A blank row gives an empty string.
    std::string s;
    for (int x = 0; x < b.getWidth(); ++x) {
        if (!at(b, x, y)) continue;
        int end = x;
        while (end + 1 < b.getWidth() && at(b, end + 1, y)) ++end;
        if (!s.empty()) s += ' ';
        s += std::to_string(x) + "-" + std::to_string(end);
        // Resumes at the run's last column. The loop's ++x then steps onto the pixel already known
        // to be blank, or past the edge.
        x = end;
    }
    return s;
}

}  // namespace

TEST(TextBitmap, GlyphsLandInTheirCells) {
    std::unique_ptr<CIFont> face = texttest::layoutFace();
    std::unique_ptr<CIBitmap> b = grey(20, 13);
    // The result is the text's width, not its right edge: starting at x = 1 does not add to the
    // 20.
    EXPECT_EQ(b->drawText(face.get(), "ag", 1, 1), 20);
    // 'a' sits on the baseline (row 8), 'g' reaches two rows below it.
    EXPECT_EQ(picture(*b), (std::vector<std::string>{
                               "....................",
                               "....................",
                               "....................",
                               "...######..######...",
                               "...######..######...",
                               "...######..######...",
                               "...######..######...",
                               "...######..######...",
                               "...######..######...",
                               "...........######...",
                               "...........######...",
                               "....................",
                               "....................",
                           }));

    // The clip area applies: only the left half may be written.
    std::unique_ptr<CIBitmap> clipped = grey(20, 13);
    // The polygon's right edge at x = 9 falls in the gap between the glyphs, whose ink covers
    // columns 3-8 and 11-16.
    clipped->clipEnabled = true;
    for (auto p : {core::CIPoint<int>(0, 0), core::CIPoint<int>(9, 0), core::CIPoint<int>(9, 12), core::CIPoint<int>(0, 12)})
        clipped->clipPolygon.append(p);
    clipped->drawText(face.get(), "ag", 1, 1);
    EXPECT_EQ(inkRuns(*clipped, 5), "3-8");
    // Row 9 holds only the tail of 'g', which lies wholly in the clipped half.
    EXPECT_EQ(inkRuns(*clipped, 9), "");
}

TEST(TextBitmap, ColourIsMixedByCoverageTimesAlpha) {
    std::unique_ptr<CIFont> face = texttest::layoutFace();
    CIBitmap b;
    b.addChannel(new core::CIBitmapChannel4ub());
    b.setSize(12, 12);
    core::CIColor4ub blue(0, 0, 255, 255);
    b.fillRect(CIRect(0, 0, 11, 11), &blue, core::CIBlendModes::Replace, 1);
    // Alpha is mixed like the colours rather than kept at 255: 0.5 * 0.5 + 1 * 0.5 = 0.75, which
    // is 191 of 255. Red and blue each come to 127.5 and end as 127.
    b.drawText(face.get(), "a", 0, 0, core::CIColor4f(1, 0, 0, 0.5f));
    struct Case {
        int x, y;
        float r, g, bl, a;
    } cases[] = {
        {2, 2, 127 / 255.f, 0, 127 / 255.f, 191 / 255.f},   // inside the box: half red over blue
        {7, 7, 127 / 255.f, 0, 127 / 255.f, 191 / 255.f},
        {1, 2, 0, 0, 1, 1},                                   // the cell's margin is left alone
        {8, 8, 0, 0, 1, 1},
    };
    // The floats are compared exactly, which is why the expected values are written as a byte
    // divided by 255.f. The first two points are opposite corners of the inked box, the last two
    // lie just outside it.
    for (const Case& c : cases) {
        const core::CIColor4f p = b.asColor4f(c.x, c.y);
        EXPECT_EQ(p[0], c.r) << c.x << "," << c.y;
        EXPECT_EQ(p[1], c.g) << c.x << "," << c.y;
        EXPECT_EQ(p[2], c.bl) << c.x << "," << c.y;
        EXPECT_EQ(p[3], c.a) << c.x << "," << c.y;
    }
}

// The expected columns follow from the test face: 'a' advances 8 with ink at offsets 2-7, a space
// advances 4, and rows are 10 apart. Centring "aa aa" (36 wide) in the 40-wide rect at x = 10
// leaves 2 on each side, so the row starts at 12 and its ink at 14. The second row, 16 wide,
// starts at 10 + 12 = 22, with ink from 24.
TEST(TextBitmap, RectColumnAndWrapping) {
    std::unique_ptr<CIFont> face = texttest::layoutFace();
    struct Case {
        const char* what;
        std::function<int(CIBitmap&)> draw;
        // The widest row's advances plus 4, whatever the column's width: "aaaa" gives 32 + 4 = 36
        // in a column of 100.
        int result;
        std::vector<std::pair<int, std::string> > rows;  // row -> ink runs
    } cases[] = {
        {"rect: wrapped, centred per row, clipped at the bottom (exclusive)",
         [&](CIBitmap& b) { return b.drawText(face.get(), "aa aa aa", CIRect(10, 5, 50, 20), CI::CENTER); },
         40,
         {{6, ""}, {7, "14-19 22-27 34-39 42-47"}, {12, "14-19 22-27 34-39 42-47"}, {16, ""},
          {17, "24-29 32-37"}, {19, "24-29 32-37"}, {20, ""}}},
        {"rect: a right-aligned row ends at the rect's right edge",
         [&](CIBitmap& b) { return b.drawText(face.get(), "aa", CIRect(0, 0, 40, 20), CI::RIGHT); },
         20,
         {{2, "26-31 34-39"}}},
        {"column with wrap",
         [&](CIBitmap& b) { return b.drawText(face.get(), "aa aa aa", 40, true, CI::LEFT, 0, 0); },
         40,
         {{2, "2-7 10-15 22-27 30-35"}, {12, "2-7 10-15"}}},
        {"column without wrap: rows only at line feeds",
         [&](CIBitmap& b) { return b.drawText(face.get(), "aa aa aa", 40, false, CI::LEFT, 0, 0); },
         60,
         {{2, "2-7 10-15 22-27 30-35 42-47 50-55"}, {12, ""}}},
        {"column without wrap: each row centred on its own",
         [&](CIBitmap& b) { return b.drawText(face.get(), "aa\naaaa", 100, false, CI::CENTER, 0, 0); },
         36,
         {{2, "44-49 52-57"}, {12, "36-41 44-49 52-57 60-65"}}},
        {"at a point: rows at line feeds, the widest row's width",
         [&](CIBitmap& b) { return b.drawText(face.get(), "a\n\naaa", 0, 0); },
         28,
         {{2, "2-7"}, {12, ""}, {22, "2-7 10-15 18-23"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CIBitmap> b = grey(110, 40);
        EXPECT_EQ(c.draw(*b), c.result);
        for (const auto& row : c.rows) EXPECT_EQ(inkRuns(*b, row.first), row.second) << "row " << row.first;
    }
}

TEST(TextBitmap, NothingWithoutAFace) {
    std::unique_ptr<CIFont> face = texttest::layoutFace();
    std::unique_ptr<CIBitmap> b = grey(30, 20);
    EXPECT_EQ(b->drawText(nullptr, "aa", 0, 0), 0);
    EXPECT_EQ(b->drawText(nullptr, "aa", CIRect(0, 0, 30, 20), CI::LEFT), 0);
    EXPECT_EQ(b->drawText(nullptr, "aa", 30, true, CI::LEFT, 0, 0), 0);
    // Empty text still measures 2, so it differs from a missing face, which gives 0.
    EXPECT_EQ(b->drawText(face.get(), "", 0, 0), 2);
    EXPECT_EQ(b->drawText(face.get(), "", CIRect(0, 0, 30, 20), CI::LEFT), 2);
    // One check covers all five calls above, as they share this bitmap.
    for (int y = 0; y < 20; ++y) EXPECT_EQ(inkRuns(*b, y), "") << y;
    // A bitmap without channels takes nothing and does not fail.
    CIBitmap empty;
    // The width comes from the layout, so it is the same 20 even though no pixel can be stored.
    EXPECT_EQ(empty.drawText(face.get(), "aa", 0, 0), 20);
}

TEST(TextBitmap, RealFaceCoverageMatchesTheAtlasCells) {
    CIFont* face = core::CIFontManager::getDefaultManager()->getFont("DejaVuSans", 24, false, false, false);
    ASSERT_NE(face, nullptr) << "DejaVuSans.ttf not in the font folders (fonts-dejavu-core)";
    // The last two bytes are the UTF-8 form of U+0416, so six bytes make the five characters
    // expected as entries below.
    const String text("Wgy&\xd0\x96");  // with a code above 254
    std::unique_ptr<CIBitmap> b = grey(160, 50);
    const int x = 4, y = 3;
    const int width = b->drawText(face, text, x, y);

    // Lays out the same text separately, to learn where each glyph belongs. The rect is far larger
    // than the text, so its size should not affect the layout.
    CIFontMap map(face, CIRect(x, y, x + 1000, y + 100), text, core::CIColor4f::white, CI::LEFT, CI::TOP);
    EXPECT_EQ(width, map.getWidth());
    ASSERT_EQ(map.getEntryCount(), 5);
    // Each pixel of a cell is its atlas coverage (white mixed by coverage: at most one below,
    // from the byte blend's truncation); nothing outside the cells.
    std::vector<int> expected((size_t)(160 * 50), 0);
    for (const CIFontMap::Entry& e : map.getEntries()) {
        const CIFont::CharacterData* g = e.glyph;
        const CIFont::Bitmap* page = g->getBitmap();
        // Turns texture coordinates into pixels of a 256-pixel page. Adding 0.5 before the cast
        // rounds to nearest, so a value such as 36.999 becomes 37 and not 36.
        const int px = (int)(g->getUVLeft() * 256 + 0.5f), py = (int)(g->getUVTop() * 256 + 0.5f);
        for (int j = 0; j < e.height; ++j)
            for (int i = 0; i < e.width; ++i) {
                const int c = at(*page, px + i, py + j);
                // Entry positions are relative to the rect's corner, hence the added x and y. The
                // index is unchecked: every cell must fit in the 160 x 50 bitmap.
                int& want = expected[(size_t)((y + e.y + j) * 160 + x + e.x + i)];
                // Where cells overlap, the stronger coverage is expected.
                want = std::max(want, c);
            }
    }
    long ink = 0;
    for (int py = 0; py < 50; ++py)
        for (int px = 0; px < 160; ++px) {
            const int want = expected[(size_t)(py * 160 + px)], got = at(*b, px, py);
            ink += got;
            // A coverage of 128 accepts 127 or 128, while 0 accepts only 0, since a byte cannot go
            // below it.
            ASSERT_TRUE(got <= want && got >= want - 1) << px << "," << py << ": " << got << " for " << want;
        }
    // Guards against an empty pass: blank atlas cells and a blank bitmap would agree everywhere.
    // The sum must exceed that of 200 fully covered pixels.
    EXPECT_GT(ink, 255 * 200);
}
