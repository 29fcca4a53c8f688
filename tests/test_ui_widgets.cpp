// Widget behaviour on the recording renderer: buttons, check boxes and radios,
// skin buttons choosing their state's skin, skins laying out their areas,
// named textures, images that fail to load, image-list packing and icon
// rectangles, and slide panels driven by messages and by update().
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UI.h"
#include "ciBitmap.h"
#include "ciBitmapChannel.h"
#include "ciTexture.h"
#include "test_ui_draw_support.h"
#include "test_ui_support.h"
#include "testSupport.h"
#include "uiButton.h"
#include "uiCheckbox.h"
#include "uiImage.h"
#include "uiImageList.h"
#include "uiRadio.h"
#include "uiSkin.h"
#include "uiSlidePanel.h"

using namespace core;
using drawtest::DrawLog;
using uitest::Elements;
using uitest::logDuring;
using uitest::Probe;
using uitest::s;
using uitest::t;

namespace {

// Drives widgets with hand-made mouse messages and then checks their state, their boxes or the
// shapes the renderer recorded. Elements come from the stack, from an Elements factory or from
// markup text, and many tests walk a table of rows whose inputs also appear in the failure
// message. The draw log, the focus, the skin and texture lists, the time factor and the sliding
// switches are shared beyond one test, so tests reset or restore them. Slides need an order:
// press, drag past a threshold, release, then frames by update() or root.draw() until isSliding()
// turns false.
typedef std::vector<std::string> Lines;

// The message is sent to the element itself and not through a root, so widgets that stand alone on
// the stack can be pressed too.
void press(UIBase* e, int x = 1, int y = 1) {
    UIMouseMessage m;
    m.button = 1;
    m.x = x;
    m.y = y;
    e->sendMessage(UIMessageCode::MouseDown, &m);
}

// There is no default position, because the distance from the preceding press is what the slide
// tests measure.
void drag(UIBase* e, int x, int y) {
    UIMouseMessage m;
    m.button = 1;
    m.x = x;
    m.y = y;
    e->sendMessage(UIMessageCode::MouseDrag, &m);
}

// Slide tests often release at the default (1, 1) after a drag to, say, (197, 100) and still
// expect the outcome set by the last drag, so the release position must not count as a further
// movement.
void release(UIBase* e, int x = 1, int y = 1) {
    UIMouseMessage m;
    m.button = 1;
    m.x = x;
    m.y = y;
    e->sendMessage(UIMessageCode::MouseUp, &m);
}

// Counts onClick.
struct Clicks {
    int count = 0;
    void on(const UIEventParameters&) { ++count; }
};

// --- buttons, check boxes, radios

TEST(Buttons, ClickAndPushTypesReportDownAsTheyShould) {
    struct Row {
        const char* type;
        // The three answers are taken while the first press is held, after its release, and after
        // a second full click. A push button reads down, down, up; a click button is down only
        // while it is held.
        bool downWhileHeld, downAfterFirst, downAfterSecond;
    } rows[] = {
        {"click", true, false, false},
        {"push", true, true, false},
    };
    for (const Row& r : rows) {
        UIButton b;
        Clicks clicks;
        b.onClick.add(&clicks, &Clicks::on);
        EXPECT_TRUE(b.setParam(t("type"), t(r.type)));
        EXPECT_FALSE(b.isDown()) << r.type;
        press(&b);
        EXPECT_EQ(b.isDown(), r.downWhileHeld) << r.type;
        release(&b);
        EXPECT_EQ(b.isDown(), r.downAfterFirst) << r.type;
        press(&b);
        release(&b);
        EXPECT_EQ(b.isDown(), r.downAfterSecond) << r.type;
        // Both types raise onClick once per press and release, so the click that lets a push
        // button up again counts as well.
        EXPECT_EQ(clicks.count, 2) << r.type;
    }
}

TEST(Buttons, KeysAreComparedExactly) {
    struct Row {
        const char* key;
        const char* value;
        int form, type;
        bool pushed;
    } rows[] = {
        {"form", "circle", 2, 1, false}, {"form", "rect", 1, 1, false},  {"form", "Rect", 0, 1, false},
        {"form", "", 0, 1, false},       {"type", "click", 0, 0, false}, {"type", "PUSH", 0, 1, false},
        {"type", " push", 0, 1, false},  {"pushed", "true", 0, 1, true},
    };
    for (const Row& r : rows) {
        UIButton b;
        // Each row starts from form 0 and type 1, so the table also shows that one key leaves the
        // other alone: "circle" gives form 2 with type still 1, and "click" gives type 0 with form
        // still 0.
        b.setForm(UIButton::FormCircle);
        b.setType(UIButton::TypePush);
        b.setForm(UIButton::FormDefault);
        // The result tells whether the key is known, not whether the value was understood: "Rect"
        // returns true although the form stays 0.
        EXPECT_TRUE(b.setParam(t(r.key), t(r.value)));
        EXPECT_EQ((int)b.getForm(), r.form) << r.key << "=" << r.value;
        EXPECT_EQ((int)b.getType(), r.type) << r.key << "=" << r.value;
        EXPECT_EQ(b.isPushed(), r.pushed) << r.key << "=" << r.value;
    }
    UIButton b;
    EXPECT_EQ(b.getWidth(), 100);
    EXPECT_EQ(b.getHeight(), 20);
    EXPECT_TRUE(b.hasBorder());
    EXPECT_TRUE(b.setParam(t("caption"), t("OK")));
    EXPECT_EQ(s(b.getCaption()), "OK");
    // A plain button does not know "checked", so it answers false, while a check box accepts the
    // same key.
    EXPECT_FALSE(b.setParam(t("checked"), t("true")));
}

TEST(Checkboxes, ClickTogglesAndRaisesOnClickBothWays) {
    UICheckbox c;
    Clicks clicks;
    c.onClick.add(&clicks, &Clicks::on);
    EXPECT_EQ(c.getHeight(), 12);
    // The handler is already attached here, so the final count of 2 also shows that checking the
    // box by parameter raises no onClick.
    EXPECT_TRUE(c.setParam(t("checked"), t("true")));
    EXPECT_TRUE(c.isChecked());
    press(&c);
    release(&c);
    EXPECT_FALSE(c.isChecked());
    press(&c);
    release(&c);
    EXPECT_TRUE(c.isChecked());
    EXPECT_EQ(clicks.count, 2);
}

TEST(Radios, GroupsUnderOneParentExcludeEachOther) {
    Elements el;
    Probe* parent = el.make("parent");
    UIRadio* a = el.make<UIRadio>("a", parent);
    UIRadio* b = el.make<UIRadio>("b", parent);
    UIRadio* other = el.make<UIRadio>("other", parent);
    UIRadio* plain1 = el.make<UIRadio>("plain1", parent);   // no "group": group 0
    UIRadio* plain2 = el.make<UIRadio>("plain2", parent);
    a->setParam(t("group"), t("1"));
    b->setParam(t("group"), t("1"));
    other->setParam(t("group"), t("2"));
    EXPECT_EQ(plain1->getGroup(), 0);

    // The steps build on each other: each row is the state after its click, starting from what the
    // previous row left. Clicking b turns a off in group 1 but leaves other on in group 2. The
    // repeated click on plain2 keeps it checked, where a check box would toggle.
    struct Step {
        UIRadio* clicked;
        bool a, b, other, plain1, plain2;
    } steps[] = {
        {a, true, false, false, false, false},      {other, true, false, true, false, false},
        {b, false, true, true, false, false},       {plain1, false, true, true, true, false},
        {plain2, false, true, true, false, true},   {plain2, false, true, true, false, true},
    };
    Clicks clicks;
    // One counter serves all five radios, so a rise of exactly one per step shows that a radio
    // switched off by its neighbour raises no onClick of its own.
    for (UIRadio* r : {a, b, other, plain1, plain2}) r->onClick.add(&clicks, &Clicks::on);
    for (const Step& st : steps) {
        const int before = clicks.count;
        press(st.clicked);
        release(st.clicked);
        EXPECT_EQ(clicks.count, before + 1);
        const std::string at = s(st.clicked->getName());
        EXPECT_EQ(a->isChecked(), st.a) << at;
        EXPECT_EQ(b->isChecked(), st.b) << at;
        EXPECT_EQ(other->isChecked(), st.other) << at;
        EXPECT_EQ(plain1->isChecked(), st.plain1) << at;
        EXPECT_EQ(plain2->isChecked(), st.plain2) << at;
    }
    a->setChecked(false);   // unchecking touches no other radio
    EXPECT_TRUE(b->isChecked());
}

TEST(Radios, CheckedInTheSkinUnchecksEarlierRadiosOfItsGroup) {
    Probe root;
    // Elements are built in document order, so r3 is checked last and switches r1 off, both being
    // in group 3. r2 is alone in group 4 and keeps its mark.
    ASSERT_TRUE(UI::buildUIFromText(&root, t("<s>"
                                              "<radio name=\"r1\" group=\"3\" checked=\"true\"/>"
                                              "<radio name=\"r2\" group=\"4\" checked=\"true\"/>"
                                              "<radio name=\"r3\" group=\"3\" checked=\"true\"/>"
                                              "</s>")));
    EXPECT_FALSE(static_cast<UIRadio*>(root.findUI(t("r1")))->isChecked());
    EXPECT_TRUE(static_cast<UIRadio*>(root.findUI(t("r2")))->isChecked());
    EXPECT_TRUE(static_cast<UIRadio*>(root.findUI(t("r3")))->isChecked());
    UI::destroyAll();
}

// --- skins

TEST(SkinButtons, TheStateChoosesTheSkin) {
    // Empty skins are enough, because the test compares only which pointer getSkin() returns.
    UISkin normal, down, over, focus;
    // The first three flags say which optional skins are set, the next three which state the
    // button is in. With down and over both set, a pressed and hovered button takes down; without
    // a down skin it falls back to over, and with neither to normal.
    struct Row {
        bool hasDown, hasOver, hasFocus;
        bool isDown, isHover, isFocused;
        UISkin* expect;
    } rows[] = {
        {false, false, false, true, true, true, &normal},   // only "skin": every state
        {false, true, false, false, true, false, &over},
        {false, true, false, true, true, false, &over},     // pressed while hovered
        {true, true, false, true, true, false, &down},
        {true, true, true, false, false, true, &focus},
        {false, false, false, false, false, true, &normal},   // focused without focus skin
        {true, true, true, false, false, false, &normal},
    };
    for (const Row& r : rows) {
        UISkinButton b;
        b.setCanFocus(false);
        b.setSkin(UISkinButton::Normal, &normal);
        if (r.hasDown) b.setSkin(UISkinButton::Down, &down);
        if (r.hasOver) b.setSkin(UISkinButton::Over, &over);
        if (r.hasFocus) b.setSkin(UISkinButton::Focus, &focus);
        // A push button can be held down by setPushed(), so no mouse message is needed, which
        // might change the hover or focus state under test.
        b.setType(UIButton::TypePush);
        b.setPushed(r.isDown);
        b.setHover(r.isHover);
        if (r.isFocused) b.setFocus();
        EXPECT_EQ(b.getSkin(), r.expect) << r.hasDown << r.hasOver << r.hasFocus << r.isDown << r.isHover << r.isFocused;
        // The focus is static and b dies at the end of this pass, so it is cleared before the next
        // row builds its own button.
        UIBase::setFocus(nullptr);
    }
}

class Skins : public ::testing::Test {
protected:
    // The log is shared by the tests on this renderer, so it is emptied first. The root gets a
    // size to serve as parent for the buttons drawn through it.
    void SetUp() override {
        log = &DrawLog::current();
        log->reset();
        root.setSize(400, 300);
    }
    void TearDown() override { UI::destroyAll(); }
    // Skins and their areas are built with a null parent, so they cannot be found from root; this
    // looks them up through UI instead.
    UIBase* find(const char* name) { return UI::findUI(t(name), true); }
    DrawLog* log = nullptr;
    Probe root;
};

TEST_F(Skins, AreasFollowTheirAnchorsOverTheButtonAndTakeItsColour) {
    ASSERT_TRUE(UI::buildUIFromText(nullptr, t("<s>"
        "<skin name=\"sk\" left=\"0\" top=\"0\" width=\"100\" height=\"20\">"
        "<skinArea name=\"l\" left=\"0\" top=\"0\" width=\"10\" height=\"20\" anchor=\"left,top,bottom\" color=\"0xFFFF0000\"/>"
        "<skinArea name=\"m\" left=\"10\" top=\"0\" width=\"80\" height=\"20\" anchor=\"left,right,top,bottom\"/>"
        "<skinArea name=\"r\" left=\"90\" top=\"0\" width=\"10\" height=\"20\" anchor=\"right,top,bottom\"/>"
        "</skin></s>")));
    // The button is 100 wider and 10 higher than the skin's own 100 x 20, and those differences
    // are what the anchors have to share out among the areas.
    ASSERT_TRUE(UI::buildUIFromText(&root, t("<s><skinButton name=\"b\" skin=\"sk\" left=\"50\" top=\"40\" "
                                              "width=\"200\" height=\"30\"/></s>")));
    UIBase* b = root.findUI(t("b"));
    ASSERT_NE(b, nullptr);
    // The areas take their place while the button is drawn with them, so the draw has to come
    // before their boxes are read.
    root.drawChilds(1);
    // The left area keeps its width of 10 and only grows from 20 to 30 in height. The middle,
    // anchored on both sides, grows from 80 to 180, from x 60 to 240. The right one keeps its 10
    // and moves by 100, from 50 + 90 to 240.
    EXPECT_EQ(find("l")->getBoundingBox(), CIRect(50, 40, 60, 70));
    EXPECT_EQ(find("m")->getBoundingBox(), CIRect(60, 40, 240, 70));   // stretched with the width
    EXPECT_EQ(find("r")->getBoundingBox(), CIRect(240, 40, 250, 70));
    // Three untextured quads in the areas' own colours, no skin colour override.
    ASSERT_EQ(log->shapes.size() >= 3, true);
    // Colour text is read as alpha, red, green, blue, and index 0 of the colour is red: 0xFFFF0000
    // gives red 1 and green 0. The middle area names no colour and still has its green at 1.
    EXPECT_EQ(find("l")->getColor()[0], 1.0f);
    EXPECT_EQ(find("l")->getColor()[1], 0.0f);
    EXPECT_EQ(find("m")->getColor()[1], 1.0f);
}

TEST_F(Skins, ASkinColourTintsEveryChildAtEachDraw) {
    ASSERT_TRUE(UI::buildUIFromText(nullptr, t("<s>"
        "<skin name=\"tinted\" color=\"0xFF0000FF\"><skinArea name=\"ta\" color=\"0xFFFF0000\"/></skin>"
        "<skin name=\"plain\"><skinArea name=\"pa\" color=\"0xFFFF0000\"/></skin></s>")));
    UISkin* tinted = UISkin::getSkin(t("tinted"));
    UISkin* plain = UISkin::getSkin(t("plain"));
    ASSERT_TRUE(tinted && plain);
    // Giving the skin a color attribute is what switches the override on; a skin without one
    // leaves its children's colours alone.
    EXPECT_TRUE(tinted->doOverrideColor());
    EXPECT_FALSE(plain->doOverrideColor());
    // Yellow is set after loading, so finding blue later proves that the tint is applied again by
    // the draw and not just once when the skin is built.
    find("ta")->setColor(1, 1, 0, 1);
    Probe shape;
    shape.setRect(0, 0, 10, 10);
    tinted->drawTo(&shape, &shape);
    plain->drawTo(&shape, &shape);
    // The colours are read from the areas after drawing: drawTo() writes the tint into the child
    // itself, so a colour set on a child of a tinted skin lasts only until the next draw.
    const CIColor4f ta = find("ta")->getColor(), pa = find("pa")->getColor();
    EXPECT_EQ(ta[0], 0.0f);
    EXPECT_EQ(ta[2], 1.0f);   // blue again
    EXPECT_EQ(pa[0], 1.0f);
    EXPECT_EQ(pa[2], 0.0f);
}

TEST_F(Skins, LookupsGiveTheFirstOfSeveralWithOneNameAndRegionsReadXYWH) {
    ASSERT_TRUE(UI::buildUIFromText(nullptr, t("<s>"
        "<texture name=\"tex\" wrap=\"repeat\"/><texture name=\"tex\"/>"
        "<skinArea name=\"dup\" texture=\"tex\" region=\"1, 2 ,30,40\"/><skinArea name=\"dup\" texture=\"none\" region=\"5\"/>"
        "</s>")));
    UITexture* first = UITexture::getTexture(t("tex"));
    ASSERT_NE(first, nullptr);
    // Both textures were just appended, so the first of the pair is second from the end. Counting
    // from the end keeps the check independent of entries that were there before.
    EXPECT_EQ(first, UITexture::textureList()[UITexture::textureList().count() - 2]);
    // Areas are registered in the same list as skins, so getSkin() can return one, and the cast
    // checks that it did.
    UISkinArea* a = dynamic_cast<UISkinArea*>(UISkin::getSkin(t("dup")));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getTexture(), static_cast<CITexture*>(first));
    // The region text is x, y, width, height while CIRect holds edges: 1 + 30 gives right 31 and 2
    // + 40 gives bottom 42. Spaces around the commas do no harm.
    EXPECT_EQ(a->getRegion(), CIRect(1, 2, 31, 42));
    UISkinArea* b = static_cast<UISkinArea*>(UISkin::skinList()[UISkin::skinList().count() - 1]);
    // An unknown texture name leaves the area without a texture, and numbers left out of the
    // region count as 0, so "5" becomes an empty rectangle at x 5.
    EXPECT_EQ(b->getTexture(), nullptr);
    EXPECT_EQ(b->getRegion(), CIRect(5, 0, 5, 0));
    EXPECT_EQ(UITexture::getTexture(t("missing")), nullptr);
}

