// System-window input under Xvfb: the platform callbacks (vertical coordinates
// from the bottom) routed to the elements, the key table, the keyboard capture,
// drag and drop, real SDL events through one pass of the event loop, and menu
// shortcuts taking their key presses before the focused element.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_window_support.h"
#include "uiMenu.h"
#include "uiSysMenu.h"

using core::String;
using uitest::Probe;
using windowtest::Form;

namespace {

const char* const kSkin =
    "<skin><window class=\"form\" name=\"main\" caption=\"input test\" width=\"200\" height=\"150\">"
    "<panel class=\"probe\" name=\"a\" left=\"10\" top=\"20\" width=\"50\" height=\"40\">"
    "<panel class=\"probe\" name=\"inner\" left=\"5\" top=\"5\" width=\"20\" height=\"20\"/></panel>"
    "<panel class=\"probe\" name=\"b\" left=\"100\" top=\"20\" width=\"50\" height=\"40\"/>"
    "</window></skin>";

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = windowtest::build(kSkin);
        ASSERT_NE(form, nullptr);
        a = probe("a");
        inner = probe("inner");
        b = probe("b");
        ASSERT_TRUE(a && inner && b);
        clearCalls();
    }
    void TearDown() override {
        core::UIBase::setFocus(nullptr);
        windowtest::destroyAll();
        core::CIApplicationBase::running = true;
    }

    Probe* probe(const char* name) { return dynamic_cast<Probe*>(form->findUI(String(name))); }
    void clearCalls() {
        form->calls.clear();
        for (Probe* p : {a, inner, b}) p->calls.clear();
    }
    // Platform points count from the bottom of the window.
    void mouse(int event, int button, int x, int y) { core::SYSWindow::mouseCallback(form, event, button, x, 150 - y); }
    static std::vector<std::string> only(const std::vector<std::string>& calls, const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
        return out;
    }

    Form* form = nullptr;
    Probe* a = nullptr;
    Probe* inner = nullptr;
    Probe* b = nullptr;
};

// Records the capture events.
class CaptureLog {
public:
    void changed(core::UIKeyboardCaptureEventParameters const& p) { lines.push_back("changed " + uitest::s(p.text)); }
    void done(core::UIKeyboardCaptureEventParameters const& p) { lines.push_back("done " + uitest::s(p.text)); }
    std::vector<std::string> lines;
};

}  // namespace

TEST_F(InputTest, PressOnAChildAndReleaseOutsideTheWindow) {
    mouse(0, 1, 17, 27);   // inner's client point (2, 2)
    EXPECT_EQ(only(inner->calls, "mouse"), (std::vector<std::string>{"mouseDown 1 2 2"}));
    EXPECT_EQ(form->getMouseCapture(), inner);
    EXPECT_TRUE(inner->isDown());
    mouse(2, 1, 30, 40);   // a drag reaches the capture in its client coordinates
    EXPECT_EQ(only(inner->calls, "mouseMove"), (std::vector<std::string>{"mouseMove 1 15 15"}));
    mouse(1, 1, 300, 400);
    EXPECT_EQ(only(inner->calls, "mouseUp"), (std::vector<std::string>{"mouseUp 1 285 375"}));
    // The form sees every press, move and release in window coordinates.
    EXPECT_EQ(form->calls,
              (std::vector<std::string>{"mouseDown 1 17 27", "mouseMove 1 30 40", "mouseUp 1 300 400"}));
    EXPECT_TRUE(form->isFramePending());
}

