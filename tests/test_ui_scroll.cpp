// Scroll bars and scroll boxes on the recording renderer: bar values and
// geometry, bars too short to move their thumb, the content extent and the
// bar strip, dragging with the hand-over to the slide panels, and kinetic
// scrolling after a release.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_ui_draw_support.h"
#include "test_ui_support.h"
#include "uiPanel.h"
#include "uiScrollbar.h"
#include "uiScrollbox.h"
#include "uiSlidePanel.h"

using namespace core;
using drawtest::DrawLog;
using uitest::t;

namespace {

// Keeps the reported changes in order, so one comparison checks both how many events came and what
// each one carried.
struct Changes {
    std::vector<int> list;
    void on(const UIScrollEventParameters& p) { list.push_back(p.change); }
};

// Delivers the message directly to the given element. For a part of a bar, such as the thumb, the
// caller converts the position to that part's coordinates first.
void send(UIBase* e, UIMessage code, int x, int y) {
    UIMouseMessage m;
    m.button = 1;
    m.x = x;
    m.y = y;
    e->sendMessage(code, &m);
}

// The event carries the change after clamping, not the one asked for: from 250, a request for 600
// stops at 500 and reports 250, and a relative -520 reports -500. Setting 500 again still reports
// 0. The limits raise no event, so the list ends at four entries.
TEST(Scrollbars, ValuesClampAndReportTheirChange) {
    UIScrollbar bar;
    EXPECT_EQ(bar.getMin(), 0);
    EXPECT_EQ(bar.getMax(), 500);
    EXPECT_EQ(bar.getValue(), 250);
    EXPECT_EQ(bar.getWidth(), 15);
    EXPECT_EQ(bar.getHeight(), 15);
    Changes c;
    bar.onScroll.add(&c, &Changes::on);
    bar.setValue(600);
    bar.setValue(500);
    bar.scroll(-520, UIScrollbar::Relative);
    bar.scroll(42, UIScrollbar::Absolute);
    // Each limit is clamped against the other: 700 becomes 500, the current maximum, and then -5
    // becomes 500, the new minimum. The value 42 now lies below both.
    bar.setMin(700);   // not above max
    bar.setMax(-5);    // not below min
    EXPECT_EQ(bar.getMin(), 500);
    EXPECT_EQ(bar.getMax(), 500);
    EXPECT_EQ(c.list, (std::vector<int>{250, 0, -500, 42}));
    EXPECT_EQ(bar.getValue(), 42);   // min and max leave the value
    EXPECT_TRUE(bar.setParam(t("orientation"), t("vertical")));
    EXPECT_EQ(bar.getOrientation(), UIScrollbar::Vertical);
    // The value is compared with its case: "Vertical" is accepted as a key but selects horizontal.
    EXPECT_TRUE(bar.setParam(t("orientation"), t("Vertical")));
    EXPECT_EQ(bar.getOrientation(), UIScrollbar::Horizontal);
}

// The track is the length less two 15-pixel buttons, and the thumb is the track less the range,
// but at least 30. For length 215 and range 100 that is 185 and 85, leaving 100 pixels of travel,
// so value 50 puts the thumb at 15 + 50 = 65. For range 500 the travel is 155 and the end position
// 170.
TEST(Scrollbars, ThumbGeometry) {
    struct Row {
        int orientation, length, max, value;
        CIRect thumb;
    } rows[] = {
        {1, 215, 100, 50, CIRect(0, 65, 15, 150)},   // track 185, thumb 85
        {1, 215, 100, 0, CIRect(0, 15, 15, 100)},
        {1, 215, 500, 500, CIRect(0, 170, 15, 200)},   // thumb at least 30
        {0, 215, 0, 0, CIRect(15, 0, 200, 15)},        // no range: the whole track
    };
    for (const Row& r : rows) {
        UIScrollbar bar((UIScrollbar::Orientation)r.orientation);
        if (r.orientation == 1) bar.setSize(15, r.length);
        else bar.setSize(r.length, 15);
        bar.setMax(r.max);
        bar.setValue(r.value);
        // Index 2 is the thumb, 0 the button at the start and 1 the button at the end.
        EXPECT_EQ(bar.getButtonRect(2), r.thumb) << r.max << " " << r.value;
        EXPECT_EQ(bar.getButtonRect(0), CIRect(0, 0, 15, 15));
        EXPECT_EQ(bar.getButtonRect(1), r.orientation ? CIRect(0, 200, 15, 215) : CIRect(200, 0, 215, 15));
    }
}

// A press on the track sets the value by its place along the whole track: (107 - 15) / 185 of 100
// is 49.7, expected as 50, and on the 10-pixel track 20 gives 50. Dragging the thumb depends on
// its free travel instead, so bars whose thumb does not fit stay at 0.
TEST(Scrollbars, PressesAndDragsMoveTheValueAndShortTracksIgnoreThem) {
    struct Row {
        int length;
        int pressAt, dragTo;      // along the axis on the track, bar coordinates
        int afterPress, afterDrag;
        int afterThumb;           // thumb at value 0 dragged from 16 to 116
    } rows[] = {
        {215, 15, 107, 0, 50, 100},   // range 100, track 185: thumb 85
        {40, 20, 25, 50, 100, 0},     // track 10: the thumb (30) cannot move
        {30, 15, 20, 50, 50, 0},      // track 0: no press on the track counts
        {20, 10, 12, 50, 50, 0},      // a negative track
    };
    for (const Row& r : rows) {
        UIScrollbar bar(UIScrollbar::Vertical);
        bar.setSize(15, r.length);
        bar.setMax(100);
        bar.setValue(50);
        send(&bar, UIMessageCode::MouseDown, 5, r.pressAt);
        EXPECT_EQ(bar.getValue(), r.afterPress) << r.length;
        send(&bar, UIMessageCode::MouseDrag, 5, r.dragTo);
        EXPECT_EQ(bar.getValue(), r.afterDrag) << r.length;
        send(&bar, UIMessageCode::MouseUp, 5, r.dragTo);
        // Puts the thumb at the start of its travel, so the 100-pixel drag that follows covers the
        // full range on the long bar.
        bar.setValue(0);
        UIBase* thumb = bar.getChild(2);
        // The thumb takes positions relative to itself, so its top is subtracted. With the thumb
        // at 15 the press is at 1 and the drag at 101.
        send(thumb, UIMessageCode::MouseDown, 5, 16 - thumb->getTop());
        send(thumb, UIMessageCode::MouseDrag, 5, 116 - thumb->getTop());
        send(thumb, UIMessageCode::MouseUp, 5, 0);
        EXPECT_EQ(bar.getValue(), r.afterThumb) << r.length;
        // The presses go up, down, up. From 0 this gives 1, 0, 1; from 100 the first press is
        // clamped, so it gives 100, 99, 100.
        send(bar.getChild(1), UIMessageCode::MouseDown, 1, 1);   // one step per press
        send(bar.getChild(1), UIMessageCode::MouseUp, 1, 1);
        send(bar.getChild(0), UIMessageCode::MouseDown, 1, 1);
        send(bar.getChild(0), UIMessageCode::MouseUp, 1, 1);
        send(bar.getChild(1), UIMessageCode::MouseDown, 1, 1);
        EXPECT_EQ(bar.getValue(), r.afterThumb == 100 ? 100 : r.afterThumb + 1) << r.length;
    }
}

// Gives the scroll box tests a fresh draw log and a known time factor, and restores the sliding
// switches that a box changes during a drag.
class Scrollboxes : public ::testing::Test {
protected:
    void SetUp() override {
        DrawLog::current().reset();
        UIBase::setTimeFactor(1.0);
    }
    void TearDown() override {
        // The switches are static and shared by the slide panels. A test that stops in the middle
        // of a drag would otherwise leave them off for later tests.
        UISlidePanel::enableHorizontalSliding();
        UISlidePanel::enableVerticalSliding();
    }
    // A child of the content at (x, y) of size w x h.
    UIPanel* child(UIScrollbox& box, int x, int y, int w, int h) {
        UIPanel* p = new UIPanel();
        // The fixture owns the panels. They outlive the box, which is local to the test body.
        made.emplace_back(p);
        box.getChildContainer()->addChild(p);
        // The rectangle is set after the panel is attached, so the box has to follow size changes
        // of children it already holds.
        p->setRect(x, y, w, h);
        return p;
    }
    std::vector<std::unique_ptr<UIPanel> > made;
};

// The limit is the content's right edge less the visible width: 250 + 50 - 200 = 100. Moving the
// child to 100 makes the content end at 150, which fits, so the limit drops to 0, the bar strip
// hides and the scroll position is pulled back from 70.
TEST_F(Scrollboxes, TheContentExtentSetsTheLimitsAndTheBarStrip) {
    UIScrollbox box;
    box.setParam(t("showVerticalScrollbar"), t("false"));
    box.setSize(200, 100);
    ASSERT_NE(box.getHorizontalScrollbar(), nullptr);
    EXPECT_EQ(box.getVerticalScrollbar(), nullptr);
    UIPanel* c = child(box, 250, 10, 50, 20);
    EXPECT_EQ(box.getMaxScrollX(), 100);
    EXPECT_EQ(box.getHorizontalScrollbar()->getMax(), 100);
    EXPECT_TRUE(box.getBarArea()->isVisible());
    box.scroll(-20, 0, UIScrollbar::Relative);
    EXPECT_EQ(box.getScrollX(), 0);
    box.scroll(70, 0, UIScrollbar::Relative);
    EXPECT_EQ(box.getScrollX(), 70);
    EXPECT_EQ(box.getContent()->getLeft(), -70);
    c->setLeft(100);   // reaches 150 now
    EXPECT_EQ(box.getMaxScrollX(), 0);
    EXPECT_FALSE(box.getBarArea()->isVisible());
    EXPECT_EQ(box.getScrollX(), 0);
    EXPECT_EQ(box.getContent(), box.getChildContainer());
    EXPECT_EQ(uitest::s(box.getContent()->getName()), "Content");
}

// The key takes "horizontal,vertical" or one value for both, ignores blanks around the values and
// reads "no" as false. While a press may still become a scroll, sliding is off for the draggable
// axis; it returns on release or as soon as the box cannot scroll that way.
TEST_F(Scrollboxes, DragKeysAndTheHandOverToTheSlidePanels) {
    struct Row {
        const char* value;
        bool h, v;
    } rows[] = {{"false,true", false, true}, {"true", true, true}, {" true , false", true, false}, {"no", false, false}};
    for (const Row& r : rows) {
        UIScrollbox box;
        EXPECT_TRUE(box.setParam(t("drag"), t(r.value)));
        EXPECT_EQ(box.isHorizontalDraggable(), r.h) << r.value;
        EXPECT_EQ(box.isVerticalDraggable(), r.v) << r.value;
        EXPECT_EQ(box.isPreviewingMessage(UIMessageCode::MouseDrag), r.h || r.v) << r.value;
    }
    UIScrollbox box;
    box.setParam(t("showVerticalScrollbar"), t("false"));
    box.setParam(t("showHorizontalScrollbar"), t("false"));
    box.setSize(100, 100);
    // With both bars off, content 300 wide in a box of 100 leaves 200 pixels to scroll
    // horizontally and none vertically.
    child(box, 0, 0, 300, 50);
    box.setDraggable(true, false);
    send(&box, UIMessageCode::MouseDown, 50, 50);
    EXPECT_FALSE(UISlidePanel::isHorizontalSlidingEnabled());
    EXPECT_TRUE(UISlidePanel::isVerticalSlidingEnabled());
    send(&box, UIMessageCode::MouseDrag, 60, 50);   // right at scrollX 0: handed over at once
    EXPECT_EQ(box.getScrollX(), 0);
    EXPECT_TRUE(UISlidePanel::isHorizontalSlidingEnabled());
    send(&box, UIMessageCode::MouseUp, 60, 50);
    send(&box, UIMessageCode::MouseDown, 50, 50);
    // Moving the pointer 30 to the left raises scrollX by 30. The box uses this drag itself, so
    // sliding stays off until the release.
    send(&box, UIMessageCode::MouseDrag, 20, 50);   // left: the content follows
    EXPECT_EQ(box.getScrollX(), 30);
    EXPECT_EQ(box.getContent()->getLeft(), -30);
    EXPECT_FALSE(UISlidePanel::isHorizontalSlidingEnabled());
    send(&box, UIMessageCode::MouseUp, 20, 50);
    EXPECT_TRUE(UISlidePanel::isHorizontalSlidingEnabled());
}

// The 12-pixel drag becomes the release velocity, and each paint scrolls by a velocity that fades:
// scrollY runs 12, 24, 35, 45, 54, 62, 69. The limit is 1000 - 100 = 900, so these frames are not
// cut short by the end of the content.
TEST_F(Scrollboxes, AReleasedDragScrollsOnAndFadesOut) {
    UIScrollbox box;
    box.setParam(t("showVerticalScrollbar"), t("false"));
    box.setParam(t("showHorizontalScrollbar"), t("false"));
    box.setSize(100, 100);
    child(box, 0, 0, 100, 1000);
    box.setDraggable(false, true);
    send(&box, UIMessageCode::MouseDown, 50, 50);
    send(&box, UIMessageCode::MouseDrag, 50, 38);
    send(&box, UIMessageCode::MouseUp, 50, 38);
    EXPECT_EQ(box.getScrollY(), 12);
    EXPECT_FLOAT_EQ(box.getVelocityY(), 12.0f);
    std::vector<int> steps;
    int last = box.getScrollY();
    for (int frame = 0; frame < 6; ++frame) {
        box.paint();
        steps.push_back(box.getScrollY() - last);
        last = box.getScrollY();
    }
    EXPECT_EQ(steps, (std::vector<int>{12, 11, 10, 9, 8, 7}));
    EXPECT_EQ(box.getContent()->getTop(), -last);
    // The frame cap ends the loop even if the velocity never reaches exactly 0; the check after it
    // then fails instead of the test hanging.
    for (int frame = 0; frame < 400 && box.getVelocityY() != 0.0f; ++frame) box.paint();
    EXPECT_EQ(box.getVelocityY(), 0.0f);   // fades out completely
    box.setSmoothScroll(false);
    box.mouseWheel(0, 5);
    // Read after the wheel call, so the test does not depend on how far one wheel step scrolls,
    // just on the next paint adding nothing.
    const int afterWheel = box.getScrollY();
    box.paint();
    EXPECT_EQ(box.getScrollY(), afterWheel);   // no kinetic scrolling when off
}

}  // namespace
