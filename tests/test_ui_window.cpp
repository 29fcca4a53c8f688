// Panels, groups and in-scene windows: defaults, client geometry, the title-bar
// drag, the eight resize zones and the builder's kinds.
#include <gtest/gtest.h>

#include <string>

#include "UI.h"
#include "test_ui_draw_support.h"
#include "test_ui_support.h"
#include "uiEdit.h"
#include "uiGroup.h"
#include "uiPanel.h"
#include "uiWindow.h"

using namespace core;
using uitest::Probe;
using uitest::t;

namespace {

// Checks the container elements by setting them up in code and comparing their geometry as text,
// so a table row can hold an expected result as one string. The pointer tests put a window under a
// Probe parent and send it mouseDown, mouseMove and mouseUp in that order, reading the active zone
// and the drag state between the calls. The last test takes another path: it registers the element
// kinds, builds a skin text, looks the elements up by name and ends with destroyAll.
std::string rectText(const CIRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Prints width and height where rectText prints the right and bottom edges: the same window is
// "10,10 200x100" here and "10,10 210,110" there.
std::string place(UIBase* e) {
    return std::to_string(e->getLeft()) + "," + std::to_string(e->getTop()) + " " + std::to_string(e->getWidth()) + "x" +
           std::to_string(e->getHeight());
}

TEST(Containers, PanelAndGroupDefaults) {
    UIPanel panel;
    EXPECT_EQ(place(&panel), "0,0 100x50");
    EXPECT_FALSE(panel.hasBorder());
    EXPECT_EQ(panel.getTextAlign(), CI::CENTER);
    // Comes before the resize so that the check below is about setSize, not about an update left
    // from construction.
    panel.updateDone();
    panel.setSize(120, 60);
    EXPECT_TRUE(panel.needUpdateText());   // laid out again at the new size
    EXPECT_TRUE(panel.setParam(t("caption"), t("Hello")));
    EXPECT_EQ(uitest::s(panel.getCaption()), "Hello");
    UIGroup group;
    EXPECT_EQ(place(&group), "0,0 100x50");
    EXPECT_FALSE(group.hasBorder());
}

TEST(Containers, WindowClientGeometry) {
    Probe parent;
    parent.setSize(400, 300);
    UIWindow* w = new UIWindow();
    parent.addChild(w);
    EXPECT_TRUE(w->hasBorder());
    EXPECT_TRUE(w->isWindow());
    w->setSize(10, 10);
    EXPECT_EQ(place(w), "0,0 32x32");   // minimum size
    w->setRect(10, 10, 200, 100);
    // The client area starts 18 below the window's top (10 + 18 = 28) and reaches the outer edges
    // on the other three sides. The scissor rectangle further down also takes off the border of 1:
    // 11 to 209 across, 109 at the bottom.
    EXPECT_EQ(rectText(w->getClientRect(true)), "10,28 210,110");
    // Client points count from the client area's corner (10,28), so (15,30) becomes (5,2).
    // Converting back must give the starting point exactly.
    CIPoint<int> p(15, 30);
    w->convertToClient(p);
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, 2);
    w->convertFromClient(p);
    EXPECT_EQ(p.x, 15);
    EXPECT_EQ(p.y, 30);
    EXPECT_EQ(rectText(w->getTitlebarRect()), "0,0 200,18");
    EXPECT_EQ(rectText(w->getScissorRect()), "11,28 209,109");
    EXPECT_TRUE(w->hasFocus());
    // Adding a second child takes the focus away from the window, which held it until then.
    Probe* other = new Probe();
    parent.addChild(other);
    EXPECT_FALSE(w->hasFocus());
    // close hides the window without freeing it: the test still reads it and deletes it itself.
    w->close();
    EXPECT_FALSE(w->isVisible());
    delete other;
    delete w;
}

// Zones run clockwise from the top-left corner, 3 pixels to either side of the edge. Numbers
// outside 1 to 8 give an empty rectangle.
TEST(Containers, WindowResizeZonesInOrder) {
    UIWindow w;
    w.setSize(200, 100);
    struct Case {
        int zone;
        const char* rect;
    } zones[] = {{1, "-3,-3 3,3"},      {2, "-3,-3 197,3"},  {3, "197,-3 203,3"},   {4, "197,-3 203,97"},
                 {5, "197,97 203,103"}, {6, "3,97 197,103"}, {7, "-3,97 3,103"},    {8, "-3,3 3,97"},
                 {0, "0,0 0,0"},        {9, "0,0 0,0"}};
    for (const Case& c : zones) EXPECT_EQ(rectText(w.getResizeRect(c.zone)), c.rect) << c.zone;
    // Some zones overlap, and the lowest number wins: (200,0) lies in 3 and 4 and gives 3. Edges
    // count as inside, so (3,3) is still zone 1 while (4,4) is in none.
    struct Hit {
        int x, y, zone;
    } hits[] = {{0, 0, 1}, {3, 3, 1}, {100, 0, 2}, {200, 0, 3}, {200, 50, 4}, {200, 100, 5},
                {100, 100, 6}, {0, 100, 7}, {0, 50, 8}, {100, 50, 0}, {4, 4, 0}};
    for (const Hit& h : hits) EXPECT_EQ(w.getResizeZone(CIPoint<int>(h.x, h.y)), h.zone) << h.x << "," << h.y;
}

TEST(Containers, WindowDragAndResizeByPointer) {
    struct Case {
        const char* what;
        bool sizeable;
        // In a 200x100 window, y -18 is the top edge, -2 lies in the title bar and 82 is the
        // bottom edge.
        int downX, downY;     // client coordinates
        int moveX, moveY;
        int zone;
        bool dragging;
        const char* after;    // position and size after one move
    } cases[] = {
        {"title bar drags", true, 20, -2, 30, 3, 0, true, "20,15 200x100"},
        {"left edge resizes", true, 1, -2, 11, -2, 8, false, "20,10 190x100"},
        {"top-left corner", true, 0, -18, -5, -23, 1, false, "5,5 205x105"},
        {"bottom edge grows", true, 100, 82, 100, 92, 6, false, "10,10 200x110"},
        {"right edge", true, 200, 40, 190, 40, 4, false, "10,10 190x100"},
        {"bottom-right corner", true, 199, 81, 209, 91, 5, false, "10,10 210x110"},
        {"bottom-left corner", true, 0, 82, 5, 87, 7, false, "15,10 195x105"},
        {"top edge", true, 100, -18, 100, -28, 2, false, "10,0 200x110"},
        {"top-right corner", true, 200, -18, 210, -28, 3, false, "10,0 210x110"},
        {"fixed window ignores zones", false, 1, -2, 11, -2, 0, true, "20,10 200x100"},
        {"body neither drags nor sizes", true, 100, 40, 120, 60, 0, false, "10,10 200x100"},
        {"shrinks no further than 32", true, 100, 82, 100, 0, 6, false, "10,10 200x32"},
    };
    // A new window for each row keeps a moved rectangle or an active zone from reaching the next
    // one. In the last row the pointer rises by 82, which would leave a height of 18, so the
    // minimum of 32 applies.
    for (const Case& c : cases) {
        Probe parent;
        parent.setSize(800, 600);
        UIWindow* w = new UIWindow();
        parent.addChild(w);
        w->setRect(10, 10, 200, 100);
        // Decides what a press at (1,-2) means, where the title bar and the left zone overlap: a
        // sizeable window resizes, a fixed one drags.
        w->setSizeable(c.sizeable);
        w->mouseDown(1, c.downX, c.downY);
        EXPECT_EQ(w->getActiveZone(), c.zone) << c.what;
        EXPECT_EQ(w->isDragging(), c.dragging) << c.what;
        w->mouseMove(1, c.moveX, c.moveY);
        EXPECT_EQ(place(w), c.after) << c.what;
        w->mouseUp(1, c.moveX, c.moveY);
        EXPECT_EQ(w->getActiveZone(), 0);
        EXPECT_FALSE(w->isDragging());
        delete w;
    }
}

TEST(Containers, WindowOutlineMovesWithDrag) {
    Probe parent;
    parent.setSize(800, 600);
    UIWindow* w = new UIWindow();
    parent.addChild(w);
    w->setRect(10, 10, 100, 50);
    w->mouseDown(1, 20, -5);
    w->mouseMove(1, 70, 35);
    // Read while the button is still down, so the outline has to follow during the drag. The
    // pointer moved by (50,40), which takes the window from (10,10) to (60,50); the first corner
    // lies one border further out.
    const CIArray<CIPoint<int> > poly = w->getBoundingPolygon();
    ASSERT_EQ(poly.count(), 4);
    EXPECT_EQ(poly[0].x, 59);   // 60 - border 1
    EXPECT_EQ(poly[0].y, 49);
    delete w;
}

TEST(Containers, BuilderMakesPanelsGroupsFormsAndEdits) {
    UI::registerAllUI();
    const char* skin =
        "<skin>"
        "<panel name=\"p\" width=\"300\" height=\"200\" caption=\"Title\">"
        "<group name=\"g\" left=\"5\" top=\"6\"/>"
        "<form name=\"f\" width=\"120\" height=\"80\" caption=\"Win\"/>"
        "<edit name=\"e\" text=\"abc\"/>"
        "</panel>"
        "</skin>";
    ASSERT_TRUE(UI::buildUIFromText(nullptr, t(skin)));
    // The cast checks two things at once: a missing element and one of the wrong class both give
    // null.
    UIPanel* p = dynamic_cast<UIPanel*>(UI::findUI(t("p"), true));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(uitest::s(p->getCaption()), "Title");
    EXPECT_NE(dynamic_cast<UIGroup*>(UI::findUI(t("g"), true)), nullptr);
    UIWindow* f = dynamic_cast<UIWindow*>(UI::findUI(t("f"), true));
    ASSERT_NE(f, nullptr);
    // 80 from the skin plus the title bar's 18; the width gets no such addition.
    EXPECT_EQ(f->getHeight(), 98);   // the skin's height is the client height
    EXPECT_EQ(f->getWidth(), 120);
    UIEdit* e = dynamic_cast<UIEdit*>(UI::findUI(t("e"), true));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(uitest::s(e->getText()), "abc");
    // Text set by the skin leaves the caret behind its last character.
    EXPECT_EQ(e->getCaret(), 3);
    UI::destroyAll();
}

}  // namespace
