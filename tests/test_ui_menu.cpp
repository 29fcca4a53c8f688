// Menus by messages: shortcut text, radio and check-box items, popups that stay
// inside their window, submenus found outside their item, focus closing a
// popup, main-menu key equivalents; and the native-menu layer on a recording
// back end (Linux has no native menu of its own, so its platform back end must
// leave menus as elements).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "UI.h"
#include "test_ui_draw_support.h"
#include "test_ui_support.h"
#include "testSupport.h"
#include "uiMenu.h"
#include "uiSysMenu.h"

using namespace core;
using uitest::Elements;
using uitest::logDuring;
using uitest::s;
using uitest::t;

namespace {

// Sends only the press, with no release, because menu items act on the press itself. The point is
// in e's own coordinates, and the message goes straight to e without a hit test.
void press(UIBase* e, int x = 1, int y = 1, int button = 1) {
    UIMouseMessage m;
    m.button = button;
    m.x = x;
    m.y = y;
    e->sendMessage(UIMessageCode::MouseDown, &m);
}

// The caption equals the name, so the titles that the tests expect are the names given here.
UIMenuItem* item(Elements& els, const char* name, UIBase* parent) {
    UIMenuItem* i = els.make<UIMenuItem>(name, parent);
    i->setCaption(t(name));
    return i;
}

// Counts clicks and remembers the latest sender. The pointer is only compared with known items and
// never followed, so the counter does not keep its item alive.
struct ClickCount {
    int count = 0;
    UIBase* last = nullptr;
    void on(UIEventParameters const& p) {
        ++count;
        last = p.sender;
    }
};

// Each row parses a text, then checks the key, the four modifier flags and the text built from
// them. Letter case, blanks around a word and the order of the words do not matter: "space+ctrl"
// is shown as "Ctrl + Space".
TEST(UIShortcut, ParsesModifierWordsAndKeys) {
    struct Case {
        const char* text;
        int key;
        bool ctrl, alt, shift, special;
        const char* display;
    } cases[] = {
        {"alt+F4", 115, false, true, false, false, "Alt + F4"},
        {"ctrl+shift+s", 'S', true, false, true, false, "Ctrl + Shift + S"},
        {" Special + left ", 28, false, false, false, true, "Super + Left"},
        {"down", 31, false, false, false, false, "Down"},
        {"space+ctrl", 32, true, false, false, false, "Ctrl + Space"},
        {"f12", 123, false, false, false, false, "F12"},
        {"q+w", 'W', false, false, false, false, "W"},          // a later key wins
        {"quit", 'Q', false, false, false, false, "Q"},         // first character of an unknown word
        {"ctrl+", 0, true, false, false, false, "Ctrl"},        // empty part: no key, nothing read past the text
        {"+", 0, false, false, false, false, ""},
        {"", 0, false, false, false, false, ""},
    };
    for (const Case& c : cases) {
        const UIShortcut sc{t(c.text)};
        SCOPED_TRACE(c.text);
        EXPECT_EQ(sc.getKey(), c.key);
        EXPECT_EQ(sc.isCtrl(), c.ctrl);
        EXPECT_EQ(sc.isAlt(), c.alt);
        EXPECT_EQ(sc.isShift(), c.shift);
        EXPECT_EQ(sc.isSpecial(), c.special);
        EXPECT_EQ(s(sc.asString()), c.display);
        // A shortcut is valid only when it has a key. "ctrl+" sets the control flag but leaves the
        // key 0, so it is not valid.
        EXPECT_EQ(sc.validShortcut(), c.key != 0);
    }
    // After the key, the flags are control, alt, shift and special. This constructor leaves the
    // display text empty, and updateString builds it from the fields.
    UIShortcut made('S', true, false, true, false);
    EXPECT_EQ(s(made.asString()), "");
    made.updateString();
    EXPECT_EQ(s(made.asString()), "Ctrl + Shift + S");
    // The object is made only for the line that its parsing logs. A key outside ASCII is reported
    // and ignored, and the message quotes both the whole text and the rejected part.
    EXPECT_EQ(logDuring([] { UIShortcut{t("ctrl+\xc3\xa9")}; }),
              (std::vector<std::string>{"[UI] Shortcut 'ctrl+\xc3\xa9': key '\xc3\xa9' ignored"}));
}

// Presses items directly and checks the marks, the closing of the menu and the two levels of click
// events: one shared by all menus, one per item.
TEST(UIMenu, RadioAndCheckboxItemsByPresses) {
    Elements els;
    UIPopupMenu* menu = els.make<UIPopupMenu>("menu");
    UIMenuItem* r[3] = {item(els, "a", menu), item(els, "b", menu), item(els, "c", menu)};
    UIMenuItem* loose = item(els, "loose", menu);
    UIMenuItem* box = item(els, "box", menu);
    // The three share group 0, while loose and box keep the default group of -1.
    for (UIMenuItem* i : r) i->setRadioGroup(0);
    // r[1] starts without a mark, so the press on it has to set its own mark and also leave both
    // other members unmarked.
    r[0]->setChecked(true);
    r[2]->setChecked(true);
    loose->setChecked(true);
    box->setCheckbox(true);
    ClickCount global, own;
    // This event is shared by the whole program, so it hears clicks on every item, while own
    // listens to box alone.
    UISystem::onMenuClickEvent().add(&global, &ClickCount::on);
    box->onClick.add(&own, &ClickCount::on);

    menu->show();
    press(r[1]);
    EXPECT_FALSE(r[0]->isChecked());
    EXPECT_TRUE(r[1]->isChecked());
    EXPECT_FALSE(r[2]->isChecked());
    EXPECT_TRUE(loose->isChecked());   // group -1 is never unchecked by a sibling
    EXPECT_FALSE(menu->isVisible());   // a click closes its menu
    EXPECT_EQ(global.count, 1);

    // The menu is already closed, but press sends the message straight to the item, so it still
    // counts. The mark goes on, off and on again for n = 1, 2, 3.
    for (int n = 1; n <= 3; ++n) {
        press(box);
        EXPECT_EQ(box->isChecked(), n % 2 == 1) << n;   // one toggle per press
    }
    EXPECT_EQ(own.count, 3);
    // One click on r[1] and three on box make 4.
    EXPECT_EQ(global.count, 4);
    EXPECT_EQ(global.last, box);
    // The event outlives this test and the counter is a local variable. Leaving it registered
    // would let a later click write to a dead object.
    UISystem::onMenuClickEvent().clear();

    UIMenuItem* sep = item(els, "sep", menu);
    sep->setSeparator(true);
    // The preferred height of a separator stays 15 even though a height of 40 is set here.
    sep->setSize(100, 40);
    EXPECT_EQ(sep->getPreferredHeight(), 15);
    press(sep);
    EXPECT_EQ(own.count, 3);
}

// A window with a popup near its bottom right corner; an item with a submenu.
struct MenuWindow : ::testing::Test {
    // The pointers below refer to elements made through els, and the tests do not delete them.
    Elements els;
    UIBase* window = nullptr;
    UIBase* owner = nullptr;
    UIPopupMenu* menu = nullptr;
    UIMenuItem* file = nullptr;
    UIMenuItem* open = nullptr;
    UIMenuItem* close = nullptr;
    void SetUp() override {
        window = els.make<UIBase>("window");
        window->setSize(300, 200);
        owner = els.make<UIBase>("owner", window);
        // Covers the whole window, so a menu must be found above it. It also gives the focus
        // somewhere to go outside the menu.
        owner->setRect(0, 0, 300, 200);
        // Made without a parent. The menu joins the window only when it pops up.
        menu = els.make<UIPopupMenu>("menu");
        file = item(els, "File with a long caption", menu);
        item(els, "Edit", menu);
        // Entries are added to the item's child container and not to the item. This is what gives
        // the item a submenu.
        open = item(els, "Open", file->getChildContainer());
        close = item(els, "Close", file->getChildContainer());
    }
};

// Opens the menu so close to the corner that it would overflow on both axes, then does the same
// with its submenu.
TEST_F(MenuWindow, PopupStaysInsideTheWindowAndHasAWidth) {
    menu->popup(CIPoint<int>(290, 190), window);
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->getParent(), window);
    // Whole pixels, so this means that the menu is at least as wide as its longest entry wants to
    // be.
    EXPECT_GT(menu->getWidth(), file->getPreferredWidth() - 1);
    EXPECT_GT(file->getPreferredWidth(), 0);
    // Two rows of 15 pixels each.
    EXPECT_EQ(menu->getHeight(), 30);
    // Opened at (290, 190), the menu is moved back until 3 pixels stay free: its right edge is at
    // 297 and its bottom at 197, which puts its top at 167.
    EXPECT_EQ(menu->getRight(), 300 - 3);
    EXPECT_EQ(menu->getBottom(), 200 - 3);

