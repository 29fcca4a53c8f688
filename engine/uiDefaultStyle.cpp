// UIDefaultStyle: caption blocks, borders and the drawing of every element class.
#include "uiDefaultStyle.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "ciBase.h"
#include "ciBitmap.h"
#include "ciLog.h"
#include "ciPrimitive.h"
#include "ciRenderer.h"
#include "ciTexture.h"
#include "uiBase.h"
#include "uiEdit.h"
#include "uiFont.h"
#include "uiPanel.h"
#include "uiWindow.h"

// The widget families that paint through this style but live in files of their own.
#include "uiButton.h"
#include "uiCheckbox.h"
#include "uiRadio.h"
#include "uiImage.h"
#include "uiLabel.h"
#include "uiMenu.h"
#include "uiProgressBar.h"
#include "uiScrollbar.h"
#include "uiScrollbox.h"
#include "uiSkin.h"

namespace core {

namespace {

// Paints interface elements through one shared primitive and renderer. A drawElement overload
// reads its element's state and passes it to a paint method, which fills the shape, strokes the
// border and draws the caption. Laid-out captions stay on the element as style data, and
// captionBlock lays text out again when the caption asks for it, so unchanged text is simply
// redrawn. Line width, point size, texture and blending are shared renderer state, so the paint
// methods set what they need and put it back afterwards. The getPolygon methods append an
// element's outline to a point list.
CIRenderer* renderer() { return UIBase::getRenderer(); }
CIPrimitive* primitive() { return CIBase::getPrimitive(); }

// Without a renderer this does nothing. Calls do not nest: a single blendOff ends blending however
// many times blendOn ran before it.
void blendOn() {
    if (CIRenderer* r = renderer()) r->enableBlending(CIRenderer::BlendingAlpha);
}

void blendOff() {
    if (CIRenderer* r = renderer()) r->disableBlending();
}

void quad(CIRect r, CIColor4f c) { primitive()->setRect(r, c, 1, 1, 0, 0)->drawQuad(true); }

const CIColor4f kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const CIColor4f kBlack(0.0f, 0.0f, 0.0f, 1.0f);

// The border's loop, then smoothed points over its corners when it is wide.
void drawBorderPoints(UIBase* e, int first, int last) {
    CIRenderer* r = renderer();
    CIPrimitive* p = primitive();
    const int w = e->getBorderWidth();
    // Borders of one or two pixels skip smoothing and corner points; from three pixels on, the
    // gaps where wide segments meet would show.
    if (w > 2) r->enableState(CIRenderer::StateLineSmooth);
    p->draw(CIPrimitiveLineLoop, first, last, true);
    if (w > 2) {
        r->enableState(CIRenderer::StatePointSmooth);
        // A point as large as the line is wide covers the notch at each vertex. The size goes back
        // to 1 below, because it is renderer state that later points would inherit.
        r->setPointSize((float)w);
        p->draw(CIPrimitivePoints, first, last, true);
        r->setPointSize(1.0f);
        r->disableState(CIRenderer::StatePointSmooth);
        r->disableState(CIRenderer::StateLineSmooth);
    }
}

}  // namespace

// --- the interface's outline defaults

namespace {
// The conversion from T* to UIBase* happens in this call, so the macro below needs one line for
// each element class.
template <class T>
void defaultPolygonOf(UIStyle* s, T* e, CIArray<CIPoint<int> >& poly) {
    s->getDefaultPolygon(e, poly);
}
}  // namespace

// Grows the bounding box by border offset plus border width, then appends top left, bottom left,
// bottom right and top right. A box from 10 to 50 with offset 1 and width 2 gives 7 to 53. Points
// already in the list are kept.
void UIStyle::getDefaultPolygon(UIBase* e, CIArray<CIPoint<int> >& poly) {
    const int d = e->hasBorder() ? e->getBorderOffset() + e->getBorderWidth() : 0;
    const CIRect b = e->getBoundingBox();
    poly.append(CIPoint<int>(b.left - d, b.top - d));
    poly.append(CIPoint<int>(b.left - d, b.bottom + d));
    poly.append(CIPoint<int>(b.right + d, b.bottom + d));
    poly.append(CIPoint<int>(b.right + d, b.top - d));
}

// Defines the fallback outline for one element class. A style overrides getPolygon for a class
// whose shape is not a plain rectangle, as UIDefaultStyle does for UIWindow.
#define UI_DEFAULT_POLYGON(T) \
    void UIStyle::getPolygon(T* e, CIArray<CIPoint<int> >& poly) { defaultPolygonOf(this, e, poly); }
UI_DEFAULT_POLYGON(UIPanel)
UI_DEFAULT_POLYGON(UIImage)
UI_DEFAULT_POLYGON(UIWindow)
UI_DEFAULT_POLYGON(UIButton)
UI_DEFAULT_POLYGON(UILabel)
UI_DEFAULT_POLYGON(UICheckbox)
UI_DEFAULT_POLYGON(UIRadio)
UI_DEFAULT_POLYGON(UIProgressBar)
UI_DEFAULT_POLYGON(UIScrollbar)
UI_DEFAULT_POLYGON(UIScrollbarButton)
UI_DEFAULT_POLYGON(UIScrollbox)
UI_DEFAULT_POLYGON(UIEdit)
UI_DEFAULT_POLYGON(UISkin)
UI_DEFAULT_POLYGON(UISkinArea)
UI_DEFAULT_POLYGON(UISkinButton)
#undef UI_DEFAULT_POLYGON

// --- caption data and the caption block

bool UIDefaultStyle::CaptionData::update(UICaption* caption, CIRect r) {
    // The rectangle is passed on even when the text is unchanged, so a moved element takes its
    // caption along without a new text layout.
    fontMap.setRect(r);
    if (!caption->needUpdateText()) return false;
    fontMap.setFont(caption->getCIFont());
    fontMap.setColor(caption->getCurrentFontColor());
    fontMap.setTextAlign(caption->getTextAlign(), caption->getVerticalTextAlign());
    fontMap.setText(caption->getCaption());
    fontMap.setRect(r);
    // Marks the caption as laid out. The true result tells the caller that the font map was just
    // refilled, which is the moment to apply its own settings on top.
    caption->updateDone();
    return true;
}

// Finds or creates the laid-out caption that belongs to this style. An empty caption returns
// nullptr and leaves its update request pending. Data of another style or type fails the test and
// is replaced, while a class derived from CaptionData passes and is reused. The laidOut flag is
// true only when this call refilled the font map.
UIDefaultStyle::CaptionData* UIDefaultStyle::captionBlock(UIBase* e, UICaption* caption, CIRect r, bool& laidOut) {
    laidOut = false;
    if (caption->getCaption().isEmpty()) return nullptr;
    CaptionData* data = e->hasStyleData(this) ? dynamic_cast<CaptionData*>(e->getStyleData()) : nullptr;
    if (!data) {
        data = new CaptionData(this);
        e->setStyleData(data);
        caption->updateText();   // a new font map knows nothing yet
    }
    laidOut = data->update(caption, r);
    return data;
}

void UIDefaultStyle::paintCaption(UIBase* e, UICaption* caption, CIRect r) {
    bool laidOut;
    CaptionData* data = captionBlock(e, caption, r, laidOut);
    if (!data) return;
    // Set only after a fresh layout, since the font map keeps the setting between frames.
    if (laidOut) data->fontMap.setAutosizeHorizontal(false);
    data->fontMap.draw();
}

// --- borders

void UIDefaultStyle::paintBorder(UIBase* e, CIRect r, int inset) {
    if (!e->hasBorder()) return;
    CIRenderer* rr = renderer();
    const int w = e->getBorderWidth();
    rr->setLineSize((float)w);
    // A line is centred on its path, so half the width moves it outside the box; the inset and the
    // border offset are added to that. With width 4, offset 1 and inset 0 the distance is 2 + 1 =
    // 3.
    const int d = inset + (w > 1 ? w / 2 : 0) + e->getBorderOffset();
    CIPrimitive* p = primitive();
    // The top edge and the right edge lie one unit further out than the other two. For a box from
    // (10, 10) to (50, 30) and a distance of 0, the loop runs from 10 to 51 across and from 9 to
    // 30 down.
    const float l = (float)(r.left - d), t = (float)(r.top - d - 1);
    const float right = (float)(r.right + d + 1), bottom = (float)(r.bottom + d);
    p->setVertex(CIVertex<float>(l, bottom, 0), CIVertex<float>(right, bottom, 0), CIVertex<float>(right, t, 0),
                 CIVertex<float>(l, t, 0));
    p->setColor(e->getBorderColor());
    drawBorderPoints(e, 0, 4);
    // Outlines such as those of the window are drawn without setting a width, so they rely on the
    // value 1 being restored here.
    rr->setLineSize(1.0f);
}

// Strokes part of a point list that was built for a filled fan, so a caller can start after the
// centre point, which would otherwise pull the line through the middle of the shape.
void UIDefaultStyle::paintBorder(UIBase* e, CIArray<CIPoint<int> > points, int first, int last) {
    if (!e->hasBorder()) return;
    CIRenderer* rr = renderer();
    rr->setLineSize((float)e->getBorderWidth());
    // A negative last means the whole list. The bounds are clamped to the list before drawing, so
    // a short list cannot make the draw call read beyond its points.
    if (last < 0) last = points.count();
    if (first < 0) first = 0;
    if (last > points.count()) last = points.count();
    primitive()->setPolygon(points, e->getBorderColor());
    drawBorderPoints(e, first, last);
    rr->setLineSize(1.0f);
}

// --- point lists

void UIDefaultStyle::buttonPoints(CIRect box, int form, CIArray<CIPoint<int> >& points) {
    const int l = box.left, t = box.top, w = box.getWidth(), h = box.getHeight();
    // Form 2 is a circle as tall as the box, set against its left edge; the width plays no part. A
    // height of 20 gives radius 10 and centre (left + 10, top + 10).
    if (form == 2) {
        const int r = h / 2;
        points.append(CIPoint<int>(l + r, t + r));
        CIPrimitive::getCircle(points, l + r, t + r, r, 0, 360, 1);
    } else if (form == 0) {
        // Form 0 is a bar with round ends. A 100 by 20 box has its fan centre at (50, 10) and end
        // caps of radius 10 around (10, 10) and (90, 10). Angle 180 points up here, so the left
        // cap runs from top to bottom and the right cap back up.
        const int h2 = h / 2, w2 = w / 2;
        points.append(CIPoint<int>(l + w2, t + h2));
        points.append(CIPoint<int>(l + w2, t));
        CIPrimitive::getCircle(points, l + h2, t + h2, h2, 180, 360, 1);
        CIPrimitive::getCircle(points, l + w - h2, t + h2, h2, 0, 180, 1);
        // Repeats the first rim point so that the fan closes along the top edge. Any other form
        // leaves the list as it was.
        points.append(CIPoint<int>(l + w2, t));
    }
}

// Puts the centre first and the ring after it. The fill needs that centre for its fan, and the
// border skips it by starting at index 1.
void UIDefaultStyle::radioPoints(CIRect box, int radius, CIArray<CIPoint<int> >& points) {
    const int h = box.getHeight();
    const int cx = box.left + h / 2, cy = box.top + h / 2;
    points.append(CIPoint<int>(cx, cy));
    CIPrimitive::getCircle(points, cx, cy, radius, 0, 360, 10);
}

// Appends the two diagonals of a cross, then a neighbour on either side of each to thicken it.
// With height 16 at the origin the first diagonal runs from (2, 2) to (14, 14) and its neighbours
// from (3, 2) to (14, 13) and from (2, 3) to (13, 14). The order matters: paintCheckbox recolours
// the neighbours by vertex index. The height serves both directions, so a square is expected.
void UIDefaultStyle::checkLines(CIRect s, CIArray<CIPoint<int> >& p) {
    const int l = s.left, t = s.top, h = s.getHeight();
    CIPrimitive::getLine(p, l + 2, t + 2, l + h - 2, t + h - 2);
    CIPrimitive::getLine(p, l + h - 2, t + 2, l + 2, t + h - 2);
    CIPrimitive::getLine(p, l + 3, t + 2, l + h - 2, t + h - 3);
    CIPrimitive::getLine(p, l + 2, t + 3, l + h - 3, t + h - 2);
    CIPrimitive::getLine(p, l + h - 3, t + 2, l + 2, t + h - 3);
    CIPrimitive::getLine(p, l + h - 2, t + 3, l + 3, t + h - 2);
}

// Starts at the bottom right corner, which becomes the pivot of the fan, and goes over the top to
// the bottom left.
void UIDefaultStyle::windowTitlePoints(CIRect box, CIArray<CIPoint<int> >& p) {
    const int l = box.left, t = box.top, w = box.getWidth();
    p.append(CIPoint<int>(l + w, t + UIWindow::kTitlebarHeight));
    CIPrimitive::getCircle(p, l + w - 5, t + 5, 5, 90, 180, 10);
    CIPrimitive::getCircle(p, l + 4, t + 5, 5, 180, 270, 10);
    p.append(CIPoint<int>(l, t + UIWindow::kTitlebarHeight));
}

// Ordered as a closed loop: right corner, left corner, then along the lower edge of the title bar
// and back to the start.
void UIDefaultStyle::windowTitleOutline(CIRect box, CIArray<CIPoint<int> >& p) {
    const int l = box.left, t = box.top, w = box.getWidth();
    CIPrimitive::getCircle(p, l + w - 5, t + 5, 5, 90, 180, 10);
    CIPrimitive::getCircle(p, l + 5, t + 5, 5, 180, 270, 10);
    p.append(CIPoint<int>(l, t + UIWindow::kTitlebarHeight));
    p.append(CIPoint<int>(l + w, t + UIWindow::kTitlebarHeight));
}

// --- shapes

void UIDefaultStyle::paintBox(UIBase* e, bool withBorder) {
    blendOn();
    quad(e->getBoundingBox(), e->getColor());
    if (withBorder) paintBorder(e, e->getBoundingBox(), 0);
    blendOff();
}

// Uses the down state seen through a UIBase pointer; drawButtonOf passes the state of the concrete
// button class instead.
void UIDefaultStyle::paintButton(UIBase* e, UICaption* caption, int form) { paintButton(e, caption, form, e->isDown()); }

// Form 1 is a rectangle, 0 a bar with round ends and 2 a circle; another value paints the caption
// alone. While the button is down the caption shifts by one pixel both ways, which makes it look
// pressed.
void UIDefaultStyle::paintButton(UIBase* e, UICaption* caption, int form, bool down) {
    const CIRect box = e->getBoundingBox();
    blendOn();
    if (form == 1) {
        quad(box, e->getCurrentColor());
        paintBorder(e, box, 0);
    } else if (form == 0 || form == 2) {
        CIArray<CIPoint<int> > points;
        buttonPoints(box, form, points);
        primitive()->setPolygon(points, e->getCurrentColor())->draw(CIPrimitiveTriangleFan, -1, true);
        if (form == 2)
            paintBorder(e, points, 1, -1);
        else
            paintBorder(e, points, 2, points.count() - 3);
    }
    blendOff();
    if (caption && !caption->getCaption().isEmpty())
        paintCaption(e, caption, down ? box.moved(1, 1) : box);
}

void UIDefaultStyle::paintCheckbox(UIBase* e, UICaption* caption, bool checked) {
    const CIRect box = e->getBoundingBox();
    const int h = box.getHeight();
    // The box is a square with the element's height as its side, and the caption starts 3 pixels
    // after it. With left 10 and height 16 the square spans 10 to 26 and the text begins at 29.
    const CIRect square(box.left, box.top, box.left + h, box.top + h);
    blendOn();
    quad(square, e->getCurrentColor());
    if (checked) {
        CIArray<CIPoint<int> > lines;
        checkLines(square, lines);
        CIPrimitive* p = primitive();
        p->setPolygon(lines, kWhite);
        const CIColorChannels4f half(1.0f, 1.0f, 1.0f, 0.5f);
        // Vertices 0 to 3 are the two main diagonals and stay opaque. Vertices 4 to 11 are the
        // four neighbouring strokes, and half alpha on them softens the edges of the cross.
        for (int i = 4; i < 12; ++i) p->getMesh()->setColor(i, half);
        p->draw(CIPrimitiveLines, -1, true);
    }
    blendOff();
    paintBorder(e, square, 0);
    if (caption) paintCaption(e, caption, CIRect(box.left + h + 3, box.top, box.right, box.bottom));
}

void UIDefaultStyle::paintRadio(UIBase* e, UICaption* caption, bool checked) {
    const CIRect box = e->getBoundingBox();
    const int h = box.getHeight();
    blendOn();
    CIArray<CIPoint<int> > outer;
    // The ring takes half the height as its radius and the dot a quarter: a height of 16 gives 8
    // and 4.
    radioPoints(box, h / 2, outer);
    primitive()->setPolygon(outer, e->getCurrentColor())->draw(CIPrimitiveTriangleFan, -1, true);
    if (checked) {
        CIArray<CIPoint<int> > inner;
        radioPoints(box, h / 4, inner);
        primitive()->setPolygon(inner, kWhite)->draw(CIPrimitiveTriangleFan, -1, true);
    }
    blendOff();
    // Drawing the dot replaced the primitive's points, so the ring is handed over again. Index 1
    // skips its centre.
    paintBorder(e, outer, 1, -1);
    if (caption) paintCaption(e, caption, CIRect(box.left + h + 3, box.top, box.right, box.bottom));
}

// Alpha values read as [y][x] by getArrowTexture, which turns them into the texture shared by the
// scrollbar buttons.
const unsigned char UIDefaultStyle::arrowAlpha[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},           {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 59, 0, 0, 0, 0},          {0, 0, 59, 197, 59, 0, 0, 0},
    {0, 59, 197, 255, 197, 59, 0, 0},   {0, 197, 255, 255, 255, 197, 0, 0},
    {0, 255, 255, 255, 255, 255, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0},
};

