// Element messages: what each code runs, preview routing to ancestors (also
// through an in-scene window's title bar), hit testing, focus, hover, popup
// menus, drops and handlers that delete their element.
#include "uiBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_ui_support.h"

using namespace core;
using uitest::Elements;
using uitest::Probe;
using uitest::TitledWindow;
using uitest::t;

namespace {

// Keeps one text line per event in arrival order, so a single vector comparison checks the order,
// the sender and the payload together. Lines identify the sender by name, so elements need
// distinct names.
struct EventLog {
    std::vector<std::string> lines;
    void plain(const UIEventParameters& p) { lines.push_back("event " + uitest::s(p.sender->getName())); }
    // Writes button, x and y after the name. The point is the one given to that sender, for
    // example "mouse panel 1 8 10".
    void mouse(const UIMouseEventParameters& p) {
        lines.push_back("mouse " + uitest::s(p.sender->getName()) + " " + std::to_string(p.button) + " " +
                        std::to_string(p.x) + " " + std::to_string(p.y));
    }
    // Only the control modifier is written. A key event with shift gives the same line as one
    // without it.
    void key(const UIKeyEventParameters& p) {
        lines.push_back("key " + uitest::s(p.sender->getName()) + (p.modifiers.control ? " control " : " ") +
                        std::to_string(p.key));
    }
};

}  // namespace

// A press at (3, 4) in the button is handled there first and then by the panel, which gets the
// point shifted by the button's position.
TEST(UIMessages, APressPreviewedByThePanelReachesButtonThenPanel) {
    Elements made;
    Probe* panel = made.make("panel");
    panel->setRect(10, 20, 200, 100);
    Probe* button = made.make("button", panel);
    button->setRect(5, 6, 40, 20);
    panel->setPreviewMessage(UIMessageCode::MouseDown, true);
    EventLog log;
    button->onClick.add(&log, &EventLog::plain);
    panel->onClick.add(&log, &EventLog::plain);
    panel->onMouseDown.add(&log, &EventLog::mouse);
    // Drops the calls recorded while the tree was built, so that the expected lists start with the
    // press.
    button->calls.clear();
    panel->calls.clear();

    UIMouseMessage m = UIMouseMessage::at(1, 3, 4);
    button->sendMessage(UIMessageCode::MouseDown, &m);

    // The button finishes its own handling before the panel's turn. "lostFocus" comes last because
    // the panel then takes the focus for itself.
    EXPECT_EQ(button->calls, (std::vector<std::string>{"gotFocus", "mouseDown 1 3 4", "click", "lostFocus"}));
    // The button lies at (5, 6), so x is 3 + 5 = 8 and y is 4 + 6 = 10. The panel's own position
    // (10, 20) is not added.
    EXPECT_EQ(panel->calls, (std::vector<std::string>{"gotFocus", "mouseDown 1 8 10", "click"}));
    // The button has no onMouseDown listener here, so its only line is the click. On the panel the
    // mouse event comes before the click.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"event button", "mouse panel 1 8 10", "event panel"}));
    EXPECT_TRUE(button->isDown());
    EXPECT_TRUE(panel->isDown());
    EXPECT_EQ(UIBase::getFocusedControl(), panel);

    UIMouseMessage up = UIMouseMessage::at(1, 3, 4);
    button->sendMessage(UIMessageCode::MouseUp, &up);   // the panel does not preview releases
    EXPECT_FALSE(button->isDown());
    EXPECT_TRUE(panel->isDown());
}

