// Text layout (rows, alignment, justification, directions, extent, lazy updates) and the page
// meshes that draw it, read back through the recording renderer the way GL would read them.
// Real-GL drawing of text waits for the OpenGL back end's textures.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ciFontManager.h"
#include "ciFontMap.h"
#include "ciFontMapVBO.h"
#include "recordingRenderer.h"
#include "test_fontmap_support.h"

using core::CI::TextAlign;
using core::CIFont;
using core::CIFontMap;
using core::CIFontMapVBO;
using core::CIRect;
using core::String;
namespace CI = core::CI;

namespace {

// "a1,1 _16,7": each entry's character ('_' for a space) and position; with sizes ",w,h" added.
std::string describe(const CIFontMap& map, bool sizes = false) {
    // Entries come out in the map's own order joined by single spaces, so a row break leaves no
    // mark except a jump in y; an empty map gives an empty string.
    std::string s;
    for (const CIFontMap::Entry& e : map.getEntries()) {
        if (!s.empty()) s += ' ';
        const unsigned long c = e.glyph->getUnicodeChar().value;
        // The narrowing to char suits the plain ASCII texts used here. Spaces become '_' because
        // the space already separates entries.
        s += c == ' ' ? '_' : (char)c;
        s += std::to_string(e.x) + "," + std::to_string(e.y);
        if (sizes) s += "," + std::to_string(e.width) + "," + std::to_string(e.height);
    }
    return s;
}

}  // namespace

// ---------------------------------------------------------------- layout

TEST(FontMapLayout, RowsAlignmentJustificationAndExtent) {
    // The entries can be worked out from the support face. A cell's x is the pen plus bearingX,
    // and its y is ascender 8 minus the glyph's top minus 1: 'a' gives 8 - 6 - 1 = 1, 'W' 8 - 8 -
    // 1 = -1 and a space 8 - 0 - 1 = 7. The expected width is the farthest cell edge from the
    // row's start plus 2, so "aa" gives 9 + 9 + 2 = 20 however it is aligned. The height is 10 per
    // row plus 2, which leaves 2 x 2 for empty text.
    struct Case {
        const char* what;
        const char* text;
        int w, h;
        TextAlign horizontal, vertical;
        const char* entries;
        int width, height;
    } cases[] = {
        {"one row", "aa", 100, 50, CI::LEFT, CI::TOP, "a1,1 a9,1", 20, 12},
        {"empty text", "", 100, 50, CI::LEFT, CI::TOP, "", 2, 2},
        {"a line feed makes two rows and no entry", "a\ng", 100, 50, CI::LEFT, CI::TOP, "a1,1 g1,11", 12, 22},
        {"a row that begins with a line feed", "\na", 100, 50, CI::LEFT, CI::TOP, "a1,11", 12, 22},
        {"a carriage return is skipped", "a\r\ng", 100, 50, CI::LEFT, CI::TOP, "a1,1 g1,11", 12, 22},
        {"centre: half - rowWidth / 2 = 50 - 8", "aa", 100, 50, CI::CENTER, CI::TOP, "a43,1 a51,1", 20, 12},
        {"centre of an odd width: 50 - 39 / 2", "aaaW", 100, 50, CI::CENTER, CI::TOP,
         "a32,1 a40,1 a48,1 W55,-1", 43, 12},
        {"right", "aa", 100, 50, CI::RIGHT, CI::TOP, "a85,1 a93,1", 20, 12},
        {"vertical centre: (51 - 12) / 2", "aa", 100, 51, CI::LEFT, CI::CENTER, "a1,20 a9,20", 20, 12},
        {"bottom: 51 - 12", "aa", 100, 51, CI::LEFT, CI::BOTTOM, "a1,40 a9,40", 20, 12},
        {"wrapped at the last space that fits", "aa aa aa", 40, 50, CI::LEFT, CI::TOP,
         "a1,1 a9,1 _16,7 a21,1 a29,1 a1,11 a9,11", 40, 22},
        {"a word wider than the rect is split, no character lost", "aaaaaa", 20, 50, CI::LEFT, CI::TOP,
         "a1,1 a9,1 a1,11 a9,11 a1,21 a9,21", 20, 32},
        {"justified: 4 free pixels over two gaps", "aa aa aa", 60, 50, CI::BLOCK, CI::TOP,
         "a1,1 a9,1 _16,7 a23,1 a31,1 _38,7 a45,1 a53,1", 64, 12},
        {"below 3/4 of the width a block row stays left", "aa aa", 60, 50, CI::BLOCK, CI::TOP,
         "a1,1 a9,1 _16,7 a21,1 a29,1", 40, 12},
        {"justified wrapped row; the short last row stays left", "aa aa aa", 40, 50, CI::BLOCK, CI::TOP,
         "a1,1 a9,1 _16,7 a25,1 a33,1 a1,11 a9,11", 44, 22},
        {"a space that ends the row is not stretched", "aa aa ", 48, 50, CI::BLOCK, CI::TOP,
         "a1,1 a9,1 _16,7 a29,1 a37,1 _44,7", 49, 12},
        {"a leading space is not a gap: one word, nothing to stretch", "a\n aaaa", 40, 50, CI::BLOCK, CI::TOP,
         "a1,1 _0,17 a5,11 a13,11 a21,11 a29,11", 40, 22},
        {"a leading space is not a gap: the inner one fills the row", "a\n aa aa", 44, 50, CI::BLOCK, CI::TOP,
         "a1,1 _0,17 a5,11 a13,11 _20,17 a29,11 a37,11", 48, 22},
        {"a tab moves 20 and is measured as 20", "a\ta", 100, 50, CI::CENTER, CI::TOP, "a33,1 a61,1", 40, 12},
    };
    // One face serves all the cases, so its atlas gathers what every text asked for and the lookup
    // after the loop covers the whole table.
    std::unique_ptr<CIFont> face = texttest::layoutFace();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CIFontMap map(face.get(), CIRect(0, 0, c.w, c.h), String(c.text), core::CIColor4f::white, c.horizontal,
                      c.vertical);
        // Asking for the extent runs the pending layout, so it comes before describe reads the
        // entries.
        EXPECT_EQ(map.getWidth(), c.width);
        EXPECT_EQ(map.getHeight(), c.height);
        EXPECT_EQ(describe(map), c.entries);
    }
    // Tabs, carriage returns and line feeds are never rasterised into the atlas.
    for (unsigned long code : {9ul, 10ul, 13ul}) EXPECT_EQ(face->findCharacter(code), nullptr) << code;
}