CITexture* UIDefaultStyle::getArrowTexture() {
    // Built on the first call and kept for the rest of the run. The bitmap must be filled before
    // createTexture, which makes the texture from it.
    static CITexture* texture = [] {
        CITexture* t = new CITexture();
        CIBitmap* b = t->getBitmap();
        b->addChannel(CIBitmapChannel::UnsignedByte, CIBitmapChannel::RGBA);
        b->setSize(8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                CIColor4ub c(0, 0, 0, arrowAlpha[y][x]);
                b->getMainChannel()->set(x, y, &c);
            }
        t->createTexture();
        return t;
    }();
    return texture;
}

// Chooses an 8 by 8 square around the centre and the texture corners for it, in the order top
// left, bottom left, bottom right, top right. The same picture is turned so that its v = 0 edge
// lies left for type 0 and right for type 1 in orientation 0, and top and bottom in orientation 1.
// With centre 20, type 0 in orientation 0 spans 16 to 24 and type 1 spans 17 to 25. Other values
// return false and leave q unset.
bool UIDefaultStyle::arrowQuad(int type, int orientation, float cx, float cy, ArrowQuad& q) {
    typedef CIPoint<float> UV;
    if (type == 0 && orientation == 0) {
        q = {cx - 4, cy - 4, cx + 4, cy + 4, {UV(1, 0), UV(0, 0), UV(0, 1), UV(1, 1)}};
    } else if (type == 1 && orientation == 0) {
        q = {cx - 3, cy - 3, cx + 5, cy + 5, {UV(0, 1), UV(1, 1), UV(1, 0), UV(0, 0)}};
    } else if (type == 0 && orientation == 1) {
        q = {cx - 3, cy - 4, cx + 5, cy + 4, {UV(0, 0), UV(0, 1), UV(1, 1), UV(1, 0)}};
    } else if (type == 1 && orientation == 1) {
        q = {cx - 4, cy - 3, cx + 4, cy + 5, {UV(1, 1), UV(1, 0), UV(0, 0), UV(0, 1)}};
    } else {
        return false;
    }
    return true;
}

