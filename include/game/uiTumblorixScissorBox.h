// TumblorixScissorBox: a scroll box whose children are cut to the box's rectangle
// by the renderer's scissor test (the game switches the toolkit's own child
// clipping off). Boxes inside boxes cut to the overlap of both and give the
// outer box its rectangle back when they end.
#pragma once

#include "ciArray.h"
#include "ciRect.h"
#include "uiScrollbox.h"

class TumblorixScissorBox : public core::UIScrollbox {
public:
    TumblorixScissorBox();
    ~TumblorixScissorBox() override;

    static core::UIBase* constructor();

    void prePaintChilds() override;
    void postPaintChilds() override;

    // Scissor rectangles of the boxes being painted, innermost last (main thread).
    static int activeBoxes() { return active.count(); }

private:
    static core::CIArray<core::CIRect> active;
};
