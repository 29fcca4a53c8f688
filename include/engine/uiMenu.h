// Menus as element trees: UIMenuContainer, a vertical list of UIMenuItems;
// every item owns a hidden container for its submenu, so nested "item"
// elements of a skin make a whole hierarchy. UIPopupMenu ("popup") is the root
// of such a tree: it pops up at a point of a window, or is mirrored as a native
// menu through UISystem (uiSysMenu.h). UIShortcut is a key with modifiers,
// parsed from text such as "ctrl+shift+s". Main thread only.
#pragma once

#include "ciArray.h"
#include "ciFontMap.h"
#include "ciPoint.h"
#include "ciString.h"
#include "uiBase.h"
#include "uiFont.h"

namespace core {

class UIListLayout;

class UIShortcut {
public:
    // Key codes beside the upper-case characters.
    enum : unsigned char { KeyLeft = 28, KeyRight = 29, KeyUp = 30, KeyDown = 31, KeySpace = 32, KeyF1 = 112, KeyF12 = 123 };

    UIShortcut();
    explicit UIShortcut(const String& text);   // parse(text)
    // Stores the key and the flags; the display text stays empty until updateString().
    UIShortcut(char key, bool ctrl, bool alt, bool shift, bool special);

    // Modifier words and one key joined by "+"; empty parts are skipped, a part
    // the key byte cannot hold is logged and skipped.
    void parse(const String& text);
    // The set modifiers' names, then the key, joined by " + ".
    void updateString();
    void reset();
    bool validShortcut() const { return key != 0; }
    String asString() const { return text; }

    unsigned char getKey() const { return key; }
    bool isCtrl() const { return ctrl; }
    bool isAlt() const { return alt; }
    bool isShift() const { return shift; }
    bool isSpecial() const { return special; }
    // The same key and the same four modifiers (the display texts may differ).
    bool matches(const UIShortcut& other) const;

private:
    String text;
    unsigned char key;
    bool ctrl, alt, shift, special;
};

struct UIPopupEventParameters {
    UIPopupEventParameters(UIBase* sender = nullptr, CIPoint<int> position = CIPoint<int>())
        : sender(sender), position(position) {}
    UIBase* sender;          // the menu
    CIPoint<int> position;   // the requested point
};

class UIMenuContainer : public UIBase {
public:
    static UIBase* constructor() { return new UIMenuContainer(); }

    // Border on, entries stacked by a list layout, sized to them on every child change.
    UIMenuContainer();
    ~UIMenuContainer() override;

    void menuChildsChanged(UIChildEventParameters const& p);
    // Sizes itself to its entries, shifts back inside the top-level element when
    // it would overflow it (3 pixels inside its right and bottom edges), closes
    // the entries' submenus and shows itself.
    virtual void popup();
    // Entries first (last to first), so a submenu outside the container's box
    // is found; then the container itself when p is inside it.
    UIBase* elementAt(CIPoint<int>& p, bool inClient) override;
    void paint() override;
    // Width of the widest entry, sum of the entries' heights.
    void sizeToEntries();

protected:
    bool layoutEnabled;
    UIListLayout* listLayout;   // owned
};

class UIMenuItem : public UIBase, public UICaption {
public:
    static UIBase* constructor() { return new UIMenuItem(); }

    // 100 x 15, focus colour (0, 0.75, 0, 0.75), visible, with a hidden submenu container.
    UIMenuItem();
    ~UIMenuItem() override;

    bool isChecked() const { return checked; }
    void setChecked(bool on);
    void setSeparator(bool on) { separator = on; }
    bool isSeparator() const { return separator; }
    void setRadioGroup(int group) { radioGroup = group; }
    int getRadioGroup() const { return radioGroup; }
    bool isRadioItem() const { return radioGroup >= 0; }
    void setCheckbox(bool on) { checkbox = on; }
    bool isCheckbox() const { return checkbox; }
    void setIndent(int v) { indent = v; }
    int getIndent() const { return indent; }
    UIMenuContainer* getSubmenu() const { return submenu; }
    bool hasSubmenu() const;
    void setImage(const String& file) { imageFilename = file; }
    String getImageFilename() const { return imageFilename; }
    bool hasImage() const { return !imageFilename.isEmpty(); }
    void setShortcut(const UIShortcut& s);
    UIShortcut getShortcut() const { return shortcut; }
    String getShortcutText() const { return shortcutText.getText(); }
    void addSysMenuItem(void* native) { sysMenuItems.append(native); }
    void* getSysMenuItem(int index) const;   // null outside the list
    int getSysMenuItemCount() const { return sysMenuItems.count(); }

    void setCaption(const String& text) override;
    // Native items only: the element's own enabled flag is kept.
    void setEnabled(bool on) override;
    // Checks a radio item, toggles a check box, raises the process-wide menu
    // click and then onClick. A press runs it once (from mouseDown).
    void click() override;
    void popup();
    void popdown();
    void gotDeselected() override { popdown(); }

    // Caption, check mark column, shortcut text and indent, measured with the
    // item's font (an estimate per character when no font is found).
    int getPreferredWidth() override;
    int getPreferredHeight() override;
    void mouseEnter(int, int) override {}
    void updateFontMap() {}
    void mouseDown(int button, int x, int y) override;
    void sendMessage(UIMessage msg, void* record) override;
    // A visible submenu with entries is tried first, even outside the item's box.
    UIBase* elementAt(CIPoint<int>& p, bool inClient) override;
    UIBase* getChildContainer() override { return submenu; }
    void paint() override;
    // "separator", "checked", "radioGroup", "checkbox", "shortcut", "image",
    // then UIBase's and UICaption's keys.
    bool setParam(const String& name, const String& value) override;

    static constexpr int kSeparatorHeight = 15;
    // Pixels right of the shortcut text.
    static constexpr int kRightMargin = 10;

private:
    void runClick();

    CIFontMap shortcutText;
    String imageFilename;
    UIShortcut shortcut;
    UIMenuContainer* submenu;   // owned (a child of the item)
    int radioGroup;
    int indent;
    bool checked, separator, checkbox;
    bool pressing;              // a press message is being handled
    CIArray<void*> sysMenuItems;   // native objects, owned by the native menus
};

class UIPopupMenu : public UIMenuContainer {
public:
    static UIBase* constructor() { return new UIPopupMenu(); }

    UIPopupMenu();   // invisible
    ~UIPopupMenu() override;

    bool isPopupMenu() override { return true; }
    void popupAt(CIPoint<int> position, UIBase* window) override { popup(position, window); }
    // The native context menu when one was built; else the element menu as a
    // child of window, focused, in front, at position (window coordinates).
    void popup(CIPoint<int> position, UIBase* window);
    using UIMenuContainer::popup;
    void focusChanged(UIBase* focused) override;
    void closeContainingMenu() override;
    void buildSysMenu();
    void postConstructorChildsDone() override;
    // "mainMenu", "sysMenu", "autoBuild", then UIBase's keys.
    bool setParam(const String& name, const String& value) override;

    bool isMainMenu() const { return mainMenu; }
    bool isSysMenu() const { return sysMenu; }
    void setSysMenu(bool on) { sysMenu = on; }
    bool isAutoBuild() const { return autoBuild; }
    void* getSysMenuHandle() const { return sysMenuHandle; }

    CIEventBase<UIPopupEventParameters> onPopup;

private:
    bool mainMenu;
    bool sysMenu;
    bool autoBuild;
    void* sysMenuHandle;   // owned by the native menu layer
};

}  // namespace core
