// Element drawing on real GL (Xvfb): nested stencil clipping, moved clipping
// elements, borders and shapes of the default style, read back pixel by pixel
// in window coordinates (origin top-left).
#include <gtest/gtest.h>

#include "glContext.h"
#include "uiDefaultStyle.h"
#include "uiGroup.h"
#include "uiPanel.h"
#include "uiWindow.h"

using namespace core;
using testsupport::GLTest;
using testsupport::Rgba;
using testsupport::kBlue;
using testsupport::kClear;
using testsupport::kGreen;
using testsupport::kRed;
using testsupport::kWhite;

namespace {


// Paints small trees of coloured panels and compares single pixels with the colour that should be
// on top there. Child rectangles are given relative to their parent, so the window position of a
// panel is the sum of the offsets above it. Clipping works through the stencil buffer, and the
// clipping tests end by checking that it is back to zero. The last two tests look at the shapes of
// the style, partly by calling its paint methods directly.
class ElementPixels : public GLTest {
protected:
    // A panel in one opaque colour.
    static UIPanel* panel(UIBase* parent, int x, int y, int w, int h, CIColor4f c) {
        // The caller owns the panel, also when it has a parent; the tests delete children before
        // their parents.
        UIPanel* p = new UIPanel();
        if (parent) parent->addChild(p);
        p->setRect(x, y, w, h);
        p->setColor(c);
        return p;
    }
    void expectStencilClear() {
        // Samples every third pixel in both directions, which is enough to find a leftover mask
        // area. A failed ASSERT leaves this helper but not the calling test.
        for (int y = 0; y < height(); y += 3)
            for (int x = 0; x < width(); x += 3) ASSERT_EQ(stencil(x, y), 0) << x << "," << y;
    }
};

TEST_F(ElementPixels, NestedClippingShowsTheInnermostOnlyWhereAllOutlinesOverlap) {
    UIPanel* root = panel(nullptr, 0, 0, 100, 80, CIColor4f(0, 0, 1, 1));
    UIPanel* a = panel(root, 10, 10, 50, 40, CIColor4f(0, 1, 0, 1));   // 10..60 x 10..50
    UIPanel* b = panel(a, 20, 15, 60, 40, CIColor4f(1, 0, 0, 1));      // 30..90 x 25..65
    // Its window position is 30 - 25 = 5 and 25 - 20 = 5, so it would cover all of a and b. What
    // may show is the overlap of those two, 30..60 x 25..50.
    UIPanel* c = panel(b, -25, -20, 200, 200, CIColor4f(1, 1, 1, 1));  // covers all, clipped to a and b
    root->draw();
    // Most points sit next to an edge: 59,49 is the last white pixel of the overlap, 61,30 is just
    // right of a, 35,51 just below it, and 28,30 is left of b but still in a. 101,70 lies outside
    // the root.
    struct Probe {
        int x, y;
        Rgba expect;
    } probes[] = {
        {5, 5, kBlue},     {15, 15, kGreen}, {35, 30, kWhite}, {59, 49, kWhite}, {61, 30, kBlue},
        {35, 51, kBlue},   {95, 70, kBlue},  {101, 70, kClear}, {110, 30, kClear}, {28, 30, kGreen},
    };
    for (const Probe& p : probes) EXPECT_EQ(pixel(p.x, p.y), p.expect) << p.x << "," << p.y;
    // A value left behind here would mask whatever is drawn next.
    expectStencilClear();
    delete c;
    delete b;
    delete a;
    delete root;
}

TEST_F(ElementPixels, ClippingElementBelowANonClippingOnePaints) {
    UIPanel* root = panel(nullptr, 0, 0, 100, 80, CIColor4f(0, 0, 1, 1));
    UIGroup* group = new UIGroup();
    root->addChild(group);
    group->setRect(10, 10, 60, 50);
    group->setClipChilds(false);
    UIPanel* inner = panel(group, 5, 5, 30, 20, CIColor4f(1, 0, 0, 1));   // 15..45 x 15..35
    // Reaches from 25,25 far past inner. The point 50,30 lies within both this rectangle and the
    // group, yet stays blue, because inner cuts its child off at x 45 and the group paints no
    // colour of its own.
    UIPanel* child = panel(inner, 10, 10, 100, 100, CIColor4f(0, 1, 0, 1));
    root->draw();
    EXPECT_EQ(pixel(20, 20), kRed);
    EXPECT_EQ(pixel(30, 30), kGreen);   // clipped to inner
    EXPECT_EQ(pixel(50, 30), kBlue);
    expectStencilClear();
    delete child;
    delete inner;
    delete group;
    delete root;
}

TEST_F(ElementPixels, MovedClippingPanelMasksAtItsNewPlace) {
    UIPanel* root = panel(nullptr, 0, 0, 128, 96, CIColor4f(0, 0, 1, 1));
    UIPanel* slide = panel(root, 0, 0, 40, 40, CIColor4f(0, 1, 0, 1));
    UIPanel* content = panel(slide, 0, 0, 40, 40, CIColor4f(1, 0, 0, 1));
    // Content has to move along, and the mask with it, to 60..100 x 30..70. The probe at 99,69 is
    // the last pixel inside, and 10,10 must show the root where the panel used to be.
    slide->setPosition(60, 30);   // a slide moves, it does not resize
    root->draw();
    EXPECT_EQ(pixel(70, 40), kRed);
    EXPECT_EQ(pixel(99, 69), kRed);
    EXPECT_EQ(pixel(10, 10), kBlue);
    expectStencilClear();
    delete content;
    delete slide;
    delete root;
}

// Lines land within a pixel of their place (rasterisation rules, smoothing).
TEST_F(ElementPixels, BordersLieWhereTheirOffsetsPutThem) {
    struct Case {
        int width;
        int outerRow;   // the border line's row above the box top 30
    } cases[] = {{1, 29}, {4, 27}};
    for (const Case& c : cases) {
        // Both widths are drawn at the same place, so the pixels of the first round have to go
        // before the second.
        resetState();
        renderer->clearScreen();
        UIPanel* p = panel(nullptr, 30, 30, 60, 40, CIColor4f(0, 0, 1, 1));
        p->setBorder(true);
        p->setBorderWidth(c.width);
        p->setBorderColor(1, 1, 1, 1);
        p->setClipChilds(false);
        p->draw();
        // Looks at the point and its four direct neighbours, which allows a line to be one pixel
        // off in either direction.
        auto whiteNear = [&](int x, int y) {
            for (int d = -1; d <= 1; ++d)
                if (pixel(x, y + d) == kWhite || pixel(x + d, y) == kWhite) return true;
            return false;
        };
        EXPECT_TRUE(whiteNear(60, c.outerRow)) << "top, width " << c.width;
        // The other sides follow from the top row. For width 1 the expected places are row 70,
        // column 30 and column 91; for width 4 they are row 72, column 28 and column 93.
        EXPECT_TRUE(whiteNear(60, 70 + (30 - c.outerRow) - 1)) << "bottom, width " << c.width;
        EXPECT_TRUE(whiteNear(30 - (29 - c.outerRow), 50)) << "left, width " << c.width;
        EXPECT_TRUE(whiteNear(90 + (30 - c.outerRow), 50)) << "right, width " << c.width;
        EXPECT_EQ(pixel(60, 50), kBlue);
        // Past the outer edge nothing may be painted: row 29 - 1 - 2 = 26 for width 1 and 27 - 4 -
        // 2 = 21 for width 4.
        EXPECT_EQ(pixel(60, c.outerRow - c.width - 2), kClear);
        if (c.width == 4) {
            EXPECT_TRUE(whiteNear(27, 27)) << "smoothed corner point";
        }
        delete p;
    }
}

TEST_F(ElementPixels, ButtonWindowAndRadioShapes) {
    // The cast is unchecked, so this relies on the default style being the one installed.
    UIDefaultStyle* style = static_cast<UIDefaultStyle*>(UIBase::getStyle());
    UIPanel* carrier = panel(nullptr, 10, 10, 100, 20, CIColor4f(1, 0, 0, 1));
    carrier->setBorder(false);
    style->paintButton(carrier, nullptr, 0);   // 10..110 x 10..30, round ends
    EXPECT_EQ(pixel(60, 20), kRed);
    EXPECT_EQ(pixel(60, 11), kRed);
    EXPECT_EQ(pixel(12, 20), kRed);
    EXPECT_EQ(pixel(11, 11), kClear);   // outside the left arc
    EXPECT_EQ(pixel(108, 28), kClear);  // outside the right arc
    delete carrier;

    UIPanel* radio = panel(nullptr, 10, 50, 80, 20, CIColor4f(0, 1, 0, 1));
    // The point 27,60 is 7 pixels from the centre, between dot and outer radius, so it shows the
    // panel colour. 11,51 is about 12.7 away and stays clear.
    style->paintRadio(radio, nullptr, true);   // centre 20,60: outer radius 10, dot 5
    EXPECT_EQ(pixel(20, 60), kWhite);
    EXPECT_EQ(pixel(27, 60), kGreen);
    EXPECT_EQ(pixel(11, 51), kClear);
    delete radio;

    // Serves as parent but is never drawn itself, so the area around the window keeps the clear
    // colour.
    UIPanel* desk = panel(nullptr, 0, 0, 128, 96, CIColor4f(0, 0, 0, 1));
    UIWindow* w = new UIWindow();
    desk->addChild(w);
    w->setRect(40, 40, 80, 50);
    w->setColor(CIColor4f(0, 0, 1, 1));
    w->paint();
    EXPECT_EQ(pixel(80, 70), kBlue);     // body
    EXPECT_EQ(pixel(40, 40), kClear);    // arc corner
    EXPECT_GT(pixel(45, 50).r, 10);      // in front: the bar shades toward (0.25, 0.25, 0.5) on the left
    // Being added later, this panel takes the front place from the window, whose bar must then
    // lose its shading. The screen is cleared first so that the old shading cannot be read back.
    UIPanel* other = panel(desk, 0, 0, 10, 10, CIColor4f(0, 0, 0, 1));
    renderer->clearScreen();
    w->paint();
    EXPECT_EQ(pixel(45, 50), kBlue);     // behind another child: plain
    delete other;
    delete w;
    delete desk;
}

}  // namespace