// Each row gets a new two-level tree whose root previews every code. An empty root list therefore
// means that the code is not offered to ancestors at all.
TEST(UIMessages, WhatEachCodeRunsAndWhichOnesAncestorsPreview) {
    struct Case {
        UIMessage code;
        std::vector<std::string> child;   // the receiver's handler calls
        std::vector<std::string> root;    // the previewing root's
    };
    // The child lies at (2, 3) in the root; mouse records carry (5, 5).
    const Case cases[] = {
        {UIMessageCode::MouseDown, {"mouseDown 1 5 5", "click"}, {"mouseDown 1 7 8", "click"}},
        {UIMessageCode::MouseDrag, {"mouseMove 1 5 5"}, {"mouseMove 1 7 8"}},
        {UIMessageCode::MouseUp, {"mouseUp 1 5 5"}, {"mouseUp 1 7 8"}},
        {UIMessageCode::MouseEnter, {"mouseEnter 5 5"}, {}},
        {UIMessageCode::MouseLeave, {"mouseLeave 5 5"}, {}},
        {UIMessageCode::KeyDown, {"keyDown shift 65"}, {"keyDown shift 65"}},
        {UIMessageCode::KeyUp, {"keyUp shift 65"}, {"keyUp shift 65"}},
        {UIMessageCode::Text, {"text \xC3\xA9"}, {"text \xC3\xA9"}},
        {UIMessageCode::PassiveMove, {"passiveMove 0 5 5"}, {}},
        // The wheel climbs to the parent by itself and is previewed as well.
        {UIMessageCode::Wheel, {"wheel 0 -3"}, {"wheel 0 -3", "wheel 0 -3"}},
        {42, {}, {}},
    };
    for (const Case& c : cases) {
        Elements made;
        Probe* root = made.make("root");
        // Neither element may take the focus. Otherwise gotFocus and lostFocus calls would appear
        // in the lists of the press row.
        root->setCanFocus(false);
        for (int code = 0; code < UIMessageCode::Count; ++code) root->setPreviewMessage(code, true);
        Probe* child = made.make("child", root);
        child->setCanFocus(false);
        child->setPosition(2, 3);
        // The button is 0 for a passive move, as its row expects. The last two arguments are the
        // wheel amounts that return as "wheel 0 -3".
        UIMouseMessage m = UIMouseMessage::at(c.code == UIMessageCode::PassiveMove ? 0 : 1, 5, 5, 0, -3);
        UIKeyMessage k;
        k.key = 65;
        k.modifiers.shift = true;
        // One character of two UTF-8 bytes, so a handler that passed on a single byte would fail
        // the row.
        String text = t("\xC3\xA9");
        // sendMessage takes an untyped pointer, so the record must fit the code: a UIKeyMessage
        // for the key codes, a String for Text, the mouse record for the others.
        void* record = &m;
        if (c.code == UIMessageCode::KeyDown || c.code == UIMessageCode::KeyUp) record = &k;
        if (c.code == UIMessageCode::Text) record = &text;
        child->sendMessage(c.code, record);
        EXPECT_EQ(child->calls, c.child) << "code " << c.code;
        EXPECT_EQ(root->calls, c.root) << "code " << c.code;
    }
}

// One key message reaches both the element's own handler and the onKeyDown listener, with the same
// key and modifier.
TEST(UIMessages, KeyEventsCarryModifiersAndKey) {
    Probe e;
    e.setName(t("field"));
    EventLog log;
    e.onKeyDown.add(&log, &EventLog::key);
    UIKeyMessage k;
    k.key = 28;
    k.modifiers.control = true;
    e.sendMessage(UIMessageCode::KeyDown, &k);
    EXPECT_EQ(e.calls, (std::vector<std::string>{"keyDown control 28"}));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"key field control 28"}));
    // 32, the space, is the lowest value accepted as a character. 31 lies just below that limit.
    EXPECT_TRUE(UIBase::isValidCharKey(32));
    EXPECT_FALSE(UIBase::isValidCharKey(31));
}

