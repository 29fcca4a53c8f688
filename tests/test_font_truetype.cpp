// test-libs: freetype2
// The TrueType reader: small fonts made here (cmap rule, outlines, composites, metrics,
// names), damaged fonts failing cleanly, and the DejaVu faces against FreeType's own view.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <memory>
#include <string>
#include <vector>

#include "ciTrueTypeFont.h"
#include "test_font_support.h"

using core::CITrueTypeFont;
using core::String;
using namespace fonttest;

namespace {

// Returns the reader whether or not loading worked, so a caller has to look at isLoaded() itself.
// Callers often pass a temporary that dies at the end of their statement, so later queries must
// not depend on those bytes. The name "test.ttf" is what the expected log lines quote.
std::unique_ptr<CITrueTypeFont> load(const std::string& bytes) {
    std::unique_ptr<CITrueTypeFont> f(new CITrueTypeFont());
    f->loadFromMemory((const unsigned char*)bytes.data(), bytes.size(), String("test.ttf"));
    return f;
}

// Works for ASCII only: each character becomes a zero high byte and itself, so "Free" turns into 8
// bytes. The zero is appended as a char, because a C string literal would end at it and add
// nothing.
std::string utf16be(const std::string& ascii) {
    std::string s;
    for (char c : ascii) {
        s += '\0';
        s += c;
    }
    return s;
}

// A null buffer becomes an empty string, and the explicit length means no terminator is relied on.
std::string utf8(const String& s) {
    const core::CIStringBuffer<char> b = s.asUTF8();
    return b.get() ? std::string(b.get(), (size_t)b.getLength()) : std::string();
}

// Glyphs: 0 a square, 1 on-off-off-on, 2 empty (space), 3 composite of 1 and 4 with byte
// offsets (0, -5), 4 a triangle, 5 a 300-point zig-zag, 6 a scaled composite of 4 with word offsets.
Contour zigzag(int points) {
    Contour c;
    // x grows by 3 and y flips between 0 and 7, which fit one-byte deltas. Every 50 points y
    // jumps: point 49 has y 7 and point 50 has y 300, a step of 293 that needs a two-byte delta.
    for (int i = 0; i < points; ++i) c.push_back({i * 3, (i % 2) * 7 + (i / 50) * 300, true});
    return c;
}

// The intact baseline font. Each test takes a fresh copy and changes only what it is about, so
// glyph numbers, codes and metrics here are repeated in expectations throughout the tests.
FontSpec testSpec() {
    FontSpec s;
    s.glyphs = {
        simpleGlyph({{{0, 0, true}, {500, 0, true}, {500, 700, true}, {0, 700, true}}}),
        simpleGlyph({{{0, 0, true}, {100, 200, false}, {300, 200, false}, {400, 0, true}}}),
        std::string(),
        compositeGlyph({{1, 0, 0, false, 0}, {4, 0, -5, false, 0}}, 0, -5, 400, 695),
        simpleGlyph({{{0, 600, true}, {100, 700, true}, {200, 600, true}}}),
        simpleGlyph({zigzag(300)}),
        compositeGlyph({{4, 1000, -300, true, 0x08}}, 1000, 300, 1200, 400),
    };
    // Only glyphs 0 to 2 have a full advance and bearing pair. Glyphs 3 to 6 repeat the last
    // advance, 250, and take their bearings from the trailing list: glyph 3 gets 3, glyph 5 gets
    // 5.
    s.metrics = {{500, 0}, {600, 10}, {250, 0}};
    s.trailingBearings = {3, 4, 5, 6};
    // Each entry is first code, last code, delta and an optional glyph list. 0x20 + (2 - 0x20)
    // gives glyph 2, while 0x42 to 0x44 look up 3, 0 and 5 in the list. The final segment is the
    // one format 4 requires; 0xFFFF + 1 wraps to glyph 0 in 16 bits.
    s.segments = {{0x20, 0x20, 2 - 0x20, {}},
                  {0x41, 0x41, -0x40, {}},
                  {0x42, 0x44, 0, {3, 0, 5}},
                  {0x45, 0x45, 4 - 0x45, {}},
                  {0x46, 0x46, 6 - 0x46, {}},
                  {0xFFFF, 0xFFFF, 1, {}}};
    // Names 1 and 4 both occur twice, in orders that tell the rules apart: for 1 the later Windows
    // record follows a Macintosh one, for 4 it follows a platform 0 record that must survive it.
    s.names = {{1, 0, 0, 1, "MacFamily"},
               {3, 1, 0x409, 1, utf16be("WinFamily")},
               {0, 3, 0, 4, utf16be("Uni Name")},
               {3, 1, 0x409, 4, utf16be("Win Name")},
               {3, 1, 0x409, 25, utf16be("ignored")},
               {3, 1, 0x409, 13, utf16be("Free")}};
    return s;
}

// A plain aggregate, so expected contours can be written as brace lists of x, y and on-curve flag.
struct P {
    float x, y;
    int on;
};

// Copies the points out, so the result stays valid after the outline is destroyed.
std::vector<std::vector<P> > contoursOf(const CITrueTypeFont::Outline& o) {
    std::vector<std::vector<P> > out;
    for (const CITrueTypeFont::OutlineElement* e : o.contours) {
        std::vector<P> c;
        for (int i = 0; i < e->count; ++i) c.push_back({e->points[i].x, e->points[i].y, e->points[i].onCurve});
        out.push_back(c);
    }
    return out;
}

// The size check comes first because the loop indexes both vectors. A failed ASSERT leaves only
// this helper, not the calling test, which carries on with its next line.
void expectContour(const std::vector<P>& got, const std::vector<P>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_FLOAT_EQ(got[i].x, want[i].x) << i;
        EXPECT_FLOAT_EQ(got[i].y, want[i].y) << i;
        EXPECT_EQ(got[i].on, want[i].on) << i;
    }
}

}  // namespace

