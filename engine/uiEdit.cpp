// UIEdit: text, caret and selection editing, caret geometry, the blinking caret.
#include "uiEdit.h"

#include <algorithm>

#include "ciFont.h"
#include "ciPlatform.h"
#include "ciTimer.h"
#include "uiDefaultStyle.h"

namespace core {

namespace {

// Edits one row of text with a caret and a selection anchor, and converts between text positions
// and pixels. Keys and mouse change the text, caret or anchor and then request a repaint, during
// which StyleData::update refreshes the font map. Caret geometry and mouse hits read that font
// map, so they have no result until style data exists. A timer thread drives the blinking through
// atomic values, and it acts while the field has both focus and style data.
const int kTabWidth = CIFontMap::TAB_WIDTH;

// Pen position before character `index` of the single row.
int advanceTo(CIFont* font, const String& text, int index) {
    int x = 0;
    const int n = std::min(index, text.getLength());
    for (int i = 0; i < n; ++i) {
        const CIUnicodeChar c = text.charAt(i);
        if (c.value == '\t') x += kTabWidth;
        else if (c.value == '\r' || c.value == '\n' || !font) continue;
        else x += font->getCharacter(c)->getAdvance();
    }
    return x;
}

unsigned long long nowMilliseconds() { return CISystem::getSystem()->getMilliseconds(); }

}  // namespace

// --- drawing data

void UIEdit::StyleData::update(UIEdit* e, CIRect r) {
    edit = e;
    if (e->needUpdateText()) {
        fontMap.setFont(e->getCIFont());
        fontMap.setColor(e->getCurrentFontColor());
        // One row from the left: caret positions are pen positions.
        fontMap.setTextAlign(CI::LEFT, e->getVerticalTextAlign());
        fontMap.setText(e->getText());
        e->updateDone();
    }
    // Wide enough never to wrap; the same size every frame while the text stays.
    const int textWidth = advanceTo(fontMap.getFont(), fontMap.getText(), fontMap.getText().getLength()) + 4;
    const int left = r.left + kInset;
    fontMap.setRect(CIRect(left, r.top, left + std::max(r.getWidth() - kInset, textWidth), r.bottom));
}

// Measures the pen position at each index and keeps the nearest. With characters 10 wide, x = 14
// gives index 1; at x = 15 the distances tie and the lower index stays.
int UIEdit::StyleData::getCaretByXY(CIPoint<int> p) {
    const String& t = fontMap.getText();
    CIFont* font = fontMap.getFont();
    const int x = p.x - fontMap.getRect().left;
    int best = 0, bestDistance = -1, pen = 0;
    for (int i = 0; i <= t.getLength(); ++i) {
        if (i > 0) pen = advanceTo(font, t, i);
        const int d = pen > x ? pen - x : x - pen;
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// --- the field

UIEdit::UIEdit() : caret(0), selStart(0), lastKeyTime(0), caretVisible(false), blinkArmed(false) {
    setSize(100, 16, true);
    border = true;
    updateBoundingBox();
    // The handler is in place before the timer's thread starts.
    blinkTimer.reset(new CITimer(1000, false));
    blinkTimer->setInterval(kBlinkInterval);
    blinkTimer->onTimer.add(this, &UIEdit::timerFunc);
    blinkTimer->start();
}

UIEdit::~UIEdit() {
    // Disarmed first, so a tick that still arrives during shutdown returns at once.
    blinkArmed = false;
    blinkTimer.reset();   // stops and joins the timer's thread
}

void UIEdit::setText(const String& t) {
    text = t;
    setCaret(text.getLength(), true);
    updateText();
    onChange(UIEventParameters(this));
    refresh();
}

void UIEdit::setText(const char* utf8) { setText(utf8 ? String(utf8) : String()); }

// Clamps to the text, so callers may pass caret - 1 or caret + 1 unchecked. Leaving the anchor in
// place is what creates or stretches a selection.
void UIEdit::setCaret(int pos, bool moveAnchor) {
    caret = std::max(0, std::min(pos, text.getLength()));
    if (moveAnchor) setSelStart(caret);
}

void UIEdit::setSelStart(int pos) { selStart = std::max(0, std::min(pos, text.getLength())); }

CIFontMapVBO* UIEdit::getFontMap() {
    StyleData* d = dynamic_cast<StyleData*>(getStyleData());
    return d ? &d->fontMap : nullptr;
}

// A negative index stands for the anchor. Until the next paint the font map may hold older text
// than the field; advanceTo stops at the end of whichever text it measures.
CIRect UIEdit::getCaretPos(int index) {
    StyleData* d = dynamic_cast<StyleData*>(getStyleData());
    if (!d) return CIRect();
    if (index < 0) index = selStart;
    index = std::max(0, std::min(index, text.getLength()));
    const int x = d->fontMap.getRect().left + advanceTo(d->fontMap.getFont(), d->fontMap.getText(), index);
    return CIRect(x, boundingBox.top + 2, x + 1, boundingBox.bottom - 2);
}

void UIEdit::removeSelection() {
    const int a = getSelStart(), b = getSelEnd();
    if (a == b) return;
    // The end index is inclusive: a selection from 2 to 5 removes characters 2, 3 and 4.
    text.remove(a, b - 1);
    caret = selStart = a;
}

void UIEdit::changed() {
    onChange(UIEventParameters(this));
    updateText();
    refresh();
}

// Replaces the selection, if there is one. Typing "XY" at caret 1 of "abc" gives "aXYbc" with the
// caret at 3. Empty input returns early and keeps the selection.
void UIEdit::keyTranslated(String s) {
    if (s.isEmpty()) return;
    removeSelection();
    text.insert(caret, s);
    setCaret(caret + s.getLength(), true);
    changed();
}

// Key 8 deletes the selection or the character before the caret. Keys 28 to 31 move the caret
// back, forward, to the start or to the end, and shift holds the anchor still.
void UIEdit::keyDown(UIModifierKeys modifiers, int key) {
    lastKeyTime = nowMilliseconds();
    const bool anchorFollows = !modifiers.shift;
    switch (key) {
        case 8:
            if (isTextSelected()) {
                removeSelection();
            } else if (caret > 0) {
                text.remove(caret - 1);
                setCaret(caret - 1, true);
            } else {
                refresh();   // nothing before the caret: the text stays
                return;
            }
            changed();
            return;
        case 28: setCaret(caret - 1, anchorFollows); break;
        case 29: setCaret(caret + 1, anchorFollows); break;
        case 30: setCaret(0, anchorFollows); break;
        case 31: setCaret(text.getLength(), anchorFollows); break;
        default: updateText(); break;
    }
    refresh();
}

void UIEdit::keyUp(UIModifierKeys, int) {}

// Returns -1 when there is no layout to measure against.
int UIEdit::caretAtClientPoint(int x, int y) {
    StyleData* d = dynamic_cast<StyleData*>(getStyleData());
    if (!d) return -1;
    return d->getCaretByXY(clientToWindow(CIPoint<int>(x, y)));
}

void UIEdit::mouseDown(int, int x, int y) {
    const int index = caretAtClientPoint(x, y);
    if (index >= 0) setCaret(index, true);
    setSelStart(caret);
    refresh();
}

void UIEdit::mouseMove(int, int x, int y) {
    // The anchor set by mouseDown stays, so the selection runs from there to the pointer.
    const int index = caretAtClientPoint(x, y);
    if (index < 0) return;
    setCaret(index, false);
    refresh();
}

void UIEdit::paint() {
    getStyle()->drawElement(this);
    updateBlinkArm();
}

void UIEdit::gotFocus() {
    UIBase::gotFocus();
    updateBlinkArm();
}

void UIEdit::lostFocus() {
    blinkArmed = false;
    UIBase::lostFocus();
}

void UIEdit::setStyleData(UIStyleData* data) {
    // The base stores the data first, because arming checks whether style data is present.
    UIBase::setStyleData(data);
    updateBlinkArm();
}

void UIEdit::updateBlinkArm() { blinkArmed = hasFocus() && hasStyleData(); }

// Shown in odd half seconds, and for 99 milliseconds after a key. At 1700 the quotient is 3, so it
// shows; at 2050 it is 4, so it shows after a key at 2000 but not after one at 1900.
bool UIEdit::caretShownAt(unsigned long long now, unsigned long long lastKey) {
    if ((now / 500) % 2 == 1) return true;
    return now < lastKey || now - lastKey <= 99;
}

void UIEdit::blinkTick(unsigned long long now) {
    if (!blinkArmed.load()) return;
    const bool shown = caretShownAt(now, lastKeyTime.load());
    // The exchange reports the previous state, so a repaint is requested only when the caret
    // really changes.
    if (caretVisible.exchange(shown) != shown) refresh();
}

void UIEdit::timerFunc(const CIEventParameters&) { blinkTick(nowMilliseconds()); }

bool UIEdit::setParam(const String& name, const String& value) {
    // Both bases see the parameter, even if the first has already accepted it.
    const bool base = UIBase::setParam(name, value);
    const bool font = UIFont::setParam(name, value);
    if (name.compare("text")) {
        setText(value);
        return true;
    }
    return base || font;
}

}  // namespace core