void UIDefaultStyle::paintScrollbarButton(UIBase* e, int type, int orientation) {
    const CIRect box = e->getBoundingBox();
    CITexture* arrow = getArrowTexture();
    blendOn();
    quad(box, e->getCurrentColor());
    arrow->enable();
    arrow->bind();
    ArrowQuad q;
    const float cx = (float)(box.left + box.getWidth() / 2), cy = (float)(box.top + box.getHeight() / 2);
    if (arrowQuad(type, orientation, cx, cy, q)) {
        CIPrimitive* p = primitive();
        p->setRect(q.left, q.top, q.right, q.bottom, kWhite, 1, 1, 0, 0);
        p->setTexCoord(q.uv[0], q.uv[1], q.uv[2], q.uv[3]);
        p->drawQuad(true);
    }
    // Texturing has to end before the border, or its lines would be drawn with the arrow texture.
    arrow->disable();
    // An inset of -1 pulls the border one pixel inwards compared with the other boxes.
    paintBorder(e, box, -1);
    blendOff();
}

void UIDefaultStyle::paintImage(UIBase* e, CITexture* texture, int mode) {
    const CIRect box = e->getBoundingBox();
    blendOn();
    if (texture) {
        texture->enable();
        texture->bind();
        float u = 1, v = 1;
        // Mode 1 repeats the texture at its own size: a box 100 wide over a texture 32 wide gives
        // u = 3.125. Other modes stretch one copy over the box, and so does a texture with a zero
        // side, which keeps the division from failing.
        if (mode == 1 && texture->getWidth() > 0 && texture->getHeight() > 0) {
            u = (float)box.getWidth() / (float)texture->getWidth();
            v = (float)box.getHeight() / (float)texture->getHeight();
        }
        primitive()->setRect(box, e->getColor(), u, v, 0, 0)->drawQuad(true);
        texture->disable();
    }
    blendOff();
    paintBorder(e, box, 0);
}