TEST(NamedTextures, WrapAndFilterTokens) {
    struct Row {
        const char* key;
        const char* value;
        int first, second;   // wrap s,t or filter min,mag
    } rows[] = {
        {"wrap", "repeat", 0, 1},                {"wrap", "Clamp, REPEAT", 1, 0},
        {"wrap", "clamptoedge,clamptoedge", 1, 1}, {"wrap", "mirror,", 0, 1},
        {"filter", "nearest,linear", 1, 0},        {"filter", "nearest", 1, 1},
        {"filter", "cubic, nearest", 0, 1},
    };
    for (const Row& r : rows) {
        UITexture tex;
        // The two slots start with different values, so a kept slot can be told from a set one. A
        // missing or unknown word leaves its slot as set here: "repeat" gives 0 and the old 1,
        // "cubic, nearest" gives the old 0 and 1.
        tex.setWrap(CITexture::WrapRepeat, CITexture::WrapClamp);
        tex.setFilter(CITexture::FilterLinear, CITexture::FilterNearest);
        EXPECT_TRUE(tex.setParam(t(r.key), t(r.value)));
        const bool wrap = std::string(r.key) == "wrap";
        EXPECT_EQ(wrap ? (int)tex.getWrapS() : (int)tex.getMinFilter(), r.first) << r.key << "=" << r.value;
        EXPECT_EQ(wrap ? (int)tex.getWrapT() : (int)tex.getMagFilter(), r.second) << r.key << "=" << r.value;
    }
}