    // The submenu at the item's right edge overflows too: it is shifted by the
    // overflow in the item's coordinates, ending 3 pixels inside the window.
    file->popup();
    UIMenuContainer* sub = file->getSubmenu();
    ASSERT_TRUE(sub->isVisible());
    // World coordinates allow a direct comparison with the window's size. The submenu's own
    // position is relative to its item.
    const CIRect world = sub->getWorldClientRect();
    EXPECT_EQ(world.right, 300 - 3);
    EXPECT_LE(world.bottom, 200 - 3);
    // A submenu with enough room starts at the item's width minus 2. A smaller value shows that it
    // was shifted to the left.
    EXPECT_LT(sub->getLeft(), file->getWidth() - 2);
    // The submenu's left plus the item's and the menu's left must not be below 0, so the shift
    // does not push it out on the other side.
    EXPECT_GE(sub->getLeft(), -file->getLeft() - menu->getLeft());

    // The submenu lies outside the item's box and is still hit.
    CIPoint<int> p(world.left + 2, world.top + 17);
    // Rows are 15 pixels high, so 17 pixels down is 2 pixels into the second row, which is
    // "Close".
    EXPECT_EQ(window->elementAt(p, false), close);
}

// Follows a menu from opening to both ways of closing: a click on an entry, and the focus moving
// elsewhere.
TEST_F(MenuWindow, SubmenuHitOutsideItsItemAndFocusCloses) {
    menu->popup(CIPoint<int>(10, 10), window);
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->getPosition(), CIPoint<int>(10, 10));
    // The popup takes the focus when it opens. Losing it later is what closes the menu.
    EXPECT_EQ(UIBase::getFocusedControl(), menu);
    press(file);   // an item with a submenu opens it
    UIMenuContainer* sub = file->getSubmenu();
    ASSERT_TRUE(sub->isVisible());
    // The submenu overlaps its item by 2 pixels.
    EXPECT_EQ(sub->getLeft(), file->getWidth() - 2);
    const CIRect world = sub->getWorldClientRect();
    CIPoint<int> p(world.left + 3, world.top + 2);
    // A point 3 pixels into the submenu is past the 2-pixel overlap. This check makes sure that
    // the hit below cannot come from the item's own box.
    ASSERT_FALSE(file->getWorldClientRect().contains(p));
    UIBase* hit = window->elementAt(p, false);
    EXPECT_EQ(hit, open);
    // elementAt has changed p into the entry's coordinates, so it can be passed on to press as it
    // is.
    EXPECT_EQ(p, CIPoint<int>(3, 2));

    // A press on the submenu entry clicks it and closes the whole menu.
    ClickCount c;
    open->onClick.add(&c, &ClickCount::on);
    press(hit, p.x, p.y);
    EXPECT_EQ(c.count, 1);
    EXPECT_FALSE(menu->isVisible());

    // Opened again, because the click has just closed it.
    menu->popup(CIPoint<int>(10, 10), window);
    ASSERT_TRUE(menu->isVisible());
    owner->setFocus();
    EXPECT_FALSE(menu->isVisible());
    // A closed menu must also stop being the element that is told of focus changes, or later
    // changes would still be sent to it.
    EXPECT_EQ(UIBase::focusEventControl, nullptr);
}