void UIDefaultStyle::paintProgressBar(UIBase* e, UICaption* caption, float percentage, CIColor4f barColor,
                                      const String& text) {
    const CIRect box = e->getBoundingBox();
    blendOn();
    quad(box, e->getColor());
    CIRect bar = box;
    // A position left beyond a lowered maximum still fills only the box.
    const double filled = std::max(0.0, std::min(1.0, (double)percentage));
    // Adding 0.5 before the floor rounds to the nearest pixel: a width of 10 at 0.25 gives 2.5 and
    // fills 3 pixels.
    bar.right = box.left + (int)std::floor((double)box.getWidth() * filled + 0.5);
    quad(bar, barColor);
    paintBorder(e, box, 0);
    blendOff();
    bool laidOut;
    CaptionData* data = caption ? captionBlock(e, caption, box, laidOut) : nullptr;
    if (!data) return;
    // The layout has just used the raw caption and the caption's own alignment; both are replaced
    // here by the finished text, centred. New text therefore appears once the caption has been
    // flagged for an update.
    if (laidOut) {
        data->fontMap.setTextAlign(CI::CENTER, CI::CENTER);
        data->fontMap.setText(text);
    }
    data->fontMap.draw();
}

namespace {

// A menu row's laid-out caption and, beside it, its shortcut text.
class MenuItemData : public UIDefaultStyle::CaptionData {
public:
    // With autosizing off the map keeps the rectangle it is given, which right alignment depends
    // on.
    explicit MenuItemData(UIStyle* style) : CaptionData(style) { shortcutMap.setAutosize(false, false); }
    CIFontMapVBO shortcutMap;
};

}  // namespace