TEST_F(InputTest, HoverWheelAndMouseButtonsOfTheRecord) {
    mouse(3, 0, 110, 30);
    EXPECT_EQ(only(b->calls, "mouse"), (std::vector<std::string>{"mouseEnter 110 30"}));
    EXPECT_EQ(only(b->calls, "passive"), (std::vector<std::string>{"passiveMove 0 110 30"}));
    mouse(3, 0, 12, 22);
    EXPECT_EQ(only(b->calls, "mouseLeave"), (std::vector<std::string>{"mouseLeave 12 22"}));
    EXPECT_EQ(only(a->calls, "mouseEnter"), (std::vector<std::string>{"mouseEnter 12 22"}));
    EXPECT_EQ(form->getHoverElement(), a);

    // The wheel makes the element under the pointer the capture; amounts are doubled and turned.
    core::SYSWindow::mouseWheelCallback(form, 120, 150 - 30, 1, -2);
    EXPECT_EQ(only(b->calls, "wheel"), (std::vector<std::string>{"wheel -2 4"}));
    EXPECT_EQ(form->getMouseCapture(), b);

    // A deleted capture is forgotten, not used.
    delete b;
    b = nullptr;
    a->calls.clear();
    EXPECT_EQ(form->getMouseCapture(), nullptr);
    mouse(1, 1, 5, 5);
    EXPECT_EQ(form->calls.back(), "mouseUp 1 5 5");
}

TEST_F(InputTest, KeyCodesOfTheScancodeTable) {
    struct Case {
        int scancode;
        int key;
    };
    const Case cases[] = {
        {SDL_SCANCODE_A, 65},          {SDL_SCANCODE_Q, 81},         {SDL_SCANCODE_Y, 90},
        {SDL_SCANCODE_Z, 89},          {SDL_SCANCODE_1, 49},         {SDL_SCANCODE_0, 48},
        {SDL_SCANCODE_BACKSPACE, 8},   {SDL_SCANCODE_TAB, 9},        {SDL_SCANCODE_RETURN, 13},
        {SDL_SCANCODE_KP_ENTER, 13},   {SDL_SCANCODE_ESCAPE, 27},    {SDL_SCANCODE_SPACE, 32},
        {SDL_SCANCODE_LEFT, 28},       {SDL_SCANCODE_RIGHT, 29},     {SDL_SCANCODE_UP, 30},
        {SDL_SCANCODE_DOWN, 31},       {SDL_SCANCODE_BACKSLASH, 35}, {SDL_SCANCODE_RIGHTBRACKET, 43},
        {SDL_SCANCODE_COMMA, 44},      {SDL_SCANCODE_SLASH, 45},     {SDL_SCANCODE_PERIOD, 46},
        {SDL_SCANCODE_NONUSBACKSLASH, 60}, {SDL_SCANCODE_MINUS, 63},
        // Unmapped keys never land on a character code.
        {SDL_SCANCODE_F1, 256 + SDL_SCANCODE_F1}, {SDL_SCANCODE_KP_5, 256 + SDL_SCANCODE_KP_5},
        {SDL_SCANCODE_AUDIOPLAY, 512 + SDL_SCANCODE_AUDIOPLAY}, {511, 1023}, {-7, 512}, {1 << 30, 512 + (1 << 20)},
    };
    for (const Case& c : cases) EXPECT_EQ(core::SYSWindow::translateKey(c.scancode), c.key) << c.scancode;

    // Keys reach the focused element with their modifiers; key states are kept for table codes only.
    inner->setFocus();
    core::SYSWindow::keyCallback(form, 0, KMOD_LCTRL | KMOD_LSHIFT, SDL_SCANCODE_LEFT);
    EXPECT_TRUE(form->isKeyDown(28));
    core::SYSWindow::keyCallback(form, 1, KMOD_LALT | KMOD_RGUI, SDL_SCANCODE_LEFT);
    EXPECT_FALSE(form->isKeyDown(28));
    EXPECT_EQ(only(inner->calls, "key"), (std::vector<std::string>{"keyDown control shift 28", "keyUp alt command 28"}));

    std::vector<std::string> log = uitest::logDuring([&] {
        for (int s : {(int)SDL_SCANCODE_F1, (int)SDL_SCANCODE_AUDIOPLAY, 100000})
            core::SYSWindow::keyCallback(form, 0, 0, s);
        core::SYSWindow::keyCallback(form, 1, 0, SDL_SCANCODE_F1);
    });
    EXPECT_EQ(log, (std::vector<std::string>{"[Unhandeled Keycode] 58", "[Unhandeled Keycode] 261",
                                             "[Unhandeled Keycode] 100000"}));
    EXPECT_TRUE(form->isKeyDown(256 + SDL_SCANCODE_F1) == false);
    EXPECT_FALSE(form->isKeyDown(512 + SDL_SCANCODE_AUDIOPLAY));
    EXPECT_FALSE(form->isKeyDown(-1));
    // Nothing focused: the window itself gets the key.
    core::UIBase::setFocus(nullptr);
    core::SYSWindow::keyCallback(form, 0, 0, SDL_SCANCODE_Y);
    EXPECT_EQ(form->calls.back(), "keyDown 90");
}