// Rows of an element menu are drawn: the container box over the entries' full
// width, the hovered row in the focus colour, the check mark as lines.
TEST_F(MenuWindow, ElementMenusAreDrawn) {
    // The log is the shared one that drawing writes to. It is reset after the popup and the hover
    // change, so only the shapes of the one draw call below are examined.
    drawtest::DrawLog& log = drawtest::DrawLog::current();
    file->setChecked(true);
    menu->popup(CIPoint<int>(20, 30), window);
    file->setHover(true);
    log.reset();
    menu->draw();
    ASSERT_GT(menu->getWidth(), 0);
    const CIRect box = menu->getBoundingBox();
    bool containerQuad = false, hoverQuad = false, checkLines = false;
    for (const drawtest::DrawLog::Shape& shape : log.shapes) {
        // Checked before the filter on four points, because the lines of a check mark may have
        // another number of points.
        if (shape.mode == CIPrimitiveLines && !shape.points.empty()) checkLines = true;
        if (shape.points.size() != 4) continue;
        // Reduces the shape to its outer box, so the order in which the corners were drawn does
        // not matter.
        float l = shape.points[0].x, r = l, t0 = shape.points[0].y, b = t0;
        for (const auto& p : shape.points) {
            l = std::min(l, p.x);
            r = std::max(r, p.x);
            t0 = std::min(t0, p.y);
            b = std::max(b, p.y);
        }
        if (l == box.left && r == box.right && t0 == box.top && b == box.bottom) containerQuad = true;
        // The hovered entry is the first one, so its row spans the menu's full width and the top
        // 15 pixels. The second colour component, 0.75, tells the highlight from other quads of
        // that size.
        if (l == box.left && r == box.right && t0 == box.top && b == box.top + 15 && !shape.colors.empty() &&
            shape.colors[0][1] == 0.75f)
            hoverQuad = true;
    }
    EXPECT_TRUE(containerQuad);
    EXPECT_TRUE(hoverQuad);
    EXPECT_TRUE(checkLines);
    // Rows are widened to the menu, not kept at the width of their own caption.
    EXPECT_EQ(file->getWidth(), menu->getWidth());
}

