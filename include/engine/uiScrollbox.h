// UIScrollbox ("scrollbox"): a container whose children live in an inner
// "Content" panel scrolling inside a clipping viewport, with optional 15-pixel
// scroll bars, pointer dragging on either axis (handed over to the slide
// panels at the scroll limits) and kinetic scrolling after a drag or a wheel
// step. The box owns its viewport, content, bars and their strip.
#pragma once

#include "uiBase.h"
#include "uiScrollbar.h"

namespace core {

class UIPanel;

class UIScrollbox : public UIBase {
public:
    static UIBase* constructor() { return new UIScrollbox(); }

    UIScrollbox();
    // Deletes its bars, panels and content panel; the children built into the
    // content stay (their builder deletes them).
    ~UIScrollbox() override;

    void scroll(int dx, int dy, UIScrollbar::UIScrollMode mode);
    void scrollToFit(UIBase* element);
    void scrollChilds();
    void clampScrollValue();
    // Previews the descendants' mouse down, drag and up while an axis is draggable.
    void setDraggable(bool horizontal, bool vertical);
    bool isHorizontalDraggable() const { return horizontalDraggable; }
    bool isVerticalDraggable() const { return verticalDraggable; }
    void setSmoothScroll(bool s) { smoothScroll = s; }
    bool doSmoothScroll() const { return smoothScroll; }
    void setHorizontalScrollbar(bool on);
    void setVerticalScrollbar(bool on);
    bool hasHorizontalScrollbar() const { return horizontalWanted; }
    bool hasVerticalScrollbar() const { return verticalWanted; }
    void setAutohideHorizontalScrollbar(bool a) { autohideHorizontalScrollbar = a; }
    void setAutohideVerticalScrollbar(bool a) { autohideVerticalScrollbar = a; }
    bool getAutohideHorizontalScrollbar() const { return autohideHorizontalScrollbar; }
    bool getAutohideVerticalScrollbar() const { return autohideVerticalScrollbar; }
    void buildScrollbars();
    void deleteScrollbars();
    // The content's extent, the scroll limits and the bars' ranges.
    void contentChildsChanged();

    int getScrollX() const { return scrollX; }
    int getScrollY() const { return scrollY; }
    int getMaxScrollX() const { return maxScrollX; }
    int getMaxScrollY() const { return maxScrollY; }
    float getVelocityX() const { return velocityX; }
    float getVelocityY() const { return velocityY; }
    UIPanel* getContent() const { return content; }
    UIPanel* getViewport() const { return viewport; }
    UIPanel* getBarArea() const { return barArea; }
    UIScrollbar* getHorizontalScrollbar() const { return horizontalScrollbar; }
    UIScrollbar* getVerticalScrollbar() const { return verticalScrollbar; }

    UIBase* getChildContainer() override;
    void postConstructorChildsDone() override {}
    void mouseDown(int button, int x, int y) override;
    void mouseMove(int button, int x, int y) override;
    void mouseUp(int button, int x, int y) override;
    void mouseWheel(int dx, int dy) override;
    // Draws, then scrolls on by the fading velocity.
    void paint() override;
    // UIBase's keys, then "showVerticalScrollbar", "showHorizontalScrollbar",
    // "smoothScroll" and "drag".
    bool setParam(const String& name, const String& value) override;

protected:
    void contentResize(const UIEventParameters&);
    void childChangedInContent(const UIChildEventParameters&);
    void barScrolled(const UIScrollEventParameters&);

    bool pressed;
    bool verticalDraggable, horizontalDraggable;
    int scrollX, scrollY;
    int maxScrollX, maxScrollY;
    int lastX, lastY;
    float stepX, stepY;
    float velocityX, velocityY;
    bool layoutEnabled;
    bool smoothScroll;
    bool verticalWanted, horizontalWanted;
    bool autohideVerticalScrollbar, autohideHorizontalScrollbar;
    UIPanel* content;                   // owned
    UIPanel* viewport;                  // owned
    UIPanel* barArea;                   // owned, or null
    UIPanel* corner;                    // owned, or null
    UIScrollbar* horizontalScrollbar;   // owned, or null
    UIScrollbar* verticalScrollbar;     // owned, or null
};

}  // namespace core
