// UIBase: the element tree, geometry, anchors, alignment, layouts and skin keys.
#include "uiBase.h"

#include <algorithm>

#include "UI.h"
#include "ciBase.h"
#include "ciLog.h"
#include "ciPrimitive.h"
#include "ciRenderer.h"
#include "uiDefaultStyle.h"
#include "uiLayout.h"
#include "uiSlidePanel.h"
#include "uiStyle.h"

namespace core {

// Shared by all elements and not owning: forgetDestroyedReferences() clears these two focus
// pointers when the element they name is destroyed.
UIBase* UIBase::focusedControl = nullptr;
UIBase* UIBase::focusEventControl = nullptr;
UIStyle* UIBase::style = nullptr;
CIRenderer* UIBase::currentRenderer = nullptr;
double UIBase::timeFactor = 1.0;

namespace {

// Deepest element nesting a link may make; with kCoordinateLimit it keeps every
// sum of positions along a branch inside int.
const int kMaxTreeDepth = 1024;

// Takes a long long so that callers can form a sum or difference first and have it limited before
// it is narrowed to int.
int clampCoord(long long v) {
    const long long l = UIBase::kCoordinateLimit;
    return (int)std::max(-l, std::min(l, v));
}

// As clampCoord, but with a floor of 0: a negative size becomes 0.
int clampSize(long long v) {
    return (int)std::max(0LL, std::min((long long)UIBase::kCoordinateLimit, v));
}

// Window coordinates of boxes: sums along the branch, saturated.
int saturate(long long v) {
    const long long l = 1LL << 30;
    return (int)std::max(-l, std::min(l, v));
}

// Lets skin values be written loosely: " Left " is matched as "left".
String keyword(const String& value) { return value.trimmed().lowerCase(); }

// A decimal or hexadecimal skin number; `def` when the text is no number.
int skinNumber(const String& value, int def, String::NumberBase base = String::DECIMAL) {
    // Empty text and text that is no number both end in def, so a broken skin value does not stop
    // the load.
    const String t = value.trimmed();
    if (t.isEmpty()) return def;
    bool ok = false;
    const int v = t.toInt(def, base, &ok);
    return ok ? v : def;
}

// Surrounding blanks are removed before the text is read as a flag.
bool skinFlag(const String& value) { return value.trimmed().toBool(); }

// Height of the subtree below e (0 for a leaf). Bounded by kMaxTreeDepth.
int subtreeHeight(UIBase* e) {
    int h = 0;
    for (int i = 0; i < e->numChilds(); ++i) h = std::max(h, 1 + subtreeHeight(e->getChild(i)));
    return h;
}

// A root has depth 0; each parent link above the element adds one.
int depthOf(const UIBase* e) {
    int d = 0;
    for (const UIBase* p = e->getParent(); p; p = p->getParent()) ++d;
    return d;
}

// False (and a log line) when making c a child of p would close a loop or
// nest the tree deeper than kMaxTreeDepth.
bool mayLink(UIBase* p, UIBase* c) {
    // Without this test the walks along parent links, such as depthOf(), would not end. An element
    // counts as its own ancestor, so adding it to itself is refused too.
    if (c->isSelfOrAncestorOf(p)) {
        CILog::getDefaultLog()->info() << "[UI] '" << c->getName() << "' cannot become a child of itself or of its own subtree"
                                       << CILog::endl;
        return false;
    }
    // Counts the deepest level after the link. A parent at depth 2 and a child with 3 levels below
    // it give 2 + 1 + 3 = 6.
    if (depthOf(p) + 1 + subtreeHeight(c) > kMaxTreeDepth) {
        CILog::getDefaultLog()->info() << "[UI] '" << c->getName() << "' not added: the element tree would nest deeper than "
                                       << kMaxTreeDepth << " levels" << CILog::endl;
        return false;
    }
    return true;
}

}  // namespace

UIBase::UIBase()
    : width(32), height(32), minWidth(0), minHeight(0), left(0), top(0), tag(0), imageIndex(-1),
      clipChilds(true), visible(true), down(false), hover(false), ignoreHoverFlag(false), canFocusFlag(true),
      enabled(true), ignoreLayoutFlag(false), canMoveWindowFlag(false), canResizeWindowFlag(false),
      acceptDragAndDrop(false), name("UnnamedUI"), layout(nullptr), colorPtr(nullptr), align(UIAlignNone),
      imageList(nullptr), parent(nullptr), selected(nullptr), popupMenu(nullptr), styleData(nullptr),
      maskLayer(0), layoutInProgress(false), border(false), borderWidth(1), borderOffset(0),
      borderColor(0.0f, 0.0f, 0.0f, 1.0f), layoutRunning(false), layoutAgain(false) {
    for (int i = 0; i < UIMessageCode::Count; ++i) previewMessage[i] = false;
    focusColor = CIColor4f(0.25f, 0.25f, 0.25f, 0.75f);
    setColor(0.15f, 0.15f, 0.15f, 0.75f);
}

// Children are not deleted, only cut loose. The list is emptied and the parent link cleared before
// the parent is told, so the layout pass started by removeChild no longer sees this element.
UIBase::~UIBase() {
    forgetDestroyedReferences();
    for (int i = 0; i < childs.count(); ++i)
        if (childs[i] && childs[i]->parent == this) childs[i]->parent = nullptr;
    childs.clear();
    if (parent) {
        UIBase* p = parent;
        parent = nullptr;
        p->removeChild(this);
    }
    // Only layouts made by the skin key "layout" are in ownedLayouts; one passed to setLayout()
    // stays with whoever made it.
    layout = nullptr;
    for (int i = 0; i < ownedLayouts.count(); ++i) delete ownedLayouts[i];
    delete styleData;
    UI::elementDestroyed(this);
}

// Clears the pointers that would outlive the element. It reads parent, so the destructor calls it
// before that link is cut.
void UIBase::forgetDestroyedReferences() {
    if (focusedControl == this) focusedControl = nullptr;
    if (focusEventControl == this) focusEventControl = nullptr;
    if (parent && parent->selected == this) parent->selected = nullptr;
    markDestroyed(this);
}

// --- virtual defaults

void UIBase::updateBoundingPolygon(CIArray<CIPoint<int> >& polygon) {
    // A border widens the outline on each side, so it is not masked away. With offset 2 and width
    // 1, a box from (10, 10) to (50, 30) gives an outline from (7, 7) to (53, 33).
    const int d = border ? borderOffset + borderWidth : 0;
    const CIRect& b = boundingBox;
    // The corners follow one another around the box, because drawOutline() draws them as a
    // triangle fan.
    polygon.append(CIPoint<int>(b.left - d, b.top - d));
    polygon.append(CIPoint<int>(b.left - d, b.bottom + d));
    polygon.append(CIPoint<int>(b.right + d, b.bottom + d));
    polygon.append(CIPoint<int>(b.right + d, b.top - d));
}

void UIBase::mouseDown(int, int, int) {}
void UIBase::mouseMove(int, int, int) {}
void UIBase::passiveMouseMove(int, int, int) {}
void UIBase::mouseUp(int, int, int) {}
void UIBase::mouseEnter(int, int) {}
void UIBase::mouseLeave(int, int) {}
// An element without its own handler passes the wheel up, until an ancestor overrides this or the
// root is reached.
void UIBase::mouseWheel(int dx, int dy) {
    if (parent) parent->mouseWheel(dx, dy);
}
void UIBase::keyDown(UIModifierKeys, int) {}
void UIBase::keyUp(UIModifierKeys, int) {}
void UIBase::keyTranslated(String) {}
void UIBase::resize(int, int) {}
void UIBase::visibilityChanged(bool) {}

// Goes one level down: from the parent's coordinates to this element's own. convertFromClient() is
// the reverse step, and the window and client conversions below chain them.
void UIBase::convertToClient(CIPoint<int>& p) {
    p.x -= left;
    p.y -= top;
}

void UIBase::convertFromClient(CIPoint<int>& p) {
    p.x += left;
    p.y += top;
}

void UIBase::convertToScreen(CIPoint<int>&) {}
void UIBase::convertFromScreen(CIPoint<int>&) {}
void UIBase::popupAt(CIPoint<int>, UIBase*) {}

void UIBase::focusChanged(UIBase*) {}

int UIBase::getClientWidth() { return getClientRect(false).getWidth(); }
int UIBase::getClientHeight() { return getClientRect(false).getHeight(); }

// By default the client area is the whole element. An element with a frame can override this, and
// child placement follows it.
CIRect UIBase::getClientRect(bool inParent) { return getRect(inParent); }

void UIBase::setColor(CIColor4f c) {
    // Drops the colour pointer, so that the element's own colour is no longer tied to it.
    colorPtr = nullptr;
    color = c;
}

// Travels up the parent links until an override acts on it; at the root nothing happens.
void UIBase::closeContainingMenu() {
    if (parent) parent->closeContainingMenu();
}

void UIBase::refresh() {
    if (parent) parent->refresh();
}

void UIBase::postConstructorChildsDone() {
    // While this flag is set, position changes do not move the bounding box. Clearing it and then
    // updating once settles the element after its children are in place.
    layoutInProgress = false;
    updateBoundingBox();
}

// Takes ownership: the old data is deleted here and the last one in the destructor. Passing the
// same pointer again is ignored, since it would otherwise be deleted while in use.
void UIBase::setStyleData(UIStyleData* data) {
    if (data == styleData) return;
    delete styleData;
    styleData = data;
}

// --- tree

bool UIBase::isSelfOrAncestorOf(const UIBase* e) const {
    for (const UIBase* p = e; p; p = p->parent)
        if (p == this) return true;
    return false;
}

// With link set, the child lists of both parents are changed as well. Without it only the pointer
// changes, which is what insertChild() needs after it has put the element in its list. A refused
// link leaves the old parent in place.
void UIBase::setParent(UIBase* p, bool link) {
    if (p == parent) return;
    if (p && !mayLink(p, this)) return;
    if (link) {
        if (parent) parent->removeChild(this);
        // Set before addChild(), so that insertChild() finds the parent already right and its own
        // setParent() call returns at once.
        parent = p;
        if (p) p->addChild(this);
    } else {
        parent = p;
    }
    updateBoundingBox();
}

UIBase* UIBase::addChild(UIBase* c) {
    return insertChild(-1, c);
}

// A negative index, or one past the end, appends. The child is returned even when the link was
// refused, so a caller who has to know must look at its parent.
UIBase* UIBase::insertChild(int index, UIBase* c) {
    if (!c) return c;
    // Checked before anything changes, so that a refused child stays where it was. A child that
    // only moves within this list cannot add depth.
    if (c->parent != this && !mayLink(this, c)) return c;
    // A child has one parent: it leaves the list of the one it had.
    if (c->parent && c->parent != this) {
        UIBase* old = c->parent;
        c->parent = nullptr;
        old->removeChild(c);
    }
    // Removing first makes a second insertion a move, not a duplicate. The index counts in the
    // list without the child: in A B C, inserting A at 3 finds two entries left and appends.
    childs.removeItem(c);
    if (index < 0 || index > childs.count()) index = childs.count();
    childs.insert(index, c);
    c->setParent(this, false);
    calculateLayout();
    return c;
}

// Takes the element out without deleting it, then closes the gap it leaves in a layout.
void UIBase::removeChild(UIBase* c) {
    if (!c) return;
    childs.removeItem(c);
    // Its parent link goes with the entry, so it never outlives this element.
    if (c->parent == this) c->parent = nullptr;
    calculateLayout();
}

// drawChilds() paints the list from first to last, so the last entry ends up on top. Reordering
// also changes the order in which a layout places the children.
void UIBase::bringToFront(UIBase* c) {
    if (!c || c->parent != this) return;
    childs.removeItem(c);
    childs.append(c);
    calculateLayout();
}

void UIBase::sendToBack(UIBase* c) {
    if (!c || c->parent != this) return;
    childs.removeItem(c);
    childs.insert(0, c);
    calculateLayout();
}

void UIBase::bringToFront() {
    if (parent) parent->bringToFront(this);
}

void UIBase::sendToBack() {
    if (parent) parent->sendToBack(this);
}

bool UIBase::isTopmost(UIBase* c) const { return !childs.empty() && childs.back() == c; }

namespace {
// Follows getChildContainer() to the element that answers itself.
UIBase* innermostContainer(UIBase* e) {
    // The limit ends the walk even when containers refer to each other in a circle.
    for (int steps = 0; steps < 64; ++steps) {
        UIBase* c = e->getChildContainer();
        if (!c || c == e) return e;
        e = c;
    }
    return e;
}
}  // namespace

// Counts the children of the innermost container, not this element's own list. An element that
// holds its content in an inner panel therefore answers for the panel, while drawing and geometry
// walk childs directly.
int UIBase::numChilds() {
    UIBase* c = innermostContainer(this);
    return c->childs.count();
}

UIBase* UIBase::getChild(int index) {
    UIBase* c = innermostContainer(this);
    return c->childs[index];
}

bool UIBase::hasChilds() { return numChilds() > 0; }

// Looks through the direct children before it goes deeper, and like getChild() it sees those of
// the inner container.
bool UIBase::hasChild(UIBase* c, bool recursive) {
    const int n = numChilds();
    for (int i = 0; i < n; ++i)
        if (getChild(i) == c) return true;
    if (recursive)
        for (int i = 0; i < n; ++i)
            if (getChild(i)->hasChild(c, true)) return true;
    return false;
}

UIBase* UIBase::getSuperParent() {
    UIBase* e = this;
    while (e->parent) e = e->parent;
    return e;
}

// The search starts at the element itself, so a window is its own containing window.
UIBase* UIBase::getContainingWindow() {
    for (UIBase* e = this; e; e = e->parent)
        if (e->isWindow()) return e;
    return nullptr;
}

UIBase* UIBase::getContainingSysWindow() {
    for (UIBase* e = this; e; e = e->parent)
        if (e->isSysWindow()) return e;
    return nullptr;
}

UIBase* UIBase::getContainingSysWindowOrWindow() {
    for (UIBase* e = this; e; e = e->parent)
        if (e->isWindow() || e->isSysWindow()) return e;
    return nullptr;
}

// Checks this element, then the direct children, and only then descends. A direct child thus wins
// over a deeper element of the same name, even one below an earlier sibling.
UIBase* UIBase::findUI(const String& n) {
    if (name.compare(n)) return this;
    for (int i = 0; i < childs.count(); ++i)
        if (childs[i]->name.compare(n)) return childs[i];
    for (int i = 0; i < childs.count(); ++i)
        if (UIBase* found = childs[i]->findUI(n)) return found;
    return nullptr;
}

// --- geometry

void UIBase::setMinWidth(int v) {
    minWidth = clampSize(v);
    if (width < minWidth) setWidth(minWidth);
}

void UIBase::setMinHeight(int v) {
    minHeight = clampSize(v);
    if (height < minHeight) setHeight(minHeight);
}

// The position is set first, so that resize handlers already see the new place. The size may come
// out larger than asked if a minimum applies.
void UIBase::setRect(int x, int y, int w, int h) {
    setPosition(x, y);
    setSize(w, h, true);
}

void UIBase::setRect(CIRect r) { setRect(r.left, r.top, r.getWidth(), r.getHeight()); }

CIRect UIBase::getRect(bool inParent) {
    if (inParent) return CIRect(left, top, left + getWidth(), top + getHeight());
    return CIRect(0, 0, getWidth(), getHeight());
}

// The stored rectangle is in the parent's coordinates, so it is shifted by -left and -top for the
// element's own. While none is set, the whole element is used.
CIRect UIBase::getSelectionRect(bool inParent) {
    if (selectionRect.isNull()) return getRect(inParent);
    if (inParent) return selectionRect;
    return selectionRect.moved(-left, -top);
}

void UIBase::setAlign(UIAlign a) {
    if (a == align) return;
    align = a;
    updateBoundingBox();
}

// Does not take ownership, so the layout must outlive its use here. With null, anchors and
// alignment place the children again.
void UIBase::setLayout(UILayout* l) {
    if (l == layout) return;
    layout = l;
    updateBoundingBox();
}

// Adds up positions from the root down. The parent is asked for its client origin, because
// children are placed inside the client area: with that origin at (10, 20), a child at (5, 6)
// lands at (15, 26).
CIPoint<int> UIBase::getWorldPosition(bool client) {
    CIPoint<int> origin = parent ? parent->getWorldPosition(true) : CIPoint<int>(0, 0);
    if (client) {
        const CIRect c = getClientRect(true);
        return CIPoint<int>(saturate((long long)origin.x + c.left), saturate((long long)origin.y + c.top));
    }
    return CIPoint<int>(saturate((long long)origin.x + left), saturate((long long)origin.y + top));
}

CIRect UIBase::getWorldClientRect() {
    const CIPoint<int> p = getWorldPosition(false);
    return CIRect(p.x, p.y, saturate((long long)p.x + getWidth()), saturate((long long)p.y + getHeight()));
}

CIPoint<int> UIBase::clientToWindow(CIPoint<int> p) {
    for (UIBase* e = this; e; e = e->parent) e->convertFromClient(p);
    return p;
}

CIPoint<int> UIBase::windowToClient(CIPoint<int> p) {
    for (UIBase* e = this; e; e = e->parent) e->convertToClient(p);
    return p;
}

CIPoint<int> UIBase::clientToScreen(CIPoint<int> p) {
    for (UIBase* e = this; e; e = e->parent) {
        // A system window converts to screen coordinates itself, in place of the plain left and
        // top offset.
        if (e->isSysWindow())
            e->convertToScreen(p);
        else
            e->convertFromClient(p);
    }
    return p;
}

CIPoint<int> UIBase::screenToClient(CIPoint<int> p) {
    for (UIBase* e = this; e; e = e->parent) {
        e->convertToClient(p);
        if (e->isSysWindow()) e->convertFromScreen(p);
    }
    return p;
}

void UIBase::updateBoundingBox() { updateBoundingBox(width, height); }

// Takes the new size as arguments while width and height still hold the old one, because the
// difference drives the anchors. The element's children are placed first, then its own box is set,
// and then the children's boxes are refreshed from it.
void UIBase::updateBoundingBox(int w, int h) {
    CIRect area;
    if (parent) {
        const CIRect c = parent->getClientRect(false);
        area.left = saturate((long long)parent->boundingBox.left + c.left);
        area.top = saturate((long long)parent->boundingBox.top + c.top);
        area.right = saturate((long long)area.left + c.getWidth());
        area.bottom = saturate((long long)area.top + c.getHeight());
    }
    if (layout) {
        // A layout works with the size it finds, not with a difference, so the new size is stored
        // before it runs.
        width = w;
        height = h;
        calculateLayout();
    } else {
        // Growing from 100 to 120 gives dw = 20. Anchors and the align rectangle add this to the
        // old size they still read, so width must not change before both have run.
        const int dw = w - width;
        const int dh = h - height;
        resetAlignRect(dw, dh);
        if (dw != 0 || dh != 0)
            for (int i = 0; i < childs.count(); ++i) childs[i]->evaluateAnchors(dw, dh);
        width = w;
        height = h;
        // Runs after the new size is stored, and in list order, since each aligned child uses up
        // part of alignRect.
        for (int i = 0; i < childs.count(); ++i) childs[i]->evaluateAligns();
    }
    boundingBox.left = saturate((long long)area.left + left);
    boundingBox.top = saturate((long long)area.top + top);
    boundingBox.right = saturate((long long)boundingBox.left + width);
    boundingBox.bottom = saturate((long long)boundingBox.top + height);
    boundingPolygon.clear();
    updateBoundingPolygon(boundingPolygon);
    boundingBoxChanged();
    if (parent) parent->onChildChanged(UIChildEventParameters(parent, this));
    // Needed even for children whose size is unchanged: anchors and aligns set their positions
    // with box moves held back, and here the boxes catch up.
    for (int i = 0; i < childs.count(); ++i) childs[i]->updateBoundingBox(childs[i]->width, childs[i]->height);
}

// Shifts the whole branch by a known distance. This avoids the anchor and align work of
// updateBoundingBox(), which a move without a size change does not need.
void UIBase::moveBoundingBox(int dx, int dy) {
    boundingBox.left = saturate((long long)boundingBox.left + dx);
    boundingBox.right = saturate((long long)boundingBox.right + dx);
    boundingBox.top = saturate((long long)boundingBox.top + dy);
    boundingBox.bottom = saturate((long long)boundingBox.bottom + dy);
    // The outline moves with the box, so a clipping element masks where it is.
    for (int i = 0; i < boundingPolygon.count(); ++i) {
        boundingPolygon[i].x = saturate((long long)boundingPolygon[i].x + dx);
        boundingPolygon[i].y = saturate((long long)boundingPolygon[i].y + dy);
    }
    boundingBoxChanged();
    calculateLayout();
    if (parent) parent->onChildChanged(UIChildEventParameters(parent, this));
    for (int i = 0; i < childs.count(); ++i) childs[i]->moveBoundingBox(dx, dy);
}

void UIBase::setLeft(int x) {
    x = clampCoord(x);
    if (x == left) return;
    // The new place first: the move's child-changed event reports it.
    const int dx = x - left;
    left = x;
    // During an anchor or align pass only the position is stored; the parent's updateBoundingBox()
    // sets the box at its end.
    if (!layoutInProgress) moveBoundingBox(dx, 0);
}

void UIBase::setTop(int y) {
    y = clampCoord(y);
    if (y == top) return;
    const int dy = y - top;
    top = y;
    if (!layoutInProgress) moveBoundingBox(0, dy);
}

// Moves both axes in one step, so the branch is shifted once and one child-changed event is sent
// instead of two.
void UIBase::setPosition(int x, int y) {
    x = clampCoord(x);
    y = clampCoord(y);
    if (x == left && y == top) return;
    const int dx = x - left, dy = y - top;
    left = x;
    top = y;
    if (!layoutInProgress) moveBoundingBox(dx, dy);
}

void UIBase::setWidth(int w) {
    // The minimum is applied before the limits, so a request of 10 with a minimum of 50 becomes
    // 50.
    w = clampSize(std::max(w, minWidth));
    if (w == width) return;
    // width is not assigned here: updateBoundingBox() stores it after working out the difference
    // from the old value.
    updateBoundingBox(w, height);
    resize(getWidth(), getHeight());
    onResize(UIEventParameters(this));
    // Under a parent with a layout the new size can push the siblings, so the parent places its
    // children again. If its pass is already running, calculateLayout() only notes the request.
    if (parent && parent->hasLayout()) parent->updateBoundingBox();
}

void UIBase::setHeight(int h) {
    h = clampSize(std::max(h, minHeight));
    if (h == height) return;
    updateBoundingBox(width, h);
    resize(getWidth(), getHeight());
    onResize(UIEventParameters(this));
    if (parent && parent->hasLayout()) parent->updateBoundingBox();
}

void UIBase::setSize(int w, int h, bool callResize) {
    w = clampSize(std::max(w, minWidth));
    h = clampSize(std::max(h, minHeight));
    if (w == width && h == height) return;
    updateBoundingBox(w, h);
    // callResize controls the resize() hook alone; onResize is raised in both cases.
    if (callResize) resize(getWidth(), getHeight());
    onResize(UIEventParameters(this));
    if (parent && parent->hasLayout()) parent->updateBoundingBox();
}

// Called by the parent before it stores its new size, so parent->getWidth() is still the old width
// and dw has to be added to it.
void UIBase::evaluateAnchors(int dw, int dh) {
    const bool saved = layoutInProgress;
    layoutInProgress = true;
    if (dw != 0 && anchors.right) {
        // Anchored on both sides, the element stretches; on the right alone, it moves. When the
        // parent grows from 200 to 250, a width of 40 becomes 90 in the first case, and a left of
        // 150 becomes 200 in the second.
        if (anchors.left)
            setWidth(getWidth() + dw);
        else
            setLeft(left + dw);
    }
    if (dh != 0 && anchors.bottom) {
        if (anchors.top)
            setHeight(getHeight() + dh);
        else
            setTop(top + dh);
    }
    // With the parent growing from 200 to 250 and a width of 40, the element goes to 250 / 2 - 20
    // = 105.
    if (dw != 0 && anchors.hcenter && parent) setLeft((parent->getWidth() + dw) / 2 - getWidth() / 2);
    if (dh != 0 && anchors.vcenter && parent) setTop((parent->getHeight() + dh) / 2 - getHeight() / 2);
    layoutInProgress = saved;
}

// Starts a round of alignment with the whole client area at its coming size; the old size is read
// here and the difference added.
void UIBase::resetAlignRect(int dw, int dh) {
    alignRect = CIRect(0, 0, saturate((long long)getClientWidth() + dw), saturate((long long)getClientHeight() + dh));
}

// Each aligned child cuts a strip off what is left of alignRect, so list order decides the result.
// In 200 x 100, a top child 20 high leaves 200 x 80; a left child 50 wide then gets height 80 and
// leaves 150 x 80 for a client child. Hidden children take no room.
void UIBase::evaluateAligns() {
    if (align == UIAlignNone || !parent || !isVisible()) return;
    const bool saved = layoutInProgress;
    layoutInProgress = true;
    CIRect& r = parent->alignRect;
    switch (align) {
        case UIAlignLeft:
            setLeft(r.left);
            setTop(r.top);
            setHeight(r.getHeight());
            // The width is read back after the child is placed, so the strip taken matches its
            // real size.
            r.left = saturate((long long)r.left + getWidth());
            break;
        case UIAlignRight:
            setLeft(r.right - getWidth());
            setTop(r.top);
            setHeight(r.getHeight());
            r.right = saturate((long long)r.right - getWidth());
            break;
        case UIAlignTop:
            setTop(r.top);
            setLeft(r.left);
            setWidth(r.getWidth());
            r.top = saturate((long long)r.top + getHeight());
            break;
        case UIAlignBottom:
            setTop(r.bottom - getHeight());
            setLeft(r.left);
            setWidth(r.getWidth());
            r.bottom = saturate((long long)r.bottom - getHeight());
            break;
        case UIAlignClient:
            setTop(r.top);
            setHeight(r.getHeight());
            setLeft(r.left);
            setWidth(r.getWidth());
            // The client child takes what is left, so the rectangle collapses and aligned children
            // after it get no width or height.
            r.right = r.left;
            r.bottom = r.top;
            break;
        default:
            break;
    }
    layoutInProgress = saved;
}

void UIBase::calculateLayout() {
    if (!layout) return;
    // A child placed by this pass may resize and ask its parent for a new
    // layout; that request waits for the running pass and runs once after it,
    // so the running offset is never reset under the pass.
    if (layoutRunning) {
        layoutAgain = true;
        return;
    }
    layoutRunning = true;
    // At most two passes: one, and one more if a child asked for it meanwhile. A child that
    // resizes in each pass therefore cannot keep this going forever.
    for (int pass = 0; pass < 2; ++pass) {
        layoutAgain = false;
        // Read again for each pass, because a handler called during the first one may have changed
        // or removed the layout.
        UILayout* l = layout;
        if (!l) break;
        l->setParent(this);
        // Clears the layout's running offset, which apply() advances from child to child.
        l->reset();
        for (int i = 0; i < numChilds(); ++i) {
            UIBase* c = getChild(i);
            if (!c->ignoreLayout()) l->apply(c);
        }
        if (!layoutAgain) break;
    }
    layoutRunning = false;
    layoutAgain = false;
}

void UIBase::childChanged(UIBase* c) { onChildChanged(UIChildEventParameters(this, c)); }

void UIBase::informParentOfUpdate() {
    if (parent) parent->onChildChanged(UIChildEventParameters(parent, this));
}

// --- flags and plain accessors

void UIBase::setVisible(bool v) {
    visible = v;
    visibilityChanged(v);
}

CIColor4f UIBase::getCurrentColor() const {
    if (hover) return CIColor4f(0.0f, 0.75f, 0.0f, 0.75f);
    return getColor();
}

// Without a list of its own, the element takes that of the nearest ancestor that has one. Pass
// false to ask for its own alone.
UIImageList* UIBase::getImageList(bool inherit) {
    if (imageList || !inherit) return imageList;
    for (UIBase* e = parent; e; e = e->parent)
        if (e->imageList) return e->imageList;
    return nullptr;
}

// An unknown name clears the menu, while the name of an element that is no popup menu is logged
// and leaves the old one.
void UIBase::setPopupMenu(const String& menuName) {
    UIBase* e = UI::findUI(menuName, true);
    if (e && !e->isPopupMenu()) {
        CILog::getDefaultLog()->info() << "[UI] '" << menuName << "' is not a popup menu: key 'popup' of '" << name
                                       << "' ignored" << CILog::endl;
        return;
    }
    popupMenu = e;
}

void UIBase::setSelected(UIBase* c) {
    // The old selection is told while selected still points at it.
    if (selected) selected->gotDeselected();
    selected = c;
}

// --- skin keys

bool UIBase::setParam(const String& key, const String& value) {
    if (key.compare("left")) {
        setLeft(skinNumber(value, 20));
    } else if (key.compare("top")) {
        setTop(skinNumber(value, 20));
    } else if (key.compare("bottom")) {
        // Measures from the parent's lower edge: parent height 300, value 20 and own height 40
        // give a top of 240. It uses the current height, so a skin has to set the height first.
        // Without a parent the key has no effect.
        if (parent) setTop(clampCoord((long long)parent->getHeight() - clampCoord(skinNumber(value, 20)) - getHeight()));
    } else if (key.compare("right")) {
        if (parent) setLeft(clampCoord((long long)parent->getWidth() - clampCoord(skinNumber(value, 20)) - getWidth()));
    } else if (key.compare("bottomHeight")) {
        // Stretches down to a margin above the parent's lower edge: height 300, value 20 and top
        // 50 give 230. The top has to be set first.
        if (parent) setHeight(clampCoord((long long)parent->getHeight() - clampCoord(skinNumber(value, 20)) - top));
    } else if (key.compare("rightWidth")) {
        if (parent) setWidth(clampCoord((long long)parent->getWidth() - clampCoord(skinNumber(value, 20)) - left));
    } else if (key.compare("width")) {
        setWidth(skinNumber(value, 200));
    } else if (key.compare("height")) {
        setHeight(skinNumber(value, 100));
    } else if (key.compare("minWidth")) {
        setMinWidth(skinNumber(value, 0));
    } else if (key.compare("minHeight")) {
        setMinHeight(skinNumber(value, 0));
    } else if (key.compare("name")) {
        setName(value);
    } else if (key.compare("color")) {
        setColor(CIColor4f(skinNumber(value, 0, String::HEXADECIMAL)));
    } else if (key.compare("visible")) {
        // Sets the flag directly, so visibilityChanged() is not called as it is by setVisible().
        visible = skinFlag(value);
    } else if (key.compare("tag")) {
        tag = skinNumber(value, 0);
    } else if (key.compare("canMoveWindow")) {
        canMoveWindowFlag = skinFlag(value);
    } else if (key.compare("canResizeWindow")) {
        canResizeWindowFlag = skinFlag(value);
    } else if (key.compare("popup")) {
        setPopupMenu(value);
    } else if (key.compare("anchor")) {
        UIAnchor a;
        // A new UIAnchor is not blank, so left and top are cleared and only the sides named in the
        // value hold. Unknown words are skipped.
        a.left = a.top = false;
        const CIArray<String> tokens = value.tokenize(',');
        for (int i = 0; i < tokens.count(); ++i) {
            const String t = keyword(tokens[i]);
            if (t.compare("left")) a.left = true;
            else if (t.compare("top")) a.top = true;
            else if (t.compare("right")) a.right = true;
            else if (t.compare("bottom")) a.bottom = true;
            else if (t.compare("hcenter")) a.hcenter = true;
            else if (t.compare("vcenter")) a.vcenter = true;
        }
        anchors = a;
    } else if (key.compare("align")) {
        const String t = keyword(value);
        UIAlign a = UIAlignNone;
        if (t.compare("left")) a = UIAlignLeft;
        else if (t.compare("right")) a = UIAlignRight;
        else if (t.compare("top")) a = UIAlignTop;
        else if (t.compare("bottom")) a = UIAlignBottom;
        else if (t.compare("client")) a = UIAlignClient;
        // Alignment replaces the anchors; left in place, they would move or stretch the element
        // before each align round.
        anchors.left = anchors.top = anchors.right = anchors.bottom = anchors.vcenter = anchors.hcenter = false;
        setAlign(a);
    } else if (key.compare("layout")) {
        if (keyword(value).compare("list")) {
            // The layout goes to the innermost container, because that is where the children are.
            // The container also owns it and frees it in its destructor.
            UIBase* c = innermostContainer(this);
            UIListLayout* l = new UIListLayout();
            c->ownedLayouts.append(l);
            c->setLayout(l);
        }
    } else if (key.compare("imageList")) {
        UIBase* e = UI::findUI(value, false);
        if (!e) {
            // An unknown name removes the element's own list, so getImageList() can fall back to
            // an ancestor's. An element of the wrong kind is logged and the list kept.
            imageList = nullptr;
        } else if (UIImageList* list = e->asImageList()) {
            imageList = list;
        } else {
            CILog::getDefaultLog()->info() << "[UI] '" << value << "' is not an image list: key 'imageList' of '" << name
                                           << "' ignored" << CILog::endl;
        }
    } else if (key.compare("imageIndex")) {
        imageIndex = skinNumber(value, -1);
    } else if (key.compare("border")) {
        border = skinFlag(value);
    } else if (key.compare("borderWidth")) {
        borderWidth = clampSize(skinNumber(value, 1));
    } else if (key.compare("borderOffset")) {
        // May be negative, unlike the width: a negative offset draws the outline in towards the
        // box.
        borderOffset = clampCoord(skinNumber(value, 0));
    } else if (key.compare("borderColor")) {
        borderColor = CIColor4f(skinNumber(value, 0, String::HEXADECIMAL));
    } else if (key.compare("selectionRect")) {
        const CIArray<String> tokens = value.tokenize(',');
        // The value reads left, top, width, height: "10,20,100,30" gives the corners (10, 20) and
        // (110, 50). The order matters, as right and bottom build on left and top. Missing numbers
        // leave their sides alone.
        for (int i = 0; i < tokens.count() && i < 4; ++i) {
            const int v = clampCoord(skinNumber(tokens[i], 0));
            if (i == 0) selectionRect.left = v;
            else if (i == 1) selectionRect.top = v;
            else if (i == 2) selectionRect.right = selectionRect.left + v;
            else selectionRect.bottom = selectionRect.top + v;
        }
    } else {
        return false;
    }
    return true;
}

// --- drawing

void UIBase::draw() {
    // The slide animation advances once per drawn tree.
    UISlidePanel::update();
    // Tested after the slide update, so a running slide goes on even while this tree is hidden.
    if (!isVisible()) return;
    if (CIRenderer* r = getRenderer()) r->clearMask();
    // The mask was just cleared to start the frame, so a clipping root raises it to 1 inside its
    // outline, which matches layer 1.
    drawChilds(1);
}

namespace {
// Writes the outline into the stencil buffer: increment adds the element's
// layer, decrement takes it out again.
void drawOutline(const CIArray<CIPoint<int> >& polygon, CIRenderer::MaskMode mode) {
    CIRenderer* r = UIBase::getRenderer();
    // Without a renderer, or when the mask cannot be started, no outline is written and endMask()
    // is not called.
    if (!r || !r->beginMask()) return;
    r = UIBase::getRenderer();
    r->setMaskMode(mode, CIRenderer::CompareAlways, 1);
    CIPrimitive* p = CIBase::getPrimitive();
    p->setPolygon(polygon, CIColor4f(1.0f, 1.0f, 1.0f, 1.0f));
    p->draw(CIPrimitiveTriangleFan, -1, true);
    UIBase::getRenderer()->endMask();
}
}  // namespace

// The walk of a frame: the element, then its visible children. Inside a
// clipping element's outline the stencil value is one higher than outside, and
// it paints where the value equals its layer: inside its own outline and those
// of all clipping ancestors. A non-clipping element writes no layer, so its
// children draw at its own layer number.
void UIBase::drawChilds(int layer) {
    maskLayer = layer;
    if (!isVisible()) return;
    // Kept in a local, so that the increment and decrement stay paired even if paint() changes the
    // flag.
    const bool clip = clipChilds;
    if (clip) {
        drawOutline(boundingPolygon, CIRenderer::MaskIncrement);
        if (CIRenderer* r = getRenderer()) r->enableMask(CIRenderer::CompareEqual, layer);
    }
    paint();
    // Ended before the children are walked, since each clipping child enables the test for its own
    // layer.
    if (clip)
        if (CIRenderer* r = getRenderer()) r->disableMask();
    prePaintChilds();
    // Inside this outline the stencil value is now one higher, so a clipping child at layer + 1
    // paints only where both outlines overlap.
    const int childLayer = clip ? layer + 1 : layer;
    for (int i = 0; i < childs.count(); ++i)
        if (childs[i]->isVisible()) childs[i]->drawChilds(childLayer);
    postPaintChilds();
    // Done after the whole subtree, so the next sibling finds the stencil as this element found
    // it.
    if (clip) drawOutline(boundingPolygon, CIRenderer::MaskDecrement);
}

// Builds the default style on first use. After setStyle(nullptr) the next call builds a new one.
UIStyle* UIBase::getStyle() {
    if (!style) style = new UIDefaultStyle();
    return style;
}

void UIBase::setStyle(UIStyle* s) { style = s; }

// False when there is no data, so a caller can use this as its test before it reads style data.
bool UIBase::hasStyleData(UIStyle* s) const { return styleData && styleData->isDataForStyle(s); }

// The UI's own renderer wins when one is set; otherwise the global one is used.
CIRenderer* UIBase::getRenderer() { return currentRenderer ? currentRenderer : CIBase::currentRenderer; }

void UIBase::setRenderer(CIRenderer* r, bool global) {
    if (global) {
        CIBase::currentRenderer = r;
        // Clears the UI's own renderer, which would otherwise go on hiding the new global one in
        // getRenderer().
        currentRenderer = nullptr;
    } else {
        currentRenderer = r;
    }
}

}  // namespace core