TEST_F(InputTest, KeyboardCapture) {
    CaptureLog log;
    form->onCaptureChanged.add(&log, &CaptureLog::changed);
    form->onCaptureDone.add(&log, &CaptureLog::done);
    b->setFocus();

    // Backspace on an empty capture changes nothing.
    form->beginCaptureKeyboard(String(""), 15);
    core::SYSWindow::keyCallback(form, 0, 0, SDL_SCANCODE_BACKSPACE);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(uitest::s(form->getCaptureText()), "");

    // Below the limit a two-character text goes in whole; at the limit texts are ignored.
    form->beginCaptureKeyboard(uitest::t("abcdefghijklmn"), 15);
    core::SYSWindow::keyTranslatedCallback(form, "\xc3\xbc\xc3\x9f");   // "üß"
    core::SYSWindow::keyTranslatedCallback(form, "x");
    core::SYSWindow::keyCallback(form, 0, 0, SDL_SCANCODE_BACKSPACE);
    core::SYSWindow::keyCallback(form, 0, 0, SDL_SCANCODE_RETURN);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"changed abcdefghijklmnüß", "changed abcdefghijklmnü",
                                                   "changed abcdefghijklmnü", "done abcdefghijklmnü"}));
    EXPECT_FALSE(form->isCapturingKeyboard());
    // Text and keys still reach the focused element.
    EXPECT_EQ(only(b->calls, "text"), (std::vector<std::string>{"text üß", "text x"}));
    EXPECT_EQ(only(b->calls, "keyDown"), (std::vector<std::string>{"keyDown 8", "keyDown 8", "keyDown 13"}));
    EXPECT_EQ(uitest::s(form->endCaptureKeyboard()), "abcdefghijklmnü");
}

TEST_F(InputTest, DragAndDropAskTheWindowThenTheElement) {
    struct Taker {
        void drop(core::UIDropEventParameters const& p) {
            for (int i = 0; i < p.files.count(); ++i) files.push_back(uitest::s(p.files[i]));
            p.accept = accept;
        }
        void drag(core::UIDragEventParameters const& p) { p.accept = accept; }
        bool accept = true;
        std::vector<std::string> files;
    };
    Taker windowTaker, elementTaker;
    form->onDrop.add(&windowTaker, &Taker::drop);
    form->onDrag.add(&windowTaker, &Taker::drag);
    b->onDrop.add(&elementTaker, &Taker::drop);
    b->onDrag.add(&elementTaker, &Taker::drag);
    const std::vector<std::string> names = {"/tmp/one.png", "/tmp/zwei-\xc3\xa4.txt"};

    // Nobody takes drops.
    EXPECT_FALSE(core::SYSWindow::dragCallback(form, 110, 150 - 30));
    EXPECT_FALSE(core::SYSWindow::dropCallback(form, names, 110, 150 - 30));
    // Only the element: it decides.
    b->setAcceptDragAndDrop(true);
    EXPECT_TRUE(core::SYSWindow::dragCallback(form, 110, 150 - 30));
    EXPECT_TRUE(core::SYSWindow::dropCallback(form, names, 110, 150 - 30));
    EXPECT_EQ(elementTaker.files, names);
    // The window accepts first; the element is not asked then.
    form->setAcceptDragAndDrop(true);
    elementTaker.files.clear();
    EXPECT_TRUE(core::SYSWindow::dropCallback(form, names, 110, 150 - 30));
    EXPECT_EQ(windowTaker.files, names);
    EXPECT_TRUE(elementTaker.files.empty());
    // The window refuses: the element under the point decides.
    windowTaker.accept = false;
    elementTaker.accept = false;
    EXPECT_FALSE(core::SYSWindow::dropCallback(form, names, 110, 150 - 30));
    EXPECT_EQ(elementTaker.files, names);
}

