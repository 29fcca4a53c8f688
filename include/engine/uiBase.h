// UIBase: the element every widget, panel and window is made of: a node of the
// element tree with geometry, anchors, alignment, string parameters, input
// messages, focus and hover. Elements are held by raw pointers; an element
// never deletes its children (the builder in UI.h deletes what it built).
#pragma once

#include "ciArray.h"
#include "ciColor.h"
#include "ciEvent.h"
#include "ciPoint.h"
#include "ciRect.h"
#include "ciString.h"

namespace core {

class CIRenderer;
class UIBase;
class UIImageList;
class UILayout;
class UIStyle;
class UIStyleData;

// Message codes sent to elements (sendMessage); the record each one carries is
// named beside it.
typedef int UIMessage;
namespace UIMessageCode {
enum : int {
    MouseDown = 0,     // UIMouseMessage
    MouseDrag = 1,     // UIMouseMessage
    MouseUp = 2,       // UIMouseMessage
    MouseEnter = 3,    // UIMouseMessage
    MouseLeave = 4,    // UIMouseMessage
    KeyDown = 5,       // UIKeyMessage
    KeyUp = 6,         // UIKeyMessage
    Text = 7,          // String
    PassiveMove = 8,   // UIMouseMessage
    Wheel = 9,         // UIMouseMessage
    Count = 10
};
}

// Modifier keys held with a key message.
struct UIModifierKeys {
    bool alt = false;       // Option
    bool control = false;
    bool shift = false;
    bool command = false;
};

// Mouse message record. For codes 0 to 2 the point is in the receiver's client
// coordinates; the wheel amounts serve code 9 only.
struct UIMouseMessage {
    int button = 0;   // 1 left, 2 right, 3 other, 0 none
    int x = 0;
    int y = 0;
    int wheelX = 0;
    int wheelY = 0;

    static UIMouseMessage at(int button, int x, int y, int wheelX = 0, int wheelY = 0) {
        UIMouseMessage m;
        m.button = button;
        m.x = x;
        m.y = y;
        m.wheelX = wheelX;
        m.wheelY = wheelY;
        return m;
    }
};

struct UIKeyMessage {
    int key = 0;      // engine key code
    UIModifierKeys modifiers;
};

// Event payloads; each starts with the raising element.
struct UIEventParameters {
    UIEventParameters(UIBase* sender = nullptr) : sender(sender) {}
    UIBase* sender;
};

struct UIChildEventParameters {
    UIChildEventParameters(UIBase* sender = nullptr, UIBase* child = nullptr) : sender(sender), child(child) {}
    UIBase* sender;   // the parent
    UIBase* child;
};

struct UIMouseEventParameters {
    UIMouseEventParameters(UIBase* sender = nullptr, int button = 0, int x = 0, int y = 0)
        : sender(sender), button(button), x(x), y(y) {}
    UIBase* sender;
    int button;
    int x;
    int y;
};

struct UIKeyEventParameters {
    UIKeyEventParameters(UIBase* sender = nullptr, UIModifierKeys modifiers = UIModifierKeys(), int key = 0)
        : sender(sender), modifiers(modifiers), key(key) {}
    UIBase* sender;
    UIModifierKeys modifiers;
    int key;
};

// Handlers may clear `accept` (the raising operation returns it).
struct UIDragEventParameters {
    UIDragEventParameters(UIBase* sender = nullptr, int x = 0, int y = 0) : sender(sender), accept(true), x(x), y(y) {}
    UIBase* sender;
    mutable bool accept;
    int x;
    int y;
};

struct UIDropEventParameters {
    UIDropEventParameters(UIBase* sender, CIArray<String>& files, int x, int y)
        : sender(sender), accept(true), x(x), y(y), files(files) {}
    UIBase* sender;
    mutable bool accept;
    int x;
    int y;
    CIArray<String> files;
};

struct UIKeyboardCaptureEventParameters {
    UIKeyboardCaptureEventParameters(UIBase* sender, const String& text) : sender(sender), text(text) {}
    UIBase* sender;   // the system window
    String text;
};

// Which parent edges a child follows when the parent's size changes.
struct UIAnchor {
    bool left = true;
    bool top = true;
    bool right = false;
    bool bottom = false;
    bool vcenter = false;
    bool hcenter = false;
};

// The side of the parent's free client area an aligned child takes.
typedef int UIAlign;
enum : int {
    UIAlignNone = 0,
    UIAlignLeft = 1,
    UIAlignTop = 2,
    UIAlignRight = 3,
    UIAlignBottom = 4,
    UIAlignClient = 5
};

class UIBase {
public:
    // Positions and sizes are kept within +-kCoordinateLimit pixels, so sums
    // along the tree (the XML reader caps nesting) never overflow.
    static constexpr int kCoordinateLimit = 1 << 20;