TEST(TrueTypeReader, MapsCodesThroughFormat4) {
    auto font = load(build(testSpec()));
    ASSERT_TRUE(font->isLoaded());
    ASSERT_TRUE(font->hasMapping());
    struct Case {
        unsigned long code;
        // 0x43 lies inside a segment but its list entry is 0. 0x1F is before the first segment,
        // 0x47 falls between two, and 0x1F600 is beyond the 16-bit codes format 4 can hold. All of
        // them must give glyph 0.
        unsigned int glyph;
    } cases[] = {{0x20, 2}, {0x41, 1}, {0x42, 3}, {0x43, 0}, {0x44, 5}, {0x45, 4}, {0x46, 6},
                 {0x47, 0}, {0x1F, 0}, {0xFFFF, 0}, {0x1F600, 0}};
    for (const Case& c : cases) EXPECT_EQ(font->getGlyphIndex(c.code), c.glyph) << std::hex << c.code;

    // idDelta -29: 0x41 + (-29) = 36.
    FontSpec wide = testSpec();
    // The extra glyphs are empty; they are there so that index 36 is below the glyph count and is
    // not refused for that reason.
    wide.glyphs.resize(40);
    // Three full metric pairs plus 37 bearings cover the 40 glyphs.
    wide.trailingBearings.resize(37);
    wide.segments = {{0x41, 0x41, -29, {}}, {0xFFFF, 0xFFFF, 1, {}}};
    EXPECT_EQ(load(build(wide))->getGlyphIndex(0x41), 36u);
}

TEST(TrueTypeReader, OnlyUnicodeFormat4MapsQualify) {
    typedef FontSpec::CmapRecord R;
    struct Case {
        // Each record is platform, encoding and subtable format. Only 3/1 and 0/3 with format 4
        // are expected to qualify. The last case puts an unusable record first, so the search has
        // to go on past it.
        std::vector<R> records;
        bool mapped;
    } cases[] = {
        {{{3, 1, 4}}, true},
        {{{0, 3, 4}}, true},
        {{{3, 1, 6}}, false},
        {{{3, 10, 12}}, false},
        {{{3, 1, 12}}, false},
        {{{1, 0, 4}}, false},
        {{{3, 0, 4}}, false},
        {{{3, 1, 12}, {3, 1, 4}}, true},
    };
    for (const Case& c : cases) {
        FontSpec s = testSpec();
        s.cmaps = c.records;
        auto font = load(build(s));
        ASSERT_TRUE(font->isLoaded());
        EXPECT_EQ(font->hasMapping(), c.mapped) << c.records[0].platform << "/" << c.records[0].encoding << "/"
                                                << c.records[0].format;
        if (c.mapped) {
            EXPECT_EQ(font->getGlyphIndex('A'), 1u);
        }
    }
    // Without a map every outline request says so and is empty.
    FontSpec none = testSpec();
    none.cmaps = {{3, 1, 12}};
    auto font = load(build(none));
    std::unique_ptr<CITrueTypeFont::Outline> o;
    // getOutline hands over ownership, hence the reset into a unique_ptr. The call runs inside the
    // recorder so that exactly its own log lines are compared.
    const auto lines = LogRecorder::get().during([&] { o.reset(font->getOutline('A')); });
    EXPECT_EQ(lines, std::vector<std::string>{"[Core CITrueTypeFont] No glyphMapping found!"});
    EXPECT_TRUE(o->contours.empty());
    EXPECT_EQ(o->getAdvance(), 0);
}