// Each turned entry follows from the DEFAULT one by mirroring or swapping axes inside the rect.
// For 'W' at 8,-1 sized 17 x 11 in 100 x 50, DOWNSIDE gives x 100 - 8 - 17 = 75 and y 50 + 1 - 11
// = 40. LEFTSIDE gives x -1 and y 50 - 8 - 17 = 25, and RIGHTSIDE gives x 100 + 1 - 11 = 90 and y
// 8. Both sideways directions also swap the cell's width and height.
TEST(FontMapLayout, DirectionsTurnTheBlockAndSwapTheExtent) {
    struct Case {
        // In the last sideways case the limit is the height 30, and "aa aa" needs 36, so it breaks
        // into two rows. The second row starts 10 further right, at x 11, and the space at the
        // break gets no entry.
        CIFontMap::TextDirection direction;
        TextAlign vertical;
        const char* text;
        int w, h;
        const char* entries;
        int width, height;
    } cases[] = {
        {CIFontMap::DEFAULT, CI::TOP, "aW", 100, 50, "a1,1,9,9 W8,-1,17,11", 27, 12},
        {CIFontMap::DOWNSIDE, CI::TOP, "aW", 100, 50, "a90,40,9,9 W75,40,17,11", 27, 12},
        {CIFontMap::LEFTSIDE, CI::TOP, "aW", 100, 50, "a1,40,9,9 W-1,25,11,17", 12, 27},
        {CIFontMap::RIGHTSIDE, CI::TOP, "aW", 100, 50, "a90,1,9,9 W90,8,11,17", 12, 27},
        // Bottom moves toward the block's foot in each direction: 50 - 12 down, up, 100 - 12 right, left.
        {CIFontMap::DEFAULT, CI::BOTTOM, "aW", 100, 50, "a1,39,9,9 W8,37,17,11", 27, 12},
        {CIFontMap::DOWNSIDE, CI::BOTTOM, "aW", 100, 50, "a90,2,9,9 W75,2,17,11", 27, 12},
        {CIFontMap::LEFTSIDE, CI::BOTTOM, "aW", 100, 50, "a89,40,9,9 W87,25,11,17", 12, 27},
        {CIFontMap::RIGHTSIDE, CI::BOTTOM, "aW", 100, 50, "a2,1,9,9 W2,8,11,17", 12, 27},
        // Sideways text wraps at the rect's height.
        {CIFontMap::DEFAULT, CI::TOP, "aa aa", 100, 30, "a1,1,9,9 a9,1,9,9 _16,7,3,3 a21,1,9,9 a29,1,9,9", 40, 12},
        {CIFontMap::LEFTSIDE, CI::TOP, "aa aa", 100, 30, "a1,20,9,9 a1,12,9,9 a11,20,9,9 a11,12,9,9", 22, 20},
    };
    std::unique_ptr<CIFont> face = texttest::layoutFace();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " direction " + std::to_string(c.direction) + " align " +
                     std::to_string(c.vertical) + " in " + std::to_string(c.w) + " x " + std::to_string(c.h));
        CIFontMap map(face.get(), CIRect(0, 0, c.w, c.h), String(c.text), core::CIColor4f::white, CI::LEFT,
                      c.vertical);
        map.setTextDirection(c.direction);
        // The direction is set after construction and describe is called before the extent is
        // read, so the layout has to be brought up to date explicitly here.
        map.update();
        EXPECT_EQ(describe(map, true), c.entries);
        EXPECT_EQ(map.getWidth(), c.width);
        EXPECT_EQ(map.getHeight(), c.height);
        for (const CIFontMap::Entry& e : map.getEntries()) EXPECT_EQ(e.direction, c.direction);
    }
}