void UIDefaultStyle::paintMenuItem(UIBase* e, UICaption* caption, bool separator, bool checked, bool selected,
                                   int indent) {
    paintMenuItem(e, caption, separator, checked, selected, indent, String());
}

void UIDefaultStyle::paintMenuItem(UIBase* e, UICaption* caption, bool separator, bool checked, bool selected,
                                   int indent, const String& shortcut) {
    const CIRect box = e->getBoundingBox();
    blendOn();
    if (separator) {
        // A separator is a line one pixel high, 2 pixels short of either side, and ends the row:
        // no highlight, check mark or caption follows.
        const int y = box.top + box.getHeight() / 2;
        quad(CIRect(box.left + 2, y, box.right - 2, y + 1), e->getBorderColor());
        blendOff();
        return;
    }
    if (selected || e->isHover()) quad(box, e->getFocusColor());
    const int h = box.getHeight();
    if (checked) {
        // The mark keeps 2 pixels of margin, so a row 20 high gets a square of 16. Rows under 4
        // pixels are held at 0 rather than turning negative.
        const int side = std::max(0, h - 4);
        const CIRect square(box.left + indent + 2, box.top + 2, box.left + indent + 2 + side, box.top + 2 + side);
        CIArray<CIPoint<int> > lines;
        checkLines(square, lines);
        primitive()->setPolygon(lines, kWhite);
        primitive()->draw(CIPrimitiveLines, -1, true);
    }
    blendOff();
    if (!caption) return;
    // The 20 pixels are reserved whether or not the row is checked, so captions with the same
    // indent line up.
    const CIRect textRect(box.left + indent + 20, box.top, box.right, box.bottom);
    // A row that had no shortcut may hold plain CaptionData, which fails this cast. When a
    // shortcut appears, the larger block replaces it before paintCaption runs; captionBlock then
    // accepts it as CaptionData, so the data pointer stays valid below.
    MenuItemData* data = e->hasStyleData(this) ? dynamic_cast<MenuItemData*>(e->getStyleData()) : nullptr;
    if (!data && !shortcut.isEmpty()) {
        data = new MenuItemData(this);
        e->setStyleData(data);
        caption->updateText();   // the caption block's new font map knows nothing yet
    }
    paintCaption(e, caption, textRect);
    if (!data) return;
    // The shortcut right-aligned in the row, in the caption's font and colour.
    CIFontMapVBO& map = data->shortcutMap;
    map.setFont(caption->getCIFont());
    map.setColor(caption->getCurrentFontColor());
    map.setTextAlign(CI::RIGHT, caption->getVerticalTextAlign());
    // In a very narrow row the margin would put the right edge before the left one; the maximum
    // leaves an empty rectangle instead.
    const int right = std::max(textRect.left, box.right - UIMenuItem::kRightMargin);
    map.setRect(CIRect(textRect.left, box.top, right, box.bottom));
    // The caption's update flag does not cover the shortcut, so its font, colour and text are set
    // again at each paint.
    map.setText(shortcut);
    if (!shortcut.isEmpty()) map.draw();
}

