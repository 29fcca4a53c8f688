// SYSWindowBase: the root element of one operating-system window. It reads the
// window parameters of the skin, finds a graphic context, initialises the
// current renderer, draws a frame when the platform asks and turns platform
// input into element messages. The platform operations are left to SYSWindow
// (one per platform); applications derive their main form from SYSWindow.
#pragma once

#include <atomic>

#include "ciEvent.h"
#include "ciGraphicContext.h"
#include "ciPoint.h"
#include "ciString.h"
#include "uiBase.h"
#include "uiFont.h"

namespace core {

// 0 normal, 1 tool, 2 borderless.
typedef int SYSWindowType;

class SYSWindowBase : public UIBase, public UICaption {
public:
    // Screen placement of setPosition(ScreenPosition, ScreenPosition).
    enum ScreenPosition : int { Left = 0, Top = 1, Center = 2, Right = 3, Bottom = 4, Keep = 5 };
    // Size of the key-state table; engine key codes outside it are never stored.
    static constexpr int KeyStateCount = 512;

    SYSWindowBase();
    ~SYSWindowBase() override;

    // --- element slots
    bool isSysWindow() override { return true; }
    void resize(int width, int height) override;
    void visibilityChanged(bool visible) override;
    void setLeft(int x) override;
    void setTop(int y) override;
    void setPosition(int x, int y) override;
    void setPosition(ScreenPosition horizontal, ScreenPosition vertical);
    // Empty: the tree is drawn by drawUIinThisView.
    void draw() override {}
    void closeContainingMenu() override;
    void refresh() override;
    bool setParam(const String& name, const String& value) override;
    void postConstructor() override;
    void postConstructorChildsDone() override;

    // --- platform operations
    virtual void showWindow() = 0;
    virtual void hideWindow() = 0;
    virtual void setWindowSize(int width, int height) = 0;
    virtual void setWindowPosition(int x, int y) = 0;
    virtual void setFullscreen(bool on) = 0;
    virtual int getMinTop() { return 0; }
    virtual void transformCoordinates(int&, int&) {}
    virtual int getWinLeft() { return windowLeft; }
    virtual int getWinTop() { return windowTop; }
    // May be called from any thread (an edit field's caret timer does).
    virtual void forceRefresh() { refreshRequested = true; }
    virtual bool createWindow() = 0;
    virtual void destroyWindow() = 0;
    virtual CIGraphicContext* createGraphicContext(CIGraphicContext::Type type) = 0;
    // The first context of the desired list the window can create; null (logged) when none.
    virtual CIGraphicContext* setupGraphicContext();
    // The application's set-up; must make a renderer current.
    virtual bool initialise() { return true; }
    virtual void buildUI() {}
    void convertToScreen(CIPoint<int>& p) override = 0;
    void convertFromScreen(CIPoint<int>& p) override = 0;
    virtual bool beginCaptureKeyboard(const String& text, int limit);
    virtual String endCaptureKeyboard();

    // --- life cycle and frame
    // Starts the frame clock, runs initialise, then sets up the current renderer
    // (skipped with a log line when there is no context or no renderer).
    bool initWindow();
    // One frame; drawing is skipped (logged once) without a context or a renderer.
    void update();
    // The drawing operations need a graphic context and a current renderer.
    void beginDraw();
    void drawUIinThisView();
    void drawUI();
    void endDraw();
    void drawFPS();

    // --- input (window client coordinates, top-left origin)
    void handleMouseDown(int button, int x, int y);
    void handleMouseUp(int button, int x, int y);
    void handleMouseMove(int button, int x, int y, bool passive);
    void handleMouseWheel(int x, int y, int wheelX, int wheelY);
    bool handleDrag(int x, int y);
    bool handleDrop(CIArray<String>& names, int x, int y);
    void setKeyDown(UIModifierKeys modifiers, int key);
    void setKeyUp(UIModifierKeys modifiers, int key);
    void setKeyTranslated(const String& text);
    void windowActivated();
    void windowDeactivated();
    void updateWindowPos(int x, int y);

