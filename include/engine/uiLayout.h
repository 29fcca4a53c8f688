// Layout objects: place an element's children when its size or child list
// changes (UIBase::calculateLayout). UIListLayout stacks them top to bottom.
#pragma once

#include "ciRect.h"

namespace core {

class UIBase;

class UILayout {
public:
    UILayout() : parent(nullptr) {}
    virtual ~UILayout() {}
    UILayout(const UILayout&) = delete;
    UILayout& operator=(const UILayout&) = delete;

    // Starts a pass, then places one child; the element calls them in child order.
    virtual void reset() = 0;
    virtual void apply(UIBase* child) = 0;

    void setParent(UIBase* p) { parent = p; }   // not owned
    UIBase* getParent() const { return parent; }
    CIRect getMargins() const { return margins; }
    int getMarginLeft() const { return margins.left; }
    int getMarginTop() const { return margins.top; }
    int getMarginRight() const { return margins.right; }
    int getMarginBottom() const { return margins.bottom; }
    // Margins are kept within 0..UIBase::kCoordinateLimit.
    void setMarginLeft(int v);
    void setMarginTop(int v);
    void setMarginRight(int v);
    void setMarginBottom(int v);
    void setMargins(int l, int t, int r, int b);

protected:
    UIBase* parent;   // not owned
    CIRect margins;   // left, top, right, bottom
};

// Children one below the other, as wide as the parent less the side margins,
// each with its own height and the top and bottom margins around it.
class UIListLayout : public UILayout {
public:
    UIListLayout() : offset(0) {}

    void reset() override { offset = 0; }
    void apply(UIBase* child) override;

    int getOffset() const { return offset; }

private:
    int offset;   // running top of the next child
};

}  // namespace core