void UIDefaultStyle::paintSkinArea(UIBase* e, CITexture* texture, CIRect region) {
    const CIRect box = e->getBoundingBox();
    blendOn();
    if (!texture) {
        quad(box, e->getColor());
    } else {
        texture->enable();
        texture->bind();
        CIPrimitive* p = primitive();
        p->setRect(box, kWhite, 1, 1, 0, 0);
        // The region's corners are turned into texture coordinates in the order top left, bottom
        // left, bottom right, top right, matching the corners of the rectangle.
        p->setTexCoord(texture->getTexCoordRect(region.left, region.top),
                       texture->getTexCoordRect(region.left, region.bottom),
                       texture->getTexCoordRect(region.right, region.bottom),
                       texture->getTexCoordRect(region.right, region.top));
        // Replaces the white given to setRect, so the element's colour tints the texture.
        p->setColor(e->getColor());
        p->drawQuad(true);
        texture->disable();
    }
    blendOff();
}

// --- the element classes of this file's own families

void UIDefaultStyle::drawElement(UIPanel* e) {
    const CIRect box = e->getBoundingBox();
    blendOn();
    quad(box, e->getColor());
    paintBorder(e, box, 0);
    blendOff();
    // The panel is passed twice because it serves both as the element and as its own caption.
    paintCaption(e, e, box);
}

