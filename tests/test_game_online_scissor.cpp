// The scissor box on real GL (Xvfb): with the toolkit's own clipping off, as
// the game runs, a label partly outside the box is cut at the box's edges, and
// a box inside a box cuts to the overlap and gives the outer box its edges
// back. Pixels are read in window coordinates (origin top-left).
#include <gtest/gtest.h>

#include <algorithm>

#include "glContext.h"
#include "uiLabel.h"
#include "uiPanel.h"
#include "uiTumblorixScissorBox.h"

using namespace core;
using testsupport::GLTest;

namespace {

String t(const char* s) { return String(s); }

class ScissorPixels : public GLTest {
protected:
    // A white label of big letters, sized by hand, placed in the box's content.
    static UILabel* label(UIScrollbox* box, int x, int y) {
        UILabel* l = new UILabel();
        box->getChildContainer()->addChild(l);
        l->setFontName(t("DejaVuSans"));   // fonts-dejavu-core
        l->setFontSize(28);
        l->setFontColor(1, 1, 1, 1);
        l->setAutoSize(UILabel::AutosizeNone);
        l->setCaption(t("MMMMMMMM"));
        l->setRect(x, y, 200, 40);
        EXPECT_NE(l->getCIFont(), nullptr) << "DejaVuSans.ttf not in the font folders";
        return l;
    }
    // The game switches the toolkit's child clipping off on every element.
    static void disableClipping(UIBase* e) {
        e->setClipChilds(false);
        for (int i = 0; i < e->numChilds(); ++i) disableClipping(e->getChild(i));
    }
    // The box of every lit pixel.
    static CIRect litBox() {
        CIRect lit(1 << 20, 1 << 20, -1, -1);
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x)
                if (pixel(x, y).r > 64) {
                    lit.left = std::min(lit.left, x);
                    lit.top = std::min(lit.top, y);
                    lit.right = std::max(lit.right, x + 1);
                    lit.bottom = std::max(lit.bottom, y + 1);
                }
        return lit;
    }
    static bool litAt(int x, int y) { return pixel(x, y).r > 64; }
};

TEST_F(ScissorPixels, ALabelIsCutAtTheBoxEdges) {
    struct Row {
        const char* what;
        bool scissor;
    } rows[] = {{"plain scroll box", false}, {"scissor box", true}};
    for (const Row& r : rows) {
        UIPanel root;
        root.setRect(0, 0, width(), height());
        root.setColor(0, 0, 0, 1);
        UIScrollbox* b = r.scissor ? static_cast<UIScrollbox*>(new TumblorixScissorBox())
                                   : new UIScrollbox();
        root.addChild(b);
        b->setHorizontalScrollbar(false);
        b->setVerticalScrollbar(false);
        b->setRect(30, 20, 50, 40);   // 30..80 x 20..60
        UILabel* l = label(b, -20, 10);   // starts left of the box, runs past its right edge
        disableClipping(&root);
        root.draw();
        const CIRect lit = litBox();
        ASSERT_GT(lit.right, lit.left) << r.what << ": nothing drawn";
        if (r.scissor) {
            EXPECT_GE(lit.left, 30) << r.what;
            EXPECT_LE(lit.right, 80) << r.what;
            EXPECT_GE(lit.top, 20) << r.what;
            EXPECT_LE(lit.bottom, 60) << r.what;
            EXPECT_LE(lit.left, 32) << "the cut text reaches the left edge";
            EXPECT_GE(lit.right, 78) << "the cut text reaches the right edge";
            EXPECT_EQ(TumblorixScissorBox::activeBoxes(), 0);
        } else {
            EXPECT_LT(lit.left, 30) << r.what << ": the control draws outside the box";
            EXPECT_GT(lit.right, 80) << r.what;
        }
        delete l;
        delete b;
    }
}

TEST_F(ScissorPixels, AnInnerBoxCutsToTheOverlapAndGivesTheOuterEdgesBack) {
    UIPanel root;
    root.setRect(0, 0, width(), height());
    root.setColor(0, 0, 0, 1);
    TumblorixScissorBox* outer = new TumblorixScissorBox();
    root.addChild(outer);
    outer->setHorizontalScrollbar(false);
    outer->setVerticalScrollbar(false);
    outer->setRect(10, 10, 80, 70);   // 10..90 x 10..80
    TumblorixScissorBox* inner = new TumblorixScissorBox();
    outer->getChildContainer()->addChild(inner);
    inner->setHorizontalScrollbar(false);
    inner->setVerticalScrollbar(false);
    inner->setRect(60, 0, 60, 30);    // 70..130 x 10..40: beyond the outer box on the right
    UILabel* inside = label(inner, -30, 0);   // cut to 70..90 x 10..40
    UILabel* after = label(outer, -20, 45);   // painted after the inner box: cut to the outer box
    disableClipping(&root);
    root.draw();
    EXPECT_EQ(TumblorixScissorBox::activeBoxes(), 0);
    // Nothing outside the outer box, on any row.
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x)
            if (x < 10 || x >= 90 || y < 10 || y >= 80) {
                ASSERT_FALSE(litAt(x, y)) << x << "," << y;
            }
    // The inner label shows only where both boxes overlap.
    bool innerShown = false;
    for (int y = 10; y < 40; ++y)
        for (int x = 0; x < width(); ++x) {
            if (!litAt(x, y)) continue;
            EXPECT_GE(x, 70) << x << "," << y;
            innerShown = true;
        }
    EXPECT_TRUE(innerShown);
    // The label after the inner box reaches the outer box's edges.
    bool leftEdge = false, rightEdge = false;
    for (int y = 55; y < 80; ++y) {
        leftEdge = leftEdge || litAt(10, y) || litAt(11, y);
        rightEdge = rightEdge || litAt(88, y) || litAt(89, y);
    }
    EXPECT_TRUE(leftEdge);
    EXPECT_TRUE(rightEdge);
    delete after;
    delete inside;
    delete inner;
    delete outer;
}

}  // namespace