    UIBase();

    // Drawing hooks (the style paints elements).
    virtual void paint() {}
    virtual void prePaintChilds() {}
    virtual void postPaintChilds() {}
    // Appends the four corners of the bounding box, widened by the border.
    virtual void updateBoundingPolygon(CIArray<CIPoint<int> >& polygon);

    virtual bool isWindow() { return false; }
    virtual bool isSysWindow() { return false; }

    // Input handlers; the base does nothing, except that the wheel climbs to the parent.
    virtual void mouseDown(int button, int x, int y);
    virtual void mouseMove(int button, int x, int y);
    virtual void passiveMouseMove(int button, int x, int y);
    virtual void mouseUp(int button, int x, int y);
    virtual void mouseEnter(int x, int y);
    virtual void mouseLeave(int x, int y);
    virtual void mouseWheel(int dx, int dy);
    virtual void keyDown(UIModifierKeys modifiers, int key);
    virtual void keyUp(UIModifierKeys modifiers, int key);
    virtual void keyTranslated(String text);
    virtual void resize(int width, int height);
    virtual void visibilityChanged(bool visible);
    // Parent client coordinates to this element's client coordinates and back.
    virtual void convertToClient(CIPoint<int>& p);
    virtual void convertFromClient(CIPoint<int>& p);
    virtual void gotFocus();
    virtual void lostFocus();
    virtual void focusChanged(UIBase* focused);
    // Raise onDrop / onDrag and return the record's accept flag.
    virtual bool dropEvent(CIArray<String>& files, int x, int y);
    virtual bool acceptDrop(int x, int y);
    virtual void gotDeselected() {}
    virtual void boundingBoxChanged() {}

    // Leaves the parent's child list, detaches the children (they stay in
    // memory, without parent), deletes the style data and the layout the
    // "layout" key made, and forgets the focus if it held it.
    virtual ~UIBase();
    UIBase(const UIBase&) = delete;
    UIBase& operator=(const UIBase&) = delete;

    virtual int getWidth() { return width; }
    virtual int getHeight() { return height; }
    virtual int getPreferredWidth() { return getWidth(); }
    virtual int getPreferredHeight() { return getHeight(); }
    virtual int getClientWidth();
    virtual int getClientHeight();
    virtual void setWidth(int w);
    virtual void setHeight(int h);
    virtual void setSize(int w, int h, bool callResize = true);
    // The deepest visible element under p; p becomes that element's client point.
    virtual UIBase* elementAt(CIPoint<int>& p, bool inClient);
    virtual void setLeft(int x);
    virtual void setTop(int y);
    virtual void setPosition(int x, int y);
    virtual CIRect getClientRect(bool inParent);
    virtual void setColor(CIColor4f c);
    virtual bool isVisible() { return visible; }
    virtual void setEnabled(bool e) { enabled = e; }
    virtual bool hasFocus() { return focusedControl == this; }
    virtual void click();
    // Draws the tree below the element.
    virtual void draw();
    virtual void sendMessage(UIMessage msg, void* record);
    virtual void closeContainingMenu();
    virtual void refresh();
    // The element that holds the children (a scroll box answers its content).
    virtual UIBase* getChildContainer() { return this; }
    // Applies one skin key; true when the key is one of the element's keys
    // (whether or not it changed anything). Subclasses pass every pair to their
    // bases first and add what those return.
    virtual bool setParam(const String& name, const String& value);
    virtual void postConstructor() {}
    virtual void postConstructorChildsDone();
    // Deletes the previous style data, keeps the new one (owned).
    virtual void setStyleData(UIStyleData* data);

