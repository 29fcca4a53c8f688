// UIScrollbar and its buttons: value, geometry and pointer input.
#include "uiScrollbar.h"

#include <algorithm>
#include <cmath>

#include "uiStyle.h"

namespace core {

// --- buttons

UIScrollbarButton::UIScrollbarButton(Type type) : type(type), grab(0), dragging(false) {
    setColor(0.4f, 0.4f, 0.4f, 0.75f);
    setBorder(true);
}

UIScrollbarButton::~UIScrollbarButton() {}

UIScrollbar* UIScrollbarButton::getScrollbar() const { return dynamic_cast<UIScrollbar*>(parent); }

void UIScrollbarButton::paint() { getStyle()->drawElement(this); }

// The two end buttons step the bar by one unit on the press itself. The thumb only records how far
// into itself it was pressed, so that the drag keeps that point under the pointer.
void UIScrollbarButton::mouseDown(int, int x, int y) {
    UIScrollbar* bar = getScrollbar();
    if (!bar) return;
    if (type == Decrease) {
        bar->setValue(bar->getValue() - 1);
    } else if (type == Increase) {
        bar->setValue(bar->getValue() + 1);
    } else {
        grab = bar->getOrientation() == UIScrollbar::Vertical ? y : x;
        dragging = true;
    }
}

void UIScrollbarButton::mouseMove(int, int x, int y) {
    UIScrollbar* bar = getScrollbar();
    if (!dragging || !bar) return;
    const bool vertical = bar->getOrientation() == UIScrollbar::Vertical;
    // The thumb moves while it is dragged, so its own offset is added to get a position that does
    // not shift with it.
    const int p = vertical ? top + y : left + x;   // in bar coordinates
    int v;
    if (bar->thumbValue(p, grab, v)) bar->setValue(v);
}

void UIScrollbarButton::mouseUp(int, int, int) { dragging = false; }

// --- bar

UIScrollbar::UIScrollbar() { initialise(); }

UIScrollbar::UIScrollbar(Orientation o) {
    initialise();
    orientation = o;
}

UIScrollbar::~UIScrollbar() {
    delete decreaseButton;
    delete increaseButton;
    delete thumb;
}

void UIScrollbar::initialise() {
    value = 0;
    decreaseButton = new UIScrollbarButton(UIScrollbarButton::Decrease);
    increaseButton = new UIScrollbarButton(UIScrollbarButton::Increase);
    thumb = new UIScrollbarButton(UIScrollbarButton::Thumb);
    addChild(decreaseButton);
    addChild(increaseButton);
    addChild(thumb);
    min = max = 0;
    dragging = false;
    orientation = Horizontal;
    setSize(15, 15, true);
    // The maximum has to be raised from 0 before the value is set, or setValue would clamp 250 to
    // 0.
    setMax(500);
    setMin(0);
    setValue(250);
    layoutButtons();
}

// Length along the scroll direction, while getY is the thickness across it. Neither is a
// coordinate; they let one set of formulas serve both orientations.
int UIScrollbar::getX() { return orientation == Vertical ? getHeight() : getWidth(); }
int UIScrollbar::getY() { return orientation == Vertical ? getWidth() : getHeight(); }

// A minimum above max is cut to max, and setMax does the reverse, so min never exceeds max. To
// move both ends upward, set the maximum first.
void UIScrollbar::setMin(int v) {
    min = std::min(v, max);
    layoutButtons();
}

void UIScrollbar::setMax(int v) {
    max = std::max(v, min);
    layoutButtons();
}

void UIScrollbar::setValue(int v) {
    const int old = value;
    value = std::max(min, std::min(v, max));
    layoutButtons();
    // Raised even when the difference is 0. UIScrollbox relies on this to apply an offset on an
    // axis that has no bar.
    onScroll(UIScrollEventParameters(this, value - old));
}

void UIScrollbar::scroll(int n, UIScrollMode mode) {
    // The sum is formed in 64 bits and cut to the coordinate limit, so a large step cannot
    // overflow int.
    if (mode == Relative) setValue((int)std::max<long long>(-UIBase::kCoordinateLimit, std::min<long long>(UIBase::kCoordinateLimit, (long long)value + n)));
    else setValue(n);
}

// The thumb gives up one pixel of track per unit of range, down to 30 pixels. On a track of 200, a
// range of 100 leaves a thumb of 100, and a range of 500 leaves 30.
float UIScrollbar::getThumbLength() {
    const float track = (float)(getX() - 2 * getY());
    if (max == min) return track;
    const float range = (float)std::max(1, max - min);
    return std::max(30.0f, track - range);
}

CIRect UIScrollbar::getButtonRect(int part) {
    const int length = getX(), thickness = getY();
    const bool vertical = orientation == Vertical;
    if (part == 0) return CIRect(0, 0, thickness, thickness);
    if (part == 1)
        return vertical ? CIRect(0, length - thickness, thickness, length) : CIRect(length - thickness, 0, length, thickness);
    if (part == 2) {
        int from, to;
        if (max == min) {
            from = thickness;
            to = length - thickness;
        } else {
            const float track = (float)(length - 2 * thickness);
            const float range = (float)std::max(1, max - min);
            const float thumbLength = getThumbLength();
            // The track less the thumb is the free travel, shared out over the range. Length 230,
            // thickness 15, range 100 and a value 50 above min give 15 + 50 * 100 / 100 = 65, so
            // the thumb covers 65 to 165.
            const float position = (float)thickness + (float)(value - min) * (track - thumbLength) / range;
            from = (int)position;
            to = (int)(position + thumbLength);
        }
        return vertical ? CIRect(0, from, thickness, to) : CIRect(from, 0, to, thickness);
    }
    return getClientRect(false);
}

// Maps a point to a value in proportion to the whole track, rounded to the nearest unit. With
// thickness 15, track 200 and range 100, p = 115 lies 50 above min. The result is not clamped
// here; setValue does that.
bool UIScrollbar::trackValue(int p, int& out) {
    const int track = getX() - 2 * getY();
    if (track <= 0) return false;   // nothing to move along
    out = min + (int)std::floor((double)(max - min) * (double)(p - getY()) / (double)track + 0.5);
    return true;
}

// Inverts the thumb position of getButtonRect, after taking off the grab offset.
bool UIScrollbar::thumbValue(int p, int grab, int& out) {
    const double track = (double)(getX() - 2 * getY());
    const double range = (double)std::max(1, max - min);
    const double perUnit = (track - (double)getThumbLength()) / range;
    if (!(perUnit > 0.0)) return false;   // the thumb fills the track: it cannot move
    const double v = std::floor((double)(p - grab - getY()) / perUnit + 0.5);
    // The limits one unit outside the range bound the double before it becomes an int, and
    // setValue then removes the extra unit.
    out = (int)std::max((double)min - 1.0, std::min((double)max + 1.0, (double)min + v));
    return true;
}

void UIScrollbar::layoutButtons() {
    if (!decreaseButton || !increaseButton || !thumb) return;
    UIScrollbarButton* buttons[3] = {decreaseButton, increaseButton, thumb};
    for (int i = 0; i < 3; ++i) buttons[i]->setRect(getButtonRect(i));
}

void UIScrollbar::resize(int, int) { layoutButtons(); }

void UIScrollbar::mouseWheel(int dx, int dy) { scroll(dx + dy, Relative); }

void UIScrollbar::mouseDown(int, int x, int y) {
    int v;
    if (!trackValue(orientation == Vertical ? y : x, v)) return;
    setValue(v);
    dragging = true;
}

void UIScrollbar::mouseMove(int, int x, int y) {
    int v;
    if (dragging && trackValue(orientation == Vertical ? y : x, v)) setValue(v);
}

void UIScrollbar::mouseUp(int, int, int) { dragging = false; }

void UIScrollbar::paint() { getStyle()->drawElement(this); }

bool UIScrollbar::setParam(const String& name, const String& value) {
    const bool base = UIBase::setParam(name, value);
    if (!name.compare("orientation")) return base;
    // The parameter hides the field called value. compare is true on a match, so text other than
    // vertical selects Horizontal.
    orientation = value.compare("vertical") ? Vertical : Horizontal;
    layoutButtons();
    return true;
}

}  // namespace core
