// UIEdit ("edit"): single-line text entry with a caret, a selection anchor,
// editing by translated keys, backspace and the arrows, a change event and a
// blinking caret. The blink timer runs on its own thread for the life of the
// field; it touches only the caret flag and asks for a redraw. Everything else
// belongs to the main thread.
#pragma once

#include <atomic>
#include <memory>

#include "ciFontMapVBO.h"
#include "uiBase.h"
#include "uiFont.h"
#include "uiStyle.h"

namespace core {

class CITimer;
struct CIEventParameters;

class UIEdit : public UIBase, public UIFont {
public:
    // The field's drawing data: its laid-out text. The text runs on one row
    // from 2 pixels inside the field's left edge.
    class StyleData : public UIStyleData {
    public:
        static constexpr int kInset = 2;

        explicit StyleData(UIStyle* style) : UIStyleData(style) {}
        // Puts the field's text and font into fontMap, placed in r.
        void update(UIEdit* edit, CIRect r);
        // The caret index nearest to p (window coordinates), as last drawn.
        int getCaretByXY(CIPoint<int> p);

        CIFontMapVBO fontMap;
        UIEdit* edit = nullptr;   // not owned: the field last updated
    };

    static UIBase* constructor() { return new UIEdit(); }

    static constexpr int kBlinkInterval = 50;

    // 100 x 16, border on, empty text; starts the blink timer.
    UIEdit();
    // Stops the blink timer and waits for its thread before anything else goes.
    ~UIEdit() override;

    String getText() const { return text; }
    void setText(const String& t);
    void setText(const char* utf8);
    int getCaret() const { return caret; }
    void setCaret(int pos, bool moveAnchor);
    void setSelStart(int pos);
    void setSelEnd(int pos) { setCaret(pos, true); }
    void incCaret(bool moveAnchor, int n = 1) { setCaret(caret + n, moveAnchor); }
    void decCaret(bool moveAnchor, int n = 1) { setCaret(caret - n, moveAnchor); }
    int getSelStart() const { return selStart < caret ? selStart : caret; }
    int getSelEnd() const { return selStart > caret ? selStart : caret; }
    bool isTextSelected() const { return selStart != caret; }

    // The style data's font map; null before the first draw.
    CIFontMapVBO* getFontMap();
    // The caret rectangle before character `index` (-1: the selection anchor)
    // in window coordinates, where the style compares it with the field's box;
    // the null rectangle before the first draw.
    CIRect getCaretPos(int index);

    // Caret blink: visible when now / 500 is odd or within 100 ms of the last
    // key. A change is stored and a redraw requested; only while the field has
    // the focus and has been drawn (armed on the main thread).
    static bool caretShownAt(unsigned long long now, unsigned long long lastKey);
    void blinkTick(unsigned long long now);
    bool isCaretVisible() const { return caretVisible.load(); }
    bool isBlinkArmed() const { return blinkArmed.load(); }
    unsigned long long getLastKeyTime() const { return lastKeyTime.load(); }

    void paint() override;
    void keyDown(UIModifierKeys modifiers, int key) override;
    void keyUp(UIModifierKeys modifiers, int key) override;
    void keyTranslated(String s) override;
    void mouseDown(int button, int x, int y) override;
    void mouseMove(int button, int x, int y) override;
    void gotFocus() override;
    void lostFocus() override;
    void setStyleData(UIStyleData* data) override;
    // UIBase's and the font keys, then "text".
    bool setParam(const String& name, const String& value) override;

    CIEventBase<UIEventParameters> onChange;

private:
    void timerFunc(const CIEventParameters& parameters);
    // Main thread: arms the blink while the field has the focus and style data.
    void updateBlinkArm();
    void removeSelection();
    void changed();
    int caretAtClientPoint(int x, int y);

    int caret;
    int selStart;
    std::atomic<unsigned long long> lastKeyTime;
    std::atomic<bool> caretVisible;
    std::atomic<bool> blinkArmed;
    String text;
    std::unique_ptr<CITimer> blinkTimer;   // owned; last made, first stopped
};

}  // namespace core
