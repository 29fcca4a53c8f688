// UIDefaultStyle: the built-in look of every element. Flat translucent quads in
// the element colour, optional borders, arc-cornered shapes for buttons, radio
// buttons and in-scene windows, drawn check marks and scroll arrows, captions
// laid out with the font system. Everything is drawn in window coordinates with
// the shared CIPrimitive through UIBase::getRenderer(). Main thread only.
#pragma once

#include "ciArray.h"
#include "ciColor.h"
#include "ciFontMapVBO.h"
#include "ciPoint.h"
#include "ciRect.h"
#include "ciString.h"
#include "uiStyle.h"

namespace core {

class CITexture;
class UICaption;

class UIDefaultStyle : public UIStyle {
public:
    // The laid-out caption of one element.
    class CaptionData : public UIFontStyleData {
    public:
        explicit CaptionData(UIStyle* style) : UIFontStyleData(style) {}
        // Places the text in r; lays it out again (true) only when the caption
        // reports a change of text, font, colour, alignment or hover.
        bool update(UICaption* caption, CIRect r);
        int getWidth() override { return fontMap.getWidth(); }
        int getHeight() override { return fontMap.getHeight(); }

        CIFontMapVBO fontMap;
    };

    UIDefaultStyle() {}

    void drawElement(UIPanel* e) override;
    void drawElement(UIImage* e) override;
    void drawElement(UIWindow* e) override;
    void drawElement(UIButton* e) override;
    void drawElement(UILabel* e) override;
    void drawElement(UICheckbox* e) override;
    void drawElement(UIRadio* e) override;
    void drawElement(UIProgressBar* e) override;
    void drawElement(UIScrollbar* e) override;
    void drawElement(UIScrollbarButton* e) override;
    void drawElement(UIScrollbox* e) override;
    void drawElement(UIEdit* e) override;
    void drawElement(UISkin* e) override;
    void drawElement(UISkinArea* e) override;
    void drawElement(UISkinButton* e) override;
    void drawElement(UIMenuContainer* e) override;
    void drawElement(UIMenuItem* e) override;
    using UIStyle::getPolygon;
    // Two arc corners at the top.
    void getPolygon(UIWindow* e, CIArray<CIPoint<int> >& poly) override;

    // Borders in e's border colour and width (nothing without a border): the
    // rectangle r pushed out by inset (+ half the width beyond 1 px, + the
    // border offset), or the polygon points first .. last - 1 (last < 0: all).
    void paintBorder(UIBase* e, CIRect r, int inset);
    void paintBorder(UIBase* e, CIArray<CIPoint<int> > points, int first, int last);

    // The caption block: nothing for an empty caption; else the element's
    // caption data (made when missing) with the text placed in r. `laidOut`
    // tells the caller to run its extra step before drawCaption.
    CaptionData* captionBlock(UIBase* e, UICaption* caption, CIRect r, bool& laidOut);
    // The block with the usual extra step (horizontal autosize off), drawn.
    void paintCaption(UIBase* e, UICaption* caption, CIRect r);

    // The shapes, from plain values, for the element classes that call them.
    void paintBox(UIBase* e, bool withBorder);
    void paintButton(UIBase* e, UICaption* caption, int form);
    // The same with the pressed look given (the caption moves by one pixel).
    void paintButton(UIBase* e, UICaption* caption, int form, bool down);
    void paintCheckbox(UIBase* e, UICaption* caption, bool checked);
    void paintRadio(UIBase* e, UICaption* caption, bool checked);
    // type 0 start, 1 end, 2 thumb; orientation 0 horizontal, 1 vertical.
    void paintScrollbarButton(UIBase* e, int type, int orientation);
    void paintImage(UIBase* e, CITexture* texture, int mode);
    void paintProgressBar(UIBase* e, UICaption* caption, float percentage, CIColor4f barColor, const String& text);
    void paintSkinArea(UIBase* e, CITexture* texture, CIRect region);
    // A menu row: a line for a separator; else the selection or hover in the
    // focus colour, a check mark, the caption after the mark column and the
    // shortcut text right-aligned in the caption's font and colour.
    void paintMenuItem(UIBase* e, UICaption* caption, bool separator, bool checked, bool selected, int indent);
    void paintMenuItem(UIBase* e, UICaption* caption, bool separator, bool checked, bool selected, int indent,
                       const String& shortcut);

    // Point lists of the shapes (window coordinates).
    static void buttonPoints(CIRect box, int form, CIArray<CIPoint<int> >& points);
    static void radioPoints(CIRect box, int radius, CIArray<CIPoint<int> >& points);
    static void checkLines(CIRect square, CIArray<CIPoint<int> >& points);
    static void windowTitlePoints(CIRect box, CIArray<CIPoint<int> >& points);
    static void windowTitleOutline(CIRect box, CIArray<CIPoint<int> >& points);

    // The scroll arrow: 8 x 8 alpha values, row 0 first (an arrow pointing up).
    static const unsigned char arrowAlpha[8][8];
    // The quad of an arrow button: rectangle and texture coordinates of the
    // corners top-left, bottom-left, bottom-right, top-right. False: no arrow.
    struct ArrowQuad {
        float left, top, right, bottom;
        CIPoint<float> uv[4];
    };
    static bool arrowQuad(int type, int orientation, float cx, float cy, ArrowQuad& quad);
    // Made on the first call, kept for the life of the process.
    static CITexture* getArrowTexture();
};

}  // namespace core