// getRow is checked on its own, one row at a time. The end index is exclusive, and the next row
// starts one past it: "aa aa aa" ends its first row at 5, the space there is passed over, and the
// following row begins at 6.
TEST(FontMapLayout, RowBreaking) {
    struct Case {
        const char* text;
        // A negative maxWidth turns off breaking altogether. The row then runs through line feeds
        // to the end of the text, which is why "aa a\na" gives end 6 and width 16 + 4 + 8 + 8 =
        // 36.
        int maxWidth, start;
        bool row;
        int end, rowWidth, words;  // words counts the word (or text end) that closed the row
    } cases[] = {
        {"aa aa aa", 40, 0, true, 5, 36, 3},   // " aa" did not fit
        {"aa aa aa", 40, 6, true, 8, 16, 2},
        {"aa aa aa", 40, 8, false, 0, 0, 0},
        {"a\n\na", 40, 0, true, 1, 8, 2},      // ends at the line feed
        {"a\n\na", 40, 2, true, 2, 0, 0},      // begins with one: empty
        {"aa \n", 40, 0, true, 3, 20, 3},      // a lone space is a word
        {"aaaaaa", 20, 0, true, 2, 16, 1},     // split
        {"aaaaaa", 5, 0, true, 1, 8, 1},       // split, at least one character
        {"aa a\na", -1, 0, true, 6, 36, 0},    // no width: the whole rest
    };
    std::unique_ptr<CIFont> face = texttest::layoutFace();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.start) + " in " + std::to_string(c.maxWidth));
        CIFontMap map(face.get());
        map.setText(String(c.text));
        // words starts at -1, a value no case expects, so a call that leaves it unwritten fails
        // the comparison even where the answer is 0.
        int start = c.start, end = 0, rowWidth = 0, words = -1;
        ASSERT_EQ(map.getRow(c.maxWidth, start, end, rowWidth, words), c.row);
        EXPECT_EQ(words, c.words);
        // When no row is left only the return value and words are checked; the zeros in the table
        // for end and rowWidth are fillers.
        if (!c.row) continue;
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(rowWidth, c.rowWidth);
    }
}

namespace {

// Counts the notifications the setters send.
struct CountingMap : CIFontMap {
    explicit CountingMap(CIFont* f) : CIFontMap(f) {}
    // The call is passed on to the base class so that the map still reacts to the change as usual;
    // the steps below compare isChanged with this counter. Notifications sent while the base
    // constructor runs don't reach this override, so counting starts from a finished map.
    void mapChanged() override {
        ++mapChanges;
        CIFontMap::mapChanged();
    }
    // Moves are only counted. The base version is not run, and the test reads the position back
    // through getLeft and getTop.
    void positionChanged() override { ++moves; }
    int mapChanges = 0, moves = 0;
};

}  // namespace