    // Hooks of classes built elsewhere. A system window converts between its
    // client area and the screen; an image list answers itself; a popup menu
    // says so and pops up at a point of a system window.
    virtual void convertToScreen(CIPoint<int>& p);
    virtual void convertFromScreen(CIPoint<int>& p);
    virtual UIImageList* asImageList() { return nullptr; }
    virtual bool isPopupMenu() { return false; }
    virtual void popupAt(CIPoint<int> position, UIBase* window);

    // --- tree
    void setParent(UIBase* p, bool link = true);
    UIBase* addChild(UIBase* c);
    UIBase* insertChild(int index, UIBase* c);
    void removeChild(UIBase* c);
    void bringToFront(UIBase* c);
    void sendToBack(UIBase* c);
    void bringToFront();
    void sendToBack();
    bool isTopmost(UIBase* c) const;
    int numChilds();
    UIBase* getChild(int index);   // index below numChilds()
    bool hasChilds();
    bool hasChild(UIBase* c, bool recursive);
    UIBase* getParent() const { return parent; }
    bool hasParent() const { return parent != nullptr; }
    UIBase* getSuperParent();
    UIBase* getContainingWindow();
    UIBase* getContainingSysWindow();
    UIBase* getContainingSysWindowOrWindow();
    UIBase* findUI(const String& name);
    // True when e is this element or one of its ancestors.
    bool isSelfOrAncestorOf(const UIBase* e) const;

    // --- geometry
    int getLeft() const { return left; }
    int getTop() const { return top; }
    CIPoint<int> getPosition() const { return CIPoint<int>(left, top); }
    int getRight() { return left + getWidth(); }
    int getBottom() { return top + getHeight(); }
    int getMinWidth() const { return minWidth; }
    int getMinHeight() const { return minHeight; }
    void setMinWidth(int v);
    void setMinHeight(int v);
    void setRect(int x, int y, int w, int h);
    void setRect(CIRect r);
    CIRect getRect(bool inParent);
    CIRect getSelectionRect(bool inParent);
    void setSelectionRect(CIRect r) { selectionRect = r; }
    CIRect getBoundingBox() const { return boundingBox; }
    void setBoundingBox(CIRect r) { boundingBox = r; }
    CIRect* getAlignRect() { return &alignRect; }
    UIAnchor getAnchors() const { return anchors; }
    void setAnchor(UIAnchor a) { anchors = a; }
    UIAlign getAlign() const { return align; }
    void setAlign(UIAlign a);
    UILayout* getLayout() const { return layout; }
    bool hasLayout() const { return layout != nullptr; }
    void setLayout(UILayout* l);   // not owned
    CIPoint<int> getWorldPosition(bool client);
    CIRect getWorldClientRect();
    CIPoint<int> clientToWindow(CIPoint<int> p);
    CIPoint<int> windowToClient(CIPoint<int> p);
    CIPoint<int> clientToScreen(CIPoint<int> p);
    CIPoint<int> screenToClient(CIPoint<int> p);

    void updateBoundingBox();
    void updateBoundingBox(int w, int h);
    void moveBoundingBox(int dx, int dy);
    void evaluateAnchors(int dw, int dh);
    void resetAlignRect(int dw, int dh);
    void evaluateAligns();
    void calculateLayout();
    void childChanged(UIBase* c);
    void informParentOfUpdate();

