// Layout objects: margins and the list layout's placement of children.
#include "uiLayout.h"

#include <algorithm>

#include "uiBase.h"

namespace core {

namespace {
// Stacks children from top to bottom inside a parent, inset by margins that are clamped when set.
// Each call of UIListLayout::apply places one child and advances the shared offset, so the call
// order decides the order on screen.
int clampMargin(int v) { return std::max(0, std::min(v, UIBase::kCoordinateLimit)); }
int clampOffset(long long v) {
    const long long l = UIBase::kCoordinateLimit;
    return (int)std::max(-l, std::min(l, v));
}
}  // namespace

void UILayout::setMarginLeft(int v) { margins.left = clampMargin(v); }
void UILayout::setMarginTop(int v) { margins.top = clampMargin(v); }
void UILayout::setMarginRight(int v) { margins.right = clampMargin(v); }
void UILayout::setMarginBottom(int v) { margins.bottom = clampMargin(v); }

void UILayout::setMargins(int l, int t, int r, int b) {
    setMarginLeft(l);
    setMarginTop(t);
    setMarginRight(r);
    setMarginBottom(b);
}

void UIListLayout::apply(UIBase* child) {
    if (!child || !parent) return;
    const int mL = margins.left, mT = margins.top, mR = margins.right, mB = margins.bottom;
    const int y = offset;
    // Sums are formed in long long and then clamped, so they cannot overflow int.
    const int w = clampOffset((long long)parent->getWidth() - mL - mR);
    const int top = clampOffset((long long)mT + y);
    child->setRect(CIRect(mL, top, mL + w, clampOffset((long long)top + child->getHeight())));
    // From offset 0, with margins of 2 and preferred heights of 20, the tops are 2, 26 and 50.
    offset = clampOffset((long long)offset + child->getPreferredHeight() + mT + mB);
}

}  // namespace core