TEST(FontMap, SettersNotifyOnlyRealChangesAndLayoutIsLazy) {
    // Both faces are built from the same font file and settings. The "new font" step still expects
    // a notification, so a font counts as changed by object, not by content.
    std::unique_ptr<CIFont> face = texttest::layoutFace(), other = texttest::layoutFace();
    CountingMap map(face.get());
    EXPECT_TRUE(map.isChanged());
    EXPECT_TRUE(map.getAutosizeHorizontal());
    EXPECT_TRUE(map.getAutosizeVertical());
    EXPECT_FALSE(map.getAddDots());
    EXPECT_EQ(map.getHorizontalTextAlign(), CI::LEFT);
    EXPECT_EQ(map.getVerticalTextAlign(), CI::TOP);
    EXPECT_EQ(map.getTextDirection(), CIFontMap::DEFAULT);
    EXPECT_EQ(map.getRect(), CIRect(0, 0, 0, 0));
    for (unsigned int i = 0; i < 4; ++i) EXPECT_EQ(map.getColor()[i], 1.0f);

    map.setRect(CIRect(0, 0, 100, 50));
    map.setText("aa");
    // Reading the width settles the changes made so far, which gives the steps a map with nothing
    // pending.
    ASSERT_EQ(map.getWidth(), 20);
    ASSERT_FALSE(map.isChanged());

    // The steps share one map and depend on their order, since each starts from what the earlier
    // ones left. "same text" needs the "aa" set above, and "moved" shifts the rect by 7, 9 but
    // keeps it 100 x 50, so only the position notification is due. "resized" then keeps the corner
    // and widens the rect to 101, so only the map notification is due.
    struct Step {
        const char* what;
        std::function<void()> set;
        int mapChanges, moves;
    } steps[] = {
        {"same text", [&] { map.setText("aa"); }, 0, 0},
        {"new text", [&] { map.setText("ag"); }, 1, 0},
        {"same font", [&] { map.setFont(face.get()); }, 0, 0},
        {"new font", [&] { map.setFont(other.get()); }, 1, 0},
        {"same colour", [&] { map.setColor(core::CIColor4f::white); }, 0, 0},
        {"only alpha differs", [&] { map.setColor(core::CIColor4f(1, 1, 1, 0.5f)); }, 1, 0},
        {"same rect", [&] { map.setRect(CIRect(0, 0, 100, 50)); }, 0, 0},
        {"moved", [&] { map.setRect(CIRect(7, 9, 107, 59)); }, 0, 1},
        {"resized", [&] { map.setRect(CIRect(7, 9, 108, 59)); }, 1, 0},
        {"same autosize", [&] { map.setAutosize(true, true); }, 0, 0},
        {"autosize", [&] { map.setAutosizeVertical(false); }, 1, 0},
        {"add dots", [&] { map.setAddDots(true); }, 1, 0},
        {"same alignment", [&] { map.setTextAlign(CI::LEFT, CI::TOP); }, 0, 0},
        {"alignment", [&] { map.setHorizontalTextAlign(CI::RIGHT); }, 1, 0},
        {"vertical alignment", [&] { map.setVerticalTextAlign(CI::BOTTOM); }, 1, 0},
        {"same direction", [&] { map.setTextDirection(CIFontMap::DEFAULT); }, 0, 0},
        {"direction", [&] { map.setTextDirection(CIFontMap::DOWNSIDE); }, 1, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // The update clears the change left by the previous step and the counters are zeroed after
        // it, so the three checks see this step alone.
        map.update();
        map.mapChanges = map.moves = 0;
        s.set();
        EXPECT_EQ(map.mapChanges, s.mapChanges);
        EXPECT_EQ(map.moves, s.moves);
        // A move must leave the map unchanged, because entries are relative to the rect's corner
        // and remain valid.
        EXPECT_EQ(map.isChanged(), s.mapChanges > 0);
    }
    EXPECT_EQ(map.getLeft(), 7);
    EXPECT_EQ(map.getTop(), 9);

    // Nothing is rasterised before the extent is asked for.
    std::unique_ptr<CIFont> fresh = texttest::layoutFace();
    CIFontMap lazy(fresh.get(), CIRect(0, 0, 100, 50), "gi", core::CIColor4f::white, true, true);
    EXPECT_EQ(fresh->findCharacter('g'), nullptr);
    // The height of one row, 10 + 2. This call does the layout and with it the rasterising, as the
    // lookups of 'g' on either side show.
    EXPECT_EQ(lazy.getHeight(), 12);
    EXPECT_NE(fresh->findCharacter('g'), nullptr);
    // The layout done for the height has left nothing pending, so update reports no work.
    EXPECT_FALSE(lazy.update());

    // Without a face nothing is laid out and the extent stays as it was.
    CIFontMap none(nullptr);
    none.setText("aa");
    EXPECT_FALSE(none.update());
    EXPECT_EQ(none.getWidth(), 0);
    EXPECT_EQ(none.getHeight(), 0);
    // The change stays pending while there is no face.
    EXPECT_TRUE(none.isChanged());
    lazy.setFont(nullptr);
    EXPECT_EQ(lazy.getHeight(), 12);
}

TEST(FontMapLayout, RealFaceRowsFitTheirWidth) {
    CIFont* face = core::CIFontManager::getDefaultManager()->getFont("DejaVuSans", 12, false, false, false);
    ASSERT_NE(face, nullptr) << "DejaVuSans.ttf not in the font folders (fonts-dejavu-core)";
    const String text("The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs!");
    for (TextAlign align : {CI::LEFT, CI::CENTER, CI::RIGHT, CI::BLOCK}) {
        SCOPED_TRACE(align);
        CIFontMap map(face, CIRect(0, 0, 150, 400), text, core::CIColor4f::white, align, CI::TOP);
        // More than three lines of height proves that the text really wrapped; otherwise the edge
        // checks below would say little about row breaking.
        ASSERT_GT(map.getHeight(), 3 * face->getLineHeight());
        // Every visible character is placed once, and every row keeps to the width (cells may
        // reach 3 pixels past the last advance).
        int placed = 0, visible = 0;
        for (int i = 0; i < text.getLength(); ++i) visible += text.charAt(i).value != ' ';
        for (const CIFontMap::Entry& e : map.getEntries()) {
            // Spaces are left out of both counts because one at a row break gets no entry, so
            // their number depends on where the rows end.
            if (e.glyph->getUnicodeChar().value == ' ') continue;
            ++placed;
            EXPECT_GE(e.x, -2);
            EXPECT_LE(e.x + e.width, 150 + 4) << (char)e.glyph->getUnicodeChar().value;
        }
        EXPECT_EQ(placed, visible);
    }
}

// ---------------------------------------------------------------- page meshes

namespace {

// The recording renderer with the state calls logged and what each draw read through the
// bound texture-coordinate and colour arrays.
class TextRenderer : public testsupport::RecordingRenderer {
public:
    struct Vertex {
        float x, y, u, v;
        core::CIColorChannels4f color;
    };
    // One list per drawMesh call, in draw order, so meshes[i] belongs to the i-th draw since the
    // last reset.
    std::vector<std::vector<Vertex> > meshes;

    void drawMesh(core::CIMesh* mesh, int start, int count) override {
        // The base class must record the draw first, since the next line takes it from the back of
        // draws.
        RecordingRenderer::drawMesh(mesh, start, count);
        const Draw& d = draws.back();
        const Binding& uv = bound[core::CIVertexbuffer::TextureCoordinates];
        const Binding& col = bound[core::CIVertexbuffer::Colors];
        std::vector<Vertex> out;
        // A missing binding or a short position list ends the loop early instead of reading out of
        // range. The draw then yields too few vertices, and expectVertices reports it through its
        // size check.
        for (int i = 0; i < count && uv.object && col.object && i < (int)d.positions.size(); ++i) {
            // The recorded positions are counted from the draw's own first vertex, while the
            // uploaded buffers are counted from the start of the buffer, hence the two indices.
            const int k = start + i;
            if (k >= uv.object->uploadedCount || k >= col.object->uploadedCount) break;
            // The values come from the uploaded copy, not from the mesh's own arrays, so data that
            // was changed but never uploaded shows up as a mismatch.
            const core::CIPoint<float>* uvs = (const core::CIPoint<float>*)uv.object->uploaded.data();
            const core::CIColorChannels4f* cs = (const core::CIColorChannels4f*)col.object->uploaded.data();
            out.push_back({d.positions[(size_t)i].x, d.positions[(size_t)i].y, uvs[k].x, uvs[k].y, cs[k]});
        }
        meshes.push_back(out);
    }
    void enableState(States s) override {
        calls.push_back("enableState " + std::to_string(s));
        RecordingRenderer::enableState(s);
    }
    void disableState(States s) override {
        calls.push_back("disableState " + std::to_string(s));
        RecordingRenderer::disableState(s);
    }
    void enableBlending(Blending b) override { calls.push_back("enableBlending " + std::to_string(b)); }
    void disableBlending() override { calls.push_back("disableBlending"); }
    void pushMatrix() override {
        calls.push_back("pushMatrix");
        RecordingRenderer::pushMatrix();
    }
    void popMatrix() override {
        calls.push_back("popMatrix");
        RecordingRenderer::popMatrix();
    }
    void translate(float x, float y, float z) override {
        // Offsets are logged as whole numbers, which keeps the expected strings short; a fraction
        // would be cut off in the log but still reaches the base class.
        calls.push_back("translate " + std::to_string((int)x) + " " + std::to_string((int)y) + " " +
                        std::to_string((int)z));
        RecordingRenderer::translate(x, y, z);
    }
    void reset() {
        clearCalls();
        meshes.clear();
    }
    // Calls other than those of the buffer objects.
    std::vector<std::string> drawing() const {
        std::vector<std::string> out;
        // compare returns 0 on a match, so a call is kept only when it begins with none of the
        // four prefixes.
        for (const std::string& c : calls)
            if (c.compare(0, 5, "bind ") && c.compare(0, 7, "unbind ") && c.compare(0, 7, "update ") &&
                c.compare(0, 7, "create "))
                out.push_back(c);
        return out;
    }
};

// Makes a TextRenderer current for a scope.
struct CurrentTextRenderer {
    CurrentTextRenderer() : previous(core::CIBase::currentRenderer) {
        core::CIBase::currentRenderer = &renderer;
        // Clearing the current mesh makes the new renderer start with no mesh remembered from an
        // earlier one.
        core::CIBase::setCurrentMesh(nullptr);
    }
    ~CurrentTextRenderer() {
        // The destructor body runs before the renderer member is destroyed, so no global points to
        // it by then. Maps that own meshes should be declared after this object, or reset by hand,
        // so that their buffers are released while this renderer is still current.
        core::CIBase::setCurrentMesh(nullptr);
        core::CIBase::currentRenderer = previous;
    }
    TextRenderer renderer;
    core::CIRenderer* previous;
};

// The six vertices a glyph cell must give: corners 0, 1, 2, 0, 2, 3 (bottom-left, top-left,
// top-right, bottom-right), each with UV corner (corner + turn) mod 4 of the glyph's cell.
std::vector<TextRenderer::Vertex> quadOf(const CIFontMap::Entry& e, int turn, const core::CIColor4f& color) {
    const float x0 = (float)e.x, y0 = (float)e.y, x1 = (float)(e.x + e.width), y1 = (float)(e.y + e.height);
    // y grows downwards, so the bottom corners take y1, the larger value. The UV arrays below list
    // the corners in the same order, which lets one index serve both.
    const float px[4] = {x0, x0, x1, x1}, py[4] = {y1, y0, y0, y1};
    const CIFont::CharacterData* g = e.glyph;
    const float u[4] = {g->getUVLeft(), g->getUVLeft(), g->getUVRight(), g->getUVRight()};
    const float v[4] = {g->getUVBottom(), g->getUVTop(), g->getUVTop(), g->getUVBottom()};
    std::vector<TextRenderer::Vertex> out;
    for (int c : {0, 1, 2, 0, 2, 3})
        out.push_back({px[c], py[c], u[(c + turn) % 4], v[(c + turn) % 4], color.getChannels()});
    return out;
}

void expectVertices(const std::vector<TextRenderer::Vertex>& got, const std::vector<TextRenderer::Vertex>& want) {
    // The assertion leaves only this helper, not the calling test, but it keeps the loop from
    // indexing past a shorter list.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("vertex " + std::to_string(i));
        EXPECT_EQ(got[i].x, want[i].x);
        EXPECT_EQ(got[i].y, want[i].y);
        EXPECT_EQ(got[i].u, want[i].u);
        EXPECT_EQ(got[i].v, want[i].v);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(got[i].color.c[k], want[i].color.c[k]);
    }
}

}  // namespace

