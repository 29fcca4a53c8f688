// UISlidePanel: screens that slide in from their neighbours.
#include "uiSlidePanel.h"

#include <cmath>
#include <cstdlib>

namespace core {

// The slide state is shared by all panels, so one slide can run at a time. A target other than
// null means that a slide is in progress, dragged or animated.
UISlidePanel* UISlidePanel::currentSlidePanel = nullptr;
UISlidePanel* UISlidePanel::targetSlidePanel = nullptr;
// 1 brings the target in from the left, 2 from the right, 3 from above and 4 from below. Tests for
// <= 2 therefore mean a horizontal slide.
int UISlidePanel::slideDirection = 0;
// Linear progress from 0 to 1; update applies the easing only when it places the panels.
float UISlidePanel::slideValue = 0.0f;
bool UISlidePanel::animateSlide = false;
bool UISlidePanel::forceSlide = false;
// Tells the next mouseMove to take its own position as the start of the drag.
bool UISlidePanel::resetMP = false;
bool UISlidePanel::slidingVerticalEnabled = true;
bool UISlidePanel::slidingHorizontalEnabled = true;

namespace {
const float kStep = 0.05f;   // slide progress per 1/30 s
const float kEndTolerance = 1e-4f;

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

void fitToParent(UIBase* p) {
    if (p && p->getParent()) p->setSize(p->getParent()->getWidth(), p->getParent()->getHeight(), true);
}
}  // namespace

CIArray<UISlidePanel*>& UISlidePanel::slidePanels() {
    static CIArray<UISlidePanel*>* list = new CIArray<UISlidePanel*>();
    return *list;
}

UISlidePanel::UISlidePanel()
    : dragging(false), leftPanel(nullptr), rightPanel(nullptr), upPanel(nullptr), downPanel(nullptr),
      initialised(false) {
    slidePanels().append(this);
    // The first panel built becomes the current one, so something is visible before activate is
    // called.
    if (!currentSlidePanel) currentSlidePanel = this;
    setPreviewMessage(UIMessageCode::MouseDown, true);
    setPreviewMessage(UIMessageCode::MouseDrag, true);
    setPreviewMessage(UIMessageCode::MouseUp, true);
}

UISlidePanel::~UISlidePanel() {
    slidePanels().removeItem(this);
    CIArray<UISlidePanel*>& list = slidePanels();
    for (int i = 0; i < list.count(); ++i) {
        UISlidePanel* p = list[i];
        // Other panels hold plain pointers to their neighbours, so links to this one are cleared
        // before it is gone.
        if (p->leftPanel == this) p->leftPanel = nullptr;
        if (p->rightPanel == this) p->rightPanel = nullptr;
        if (p->upPanel == this) p->upPanel = nullptr;
        if (p->downPanel == this) p->downPanel = nullptr;
    }
    if (targetSlidePanel == this) {
        targetSlidePanel = nullptr;
        slideValue = 0.0f;
        animateSlide = forceSlide = false;
    }
    if (currentSlidePanel == this) {
        currentSlidePanel = nullptr;
        // A slide without its current panel cannot go on.
        targetSlidePanel = nullptr;
        slideValue = 0.0f;
        animateSlide = forceSlide = false;
    }
}

bool UISlidePanel::setParam(const String& name, const String& value) {
    const bool base = UIBase::setParam(name, value);
    // Only the name is kept, because the neighbour may not have been built yet. initialise
    // resolves it later.
    if (name.compare("slideLeft")) slideLeftName = value;
    else if (name.compare("slideRight")) slideRightName = value;
    else if (name.compare("slideUp")) slideUpName = value;
    else if (name.compare("slideDown")) slideDownName = value;
    else return base;
    return true;
}

void UISlidePanel::setSlideLeft(UISlidePanel* p) {
    leftPanel = p;
    // The name is cleared so that initialise does not replace this explicit choice with a lookup.
    slideLeftName = String("");
}

void UISlidePanel::setSlideRight(UISlidePanel* p) {
    rightPanel = p;
    slideRightName = String("");
}

void UISlidePanel::setSlideUp(UISlidePanel* p) {
    upPanel = p;
    slideUpName = String("");
}

void UISlidePanel::setSlideDown(UISlidePanel* p) {
    downPanel = p;
    slideDownName = String("");
}

void UISlidePanel::initialise() {
    // Runs once, on the first press on this panel. Names set after that are not looked up. A name
    // without a panel gives null, and dragging that way then starts no slide.
    if (initialised) return;
    initialised = true;
    if (!slideLeftName.isEmpty()) leftPanel = getSlidePanel(slideLeftName);
    if (!slideRightName.isEmpty()) rightPanel = getSlidePanel(slideRightName);
    if (!slideUpName.isEmpty()) upPanel = getSlidePanel(slideUpName);
    if (!slideDownName.isEmpty()) downPanel = getSlidePanel(slideDownName);
}

UISlidePanel* UISlidePanel::getSlidePanel(const String& name) {
    CIArray<UISlidePanel*>& list = slidePanels();
    for (int i = 0; i < list.count(); ++i)
        if (list[i]->getName().compare(name)) return list[i];
    return nullptr;
}

// Ignored while another slide has a target, when there is no current panel, and when the target is
// null or already current.
void UISlidePanel::startSlide(UISlidePanel* target, int direction) {
    if (targetSlidePanel || !currentSlidePanel || !target || target == currentSlidePanel) return;
    forceSlide = true;
    // Straightens the axis that does not move. update takes that coordinate from the current panel
    // for both panels, so an old offset would shift the whole slide.
    if (direction <= 2) currentSlidePanel->setTop(0);
    else currentSlidePanel->setLeft(0);
    slideDirection = direction;
    targetSlidePanel = target;
    slideValue = 0.0f;
    animateSlide = true;
    currentSlidePanel->refresh();
}

void UISlidePanel::slideLeft(UISlidePanel* target, int) { startSlide(target, 1); }
void UISlidePanel::slideRight(UISlidePanel* target, int) { startSlide(target, 2); }
void UISlidePanel::slideUp(UISlidePanel* target, int) { startSlide(target, 3); }
void UISlidePanel::slideDown(UISlidePanel* target, int) { startSlide(target, 4); }

void UISlidePanel::activate() {
    currentSlidePanel = this;
    setPosition(0, 0);
    refresh();
    onActivate(UIEventParameters(this));
}

bool UISlidePanel::isVisible() { return this == currentSlidePanel || this == targetSlidePanel; }

// Only a change from disabled to enabled restarts the measurement. Otherwise a drag that first
// scrolled a UIScrollbox by 120 pixels would begin its slide with those 120 pixels already
// counted.
void UISlidePanel::enableVerticalSliding() {
    if (!slidingVerticalEnabled) resetMP = true;
    slidingVerticalEnabled = true;
}

void UISlidePanel::enableHorizontalSliding() {
    if (!slidingHorizontalEnabled) resetMP = true;
    slidingHorizontalEnabled = true;
}

void UISlidePanel::postConstructor() { fitToParent(this); }

void UISlidePanel::mouseDown(int, int x, int y) {
    initialise();
    dragging = !isSliding();
    if (!dragging) return;
    animateSlide = false;
    resetMP = false;   // a new press has its own start
    // Screen coordinates, because the panel itself moves during the drag and positions relative to
    // it would shift.
    dragStart = clientToScreen(CIPoint<int>(x, y));
}

void UISlidePanel::beginDrag(int direction, UISlidePanel* target, float value) {
    UISlidePanel* current = currentSlidePanel ? currentSlidePanel : this;
    if (direction <= 2) current->setTop(0);
    else current->setLeft(0);
    slideDirection = direction;
    targetSlidePanel = target;
    slideValue = clamp01(value);
    refresh();
}

// The larger distance picks the axis, with horizontal preferred on a tie. If it finds no neighbour
// that way, the vertical tests still get their turn. Progress is the distance over the panel's
// size: 80 pixels to the right on a width of 400 starts direction 1 at 0.2.
void UISlidePanel::mouseMove(int, int x, int y) {
    if (!dragging) return;
    const CIPoint<int> p = clientToScreen(CIPoint<int>(x, y));
    if (resetMP) {
        dragStart = p;
        resetMP = false;
    }
    // A disabled axis counts as not moved, so it can neither win the comparison nor start a slide.
    const int dx = slidingHorizontalEnabled ? p.x - dragStart.x : 0;
    const int dy = slidingVerticalEnabled ? p.y - dragStart.y : 0;
    UISlidePanel* current = currentSlidePanel ? currentSlidePanel : this;
    // At least 1, as the distance is divided by it.
    const float w = (float)(current->getWidth() > 0 ? current->getWidth() : 1);
    const float h = (float)(current->getHeight() > 0 ? current->getHeight() : 1);
    if (std::abs(dx) >= std::abs(dy)) {
        if (dx >= kDragThreshold && leftPanel) return beginDrag(1, leftPanel, (float)dx / w);
        if (dx <= -kDragThreshold && rightPanel) return beginDrag(2, rightPanel, (float)-dx / w);
    }
    if (dy >= kDragThreshold && upPanel) return beginDrag(3, upPanel, (float)dy / h);
    if (dy <= -kDragThreshold && downPanel) return beginDrag(4, downPanel, (float)-dy / h);
    refresh();
}

void UISlidePanel::mouseUp(int, int, int) {
    // From here update finishes the slide or takes it back, depending on how far it was dragged.
    if (dragging && targetSlidePanel) animateSlide = true;
    dragging = false;
}

// Works on the shared state, so a call on one panel moves the slide for both panels involved.
// During a drag it only places them at the progress set by beginDrag.
void UISlidePanel::update() {
    UISlidePanel* current = currentSlidePanel;
    if (current) fitToParent(current);
    UISlidePanel* target = targetSlidePanel;
    if (!target || !current) return;
    bool ended = false;
    float s = slideValue;
    if (animateSlide) {
        const float step = (float)getTimeFactor() * kStep;
        // Released at 0.4, the slide goes on to 1; released at 0.25, it returns to 0. With a time
        // factor of 1 each call changes it by 0.05, so the way back takes about five calls. The
        // value moves away from 0.3, so the decision does not flip midway.
        if (s > 0.3f || forceSlide) s += step;
        else s -= step;
        // The steps add up in float: a hair short of the end counts as the end.
        if (s >= 1.0f - kEndTolerance) {
            s = 1.0f;
            ended = true;
        } else if (s <= kEndTolerance) {
            s = 0.0f;
            ended = true;
        }
        if (ended) animateSlide = false;
        slideValue = s;
    }
    fitToParent(target);
    // Eases the start and the end while keeping 0 and 1 fixed. Progress 0.25 gives 0.1875 -
    // 0.03125 = 0.15625, which on a width of 400 is 62.5, rounded to 63. For direction 1 the
    // current panel is then at 63 and the target at 63 - 400 = -337.
    const float e = 3.0f * s * s - 2.0f * s * s * s;
    const int width = current->getWidth(), height = current->getHeight();
    const int size = slideDirection <= 2 ? width : height;
    const int offset = (int)std::floor(e * (float)size + 0.5f);
    const int cl = current->getLeft(), ct = current->getTop();
    // The two panels stay exactly one panel size apart. This also runs on the final step, so they
    // come to rest at exact positions before the slide is closed.
    switch (slideDirection) {
        case 1:
            current->setPosition(offset, ct);
            target->setPosition(offset - width, ct);
            break;
        case 2:
            current->setPosition(-offset, ct);
            target->setPosition(width - offset, ct);
            break;
        case 3:
            current->setPosition(cl, offset);
            target->setPosition(cl, offset - height);
            break;
        case 4:
            current->setPosition(cl, -offset);
            target->setPosition(cl, height - offset);
            break;
        default:
            break;
    }
    if (!ended) {
        current->refresh();
        return;
    }
    forceSlide = false;
    targetSlidePanel = nullptr;
    slideValue = 0.0f;
    // Here s is exactly 0 or 1. After 1 the target becomes current and is told so; after 0 the old
    // panel stays and no event is raised.
    if (s > 0.5f) {
        // The target is cleared first, so a handler may start the next slide.
        currentSlidePanel = target;
        target->onActivate(UIEventParameters(target));
    }
}

}  // namespace core
