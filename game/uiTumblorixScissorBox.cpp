// TumblorixScissorBox: children cut to the box by the scissor test.
#include "uiTumblorixScissorBox.h"

#include "ciBase.h"
#include "ciRenderer.h"

using namespace core;

// Stack of clip rectangles shared by all boxes: prePaintChilds pushes one and postPaintChilds pops
// it, so the two calls must pair and nest.
CIArray<CIRect> TumblorixScissorBox::active;

namespace {

CIRect overlap(const CIRect& a, const CIRect& b) {
    CIRect r(a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
             a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom);
    // Disjoint boxes collapse to zero size instead of a negative one: spans 0..10 and 20..30 give
    // left 20, right 10, so right becomes 20.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

}  // namespace

TumblorixScissorBox::TumblorixScissorBox() {}
TumblorixScissorBox::~TumblorixScissorBox() {}

UIBase* TumblorixScissorBox::constructor() { return new TumblorixScissorBox(); }

void TumblorixScissorBox::prePaintChilds() {
    UIScrollbox::prePaintChilds();
    CIRect rect = getBoundingBox();
    // The top entry is already cut to its own ancestors, so one overlap is enough.
    if (active.count() > 0) rect = overlap(rect, active[active.count() - 1]);
    active.push_back(rect);
    if (CIRenderer* r = getRenderer()) r->enableScissorTest(rect);
}

void TumblorixScissorBox::postPaintChilds() {
    if (active.count() > 0) active.remove(active.count() - 1);
    if (CIRenderer* r = getRenderer()) {
        // An enclosing box gets its rectangle back for its remaining children.
        if (active.count() > 0)
            r->enableScissorTest(active[active.count() - 1]);
        else
            r->disableScissorTest();
    }
    UIScrollbox::postPaintChilds();
}
