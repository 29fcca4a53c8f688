// Element drawing through the recording renderer: the stencil layer walk, the
// outline, style data, hover colour, and the default style's borders, shapes,
// point lists and scroll arrows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ciBitmap.h"
#include "ciTexture.h"
#include "test_ui_draw_support.h"
#include "test_ui_support.h"
#include "uiDefaultStyle.h"
#include "uiGroup.h"
#include "uiPanel.h"
#include "uiWindow.h"

using namespace core;
using drawtest::DrawLog;
using drawtest::pointsText;
using uitest::Elements;
using uitest::Probe;

namespace {

typedef std::vector<std::string> Lines;

// Writes points as "x,y" separated by single blanks, so a whole outline can be compared as one
// string and a failure shows every corner.
std::string polyText(const CIArray<CIPoint<int> >& p) {
    std::string s;
    for (int i = 0; i < p.count(); ++i) s += (i ? " " : "") + std::to_string(p[i].x) + "," + std::to_string(p[i].y);
    return s;
}

// The cast is unchecked and holds as long as the current style is the default one. It is needed to
// reach the paint methods that the tests call directly.
UIDefaultStyle* style() { return static_cast<UIDefaultStyle*>(UIBase::getStyle()); }

class Drawing : public ::testing::Test {
protected:
    void SetUp() override {
        // The log is one shared object that the renderer writes to, so lines of an earlier test
        // have to be removed before drawing starts.
        log = &DrawLog::current();
        log->reset();
    }
    DrawLog* log = nullptr;
    Elements elements;
};

// Mask calls of one clipping element around its paint, at its layer.
Lines clipOpen(int layer) {
    // The outline is written into the mask between beginMask and endMask, and the test against the
    // layer is switched on after that. The paint of the element comes next, and the caller adds
    // the closing disableMask.
    return {"beginMask", "setMaskMode 2 7 1", "drawMesh 3 0 4", "endMask", "enableMask 2 " + std::to_string(layer)};
}

void append(Lines& a, const Lines& b) { a.insert(a.end(), b.begin(), b.end()); }

// --- the layer walk

TEST_F(Drawing, NestedClippingWritesOneLayerPerClippingAncestorAndTakesItOutAgain) {
    // root (clips) > group (does not clip) > inner (clips) > leaf (clips)
    Probe* root = elements.make("root");
    root->setSize(100, 80);
    Probe* group = elements.make("group", root);
    // An element that does not clip adds no layer. The group is placed between two clipping
    // elements to show that layers count clipping ancestors and not depth in the tree.
    group->setClipChilds(false);
    Probe* inner = elements.make("inner", group);
    Probe* leaf = elements.make("leaf", inner);
    root->draw();
    // The mask is cleared once for the whole walk, before the root writes its outline.
    Lines expect = {"clearMask"};
    append(expect, clipOpen(1));
    expect.push_back("disableMask");
    // The group paints unmasked and writes nothing; inner stays on layer 2.
    append(expect, clipOpen(2));
    expect.push_back("disableMask");
    append(expect, clipOpen(3));
    expect.push_back("disableMask");
    // After the children, each of the three clipping elements draws its outline again with the
    // other mask mode, which takes its layer back out. The group wrote nothing and so has nothing
    // to remove.
    for (int i = 0; i < 3; ++i) append(expect, {"beginMask", "setMaskMode 3 7 1", "drawMesh 3 0 4", "endMask"});
    EXPECT_EQ(log->drawing(), expect);
    // A child is one layer above a parent that clips and on the same layer as one that does not:
    // root 1, group 2, inner 2 again, leaf 3.
    EXPECT_EQ(root->getMaskLayer(), 1);
    EXPECT_EQ(group->getMaskLayer(), 2);
    EXPECT_EQ(inner->getMaskLayer(), 2);
    EXPECT_EQ(leaf->getMaskLayer(), 3);
}

TEST_F(Drawing, WithoutMaskSupportEachClippingElementStillTestsItsLayer) {
    // Set after the reset in SetUp() and before drawing, since it decides how the renderer answers
    // beginMask.
    log->masks = false;
    Probe* root = elements.make("root");
    elements.make("child", root);
    root->draw();
    // When beginMask is refused, the outline and endMask are left out, but the test against the
    // layer still surrounds the paint. The last two beginMask lines are the attempts to take out
    // the layers of child and root.
    EXPECT_EQ(log->drawing(), (Lines{"clearMask", "beginMask", "enableMask 2 1", "disableMask", "beginMask",
                                     "enableMask 2 2", "disableMask", "beginMask", "beginMask"}));
}

TEST_F(Drawing, InvisibleElementsDrawNothingButKeepTheirLayer) {
    Probe* root = elements.make("root");
    Probe* hidden = elements.make("hidden", root);
    elements.make("below", hidden);
    hidden->hide();
    // The layer is stored before visibility is looked at, so a hidden element still knows its
    // layer. Its child 'below' is not drawn either.
    hidden->drawChilds(5);
    EXPECT_EQ(hidden->getMaskLayer(), 5);
    EXPECT_TRUE(log->drawing().empty());
    root->hide();
    // A hidden root ends the walk before the mask is cleared, so the log stays empty.
    root->draw();
    EXPECT_TRUE(log->drawing().empty());
}

// --- the outline

TEST_F(Drawing, OutlineFollowsResizesAndMoves) {
    Probe* root = elements.make("root");
    root->setSize(200, 200);
    Probe* panel = elements.make("panel", root);
    panel->setRect(10, 20, 30, 40);
    // setRect takes position and size, so the corners are 10 + 30 = 40 and 20 + 40 = 60.
    EXPECT_EQ(polyText(panel->getBoundingPolygon()), "10,20 10,60 40,60 40,20");
    panel->setBorder(true);
    panel->setBorderWidth(2);
    panel->setBorderOffset(1);
    panel->setSize(40, 40);
    // The outline lies outside the box by border width plus offset, here 2 + 1 = 3: the box from
    // 10,20 to 50,60 gives 7,17 to 53,63.
    EXPECT_EQ(polyText(panel->getBoundingPolygon()), "7,17 7,63 53,63 53,17");
    // A slide or a drag moves the box only: the mask must come along.
    panel->setPosition(60, 70);
    EXPECT_EQ(polyText(panel->getBoundingPolygon()), "57,67 57,113 103,113 103,67");
    Probe* child = elements.make("child", panel);
    child->setRect(0, 0, 5, 5);
    root->setPosition(1, 2);
    // The outline is in absolute coordinates. The child sits at 0,0 in the panel at 60,70, and
    // moving the root by 1,2 shifts it to 61,72 without any call on the child.
    EXPECT_EQ(polyText(child->getBoundingPolygon()), "61,72 61,77 66,77 66,72");
    log->reset();
    panel->drawChilds(1);
    ASSERT_FALSE(log->shapes.empty());
    // The first shape drawn is the mask of the panel. It has followed the root as well: 57,67 plus
    // 1,2 is 58,69.
    EXPECT_EQ(pointsText(log->shapes[0].points), "58,69 58,115 104,115 104,69");
}

// --- style data, colours and statics

struct CountingData : UIStyleData {
    // The base gets null for the style, so this data belongs to no real style. That is what makes
    // hasStyleData() answer false for the current style although data is set.
    explicit CountingData(int* deleted) : UIStyleData(nullptr), deleted(deleted) {}
    ~CountingData() override { ++*deleted; }
    // Heap memory that is released only when the object is destroyed as its full type.
    std::vector<int> payload = std::vector<int>(64);
    int* deleted;
};

TEST_F(Drawing, StyleDataIsDeletedAsItsOwnTypeWhenReplacedAndWithItsElement) {
    int deleted = 0;
    {
        Probe e;
        e.setStyleData(new CountingData(&deleted));
        EXPECT_FALSE(e.hasStyleData(UIBase::getStyle()));
        e.setStyleData(new CountingData(&deleted));
        // The element owns its data: setting a new object deletes the old one at once, and the
        // second goes with the element at the end of the block.
        EXPECT_EQ(deleted, 1);
    }
    EXPECT_EQ(deleted, 2);
}

TEST_F(Drawing, HoverShowsGreenAndLeavingRestoresTheColour) {
    Probe e;
    e.setColor(0.1f, 0.2f, 0.3f, 0.4f);
    e.setHover(true);
    // Compares colours as text with six decimals, which hides tiny float differences and prints
    // all four channels when a check fails.
    auto text = [](CIColor4f c) {
        return std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + " " + std::to_string(c[3]);
    };
    // Hover replaces the current colour, alpha included, and leaves the one from setColor()
    // stored, so ending the hover brings it back.
    EXPECT_EQ(text(e.getCurrentColor()), text(CIColor4f(0.0f, 0.75f, 0.0f, 0.75f)));
    e.setHover(false);
    EXPECT_EQ(text(e.getCurrentColor()), text(CIColor4f(0.1f, 0.2f, 0.3f, 0.4f)));
    EXPECT_EQ(UIBase::getTimeFactor(), 1.0);
    EXPECT_EQ(UIBase::getStyle(), UIBase::getStyle());
}

// --- borders

TEST_F(Drawing, BorderLoopOffsetsAndSmoothing) {
    // Each side of 10,20 to 50,40 moves out by offset + width / 2 + inset, with the half rounded
    // down; the right and upper sides move one pixel more. For width 4 that is 2: left 8, lower
    // 42, right 53, upper 17. An inset of -1 pulls all sides in by one.
    struct Case {
        int width, offset, inset;
        std::string loop;
        bool smooth;
    } cases[] = {
        {1, 0, 0, "10,40 51,40 51,19 10,19", false},
        {2, 0, 0, "9,41 52,41 52,18 9,18", false},
        {4, 0, 0, "8,42 53,42 53,17 8,17", true},
        {1, 3, 0, "7,43 54,43 54,16 7,16", false},
        {1, 0, -1, "11,39 50,39 50,20 11,20", false},
    };
    Probe e;
    e.setBorder(true);
    e.setBorderColor(0.5f, 0.25f, 0.0f, 1.0f);
    for (const Case& c : cases) {
        log->reset();
        e.setBorderWidth(c.width);
        e.setBorderOffset(c.offset);
        style()->paintBorder(&e, CIRect(10, 20, 50, 40), c.inset);
        // At least one and not exactly one, because the smoothed case draws the same loop a second
        // time as points.
        ASSERT_GE(log->shapes.size(), 1u);
        EXPECT_EQ(log->shapes[0].mode, CIPrimitiveLineLoop);
        EXPECT_EQ(pointsText(log->shapes[0].points), c.loop) << c.width << " " << c.offset;
        EXPECT_EQ(log->shapes[0].colors[2][1], 0.25f);
        Lines expect = {"setLineSize " + std::to_string(c.width)};
        // Of the widths tried, 4 is the one that is smoothed: the four corners are drawn again as
        // points of the line's size. Sizes and states are then put back, so that later drawing is
        // not affected.
        if (c.smooth)
            append(expect, {"enableState 0", "drawMesh 6 0 4", "enableState 1", "setPointSize 4", "drawMesh 8 0 4",
                            "setPointSize 1", "disableState 1", "disableState 0"});
        else
            expect.push_back("drawMesh 6 0 4");
        expect.push_back("setLineSize 1");
        EXPECT_EQ(log->drawing(), expect) << c.width;
        EXPECT_FALSE(log->getState(CIRenderer::StateLineSmooth));
        EXPECT_FALSE(log->getState(CIRenderer::StatePointSmooth));
    }
    log->reset();
    e.setBorder(false);
    style()->paintBorder(&e, CIRect(10, 20, 50, 40), 0);
    CIArray<CIPoint<int> > pts;
    pts.append(CIPoint<int>(0, 0));
    // Both overloads have to check the border flag themselves, the one for a rectangle and the one
    // for a point list.
    style()->paintBorder(&e, pts, 0, -1);
    EXPECT_TRUE(log->drawing().empty());
}

// --- shapes

TEST_F(Drawing, ButtonShapes) {
    CIArray<CIPoint<int> > form0;
    UIDefaultStyle::buttonPoints(CIRect(0, 0, 100, 20), 0, form0);
    // The centre and the upper middle come first, then two half circles of 181 points, one per
    // degree with both ends, and the upper middle again to close the fan. That makes 365, with the
    // right arc starting at index 2 + 181 = 183.
    ASSERT_EQ(form0.count(), 2 + 181 + 181 + 1);
    EXPECT_EQ(polyText(form0).substr(0, 16), "50,10 50,0 10,0 ");
    auto at = [&](int i) { return std::to_string(form0[i].x) + "," + std::to_string(form0[i].y); };
    EXPECT_EQ(at(2), "10,0");      // left arc from the top
    EXPECT_EQ(at(2 + 90), "0,10");  // over the leftmost point
    EXPECT_EQ(at(2 + 180), "10,20");
    EXPECT_EQ(at(183), "90,20");    // right arc from the bottom
    EXPECT_EQ(at(183 + 90), "100,10");
    EXPECT_EQ(at(183 + 180), "90,0");
    EXPECT_EQ(at(364), "50,0");

    CIArray<CIPoint<int> > form2;
    UIDefaultStyle::buttonPoints(CIRect(5, 5, 205, 35), 2, form2);
    // Form 2 is a full circle at the left end of the rectangle: the centre and 361 points. Half
    // the height of 30 gives the radius 15 and the centre 20,20.
    ASSERT_EQ(form2.count(), 362);
    EXPECT_EQ(polyText(form2).substr(0, 13), "20,20 20,35 2");
    for (int i = 1; i < form2.count(); ++i) {
        const int dx = form2[i].x - 20, dy = form2[i].y - 20;
        // Coordinates are whole pixels, so the squared radius of 225 cannot be met exactly. One
        // pixel short gives 14 * 14 = 196, which is 29 off and still within the tolerance.
        EXPECT_NEAR(dx * dx + dy * dy, 225, 30) << i;
    }

    // Drawn: a fan in the current colour and the border over the arcs only.
    Probe e;
    e.setRect(0, 0, 100, 20);
    e.setBorder(true);
    e.setHover(true);
    style()->paintButton(&e, nullptr, 0);
    ASSERT_EQ(log->shapes.size(), 2u);
    EXPECT_EQ(log->shapes[0].mode, CIPrimitiveTriangleFan);
    EXPECT_EQ(log->shapes[0].points.size(), 365u);
    EXPECT_EQ(log->shapes[0].colors[0][1], 0.75f);
    EXPECT_EQ(log->shapes[1].mode, CIPrimitiveLineLoop);
    // Centre, upper middle and the closing points are left out, otherwise the border would run
    // through the inside of the button. 2 to 361 is 360 points.
    EXPECT_EQ(log->shapes[1].points.size(), 360u);   // points 2 .. count - 4
    EXPECT_EQ(pointsText({log->shapes[1].points.front()}), "10,0");
    log->reset();
    style()->paintButton(&e, nullptr, 7);   // no such form: no body
    // Without points there is no border either, although it is switched on. Blending is still
    // turned on and off as a pair.
    EXPECT_EQ(log->drawing(), (Lines{"enableBlending 1", "disableBlending"}));
}

TEST_F(Drawing, CheckboxRadioAndWindowShapes) {
    CIArray<CIPoint<int> > lines;
    UIDefaultStyle::checkLines(CIRect(10, 10, 30, 30), lines);
    // Six separate lines, inset by 2 pixels: the two diagonals and then each of them shifted by
    // one pixel to either side. The first four points are opaque and the other eight have half the
    // alpha, which softens the edges of the cross.
    EXPECT_EQ(polyText(lines),
              "12,12 28,28 28,12 12,28 13,12 28,27 12,13 27,28 27,12 12,27 28,13 13,28");
    Probe e;
    // The element is 120 wide, but box and circle use its height of 20 as their side and sit at
    // the left end.
    e.setRect(10, 10, 120, 20);
    e.setBorder(true);
    style()->paintCheckbox(&e, nullptr, true);
    ASSERT_EQ(log->shapes.size(), 3u);
    EXPECT_EQ(pointsText(log->shapes[0].points), "10,10 10,30 30,30 30,10");   // the square
    EXPECT_EQ(log->shapes[1].mode, CIPrimitiveLines);
    EXPECT_EQ(log->shapes[1].colors[3][3], 1.0f);
    EXPECT_EQ(log->shapes[1].colors[4][3], 0.5f);
    EXPECT_EQ(log->shapes[1].colors[11][3], 0.5f);
    log->reset();
    style()->paintCheckbox(&e, nullptr, false);
    EXPECT_EQ(log->shapes.size(), 2u);   // square and border

    log->reset();
    style()->paintRadio(&e, nullptr, true);
    ASSERT_EQ(log->shapes.size(), 3u);
    EXPECT_EQ(log->shapes[0].points.size(), 38u);   // centre + 37
    EXPECT_EQ(pointsText({log->shapes[0].points[0], log->shapes[0].points[1]}), "20,20 20,30");
    // The dot starts at 20,25 and the disc at 20,30, so around the centre 20,20 its radius is 5,
    // half that of the disc.
    EXPECT_EQ(pointsText({log->shapes[1].points[1]}), "20,25");
    EXPECT_EQ(log->shapes[1].colors[0][0], 1.0f);
    EXPECT_EQ(log->shapes[2].points.size(), 37u);   // border without the centre

    CIArray<CIPoint<int> > title;
    UIDefaultStyle::windowTitlePoints(CIRect(0, 0, 100, 60), title);
    // The strip is 18 high with corners of radius 5. Points are rounded to pixels, so neighbours
    // may coincide, as 98,1 does. The left arc reaches x = -1 here, while the outline below stays
    // at 0.
    EXPECT_EQ(polyText(title), "100,18 100,5 100,4 100,3 99,3 99,2 98,1 98,1 97,0 96,0 95,0 4,0 3,0 2,0 2,1 1,1 0,2 0,3 -1,3 -1,4 -1,5 0,18");
    CIArray<CIPoint<int> > outline;
    UIDefaultStyle::windowTitleOutline(CIRect(0, 0, 100, 60), outline);
    // Same corners, but both lower points come at the end, so the loop closes along the right
    // side.
    EXPECT_EQ(polyText(outline), "100,5 100,4 100,3 99,3 99,2 98,1 98,1 97,0 96,0 95,0 5,0 4,0 3,0 3,1 2,1 1,2 1,3 0,3 0,4 0,5 0,18 100,18");
}

TEST_F(Drawing, WindowIsShadedOnlyInFront) {
    Probe parent;
    parent.setSize(400, 400);
    UIWindow* back = new UIWindow();
    UIWindow* front = new UIWindow();
    parent.addChild(back);
    // The child added last is in front, so 'back' starts out behind and is drawn unshaded first.
    parent.addChild(front);
    back->setRect(0, 0, 100, 60);
    UIBase::getStyle()->drawElement(back);
    ASSERT_GE(log->shapes.size(), 4u);
    EXPECT_EQ(log->shapes[0].mode, CIPrimitiveTriangleFan);   // body
    EXPECT_EQ(log->shapes[1].colors[15][2], 0.15f);           // no shading
    EXPECT_EQ(log->shapes[2].mode, CIPrimitiveLineLoop);
    EXPECT_EQ(log->shapes[3].mode, CIPrimitiveLineLoop);
    log->reset();
    parent.bringToFront(back);
    UIBase::getStyle()->drawElement(back);
    // A reference into the log, taken after the reset and the new drawing; another reset would
    // empty it.
    const std::vector<std::array<float, 4> >& c = log->shapes[1].colors;
    ASSERT_EQ(c.size(), 22u);
    EXPECT_EQ(c[10][2], 0.15f);   // last of the first arc
    // Points 11 to 20 are the left arc of the title. Only their colour changes in front, so the
    // strip fades from left to right between them and the unchanged points.
    for (int i = 11; i <= 20; ++i) EXPECT_EQ(c[i][2], 0.5f) << i;
    EXPECT_EQ(c[11][3], 0.9f);
    EXPECT_EQ(c[21][2], 0.15f);
    CIArray<CIPoint<int> > poly;
    UIBase::getStyle()->getPolygon(back, poly);
    // The mask polygon has the rounded top of the title outline but runs down to the full height
    // of 60 instead of 18.
    EXPECT_EQ(polyText(poly), "100,5 100,4 100,3 99,3 99,2 98,1 98,1 97,0 96,0 95,0 5,0 4,0 3,0 3,1 2,1 1,2 1,3 0,3 0,4 0,5 0,60 100,60");
    // The windows are deleted by hand while the parent still exists, since it is a local that is
    // destroyed later.
    delete back;
    delete front;
}

TEST_F(Drawing, ScrollArrowsTextureTableAndQuads) {
    const int rows[8][8] = {{0, 0, 0, 0, 0, 0, 0, 0},           {0, 0, 0, 0, 0, 0, 0, 0},
                            {0, 0, 0, 59, 0, 0, 0, 0},          {0, 0, 59, 197, 59, 0, 0, 0},
                            {0, 59, 197, 255, 197, 59, 0, 0},   {0, 197, 255, 255, 255, 197, 0, 0},
                            {0, 255, 255, 255, 255, 255, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(UIDefaultStyle::arrowAlpha[y][x], rows[y][x]) << x << "," << y;
    // One 8 by 8 texture serves four directions: the quad stays centred on the button at 20,10,
    // give or take a pixel, and only its texture corners are turned. Type 2 has no arrow.
    struct Case {
        int type, orientation;
        std::string rect, uvs;
    } cases[] = {
        {0, 0, "16,6 16,14 24,14 24,6", "1,0 0,0 0,1 1,1"},
        {1, 0, "17,7 17,15 25,15 25,7", "0,1 1,1 1,0 0,0"},
        {0, 1, "17,6 17,14 25,14 25,6", "0,0 0,1 1,1 1,0"},
        {1, 1, "16,7 16,15 24,15 24,7", "1,1 1,0 0,0 0,1"},
        {2, 0, "", ""},
        {2, 1, "", ""},
    };
    Probe e;
    e.setRect(10, 0, 20, 20);
    e.setBorder(true);
    e.setHover(true);
    for (const Case& c : cases) {
        log->reset();
        style()->paintScrollbarButton(&e, c.type, c.orientation);
        // box, arrow (when any), border
        ASSERT_EQ(log->shapes.size(), c.rect.empty() ? 2u : 3u) << c.type << c.orientation;
        EXPECT_EQ(log->shapes[0].colors[0][1], 0.75f);
        if (c.rect.empty()) continue;
        const DrawLog::Shape& a = log->shapes[1];
        EXPECT_EQ(pointsText(a.points), c.rect);
        std::vector<core::CIVertex<float> > uv;
        // Turned into vertices with z = 0 because pointsText() takes vertices.
        for (const CIPoint<float>& p : a.uvs) uv.push_back(CIVertex<float>(p.x, p.y, 0));
        EXPECT_EQ(pointsText(uv), c.uvs) << c.type << c.orientation;
        // The arrow keeps full red although the button is hovered and the hover colour has none,
        // so it is not tinted.
        EXPECT_EQ(a.colors[0][0], 1.0f);
        EXPECT_EQ(pointsText({log->shapes[2].points[0]}), "11,19");   // border at inset -1
    }
    CITexture* t = UIDefaultStyle::getArrowTexture();
    // The texture is made once and shared, so a second call returns the same pointer.
    EXPECT_EQ(t, UIDefaultStyle::getArrowTexture());
    EXPECT_EQ(t->getBitmap()->getWidth(), 8);
    EXPECT_EQ(t->getBitmap()->getHeight(), 8);
}

TEST_F(Drawing, PlainerElements) {
    Probe e;
    e.setRect(0, 0, 101, 10);
    e.setBorder(false);
    style()->paintProgressBar(&e, nullptr, 0.5f, CIColor4f(1, 0, 0, 1), String());
    ASSERT_EQ(log->shapes.size(), 2u);
    // Half of 101 is 50.5, and the bar ends at 51: the width is rounded up, where cutting off
    // would give 50.
    EXPECT_EQ(pointsText(log->shapes[1].points), "0,0 0,10 51,10 51,0");
    log->reset();
    style()->paintBox(&e, true);
    EXPECT_EQ(log->drawing(), (Lines{"enableBlending 1", "drawMesh 3 0 4", "disableBlending"}));
    log->reset();
    style()->paintSkinArea(&e, nullptr, CIRect(0, 0, 32, 16));
    EXPECT_EQ(log->shapes.size(), 1u);

    UIPanel panel;
    panel.setRect(5, 5, 20, 10);
    log->reset();
    panel.paint();
    EXPECT_EQ(log->drawing(), (Lines{"enableBlending 1", "drawMesh 3 0 4", "disableBlending"}));
    EXPECT_FALSE(panel.hasStyleData());   // no caption: no text, no data
    UIGroup group;
    log->reset();
    group.paint();
    // A group has no look of its own by default, so not even blending is switched.
    EXPECT_TRUE(log->drawing().empty());
}

}  // namespace