TEST_F(InputTest, SDLEventsThroughTheLoop) {
    const Uint32 id = form->getOSWindowID();
    auto push = [](SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); };
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = id;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = 112;
    e.button.y = 25;
    push(e);
    e.type = SDL_MOUSEBUTTONUP;
    push(e);
    // A modifier alone and a key off the keyboard map give no key message.
    SDL_zero(e);
    e.type = SDL_KEYDOWN;
    e.key.windowID = id;
    e.key.keysym.scancode = SDL_SCANCODE_LSHIFT;
    push(e);
    e.key.keysym.scancode = SDL_SCANCODE_UNKNOWN;
    push(e);
    e.key.keysym.scancode = SDL_SCANCODE_Z;
    e.key.keysym.sym = SDLK_z;
    push(e);
    SDL_zero(e);
    e.type = SDL_TEXTINPUT;
    e.text.windowID = id;
    SDL_strlcpy(e.text.text, "\xc3\xa9", sizeof(e.text.text));
    push(e);
    SDL_zero(e);
    e.type = SDL_DROPFILE;
    e.drop.windowID = id;
    e.drop.file = SDL_strdup("/tmp/dropped.txt");
    push(e);
    struct Taker {
        void drop(core::UIDropEventParameters const& p) { count += p.files.count(); }
        int count = 0;
    } taker;
    form->setAcceptDragAndDrop(true);
    form->onDrop.add(&taker, &Taker::drop);

    ASSERT_TRUE(core::CIApplication::iterate());
    EXPECT_EQ(only(b->calls, "mouse"), (std::vector<std::string>{"mouseDown 2 12 5", "mouseUp 2 12 5"}));
    EXPECT_EQ(form->calls, (std::vector<std::string>{"mouseDown 2 112 25", "mouseUp 2 112 25"}));
    // The press focused b: the key and the text go there.
    EXPECT_EQ(only(b->calls, "keyDown"), (std::vector<std::string>{"keyDown 89"}));
    EXPECT_EQ(only(b->calls, "text"), (std::vector<std::string>{"text é"}));
    EXPECT_EQ(taker.count, 1);

    // Ctrl+Q and closing the main window end the loop.
    SDL_zero(e);
    e.type = SDL_KEYDOWN;
    e.key.windowID = id;
    e.key.keysym.scancode = SDL_SCANCODE_Q;
    e.key.keysym.sym = SDLK_q;
    e.key.keysym.mod = KMOD_LCTRL;
    push(e);
    EXPECT_FALSE(core::CIApplication::iterate());
    EXPECT_EQ(only(b->calls, "keyDown").size(), 1u);   // the quit key is not passed on
    core::CIApplicationBase::running = true;
    SDL_zero(e);
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    push(e);
    EXPECT_FALSE(core::CIApplication::iterate());
}

