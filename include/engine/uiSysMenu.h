// UISystem: mirrors menu element trees (uiMenu.h) as native menus - the
// application's menu bar, context menus, submenus, check marks, enabled
// states, captions, images and key equivalents - and turns a native selection
// back into the item's click(). The tree logic is neutral; the native objects
// come from a UISysMenuBackend. The platform's back end (Linux: none of these
// exist, every call answers "no menu", so menus stay element popups) is used
// unless another one is installed. The main menus' key equivalents are matched
// here, so shortcuts work with or without a native menu bar. Main thread only.
#pragma once

#include <cstdint>

#include "ciEvent.h"
#include "ciString.h"
#include "uiBase.h"

namespace core {

class UIMenuContainer;
class UIMenuItem;
class UIShortcut;

// Key-equivalent modifier bits handed to the back end.
namespace UISysKeyMask {
enum : unsigned {
    Shift = 0x20000,
    Special = 0x40000,
    Alt = 0x80000,
    Ctrl = 0x100000,
    Function = 0x800000   // the character is one of the function-key characters
};
}

// The native operations. Objects are opaque, made and owned by the back end.
class UISysMenuBackend {
public:
    virtual ~UISysMenuBackend() {}
    // The application's menu bar with automatic enabling off; null when there is none.
    virtual void* mainMenu() = 0;
    // A new empty menu with automatic enabling off; null when native menus do not exist.
    virtual void* newMenu(const String& title) = 0;
    // A new item (a separator ignores the title); null when it cannot be made.
    virtual void* newItem(const String& title, bool separator) = 0;
    virtual void addItem(void* menu, void* item) = 0;
    virtual void setTag(void* item, std::uintptr_t tag) = 0;
    virtual void setClickAction(void* item) = 0;   // selecting it calls UISystem::menuClickCallback(tag)
    virtual void setSubmenu(void* item, void* menu) = 0;
    virtual void setState(void* item, bool on) = 0;
    virtual void setEnabled(void* item, bool on) = 0;
    virtual void setTitle(void* object, const String& title) = 0;   // item or menu
    virtual bool isMenu(void* object) = 0;
    // False when the file cannot be read (the item stays without image).
    virtual bool setImage(void* item, const String& file, int width, int height) = 0;
    virtual void setKeyEquivalent(void* item, unsigned character, unsigned mask) = 0;
    // Shows menu as a context menu at window point (x, y), top-left origin.
    virtual void popUp(void* menu, UIBase* window, int x, int y) = 0;
};

class UISystem {
public:
    static void* createMenu(UIMenuContainer* menu, bool mainMenu);
    static void createChildMenus(void* nativeMenu, UIMenuContainer* menu, bool mainMenu);
    static void createSubMenu(void* nativeItem, UIMenuItem* item);
    static void popupMenu(UIBase* window, void* nativeMenu, int x, int y);
    static void checkMenuItem(UIMenuItem* item, bool on);
    static void enableMenuItem(UIMenuItem* item, bool on);
    static void setMenuItemCaption(UIMenuItem* item, const String& caption);
    // A native selection: tag 0, or a tag naming no live item, does nothing.
    static void menuClickCallback(std::uintptr_t tag);
    // Raises onMenuClickEvent with the item (null raises nothing).
    static void menuClickCallback(UIMenuItem* item);

    // The key equivalent of a valid shortcut: false for an invalid one.
    static bool keyEquivalent(const UIShortcut& shortcut, unsigned& character, unsigned& mask);
    static std::uintptr_t tagOf(UIMenuItem* item) { return reinterpret_cast<std::uintptr_t>(item); }

    // Items register themselves while they live, so a stale tag is refused.
    static void itemCreated(UIMenuItem* item);
    static void itemDestroyed(UIMenuItem* item);
    // A container going away leaves the main menus.
    static void menuDestroyed(UIMenuContainer* menu);

    // A key press offered to the main menus first, as a menu bar takes its key
    // equivalents: the first enabled entry (in menu order, below the bar's
    // titles) whose shortcut matches `pressed` is clicked, and true says the
    // press was taken. Works with or without native menus: the containers given
    // to createMenu(menu, true) and the enabled states given to enableMenuItem
    // are kept here.
    static bool performKeyEquivalent(const UIShortcut& pressed);
    // The state enableMenuItem last gave the entry (true until then).
    static bool isMenuItemEnabled(UIMenuItem* item);

    // The installed back end, else the platform's (never null).
    static UISysMenuBackend* getBackend();
    // Not owned; null goes back to the platform's.
    static void setBackend(UISysMenuBackend* backend);
    // Made on first use by the platform folder, kept for the life of the process.
    static UISysMenuBackend* platformBackend();

    static CIEventBase<UIEventParameters>& onMenuClickEvent();

    // Display names of the shortcut modifiers ctrl, alt, shift and special: on
    // Linux the Control, Alt, Shift and Super keys.
    static const String nameCTRL;
    static const String nameALT;
    static const String nameSHIFT;
    static const String nameSPECIAL;

private:
    static UISysMenuBackend* backend;   // not owned
};

}  // namespace core