TEST(TrueTypeReader, DecodesSimpleAndCompositeOutlines) {
    auto font = load(build(testSpec()));
    // On, off, off, on: a midpoint between the two control points and one closing the two on-points.
    std::unique_ptr<CITrueTypeFont::Outline> a(font->getOutline('A'));
    EXPECT_EQ(a->getRect(), core::CIRect(0, 0, 400, 200));
    auto ca = contoursOf(*a);
    ASSERT_EQ(ca.size(), 1u);
    // Between the off-curve points (100, 200) and (300, 200) comes the on-curve (200, 200);
    // between the last point (400, 0) and the first (0, 0) comes (200, 0). After this, on and off
    // points strictly alternate, so every two steps form one quadratic curve.
    expectContour(ca[0], {{0, 0, 1}, {100, 200, 0}, {200, 200, 1}, {300, 200, 0}, {400, 0, 1}, {200, 0, 1}});
    EXPECT_EQ(a->getAdvance(), 600);
    EXPECT_EQ(a->getBearingX(), 10);
    EXPECT_EQ(a->getBearingY(), 0);

    // Composite: the base, then the accent 5 units below its own origin.
    std::unique_ptr<CITrueTypeFont::Outline> b(font->getOutline('B'));
    // This is the box stored in the glyph header, not one computed from the points: the lowest
    // point of the composite is at y 0, yet the box starts at -5.
    EXPECT_EQ(b->getRect(), core::CIRect(0, -5, 400, 695));
    auto cb = contoursOf(*b);
    ASSERT_EQ(cb.size(), 2u);
    expectContour(cb[0], ca[0]);
    // The triangle lowered by 5, so its top goes from 700 to 695. All three corners are on the
    // curve, so each edge gains its midpoint, for example (50, 645), giving 6 points.
    expectContour(cb[1], {{0, 595, 1}, {50, 645, 1}, {100, 695, 1}, {150, 645, 1}, {200, 595, 1}, {100, 595, 1}});
    EXPECT_EQ(b->numPoints(), 12);
    // Past numberOfHMetrics: the last advance and the glyph's own bearing.
    EXPECT_EQ(b->getAdvance(), 250);
    // Glyph 3 is the first one past the three metric pairs, so it reads the first trailing
    // bearing.
    EXPECT_EQ(b->getBearingX(), 3);

    // Word offsets; the scale is skipped, not applied.
    std::unique_ptr<CITrueTypeFont::Outline> f(font->getOutline('F'));
    auto cf = contoursOf(*f);
    ASSERT_EQ(cf.size(), 1u);
    // The triangle's first point (0, 600) moved by (1000, -300). An applied scale would change the
    // 600 and so the result.
    EXPECT_FLOAT_EQ(cf[0][0].x, 1000);
    EXPECT_FLOAT_EQ(cf[0][0].y, 300);

    // 300 points: every flag (repeats and short deltas included) decodes.
    std::unique_ptr<CITrueTypeFont::Outline> d(font->getOutline('D'));
    auto cd = contoursOf(*d);
    ASSERT_EQ(cd.size(), 1u);
    // All 300 points are on the curve, so each is followed by a midpoint. The original points
    // therefore sit at the even indexes, which is what the loop below reads.
    ASSERT_EQ(cd[0].size(), 600u);
    const Contour z = zigzag(300);
    for (size_t i = 0; i < z.size(); ++i) {
        EXPECT_FLOAT_EQ(cd[0][2 * i].x, (float)z[i].x) << i;
        EXPECT_FLOAT_EQ(cd[0][2 * i].y, (float)z[i].y) << i;
    }
    EXPECT_EQ(d->getAdvance(), 250);
    EXPECT_EQ(d->getBearingX(), 5);

    // The space: no outline, its own advance; the last glyph reads up to loca[numGlyphs].
    std::unique_ptr<CITrueTypeFont::Outline> space(font->getOutline(' '));
    EXPECT_TRUE(space->contours.empty());
    EXPECT_TRUE(space->getRect().isNull());
    EXPECT_EQ(space->getAdvance(), 250);
    bool has = false;
    const CITrueTypeFont::GlyphData last = font->getGlyphData(6, has);
    EXPECT_TRUE(has);
    EXPECT_FALSE(last.damaged);
    // The box is passed as zeros because its values change the contents of the header but not its
    // length.
    EXPECT_EQ(last.size, (unsigned)compositeGlyph({{4, 1000, -300, true, 0x08}}, 0, 0, 0, 0).size());
}

TEST(TrueTypeReader, PointsAlongAContour) {
    auto font = load(build(testSpec()));
    std::unique_ptr<CITrueTypeFont::Outline> a(font->getOutline('A'));
    const CITrueTypeFont::OutlineElement* c = a->contours[0];
    struct Case {
        // The six stored points make three curves, each taking a third of the range of t. At 1/6
        // the first curve is at its middle: x = 0.25 * 0 + 0.5 * 100 + 0.25 * 200 = 100 and y =
        // 0.5 * 200 + 0.25 * 200 = 150. Below 0 the start is expected, and from 1 upwards the last
        // stored point, (200, 0).
        float t, x, y;
    } cases[] = {{-1, 0, 0}, {0, 0, 0}, {1.0f / 6, 100, 150}, {0.5f, 300, 150}, {5.0f / 6, 200, 0}, {1, 200, 0},
                 {2, 200, 0}};
    for (const Case& k : cases) {
        const CITrueTypeFont::OutlinePoint p = c->getPoint(k.t);
        EXPECT_NEAR(p.x, k.x, 1e-3) << k.t;
        EXPECT_NEAR(p.y, k.y, 1e-3) << k.t;
    }
}