// --- images

TEST(Images, AFileThatFailsToLoadLeavesNoTextureAndTheSkinSize) {
    DrawLog::current().reset();
    testsupport::TempDir dir;
    const std::string path = dir.file("missing.png");
    UIImage image;
    // The size is set before the load, so a failed load that still resized the image to its
    // picture would show.
    image.setSize(40, 30);
    // The path lies in a fresh directory where nothing was written, so the load must fail.
    // setParam() still returns true, because the key itself is known.
    Lines lines = logDuring([&] { EXPECT_TRUE(image.setParam(t("filename"), t(path))); });
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "[Core] Failed to load bitmap (" + path + ")");
    EXPECT_EQ(image.getTexture(), nullptr);
    EXPECT_EQ(image.getWidth(), 40);
    EXPECT_EQ(image.getHeight(), 30);
    // The name is kept even though nothing was loaded from it.
    EXPECT_EQ(s(image.getFilename()), path);
    // With no bitmap to read, the colour comes back with alpha 0 instead of an error.
    const CIColor4f c = image.getColorAt(1, 1, false);
    EXPECT_EQ(c[3], 0.0f);
    // Drawing without a texture: only the (absent) border, no quad.
    DrawLog::current().reset();
    image.setMode(UIImage::Tiled);
    image.paint();
    EXPECT_TRUE(DrawLog::current().shapes.empty());
}

