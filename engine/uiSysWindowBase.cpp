// SYSWindowBase: window parameters, placement, graphic-context choice, renderer
// set-up and the frame (drawing, frame time, frames per second, redraw requests).
#include "uiSysWindowBase.h"

#include "ciBase.h"
#include "ciLog.h"
#include "ciPlatform.h"
#include "ciPrimitive.h"
#include "ciRenderer.h"

namespace core {

namespace {

// Turns window parameters into fields, places the window, picks a graphic context and runs the
// frames. postConstructor creates the window and postConstructorChildsDone runs a first update,
// while initWindow restarts the timing, calls initialise and sets up the renderer once a context
// and a renderer exist. If either was missing then, update tries again, and rendererReady keeps
// the set-up from running twice. A drawn frame goes through beginDraw, draw and endDraw, which
// lays the UI over the scene and swaps the buffers; only after that does update measure the frame
// time.
String keyword(const String& value) { return value.trimmed().lowerCase(); }

// The text is trimmed first. When toInt reports failure through ok, the fallback is returned, so
// "abc" for colorBits gives 24.
int number(const String& value, int fallback) {
    bool ok = false;
    const int v = value.trimmed().toInt(fallback, String::DECIMAL, &ok);
    return ok ? v : fallback;
}

CILog& info() { return CILog::getDefaultLog()->info(); }

}  // namespace

SYSWindowBase::SYSWindowBase()
    : graphicContext(nullptr), fps(0), transparent(false), windowLeft(0), windowTop(0),
      verticalSynchronisation(false), windowType(0), lastCounter(0), frameTime(0), frameCount(0), fpsStamp(0),
      active(true), initialised(false), fullscreen(false), menuWindow(false), defaultDraw(true), captureLimit(0),
      capturing(false), colorBits(24), depthBits(16), stencilBits(0), multisample(0), refreshRequested(false),
      mouseCapture(nullptr), hoverElement(nullptr), rendererReady(false), missingDrawLogged(false) {
    for (bool& k : keyStates) k = false;
    // setUpRenderer passes this colour to setClearColor, unless it has been changed by then.
    UIBase::setColor(CIColor4f(0.0f, 0.0f, 0.0f, 0.0f));
    lastCounter = CISystem::getSystem()->highPerformanceCounter();
}

SYSWindowBase::~SYSWindowBase() {}

unsigned long long SYSWindowBase::readCounter() { return CISystem::getSystem()->highPerformanceCounter(); }

unsigned long long SYSWindowBase::counterFrequency() { return CISystem::getSystem()->highPerformanceFrequency(); }

// ---------------------------------------------------------------- parameters

bool SYSWindowBase::setParam(const String& name, const String& value) {
    // Both base classes see every parameter, because each result is stored before they are
    // combined. Joining the calls with || would skip UICaption whenever UIBase accepts the name.
    const bool element = UIBase::setParam(name, value);
    const bool caption = UICaption::setParam(name, value);
    bool own = true;
    if (name.compare("left")) {
        const String k = keyword(value);
        // Only the three keywords are handled here. Other values, such as "120", leave the
        // position to the base classes but still count as handled. Keep leaves the other axis
        // alone.
        if (k.compare("left")) setPosition(Left, Keep);
        else if (k.compare("center")) setPosition(Center, Keep);
        else if (k.compare("right")) setPosition(Right, Keep);
    } else if (name.compare("top")) {
        const String k = keyword(value);
        if (k.compare("top")) setPosition(Keep, Top);
        else if (k.compare("center")) setPosition(Keep, Center);
        else if (k.compare("bottom")) setPosition(Keep, Bottom);
    } else if (name.compare("colorBits")) {
        colorBits = number(value, 24);
    } else if (name.compare("zBits") || name.compare("depthBits")) {
        depthBits = number(value, 16);
    } else if (name.compare("stencilBits")) {
        stencilBits = number(value, 0);
    } else if (name.compare("multisample")) {
        multisample = number(value, 0);
    } else if (name.compare("defaultDraw")) {
        defaultDraw = value.trimmed().toBool();
    } else if (name.compare("vsynch")) {
        verticalSynchronisation = value.trimmed().toBool();
    } else if (name.compare("transparent")) {
        transparent = value.trimmed().toBool();
    } else if (name.compare("type")) {
        const String k = keyword(value);
        // "fullscreen" sets only the flag and leaves windowType as it was; no switch of mode is
        // made here.
        if (k.compare("normal")) windowType = 0;
        else if (k.compare("tool")) windowType = 1;
        else if (k.compare("borderless")) windowType = 2;
        else if (k.compare("fullscreen")) fullscreen = true;
    } else if (name.compare("context")) {
        // The list belongs to the CIGraphicContext class, not to this window, so a new value
        // replaces the choice for every window that is set up later. setupGraphicContext tries the
        // types by index.
        CIGraphicContext::clearDesiredContextList();
        const CIArray<String> entries = value.tokenize(',');
        for (int i = 0; i < entries.count(); ++i) {
            const String entry = keyword(entries[i]);
            // Empty entries, as in "a,,b" or after a trailing comma, are skipped.
            if (!entry.isEmpty()) CIGraphicContext::addDesiredContextByName(entry);
        }
    } else {
        own = false;
    }
    return element || caption || own;
}

// ---------------------------------------------------------------- placement

void SYSWindowBase::setPosition(ScreenPosition horizontal, ScreenPosition vertical) {
    CISystem* system = CISystem::getSystem();
    // Starting from the stored position makes Keep work without a branch of its own. On a 1920
    // pixel wide screen, a window 800 wide is centred at 960 - 400 = 560.
    int x = windowLeft;
    int y = windowTop;
    if (horizontal == Left || horizontal == Top) x = 0;
    else if (horizontal == Center) x = system->getScreenWidth() / 2 - getWidth() / 2;
    else if (horizontal == Right || horizontal == Bottom) x = system->getScreenWidth() - getWidth();
    if (vertical == Left || vertical == Top) y = 0;
    else if (vertical == Center) y = system->getScreenHeight() / 2 - getHeight() / 2;
    else if (vertical == Right || vertical == Bottom) y = system->getScreenHeight() - getHeight();
    // The overload applies the getMinTop limit. A window 1000 high centred on a screen 768 high
    // gives 384 - 500 = -116, which is raised if it lies below that minimum.
    setPosition(x, y);
}

void SYSWindowBase::setLeft(int x) {
    windowLeft = x;
    // In fullscreen the value is only remembered, and the platform window is not moved.
    if (!fullscreen) setWindowPosition(windowLeft, windowTop);
}

void SYSWindowBase::setTop(int y) {
    windowTop = y;
    if (!fullscreen && windowTop < getMinTop()) windowTop = getMinTop();
    if (!fullscreen) setWindowPosition(windowLeft, windowTop);
}

void SYSWindowBase::setPosition(int x, int y) {
    windowLeft = x;
    windowTop = y;
    if (!fullscreen && windowTop < getMinTop()) windowTop = getMinTop();
    if (!fullscreen) setWindowPosition(windowLeft, windowTop);
}

void SYSWindowBase::resize(int width, int height) {
    // A size asked for in fullscreen is dropped, not kept for later.
    if (!fullscreen) setWindowSize(width, height);
}

void SYSWindowBase::visibilityChanged(bool visible) {
    if (visible)
        showWindow();
    else
        hideWindow();
}

// Records a position without calling setWindowPosition and without the getMinTop limit, so storing
// it does not move the window again.
void SYSWindowBase::updateWindowPos(int x, int y) {
    windowLeft = x;
    windowTop = y;
}

void SYSWindowBase::enterFullscreen() {
    if (fullscreen) return;
    // The flag changes before the platform call, so position or size calls made from inside
    // setFullscreen already see the new mode.
    fullscreen = true;
    setFullscreen(true);
}

void SYSWindowBase::exitFullscreen() {
    if (!fullscreen) return;
    fullscreen = false;
    setFullscreen(false);
}

void SYSWindowBase::toggleFullscreen() {
    fullscreen = !fullscreen;
    setFullscreen(fullscreen);
}

void SYSWindowBase::closeContainingMenu() {
    if (menuWindow) hideWindow();
    UIBase::closeContainingMenu();
}

void SYSWindowBase::refresh() { forceRefresh(); }

// ---------------------------------------------------------------- life cycle

void SYSWindowBase::postConstructor() { createWindow(); }

void SYSWindowBase::postConstructorChildsDone() {
    UIBase::postConstructorChildsDone();
    // The UI is built before update, so the first frame can already show it.
    buildUI();
    update();
}

// Returns the first context that can be created and warns about each type that fails. The result
// is handed back to the caller, not stored in graphicContext here.
CIGraphicContext* SYSWindowBase::setupGraphicContext() {
    for (int i = 0; i < CIGraphicContext::getDesiredContextTypeCount(); ++i) {
        const CIGraphicContext::Type type = CIGraphicContext::getDesiredContextType(i);
        if (CIGraphicContext* c = createGraphicContext(type)) return c;
        CILog::getDefaultLog()->warning() << "[Core] Failed to initialise '" << CIGraphicContext::getTypeName(type)
                                          << "' context." << CILog::endl;
    }
    CILog::getDefaultLog()->error() << "[Core] No valid Graphic Context Found!" << CILog::endl;
    return nullptr;
}

bool SYSWindowBase::initWindow() {
    // Timing restarts before initialise, so the time spent there counts towards the next measured
    // frame.
    lastCounter = readCounter();
    fpsStamp = lastCounter;
    frameCount = 0;
    const bool ok = initialise();
    // Checked after initialise, which may be what provides the context and the renderer. A missing
    // one is only logged; the return value is that of initialise alone.
    if (!graphicContext) {
        info() << "[Core] Window '" << getName() << "' has no graphic context: the renderer is not set up"
               << CILog::endl;
    } else if (!CIBase::currentRenderer) {
        info() << "[Core] Window '" << getName() << "' has no renderer after initialise: the renderer is not set up"
               << CILog::endl;
    } else {
        setUpRenderer();
    }
    initialised = true;
    return ok;
}

bool SYSWindowBase::setUpRenderer() {
    CIRenderer* renderer = CIBase::currentRenderer;
    if (!graphicContext || !renderer) return false;
    if (rendererReady) return true;
    // The context has to be current before the renderer calls that follow, since they act on it.
    graphicContext->makeCurrent();
    renderer->init();
    renderer->setClearColor(getColor());
    renderer->setClearDepth(1);
    renderer->enableDepthTest();
    // Depth is cleared to 1, so with this comparison a later fragment at equal depth still passes.
    renderer->setDepthFunc(CIRenderer::CompareLessEqual);
    CIBase::getViewportInfo()->setPerspectiveCam(0, 0, getWidth(), getHeight(), 45, 0.1f, 100);
    rendererReady = true;
    return true;
}

// ---------------------------------------------------------------- frame

void SYSWindowBase::update() {
    const bool drawing = canDraw();
    // Updates that draw nothing are counted too, so fps is a rate of updates.
    ++frameCount;
    if (drawing) {
        graphicContext->makeCurrent();
        CIBase::unbindCurrentMesh();
        // Catches up on the set-up if the renderer appeared after initWindow; otherwise it returns
        // at once.
        setUpRenderer();
    } else if (!missingDrawLogged) {
        // Logged once per window, not on every frame.
        missingDrawLogged = true;
        info() << "[Core] Window '" << getName() << "' has no "
               << (graphicContext ? "renderer" : "graphic context") << ": nothing is drawn" << CILog::endl;
    }
    // The copy keeps the starting time even if draw leads to a nested update that overwrites
    // lastCounter.
    const unsigned long long remembered = lastCounter;
    if (drawing) {
        // With defaultDraw off, clearing, drawing the UI and swapping the buffers are all left to
        // draw.
        if (defaultDraw) beginDraw();
        draw();
        if (defaultDraw) endDraw();
    }
    const unsigned long long now = readCounter();
    const unsigned long long frequency = counterFrequency();
    frameTime = now - remembered;
    lastCounter = now;
    // Once more than a second has passed, the count becomes fps and starts again from 0.
    if (now > fpsStamp + frequency) {
        fps = (float)frameCount;
        frameCount = 0;
        fpsStamp = now;
    }
    // A factor of 1 stands for a thirtieth of a second. With a frequency of 3000 and a frame time
    // of 50, it is 50 / 100 = 0.5. The test avoids dividing by zero.
    if (frequency > 0) UIBase::setTimeFactor((double)frameTime / ((double)frequency / 30.0));
    // Reading and clearing in one step means that a request arriving during refresh stays set for
    // the next update.
    if (refreshRequested.exchange(false)) refresh();
}

bool SYSWindowBase::canDraw() const { return graphicContext && CIBase::currentRenderer; }

void SYSWindowBase::beginDraw() {
    if (!canDraw()) return;
    CIBase::unbindCurrentMesh();
    CIBase::clearScreen();
    // Set again for each frame, because drawUI leaves an orthographic camera behind.
    CIBase::getViewportInfo()->setPerspectiveCam(0, 0, getWidth(), getHeight(), 45, 0.1f, 100);
}

void SYSWindowBase::drawUIinThisView() {
    CIRenderer* renderer = CIBase::currentRenderer;
    if (!canDraw()) return;
    renderer->disableDepthTest();
    // The qualified call draws the elements rather than the window's own draw, which update has
    // already run. With the depth test off, later elements cover earlier ones.
    UIBase::draw();
    renderer->enableDepthTest();
}

void SYSWindowBase::drawUI() {
    if (!canDraw()) return;
    CIBase::getViewportInfo()->setOrthographicCam(0, 0, getWidth(), getHeight(), -100, 100, CIOrthoOriginTopLeft);
    drawUIinThisView();
}

void SYSWindowBase::endDraw() {
    drawUI();
    // The swap comes last, so the UI is part of the image shown.
    if (graphicContext) graphicContext->swapBuffers();
}

void SYSWindowBase::drawFPS() {
    CIRenderer* renderer = CIBase::currentRenderer;
    if (!canDraw()) return;
    renderer->disableDepthTest();
    CIBase::getPrimitive()->setRect(0, 5, 40, 30, CIColor4f(0.2f, 0.2f, 0.2f, 1.0f), 1, 1, 0, 0)->drawQuad(true);
    renderer->enableDepthTest();
}

// ---------------------------------------------------------------- accessors

bool SYSWindowBase::isKeyDown(int key) const { return key >= 0 && key < KeyStateCount && keyStates[key]; }

void SYSWindowBase::resetKeyStates() {
    for (bool& k : keyStates) k = false;
}

void SYSWindowBase::resetMouseCaptures(UIBase* element) {
    mouseCapture = element;
    hoverElement = element;
}

UIBase* SYSWindowBase::getMouseCapture() { return stillInTree(mouseCapture); }

UIBase* SYSWindowBase::getHoverElement() { return stillInTree(hoverElement); }

// Returns the element only while it is this window or somewhere below it, otherwise null. The
// stored pointer is not cleared, so mouseCapture and hoverElement should be read through their
// getters.
UIBase* SYSWindowBase::stillInTree(UIBase* e) {
    if (!e) return nullptr;
    if (e == this || hasChild(e, true)) return e;
    return nullptr;
}

}  // namespace core