TEST(FontMapVBO, OneMeshPerAtlasPageWithTheLaidOutQuads) {
    CurrentTextRenderer current;
    TextRenderer& r = current.renderer;
    std::unique_ptr<CIFont> face = texttest::layoutFace();
    const core::CIColor4f color(0.25f, 0.5f, 0.75f, 0.5f);
    CIFontMapVBO map(face.get());
    // The rect is wide enough for all 416 pixels of advance (200 + 8 + 200 + 8), so the text stays
    // on one row. Its corner 5, 7 should appear only in the translate call, never in the vertices.
    map.setRect(CIRect(5, 7, 1005, 507));
    map.setColor(color);
    map.setText("BaCa");  // B and a fill page 0, C needs page 1

    map.draw();
    ASSERT_EQ(face->getPageCount(), 2);
    ASSERT_EQ(map.getMapCount(), 2);
    EXPECT_EQ(map.getMap(0)->page, face->getPage(0));
    EXPECT_EQ(map.getMap(1)->page, face->getPage(1));
    // Three cells on page 0 give 3 * 6 = 18 vertices and the single 'C' gives 6. State, blending
    // and matrix are set once around both draws and undone in reverse order.
    EXPECT_EQ(r.drawing(), (std::vector<std::string>{"enableState 3", "enableBlending 1", "pushMatrix", "translate 5 7 0",
                                                     "drawMesh 0 0 18", "drawMesh 0 0 6", "popMatrix",
                                                     "disableBlending", "disableState 3"}));
    // Each page mesh holds its page's cells, in text order, read back from the uploaded arrays.
    const core::CIArray<CIFontMap::Entry>& e = map.getEntries();
    ASSERT_EQ(e.count(), 4);
    // The entries are B, a, C, a. The last one returns to page 0 after 'C', so page 0 collects
    // entries 0, 1 and 3 while page 1 holds only entry 2.
    std::vector<TextRenderer::Vertex> page0 = quadOf(e[0], 0, color), page1 = quadOf(e[2], 0, color);
    for (const auto& v : quadOf(e[1], 0, color)) page0.push_back(v);
    for (const auto& v : quadOf(e[3], 0, color)) page0.push_back(v);
    ASSERT_EQ(r.meshes.size(), 2u);
    expectVertices(r.meshes[0], page0);
    expectVertices(r.meshes[1], page1);
    // Every UV lies inside its page and every position inside the laid-out block.
    for (const auto& mesh : r.meshes)
        for (const TextRenderer::Vertex& v : mesh) {
            EXPECT_TRUE(v.u >= 0 && v.u <= 1 && v.v >= 0 && v.v <= 1);
            // The lower bound for y is far below zero because 'B' rises 200 above the baseline:
            // its cell starts at 8 - 200 - 1 = -193.
            EXPECT_TRUE(v.x >= 0 && v.x <= map.getWidth() + 1 && v.y >= -200 && v.y <= map.getHeight());
        }
    // Made with 6 vertices per character of the text (uploaded at creation), filled, uploaded once.
    EXPECT_EQ(r.callsStartingWith("update positions"),
              (std::vector<std::string>{"update positions changed 24", "update positions changed 24",
                                        "update positions same 24", "update positions same 24"}));
    EXPECT_TRUE(map.areBuffersUploaded());
    EXPECT_FALSE(map.areMeshesDirty());
}