TEST(Images, ModeIgnoresCaseAndOtherWordsKeepIt) {
    struct Row {
        const char* value;
        int mode;
    } rows[] = {{"TILED", 1}, {"Stretched", 0}, {"tile", 0}};
    // One image serves all rows, so their order matters: "TILED" sets 1, "Stretched" takes it back
    // to 0, and the unknown "tile" leaves that 0 in place.
    UIImage image;
    for (const Row& r : rows) {
        EXPECT_TRUE(image.setParam(t("mode"), t(r.value)));
        EXPECT_EQ((int)image.getMode(), r.mode) << r.value;
    }
}

// --- image lists

CIBitmap* icon(int w, int h) {
    CIBitmap* b = new CIBitmap();
    b->addChannel(new CIBitmapChannel4ub());
    b->setSize(w, h);
    return b;
}

TEST(ImageLists, ShelfPackingPlacesIconsAndFreesTheEarlierTextures) {
    DrawLog::current().reset();
    UIImageList list;
    UIImageListEntry a(icon(300, 100)), b(icon(300, 100)), c(icon(100, 600)), d(icon(50, 20));
    EXPECT_EQ(list.addImage(&a), 0);
    EXPECT_EQ(list.addImage(&b), 1);
    EXPECT_EQ(list.addImage(&c), 2);
    EXPECT_EQ(list.addImage(&d), 3);
    list.updateTextures();
    ASSERT_EQ(list.textureCount(), 2);
    // Two icons of 300 do not fit side by side in 512, so b opens a shelf below a at y 100. c is
    // too tall for the space left and starts the second texture, and d goes beside it at x 100,
    // not back into the gaps of the first.
    struct Place {
        UIImageListEntry* e;
        int texture, x, y, w, h;
    } places[] = {{&a, 0, 0, 0, 300, 100}, {&b, 0, 0, 100, 300, 100}, {&c, 1, 0, 0, 100, 600}, {&d, 1, 100, 0, 50, 20}};
    for (const Place& p : places) {
        ASSERT_TRUE(p.e->isPacked());
        EXPECT_EQ(p.e->getTexture(), list.getTextureAt(p.texture)) << p.x << "," << p.y;
        EXPECT_FLOAT_EQ(p.e->getUVLeft(), p.x / 512.0f);
        // Texture coordinates are pixels divided by 512: b runs from 100 / 512 at its top to 200 /
        // 512 at its bottom.
        EXPECT_FLOAT_EQ(p.e->getUVTop(), p.y / 512.0f);
        EXPECT_FLOAT_EQ(p.e->getUVRight(), (p.x + p.w) / 512.0f);
        EXPECT_FLOAT_EQ(p.e->getUVBottom(), (p.y + p.h) / 512.0f);
    }
    list.updateTextures();   // a repack starts over: still two textures
    EXPECT_EQ(list.textureCount(), 2);
    // The entries must be pointed at the new textures too; one that kept its texture from the
    // first call would fail here.
    EXPECT_EQ(c.getTexture(), list.getTextureAt(1));
}

