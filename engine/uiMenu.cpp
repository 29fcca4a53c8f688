// Menus and shortcuts: element menus, their items and popups, and shortcut text.
#include "uiMenu.h"

#include <algorithm>

#include "ciLog.h"
#include "ciStream.h"
#include "uiLayout.h"
#include "uiStyle.h"
#include "uiSysMenu.h"

namespace core {

namespace {

// Builds menus as trees: a container stacks items as rows, each item owns a submenu container, and
// a popup is a container opened at a position. A press reaches UIMenuItem::mouseDown, which opens
// the submenu or runs the click and closes the menu. Rows report preferred widths, and
// sizeToEntries gives them all the widest one. Handlers may delete the menu they are called from,
// so DestroyGuard is asked before members are touched again. UISystem is told when items are
// created, changed or destroyed.
String keyword(const String& value) { return value.trimmed().lowerCase(); }
bool flag(const String& value) { return value.trimmed().toBool(); }

// Gives null for a child that is not a menu item; callers test for it.
UIMenuItem* asItem(UIBase* e) { return dynamic_cast<UIMenuItem*>(e); }

// Pixels a character takes when the item's font cannot be found.
constexpr int kCharWidthEstimate = 7;
// Left column (check mark, image) and the gap before the shortcut.
constexpr int kMarkColumn = 20;
constexpr int kShortcutGap = 20;

// Measures with a temporary font map that grows with its text. Without a font, "Open" counts as 4
// * 7 = 28 pixels.
int textWidth(CIFont* font, const String& text) {
    if (text.isEmpty()) return 0;
    if (!font) return text.getLength() * kCharWidthEstimate;
    CIFontMap map(font);
    map.setAutosizeHorizontal(true);
    map.setText(text);
    return map.getWidth();
}

}  // namespace

// --- UIShortcut

UIShortcut::UIShortcut() : key(0), ctrl(false), alt(false), shift(false), special(false) {}

UIShortcut::UIShortcut(const String& value) : UIShortcut() { parse(value); }

UIShortcut::UIShortcut(char k, bool c, bool a, bool s, bool sp)
    : key((unsigned char)k), ctrl(c), alt(a), shift(s), special(sp) {}

void UIShortcut::reset() {
    text = String();
    key = 0;
    ctrl = alt = shift = special = false;
}

// The display text is left out; only the key and the modifiers decide.
bool UIShortcut::matches(const UIShortcut& o) const {
    return key == o.key && ctrl == o.ctrl && alt == o.alt && shift == o.shift && special == o.special;
}

// Splits at '+', trims each part and ignores case. "Ctrl + f5" sets ctrl and the key KeyF1 + 4. If
// several parts name a key, the last one wins.
void UIShortcut::parse(const String& value) {
    reset();
    static const char* const named[] = {"left", "right", "up", "down", "space"};
    const CIArray<String> parts = value.tokenize('+');
    for (int i = 0; i < parts.count(); ++i) {
        const String part = keyword(parts[i]);
        if (part.isEmpty()) continue;
        if (part.compare("ctrl")) { ctrl = true; continue; }
        if (part.compare("alt")) { alt = true; continue; }
        if (part.compare("shift")) { shift = true; continue; }
        if (part.compare("special")) { special = true; continue; }
        bool known = false;
        for (int f = 1; f <= 12 && !known; ++f)
            if (part.compare(String("f") + String::number(f))) {
                key = (unsigned char)(KeyF1 + f - 1);
                known = true;
            }
        // The index in named is added to KeyLeft, so the array has to keep the order of the key
        // codes.
        for (int n = 0; n < 5 && !known; ++n)
            if (part.compare(named[n])) {
                key = (unsigned char)(KeyLeft + n);
                known = true;
            }
        if (known) continue;
        // Only the first character counts, so "delete" becomes the key D. A code of 128 or more is
        // replaced by '\0', which the range test below turns down.
        String first(part.charAt(0).value < 128 ? (char)part.charAt(0).value : '\0');
        first.toUpperCase();
        const unsigned long c = first.charAt(0).value;
        if (c <= 32 || c >= 127) {
            CILog::getDefaultLog()->info() << "[UI] Shortcut '" << value << "': key '" << part << "' ignored"
                                           << CILog::endl;
            continue;
        }
        key = (unsigned char)c;
    }
    updateString();
}

// Rebuilds the text from the parsed state, so the order is fixed: "f5+shift+ctrl" lists ctrl, then
// shift, then F5.
void UIShortcut::updateString() {
    CIArray<String> names;
    if (ctrl) names.append(UISystem::nameCTRL);
    if (alt) names.append(UISystem::nameALT);
    if (shift) names.append(UISystem::nameSHIFT);
    if (special) names.append(UISystem::nameSPECIAL);
    if (key >= KeyF1 && key <= KeyF12) names.append(String("F") + String::number((int)key - KeyF1 + 1));
    else if (key == KeyLeft) names.append(String("Left"));
    else if (key == KeyRight) names.append(String("Right"));
    else if (key == KeyUp) names.append(String("Up"));
    else if (key == KeyDown) names.append(String("Down"));
    else if (key == KeySpace) names.append(String("Space"));
    else if (key != 0) names.append(String((char)key));
    text = String();
    for (int i = 0; i < names.count(); ++i) {
        if (i) text += String(" + ");
        text += names[i];
    }
}

// --- UIMenuContainer

UIMenuContainer::UIMenuContainer() : layoutEnabled(true), listLayout(new UIListLayout()) {
    setBorder(true);
    setLayout(listLayout);
    onChildChanged.add(this, &UIMenuContainer::menuChildsChanged);
}

UIMenuContainer::~UIMenuContainer() {
    UISystem::menuDestroyed(this);
    // Detached before it is deleted, so the base class is not left with a dangling layout.
    setLayout(nullptr);
    delete listLayout;
}

// Takes the widest row and the sum of the heights, then widens the rows to match. Rows preferring
// 80 x 15 and 120 x 15 give a container of 120 x 30. Negative heights count as zero and the sum is
// capped.
void UIMenuContainer::sizeToEntries() {
    int w = 0, h = 0;
    for (int i = 0; i < numChilds(); ++i) {
        UIBase* c = getChild(i);
        w = std::max(w, c->getPreferredWidth());
        h = (int)std::min<long long>(kCoordinateLimit, (long long)h + std::max(0, c->getPreferredHeight()));
    }
    // Entries share the container's width, so every row is drawn whole.
    for (int i = 0; i < numChilds(); ++i)
        if (UIBase* c = getChild(i); c->getWidth() != w) c->setSize(w, c->getPreferredHeight(), true);
    setSize(w, h, true);
}

void UIMenuContainer::menuChildsChanged(UIChildEventParameters const& p) {
    // Resizing rows can raise this event again; the flag ends that recursion.
    if (!layoutEnabled) return;
    (void)p;   // every handler of the event already has the change
    layoutEnabled = false;
    sizeToEntries();
    layoutEnabled = true;
}

void UIMenuContainer::popup() {
    setSelected(nullptr);
    // Held off while the rows are resized, so that menuChildsChanged does not size the menu a
    // second time.
    layoutEnabled = false;
    sizeToEntries();
    calculateLayout();
    layoutEnabled = true;
    // An overflow is taken off the position in the parent's coordinates; the
    // menu never moves past the top-left corner of the top-level element.
    UIBase* top = getSuperParent();
    // A menu without a parent is its own top element and has nothing to be fitted into.
    if (top != this) {
        const CIPoint<int> p = getWorldPosition(false);
        // Keeps 3 pixels free at the edge. A menu 100 high at y = 550 in a top element 600 high
        // exceeds it by 650 - 597 = 53 and moves up by 53. The shift is limited to p.y, so a menu
        // that is too tall stops at the top.
        const long long overY = (long long)p.y + getHeight() - ((long long)top->getHeight() - 3);
        if (overY > 0) setTop(getTop() - (int)std::min<long long>(overY, std::max(0, p.y)));
        const long long overX = (long long)p.x + getWidth() - ((long long)top->getWidth() - 3);
        if (overX > 0) setLeft(getLeft() - (int)std::min<long long>(overX, std::max(0, p.x)));
    }
    // Submenus left open from the last use are closed before the menu shows.
    for (int i = 0; i < numChilds(); ++i)
        if (UIMenuItem* item = asItem(getChild(i))) item->popdown();
    show();
}

// On a hit p is changed to the client coordinates of the element returned; on a miss it gets its
// old value back.
UIBase* UIMenuContainer::elementAt(CIPoint<int>& p, bool inClient) {
    if (!isVisible()) return nullptr;
    const CIPoint<int> original = p;
    const bool inside = getSelectionRect(!inClient).contains(p);
    convertToClient(p);
    // An open submenu lies over the entries below its item: its entries go first.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = numChilds() - 1; i >= 0; --i) {
            UIMenuItem* entry = asItem(getChild(i));
            const bool open = entry && entry->hasSubmenu() && entry->getSubmenu()->isVisible();
            // Pass 0 asks the items with an open submenu, pass 1 the others, so each child is
            // asked in one pass only.
            if (open != (pass == 0)) continue;
            CIPoint<int> q = p;
            if (UIBase* hit = getChild(i)->elementAt(q, false)) {
                p = q;
                return hit;
            }
        }
    if (inside) return this;
    p = original;
    return nullptr;
}

