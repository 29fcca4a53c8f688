// Progress bars: caption templates, clamping and onChange, pointer input, the
// attached label, skin keys, and the drawn bar's width on the recording renderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "UI.h"
#include "test_ui_draw_support.h"
#include "test_ui_support.h"
#include "testSupport.h"
#include "uiLabel.h"
#include "uiProgressBar.h"

using namespace core;
using drawtest::DrawLog;
using uitest::logDuring;
using uitest::s;
using uitest::t;

namespace {

// Counts how often the event is raised and ignores its parameters, so a test reads the resulting
// position from the bar itself.
struct Changes {
    int count = 0;
    void on(UIEventParameters const&) { ++count; }
};

// Hands the message straight to the element with button 1 and y fixed at 1, so x alone decides the
// outcome.
void mouse(UIBase* e, UIMessage code, int x) {
    UIMouseMessage m;
    m.button = 1;
    m.x = x;
    m.y = 1;
    e->sendMessage(code, &m);
}

TEST(ProgressBar, TemplatesParseTheNumbers) {
    struct Case {
        int min, max, pos;
        const char* text;
        const char* parsed;
    } cases[] = {
        {0, 200, 50, "[pos]/[max][perc]", "50/20025"},
        {0, 100, 0, "[perc]%", "0%"},
        {10, 20, 15, "[min]<[pos]<[max] [perc]%", "10<15<20 50%"},
        {0, 3, 2, "[perc]", "67"},            // rounded
        {5, 5, 5, "[pos] [perc]%", "5 0%"},   // empty range: 0 %, no 0/0
        {-10, 10, -10, "[perc][perc]", "00"},
    };
    for (const Case& c : cases) {
        UIProgressBar bar;
        // The range has to be set before the position, because setPos clamps to the range in
        // force: -10 would end up as 0 under the default minimum.
        bar.setMin(c.min);
        bar.setMax(c.max);
        bar.setPos(c.pos);
        EXPECT_EQ(s(bar.getParsedCaption(t(c.text))), c.parsed) << c.text;
    }
    UIProgressBar bar;
    EXPECT_EQ(s(bar.getCaption()), "[perc]%");
    // Setting max to min makes the range empty, and the percentage must then be exactly 0 rather
    // than NaN.
    bar.setMax(bar.getMin());
    EXPECT_EQ(bar.getPercentage(), 0.0f);
}

// setPos clamps and raises onChange even if the position stays the same. Changing the maximum does
// not clamp the position again.
TEST(ProgressBar, PositionIsClampedAndEveryChangeIsRaised) {
    UIProgressBar bar;
    Changes changes;
    bar.onChange.add(&changes, &Changes::on);
    bar.setPos(150);
    EXPECT_EQ(bar.getPos(), 100);
    EXPECT_EQ(changes.count, 1);
    bar.setPos(100);
    EXPECT_EQ(changes.count, 2);   // also without a change
    bar.setPos(-4);
    EXPECT_EQ(bar.getPos(), 0);
    bar.setPos(80);
    // This leaves 80 outside the range 0..50. Passing the position through setPos again applies
    // the clamp and gives 50.
    bar.setMax(50);
    EXPECT_EQ(bar.getPos(), 80);   // kept until the next setPos
    bar.setPos(bar.getPos());
    EXPECT_EQ(bar.getPos(), 50);
}

// The expected positions fit a bar 100 wide: x 50 gives 10 + 10 * 50 / 100 = 15, and x 24 gives
// 12.4, stored as 12. Drags beyond either end stop at 10 or 20.
TEST(ProgressBar, PointerSetsThePositionOnlyWhenAllowed) {
    UIProgressBar bar;
    bar.setMin(10);
    bar.setMax(20);
    bar.setPos(10);
    mouse(&bar, UIMessageCode::MouseDown, 50);
    EXPECT_EQ(bar.getPos(), 10);
    bar.setMouseChange(true);
    struct Step {
        UIMessage code;
        int x, pos;
    } steps[] = {{UIMessageCode::MouseDown, 100, 20}, {UIMessageCode::MouseDown, 50, 15},
                 {UIMessageCode::MouseDrag, 24, 12}, {UIMessageCode::MouseDrag, -30, 10},
                 {UIMessageCode::MouseDrag, 900, 20}};
    for (const Step& st : steps) {
        mouse(&bar, st.code, st.x);
        EXPECT_EQ(bar.getPos(), st.pos) << st.x;
    }
    // The last step left the position at 20, so a jump to the minimum of 10 would show here.
    bar.setSize(0, 15);
    mouse(&bar, UIMessageCode::MouseDown, 0);   // no width: nothing to divide by
    EXPECT_EQ(bar.getPos(), 20);
}

// The label's own caption acts as the template. The bar has to keep that template, because once
// the label reads "40 of 200" there is no placeholder left to fill on the next setPos.
TEST(ProgressBar, SkinKeysAndTheLabel) {
    ASSERT_TRUE(UI::buildUIFromText(nullptr, t("<s>"
                                             "<label name=\"shows\" caption=\"[pos] of [max]\"/>"
                                             "<panel name=\"notALabel\"/>"
                                             "<progressBar name=\"p\" min=\"0\" max=\"200\" pos=\"40\" mouseChange=\"true\" "
                                             "barColor=\"0x80FF0000\" label=\"shows\" caption=\"[perc]\"/>"
                                             "</s>")));
    UIProgressBar* bar = dynamic_cast<UIProgressBar*>(UI::findUI(t("p"), true));
    UILabel* label = dynamic_cast<UILabel*>(UI::findUI(t("shows"), true));
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(bar->getMax(), 200);
    EXPECT_EQ(bar->getPos(), 40);
    EXPECT_TRUE(bar->getMouseChange());
    // Component 0 is red: it comes from the FF after the leading 80 and reads as 1.0.
    EXPECT_EQ(bar->getBarColor()[0], 1.0f);
    EXPECT_EQ(s(bar->getParsedCaption(bar->getCaption())), "20");
    EXPECT_EQ(bar->getLabel(), label);
    EXPECT_EQ(s(label->getCaption()), "40 of 200");
    bar->setPos(120);
    EXPECT_EQ(s(label->getCaption()), "120 of 200");

    // Another element class is refused and the label kept; an unknown name detaches.
    EXPECT_EQ(logDuring([&] { bar->setParam(t("label"), t("notALabel")); }),
              (std::vector<std::string>{"[UI] 'notALabel' is not a label: key 'label' of 'p' ignored"}));
    EXPECT_EQ(bar->getLabel(), label);
    bar->setParam(t("label"), t("nobody"));
    EXPECT_EQ(bar->getLabel(), nullptr);
    // After detaching, a new position must leave the label's last text alone.
    bar->setPos(10);
    EXPECT_EQ(s(label->getCaption()), "120 of 200");
    // The elements were built from the skin text and the test deletes none of them itself, so they
    // are removed here.
    UI::destroyAll();
}

// The right edge of the second quad drawn (the fill; the first is the box).
float fillRight(const DrawLog& log) {
    // Shapes without four points are skipped before the counter is raised. With fewer than two
    // quads the result is -1, which no expected edge equals.
    int quads = 0;
    for (const DrawLog::Shape& shape : log.shapes) {
        if (shape.points.size() != 4 || ++quads != 2) continue;
        float r = shape.points[0].x;
        for (const auto& p : shape.points) r = std::max(r, p.x);
        return r;
    }
    return -1;
}

// The box starts at x 10 and is 200 wide, so the edge is 10 + 200 * fraction: 25 % gives 60 and 3
// of 10 gives 70. At 0 % the fill must still be drawn with no width, since a missing quad would
// return -1.
TEST(ProgressBar, DrawnFillFollowsThePercentage) {
    struct Case {
        int min, max, pos;
        float right;
    } cases[] = {{0, 100, 0, 10}, {0, 100, 25, 60}, {0, 200, 200, 210}, {7, 7, 7, 10}, {0, 10, 3, 70}};
    for (const Case& c : cases) {
        DrawLog& log = DrawLog::current();
        // The log is shared, so quads left from the previous case would be counted first.
        log.reset();
        UIProgressBar bar;
        bar.setCaption(String());
        bar.setRect(10, 5, 200, 15);
        bar.setMin(c.min);
        bar.setMax(c.max);
        bar.setPos(c.pos);
        bar.paint();
        EXPECT_EQ(fillRight(log), c.right) << c.pos << "/" << c.max;
    }
    // A maximum lowered below the position: the fill stops at the box's edge.
    DrawLog& log = DrawLog::current();
    log.reset();
    UIProgressBar bar;
    bar.setCaption(String());
    bar.setRect(10, 5, 200, 15);
    // The position is set while the maximum is still 100; in the other order it would be clamped
    // to 40. Unlimited, 80 of 40 would draw the fill to 410.
    bar.setPos(80);
    bar.setMax(40);
    bar.paint();
    EXPECT_EQ(fillRight(log), 210);
}

}  // namespace