TEST(TrueTypeReader, MetricsAndScaling) {
    struct Case {
        int ascender, descender, upem;
        float size;
        // Results truncate towards zero, and the line height is scaled from the whole span, not
        // summed from the rounded parts. For the first case 2288 * 12 / 2048 = 13.4 gives 13,
        // while the ascent 10.86 and descent -2.54 give 10 and -2, which would add up to only 12.
        int lineHeight, ascent, descent;
    } cases[] = {{1854, -434, 2048, 12, 13, 10, -2}, {800, -200, 1000, 20, 20, 16, -4}, {800, -200, 1000, 7, 7, 5, -1}};
    for (const Case& c : cases) {
        FontSpec s = testSpec();
        s.ascender = c.ascender;
        s.descender = c.descender;
        s.unitsPerEm = c.upem;
        auto font = load(build(s));
        EXPECT_EQ(font->getUnitsPerEM(), c.upem);
        EXPECT_EQ(font->getLineHeight(c.size), c.lineHeight);
        EXPECT_EQ(font->getAscender(c.size), c.ascent);
        EXPECT_EQ(font->getDescender(c.size), c.descent);
    }
    auto font = load(build(testSpec()));
    std::unique_ptr<core::CIFontCharacter> g(font->getCharacter('B', 20));
    EXPECT_EQ(g->getAdvance(), 5);                          // 250 * 20 / 1000
    EXPECT_EQ(g->getRect(), core::CIRect(0, 0, 8, 13));     // -0.1 and 13.9 truncate towards zero
    // The cast relies on getCharacter returning an Outline behind its base type. Point 1 of the
    // accent is (50, 645) in font units, and unlike the box and the advance the points keep their
    // fractions: 645 * 20 / 1000 = 12.9.
    const auto* o = static_cast<CITrueTypeFont::Outline*>(g.get());
    EXPECT_FLOAT_EQ(o->contours[1]->points[1].x, 1.0f);     // 50 * 20 / 1000
    EXPECT_FLOAT_EQ(o->contours[1]->points[1].y, 12.9f);
}

TEST(TrueTypeReader, NamesPreferPlatformZero) {
    auto font = load(build(testSpec()));
    EXPECT_EQ(utf8(font->getFontFamily()), "WinFamily");  // the last record of the others wins
    EXPECT_EQ(utf8(font->getName()), "Uni Name");         // platform 0 is kept
    EXPECT_EQ(utf8(font->getLicense()), "Free");
    EXPECT_TRUE(font->getCopyright().isEmpty());
}

TEST(TrueTypeReader, MissingFileAndOtherVersions) {
    testsupport::TempDir dir;
    CITrueTypeFont font;
    const std::string path = dir.file("none.ttf");
    const auto lines = LogRecorder::get().during([&] { EXPECT_FALSE(font.loadFromFile(String(path.c_str()))); });
    EXPECT_EQ(lines, std::vector<std::string>{"[Core] Failed to open file: " + path});
    // A reader that loaded nothing must still answer metric queries, with 0 and no division by a
    // missing unitsPerEm.
    EXPECT_EQ(font.getLineHeight(12), 0);

    std::string otto = build(testSpec());
    // The first four bytes are the version tag, and "OTTO" marks fonts with CFF outlines. Such a
    // font counts as unsupported, not damaged, so it is refused without a log line.
    otto.replace(0, 4, "OTTO");
    std::unique_ptr<CITrueTypeFont> f;
    EXPECT_TRUE(LogRecorder::get().during([&] { f = load(otto); }).empty());
    EXPECT_FALSE(f->isLoaded());
    EXPECT_FALSE(f->hasMapping());

    // The file entry point reads what it finds.
    ASSERT_TRUE(testsupport::writeFile(dir.file("t.ttf"), build(testSpec())));
    CITrueTypeFont fromFile(String(dir.file("t.ttf").c_str()));
    EXPECT_TRUE(fromFile.isLoaded());
    EXPECT_EQ(fromFile.getGlyphIndex('A'), 1u);
}