void UIMenuContainer::paint() {
    if (UIStyle* s = getStyle()) s->drawElement(this);
}

// --- UIMenuItem

UIMenuItem::UIMenuItem()
    : submenu(new UIMenuContainer()), radioGroup(-1), indent(0), checked(false), separator(false), checkbox(false),
      pressing(false) {
    setSize(100, 15, false);
    setFocusColor(0, 0.75f, 0, 0.75f);
    visible = true;
    // The submenu exists from the start, hidden and without entries.
    submenu->hide();
    addChild(submenu);
    UISystem::itemCreated(this);
}

UIMenuItem::~UIMenuItem() {
    UISystem::itemDestroyed(this);
    delete submenu;
}

// The pointer is set for every item, so only entries tell whether there is a submenu to open.
bool UIMenuItem::hasSubmenu() const { return submenu->hasChilds(); }

void* UIMenuItem::getSysMenuItem(int index) const {
    return index >= 0 && index < sysMenuItems.count() ? sysMenuItems[index] : nullptr;
}

void UIMenuItem::setShortcut(const UIShortcut& s) {
    shortcut = s;
    shortcutText.setText(s.asString());
}

void UIMenuItem::setCaption(const String& text) {
    UICaption::setCaption(text);
    UISystem::setMenuItemCaption(this, text);
}

