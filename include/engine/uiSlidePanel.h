// UISlidePanel ("slidePanel"): a full-size screen. Exactly one slide panel is
// current and shown; each names up to four neighbours, which the user drags in
// or the program slides in, eased with a smoothstep curve. The slide state is
// process-wide: one current panel, at most one target and one slide at a
// time. update() runs once per frame from UIBase::draw(). Main thread only.
#pragma once

#include "ciArray.h"
#include "ciEvent.h"
#include "ciPoint.h"
#include "uiBase.h"

namespace core {

class UISlidePanel : public UIBase {
public:
    static UIBase* constructor() { return new UISlidePanel(); }

    // Joins the panel list (the first panel made is current) and previews
    // mouse down, drag and up of its descendants.
    UISlidePanel();
    // Leaves the list; the current or target panel pointer is cleared when it is this one.
    ~UISlidePanel() override;

    // UIBase's keys, then "slideLeft", "slideRight", "slideUp" and "slideDown" (names).
    bool setParam(const String& name, const String& value) override;
    // Set a neighbour directly; its name is forgotten so initialise() keeps it.
    void setSlideLeft(UISlidePanel* p);
    void setSlideRight(UISlidePanel* p);
    void setSlideUp(UISlidePanel* p);
    void setSlideDown(UISlidePanel* p);
    UISlidePanel* getSlideLeft() const { return leftPanel; }
    UISlidePanel* getSlideRight() const { return rightPanel; }
    UISlidePanel* getSlideUp() const { return upPanel; }
    UISlidePanel* getSlideDown() const { return downPanel; }
    // Resolves the neighbour names once.
    void initialise();

    // The first panel of that name, else null.
    static UISlidePanel* getSlidePanel(const String& name);
    // Program slides to target from the left (1), right (2), above (3) or
    // below (4); they always complete. Ignored while a slide runs. The speed
    // is fixed: duration does not change it.
    static void slideLeft(UISlidePanel* target, int duration);
    static void slideRight(UISlidePanel* target, int duration);
    static void slideUp(UISlidePanel* target, int duration);
    static void slideDown(UISlidePanel* target, int duration);

    // Current at once (placed at the origin), then onActivate.
    void activate();
    bool isCurrentPanel() const { return currentSlidePanel == this; }
    static bool isSliding() { return targetSlidePanel != nullptr; }
    static UISlidePanel* getCurrentSlidePanel() { return currentSlidePanel; }
    static UISlidePanel* getTargetSlidePanel() { return targetSlidePanel; }
    static int getSlideDirection() { return slideDirection; }
    static float getSlideValue() { return slideValue; }
    static bool isAnimating() { return animateSlide; }
    // Only the current and the target panel are drawn and hit.
    bool isVisible() override;

    static void enableVerticalSliding();
    static void enableHorizontalSliding();
    static void disableVerticalSliding() { slidingVerticalEnabled = false; }
    static void disableHorizontalSliding() { slidingHorizontalEnabled = false; }
    static bool isVerticalSlidingEnabled() { return slidingVerticalEnabled; }
    static bool isHorizontalSlidingEnabled() { return slidingHorizontalEnabled; }

    // Takes the parent's full size.
    void postConstructor() override;
    void mouseDown(int button, int x, int y) override;
    void mouseMove(int button, int x, int y) override;
    void mouseUp(int button, int x, int y) override;

    // Per frame: sizes the panels, advances a running slide and places both panels.
    static void update();

    // Every panel in construction order.
    static CIArray<UISlidePanel*>& slidePanels();

    // Raised with the panel as sender when it becomes current through a slide or activate().
    CIEventBase<UIEventParameters> onActivate;

    // Drags shorter than this many pixels start nothing.
    static constexpr int kDragThreshold = 31;

protected:
    CIPoint<int> dragStart;          // screen coordinates
    bool dragging;
    String slideLeftName, slideRightName, slideUpName, slideDownName;
    UISlidePanel* leftPanel;         // not owned
    UISlidePanel* rightPanel;        // not owned
    UISlidePanel* upPanel;           // not owned
    UISlidePanel* downPanel;         // not owned
    bool initialised;

    static UISlidePanel* currentSlidePanel;   // not owned
    static UISlidePanel* targetSlidePanel;    // not owned
    static int slideDirection;                // 0 none, 1 left, 2 right, 3 up, 4 down
    static float slideValue;                  // 0..1
    static bool animateSlide;
    static bool forceSlide;
    static bool resetMP;
    static bool slidingVerticalEnabled;
    static bool slidingHorizontalEnabled;

private:
    static void startSlide(UISlidePanel* target, int direction);
    void beginDrag(int direction, UISlidePanel* target, float value);
};

}  // namespace core