// Builds a popup with a separator and a nested item from text, then finds the parts by name. A
// wrong element type gives null from dynamic_cast and stops the test at the assertions.
TEST(UIMenu, BuiltFromSkinText) {
    ASSERT_TRUE(UI::buildUIFromText(nullptr, t("<skin>\n"
                                              "  <popup name=\"m\">\n"
                                              "    <item name=\"i1\" caption=\"Quit\" shortcut=\"ctrl+q\" radioGroup=\"2\"/>\n"
                                              "    <item name=\"i2\" separator=\"true\"/>\n"
                                              "    <item name=\"i3\" caption=\"More\"><item name=\"i4\" caption=\"x\" checked=\"1\"/></item>\n"
                                              "  </popup>\n"
                                              "</skin>")));
    UIPopupMenu* m = dynamic_cast<UIPopupMenu*>(UI::findUI(t("m"), true));
    ASSERT_NE(m, nullptr);
    // A popup built from text stays hidden until something opens it.
    EXPECT_FALSE(m->isVisible());
    UIMenuItem* i1 = dynamic_cast<UIMenuItem*>(UI::findUI(t("i1"), true));
    UIMenuItem* i3 = dynamic_cast<UIMenuItem*>(UI::findUI(t("i3"), true));
    UIMenuItem* i4 = dynamic_cast<UIMenuItem*>(UI::findUI(t("i4"), true));
    ASSERT_TRUE(i1 && i3 && i4);
    EXPECT_EQ(s(i1->getShortcutText()), "Ctrl + Q");
    EXPECT_EQ(i1->getRadioGroup(), 2);
    // The separator counts as a child. The nested i4 does not, since it went into the submenu of
    // i3.
    EXPECT_EQ(m->numChilds(), 3);
    EXPECT_TRUE(i3->hasSubmenu());
    EXPECT_EQ(i4->getParent(), i3->getSubmenu());
    EXPECT_TRUE(i4->isChecked());
    EXPECT_EQ(m->getSysMenuHandle(), nullptr);
    // These elements were built by UI and not through an Elements object, so they are removed
    // here. Otherwise later tests could find them by name.
    UI::destroyAll();
}