// Converts a point down through a window with a title bar and back up again. Both directions must
// count the bar, or the root would not get its own point back.
TEST(UIMessages, PreviewThroughAnInSceneWindowGivesBackTheWindowPoint) {
    Elements made;
    Probe* root = made.make("root");
    root->setSize(640, 480);
    root->setCanFocus(false);
    root->setPreviewMessage(UIMessageCode::MouseDown, true);
    TitledWindow* window = made.make<TitledWindow>("window", root);
    window->setRect(10, 10, 200, 100);
    window->setCanFocus(false);
    Probe* button = made.make("button", window);
    button->setRect(5, 5, 40, 20);
    button->setCanFocus(false);

    root->calls.clear();
    button->calls.clear();

    // elementAt rewrites p into the hit element's coordinates. Across, 20 - 10 - 5 = 5. Down, 40 -
    // 10 - 5 leaves 25, and the expected 7 means that the title bar takes 18 of it.
    CIPoint<int> p(20, 40);
    ASSERT_EQ(root->elementAt(p, false), button);
    EXPECT_EQ(p, CIPoint<int>(5, 7));
    UIMouseMessage m = UIMouseMessage::at(1, p.x, p.y);
    button->sendMessage(UIMessageCode::MouseDown, &m);
    EXPECT_EQ(button->calls, (std::vector<std::string>{"mouseDown 1 5 7", "click"}));
    // On the way up the same steps are added: 7 + 5 + 18 + 10 = 40. Without the bar the root would
    // see y as 22.
    EXPECT_EQ(root->calls, (std::vector<std::string>{"mouseDown 1 20 40", "click"}));
    EXPECT_TRUE(root->isTopmost(window));
}

// The order in which the children are made matters, because a later sibling wins where boxes
// overlap.
TEST(UIMessages, HitTestTable) {
    Elements made;
    Probe* root = made.make("root");
    root->setSize(100, 100);
    Probe* a = made.make("a", root);
    a->setRect(10, 10, 50, 50);
    Probe* b = made.make("b", root);
    b->setRect(30, 30, 50, 50);
    Probe* inner = made.make("inner", b);
    // Relative to b, so in the root it starts at (70, 70). The point (72, 72) becomes 72 - 30 - 40
    // = 2 on both axes.
    inner->setRect(40, 40, 5, 5);
    Probe* hidden = made.make("hidden", root);
    hidden->setRect(0, 0, 100, 100);
    // Not hidden itself, and as large as the root. It would win over a and b if the search looked
    // inside a hidden parent.
    Probe* underHidden = made.make("underHidden", hidden);
    underHidden->setRect(0, 0, 100, 100);
    hidden->hide();
    Probe* picky = made.make("picky", root);
    picky->setRect(60, 0, 40, 20);
    // The rectangle is in the parent's coordinates: root point (95, 3) lies inside it, although
    // the same point is (35, 3) in the element.
    picky->setSelectionRect(CIRect(90, 0, 100, 5));

    struct Case {
        int x, y;
        const char* hit;   // null: nothing
        int cx, cy;        // the point in the hit element's client coordinates
    };
    const Case cases[] = {
        {35, 35, "b", 5, 5},       // overlapping siblings: the later one
        {15, 15, "a", 5, 5},
        {10, 10, "a", 0, 0},       // edges count
        {72, 72, "inner", 2, 2},
        {85, 90, "root", 85, 90},  // the hidden sibling and its subtree are skipped
        {95, 3, "picky", 35, 3},   // inside the selection rectangle
        {65, 10, "root", 65, 10},  // inside the box but outside the selection rectangle
        {101, 50, nullptr, 101, 50},
    };
    for (const Case& c : cases) {
        // A new point for each row, since elementAt changes the one it is given.
        CIPoint<int> p(c.x, c.y);
        UIBase* hit = root->elementAt(p, false);
        if (!c.hit) {
            EXPECT_EQ(hit, nullptr) << c.x << "," << c.y;
            continue;
        }
        // Stops the test here on an unexpected miss, as the next line reads the name through the
        // pointer.
        ASSERT_NE(hit, nullptr) << c.x << "," << c.y;
        EXPECT_EQ(uitest::s(hit->getName()), c.hit) << c.x << "," << c.y;
        EXPECT_EQ(p, CIPoint<int>(c.cx, c.cy)) << c.x << "," << c.y;
    }
    // A hidden start element gives no hit either, even at a point that found a child before.
    root->hide();
    CIPoint<int> p(15, 15);
    EXPECT_EQ(root->elementAt(p, false), nullptr);
}