TEST(FontMapVBO, DeletedThroughItsBaseItFreesItsMeshes) {
    CurrentTextRenderer current;
    std::unique_ptr<CIFont> face = texttest::layoutFace();
    std::unique_ptr<CIFontMap> map(new CIFontMapVBO(face.get()));
    map->setRect(CIRect(0, 0, 1000, 500));
    map->setText("BaC");
    static_cast<CIFontMapVBO*>(map.get())->draw();
    // Clearing the log here leaves only the calls made by the destruction to be examined.
    current.renderer.reset();
    map.reset();
    // Both page meshes gave their buffers back (a base without a virtual destructor leaks them).
    EXPECT_GE(current.renderer.callsStartingWith("delete positions").size(), 2u);
}

TEST(FontMapVBO, RebuildsAndUploadsOnlyAfterAChange) {
    CurrentTextRenderer current;
    TextRenderer& r = current.renderer;
    std::unique_ptr<CIFont> face = texttest::layoutFace();
    CIFontMapVBO map(face.get());
    map.setRect(CIRect(0, 0, 1000, 500));
    map.setText("BaCa");
    map.draw();

    // Unchanged: the same draws, nothing rebuilt or uploaded.
    r.reset();
    // updateDraw returns whether it rebuilt the meshes; the first draw already did that work.
    EXPECT_FALSE(map.updateDraw());
    map.draw();
    EXPECT_TRUE(r.callsStartingWith("update ").empty());
    EXPECT_EQ(r.callsStartingWith("drawMesh"), (std::vector<std::string>{"drawMesh 0 0 18", "drawMesh 0 0 6"}));

    // A move only moves the drawing.
    r.reset();
    // The size stays 1000 x 500, so this counts as a move and the new corner goes into the
    // translate call alone.
    map.setRect(CIRect(30, 40, 1030, 540));
    EXPECT_FALSE(map.updateDraw());
    map.draw();
    EXPECT_TRUE(r.callsStartingWith("update ").empty());
    EXPECT_EQ(r.callsStartingWith("translate"), std::vector<std::string>{"translate 30 40 0"});

    // New text: rebuilt and uploaded once; the page-1 map is kept but free and not drawn.
    r.reset();
    map.setText("aa");
    // The first call rebuilds and the second finds nothing to do, so the two draws that follow
    // share one build of 2 * 6 = 12 vertices.
    EXPECT_TRUE(map.updateDraw());
    EXPECT_FALSE(map.updateDraw());
    map.draw();
    map.draw();
    ASSERT_EQ(map.getMapCount(), 2);
    EXPECT_EQ(map.getMap(0)->page, face->getPage(0));
    EXPECT_EQ(map.getMap(1)->page, nullptr);
    EXPECT_EQ(r.callsStartingWith("update positions"),
              (std::vector<std::string>{"update positions changed 12", "update positions changed 12"}));
    EXPECT_EQ(r.callsStartingWith("drawMesh"), (std::vector<std::string>{"drawMesh 0 0 12", "drawMesh 0 0 12"}));

    // A page that comes back takes the free map.
    r.reset();
    map.setText("C");
    map.draw();
    EXPECT_EQ(map.getMapCount(), 2);
    // A map is not tied to a page number: map 0 held page 0 before and now serves page 1, while
    // the count stays at two.
    EXPECT_EQ(map.getMap(0)->page, face->getPage(1));
    EXPECT_EQ(r.callsStartingWith("drawMesh"), std::vector<std::string>{"drawMesh 0 0 6"});

    // Empty text draws nothing.
    r.reset();
    map.setText("");
    map.draw();
    EXPECT_TRUE(r.callsStartingWith("drawMesh").empty());
}

