// UIBase: element messages, preview routing, hit testing, focus, drops and
// moving or resizing the window by dragging an element.
#include "uiBase.h"

#include "ciPlatform.h"

namespace core {

// Head of a list of live guards, linked through outer. Each guard is a stack local, so the newest
// sits first and nested messages to one element each keep their own entry.
UIBase::DestroyGuard* UIBase::guards = nullptr;

UIBase::DestroyGuard::DestroyGuard(UIBase* e) : element(e), alive(true), outer(UIBase::guards) {
    UIBase::guards = this;
}

// Unlinking just restores outer, which holds only while guards end in reverse order of creation;
// keep them as locals.
UIBase::DestroyGuard::~DestroyGuard() { UIBase::guards = outer; }

void UIBase::markDestroyed(UIBase* e) {
    // The walk goes through the whole list, since several nested calls may be watching the same
    // element.
    for (DestroyGuard* g = guards; g; g = g->outer)
        if (g->element == e) g->alive = false;
}

void UIBase::gotFocus() { onGotFocus(UIEventParameters(this)); }

void UIBase::lostFocus() { onLostFocus(UIEventParameters(this)); }

void UIBase::click() { onClick(UIEventParameters(this)); }

bool UIBase::dropEvent(CIArray<String>& files, int x, int y) {
    UIDropEventParameters p(this, files, x, y);
    // A drop counts as taken only if onDrop returns true and the handler leaves accept set.
    if (!onDrop(p)) return false;
    return p.accept;
}

bool UIBase::acceptDrop(int x, int y) {
    UIDragEventParameters p(this, x, y);
    if (!onDrag(p)) return false;
    return p.accept;
}

void UIBase::sendMessage(UIMessage msg, void* record) {
    if (!record) return;
    // Any handler below may delete this element, so after a callback the guard is tested before a
    // member is touched again.
    DestroyGuard guard(this);
    UIMouseMessage* m = static_cast<UIMouseMessage*>(record);
    // Both casts are made up front, but only the one matching msg may be read; for Text the record
    // is a String.
    UIKeyMessage* k = static_cast<UIKeyMessage*>(record);
    switch (msg) {
        case UIMessageCode::MouseDown: {
            pressPoint = CIPoint<int>(m->x, m->y);
            if (canResizeWindowFlag) {
                // Resizing measures from the cursor position, with the window's size at the press
                // as its base.
                pressPoint = CISystem::getSystem()->getCursorPos();
                if (UIBase* w = getContainingSysWindowOrWindow()) pressSize = CIPoint<int>(w->getWidth(), w->getHeight());
            }
            // Moving needs the offset of the press inside the window, which moveSysWindow
            // subtracts from the cursor.
            if (canMoveWindowFlag) pressPoint = clientToWindow(pressPoint);
            if (UIBase* w = getContainingWindow())
                if (w->parent) w->parent->bringToFront(w);
            if (canFocusFlag) setFocus(this);
            if (guard.destroyed()) return;
            down = true;
            // With a popup menu, button 2 opens it in place of mouseDown, yet onMouseDown and
            // click still follow.
            if (m->button == 2 && popupMenu)
                popupMenu->popupAt(clientToWindow(CIPoint<int>(m->x, m->y)), getContainingSysWindow());
            else
                mouseDown(m->button, m->x, m->y);
            if (guard.destroyed()) return;
            onMouseDown(UIMouseEventParameters(this, m->button, m->x, m->y));
            if (guard.destroyed()) return;
            // The click fires on the press, not the release, and after onMouseDown, whose handlers
            // therefore still see the state from before the click.
            click();
            break;
        }
        case UIMessageCode::MouseDrag:
            if (canMoveWindowFlag && m->button == 1) moveSysWindow(m->x, m->y);
            if (canResizeWindowFlag && m->button == 1) resizeSysWindow(m->x, m->y);
            if (guard.destroyed()) return;
            mouseMove(m->button, m->x, m->y);
            if (guard.destroyed()) return;
            onMouseMove(UIMouseEventParameters(this, m->button, m->x, m->y));
            break;
        case UIMessageCode::MouseUp:
            mouseUp(m->button, m->x, m->y);
            if (guard.destroyed()) return;
            onMouseUp(UIMouseEventParameters(this, m->button, m->x, m->y));
            if (guard.destroyed()) return;
            // Cleared last, so mouseUp and onMouseUp still find the element down.
            down = false;
            break;
        case UIMessageCode::MouseEnter:
            hover = true;
            if (parent) parent->setSelected(this);
            if (guard.destroyed()) return;
            mouseEnter(m->x, m->y);
            if (guard.destroyed()) return;
            onMouseEnter(UIMouseEventParameters(this, 0, m->x, m->y));
            break;
        case UIMessageCode::MouseLeave:
            hover = false;
            setSelected(nullptr);
            if (guard.destroyed()) return;
            mouseLeave(m->x, m->y);
            if (guard.destroyed()) return;
            onMouseLeave(UIMouseEventParameters(this, 0, m->x, m->y));
            break;
        case UIMessageCode::KeyDown:
            keyDown(k->modifiers, k->key);
            if (guard.destroyed()) return;
            onKeyDown(UIKeyEventParameters(this, k->modifiers, k->key));
            break;
        case UIMessageCode::KeyUp:
            keyUp(k->modifiers, k->key);
            if (guard.destroyed()) return;
            onKeyUp(UIKeyEventParameters(this, k->modifiers, k->key));
            break;
        case UIMessageCode::Text:
            keyTranslated(*static_cast<String*>(record));
            break;
        case UIMessageCode::PassiveMove:
            passiveMouseMove(m->button, m->x, m->y);
            if (guard.destroyed()) return;
            onPassiveMouseMove(UIMouseEventParameters(this, m->button, m->x, m->y));
            break;
        case UIMessageCode::Wheel:
            mouseWheel(m->wheelX, m->wheelY);
            break;
        default:
            break;
    }
    if (guard.destroyed()) return;
    // Enter, leave and passive moves stop here, even if an ancestor has asked to preview them.
    if (msg != UIMessageCode::MouseEnter && msg != UIMessageCode::MouseLeave && msg != UIMessageCode::PassiveMove)
        previewMessageForParent(msg, record);
}

void UIBase::setPreviewMessage(UIMessage msg, bool on) {
    // The code is an array index, so one out of range is ignored here and reads as false in
    // isPreviewingMessage.
    if (msg >= 0 && msg < UIMessageCode::Count) previewMessage[msg] = on;
}

bool UIBase::isPreviewingMessage(UIMessage msg) const {
    return msg >= 0 && msg < UIMessageCode::Count && previewMessage[msg];
}

void UIBase::previewMessageForParent(UIMessage msg, void* record) {
    if (!record) return;
    // Only codes from MouseDown to MouseUp have their point converted; other records may not be
    // mouse messages at all.
    UIMouseMessage* m = (msg >= UIMessageCode::MouseDown && msg <= UIMessageCode::MouseUp)
                            ? static_cast<UIMouseMessage*>(record)
                            : nullptr;
    for (UIBase* e = this; e; e = e->parent) {
        if (e != this && e->isPreviewingMessage(msg)) {
            // Only the nearest previewing ancestor is called here. Its own sendMessage ends in
            // this function again, which carries the message further up. The record is shared, so
            // its point stays in that ancestor's coordinates afterwards.
            e->sendMessage(msg, record);
            return;
        }
        // The point moves into the next ancestor's client coordinates the way
        // the element itself converts (an in-scene window has its title bar).
        if (m) {
            CIPoint<int> p(m->x, m->y);
            e->convertFromClient(p);
            m->x = p.x;
            m->y = p.y;
        }
    }
}

void UIBase::sendMessageToChilds(UIMessage msg, void* record) {
    DestroyGuard guard(this);
    // The count is read afresh on each pass because a handler may change the list.
    for (int i = 0; i < childs.count(); ++i) {
        childs[i]->sendMessage(msg, record);
        if (guard.destroyed()) return;
    }
}

UIBase* UIBase::elementAt(CIPoint<int>& p, bool inClient) {
    if (!isVisible()) return nullptr;
    // A miss returns before p is converted, so the next sibling tests the same point. After a hit,
    // p is left in the client coordinates of the element returned.
    if (!getSelectionRect(!inClient).contains(p)) return nullptr;
    convertToClient(p);
    // Going backwards lets the last child win where siblings overlap.
    for (int i = childs.count() - 1; i >= 0; --i)
        if (UIBase* hit = childs[i]->elementAt(p, false)) return hit;
    return this;
}

void UIBase::setFocus(UIBase* e) {
    DestroyGuard guard(e);
    // The old control is told first, while focusedControl still names it. If its handler destroys
    // e, the focus becomes null. Focusing the current control again sends it both lostFocus and
    // gotFocus.
    if (UIBase* previous = focusedControl) previous->lostFocus();
    if (guard.destroyed()) e = nullptr;
    focusedControl = e;
    if (focusEventControl) focusEventControl->focusChanged(e);
    if (e && !guard.destroyed()) e->gotFocus();
}

void UIBase::moveSysWindow(int, int) {
    UIBase* w = getContainingSysWindowOrWindow();
    if (!w || !w->isSysWindow()) return;
    // The message point is relative to the element, which moves along with the window, so the
    // cursor is used instead. Pressed at (10, 5) in the window with the cursor now at (300, 200),
    // the window goes to (290, 195).
    const CIPoint<int> cursor = CISystem::getSystem()->getCursorPos();
    w->setPosition(cursor.x - pressPoint.x, cursor.y - pressPoint.y);
}

void UIBase::resizeSysWindow(int, int) {
    UIBase* w = getContainingSysWindowOrWindow();
    if (!w) return;
    const CIPoint<int> cursor = CISystem::getSystem()->getCursorPos();
    // The size is always worked out from the press, so drag steps do not add up errors. A 400 by
    // 300 window pressed at (500, 400) and dragged to (520, 390) becomes 420 by 290.
    w->setSize(pressSize.x + cursor.x - pressPoint.x, pressSize.y + cursor.y - pressPoint.y, true);
}

}  // namespace core