// Native objects as records; the tag and every call are kept.
class RecordingMenus : public UISysMenuBackend {
public:
    // One record type serves for menus and items alike, and the menu flag tells them apart. The
    // pointers in items and submenu do not own anything.
    struct Object {
        bool menu = false, separator = false, action = false, state = false, enabled = true;
        std::string title, image;
        std::uintptr_t tag = 0;
        unsigned character = 0, mask = 0;
        std::vector<Object*> items;
        Object* submenu = nullptr;
    };
    // Owns every record made. Each one is allocated separately, so the pointers handed out as
    // native handles stay valid when the vector grows.
    std::vector<std::unique_ptr<Object> > objects;
    // The main menu is a plain member, so it exists from the start and is not listed in objects.
    Object bar;
    // One line per native popup: menu title, window name and point, for example "context window 5
    // 6".
    std::vector<std::string> popups;

    Object* make(bool menu, const String& title) {
        objects.emplace_back(new Object());
        objects.back()->menu = menu;
        objects.back()->title = s(title);
        return objects.back().get();
    }
    // Turns a handle back into its record. This holds only for handles that came from this back
    // end, as the cast checks nothing.
    static Object* o(void* p) { return static_cast<Object*>(p); }
    void* mainMenu() override { return &bar; }
    void* newMenu(const String& title) override { return make(true, title); }
    // A separator is recorded with an empty title, whatever title the caller passes.
    void* newItem(const String& title, bool separator) override {
        Object* i = make(false, separator ? String() : title);
        i->separator = separator;
        return i;
    }
    void addItem(void* menu, void* item) override { o(menu)->items.push_back(o(item)); }
    void setTag(void* item, std::uintptr_t tag) override { o(item)->tag = tag; }
    void setClickAction(void* item) override { o(item)->action = true; }
    void setSubmenu(void* item, void* menu) override { o(item)->submenu = o(menu); }
    void setState(void* item, bool on) override { o(item)->state = on; }
    void setEnabled(void* item, bool on) override { o(item)->enabled = on; }
    void setTitle(void* object, const String& title) override { o(object)->title = s(title); }
    bool isMenu(void* object) override { return o(object)->menu; }
    // Records the file name and the size, and reports success without opening the file.
    bool setImage(void* item, const String& file, int w, int h) override {
        o(item)->image = s(file) + " " + std::to_string(w) + "x" + std::to_string(h);
        return true;
    }
    void setKeyEquivalent(void* item, unsigned c, unsigned m) override {
        o(item)->character = c;
        o(item)->mask = m;
    }
    // Only notes the request and shows nothing. The window may be null and is then written as
    // "null".
    void popUp(void* menu, UIBase* window, int x, int y) override {
        popups.push_back(o(menu)->title + " " + (window ? s(window->getName()) : "null") + " " + std::to_string(x) +
                         " " + std::to_string(y));
    }
};

// Installs the recorder as the menu back end for each test. Elements local to a test body are gone
// before TearDown runs, so they still find the recorder in place while they are destroyed.
struct NativeMenus : ::testing::Test {
    RecordingMenus native;
    void SetUp() override { UISystem::setBackend(&native); }
    void TearDown() override {
        // Must happen before the fixture dies, because the back end is a member and the system
        // holds its address.
        UISystem::setBackend(nullptr);
        // The counters that tests register here are local to their bodies and no longer exist at
        // this point.
        UISystem::onMenuClickEvent().clear();
    }
};