    // --- flags, colours and plain accessors
    void setVisible(bool v);
    void show() { setVisible(true); }
    void hide() { setVisible(false); }
    bool isEnabled() const { return enabled; }
    bool isDisabled() const { return !enabled; }
    void enable() { setEnabled(true); }
    void disable() { setEnabled(false); }
    void setHover(bool h) { hover = h; }
    bool isHover() const { return hover; }
    void setIgnoreHover(bool v) { ignoreHoverFlag = v; }
    bool doIgnoreHover() const { return ignoreHoverFlag; }
    void setCanFocus(bool v) { canFocusFlag = v; }
    bool canFocus() const { return canFocusFlag; }
    void setIgnoreLayout(bool v) { ignoreLayoutFlag = v; }
    bool ignoreLayout() const { return ignoreLayoutFlag; }
    void setCanMoveWindow(bool v) { canMoveWindowFlag = v; }
    bool canMoveWindow() const { return canMoveWindowFlag; }
    void setCanResizeWindow(bool v) { canResizeWindowFlag = v; }
    bool canResizeWindow() const { return canResizeWindowFlag; }
    void setAcceptDragAndDrop(bool v) { acceptDragAndDrop = v; }
    bool doAcceptDragAndDrop() const { return acceptDragAndDrop; }
    bool isDown() const { return down; }
    void setClipChilds(bool v) { clipChilds = v; }
    bool isClippingChilds() const { return clipChilds; }
    void setBorder(bool v) { border = v; }
    bool hasBorder() const { return border; }
    void setBorderWidth(int v) { borderWidth = v; }
    int getBorderWidth() const { return borderWidth; }
    void setBorderOffset(int v) { borderOffset = v; }
    int getBorderOffset() const { return borderOffset; }
    void setBorderColor(CIColor4f c) { borderColor = c; }
    void setBorderColor(float r, float g, float b, float a) { borderColor = CIColor4f(r, g, b, a); }
    CIColor4f getBorderColor() const { return borderColor; }
    void setFocusColor(CIColor4f c) { focusColor = c; }
    void setFocusColor(float r, float g, float b, float a) { focusColor = CIColor4f(r, g, b, a); }
    CIColor4f getFocusColor() const { return focusColor; }
    void setColor(float r, float g, float b, float a) { setColor(CIColor4f(r, g, b, a)); }
    CIColor4f getColor() const { return colorPtr ? *colorPtr : color; }
    void setColorPtr(CIColor4f* c) { colorPtr = c; }   // not owned
    // Green while hovered, else getColor().
    CIColor4f getCurrentColor() const;
    void setTag(int t) { tag = t; }
    int getTag() const { return tag; }
    void setName(const String& n) { name = n; }
    String getName() const { return name; }
    void setImageIndex(int i) { imageIndex = i; }
    int getImageIndex() const { return imageIndex; }
    void setImageList(UIImageList* list) { imageList = list; }   // not owned
    UIImageList* getImageList(bool inherit);
    bool hasImageList(bool inherit) { return getImageList(inherit) != nullptr; }
    void setPopupMenu(UIBase* menu) { popupMenu = menu; }        // not owned
    // Looks the name up in the whole built tree; an element that is no popup
    // menu is ignored with a log line, a name that is not found clears the menu.
    void setPopupMenu(const String& menuName);
    UIBase* getPopupMenu() const { return popupMenu; }
    bool hasPopupMenu() const { return popupMenu != nullptr; }
    UIBase* getSelected() const { return selected; }
    void setSelected(UIBase* c);
    int getMaskLayer() const { return maskLayer; }
    CIArray<CIPoint<int> > getBoundingPolygon() const { return boundingPolygon; }

    // --- messages, focus and window dragging
    void setPreviewMessage(UIMessage msg, bool on);
    bool isPreviewingMessage(UIMessage msg) const;
    void previewMessageForParent(UIMessage msg, void* record);
    void sendMessageToChilds(UIMessage msg, void* record);
    static void setFocus(UIBase* e);
    void setFocus() { setFocus(this); }
    static UIBase* getFocusedControl() { return focusedControl; }
    static bool hasFocus(UIBase* e) { return focusedControl == e; }
    static void setFocusEvent(UIBase* e) { focusEventControl = e; }   // not owned
    static bool isValidCharKey(int key) { return key > 31; }
    void moveSysWindow(int x, int y);
    void resizeSysWindow(int x, int y);

