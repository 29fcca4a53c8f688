// SYSWindowBase input: mouse, wheel, drag and drop, keys, typed text, the
// keyboard capture and window focus, turned into element messages.
#include "uiSysWindowBase.h"

namespace core {

// Turns platform input into element messages. Mouse points go through transformCoordinates, then
// this lookup finds the element below and rewrites the point into that element's coordinates.
// mouseCapture remembers the pressed element, so drags and the release reach it even when the
// pointer has left it. Keys and text go to the focused control, or to the window if there is none,
// and also edit captureText while capturing is set. A message can destroy the window, so a
// DestroyGuard is checked before members are used again.
UIBase* SYSWindowBase::elementAtWindowPoint(int& x, int& y) {
    CIPoint<int> p(x, y);
    UIBase* e = elementAt(p, false);
    x = p.x;
    y = p.y;
    return e;
}

// Mouse records of presses and releases are in the receiver's client
// coordinates; the window's own handlers get window coordinates.
void SYSWindowBase::handleMouseDown(int button, int x, int y) {
    transformCoordinates(x, y);
    // The lookup changes the point it is given, so it works on copies; mouseDown below still needs
    // the window coordinates.
    int cx = x, cy = y;
    UIBase* e = elementAtWindowPoint(cx, cy);
    mouseCapture = e;
    DestroyGuard self(this);
    if (e) {
        UIMouseMessage m = UIMouseMessage::at(button, cx, cy);
        e->sendMessage(UIMessageCode::MouseDown, &m);
        if (self.destroyed()) return;
    }
    // If the window itself was hit, it has already received the message, and a second call would
    // handle the press twice. A press that hits nothing also comes here.
    if (e != this) mouseDown(button, x, y);
    if (self.destroyed()) return;
    refresh();
}

void SYSWindowBase::handleMouseUp(int button, int x, int y) {
    transformCoordinates(x, y);
    DestroyGuard self(this);
    UIBase* capture = getMouseCapture();
    // The release goes to the pressed element while it is still down, wherever the pointer is.
    // Otherwise the element under the pointer gets it and becomes the new capture.
    if (capture && capture->isDown()) {
        const CIPoint<int> p = capture->windowToClient(CIPoint<int>(x, y));
        UIMouseMessage m = UIMouseMessage::at(button, p.x, p.y);
        capture->sendMessage(UIMessageCode::MouseUp, &m);
    } else {
        int cx = x, cy = y;
        capture = elementAtWindowPoint(cx, cy);
        mouseCapture = capture;
        if (capture) {
            UIMouseMessage m = UIMouseMessage::at(button, cx, cy);
            capture->sendMessage(UIMessageCode::MouseUp, &m);
        }
    }
    if (self.destroyed()) return;
    if (capture != this) mouseUp(button, x, y);
    if (self.destroyed()) return;
    refresh();
}

void SYSWindowBase::handleMouseMove(int button, int x, int y, bool passive) {
    transformCoordinates(x, y);
    DestroyGuard self(this);
    UIBase* capture = getMouseCapture();
    // A move that is not passive goes to the captured element as a drag, and the hover state stays
    // as it is.
    if (!passive && capture) {
        const CIPoint<int> p = capture->windowToClient(CIPoint<int>(x, y));
        UIMouseMessage m = UIMouseMessage::at(button, p.x, p.y);
        capture->sendMessage(UIMessageCode::MouseDrag, &m);
        if (self.destroyed()) return;
        if (capture != this) mouseMove(button, x, y);
        if (self.destroyed()) return;
        refresh();
        return;
    }
    int cx = x, cy = y;
    UIBase* e = elementAtWindowPoint(cx, cy);
    // Enter, leave and passive move records carry window coordinates, unlike the drag record
    // above.
    UIMouseMessage m = UIMouseMessage::at(button, x, y);
    UIBase* hover = getHoverElement();
    if (e != hover) {
        // Stored before the messages go out, so a handler that causes another move compares
        // against the new element.
        hoverElement = e;
        // The leave handler may destroy the element about to be entered, so that element is
        // watched as well as the window.
        DestroyGuard target(e);
        if (hover) {
            // Each receiver gets its own copy, so its changes do not reach the next one.
            UIMouseMessage leave = m;
            hover->sendMessage(UIMessageCode::MouseLeave, &leave);
            if (self.destroyed()) return;
        }
        if (e && !target.destroyed()) {
            UIMouseMessage enter = m;
            e->sendMessage(UIMessageCode::MouseEnter, &enter);
            if (self.destroyed()) return;
        }
        if (target.destroyed()) e = nullptr;
        // A passive move redraws only when the hovered element changes; other moves redraw at the
        // end.
        if (passive) refresh();
    }
    if (e) {
        UIMouseMessage move = m;
        e->sendMessage(UIMessageCode::PassiveMove, &move);
        if (self.destroyed()) return;
    }
    if (!passive) refresh();
}

void SYSWindowBase::handleMouseWheel(int x, int y, int wheelX, int wheelY) {
    transformCoordinates(x, y);
    DestroyGuard self(this);
    int cx = x, cy = y;
    UIBase* e = elementAtWindowPoint(cx, cy);
    // Turning the wheel also moves the capture to the element under the pointer.
    mouseCapture = e;
    if (e) {
        UIMouseMessage m = UIMouseMessage::at(0, x, y, wheelX, wheelY);
        e->sendMessage(UIMessageCode::Wheel, &m);
        if (self.destroyed()) return;
    }
    refresh();
}

bool SYSWindowBase::handleDrag(int x, int y) {
    transformCoordinates(x, y);
    bool accepted = false;
    if (doAcceptDragAndDrop()) accepted = acceptDrop(x, y);
    int cx = x, cy = y;
    UIBase* e = elementAtWindowPoint(cx, cy);
    if (!e || !e->doAcceptDragAndDrop()) return accepted;
    // The window is asked first, and its yes settles the matter without asking the element.
    if (accepted) return true;
    return e->acceptDrop(x, y);
}

bool SYSWindowBase::handleDrop(CIArray<String>& names, int x, int y) {
    transformCoordinates(x, y);
    bool accepted = false;
    if (doAcceptDragAndDrop()) accepted = dropEvent(names, x, y);
    int cx = x, cy = y;
    UIBase* e = elementAtWindowPoint(cx, cy);
    if (!e || !e->doAcceptDragAndDrop()) return accepted;
    // A drop the window has taken is not passed on, so the names are not delivered a second time.
    if (accepted) return true;
    return e->dropEvent(names, x, y);
}

// ---------------------------------------------------------------- keys

void SYSWindowBase::setKeyDown(UIModifierKeys modifiers, int key) {
    // Keys outside the table are not recorded, but their message is still sent.
    if (key >= 0 && key < KeyStateCount) keyStates[key] = true;
    DestroyGuard self(this);
    if (capturing) {
        // 8 is backspace and 13 is return. Backspace on empty text raises no event.
        if (key == 8) {
            if (!captureText.isEmpty()) {
                captureText.removeLast();
                onCaptureChanged(UIKeyboardCaptureEventParameters(this, captureText));
            }
        } else if (key == 13) {
            // Return reports the text once more as changed, then as done. capturing stays true
            // during both events and is cleared afterwards.
            onCaptureChanged(UIKeyboardCaptureEventParameters(this, captureText));
            if (self.destroyed()) return;
            onCaptureDone(UIKeyboardCaptureEventParameters(this, captureText));
            if (self.destroyed()) return;
            capturing = false;
        }
        if (self.destroyed()) return;
    }
    UIKeyMessage k;
    k.key = key;
    k.modifiers = modifiers;
    // The key is delivered even while capturing, so the focused control sees it too.
    UIBase* target = getFocusedControl() ? getFocusedControl() : this;
    target->sendMessage(UIMessageCode::KeyDown, &k);
    if (self.destroyed()) return;
    refresh();
}

void SYSWindowBase::setKeyUp(UIModifierKeys modifiers, int key) {
    if (key >= 0 && key < KeyStateCount) keyStates[key] = false;
    DestroyGuard self(this);
    UIKeyMessage k;
    k.key = key;
    k.modifiers = modifiers;
    UIBase* target = getFocusedControl() ? getFocusedControl() : this;
    target->sendMessage(UIMessageCode::KeyUp, &k);
    if (self.destroyed()) return;
    refresh();
}

void SYSWindowBase::setKeyTranslated(const String& text) {
    DestroyGuard self(this);
    // The length is tested before the text is added: with a limit of 10, input is taken at length
    // 9 and ignored at 10.
    if (capturing && captureText.getLength() < captureLimit) {
        captureText.append(text);
        onCaptureChanged(UIKeyboardCaptureEventParameters(this, captureText));
        if (self.destroyed()) return;
    }
    // The message carries a pointer to a String that can be changed, so the constant argument is
    // copied.
    String message = text;
    UIBase* target = getFocusedControl() ? getFocusedControl() : this;
    target->sendMessage(UIMessageCode::Text, &message);
    if (self.destroyed()) return;
    refresh();
}

bool SYSWindowBase::beginCaptureKeyboard(const String& text, int limit) {
    captureText = text;
    captureLimit = limit;
    capturing = true;
    return true;
}

// The text is kept, so this also works after return has already ended the capture.
String SYSWindowBase::endCaptureKeyboard() {
    capturing = false;
    return captureText;
}

// ---------------------------------------------------------------- focus

void SYSWindowBase::windowActivated() {
    DestroyGuard self(this);
    // The event comes before gotFocus here, and after lostFocus in windowDeactivated.
    onActivated(UIEventParameters(this));
    if (self.destroyed()) return;
    gotFocus();
}

void SYSWindowBase::windowDeactivated() {
    DestroyGuard self(this);
    lostFocus();
    if (self.destroyed()) return;
    onDeactivated(UIEventParameters(this));
}

}  // namespace core