TEST(ImageLists, IconRectanglesAndTheirTextureCorners) {
    DrawLog& log = DrawLog::current();
    log.reset();
    UIImageList list;
    // An entry without a bitmap still takes an index, here 2, but draws nothing and reports a size
    // of 0 x 0.
    UIImageListEntry square(icon(32, 32)), wide(icon(64, 32)), none;
    list.addImage(&square);
    list.addImage(&wide);
    list.addImage(&none);
    // A maxHeight of -1 means no limit. A limit only shrinks and keeps the proportions: 64 x 32
    // limited to 16 becomes 32 x 16, while 32 x 32 limited to 40 stays as it is.
    struct Row {
        int index, maxHeight;
        int w, h;
    } rows[] = {
        {-1, -1, 0, 0}, {3, -1, 0, 0}, {2, -1, 0, 0},   // out of range, no bitmap
        {0, -1, 32, 32}, {0, 40, 32, 32}, {0, 16, 16, 16}, {1, 16, 32, 16}, {1, 0, 0, 0},
    };
    for (const Row& r : rows) {
        log.shapes.clear();
        // updateTextures() is not called in this test, so drawing has to see to the packing by
        // itself.
        const CIPoint<int> size = list.drawImageTo(r.index, 10, 20, r.maxHeight);
        EXPECT_EQ(size.x, r.w) << r.index << " " << r.maxHeight;
        EXPECT_EQ(size.y, r.h) << r.index << " " << r.maxHeight;
        // The last row also has size 0 x 0, but its icon exists: a limit of 0 still records one
        // quad, with all four corners at 10,20. Only rows without an icon must leave the log
        // empty.
        if (r.w == 0 && r.h == 0 && r.index != 1) {
            EXPECT_TRUE(log.shapes.empty());
            continue;
        }
        ASSERT_EQ(log.shapes.size(), 1u);
        // Corners run top-left, bottom-left, bottom-right, top-right. Icon 1 limited to 16 gives
        // 10,20 10,36 42,36 42,20.
        EXPECT_EQ(drawtest::pointsText(log.shapes[0].points),
                  "10,20 10," + std::to_string(20 + r.h) + " " + std::to_string(10 + r.w) + "," +
                      std::to_string(20 + r.h) + " " + std::to_string(10 + r.w) + ",20");
    }
    // The icon upright: top-left corner at (uvLeft, uvTop), bottom-right at (uvRight, uvBottom).
    log.shapes.clear();
    list.drawImageTo(1, CIRect(0, 0, 64, 32));
    ASSERT_EQ(log.shapes.size(), 1u);
    const std::vector<CIPoint<float> >& uv = log.shapes[0].uvs;
    ASSERT_EQ(uv.size(), 4u);
    // The 32 wide square is packed first at x 0, so the 64 wide icon covers x 32 to 96 and y 0 to
    // 32 of the 512 texture.
    EXPECT_FLOAT_EQ(uv[0].x, 32 / 512.0f);
    EXPECT_FLOAT_EQ(uv[0].y, 0.0f);
    EXPECT_FLOAT_EQ(uv[2].x, 96 / 512.0f);
    EXPECT_FLOAT_EQ(uv[2].y, 32 / 512.0f);
}