// Builds a native menu from an element tree, then changes elements and sends native selections,
// and compares the records each time.
TEST_F(NativeMenus, TreeBecomesNativeMenuAndFollowsChanges) {
    Elements els;
    UIBase* window = els.make<UIBase>("window");
    UIPopupMenu* menu = els.make<UIPopupMenu>("context");
    UIMenuItem* quit = item(els, "Quit", menu);
    UIMenuItem* sep = item(els, "sep", menu);
    UIMenuItem* close = item(els, "Close", menu);
    UIMenuItem* more = item(els, "More", menu);
    UIMenuItem* inner = item(els, "Inner", more->getChildContainer());
    // Shortcuts, the check box, the separator and the native flag are set before
    // postConstructorChildsDone, after which the native menu is there to read.
    quit->setShortcut(UIShortcut(t("ctrl+q")));
    close->setShortcut(UIShortcut(t("alt+f4")));
    close->setCheckbox(true);
    sep->setSeparator(true);
    menu->setSysMenu(true);
    menu->postConstructorChildsDone();

    RecordingMenus::Object* m = RecordingMenus::o(menu->getSysMenuHandle());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->title, "context");
    // An assertion, because the lines below index the entries up to 3.
    ASSERT_EQ(m->items.size(), 4u);
    EXPECT_TRUE(m->items[1]->separator);
    // Neither a separator nor an entry that opens a submenu gets a click action. Ordinary entries
    // do.
    EXPECT_FALSE(m->items[1]->action);
    EXPECT_TRUE(m->items[0]->action);
    // The letter goes out in lower case although the shortcut stores 'Q'. The modifier travels
    // separately in the mask.
    EXPECT_EQ(m->items[0]->character, (unsigned)'q');
    EXPECT_EQ(m->items[0]->mask, (unsigned)UISysKeyMask::Ctrl);
    // A function key is passed as a character code above the ASCII range, with the Function flag
    // set beside Alt.
    EXPECT_EQ(m->items[2]->character, 63239u);
    EXPECT_EQ(m->items[2]->mask, (unsigned)(UISysKeyMask::Function | UISysKeyMask::Alt));
    ASSERT_NE(m->items[3]->submenu, nullptr);
    EXPECT_FALSE(m->items[3]->action);
    EXPECT_EQ(m->items[3]->submenu->items.size(), 1u);
    // The tag is the link back from a native entry to its element, and the click callback below
    // finds the item through it.
    EXPECT_EQ(m->items[3]->submenu->items[0]->tag, UISystem::tagOf(inner));

    // Renaming reaches the native item and the submenu title.
    more->setCaption(t("Further"));
    EXPECT_EQ(m->items[3]->title, "Further");
    EXPECT_EQ(m->items[3]->submenu->title, "Further");
    // Disabling an item with a submenu disables its entries; the element's own flag stays.
    more->setEnabled(false);
    EXPECT_FALSE(m->items[3]->submenu->items[0]->enabled);
    EXPECT_TRUE(more->isEnabled());

    // Selecting the native check-box entry toggles element and native mark.
    ClickCount c;
    UISystem::onMenuClickEvent().add(&c, &ClickCount::on);
    // Called with the tag, as a native selection would do. The mark must change on both sides, and
    // the shared click event must name the element as sender.
    UISystem::menuClickCallback(m->items[2]->tag);
    EXPECT_TRUE(close->isChecked());
    EXPECT_TRUE(m->items[2]->state);
    EXPECT_EQ(c.count, 1);
    EXPECT_EQ(c.last, close);
    // A tag of 0 stands for no item, so nothing is clicked.
    UISystem::menuClickCallback(std::uintptr_t(0));
    EXPECT_EQ(c.count, 1);

    // A native popup replaces the element popup.
    menu->popup(CIPoint<int>(5, 6), window);
    EXPECT_EQ(native.popups, (std::vector<std::string>{"context window 5 6"}));
    EXPECT_FALSE(menu->isVisible());
    // The element menu was never attached to the window, which an element popup would have done.
    EXPECT_EQ(menu->getParent(), nullptr);

    // A tag whose item is gone clicks nothing.
    UIMenuItem* gone = new UIMenuItem();
    // The tag is taken while the item lives and used after its deletion. The callback must
    // recognise from the value alone that no such item is left, without reading through it.
    const std::uintptr_t stale = UISystem::tagOf(gone);
    delete gone;
    UISystem::menuClickCallback(stale);
    EXPECT_EQ(c.count, 1);
}