void UIDefaultStyle::drawElement(UIWindow* e) {
    const CIRect box = e->getBoundingBox();
    const int l = box.left, t = box.top, w = box.getWidth(), h = box.getHeight();
    const int title = UIWindow::kTitlebarHeight;
    const CIColor4f color = e->getColor();
    CIPrimitive* p = primitive();
    blendOn();
    const CIRect body(l, t + title, l + w, t + h);
    quad(body, color);

    CIArray<CIPoint<int> > bar;
    bar.append(CIPoint<int>(l + w, t + title));
    CIPrimitive::getCircle(bar, l + w - 5, t + 5, 5, 90, 180, 10);
    // The indexes around the left corner's arc are remembered so that its vertices alone can be
    // recoloured when the window has focus.
    const int secondArc = bar.count();
    CIPrimitive::getCircle(bar, l + 4, t + 5, 5, 180, 270, 10);
    const int secondArcEnd = bar.count();
    bar.append(CIPoint<int>(l, t + title));
    p->setPolygon(bar, color);
    if (e->hasFocus()) {
        // Colours blend between vertices, so the title bar fades from this shade at the left
        // corner to the window colour at the right. The window's own alpha is kept.
        const CIColorChannels4f shade(0.25f, 0.25f, 0.5f, color[3]);
        for (int i = secondArc; i < secondArcEnd; ++i) p->getMesh()->setColor(i, shade);
    }
    p->draw(CIPrimitiveTriangleFan, -1, true);

    CIArray<CIPoint<int> > outline;
    windowTitleOutline(box, outline);
    p->setPolygon(outline, kBlack)->draw(CIPrimitiveLineLoop, -1, true);
    CIArray<CIPoint<int> > bodyOutline;
    bodyOutline.append(CIPoint<int>(body.left, body.top));
    bodyOutline.append(CIPoint<int>(body.left, body.bottom));
    bodyOutline.append(CIPoint<int>(body.right, body.bottom));
    bodyOutline.append(CIPoint<int>(body.right, body.top));
    p->setPolygon(bodyOutline, kBlack)->draw(CIPrimitiveLineLoop, -1, true);
    blendOff();
    paintCaption(e, e, CIRect(l + 4, t + 15, box.right - 30, box.bottom));
}

// Follows the rounded top corners instead of the default rectangle, then closes with the two
// bottom corners. No border distance is added.
void UIDefaultStyle::getPolygon(UIWindow* e, CIArray<CIPoint<int> >& poly) {
    const CIRect box = e->getBoundingBox();
    const int l = box.left, t = box.top, w = box.getWidth(), h = box.getHeight();
    CIPrimitive::getCircle(poly, l + w - 5, t + 5, 5, 90, 180, 10);
    CIPrimitive::getCircle(poly, l + 5, t + 5, 5, 180, 270, 10);
    poly.append(CIPoint<int>(l, t + h));
    poly.append(CIPoint<int>(l + w, t + h));
}

void UIDefaultStyle::drawElement(UIEdit* e) {
    const CIRect box = e->getBoundingBox();
    UIEdit::StyleData* data = e->hasStyleData(this) ? dynamic_cast<UIEdit::StyleData*>(e->getStyleData()) : nullptr;
    if (!data) {
        data = new UIEdit::StyleData(this);
        e->setStyleData(data);
    }
    // This also puts the text rectangle back to its unshifted place, so the shift worked out below
    // never adds up from frame to frame.
    data->update(e, box);
    const bool focused = e->hasFocus();
    blendOn();
    quad(box, focused ? e->getFocusColor() : e->getColor());
    blendOff();
    paintBorder(e, box, 0);

    // Keep the caret inside the field: shift text and caret together.
    CIRect c = e->getCaretPos(e->getCaret());
    int shift = 0;
    // Brings the caret to one pixel inside the right edge. With the edge at 100 and a caret from
    // 120 to 121 the shift is -22, which puts it at 98 to 99.
    if (c.right >= box.right) shift = box.right - c.right - 1;
    c = c.moved(shift, 0);
    if (c.left <= box.left) {
        const int dx = box.left + 1 - c.left;
        shift += dx;
        c = c.moved(dx, 0);
    }
    // Mouse hits and caret positions read this rectangle, so storing the shift keeps them in step
    // with the text on screen.
    if (shift != 0) data->fontMap.setRect(data->fontMap.getRect().moved(shift, 0));

    if (e->isTextSelected()) {
        // The index -1 asks for the selection anchor. It is read after the rectangle moved, so it
        // already contains the shift.
        const CIRect anchor = e->getCaretPos(-1);
        quad(CIRect(anchor.left, c.top, c.right, c.bottom),
             focused ? CIColor4f(0.3f, 0.3f, 1.0f, 1.0f) : CIColor4f(0.35f, 0.35f, 0.35f, 1.0f));
    }
    if (!e->getText().isEmpty()) data->fontMap.draw();
    if (focused && e->isCaretVisible()) quad(c, kBlack);
}

// --- the families built in their own files