TEST(ImageLists, EntriesInTheSkinTakeIndicesInOrder) {
    Probe root;
    ASSERT_TRUE(UI::buildUIFromText(&root, t("<s><imageList name=\"icons\">"
                                              "<imageListEntry name=\"e0\"/><imageListEntry name=\"e1\"/>"
                                              "<panel name=\"notAnEntry\"><imageListEntry name=\"stray\"/></panel>"
                                              "</imageList></s>")));
    UIImageList* list = root.findUI(t("icons"))->asImageList();
    ASSERT_NE(list, nullptr);
    // Only direct children of the list become entries; "stray" sits inside a panel and is not
    // counted.
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->getEntry(0), root.findUI(t("e0")));
    EXPECT_EQ(list->getEntry(1), root.findUI(t("e1")));
    UI::destroyAll();
}

// --- slide panels

class SlidePanels : public ::testing::Test {
protected:
    // Makes main the current panel by building it first, with left and up as neighbours and none
    // to its right or below. The root gets its 320 x 200 before the panels, since they fill it and
    // drag distances are measured against it.
    void SetUp() override {
        DrawLog::current().reset();
        UIBase::setTimeFactor(1.0);
        root.setSize(320, 200);
        main = el.make<UISlidePanel>("main", &root);
        left = el.make<UISlidePanel>("left", &root);
        up = el.make<UISlidePanel>("up", &root);
        for (UISlidePanel* p : {main, left, up}) {
            // The panels are made in code, so this step is called by hand, in list order with main
            // first.
            p->postConstructor();
            p->onActivate.add(this, &SlidePanels::activated);
        }
        main->setSlideLeft(left);
        main->setSlideUp(up);
        left->setSlideRight(main);
    }
    void TearDown() override {
        // The switches are static, so one left off by a test would block the slides of the next.
        UISlidePanel::enableHorizontalSliding();
        UISlidePanel::enableVerticalSliding();
    }
    void activated(const UIEventParameters& p) { activations.push_back(s(p.sender->getName())); }
    // Press at (100, 100), move by (dx, dy).
    void dragBy(int dx, int dy) {
        press(main, 100, 100);
        drag(main, 100 + dx, 100 + dy);
    }
    // update() until the slide ends; the frame count.
    int runSlide() {
        int frames = 0;
        // The limit turns a slide that never ends into a wrong frame count instead of a hanging
        // test.
        while (UISlidePanel::isSliding() && frames < 1000) {
            UISlidePanel::update();
            ++frames;
        }
        return frames;
    }