TEST(UIMessages, FocusMovesAndIsForgottenWithItsElement) {
    Elements made;
    Probe* a = made.make("a");
    // Created with new and not through made, because the test deletes watcher and b itself.
    Probe* watcher = new Probe();
    Probe* b = new Probe();
    b->setName(t("b"));
    // Set before the first focus change, so that the watcher also hears about a. Each report names
    // the element that gains the focus.
    UIBase::setFocusEvent(watcher);
    UIBase::setFocus(a);
    UIBase::setFocus(b);
    UIBase::setFocus(b);   // the same steps again
    EXPECT_EQ(a->calls, (std::vector<std::string>{"gotFocus", "lostFocus"}));
    // Focusing b while it already has the focus still runs lostFocus and gotFocus, and the watcher
    // gets a third report.
    EXPECT_EQ(b->calls, (std::vector<std::string>{"gotFocus", "lostFocus", "gotFocus"}));
    EXPECT_EQ(watcher->calls, (std::vector<std::string>{"focusChanged a", "focusChanged b", "focusChanged b"}));
    EXPECT_TRUE(b->hasFocus());
    EXPECT_TRUE(UIBase::hasFocus(b));

    Probe* fixed = made.make("fixed");
    // A press on an element that cannot take the focus leaves it where it was, on b.
    fixed->setCanFocus(false);
    UIMouseMessage m = UIMouseMessage::at(1, 0, 0);
    fixed->sendMessage(UIMessageCode::MouseDown, &m);
    EXPECT_EQ(UIBase::getFocusedControl(), b);

    // Deleting the focused element must reset the shared focus pointer, or the next focus change
    // would call into freed memory.
    delete b;
    EXPECT_EQ(UIBase::getFocusedControl(), nullptr);
    delete watcher;   // the focus event element is forgotten as well
    UIBase::setFocus(a);
    EXPECT_EQ(UIBase::getFocusedControl(), a);
}

// Entering a child makes it the selected one of its parent, and entering a sibling moves the
// selection on.
TEST(UIMessages, HoverAndTheSelectedChild) {
    Elements made;
    Probe* parent = made.make("parent");
    Probe* a = made.make("a", parent);
    Probe* b = made.make("b", parent);
    EventLog log;
    a->onMouseEnter.add(&log, &EventLog::mouse);
    a->onMouseLeave.add(&log, &EventLog::mouse);
    UIMouseMessage m = UIMouseMessage::at(1, 4, 5);
    a->sendMessage(UIMessageCode::MouseEnter, &m);
    EXPECT_TRUE(a->isHover());
    EXPECT_EQ(parent->getSelected(), a);
    b->sendMessage(UIMessageCode::MouseEnter, &m);
    EXPECT_EQ(parent->getSelected(), b);
    a->sendMessage(UIMessageCode::MouseLeave, &m);
    EXPECT_FALSE(a->isHover());
    // When the mouse leaves the parent the selection is cleared, which gives b its "deselected"
    // call.
    parent->sendMessage(UIMessageCode::MouseLeave, &m);
    EXPECT_EQ(parent->getSelected(), nullptr);
    // "deselected" comes before "mouseLeave" because b is entered before a is left.
    EXPECT_EQ(a->calls, (std::vector<std::string>{"mouseEnter 4 5", "deselected", "mouseLeave 4 5"}));
    EXPECT_EQ(b->calls, (std::vector<std::string>{"mouseEnter 4 5", "deselected"}));
    // The record was sent with button 1, but enter and leave events report button 0.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"mouse a 0 4 5", "mouse a 0 4 5"}));
}