namespace {

// A template because the element must convert both to UIBase and to UICaption, which takes the
// concrete class.
template <class T>
void drawButtonOf(UIDefaultStyle* s, T* b) {
    // The button's own isDown: a push button stays down while pushed.
    s->paintButton(b, b, b->getForm(), b->isDown());
}

template <class T>
void drawCheckboxOf(UIDefaultStyle* s, T* b) {
    s->paintCheckbox(b, b, b->isChecked());
}

template <class T>
void drawRadioOf(UIDefaultStyle* s, T* b) {
    s->paintRadio(b, b, b->isChecked());
}

template <class T>
void drawImageOf(UIDefaultStyle* s, T* e) {
    s->paintImage(e, e->getTexture(), (int)e->getMode());
}

template <class T>
void drawLabelOf(UIDefaultStyle* s, T* e) {
    bool laidOut;
    // The layout wraps at the rectangle's width: a label sizing itself to
    // its text lays a changed caption out without that limit first.
    CIRect r = e->getBoundingBox();
    if (e->getAutoSize() == T::AutosizeHorizontal && e->needUpdateText())
        r.right = r.left + UIBase::kCoordinateLimit;
    UIDefaultStyle::CaptionData* data = s->captionBlock(e, e, r, laidOut);
    if (data) {
        // The order counts: the direction is set first, updateAutosize then sizes the label from
        // the finished layout, and the font map finally receives the resulting box in place of the
        // widened one.
        if (laidOut) {
            data->fontMap.setTextDirection(e->getTextDirection());
            e->updateAutosize();
            data->fontMap.setRect(e->getBoundingBox());
        }
        data->fontMap.draw();
    }
    // The box is read again because autosizing may have changed it since the start.
    s->paintBorder(e, e->getBoundingBox(), 0);
}

template <class T>
void drawProgressBarOf(UIDefaultStyle* s, T* e) {
    s->paintProgressBar(e, e, e->getPercentage(), e->getBarColor(), e->getParsedCaption(e->getCaption()));
}

template <class T>
void drawBoxOf(UIDefaultStyle* s, T* e, bool withBorder) {
    s->paintBox(e, withBorder);
}

template <class T>
void drawScrollbarButtonOf(UIDefaultStyle* s, T* e) {
    // A button without a scrollbar is drawn with orientation 0.
    const int orientation = e->getScrollbar() ? (int)e->getScrollbar()->getOrientation() : 0;
    s->paintScrollbarButton(e, (int)e->getType(), orientation);
}

template <class T>
void drawSkinAreaOf(UIDefaultStyle* s, T* e) {
    // A texture whose file did not load has no pixels: the plain colour is drawn.
    s->paintSkinArea(e, e->hasTexture() ? e->getTexture() : nullptr, e->getRegion());
}

// The skin paints the button's face. Without a skin, or with one that is not an S, only the
// caption is drawn.
template <class T, class S>
void drawSkinButtonOf(UIDefaultStyle* s, T* b) {
    if (b->hasSkin(0))
        if (S* skin = dynamic_cast<S*>(b->getSkin())) skin->drawTo(b, b);
    if (!b->getCaption().isEmpty()) {
        const CIRect box = b->getBoundingBox();
        s->paintCaption(b, b, b->isDown() ? box.moved(1, 1) : box);
    }
}

}  // namespace

void UIDefaultStyle::drawElement(UIImage* e) { drawImageOf(this, e); }
void UIDefaultStyle::drawElement(UIButton* e) { drawButtonOf(this, e); }
void UIDefaultStyle::drawElement(UILabel* e) { drawLabelOf(this, e); }
void UIDefaultStyle::drawElement(UICheckbox* e) { drawCheckboxOf(this, e); }
void UIDefaultStyle::drawElement(UIRadio* e) { drawRadioOf(this, e); }
void UIDefaultStyle::drawElement(UIProgressBar* e) { drawProgressBarOf(this, e); }
void UIDefaultStyle::drawElement(UIScrollbar* e) { drawBoxOf(this, e, false); }
void UIDefaultStyle::drawElement(UIScrollbarButton* e) { drawScrollbarButtonOf(this, e); }
void UIDefaultStyle::drawElement(UIScrollbox* e) { drawBoxOf(this, e, true); }
// A skin paints nothing as an element; its drawing happens through drawTo on behalf of a button.
void UIDefaultStyle::drawElement(UISkin*) {}
void UIDefaultStyle::drawElement(UIMenuContainer* e) { paintBox(e, true); }
void UIDefaultStyle::drawElement(UIMenuItem* e) {
    UIBase* p = e->getParent();
    // The row counts as selected when its parent names it so, and a shortcut that is not valid is
    // passed on as empty text.
    paintMenuItem(e, e, e->isSeparator(), e->isChecked(), p && p->getSelected() == e, e->getIndent(),
                  e->getShortcut().validShortcut() ? e->getShortcutText() : String());
}
void UIDefaultStyle::drawElement(UISkinArea* e) { drawSkinAreaOf(this, e); }
void UIDefaultStyle::drawElement(UISkinButton* e) { drawSkinButtonOf<UISkinButton, UISkin>(this, e); }

}  // namespace core