    Probe root;
    Elements el;
    UISlidePanel* main = nullptr;
    UISlidePanel* left = nullptr;
    UISlidePanel* up = nullptr;
    std::vector<std::string> activations;
};

TEST_F(SlidePanels, TheFirstBuiltIsCurrentWithoutActivationAndOnlyCurrentAndTargetAreVisible) {
    EXPECT_TRUE(main->isCurrentPanel());
    EXPECT_TRUE(activations.empty());
    EXPECT_EQ(main->getWidth(), 320);
    EXPECT_EQ(left->getHeight(), 200);
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(left->isVisible());
    EXPECT_EQ(UISlidePanel::getSlidePanel(t("up")), up);
    EXPECT_EQ(UISlidePanel::getSlidePanel(t("nowhere")), nullptr);
}

TEST_F(SlidePanels, DragsStartSlidesPastTheThreshold) {
    // A slide starts only beyond 30 pixels. The value is the distance over the panel's width or
    // height, so 31 across gives 31 / 320 and 31 down gives 31 / 200. Moving right brings in the
    // left neighbour, and moving down brings in the upper one.
    struct Row {
        int dx, dy;
        bool horizontal, vertical;   // sliding enabled
        int direction;
        UISlidePanel* target;
        float value;
    } rows[] = {
        {30, 0, true, true, 0, nullptr, 0.0f},         {31, 0, true, true, 1, left, 31 / 320.0f},
        {-100, 0, true, true, 0, nullptr, 0.0f},        // no right neighbour
        {40, 40, true, true, 1, left, 40 / 320.0f},    // diagonal: horizontal wins
        {0, 31, true, true, 3, up, 31 / 200.0f},        {0, -50, true, true, 0, nullptr, 0.0f},
        {100, 40, false, true, 3, up, 40 / 200.0f},     // horizontal off: only vertical
        {100, 0, false, true, 0, nullptr, 0.0f},        {0, 100, true, false, 0, nullptr, 0.0f},
        {400, 0, true, true, 1, left, 1.0f},            // clamped to 1 while dragging
        {0, 500, true, true, 3, up, 1.0f},
    };
    for (const Row& r : rows) {
        if (!r.horizontal) UISlidePanel::disableHorizontalSliding();
        if (!r.vertical) UISlidePanel::disableVerticalSliding();
        dragBy(r.dx, r.dy);
        const std::string at = std::to_string(r.dx) + "," + std::to_string(r.dy);
        EXPECT_EQ(UISlidePanel::getTargetSlidePanel(), r.target) << at;
        if (r.target) {
            EXPECT_EQ(UISlidePanel::getSlideDirection(), r.direction) << at;
            EXPECT_FLOAT_EQ(UISlidePanel::getSlideValue(), r.value) << at;
            // While the button is held the value follows the pointer; the animation begins with
            // the release.
            EXPECT_FALSE(UISlidePanel::isAnimating()) << at;
            release(main);
            runSlide();
            // The release decides by the value reached: 40 / 320 is 0.125 and slides back to main,
            // while 400 pixels, clamped to 1, makes the target current.
            EXPECT_TRUE(r.target->isCurrentPanel() == (r.value > 0.3f)) << at;
        } else {
            release(main);
            EXPECT_TRUE(main->isCurrentPanel()) << at;
        }
        // A completed row leaves left or up current, so main is made current again and both
        // switches are turned back on before the next drag.
        main->activate();
        UISlidePanel::enableHorizontalSliding();
        UISlidePanel::enableVerticalSliding();
    }
}

TEST_F(SlidePanels, AReleasedDragReturnsAtThirtyPercentOrLessAndCompletesAbove) {
    // At time factor 1 each frame moves the value by 0.05. 31 / 320 is about 0.097 and is back at
    // 0 in 2 frames; 96 / 320 is exactly 0.3, still returns, and takes 6. 97 / 320 is about 0.303,
    // which leaves 0.697 to go, or 14 frames, and 160 leaves 0.5, or 10.
    struct Row {
        int dx;
        bool completes;
        int frames;
    } rows[] = {{31, false, 2}, {96, false, 6}, {97, true, 14}, {160, true, 10}};
    for (const Row& r : rows) {
        activations.clear();
        main->activate();
        // Cleared again because activate() may itself record "main" when the previous row ended on
        // left.
        activations.clear();
        dragBy(r.dx, 0);
        ASSERT_EQ(UISlidePanel::getTargetSlidePanel(), left) << r.dx;
        release(main);
        EXPECT_TRUE(UISlidePanel::isAnimating());
        EXPECT_EQ(runSlide(), r.frames) << r.dx;
        EXPECT_EQ(left->isCurrentPanel(), r.completes) << r.dx;
        EXPECT_EQ(activations, r.completes ? std::vector<std::string>{"left"} : std::vector<std::string>{}) << r.dx;
        if (r.completes) {
            EXPECT_EQ(left->getPosition(), CIPoint<int>(0, 0));
            // After a completed slide main is parked one full width to the right; after a return
            // left waits one width to the left.
            EXPECT_EQ(main->getPosition(), CIPoint<int>(320, 0));
            EXPECT_FALSE(main->isVisible());
        } else {
            EXPECT_EQ(main->getPosition(), CIPoint<int>(0, 0));
            EXPECT_EQ(left->getPosition(), CIPoint<int>(-320, 0));
        }
    }
}