// With no native menu bar the window offers each key press to the main menu:
// a matching enabled entry is clicked and the press (and its text) is taken;
// anything else reaches the focused element as before.
TEST(WindowShortcuts, MainMenuEntriesTakeTheirKeysFromSDLEvents) {
    Form* form = windowtest::build(
        "<skin><window class=\"form\" name=\"main\" caption=\"shortcut test\" width=\"200\" height=\"150\">"
        "<panel class=\"probe\" name=\"field\" left=\"10\" top=\"20\" width=\"50\" height=\"40\"/>"
        "<popup name=\"bar\" mainMenu=\"true\"><item name=\"file\" caption=\"File\">"
        "<item name=\"save\" caption=\"Save\" shortcut=\"ctrl+s\"/>"
        "<item name=\"erase\" caption=\"Erase\" shortcut=\"ctrl+e\"/>"
        "<item name=\"rename\" caption=\"Rename\" shortcut=\"F2\"/>"
        "<item name=\"grid\" caption=\"Grid\" checkbox=\"true\" shortcut=\"special+alt+g\"/>"
        "</item></popup></window></skin>");
    ASSERT_NE(form, nullptr);
    Probe* field = dynamic_cast<Probe*>(form->findUI(String("field")));
    auto item = [&](const char* name) { return dynamic_cast<core::UIMenuItem*>(core::UI::findUI(String(name), true)); };
    ASSERT_TRUE(field && item("save") && item("erase") && item("rename") && item("grid"));
    item("erase")->setEnabled(false);
    struct Clicks {
        void on(core::UIEventParameters const& p) { names.push_back(uitest::s(p.sender->getName())); }
        std::vector<std::string> names;
    } clicks, menuClicks;
    for (const char* n : {"save", "erase", "rename", "grid"}) item(n)->onClick.add(&clicks, &Clicks::on);
    core::UISystem::onMenuClickEvent().add(&menuClicks, &Clicks::on);
    field->setFocus();

    const Uint32 id = form->getOSWindowID();
    auto press = [id](SDL_Scancode code, Uint16 mod, const char* text) {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_KEYDOWN;
        e.key.windowID = id;
        e.key.keysym.scancode = code;
        e.key.keysym.mod = mod;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        if (text) {
            SDL_Event t;
            SDL_zero(t);
            t.type = SDL_TEXTINPUT;
            t.text.windowID = id;
            SDL_strlcpy(t.text.text, text, sizeof(t.text.text));
            ASSERT_EQ(SDL_PushEvent(&t), 1) << SDL_GetError();
        }
        e.type = SDL_KEYUP;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    };
    press(SDL_SCANCODE_S, KMOD_LCTRL, nullptr);
    press(SDL_SCANCODE_F2, KMOD_NONE, nullptr);
    press(SDL_SCANCODE_G, KMOD_RGUI | KMOD_LALT, "g");   // taken: its text is not typed either
    press(SDL_SCANCODE_E, KMOD_LCTRL, nullptr);          // disabled: passes through
    press(SDL_SCANCODE_S, KMOD_LSHIFT, "S");             // not the shortcut: typed as before
    press(SDL_SCANCODE_F3, KMOD_NONE, nullptr);
    const std::vector<std::string> log = uitest::logDuring([] { ASSERT_TRUE(core::CIApplication::iterate()); });

    EXPECT_EQ(clicks.names, (std::vector<std::string>{"save", "rename", "grid"}));
    EXPECT_EQ(menuClicks.names, clicks.names);   // the same events a click raises
    EXPECT_TRUE(item("grid")->isChecked());
    std::vector<std::string> keys;
    for (const std::string& c : field->calls)
        if (c.rfind("keyDown", 0) == 0 || c.rfind("text", 0) == 0) keys.push_back(c);
    EXPECT_EQ(keys, (std::vector<std::string>{"keyDown control 69", "keyDown shift 83", "text S",
                                              "keyDown " + std::to_string(256 + SDL_SCANCODE_F3)}));
    EXPECT_EQ(log, (std::vector<std::string>{"[Unhandeled Keycode] " + std::to_string(SDL_SCANCODE_F3)}));
    EXPECT_FALSE(form->isKeyDown('S'));

    core::UISystem::onMenuClickEvent().clear();
    core::UIBase::setFocus(nullptr);
    windowtest::destroyAll();
}