    // --- full screen
    void enterFullscreen();
    void exitFullscreen();
    void toggleFullscreen();

    // --- accessors
    CIGraphicContext* getGraphicContext() const { return graphicContext; }
    bool hasGraphicContext() const { return graphicContext != nullptr; }
    float getFPS() const { return fps; }
    bool isActive() const { return active; }
    void setActive(bool a) { active = a; }
    bool isFullscreen() const { return fullscreen; }
    bool doDefaultDraw() const { return defaultDraw; }
    void setDefaultDraw(bool d) { defaultDraw = d; }
    int getColorBits() const { return colorBits; }
    void setColorBits(int bits) { colorBits = bits; }
    int getDepthBits() const { return depthBits; }
    void setDepthBits(int bits) { depthBits = bits; }
    int getStencilBits() const { return stencilBits; }
    void setStencilBits(int bits) { stencilBits = bits; }
    int getMultisample() const { return multisample; }
    void setMultisample(int samples) { multisample = samples; }
    bool isMultisampling() const { return multisample > 0; }
    SYSWindowType getType() const { return windowType; }
    void setType(SYSWindowType t) { windowType = t; }
    bool isTransparent() const { return transparent; }
    void setTransparent(bool t) { transparent = t; }
    bool isVerticalSynchronised() const { return verticalSynchronisation; }
    bool isInitialised() const { return initialised; }
    void setInitialised(bool i) { initialised = i; }
    bool isMenuWindow() const { return menuWindow; }
    void setMenuWindow(bool m) { menuWindow = m; }
    // False for codes outside the key-state table.
    bool isKeyDown(int key) const;
    void resetKeyStates();
    void resetMouseCaptures(UIBase* element);
    UIBase* getMouseCapture();
    UIBase* getHoverElement();
    bool isCapturingKeyboard() const { return capturing; }
    String getCaptureText() const { return captureText; }
    // Returns the refresh request and clears it.
    bool needRefresh() { return refreshRequested.exchange(false); }
    bool isRefreshRequested() const { return refreshRequested; }
    unsigned long long getFrameTime() const { return frameTime; }

    CIEventBase<UIEventParameters> onActivated;
    CIEventBase<UIEventParameters> onDeactivated;
    CIEventBase<UIKeyboardCaptureEventParameters> onCaptureChanged;
    CIEventBase<UIKeyboardCaptureEventParameters> onCaptureDone;

protected:
    // The frame clock: the system's high-resolution counter and its ticks per second.
    virtual unsigned long long readCounter();
    virtual unsigned long long counterFrequency();

    // The element at window point (x, y), or null; (x, y) become its client point.
    UIBase* elementAtWindowPoint(int& x, int& y);
    // e when it is still this window or one of its elements, else null.
    UIBase* stillInTree(UIBase* e);
    // Sets up the current renderer once there is a context and a renderer.
    bool setUpRenderer();
    // A context and a current renderer: the drawing operations do nothing without both.
    bool canDraw() const;

    CIGraphicContext* graphicContext;   // not owned (lives as long as the process)
    float fps;
    bool transparent;
    int windowLeft, windowTop;
    bool verticalSynchronisation;
    SYSWindowType windowType;
    unsigned long long lastCounter;
    unsigned long long frameTime;
    int frameCount;
    unsigned long long fpsStamp;
    bool active;
    bool initialised;
    bool fullscreen;
    bool menuWindow;
    bool keyStates[KeyStateCount];
    bool defaultDraw;
    String captureText;
    int captureLimit;
    bool capturing;
    int colorBits, depthBits, stencilBits;
    int multisample;
    std::atomic<bool> refreshRequested;
    UIBase* mouseCapture;   // not owned
    UIBase* hoverElement;   // not owned

private:
    bool rendererReady;       // the renderer set-up of initWindow has run
    bool missingDrawLogged;   // the "nothing is drawn" line was written
};

}  // namespace core