// With a popup menu set, button 2 opens the menu in place of the mouseDown handler. The
// onMouseDown listener and the click still run.
TEST(UIMessages, RightPressOpensThePopupMenuInsteadOfMouseDown) {
    Elements made;
    Probe* root = made.make("root");
    Probe* e = made.make("e", root);
    e->setPosition(10, 20);
    uitest::PopupProbe* menu = made.make<uitest::PopupProbe>("menu");
    e->setPopupMenu(menu);
    EventLog log;
    e->onMouseDown.add(&log, &EventLog::mouse);

    UIMouseMessage m = UIMouseMessage::at(2, 3, 4);
    e->sendMessage(UIMessageCode::MouseDown, &m);
    EXPECT_EQ(e->calls, (std::vector<std::string>{"gotFocus", "click"}));
    // The menu opens at the press in the parent's coordinates: 10 + 3 = 13 and 20 + 4 = 24.
    EXPECT_EQ(menu->calls, (std::vector<std::string>{"popup 13 24 null"}));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"mouse e 2 3 4"}));

    m = UIMouseMessage::at(1, 3, 4);   // other buttons reach mouseDown
    e->sendMessage(UIMessageCode::MouseDown, &m);
    EXPECT_EQ(e->calls.back(), "click");
    // Only the last two calls are compared, so focus changes caused by the second press do not
    // matter.
    EXPECT_EQ(e->calls[e->calls.size() - 2], "mouseDown 1 3 4");
}

TEST(UIMessages, DropHandlersDecideAcceptance) {
    // The handlers answer through the accept field, which can be written although the parameters
    // arrive as a const reference.
    struct Refuser {
        std::vector<std::string> files;
        void drop(const UIDropEventParameters& p) {
            for (int i = 0; i < p.files.count(); ++i) files.push_back(uitest::s(p.files[i]));
            p.accept = false;
        }
        void drag(const UIDragEventParameters& p) { p.accept = p.x < 10; }
    } refuser;
    Probe e;
    CIArray<String> files;
    files.append(t("/tmp/a.png"));
    files.append(t("b c.txt"));
    // With no listener, both a drop and a drag are accepted.
    EXPECT_TRUE(e.dropEvent(files, 1, 2));
    EXPECT_TRUE(e.acceptDrop(50, 2));
    e.onDrop.add(&refuser, &Refuser::drop);
    e.onDrag.add(&refuser, &Refuser::drag);
    EXPECT_FALSE(e.dropEvent(files, 1, 2));
    // Each file is listed once, because the first drop came before the listener was added.
    EXPECT_EQ(refuser.files, (std::vector<std::string>{"/tmp/a.png", "b c.txt"}));
    EXPECT_TRUE(e.acceptDrop(5, 2));
    EXPECT_FALSE(e.acceptDrop(50, 2));
}

// Deletes the element from inside its own press, first in the mouse event and then in the later
// click event.
TEST(UIMessages, AHandlerMayDeleteItsElement) {
    struct Closer {
        UIBase* victim = nullptr;
        void close(const UIMouseEventParameters&) {
            delete victim;
            // Set to null so that a further event would delete nothing instead of the same element
            // twice.
            victim = nullptr;
        }
        void closeOnClick(const UIEventParameters&) {
            delete victim;
            victim = nullptr;
        }
    };
    Elements made;
    Probe* panel = made.make("panel");
    panel->setPreviewMessage(UIMessageCode::MouseDown, true);

    Closer closer;
    Probe* button = new Probe();
    panel->addChild(button);
    closer.victim = button;
    button->onMouseDown.add(&closer, &Closer::close);
    UIMouseMessage m = UIMouseMessage::at(1, 1, 1);
    button->sendMessage(UIMessageCode::MouseDown, &m);
    EXPECT_EQ(panel->numChilds(), 0);
    // The panel previews presses, so it would normally get this one. An empty list shows that the
    // message went no further once the button was gone.
    EXPECT_TRUE(panel->calls.empty());   // the press ended with its element

    Probe* other = new Probe();
    panel->addChild(other);
    closer.victim = other;
    other->onClick.add(&closer, &Closer::closeOnClick);
    m = UIMouseMessage::at(1, 1, 1);
    other->sendMessage(UIMessageCode::MouseDown, &m);
    EXPECT_EQ(panel->numChilds(), 0);
    // A press gives the focus before the click runs, so the element dies while focused and the
    // focus pointer must be reset with it.
    EXPECT_EQ(UIBase::getFocusedControl(), nullptr);
}