TEST_F(SlidePanels, TheTargetFollowsThePointerOnASmoothstepCurve) {
    struct Row {
        int dx;
        int offset;   // floor(320 (3s^2 - 2s^3) + 0.5), s = dx / 320
    } rows[] = {{80, 50}, {160, 160}, {240, 270}, {320, 320}};
    for (const Row& r : rows) {
        press(main, 10, 10);
        drag(main, 10 + r.dx, 10);
        // Draws advance the slide: a frame of the tree runs update().
        root.draw();
        // For 80 pixels s is 0.25, and 3 * 0.0625 - 2 * 0.015625 is 0.15625, which of 320 is 50.
        // The left panel stays joined to main's edge, at 50 - 320 = -270.
        EXPECT_EQ(main->getPosition(), CIPoint<int>(r.offset, 0)) << r.dx;
        EXPECT_EQ(left->getPosition(), CIPoint<int>(r.offset - 320, 0)) << r.dx;
        // The pointer goes back to the start: the target stays, the value follows the last step past the threshold.
        release(main, 10 + r.dx, 10);
        while (UISlidePanel::isSliding()) root.draw();
        main->activate();
    }
}

TEST_F(SlidePanels, ProgramSlidesTakeTwentyFramesWhateverTheDurationAndActivateOnce) {
    UIBase::setTimeFactor(1.0);
    // Asks for a duration of 1000, and later slides ask for 0, yet both take 20 frames: the frame
    // step of 0.05 and the time factor set the length, not the duration.
    UISlidePanel::slideLeft(left, 1000);
    EXPECT_TRUE(UISlidePanel::isSliding());
    UISlidePanel::slideUp(up, 0);   // ignored: a slide runs
    EXPECT_EQ(UISlidePanel::getTargetSlidePanel(), left);
    EXPECT_EQ(runSlide(), 20);
    EXPECT_TRUE(left->isCurrentPanel());
    UISlidePanel::slideRight(main, 0);
    EXPECT_EQ(runSlide(), 20);
    EXPECT_TRUE(main->isCurrentPanel());
    // The refused slide to up leaves no trace here, and each completed slide adds its target
    // exactly once.
    EXPECT_EQ(activations, (std::vector<std::string>{"left", "main"}));
    // At 60 frames per second the factor is one half: twice the frames.
    UIBase::setTimeFactor(0.5);
    UISlidePanel::slideDown(up, 0);
    EXPECT_EQ(runSlide(), 40);
    EXPECT_TRUE(up->isCurrentPanel());
    // The factor is static, so it is put back for tests that do not set it themselves.
    UIBase::setTimeFactor(1.0);
}

TEST_F(SlidePanels, ADraggedScreenPassesDragsOfItsChildrenOnAndNamesResolveOnPress) {
    UISlidePanel* named = el.make<UISlidePanel>("named", &root);
    named->postConstructor();
    // The neighbours are given by name and looked up when a press arrives, so a panel may name one
    // that is built later. A name that matches nothing ends as a null neighbour.
    named->setParam(t("slideLeft"), t("left"));
    named->setParam(t("slideUp"), t("nowhere"));
    named->activate();
    Probe* child = el.make<Probe>("child", named);
    child->setRect(50, 50, 40, 40);
    // The messages go to the child, yet the slide belongs to the panel around it, so the child
    // must hand them up to its parent.
    press(child, 5, 5);
    drag(child, 5 + 60, 5);
    EXPECT_EQ(named->getSlideLeft(), left);
    EXPECT_EQ(named->getSlideUp(), nullptr);
    EXPECT_EQ(UISlidePanel::getTargetSlidePanel(), left);
    EXPECT_FLOAT_EQ(UISlidePanel::getSlideValue(), 60 / 320.0f);
    release(child, 65, 5);
    runSlide();
    // 60 / 320 is 0.1875, below the 0.3 needed to complete, so the panel slides back and stays
    // current.
    EXPECT_TRUE(named->isCurrentPanel());
    main->activate();
}

TEST_F(SlidePanels, ADestroyedTargetEndsTheSlide) {
    // Created with new and not through el, because the test deletes it itself in the middle of the
    // slide.
    UISlidePanel* extra = new UISlidePanel();
    root.addChild(extra);
    UISlidePanel::slideDown(extra, 0);
    EXPECT_TRUE(UISlidePanel::isSliding());
    delete extra;
    EXPECT_FALSE(UISlidePanel::isSliding());
    // A further frame must find no slide to advance and must not touch the deleted panel.
    UISlidePanel::update();
    EXPECT_TRUE(main->isCurrentPanel());
}

}  // namespace
