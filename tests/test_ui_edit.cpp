// The edit field: typing, backspace, arrows and selections as a table, the
// caret geometry the style keeps inside the field, clicks, the blink rule on a
// given clock and the real blink timer against the drawing thread.
// ctest-labels: threads
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "test_ui_draw_support.h"
#include "test_ui_support.h"
#include "uiDefaultStyle.h"
#include "uiEdit.h"

using namespace core;
using uitest::s;
using uitest::t;

namespace {

// Drives an edit field through its public handlers and checks text, caret, selection and change
// count after each scripted case. An Op is one user action; the table test replays a list of them
// on a fresh field. The drawing tests attach a field to a root that counts refresh() calls, paint
// it into the shared DrawLog and then read caret rectangles or blink state. Blinking needs both
// focus and a first paint, so the order of setFocus() and paint() matters there.
struct Op {
    enum Kind { Type, Key, ShiftKey, Select } kind;
    std::string text;
    int key;
};
Op type(const std::string& x) { return {Op::Type, x, 0}; }
Op key(int k) { return {Op::Key, "", k}; }
Op shift(int k) { return {Op::ShiftKey, "", k}; }
// Packs both positions into the one key field: select(4, 1) gives 4001, which the test splits
// again into 4001 / 1000 = 4 and 4001 % 1000 = 1. The caret must therefore stay within 0 to 999.
Op select(int anchor, int caret) { return {Op::Select, "", anchor * 1000 + caret}; }

const int kBackspace = 8, kLeft = 28, kRight = 29, kUp = 30, kDown = 31;

// Selection ends are expected in ascending order whichever way the selection was made: select(3,
// 1) on "abcde" covers 1 to 3, so typing X leaves "aXde" with the caret at 2. A plain arrow moves
// on from the caret before collapsing, which is why the case with the caret at 2 ends at 3 and not
// at 2. Typing "bc" in one go counts as a single change.
TEST(Edit, KeysAndSelection) {
    struct Case {
        const char* what;
        const char* start;
        std::vector<Op> ops;
        const char* text;
        int caret, selStart, selEnd, changes;
    } cases[] = {
        {"two letters typed", "", {type("a"), type("b")}, "ab", 2, 2, 2, 2},
        {"typing replaces the selection", "abcde", {select(1, 3), type("X")}, "aXde", 2, 2, 2, 1},
        {"reverse selection replaced the same", "abcde", {select(3, 1), type("X")}, "aXde", 2, 2, 2, 1},
        {"shift+right twice selects", "abc", {key(kUp), shift(kRight), shift(kRight)}, "abc", 2, 0, 2, 0},
        {"a plain arrow then collapses", "abcd", {key(kUp), shift(kRight), shift(kRight), key(kRight)}, "abcd", 3, 3, 3, 0},
        {"backspace at 0 changes nothing", "abc", {key(kUp), key(kBackspace)}, "abc", 0, 0, 0, 0},
        {"backspace removes before the caret", "abc", {key(kLeft), key(kBackspace)}, "ac", 1, 1, 1, 1},
        {"backspace removes the selection", "abcde", {select(4, 1), key(kBackspace)}, "ae", 1, 1, 1, 1},
        {"up and down go to the ends", "abc", {key(kUp), key(kDown)}, "abc", 3, 3, 3, 0},
        {"shift+up selects to the start", "abc", {shift(kUp)}, "abc", 0, 0, 3, 0},
        {"arrows stop at the ends", "ab", {key(kRight), key(kRight), key(kUp), key(kLeft)}, "ab", 0, 0, 0, 0},
        {"inserting in the middle", "ad", {key(kLeft), type("bc")}, "abcd", 3, 3, 3, 1},
        {"an empty text is no change", "ab", {type("")}, "ab", 2, 2, 2, 0},
        {"other keys change nothing", "ab", {key(65), key(13)}, "ab", 2, 2, 2, 0},
        
    };
    for (const Case& c : cases) {
        UIEdit e;
        e.setText(t(c.start));
        // Checked before the operations run, since cases without a leading key(kUp) or select rely
        // on starting at the end of the text.
        EXPECT_EQ(e.getCaret(), (int)std::string(c.start).size()) << c.what;
        int changes = 0;
        struct Counter {
            int* n;
            void count(const UIEventParameters&) { ++*n; }
        } counter{&changes};
        // Added after setText, so the count covers the operations of the case and nothing from its
        // setup.
        e.onChange.add(&counter, &Counter::count);
        for (const Op& op : c.ops) {
            // Fresh for each operation, otherwise the shift flag of one key would carry over to
            // the next.
            UIModifierKeys mods;
            switch (op.kind) {
                case Op::Type: e.keyTranslated(t(op.text)); break;
                case Op::Key: e.keyDown(mods, op.key); break;
                case Op::ShiftKey:
                    mods.shift = true;
                    e.keyDown(mods, op.key);
                    break;
                case Op::Select:
                    // With true the anchor moves along with the caret and the selection is empty;
                    // the following call passes false, which leaves the anchor behind and so opens
                    // the selection.
                    e.setCaret(op.key / 1000, true);
                    e.setCaret(op.key % 1000 - (op.key < 0 ? 0 : 0), false);
                    break;
            }
        }
        EXPECT_EQ(s(e.getText()), c.text) << c.what;
        EXPECT_EQ(e.getCaret(), c.caret) << c.what;
        EXPECT_EQ(e.getSelStart(), c.selStart) << c.what;
        EXPECT_EQ(e.getSelEnd(), c.selEnd) << c.what;
        EXPECT_EQ(e.isTextSelected(), c.selStart != c.selEnd) << c.what;
        EXPECT_EQ(changes, c.changes) << c.what;
    }
}

TEST(Edit, SkinTextPutsTheCaretAtItsEnd) {
    UIEdit e;
    e.setText(t("ab"));
    // Out-of-range positions are clamped to the text: 9 becomes 2, and -4 below becomes 0. The
    // second call keeps the anchor at 2, hence a selection end of 2.
    e.setCaret(9, true);
    EXPECT_EQ(e.getCaret(), 2);
    e.setCaret(-4, false);
    EXPECT_EQ(e.getCaret(), 0);
    EXPECT_EQ(e.getSelEnd(), 2);
    e.setSelStart(-1);
    EXPECT_EQ(e.getSelStart(), 0);
    EXPECT_EQ(e.getWidth(), 100);
    EXPECT_EQ(e.getHeight(), 16);
    EXPECT_TRUE(e.hasBorder());
    EXPECT_TRUE(e.setParam(t("text"), t("hello")));
    EXPECT_EQ(e.getCaret(), 5);
    EXPECT_FALSE(e.isTextSelected());
    EXPECT_EQ(e.getFontMap(), nullptr);
    EXPECT_EQ(e.getCaretPos(0).getWidth(), 0);   // nothing drawn yet
    // The cast picks the const char* overload, for which null has to mean an empty text.
    e.setText(static_cast<const char*>(nullptr));
    EXPECT_TRUE(e.getText().isEmpty());
}

// With the last key at 0 the caret shows up to 99, hides from 100 to 499, shows again from 500 to
// 999 and hides at 1000. A key at 1000 brings it back at once, so 1050 is shown. The last row has
// a clock behind the key time, where an unsigned difference would wrap around; the caret counts as
// shown.
TEST(Edit, BlinkRuleOnAGivenClock) {
    struct Case {
        unsigned long long now, lastKey;
        bool shown;
    } cases[] = {
        {0, 0, true},       {99, 0, true},      {100, 0, false},    {499, 0, false},  {500, 0, true},
        {999, 0, true},     {1000, 0, false},   {1050, 1000, true}, {1099, 1000, true}, {1100, 1000, false},
        {1600, 1000, true}, {2000, 3000, true},
    };
    for (const Case& c : cases) EXPECT_EQ(UIEdit::caretShownAt(c.now, c.lastKey), c.shown) << c.now << " " << c.lastKey;
}

// A root that counts redraw requests from any thread.
class RedrawCounter : public UIBase {
public:
    // May run on the timer thread, so the count changes under the lock before the waiting test is
    // woken.
    void refresh() override {
        std::lock_guard<std::mutex> lock(mutex);
        ++count;
        changed.notify_all();
    }
    int requests() {
        std::lock_guard<std::mutex> lock(mutex);
        return count;
    }
    // Sleeps until `n` requests came in, or `seconds` passed.
    bool waitFor(int n, int seconds) {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate guards against spurious wake-ups and returns at once if the count is
        // already reached. A timeout with too few requests gives false.
        return changed.wait_for(lock, std::chrono::seconds(seconds), [&] { return count >= n; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
};

class EditDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        drawtest::DrawLog::current().reset();
        root.setSize(300, 100);
    }
    // Focus is static state shared by all elements, so it is dropped here to keep one test from
    // affecting the next.
    void TearDown() override { UIBase::setFocus(nullptr); }
    RedrawCounter root;
};

TEST_F(EditDrawing, BlinkChangesTheFlagOnlyWithFocusAndDrawingData) {
    UIEdit* e = new UIEdit();
    root.addChild(e);
    // Taken after addChild, so requests caused by attaching the field are not counted.
    const int before = root.requests();
    e->blinkTick(1500);   // no focus, no data
    UIBase::setFocus(e);
    e->blinkTick(1500);   // focus, but never drawn
    EXPECT_FALSE(e->isCaretVisible());
    EXPECT_FALSE(e->isBlinkArmed());
    UIBase::setFocus(nullptr);
    e->paint();
    e->blinkTick(1500);   // drawn, no focus
    EXPECT_FALSE(e->isCaretVisible());
    EXPECT_EQ(root.requests(), before);

    UIBase::setFocus(e);
    // The field has been painted by now, so gaining focus is the last condition missing and arms
    // the blink without another paint.
    EXPECT_TRUE(e->isBlinkArmed());
    // The ticks below are built from this value. For a last key time of 0 they fall at 1500, 1600
    // and 2200: shown, still shown, then hidden. A redraw is expected for the first and the third,
    // where the flag flips.
    const unsigned long long last = e->getLastKeyTime();
    e->blinkTick(last + 1500 - last % 500);   // an odd half second
    EXPECT_TRUE(e->isCaretVisible());
    EXPECT_EQ(root.requests(), before + 1);
    e->blinkTick(last + 1600 - last % 500);   // no change, no redraw
    EXPECT_EQ(root.requests(), before + 1);
    e->blinkTick(last + 2000 - last % 500 + 200);
    EXPECT_FALSE(e->isCaretVisible());
    EXPECT_EQ(root.requests(), before + 2);
    UIBase::setFocus(nullptr);
    EXPECT_FALSE(e->isBlinkArmed());
    e->blinkTick(last + 3500);
    EXPECT_FALSE(e->isCaretVisible());
    delete e;
}

TEST_F(EditDrawing, CaretStaysInsideTheFieldAndClicksFindCharacters) {
    UIEdit* e = new UIEdit();
    root.addChild(e);
    e->setRect(10, 20, 100, 16);
    e->setFontName(t("DejaVuSans"));
    e->setFontSize(12);
    ASSERT_NE(e->getCIFont(), nullptr) << "DejaVuSans.ttf not in the font folders (fonts-dejavu-core)";
    e->setText(t("WWWWWWWWWWWWWWWWWWWW"));
    UIBase::setFocus(e);
    e->paint();
    UIEdit::StyleData* data = dynamic_cast<UIEdit::StyleData*>(e->getStyleData());
    ASSERT_NE(data, nullptr);
    const CIRect box = e->getBoundingBox();
    // Unshifted, where the text is laid out from.
    data->update(e, box);
    const CIRect unshifted = e->getCaretPos(e->getCaret());
    // The text has to be wider than the field, or paint() would have no reason to shift it and the
    // checks below would prove nothing.
    ASSERT_GT(unshifted.right, box.right);
    const int laidLeft = data->fontMap.getRect().left;
    e->paint();
    // The shift brings the caret to one pixel inside the right edge. With a box ending at 110 and
    // an unshifted caret ending at 250, it is 110 - 250 - 1 = -141, which puts the caret at 109.
    EXPECT_EQ(data->fontMap.getRect().left - laidLeft, box.right - unshifted.right - 1);
    EXPECT_EQ(e->getCaretPos(e->getCaret()).right, box.right - 1);

    // A caret before the left edge moves the text right until it is 1 pixel in.
    e->setCaret(0, true);
    e->paint();
    EXPECT_EQ(e->getCaretPos(0).left, box.left + UIEdit::StyleData::kInset);

    // A click at the character boundary after the third letter.
    const CIRect third = e->getCaretPos(3);
    // getCaretPos answers in window coordinates while the mouse handlers take client ones, so the
    // point is converted first.
    const CIPoint<int> client = e->windowToClient(CIPoint<int>(third.left + 1, third.top));
    e->mouseDown(1, client.x, client.y);
    EXPECT_EQ(e->getCaret(), 3);
    EXPECT_FALSE(e->isTextSelected());
    const CIRect fifth = e->getCaretPos(5);
    const CIPoint<int> drag = e->windowToClient(CIPoint<int>(fifth.left, fifth.top));
    // Moving with the button held keeps the anchor at 3 from the click and takes the caret to 5.
    e->mouseMove(1, drag.x, drag.y);
    EXPECT_EQ(e->getSelStart(), 3);
    EXPECT_EQ(e->getSelEnd(), 5);

    // The selection quad spans anchor to caret.
    drawtest::DrawLog::current().reset();
    e->paint();
    bool selection = false;
    for (const drawtest::DrawLog::Shape& sh : drawtest::DrawLog::current().shapes)
        if (!sh.colors.empty() && sh.colors[0][0] == 0.3f && sh.colors[0][2] == 1.0f) {
            selection = true;
            EXPECT_EQ((int)sh.points[0].x, e->getCaretPos(3).left);
            EXPECT_EQ((int)sh.points[2].x, e->getCaretPos(5).right);
        }
    EXPECT_TRUE(selection);
    delete e;
}

// The real timer on its own thread while the main thread draws and types.
TEST_F(EditDrawing, BlinkTimerRequestsRedrawsFromItsThreadAndIsJoinedOnDelete) {
    UIEdit* e = new UIEdit();
    root.addChild(e);
    UIBase::setFocus(e);
    const int before = root.requests();
    bool seenShown = false, seenHidden = false;
    // Ends as soon as both states were seen, so the 200 rounds are just an upper bound. Typing x
    // and removing it again leaves the text unchanged while the key handlers run alongside the
    // timer.
    for (int round = 0; round < 200 && !(seenShown && seenHidden); ++round) {
        e->paint();
        e->keyTranslated(t("x"));
        e->keyDown(UIModifierKeys(), kBackspace);
        (e->isCaretVisible() ? seenShown : seenHidden) = true;
        root.waitFor(root.requests() + 1, 2);   // sleeps until the next request
    }
    EXPECT_TRUE(seenShown);
    EXPECT_TRUE(seenHidden);
    EXPECT_GT(root.requests(), before);
    delete e;   // joins the timer thread: a tick after this would touch freed memory
}

}  // namespace