// Damaged fonts: each gives one log line and a clean result.
TEST(TrueTypeReader, DamagedFontsFailCleanly) {
    // LoadFails rejects the whole font, NoMapping drops only the character map, GlyphDamaged
    // empties one outline, CodeMissing falls back to glyph 0, and Loads merely skips a bad record.
    // The switch below checks what must still work in each case.
    enum Outcome { LoadFails, NoMapping, GlyphDamaged, CodeMissing, Loads };
    typedef std::function<void(FontSpec&)> SpecEdit;
    typedef std::function<void(std::string&)> ByteEdit;
    // Builds a spec edit that changes the raw bytes of one table. It runs any edit already set
    // first, so edits stack. A tag missing from the map would be created empty by operator[].
    auto table = [](const char* tag, std::function<void(std::string&)> f) {
        return [tag, f](FontSpec& s) {
            auto old = s.edit;
            s.edit = [tag, f, old](std::map<std::string, std::string>& t) {
                if (old) old(t);
                f(t[tag]);
            };
        };
    };
    // Writes a big-endian 16-bit value over two existing bytes; the string is never grown, so the
    // position must already exist.
    auto set16 = [](std::string& s, size_t at, int v) {
        s[at] = (char)((v >> 8) & 0xFF);
        s[at + 1] = (char)(v & 0xFF);
    };
    const std::string p = "[Core CITrueTypeFont] Damaged font file test.ttf: ";
    const std::string g = "[Core CITrueTypeFont] test.ttf: damaged glyph ";
    struct Case {
        const char* what;
        SpecEdit spec;
        ByteEdit bytes;
        Outcome outcome;
        unsigned int glyph;  // GlyphDamaged: the glyph; CodeMissing: the code
        // The full expected log line; empty means that nothing may be logged.
        std::string line;
    };
    // Byte positions follow the file format. In cmap the 4-byte header and one 8-byte record put
    // the subtable at 12, its length at 14 and segCountX2 at 18. The idRangeOffset position adds
    // 14 header bytes, 12 of end codes, 2 of padding, 24 of start codes and deltas, then 4 to
    // reach segment 2. Loca entries are 2 bytes here, so entry 6 is the end of glyph 5.
    const std::vector<Case> cases = {
        {"cut offset table", nullptr, [](std::string& b) { b.resize(8); }, LoadFails, 0, p + "offset table truncated"},
        {"directory past the end", nullptr, [&](std::string& b) { set16(b, 4, 400); }, LoadFails, 0,
         p + "table directory truncated"},
        {"cut file", nullptr, [](std::string& b) { b.resize(b.size() - 40); }, LoadFails, 0,
         p + "table 'name' outside the file"},
        {"table offset past the end", nullptr,
         [](std::string& b) {
             const size_t r = directoryRecord(b, "glyf");
             // Bytes 8 to 11 of a directory record hold the table offset, high byte first, so this
             // moves the table to at least 0x7F000000.
             b[r + 8] = 0x7F;
         },
         LoadFails, 0, p + "table 'glyf' outside the file"},
        {"no head", table("head", [](std::string& t) { t.clear(); }), nullptr, LoadFails, 0, p + "head table truncated"},
        {"unitsPerEm 0", table("head", [&](std::string& t) { set16(t, 18, 0); }), nullptr, LoadFails, 0,
         p + "unitsPerEm is 0"},
        {"numberOfHMetrics 0", [](FontSpec& s) { s.numberOfHMetrics = 0; }, nullptr, LoadFails, 0,
         p + "numberOfHMetrics is 0"},
        {"numberOfHMetrics above numGlyphs", [](FontSpec& s) { s.numberOfHMetrics = 8; }, nullptr, LoadFails, 0,
         p + "numberOfHMetrics above numGlyphs"},
        {"short hmtx", table("hmtx", [](std::string& t) { t.resize(t.size() - 2); }), nullptr, LoadFails, 0,
         p + "hmtx table truncated"},
        {"numGlyphs beyond loca", [](FontSpec& s) { s.numGlyphs = 9; s.trailingBearings.resize(6); }, nullptr,
         LoadFails, 0, p + "loca table shorter than numGlyphs + 1 entries"},
        {"no glyphs", [](FontSpec& s) { s.numGlyphs = 0; }, nullptr, LoadFails, 0, p + "no glyphs"},
        {"no hmtx table",
         [](FontSpec& s) { s.edit = [](std::map<std::string, std::string>& t) { t.erase("hmtx"); }; }, nullptr,
         LoadFails, 0, p + "no 'hmtx' table"},
        {"format 4 length past the table", table("cmap", [&](std::string& t) { set16(t, 14, 4000); }), nullptr,
         NoMapping, 0, "[Core CITrueTypeFont] test.ttf: damaged format 4 cmap subtable skipped"},
        {"odd segCountX2", table("cmap", [&](std::string& t) { set16(t, 18, 9); }), nullptr, NoMapping, 0,
         "[Core CITrueTypeFont] test.ttf: damaged format 4 cmap subtable skipped"},
        {"subtable past the cmap", table("cmap", [&](std::string& t) { set16(t, 8, 0x7FFF); }), nullptr, NoMapping, 0,
         "[Core CITrueTypeFont] test.ttf: cmap subtable outside the cmap table skipped"},
        {"glyphIdArray index past the subtable",  // idRangeOffset of segment 2 (of 6)
         table("cmap", [&](std::string& t) { set16(t, 12 + 14 + 12 + 2 + 24 + 4, 0x7FF0); }), nullptr,
         CodeMissing, 0x42, ""},
        {"code mapped past numGlyphs", [](FontSpec& s) { s.segments[1].delta = 100 - 0x41; }, nullptr, CodeMissing,
         0x41, "[Core CITrueTypeFont] test.ttf: glyph index 100 of code 65 not below numGlyphs 7"},
        {"name string past the table", table("name", [&](std::string& t) { set16(t, 6 + 12 * 2 + 10, 0x7000); }),
         nullptr, Loads, 0, "[Core CITrueTypeFont] test.ttf: 1 name records outside the name table skipped"},
        {"loca past glyf", table("loca", [&](std::string& t) { set16(t, 2 * 6, 0x7FFF); }), nullptr, GlyphDamaged,
         5, g + "5: its loca entries leave the glyf table"},
        {"loca going backwards", table("loca", [&](std::string& t) { set16(t, 2 * 2, 0); }), nullptr, GlyphDamaged, 1,
         g + "1: its loca entries leave the glyf table"},
        {"end points not increasing",
         [](FontSpec& s) {
             s.glyphs[1] = simpleGlyph({{{0, 0, true}, {9, 9, true}}, {{1, 1, true}, {5, 5, false}}});
             // After the 10-byte header the first contour's end point is at 10 and the second's at
             // 12. The second goes from 3 to 1, equal to the first.
             s.glyphs[1][12] = 0;
             s.glyphs[1][13] = 1;  // second contour ends at 1 again
         },
         nullptr, GlyphDamaged, 1, g + "1: contour end points do not increase"},
        {"flag repeat past the points",
         [](FontSpec& s) {
             s.glyphs[4] = simpleGlyph({{{0, 600, true}, {100, 700, true}, {200, 600, true}}});
             // With one contour the flags start at 14: 10 header bytes, 2 for the end point and 2
             // for the instruction length. Bit 0x08 says that a repeat count follows.
             s.glyphs[4][14] = (char)(s.glyphs[4][14] | 0x08);
             // The first flag now stands for itself and 200 repeats, 201 points in a glyph that
             // has 3.
             s.glyphs[4].insert(15, 1, (char)200);
         },
         nullptr, GlyphDamaged, 4, g + "4: flag repeat past the point count"},
        {"coordinates cut",
         [](FontSpec& s) { s.glyphs[4].resize(s.glyphs[4].size() - 3); }, nullptr, GlyphDamaged, 4,
         g + "4: coordinates truncated"},
        {"header cut", [](FontSpec& s) { s.glyphs[4].resize(6); }, nullptr, GlyphDamaged, 4,
         g + "4: glyph header truncated"},
        {"self-referencing composite",
         [](FontSpec& s) { s.glyphs[3] = compositeGlyph({{3, 0, 0, false, 0}}, 0, 0, 1, 1); }, nullptr,
         GlyphDamaged, 3, g + "3: composite glyphs nested deeper than 8"},
        {"component past numGlyphs",
         [](FontSpec& s) { s.glyphs[3] = compositeGlyph({{1, 0, 0, false, 0}, {70, 0, 0, false, 0}}, 0, 0, 1, 1); },
         nullptr, GlyphDamaged, 3, g + "3: component glyph index not below numGlyphs"},
        {"exploding composite",
         [](FontSpec& s) {
             // Glyph 3 asks for glyph 6 200 times, and glyph 6 asks for the empty glyph 2 200
             // times: 40,000 components at small depth and without a single point. Neither the
             // nesting limit nor a limit on points would stop this, so the components themselves
             // must be counted.
             std::vector<Component> many(200, Component{6, 0, 0, false, 0});
             s.glyphs[3] = compositeGlyph(many, 0, 0, 1, 1);
             std::vector<Component> empties(200, Component{2, 0, 0, false, 0});
             s.glyphs[6] = compositeGlyph(empties, 0, 0, 1, 1);
         },
         nullptr, GlyphDamaged, 3, g + "3: too many components"},
        {"composite record cut",
         [](FontSpec& s) { s.glyphs[3] = compositeGlyph({{1, 0, 0, true, 0}}, 0, 0, 1, 1).substr(0, 15); }, nullptr,
         GlyphDamaged, 3, g + "3: composite record truncated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Spec edits must come before build, which lays out the file from them; byte edits come
        // after it, because they damage the finished file. An unset function tests false and is
        // skipped.
        FontSpec spec = testSpec();
        if (c.spec) c.spec(spec);
        std::string bytes = build(spec);
        if (c.bytes) c.bytes(bytes);
        std::unique_ptr<CITrueTypeFont> font;
        std::vector<std::string> lines = LogRecorder::get().during([&] { font = load(bytes); });
        switch (c.outcome) {
        case LoadFails:
            EXPECT_EQ(lines, std::vector<std::string>{c.line});
            EXPECT_FALSE(font->isLoaded());
            EXPECT_FALSE(font->hasMapping());
            // A failed load must leave no half-read values behind, even when tables before the bad
            // one were read successfully.
            EXPECT_EQ(font->getUnitsPerEM(), 0);
            EXPECT_EQ(font->getLineHeight(12), 0);
            break;
        case NoMapping:
            EXPECT_EQ(lines, std::vector<std::string>{c.line});
            EXPECT_TRUE(font->isLoaded());
            EXPECT_FALSE(font->hasMapping());
            break;
        case Loads:
            EXPECT_EQ(lines, std::vector<std::string>{c.line});
            EXPECT_TRUE(font->isLoaded());
            break;
        case CodeMissing: {
            // The load itself is silent, since this damage shows only when the code is looked up.
            EXPECT_TRUE(lines.empty());
            std::unique_ptr<CITrueTypeFont::Outline> o;
            lines = LogRecorder::get().during([&] { o.reset(font->getOutline(c.glyph)); });
            // An empty expected line has to become an empty list, because a list holding one empty
            // string would not equal "nothing logged".
            EXPECT_EQ(lines, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
            EXPECT_EQ(font->getGlyphIndex(c.glyph), 0u);
            // The square's 4 corners plus 4 edge midpoints.
            EXPECT_EQ(o->numPoints(), 8);  // glyph 0, the square
            break;
        }
        case GlyphDamaged: {
            // Outlines are checked when asked for, not at load time, so one bad glyph must not
            // cost the rest of the font.
            EXPECT_TRUE(lines.empty());
            ASSERT_TRUE(font->isLoaded());
            std::unique_ptr<CITrueTypeFont::Outline> o;
            lines = LogRecorder::get().during([&] { o.reset(font->getGlyphOutline(c.glyph)); });
            EXPECT_EQ(lines, std::vector<std::string>{c.line});
            EXPECT_TRUE(o->contours.empty());
            EXPECT_TRUE(o->getRect().isNull());
            EXPECT_GT(o->getAdvance(), 0);  // the metrics stay
            break;
        }
        }
    }
}

// ---------------------------------------------------------------- against FreeType

namespace {

struct FreeTypeFace {
    explicit FreeTypeFace(const std::string& path) {
        // If either call fails, face stays null; the fixture checks that before a test uses it.
        if (FT_Init_FreeType(&lib) == 0) FT_New_Face(lib, path.c_str(), 0, &face);
    }
    ~FreeTypeFace() {
        // The face goes first, because releasing the library also destroys the faces that belong
        // to it.
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
    }
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
};

class DejaVu : public ::testing::TestWithParam<const char*> {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests can use reader and
    // peer->face without checking them again.
    void SetUp() override {
        path = dejaVuPath(GetParam());
        ASSERT_FALSE(path.empty()) << GetParam() << " not in the font folders (fonts-dejavu-core)";
        reader.reset(new CITrueTypeFont(String(path.c_str())));
        ASSERT_TRUE(reader->isLoaded());
        peer.reset(new FreeTypeFace(path));
        ASSERT_NE(peer->face, nullptr);
    }
    std::string path;
    std::unique_ptr<CITrueTypeFont> reader;
    std::unique_ptr<FreeTypeFace> peer;
};

// A composite FreeType places exactly as the reader does: offsets only, nested ones included.
bool plainComposite(FT_Face face, unsigned int glyph, int depth = 0) {
    // NO_RECURSE makes FreeType list a composite's parts instead of merging them into one outline.
    // The depth limit ends the walk on a glyph that contains itself. Any load error counts as not
    // comparable.
    if (depth > 8 || FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE) != 0) return false;
    if (face->glyph->format != FT_GLYPH_FORMAT_COMPOSITE) return true;
    const FT_UInt n = face->glyph->num_subglyphs;
    // The children are collected before any is visited, because each recursive call loads another
    // glyph into the same face->glyph slot and overwrites the list being read.
    std::vector<FT_Int> children;
    for (FT_UInt i = 0; i < n; ++i) {
        FT_Int index, a1, a2;
        FT_UInt flags;
        FT_Matrix m;
        if (FT_Get_SubGlyph_Info(face->glyph, i, &index, &flags, &a1, &a2, &m) != 0) return false;
        if (flags & (FT_SUBGLYPH_FLAG_SCALE | FT_SUBGLYPH_FLAG_XY_SCALE | FT_SUBGLYPH_FLAG_2X2)) return false;
        // Without this flag the two arguments are point numbers to be matched up, not an offset.
        if (!(flags & FT_SUBGLYPH_FLAG_ARGS_ARE_XY_VALUES)) return false;
        children.push_back(index);
    }
    for (FT_Int c : children)
        if (!plainComposite(face, (unsigned)c, depth + 1)) return false;
    return true;
}

}  // namespace

TEST_P(DejaVu, HeaderMetricsMatchFreeType) {
    EXPECT_EQ(reader->getUnitsPerEM(), peer->face->units_per_EM);
    EXPECT_EQ(reader->getUnscaledAscender(), peer->face->ascender);
    EXPECT_EQ(reader->getUnscaledDescender(), peer->face->descender);
    EXPECT_EQ(reader->getNumGlyphs(), peer->face->num_glyphs);
    EXPECT_EQ(utf8(reader->getFontFamily()), std::string(peer->face->family_name));
}

TEST_P(DejaVu, CodeToGlyphOverTheBMPMatchesFreeType) {
    ASSERT_EQ(FT_Select_Charmap(peer->face, FT_ENCODING_UNICODE), 0);
    int mismatches = 0, mapped = 0;
    for (unsigned long c = 0; c <= 0xFFFF; ++c) {
        const unsigned int ours = reader->getGlyphIndex(c);
        const unsigned int theirs = FT_Get_Char_Index(peer->face, c);
        if (theirs) ++mapped;
        // The count rises for each difference, but only the first five are printed, so a broken
        // map does not flood the output with up to 65,536 failures.
        if (ours != theirs && ++mismatches <= 5) ADD_FAILURE() << std::hex << "U+" << c << ": " << ours << " vs " << theirs;
    }
    EXPECT_EQ(mismatches, 0);
    // Guards against a hollow pass in which both sides map nothing and agree on 0 everywhere.
    EXPECT_GT(mapped, 1000);
}

TEST_P(DejaVu, AdvancesBearingsAndOutlinesMatchFreeType) {
    FT_Face face = peer->face;
    int compared = 0;
    for (unsigned int glyph = 0; glyph < (unsigned)face->num_glyphs; ++glyph) {
        std::unique_ptr<CITrueTypeFont::Outline> o(reader->getGlyphOutline(glyph));
        FT_Fixed advance = 0;
        // With NO_SCALE the advance comes back in font units, the same unit as the reader's
        // unscaled outline. It is checked for every glyph, before the sampling below skips any.
        ASSERT_EQ(FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance), 0);
        ASSERT_EQ(o->getAdvance(), advance) << "glyph " << glyph;
        if (glyph % 5 != 0) continue;  // outlines for a sample
        if (!plainComposite(face, glyph)) continue;
        // The glyph has to be loaded again, since plainComposite left its own unmerged load in the
        // slot.
        ASSERT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE), 0);
        const FT_Outline& ft = face->glyph->outline;
        // FreeType moves the outline by the left side bearing minus the box's xMin.
        const int shift = o->getBearingX() - o->getRect().left;
        ASSERT_EQ(o->contours.count(), ft.n_contours) << "glyph " << glyph;
        // FreeType's points with the implied points added the same way.
        int first = 0;
        for (int c = 0; c < ft.n_contours; ++c) {
            // FreeType stores the index of each contour's last point, so the next contour starts
            // one after it.
            const int last = ft.contours[c], n = last - first + 1;
            std::vector<P> want;
            for (int j = 0; j < n; ++j) {
                const FT_Vector& a = ft.points[first + j];
                // The modulo pairs the last point with the first, which yields the closing
                // midpoint too.
                const FT_Vector& b = ft.points[first + (j + 1) % n];
                const int onA = FT_CURVE_TAG(ft.tags[first + j]) == FT_CURVE_TAG_ON;
                const int onB = FT_CURVE_TAG(ft.tags[first + (j + 1) % n]) == FT_CURVE_TAG_ON;
                want.push_back({(float)(a.x - shift), (float)a.y, onA});
                // Two neighbours of the same kind, both on or both off the curve, get an on-curve
                // midpoint; a mixed pair gets none. For (100, 200) and (300, 200), both off, that
                // is (200, 200).
                if (onA == onB) want.push_back({(a.x + b.x) * 0.5f - shift, (a.y + b.y) * 0.5f, 1});
            }
            SCOPED_TRACE("glyph " + std::to_string(glyph) + " contour " + std::to_string(c));
            expectContour(contoursOf(*o)[(size_t)c], want);
            first = last + 1;
        }
        ++compared;
    }
    // Ensures that the sampling and the skipped composites still leave enough outlines for the
    // comparison to mean something.
    EXPECT_GT(compared, 100);
}

INSTANTIATE_TEST_SUITE_P(Faces, DejaVu, ::testing::Values("DejaVuSans", "DejaVuSansMono", "DejaVuSerif-Bold"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             // GoogleTest allows only letters, digits and underscores in parameter
                             // names, so "DejaVuSerif-Bold" becomes "DejaVuSerif_Bold". The
                             // fixture still gets the unchanged name to find the file.
                             std::string s = i.param;
                             for (char& ch : s)
                                 if (ch == '-') ch = '_';
                             return s;
                         });