    // --- drawing state
    void drawChilds(int layer);
    void drawAt(int, int, int, int, bool) {}
    static UIStyle* getStyle();
    static void setStyle(UIStyle* s);   // not owned
    UIStyleData* getStyleData() const { return styleData; }
    bool hasStyleData() const { return styleData != nullptr; }
    bool hasStyleData(UIStyle* s) const;
    static CIRenderer* getRenderer();
    static void setRenderer(CIRenderer* r, bool global);
    static void setTimeFactor(double f) { timeFactor = f; }
    static double getTimeFactor() { return timeFactor; }

    // Events (public; handlers are owned by the events).
    CIEventBase<UIEventParameters> onResize;
    CIEventBase<UIEventParameters> onGotFocus;
    CIEventBase<UIEventParameters> onLostFocus;
    CIEventBase<UIEventParameters> onClick;
    CIEventBase<UIChildEventParameters> onChildChanged;
    CIEventBase<UIMouseEventParameters> onMouseDown;
    CIEventBase<UIMouseEventParameters> onMouseMove;
    CIEventBase<UIMouseEventParameters> onMouseUp;
    CIEventBase<UIMouseEventParameters> onMouseEnter;
    CIEventBase<UIMouseEventParameters> onMouseLeave;
    CIEventBase<UIMouseEventParameters> onPassiveMouseMove;
    CIEventBase<UIKeyEventParameters> onKeyDown;
    CIEventBase<UIKeyEventParameters> onKeyUp;
    CIEventBase<UIDragEventParameters> onDrag;
    CIEventBase<UIDropEventParameters> onDrop;

    // Process-wide state (main thread only; none of the pointers is owned).
    static UIBase* focusedControl;
    static UIBase* focusEventControl;
    static UIStyle* style;
    static CIRenderer* currentRenderer;
    static double timeFactor;

protected:
    int width, height;
    int minWidth, minHeight;
    int left, top;
    int tag;
    int imageIndex;
    bool clipChilds;
    bool visible;
    bool down;
    bool hover;
    bool ignoreHoverFlag;
    bool previewMessage[UIMessageCode::Count];
    bool canFocusFlag;
    bool enabled;
    bool ignoreLayoutFlag;
    bool canMoveWindowFlag;
    bool canResizeWindowFlag;
    bool acceptDragAndDrop;
    String name;
    CIArray<UIBase*> childs;          // not owned
    UILayout* layout;                 // not owned here (see ownedLayouts)
    CIPoint<int> pressPoint;
    CIPoint<int> pressSize;           // x width, y height
    CIRect alignRect;
    CIColor4f color;
    CIColor4f focusColor;
    CIColor4f* colorPtr;              // not owned
    UIAnchor anchors;
    UIAlign align;
    UIImageList* imageList;           // not owned
    UIBase* parent;                   // not owned
    UIBase* selected;                 // not owned
    UIBase* popupMenu;                // not owned
    UIStyleData* styleData;           // owned
    CIRect boundingBox;
    CIRect selectionRect;
    CIArray<CIPoint<int> > boundingPolygon;
    int maskLayer;
    bool layoutInProgress;
    bool border;
    int borderWidth;
    int borderOffset;
    CIColor4f borderColor;

public:
    // Tells whether an element was destroyed while the guard lived: a handler
    // may delete the element whose message it handles.
    class DestroyGuard {
    public:
        explicit DestroyGuard(UIBase* element);
        ~DestroyGuard();
        DestroyGuard(const DestroyGuard&) = delete;
        DestroyGuard& operator=(const DestroyGuard&) = delete;
        bool destroyed() const { return !alive; }

    private:
        friend class UIBase;
        UIBase* element;   // not owned
        bool alive;
        DestroyGuard* outer;
    };

private:
    void forgetDestroyedReferences();
    static void markDestroyed(UIBase* element);
    static DestroyGuard* guards;   // innermost first

    CIArray<UILayout*> ownedLayouts;   // owned: made by the "layout" key
    bool layoutRunning;      // calculateLayout is placing the children
    bool layoutAgain;        // a nested request came in during the pass
};

}  // namespace core
