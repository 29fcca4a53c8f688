// Integer rectangle CIRect (left, top, right, bottom; right and bottom are
// coordinates). y grows downwards; contains() includes all four edges.
#pragma once

#include <algorithm>

#include "ciPoint.h"

namespace core {

// Keeps four public edge coordinates, from which sizes are computed on demand. Nothing sorts or
// checks the edges, so a rectangle with right below left has a negative width and contains no
// point.
class CIRect {
public:
    int left, top, right, bottom;

    CIRect() : left(0), top(0), right(0), bottom(0) {}
    CIRect(int left, int top, int right, int bottom)
        : left(left), top(top), right(right), bottom(bottom) {}

    void set(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
    void set(const CIRect& r) { *this = r; }

    int getLeft() const { return left; }
    int getTop() const { return top; }
    int getRight() const { return right; }
    int getBottom() const { return bottom; }
    void setLeft(int v) { left = v; }
    void setTop(int v) { top = v; }
    void setRight(int v) { right = v; }
    void setBottom(int v) { bottom = v; }

    // Difference of the edges, one less than the integer columns contains() accepts: left 10,
    // right 20 gives 10, yet x from 10 to 20 is 11 values.
    int getWidth() const { return right - left; }
    int getHeight() const { return bottom - top; }
    // The left edge stays fixed and right moves, so set left before the width.
    void setWidth(int w) { right = left + w; }
    void setHeight(int h) { bottom = top + h; }
    void setSize(int w, int h) { setWidth(w); setHeight(h); }

    void move(int dx, int dy) { left += dx; right += dx; top += dy; bottom += dy; }
    CIRect moved(int dx, int dy) const { CIRect r(*this); r.move(dx, dy); return r; }
    void resize(int dw, int dh) { right += dw; bottom += dh; }

    // Clamps this rectangle into r; outside r it collapses onto r's nearest edge.
    void intersect(const CIRect& r) {
        // With r spanning 0 to 100, a top of 150 and bottom of 200 both become 100: the height is
        // 0, but contains() can still accept points at y = 100.
        top = std::max(std::min(top, r.bottom), r.top);
        bottom = std::max(std::min(bottom, r.bottom), r.top);
        left = std::min(std::max(left, r.left), r.right);
        right = std::min(std::max(right, r.left), r.right);
    }

    // True just for all-zero edges; an empty rectangle elsewhere, such as (5, 5, 5, 5), is not
    // null.
    bool isNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }

    bool contains(int x, int y) const { return left <= x && x <= right && top <= y && y <= bottom; }
    bool contains(const CIPoint<int>& p) const { return contains(p.x, p.y); }

    bool operator==(const CIRect& r) const {
        return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
    }
    bool operator!=(const CIRect& r) const { return !(*this == r); }
};

}  // namespace core