// With the second argument true, the top entries of the popup go onto the native bar. There they
// only open their submenus, so the action sits on "Open" and not on "File".
TEST_F(NativeMenus, MainMenuEntriesAreSubmenuTitles) {
    Elements els;
    UIPopupMenu* menu = els.make<UIPopupMenu>("main");
    UIMenuItem* file = item(els, "File", menu);
    item(els, "Open", file->getChildContainer());
    UISystem::createMenu(menu, true);
    ASSERT_EQ(native.bar.items.size(), 1u);
    EXPECT_FALSE(native.bar.items[0]->action);
    ASSERT_NE(native.bar.items[0]->submenu, nullptr);
    EXPECT_TRUE(native.bar.items[0]->submenu->items[0]->action);
    // Counts the item together with its entry: "File" and "Open".
    EXPECT_EQ(file->getSysMenuItemCount(), 2);
}

// Runs with the platform's own back end. A native menu is asked for in two ways, by the flag and
// by createMenu, and both give null, so popup falls back to elements in the window.
TEST(LinuxMenus, NoNativeMenuSoPopupsStayElements) {
    Elements els;
    UIBase* window = els.make<UIBase>("window");
    window->setSize(200, 200);
    UIPopupMenu* menu = els.make<UIPopupMenu>("context");
    item(els, "Quit", menu);
    menu->setSysMenu(true);
    menu->postConstructorChildsDone();
    EXPECT_EQ(menu->getSysMenuHandle(), nullptr);
    EXPECT_EQ(UISystem::createMenu(menu, true), nullptr);
    menu->popup(CIPoint<int>(5, 6), window);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->getParent(), window);
    // The modifier names that shortcut texts use on this platform, which is why "Special" is shown
    // as "Super".
    EXPECT_EQ(s(UISystem::nameCTRL), "Ctrl");
    EXPECT_EQ(s(UISystem::nameSPECIAL), "Super");
}

}  // namespace

