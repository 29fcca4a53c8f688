// Drawing styles: UIStyle, the interface every element paints through (one
// drawElement per element class), and the per-element data a style keeps
// (UIStyleData, owned by the element it was made for and deleted by it through
// this base).
#pragma once

#include "ciArray.h"
#include "ciPoint.h"

namespace core {

class UIBase;
class UIButton;
class UICheckbox;
class UIEdit;
class UIImage;
class UILabel;
class UIMenuContainer;
class UIMenuItem;
class UIPanel;
class UIProgressBar;
class UIRadio;
class UIScrollbar;
class UIScrollbarButton;
class UIScrollbox;
class UISkin;
class UISkinArea;
class UISkinButton;
class UIStyle;
class UIWindow;

class UIStyle {
public:
    UIStyle() {}
    // Styles are kept for the life of the process; the destructor is virtual so
    // one may still be deleted through this base.
    virtual ~UIStyle() {}
    UIStyle(const UIStyle&) = delete;
    UIStyle& operator=(const UIStyle&) = delete;

    virtual void drawElement(UIPanel* e) = 0;
    virtual void drawElement(UIImage* e) = 0;
    virtual void drawElement(UIWindow* e) = 0;
    virtual void drawElement(UIButton* e) = 0;
    virtual void drawElement(UILabel* e) = 0;
    virtual void drawElement(UICheckbox* e) = 0;
    virtual void drawElement(UIRadio* e) = 0;
    virtual void drawElement(UIProgressBar* e) = 0;
    virtual void drawElement(UIScrollbar* e) = 0;
    virtual void drawElement(UIScrollbarButton* e) = 0;
    virtual void drawElement(UIScrollbox* e) = 0;
    virtual void drawElement(UIEdit* e) = 0;
    virtual void drawElement(UISkin* e) = 0;
    virtual void drawElement(UISkinArea* e) = 0;
    virtual void drawElement(UISkinButton* e) = 0;
    // Menus: a style without menu drawing leaves them undrawn.
    virtual void drawElement(UIMenuContainer*) {}
    virtual void drawElement(UIMenuItem*) {}

    // The element's outline, appended to poly; by default getDefaultPolygon.
    virtual void getPolygon(UIPanel* e, CIArray<CIPoint<int> >& poly);
    virtual void getPolygon(UIImage* e, CIArray<CIPoint<int> >& poly);
    virtual void getPolygon(UIWindow* e, CIArray<CIPoint<int> >& poly);
    virtual void getPolygon(UIButton* e, CIArray<CIPoint<int> >& poly);
    virtual void getPolygon(UILabel* e, CIArray<CIPoint<int> >& poly);
    virtual void getPolygon(UICheckbox* e, CIArray<CIPoint<int> >& poly);
    virtual void getPolygon(UIRadio* e, CIArray<CIPoint<int> >& poly);
    virtual void getPolygon(UIProgressBar* e, CIArray<CIPoint<int> >& poly);
    virtual void getPolygon(UIScrollbar* e, CIArray<CIPoint<int> >& poly);
    virtual void getPolygon(UIScrollbarButton* e, CIArray<CIPoint<int> >& poly);
    virtual void getPolygon(UIScrollbox* e, CIArray<CIPoint<int> >& poly);
    virtual void getPolygon(UIEdit* e, CIArray<CIPoint<int> >& poly);
    virtual void getPolygon(UISkin* e, CIArray<CIPoint<int> >& poly);
    virtual void getPolygon(UISkinArea* e, CIArray<CIPoint<int> >& poly);
    virtual void getPolygon(UISkinButton* e, CIArray<CIPoint<int> >& poly);

    // The bounding box's corners (top-left, bottom-left, bottom-right,
    // top-right), widened by borderOffset + borderWidth when e has a border.
    void getDefaultPolygon(UIBase* e, CIArray<CIPoint<int> >& poly);
};

// Data a style keeps for one element; deleted by the element through this base,
// so every kind of style data is deleted as its complete type.
class UIStyleData {
public:
    explicit UIStyleData(UIStyle* style) : style(style) {}
    virtual ~UIStyleData() {}
    UIStyleData(const UIStyleData&) = delete;
    UIStyleData& operator=(const UIStyleData&) = delete;

    bool isDataForStyle(UIStyle* s) const { return style == s; }

protected:
    UIStyle* style;   // not owned
};

// Style data holding laid-out text: its size in pixels.
class UIFontStyleData : public UIStyleData {
public:
    explicit UIFontStyleData(UIStyle* style) : UIStyleData(style) {}
    virtual int getWidth() = 0;
    virtual int getHeight() = 0;
};

}  // namespace core
