// UIWindow: the in-scene window's title bar, client area, dragging and resizing.
#include "uiWindow.h"

#include "uiDefaultStyle.h"

namespace core {

// Gives an in-scene window a title bar and lets the mouse move or resize it. mouseDown chooses
// between a resize zone and the title bar and stores the starting point, mouseMove applies the
// distance from it, and mouseUp ends both. Mouse points count from below the title bar, so
// kTitlebarHeight is added before they are compared with rectangles that start at the window's top
// left corner.
UIWindow::UIWindow() : sizeable(true), resizeZone(0), dragging(false), lastX(0), lastY(0) {
    setColor(0.15f, 0.15f, 0.15f, 0.9f);
    setMinWidth(32);
    setMinHeight(32);
    border = true;
    updateBoundingBox();
}

UIWindow::~UIWindow() {}

void UIWindow::paint() { getStyle()->drawElement(this); }

void UIWindow::updateBoundingPolygon(CIArray<CIPoint<int> >& polygon) { UIBase::updateBoundingPolygon(polygon); }

CIRect UIWindow::getTitlebarRect() { return CIRect(0, 0, getWidth(), kTitlebarHeight); }

CIRect UIWindow::getClientRect(bool inParent) {
    CIRect r = UIBase::getClientRect(inParent);
    r.top += kTitlebarHeight;
    return r;
}

// A parent point at (left, top + kTitlebarHeight) becomes (0, 0); convertFromClient is the exact
// inverse.
void UIWindow::convertToClient(CIPoint<int>& p) {
    p.x -= left;
    p.y -= top + kTitlebarHeight;
}

void UIWindow::convertFromClient(CIPoint<int>& p) {
    p.x += left;
    p.y += top + kTitlebarHeight;
}

CIRect UIWindow::getScissorRect() {
    CIRect r = getWorldClientRect();
    r.left += 1;
    r.top += kTitlebarHeight;
    r.right -= 1;
    r.bottom -= 1;
    return r;
}

CIRect UIWindow::getResizeRect(int zone) {
    const int w = getWidth(), h = getHeight();
    // Zones run clockwise from the top left corner, reaching 3 pixels to both sides of the edge.
    // For a 200 by 100 window, zone 5 spans 197 to 203 across and 97 to 103 down.
    switch (zone) {
        case 1: return CIRect(-3, -3, 3, 3);
        case 2: return CIRect(-3, -3, w - 3, 3);
        case 3: return CIRect(w - 3, -3, w + 3, 3);
        case 4: return CIRect(w - 3, -3, w + 3, h - 3);
        case 5: return CIRect(w - 3, h - 3, w + 3, h + 3);
        case 6: return CIRect(3, h - 3, w - 3, h + 3);
        case 7: return CIRect(-3, h - 3, 3, h + 3);
        case 8: return CIRect(-3, 3, 3, h - 3);
        default: return CIRect();
    }
}

int UIWindow::getResizeZone(CIPoint<int> p) {
    // The first match wins. Zone 2 also covers corner 1, so the ascending order is what makes the
    // corner reachable.
    for (int zone = 1; zone <= 8; ++zone)
        if (getResizeRect(zone).contains(p)) return zone;
    return 0;
}

bool UIWindow::hasFocus() { return !parent || parent->isTopmost(this); }

void UIWindow::mouseDown(int, int x, int y) {
    resizeZone = 0;
    lastX = x;
    lastY = y + kTitlebarHeight;
    const CIPoint<int> p(lastX, lastY);
    if (sizeable) resizeZone = getResizeZone(p);
    // The top edge overlaps the title bar, and resizing takes precedence there.
    if (resizeZone != 0) return;
    dragging = getTitlebarRect().contains(p);
}

void UIWindow::mouseMove(int, int x, int y) {
    const int yy = y + kTitlebarHeight;
    if (dragging) {
        // lastX and lastY stay fixed, because the coordinates move along with the window. Grabbed
        // at 10 and moved to 15, it shifts by 5 and the pointer is at 10 again.
        setPosition(left - lastX + x, top + yy - lastY);
        return;
    }
    if (resizeZone == 0) return;
    // Positive when the pointer moves left or up.
    const int dx = lastX - x;
    const int dy = lastY - yy;
    switch (resizeZone) {
        case 1:
            // Moving up by 5 gives dy = 5: the top drops by 5 and the height grows by 5, so the
            // bottom edge stays put.
            setTop(top - dy);
            setHeight(getHeight() + dy);
            setLeft(left - dx);
            setWidth(getWidth() + dx);
            break;
        case 2:
            setTop(top - dy);
            setHeight(getHeight() + dy);
            lastX = x;
            break;
        case 3:
            setTop(top - dy);
            setHeight(getHeight() + dy);
            setWidth(getWidth() - dx);
            lastX = x;
            break;
        case 4:
            setWidth(getWidth() - dx);
            // The origin does not move with the right edge, so without this the same distance
            // would be added again on each move.
            lastX = x;
            lastY = yy;
            break;
        case 5:
            setHeight(getHeight() - dy);
            setWidth(getWidth() - dx);
            lastX = x;
            lastY = yy;
            break;
        case 6:
            setHeight(getHeight() - dy);
            lastX = x;
            lastY = yy;
            break;
        case 7:
            setHeight(getHeight() - dy);
            setLeft(left - dx);
            setWidth(getWidth() + dx);
            lastY = yy;
            break;
        case 8:
            setLeft(left - dx);
            setWidth(getWidth() + dx);
            lastY = yy;
            break;
        default:
            break;
    }
}

void UIWindow::mouseUp(int, int, int) {
    resizeZone = 0;
    dragging = false;
}

bool UIWindow::setParam(const String& name, const String& value) {
    const bool base = UIBase::setParam(name, value);
    const bool caption = UICaption::setParam(name, value);
    // The bar is added on top of the height, so the parameter describes the client area.
    if (name.compare("height")) setHeight(getHeight() + kTitlebarHeight);
    return base || caption;
}

}  // namespace core