namespace {

// Key presses against the main menus: the first enabled entry with the same key
// and modifiers is clicked as a native selection would click it.
TEST(LinuxMenus, KeyEquivalentsClickEnabledMainMenuEntries) {
    // Only "bar" is marked as a main menu. "context" is there to show that the shortcuts of other
    // menus are not searched.
    ASSERT_TRUE(UI::buildUIFromText(nullptr, t("<skin>\n"
        "  <popup name=\"bar\" mainMenu=\"true\">\n"
        "    <item name=\"file\" caption=\"File\" shortcut=\"ctrl+f\">\n"
        "      <item name=\"save\" caption=\"Save\" shortcut=\"ctrl+s\"/>\n"
        "      <item name=\"sep\" separator=\"true\" shortcut=\"ctrl+p\"/>\n"
        "      <item name=\"grid\" caption=\"Grid\" checkbox=\"true\" shortcut=\"ctrl+shift+g\"/>\n"
        "      <item name=\"recent\" caption=\"Recent\" shortcut=\"ctrl+r\"><item name=\"last\" shortcut=\"f5\"/></item>\n"
        "      <item name=\"erase\" caption=\"Erase\" shortcut=\"ctrl+e\"/>\n"
        "      <item name=\"again\" caption=\"Save again\" shortcut=\"ctrl+s\"/>\n"
        "    </item>\n"
        "  </popup>\n"
        "  <popup name=\"context\" sysMenu=\"true\"><item name=\"cut\" shortcut=\"ctrl+x\"/></popup>\n"
        "</skin>")));
    // Gives null when the name is unknown or belongs to something other than a menu item.
    auto find = [](const char* name) { return dynamic_cast<UIMenuItem*>(UI::findUI(t(name), true)); };
    UIMenuItem* grid = find("grid");
    ASSERT_TRUE(find("save") && grid && find("last") && find("erase") && find("cut"));
    find("erase")->setEnabled(false);
    // The disabled state is kept apart from the element's flag, so the key search has to ask
    // UISystem and not the item.
    EXPECT_FALSE(UISystem::isMenuItemEnabled(find("erase")));
    EXPECT_TRUE(find("erase")->isEnabled());   // the element's own flag stays

    ClickCount global;
    UISystem::onMenuClickEvent().add(&global, &ClickCount::on);
    // The listeners keep addresses of the map's values. A std::map does not move its entries when
    // others are added, so those addresses stay valid while the loop below fills it.
    std::map<UIBase*, ClickCount> own;
    for (const char* n : {"file", "save", "sep", "grid", "recent", "last", "erase", "again", "cut"})
        find(n)->onClick.add(&own[find(n)], &ClickCount::on);

    // Modifiers must match exactly, with none missing and none extra. Function keys are numbered
    // in sequence, so KeyF1 + 4 is F5, the shortcut of "last".
    struct Case {
        UIShortcut pressed;
        const char* clicked;   // null: the press is not taken
    } cases[] = {
        {UIShortcut('S', true, false, false, false), "save"},   // the first of two equal shortcuts
        {UIShortcut('G', true, false, true, false), "grid"},
        {UIShortcut((char)UIShortcut::KeyF1 + 4, false, false, false, false), "last"},   // in a nested submenu
        {UIShortcut('S', true, false, true, false), nullptr},   // an extra modifier
        {UIShortcut('S', false, false, false, true), nullptr},  // Super is not Control
        {UIShortcut('S', false, false, false, false), nullptr},
        {UIShortcut('E', true, false, false, false), nullptr},  // disabled
        {UIShortcut('F', true, false, false, false), nullptr},  // a title of the bar
        {UIShortcut('R', true, false, false, false), nullptr},  // leads to a submenu
        {UIShortcut('P', true, false, false, false), nullptr},  // a separator
        {UIShortcut('X', true, false, false, false), nullptr},  // a context menu holds no key equivalents
        {UIShortcut(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clicked ? c.clicked : "none");
        // Each row is judged by the change in the count, so it does not depend on how many clicks
        // came before.
        const int before = global.count;
        // The result tells whether the press was taken. A press that matches nothing must return
        // false and also click nothing.
        EXPECT_EQ(UISystem::performKeyEquivalent(c.pressed), c.clicked != nullptr);
        EXPECT_EQ(global.count, before + (c.clicked ? 1 : 0));
        // After a press that is not taken, last still holds the sender of an earlier click, so it
        // is compared only when a click is expected.
        if (c.clicked) {
            EXPECT_EQ(global.last, find(c.clicked));
        }
    }
    for (const char* n : {"save", "grid", "last"}) EXPECT_EQ(own[find(n)].count, 1) << n;
    // "again" has the same shortcut as "save" but stays at 0, because the search ends at the first
    // match.
    for (const char* n : {"file", "sep", "recent", "erase", "again", "cut"}) EXPECT_EQ(own[find(n)].count, 0) << n;
    EXPECT_TRUE(grid->isChecked());   // a check box toggles as on a click

    // Enabling the entry is enough to make the same key work, so the earlier refusal came from its
    // disabled state alone.
    find("erase")->setEnabled(true);
    EXPECT_TRUE(UISystem::performKeyEquivalent(UIShortcut('E', true, false, false, false)));
    EXPECT_EQ(own[find("erase")].count, 1);

    // Once the bar is gone nothing is taken.
    UI::destroyAll();
    EXPECT_FALSE(UISystem::performKeyEquivalent(UIShortcut('S', true, false, false, false)));
    // The shared event would otherwise keep the address of the local counter after the test ends.
    UISystem::onMenuClickEvent().clear();
}

}  // namespace
