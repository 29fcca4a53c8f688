// UIScrollbar ("scrollbar"): a horizontal or vertical bar with a step button at
// each end and a draggable thumb; it keeps an integer value between a minimum
// and a maximum and raises onScroll with the change. The bar owns its buttons.
#pragma once

#include "ciEvent.h"
#include "ciRect.h"
#include "uiBase.h"

namespace core {

class UIScrollbar;

struct UIScrollEventParameters {
    UIScrollEventParameters(UIBase* sender = nullptr, int change = 0) : sender(sender), change(change) {}
    UIBase* sender;   // the bar
    int change;       // new value minus old value
};

class UIScrollbarButton : public UIBase {
public:
    enum Type : int { Decrease = 0, Increase = 1, Thumb = 2 };

    // Grey, border on.
    explicit UIScrollbarButton(Type type);
    ~UIScrollbarButton() override;

    Type getType() const { return type; }
    UIScrollbar* getScrollbar() const;

    void paint() override;
    // Decrease and increase step the value by one; the thumb is dragged.
    void mouseDown(int button, int x, int y) override;
    void mouseMove(int button, int x, int y) override;
    void mouseUp(int button, int x, int y) override;

protected:
    Type type;
    int grab;        // where the press happened along the axis (button coordinates)
    bool dragging;
};

class UIScrollbar : public UIBase {
public:
    enum Orientation : int { Horizontal = 0, Vertical = 1 };
    enum UIScrollMode : int { Absolute = 0, Relative = 1 };

    static UIBase* constructor() { return new UIScrollbar(); }

    // 15 x 15, range 0..500, value 250, horizontal.
    UIScrollbar();
    explicit UIScrollbar(Orientation o);
    // Deletes the three buttons.
    ~UIScrollbar() override;

    int getMin() const { return min; }
    int getMax() const { return max; }
    int getValue() const { return value; }
    Orientation getOrientation() const { return orientation; }
    void setOrientation(Orientation o) { orientation = o; }
    // Length along the orientation, thickness across.
    int getX();
    int getY();
    // min not above max, max not below min; the value stays as it is.
    void setMin(int v);
    void setMax(int v);
    // Clamped to min..max; onScroll always follows, with the change.
    void setValue(int v);
    void scroll(int n, UIScrollMode mode);
    // 0 decrease, 1 increase, 2 thumb, else the client rectangle (bar coordinates).
    CIRect getButtonRect(int part);
    // The thumb's length along the axis (the track when max equals min).
    float getThumbLength();
    // The value for pointer position p along the axis on the track; false when
    // the track is too short to move anything.
    bool trackValue(int p, int& out);
    bool thumbValue(int p, int grab, int& out);

    void resize(int width, int height) override;
    void mouseWheel(int dx, int dy) override;
    void mouseDown(int button, int x, int y) override;
    void mouseMove(int button, int x, int y) override;
    void mouseUp(int button, int x, int y) override;
    void paint() override;
    // UIBase's keys, then "orientation".
    bool setParam(const String& name, const String& value) override;

    CIEventBase<UIScrollEventParameters> onScroll;

protected:
    void initialise();
    void layoutButtons();

    int min, max, value;
    bool dragging;
    Orientation orientation;
    UIScrollbarButton* decreaseButton;   // owned
    UIScrollbarButton* increaseButton;   // owned
    UIScrollbarButton* thumb;            // owned
};

}  // namespace core