TEST(FontMapVBO, DirectionsTurnTheGlyphImage) {
    struct Case {
        CIFontMap::TextDirection direction;
        int turn;  // quad corner k takes UV corner k + turn
    } cases[] = {{CIFontMap::DEFAULT, 0}, {CIFontMap::DOWNSIDE, 2}, {CIFontMap::LEFTSIDE, 1}, {CIFontMap::RIGHTSIDE, 3}};
    CurrentTextRenderer current;
    std::unique_ptr<CIFont> face = texttest::layoutFace();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        // The renderer outlives the cases, so its meshes are cleared for each one and index 0 is
        // the current case's only draw.
        current.renderer.reset();
        CIFontMapVBO map(face.get());
        map.setRect(CIRect(0, 0, 100, 50));
        map.setText("W");
        map.setTextDirection(c.direction);
        map.draw();
        ASSERT_EQ(current.renderer.meshes.size(), 1u);
        expectVertices(current.renderer.meshes[0], quadOf(map.getEntries()[0], c.turn, core::CIColor4f::white));
    }
}

TEST(FontMapVBO, WithoutFaceOrRendererNothingIsDrawn) {
    {
        CurrentTextRenderer current;
        // With no face there is nothing to lay out, so no page map is made even though a renderer
        // is current. The block ends that renderer's scope before the second half, which needs
        // none.
        CIFontMapVBO map;
        map.setRect(CIRect(0, 0, 100, 50));
        map.setText("aa");
        map.draw();
        EXPECT_EQ(map.getMapCount(), 0);
        EXPECT_TRUE(current.renderer.callsStartingWith("drawMesh").empty());
    }
    std::unique_ptr<CIFont> face = texttest::layoutFace();
    std::unique_ptr<CIFontMapVBO> map(new CIFontMapVBO(face.get()));
    map->setText("aa");
    // Two draws are recorded but one message is expected: the missing renderer is reported once,
    // not on each frame.
    std::vector<std::string> lines = fonttest::LogRecorder::get().during([&] {
        map->draw();
        map->draw();
    });
    EXPECT_EQ(lines, std::vector<std::string>{"[CIFontMapVBO] No current renderer: text meshes are not built"});
    EXPECT_EQ(map->getMapCount(), 0);
    // The meshes stay marked dirty, which is what makes the later draw build them without any
    // further change to the map.
    EXPECT_TRUE(map->areMeshesDirty());
    // The layout itself does not need a renderer.
    EXPECT_EQ(map->getEntryCount(), 2);
    // Once a renderer is there the meshes are built (and go before it does).
    CurrentTextRenderer current;
    map->draw();
    EXPECT_EQ(current.renderer.callsStartingWith("drawMesh"), std::vector<std::string>{"drawMesh 0 0 12"});
    // The map was declared before the renderer and would otherwise be destroyed after it, so it is
    // released by hand while its buffers can still be given back.
    map.reset();
}