void UIMenuItem::setEnabled(bool on) { UISystem::enableMenuItem(this, on); }

void UIMenuItem::setChecked(bool on) {
    checked = on;
    // At most one item of a radio group under the same parent stays checked. The nested calls pass
    // false and so go no deeper. A negative group means the item is in none.
    if (on && radioGroup >= 0 && parent)
        for (int i = 0; i < parent->numChilds(); ++i) {
            UIMenuItem* other = asItem(parent->getChild(i));
            if (other && other != this && other->radioGroup == radioGroup) other->setChecked(false);
        }
    UISystem::checkMenuItem(this, on);
}

// The check mark changes first, so the callback and the click handlers see the new state. The
// callback may destroy the item, in which case the base click is skipped.
void UIMenuItem::runClick() {
    DestroyGuard guard(this);
    if (isRadioItem()) setChecked(true);
    else if (checkbox) setChecked(!checked);
    UISystem::menuClickCallback(this);
    if (!guard.destroyed()) UIBase::click();
}

void UIMenuItem::click() {
    // The press message clicks once itself (mouseDown) before the generic click.
    if (pressing) return;
    runClick();
}

void UIMenuItem::sendMessage(UIMessage msg, void* record) {
    if (msg != UIMessageCode::MouseDown) {
        UIBase::sendMessage(msg, record);
        return;
    }
    // While a press is passed on, pressing mutes click(), since mouseDown has run the click
    // already. The flag is reset only if the item outlived the handlers.
    DestroyGuard guard(this);
    pressing = true;
    UIBase::sendMessage(msg, record);
    if (!guard.destroyed()) pressing = false;
}

void UIMenuItem::popup() {
    if (!hasSubmenu()) return;
    // Opens at the item's right edge with 2 pixels of overlap; the submenu's popup() then shifts
    // it if it would run out of the top element.
    submenu->setPosition(getWidth() - 2, 0);
    submenu->popup();
}

void UIMenuItem::popdown() {
    if (hasSubmenu()) submenu->hide();
}

int UIMenuItem::getPreferredWidth() {
    // A separator asks for no width, so it never widens the menu; it is stretched to the common
    // width later.
    if (separator) return 0;
    CIFont* font = getCIFont();
    // Without a font, caption "Open" and shortcut text "F5" need 20 + 28 + 20 + 14 = 82 pixels,
    // plus the indent and kRightMargin.
    int w = indent + kMarkColumn + textWidth(font, getCaption()) + UIMenuItem::kRightMargin;
    if (shortcut.validShortcut()) w += kShortcutGap + textWidth(font, shortcut.asString());
    return std::min(w, (int)kCoordinateLimit);
}

int UIMenuItem::getPreferredHeight() { return separator ? kSeparatorHeight : getHeight(); }

void UIMenuItem::mouseDown(int, int, int) {
    // An item with entries only opens them: it is not clicked and the menu stays open.
    if (hasSubmenu()) {
        if (parent) parent->setSelected(this);
        popup();
        return;
    }
    if (separator) return;
    // The click and the loss of focus can each destroy the item, so the guard is asked after both
    // and the menu is closed last.
    DestroyGuard guard(this);
    runClick();
    if (guard.destroyed()) return;
    UIBase::setFocus(nullptr);
    if (guard.destroyed()) return;
    closeContainingMenu();
}

