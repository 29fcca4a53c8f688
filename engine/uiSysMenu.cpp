// Native menus: the element tree mirrored through the installed back end.
#include "uiSysMenu.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "uiMenu.h"

namespace core {

const String UISystem::nameCTRL("Ctrl");
const String UISystem::nameALT("Alt");
const String UISystem::nameSHIFT("Shift");
const String UISystem::nameSPECIAL("Super");

// Null selects the platform's own back end in getBackend.
UISysMenuBackend* UISystem::backend = nullptr;

namespace {

// Native items carry the address of their entry as a tag. This set tells whether such an address
// still belongs to an existing entry. It is never freed, so items destroyed at program exit can
// still remove themselves.
std::unordered_set<UIMenuItem*>& liveItems() {
    static auto* items = new std::unordered_set<UIMenuItem*>();
    return *items;
}

UIMenuItem* entryAt(UIMenuContainer* menu, int i) { return dynamic_cast<UIMenuItem*>(menu->getChild(i)); }

// The containers handed over as the application's menu bar, in that order.
std::vector<UIMenuContainer*>& mainMenus() {
    static auto* menus = new std::vector<UIMenuContainer*>();
    return *menus;
}

std::unordered_set<UIMenuItem*>& disabledItems() {
    static auto* items = new std::unordered_set<UIMenuItem*>();
    return *items;
}

// The entry a key equivalent selects: entries with submenu entries and the
// bar's own titles only lead further down, as in the native menus.
UIMenuItem* keyEquivalentEntry(UIMenuContainer* menu, const UIShortcut& pressed, bool bar) {
    for (int i = 0; i < menu->numChilds(); ++i) {
        UIMenuItem* entry = entryAt(menu, i);
        if (!entry || entry->isSeparator()) continue;
        if (entry->hasSubmenu()) {
            // Searched depth first, and the first match in menu order wins. A parent's enabled
            // state needs no check, because enableMenuItem marks the entries below it.
            if (UIMenuItem* found = keyEquivalentEntry(entry->getSubmenu(), pressed, false)) return found;
            continue;
        }
        if (bar || !entry->getShortcut().validShortcut()) continue;
        if (entry->getShortcut().matches(pressed) && !disabledItems().count(entry)) return entry;
    }
    return nullptr;
}

constexpr int kImageSize = 18;

}  // namespace

UISysMenuBackend* UISystem::getBackend() { return backend ? backend : platformBackend(); }

void UISystem::setBackend(UISysMenuBackend* b) { backend = b; }

CIEventBase<UIEventParameters>& UISystem::onMenuClickEvent() {
    static auto* event = new CIEventBase<UIEventParameters>();
    return *event;
}

void UISystem::itemCreated(UIMenuItem* item) { liveItems().insert(item); }
// Both sets are cleaned because a later item can get the same address, and would otherwise start
// out disabled.
void UISystem::itemDestroyed(UIMenuItem* item) {
    liveItems().erase(item);
    disabledItems().erase(item);
}

// Keeps performKeyEquivalent from walking a menu that is gone.
void UISystem::menuDestroyed(UIMenuContainer* menu) {
    std::vector<UIMenuContainer*>& menus = mainMenus();
    menus.erase(std::remove(menus.begin(), menus.end(), menu), menus.end());
}

bool UISystem::isMenuItemEnabled(UIMenuItem* item) { return !disabledItems().count(item); }

bool UISystem::performKeyEquivalent(const UIShortcut& pressed) {
    if (!pressed.validShortcut()) return false;
    for (UIMenuContainer* menu : mainMenus())
        if (UIMenuItem* entry = keyEquivalentEntry(menu, pressed, true)) {
            entry->click();   // as a native selection: checks, the menu-click event, onClick
            // Returns right after the click, so the list of menus is not used again once handlers
            // have run and perhaps changed it.
            return true;
        }
    return false;
}

// Splits a shortcut into a character and a modifier mask for the back end. For an invalid shortcut
// it returns false and leaves both outputs untouched.
bool UISystem::keyEquivalent(const UIShortcut& s, unsigned& character, unsigned& mask) {
    if (!s.validShortcut()) return false;
    const unsigned key = s.getKey();
    mask = 0;
    static const unsigned arrows[4] = {63234, 63235, 63232, 63233};   // left, right, up, down
    if (key >= UIShortcut::KeyLeft && key <= UIShortcut::KeyDown) {
        // Relies on the arrow key codes being consecutive in the order of the table. The function
        // keys are mapped by distance in the same way: F3 gives 2 + 63236 = 63238.
        character = arrows[key - UIShortcut::KeyLeft];
        mask |= UISysKeyMask::Function;
    } else if (key >= UIShortcut::KeyF1 && key <= UIShortcut::KeyF12) {
        character = key - UIShortcut::KeyF1 + 63236;
        mask |= UISysKeyMask::Function;
    } else if (key >= 'A' && key <= 'Z') {
        // Letters go out in lower case, and Shift is reported through the mask alone: S becomes s
        // whether or not Shift is part of the shortcut.
        character = key - 'A' + 'a';
    } else {
        character = key;   // space and the other characters as they are
    }
    if (s.isAlt()) mask |= UISysKeyMask::Alt;
    if (s.isSpecial()) mask |= UISysKeyMask::Special;
    if (s.isShift()) mask |= UISysKeyMask::Shift;
    if (s.isCtrl()) mask |= UISysKeyMask::Ctrl;
    return true;
}

void* UISystem::createMenu(UIMenuContainer* menu, bool mainMenu) {
    if (!menu) return nullptr;
    UISysMenuBackend* b = getBackend();
    // Registered once, however often it is passed in, and before the native menu is requested. Key
    // equivalents therefore work even if the back end returns no menu.
    if (mainMenu && std::find(mainMenus().begin(), mainMenus().end(), menu) == mainMenus().end())
        mainMenus().push_back(menu);
    void* native = mainMenu ? b->mainMenu() : b->newMenu(menu->getName());
    if (native) createChildMenus(native, menu, mainMenu);
    return native;
}

// Mirrors one level and recurses through createSubMenu. Children that are not menu items, and
// items the back end declines to create, are skipped without stopping the rest.
void UISystem::createChildMenus(void* nativeMenu, UIMenuContainer* menu, bool mainMenu) {
    if (!nativeMenu || !menu) return;
    UISysMenuBackend* b = getBackend();
    for (int i = 0; i < menu->numChilds(); ++i) {
        UIMenuItem* entry = entryAt(menu, i);
        if (!entry) continue;
        void* item = b->newItem(entry->getCaption(), entry->isSeparator());
        if (!item) continue;
        b->setTag(item, tagOf(entry));
        if (!entry->isSeparator()) {
            // Every entry of the menu bar gets a submenu, even one with nothing below it, so click
            // actions are set only on entries further down.
            if (!entry->hasSubmenu() && !mainMenu) b->setClickAction(item);
            else createSubMenu(item, entry);
            if (entry->isChecked()) b->setState(item, true);
            if (entry->hasImage()) b->setImage(item, entry->getImageFilename(), kImageSize, kImageSize);
            unsigned character = 0, mask = 0;
            if (keyEquivalent(entry->getShortcut(), character, mask)) b->setKeyEquivalent(item, character, mask);
        }
        b->addItem(nativeMenu, item);
        // The entry collects a handle for each native item made from it. If it is mirrored into
        // several menus, later changes reach all of them.
        entry->addSysMenuItem(item);
    }
}

void UISystem::createSubMenu(void* nativeItem, UIMenuItem* item) {
    if (!nativeItem || !item) return;
    UISysMenuBackend* b = getBackend();
    void* sub = b->newMenu(item->getCaption());
    if (!sub) return;
    // The submenu's handle joins the item's in the same list. Code that changes a state must
    // therefore tell the two apart with isMenu, while a caption applies to both.
    item->addSysMenuItem(sub);
    createChildMenus(sub, item->getSubmenu(), false);
    b->setSubmenu(nativeItem, sub);
}

void UISystem::popupMenu(UIBase* window, void* nativeMenu, int x, int y) {
    if (nativeMenu) getBackend()->popUp(nativeMenu, window, x, y);
}

void UISystem::checkMenuItem(UIMenuItem* item, bool on) {
    if (!item) return;
    UISysMenuBackend* b = getBackend();
    // A check mark belongs to items, so the handles of submenus are passed over.
    for (int i = 0; i < item->getSysMenuItemCount(); ++i)
        if (!b->isMenu(item->getSysMenuItem(i))) b->setState(item->getSysMenuItem(i), on);
}

void UISystem::enableMenuItem(UIMenuItem* item, bool on) {
    if (!item) return;
    // An entry with a submenu is not marked itself; the change goes down to the entries at the
    // ends of the tree. Enabling it later also enables entries that had been disabled one by one.
    if (item->hasSubmenu()) {
        UIMenuContainer* sub = item->getSubmenu();
        for (int i = 0; i < sub->numChilds(); ++i)
            if (UIMenuItem* entry = entryAt(sub, i)) enableMenuItem(entry, on);
        return;
    }
    // Recorded apart from the native items, so performKeyEquivalent respects the state even for an
    // entry that has none.
    if (on) disabledItems().erase(item);
    else disabledItems().insert(item);
    UISysMenuBackend* b = getBackend();
    for (int i = 0; i < item->getSysMenuItemCount(); ++i)
        if (!b->isMenu(item->getSysMenuItem(i))) b->setEnabled(item->getSysMenuItem(i), on);
}

void UISystem::setMenuItemCaption(UIMenuItem* item, const String& caption) {
    if (!item) return;
    UISysMenuBackend* b = getBackend();
    // Submenus are included here, since their title was taken from the same caption.
    for (int i = 0; i < item->getSysMenuItemCount(); ++i) b->setTitle(item->getSysMenuItem(i), caption);
}

void UISystem::menuClickCallback(std::uintptr_t tag) {
    if (tag == 0) return;
    UIMenuItem* item = reinterpret_cast<UIMenuItem*>(tag);
    // The address is only compared, not followed, until it is found among the live items. A click
    // that arrives after its entry was destroyed is dropped.
    if (!liveItems().count(item)) return;
    item->click();
}

// Raises the shared event only; unlike the version taking a tag, it does not click the item.
void UISystem::menuClickCallback(UIMenuItem* item) {
    if (item) onMenuClickEvent()(UIEventParameters(item));
}

}  // namespace core
