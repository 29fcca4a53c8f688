// UIScrollbox: content extent, scrolling, dragging and kinetic scrolling.
#include "uiScrollbox.h"

#include <algorithm>
#include <cmath>

#include "uiPanel.h"
#include "uiSlidePanel.h"
#include "uiStyle.h"

namespace core {

namespace {
const int kBar = 15;

UIPanel* transparentPanel() {
    UIPanel* p = new UIPanel();
    p->setColor(0, 0, 0, 0);
    // The helper panels are placed by their alignment and take no part in a layout of the box's
    // children.
    p->setIgnoreLayout(true);
    return p;
}
}  // namespace

UIScrollbox::UIScrollbox()
    : pressed(false), verticalDraggable(false), horizontalDraggable(false), scrollX(0), scrollY(0), maxScrollX(0),
      maxScrollY(0), lastX(0), lastY(0), stepX(0), stepY(0), velocityX(0), velocityY(0), layoutEnabled(true),
      smoothScroll(true), verticalWanted(true), horizontalWanted(true), autohideVerticalScrollbar(true),
      autohideHorizontalScrollbar(true), content(nullptr), viewport(nullptr), barArea(nullptr), corner(nullptr),
      horizontalScrollbar(nullptr), verticalScrollbar(nullptr) {
    // The bars and the viewport are added while content is still null, when getChildContainer
    // returns the box itself. Once content is set, it is handed out as the container instead.
    buildScrollbars();
    viewport = transparentPanel();
    addChild(viewport);
    viewport->setAlign(UIAlignClient);
    viewport->onResize.add(this, &UIScrollbox::contentResize);
    content = new UIPanel();
    content->setColor(0, 0, 0, 0);
    viewport->addChild(content);
    content->setMinWidth(viewport->getWidth());
    content->setName(String("Content"));
    content->onChildChanged.add(this, &UIScrollbox::childChangedInContent);
}

UIScrollbox::~UIScrollbox() {
    deleteScrollbars();
    delete content;
    delete viewport;
    content = nullptr;
    viewport = nullptr;
}

UIBase* UIScrollbox::getChildContainer() { return content ? static_cast<UIBase*>(content) : this; }

// With a horizontal bar the strip lies along the bottom, holding that bar and the corner, and a
// vertical bar is a separate child at the right. With a vertical bar alone the strip stands at the
// right and holds it. With neither there is no strip, so barArea and both bar pointers can be null
// in the other methods.
void UIScrollbox::buildScrollbars() {
    if (horizontalWanted || verticalWanted) {
        barArea = transparentPanel();
        insertChild(0, barArea);
        if (horizontalWanted) {
            barArea->setHeight(kBar);
            barArea->setAlign(UIAlignBottom);
        } else {
            barArea->setWidth(kBar);
            barArea->setAlign(UIAlignRight);
        }
        corner = new UIPanel();
        barArea->addChild(corner);
        corner->setSize(kBar, kBar, true);
        corner->setAlign(horizontalWanted ? UIAlignRight : UIAlignBottom);
        corner->setCanResizeWindow(true);
    }
    if (verticalWanted) {
        verticalScrollbar = new UIScrollbar(UIScrollbar::Vertical);
        verticalScrollbar->setIgnoreLayout(true);
        if (horizontalWanted) {
            insertChild(1, verticalScrollbar);
            verticalScrollbar->setAlign(UIAlignRight);
        } else {
            barArea->addChild(verticalScrollbar);
            verticalScrollbar->setAlign(UIAlignClient);
        }
        // A new bar starts with a range of 0 to 500 and the value 250. It is brought to 0 before
        // the handler is attached, so these changes do not scroll the content.
        verticalScrollbar->setMax(0);
        verticalScrollbar->setMin(0);
        verticalScrollbar->setValue(0);
        verticalScrollbar->onScroll.add(this, &UIScrollbox::barScrolled);
    }
    if (horizontalWanted) {
        horizontalScrollbar = new UIScrollbar(UIScrollbar::Horizontal);
        barArea->addChild(horizontalScrollbar);
        horizontalScrollbar->setAlign(UIAlignClient);
        horizontalScrollbar->setMax(0);
        horizontalScrollbar->setMin(0);
        horizontalScrollbar->setValue(0);
        horizontalScrollbar->onScroll.add(this, &UIScrollbox::barScrolled);
    }
    scrollX = scrollY = 0;
    updateBoundingBox();
}

// The pointers are cleared because the other methods test them to learn which bars exist.
void UIScrollbox::deleteScrollbars() {
    delete horizontalScrollbar;
    delete verticalScrollbar;
    delete corner;
    delete barArea;
    horizontalScrollbar = nullptr;
    verticalScrollbar = nullptr;
    corner = nullptr;
    barArea = nullptr;
}

// Both bars are rebuilt, because where each one sits depends on the two wanted flags together.
// Rebuilding also resets the scroll offsets to 0.
void UIScrollbox::setHorizontalScrollbar(bool on) {
    horizontalWanted = on;
    deleteScrollbars();
    buildScrollbars();
    contentChildsChanged();
}

void UIScrollbox::setVerticalScrollbar(bool on) {
    verticalWanted = on;
    deleteScrollbars();
    buildScrollbars();
    contentChildsChanged();
}

void UIScrollbox::childChangedInContent(const UIChildEventParameters&) { contentChildsChanged(); }

// Measures the content by the furthest right and bottom edges of its children, then derives the
// scroll limits and the visibility of the bars. Content 500 wide in a viewport of 300 gives
// maxScrollX = 200; content that fits gives 0, which hides an autohide bar.
void UIScrollbox::contentChildsChanged() {
    if (!layoutEnabled || !content || !viewport) return;
    // Resizing the content or showing a bar can raise events that lead back here. The flag makes
    // such nested calls return at once.
    layoutEnabled = false;
    const bool barsShown = barArea && barArea->isVisible();
    const bool verticalShown = verticalScrollbar && verticalScrollbar->isVisible();
    int w = 0, h = 0;
    const int n = content->numChilds();
    for (int i = 0; i < n; ++i) {
        UIBase* c = content->getChild(i);
        w = std::max(w, c->getLeft() + c->getWidth());
        h = std::max(h, c->getTop() + c->getHeight());
    }
    // Content with a layout takes the viewport's width, so maxScrollX becomes 0 and it scrolls
    // vertically only.
    if (content->hasLayout()) w = viewport->getWidth();
    content->setSize(w, h, true);
    maxScrollX = std::max(0, w - viewport->getWidth());
    maxScrollY = std::max(0, h - viewport->getHeight());
    clampScrollValue();
    if (horizontalScrollbar) {
        horizontalScrollbar->setMax(maxScrollX);
        if (autohideHorizontalScrollbar && barArea) barArea->setVisible(maxScrollX >= 1);
    }
    if (verticalScrollbar) {
        verticalScrollbar->setMax(maxScrollY);
        if (autohideVerticalScrollbar) {
            UIBase* shown = horizontalScrollbar ? static_cast<UIBase*>(verticalScrollbar) : barArea;
            if (shown) shown->setVisible(maxScrollY > 0);
        }
    }
    // Released before the bounding box is updated, so that a viewport resize caused by the bars
    // can run the measurement again with the new size.
    layoutEnabled = true;
    // A bar strip that appeared or went away changes the viewport.
    if ((barArea && barArea->isVisible()) != barsShown ||
        (verticalScrollbar && verticalScrollbar->isVisible()) != verticalShown)
        updateBoundingBox();
}

void UIScrollbox::contentResize(const UIEventParameters&) {
    if (!content || !viewport) return;
    if (content->hasLayout()) content->setMinWidth(viewport->getWidth());
    contentChildsChanged();
    if (horizontalScrollbar) {
        content->setLeft(-horizontalScrollbar->getValue());
        // A grown viewport can leave a gap after the content. Say content 500 wide was scrolled by
        // 200 and the viewport grows from 300 to 400: setMax left the bar's value at 200, so the
        // right edge is at 300. The scroll is pulled back to 500 - 400 = 100, and setting the bar
        // moves the content through its event.
        if (content->getRight() < viewport->getWidth()) {
            scrollX = std::max(0, content->getWidth() - viewport->getWidth());
            horizontalScrollbar->setValue(scrollX);
        }
    }
    if (verticalScrollbar) {
        content->setTop(-verticalScrollbar->getValue());
        if (content->getBottom() < viewport->getHeight()) {
            scrollY = std::max(0, content->getHeight() - viewport->getHeight());
            verticalScrollbar->setValue(scrollY);
        }
    }
}

// Depends on the limits being current, so contentChildsChanged computes them first.
void UIScrollbox::clampScrollValue() {
    scrollX = std::max(0, std::min(scrollX, maxScrollX));
    scrollY = std::max(0, std::min(scrollY, maxScrollY));
}

void UIScrollbox::scroll(int dx, int dy, UIScrollbar::UIScrollMode mode) {
    const bool relative = mode == UIScrollbar::Relative;
    const long long x = relative ? (long long)scrollX + dx : dx;
    const long long y = relative ? (long long)scrollY + dy : dy;
    // Both offsets are stored before a bar moves. An axis without a bar has its position only in
    // this field, and the other bar's event carries it to the content through scrollChilds. With
    // just a vertical bar, scroll(20, 0) leaves that bar's value as it is, yet its event still
    // moves the content sideways.
    scrollX = (int)std::max(0LL, std::min((long long)maxScrollX, x));
    scrollY = (int)std::max(0LL, std::min((long long)maxScrollY, y));
    if (!horizontalScrollbar && !verticalScrollbar) {
        scrollChilds();
        return;
    }
    if (horizontalScrollbar) horizontalScrollbar->scroll(dx, mode);
    if (verticalScrollbar) verticalScrollbar->scroll(dy, mode);
}

void UIScrollbox::barScrolled(const UIScrollEventParameters&) { scrollChilds(); }

// Where a bar exists its value overrides the stored offset, so the bar is the authority for its
// axis. The content moves by the negative offset.
void UIScrollbox::scrollChilds() {
    if (horizontalScrollbar) scrollX = horizontalScrollbar->getValue();
    if (verticalScrollbar) scrollY = verticalScrollbar->getValue();
    if (content) content->setPosition(-scrollX, -scrollY);
}

// Expects an element positioned in content coordinates, and scrolls vertically only. With the
// content at -340, an element at 300 has its top at -40, so the box scrolls up by 40.
void UIScrollbox::scrollToFit(UIBase* e) {
    if (!e || !content) return;
    const int t = e->getTop() + content->getTop();
    if (t < 0) scroll(0, t, UIScrollbar::Relative);
    // The content's top is read again because the scroll above may have moved it. For an element
    // taller than the box this second step decides, and its bottom edge is the one brought into
    // view.
    const int b = e->getBottom() + content->getTop();
    if (b > getHeight()) scroll(0, b - getHeight(), UIScrollbar::Relative);
}

void UIScrollbox::setDraggable(bool horizontal, bool vertical) {
    horizontalDraggable = horizontal;
    verticalDraggable = vertical;
    const bool any = horizontal || vertical;
    setPreviewMessage(UIMessageCode::MouseDown, any);
    setPreviewMessage(UIMessageCode::MouseDrag, any);
    setPreviewMessage(UIMessageCode::MouseUp, any);
}

void UIScrollbox::mouseDown(int, int x, int y) {
    if (!horizontalDraggable && !verticalDraggable) return;
    // A slide panel around the box could react to the same gesture, so sliding is held off on the
    // axes this box drags. A press also stops kinetic scrolling that is still running.
    if (horizontalDraggable) UISlidePanel::disableHorizontalSliding();
    if (verticalDraggable) UISlidePanel::disableVerticalSliding();
    velocityX = velocityY = 0;
    pressed = true;
    lastX = x;
    lastY = y;
}

void UIScrollbox::mouseMove(int, int x, int y) {
    if (!pressed) return;
    // Last minus current makes the content follow the pointer: moving 10 pixels left scrolls 10 to
    // the right.
    const int dx = horizontalDraggable ? lastX - x : 0;
    const int dy = verticalDraggable ? lastY - y : 0;
    scroll(dx, dy, UIScrollbar::Relative);
    stepX = (float)dx;
    stepY = (float)dy;
    lastX = x;
    lastY = y;
    // At a scroll limit the gesture goes to the slide panels.
    if (horizontalDraggable && (scrollX < 1 || scrollX >= maxScrollX)) {
        // Enabling the axis again makes the slide panel measure from this point, so the distance
        // already spent on scrolling does not count as sliding. With pressed cleared, later moves
        // and the release are ignored here. Content that fits has a limit of 0 and is handed over
        // on its first move.
        UISlidePanel::enableHorizontalSliding();
        pressed = false;
    }
    if (verticalDraggable && !(scrollY >= 1 && scrollY < maxScrollY)) {
        UISlidePanel::enableVerticalSliding();
        pressed = false;
    }
}

void UIScrollbox::mouseUp(int, int, int) {
    if (!pressed) return;
    velocityX = stepX;
    velocityY = stepY;
    pressed = false;
    UISlidePanel::enableHorizontalSliding();
    UISlidePanel::enableVerticalSliding();
}

void UIScrollbox::mouseWheel(int dx, int dy) {
    scroll(dx, dy, UIScrollbar::Relative);
    // The wheel step is also the starting velocity, which paint carries on from.
    velocityX = (float)dx;
    velocityY = (float)dy;
}

void UIScrollbox::paint() {
    getStyle()->drawElement(this);
    if (!smoothScroll || (velocityX == 0.0f && velocityY == 0.0f)) return;
    // Kinetic scrolling advances one step per paint. The velocity is rounded to whole pixels, so
    // below half a pixel it still decays but no longer moves the content.
    scroll((int)std::floor(0.5f + velocityX), (int)std::floor(0.5f + velocityY), UIScrollbar::Relative);
    // With a time factor of 1 the velocity is divided by 1.1 each time: 10 becomes 9.09, then
    // 8.26.
    const float damping = 1.0f + 0.1f * (float)getTimeFactor();
    velocityX /= damping;
    velocityY /= damping;
    // Division alone would keep the velocity above zero for very long, and every paint would
    // request another. The cut-off ends that chain.
    if (velocityX > -1e-6f && velocityX < 1e-6f) velocityX = 0;
    if (velocityY > -1e-6f && velocityY < 1e-6f) velocityY = 0;
    refresh();
}

bool UIScrollbox::setParam(const String& name, const String& value) {
    const bool base = UIBase::setParam(name, value);
    if (name.compare("showVerticalScrollbar")) {
        setVerticalScrollbar(value.toBool());
    } else if (name.compare("showHorizontalScrollbar")) {
        setHorizontalScrollbar(value.toBool());
    } else if (name.compare("smoothScroll")) {
        smoothScroll = value.toBool();
    } else if (name.compare("drag")) {
        const CIArray<String> t = value.tokenize(',');
        const bool h = t.count() > 0 && t[0].trimmed().toBool();
        // The order is horizontal, then vertical. A single word applies to both axes, so "true"
        // allows both and "true,false" only horizontal dragging.
        const bool v = t.count() > 1 ? t[1].trimmed().toBool() : h;
        setDraggable(h, v);
    } else {
        return base;
    }
    return true;
}

}  // namespace core