UIBase* UIMenuItem::elementAt(CIPoint<int>& p, bool inClient) {
    if (!isVisible()) return nullptr;
    const CIPoint<int> original = p;
    const bool inside = getSelectionRect(!inClient).contains(p);
    convertToClient(p);
    // The open submenu lies mostly outside the item's own rectangle, so it is asked even when the
    // point is not inside.
    if (hasSubmenu() && submenu->isVisible()) {
        CIPoint<int> q = p;
        if (UIBase* hit = submenu->elementAt(q, false)) {
            p = q;
            return hit;
        }
    }
    if (inside) return this;
    p = original;
    return nullptr;
}

void UIMenuItem::paint() {
    if (UIStyle* s = getStyle()) s->drawElement(this);
}

bool UIMenuItem::setParam(const String& name, const String& value) {
    const bool base = UIBase::setParam(name, value);
    const bool caption = UICaption::setParam(name, value);
    bool own = true;
    // The order of the keys counts: checked clears the rest of a radio group only if radioGroup
    // was set before it.
    if (name.compare("separator")) separator = flag(value);
    else if (name.compare("checked")) setChecked(flag(value));
    else if (name.compare("radioGroup")) radioGroup = value.trimmed().toInt(-1);
    else if (name.compare("checkbox")) checkbox = flag(value);
    else if (name.compare("shortcut")) setShortcut(UIShortcut(value));
    else if (name.compare("image")) setImage(CIFileSystem::parseFilename(String("./") + value.trimmed()));
    else own = false;
    // Keys such as separator or shortcut alter the row's preferred size, so the parent is told.
    if (own && parent) parent->childChanged(this);
    return base || caption || own;
}

// --- UIPopupMenu

UIPopupMenu::UIPopupMenu() : mainMenu(false), sysMenu(false), autoBuild(true), sysMenuHandle(nullptr) { visible = false; }

UIPopupMenu::~UIPopupMenu() {
    // focusEventControl is shared by all popups; left as it is, it would point to a destroyed
    // menu.
    if (focusEventControl == this) setFocusEvent(nullptr);
}

void UIPopupMenu::popup(CIPoint<int> position, UIBase* window) {
    DestroyGuard guard(this);
    // Runs before the menu is placed, so a handler can still change the entries, or destroy the
    // menu.
    onPopup(UIPopupEventParameters(this, position));
    if (guard.destroyed()) return;
    if (sysMenu && sysMenuHandle) {
        UISystem::popupMenu(window, sysMenuHandle, position.x, position.y);
        return;
    }
    // Moves the menu under the window it opens in. A window that is the menu or lies inside it is
    // left out, as that would close a loop in the tree.
    if (window && getParent() != window && !isSelfOrAncestorOf(window)) {
        if (UIBase* old = getParent()) old->removeChild(this);
        window->addChild(this);
    }
    // Focus moves before this menu registers as the listener, so the menu registered until now can
    // still react to the change.
    setFocus(this);
    if (guard.destroyed()) return;
    setFocusEvent(this);
    bringToFront();
    setPosition(position.x, position.y);
    // Comes after setPosition, because it corrects that position and needs the final parent.
    UIMenuContainer::popup();
}

void UIPopupMenu::focusChanged(UIBase* focused) {
    // Focus on the menu or one of its descendants keeps it open; focus elsewhere, or none, closes
    // it.
    if (focused && isSelfOrAncestorOf(focused)) return;
    hide();
    if (focusEventControl == this) setFocusEvent(nullptr);
}

void UIPopupMenu::closeContainingMenu() {
    hide();
    if (focusEventControl == this) setFocusEvent(nullptr);
}

void UIPopupMenu::buildSysMenu() { sysMenuHandle = UISystem::createMenu(this, false); }

void UIPopupMenu::postConstructorChildsDone() {
    UIMenuContainer::postConstructorChildsDone();
    // The children are complete at this point, so the system menus can be built from them. With
    // autoBuild off, buildSysMenu has to be called for the handle.
    if (!autoBuild) return;
    if (mainMenu) UISystem::createMenu(this, true);
    if (sysMenu) sysMenuHandle = UISystem::createMenu(this, false);
}

bool UIPopupMenu::setParam(const String& name, const String& value) {
    const bool base = UIBase::setParam(name, value);
    bool own = true;
    if (name.compare("mainMenu")) mainMenu = flag(value);
    else if (name.compare("sysMenu")) sysMenu = flag(value);
    else if (name.compare("autoBuild")) autoBuild = flag(value);
    else own = false;
    return base || own;
}

}  // namespace core
