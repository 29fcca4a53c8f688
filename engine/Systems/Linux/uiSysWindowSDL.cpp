// SYSWindow on SDL2: the OS window and its GL surface (SDLSysWindow), event
// dispatch to the window callbacks, frame pacing, and the window's platform
// operations and callbacks.
#include "uiSysWindowSDL.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ciApplicationBase.h"
#include "ciLog.h"
#include "ciOpenGLContext.h"
#include "ciPlatform.h"
#include "sdlSysWindow.h"
#include "uiMenu.h"
#include "uiSysMenu.h"
#include "x11Visual.h"

namespace core {

namespace {

// Opens SDL windows with their GL contexts and links them to the engine's windows. An event goes
// from dispatch through find to handleEvent, which calls a function pointer with ciWin; the static
// SYSWindow callbacks turn ciWin back into the window and call its handlers. Mouse and move
// positions cross that border counted from the bottom, so both sides flip y. Drawing takes another
// way: refresh only sets a flag, and drawPending later draws the windows that are due. An
// SDLSysWindow outlives its engine window: it is detached first and deleted by releaseAll.
CILog& info() { return CILog::getDefaultLog()->info(); }

// Nanoseconds, the unit of nextFrame and period.
unsigned long long now() { return CISystem::getSystem()->highPerformanceCounter(); }

// Colour bits to channel sizes: 16 or less gives 5/6/5, more 8 per channel.
void colourSizes(int bits, int& r, int& g, int& b) {
    // Zero or a negative value means no wish and falls to 8 bits per channel.
    if (bits > 0 && bits <= 16) {
        r = 5;
        g = 6;
        b = 5;
    } else {
        r = g = b = 8;
    }
}

void setGLAttributes(const SDLSysWindow::Options& o, bool accelerated) {
    // The attributes are global to SDL and are read when a window is created, so what an earlier
    // window asked for has to be cleared first.
    SDL_GL_ResetAttributes();
    int r, g, b;
    colourSizes(o.colorBits, r, g, b);
    // A transparent window's context is made from the window's own 32-bit visual, which
    // SDL does only without a profile request (the context is a compatibility one either
    // way); with one it picks a framebuffer configuration of its own, and the first swap
    // into the 32-bit window fails.
    if (!o.transparent) SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, r);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, g);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, b);
    // Alpha is asked for at 32 colour bits or for transparency; 24 bits on an opaque window ask
    // for none.
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, (o.colorBits >= 32 || o.transparent) ? 8 : 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, std::max(0, o.depthBits));
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, std::max(0, o.stencilBits));
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Left unset, SDL accepts an accelerated or a software visual, which is what the second
    // attempt in the constructor relies on.
    if (accelerated) SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 1);
}

// The OS window, made through the ARGB visual for a transparent window where there is one.
SDL_Window* createWindow(const SDLSysWindow::Options& o, int w, int h, Uint32 flags) {
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool x11 = driver && std::strcmp(driver, "x11") == 0;
    // 0 stands for no special visual, either because none was wanted or because none was found;
    // both lead to the plain creation below.
    const unsigned long visual = o.transparent && x11 ? x11ArgbVisual() : 0;
    if (o.transparent && !visual)
        info() << "[Core] No 32-bit visual for the transparent window '" << o.title.c_str()
               << "': it is drawn opaque." << CILog::endl;
    if (!visual) return SDL_CreateWindow(o.title.c_str(), o.x, o.y, w, h, flags);
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", visual);
    // The hint is text, global to SDL, and read while the window is created. It is therefore set
    // only around this one call, or later windows would be affected too.
    SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, id);
    SDL_Window* window = SDL_CreateWindow(o.title.c_str(), o.x, o.y, w, h, flags);
    SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, "");
    return window;
}

// The engine knows three buttons: the middle one and any extra ones all arrive as 3.
int sdlButton(Uint8 button) {
    if (button == SDL_BUTTON_LEFT) return 1;
    if (button == SDL_BUTTON_RIGHT) return 2;
    return 3;
}

// One button stands for all that are held: left wins over right, and right over the rest. 0 means
// none, which handleEvent uses to tell a drag from a plain move.
int heldButton(Uint32 state) {
    if (state & SDL_BUTTON_LMASK) return 1;
    if (state & SDL_BUTTON_RMASK) return 2;
    return state ? 3 : 0;
}

// SDL numbers the eight modifier keys, left and right, without a gap, so a range test is enough.
bool isModifierKey(SDL_Scancode s) { return s >= SDL_SCANCODE_LCTRL && s <= SDL_SCANCODE_RGUI; }

SYSWindow* engineWindow(void* ciWin) { return static_cast<SYSWindow*>(ciWin); }

}  // namespace

// ---------------------------------------------------------------- SDLSysWindow

std::vector<SDLSysWindow*>& SDLSysWindow::all() {
    // The list is not destroyed at exit, so a window deleted late can still take itself out of it.
    static auto* windows = new std::vector<SDLSysWindow*>();
    return *windows;
}

// Null when the id belongs to no open window, for instance for an event that was still queued when
// its window was destroyed.
SDLSysWindow* SDLSysWindow::find(Uint32 windowID) {
    for (SDLSysWindow* w : all())
        if (w->window && SDL_GetWindowID(w->window) == windowID) return w;
    return nullptr;
}

bool SDLSysWindow::startVideo(std::string& why) {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
    // Only drivers that show something: without a display SDL would otherwise
    // fall back to its off-screen driver. SDL_VIDEODRIVER still overrides.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11,wayland,KMSDRM", SDL_HINT_DEFAULT);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    why = SDL_GetError();
    return false;
}

// On failure the object still exists, with window null and the cause in reason, and it is not
// entered in all(). The caller has to ask isOpen() and delete it.
SDLSysWindow::SDLSysWindow(void* ciWin, const Options& o)
    : ciWin(ciWin), window(nullptr), context(nullptr), doRefresh(false),
      nextFrame(0), period(1000000000ULL / 60), dropping(false), dropText(false) {
    if (!startVideo(reason)) return;
    // Hidden at first, so nothing undrawn is seen; createGLView or showWindow brings the window
    // up.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (o.type == 2)
        flags |= SDL_WINDOW_BORDERLESS;
    else
        flags |= SDL_WINDOW_RESIZABLE;
    if (o.type == 1) flags |= SDL_WINDOW_UTILITY;
    if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    const int w = std::max(1, o.width), h = std::max(1, o.height);
    setGLAttributes(o, true);
    window = createWindow(o, w, h, flags);
    if (!window) {
        // Software drivers offer no visual marked accelerated.
        setGLAttributes(o, false);
        window = createWindow(o, w, h, flags);
    }
    if (!window) {
        reason = SDL_GetError();
        return;
    }
    updatePeriod();
    // Only opened windows are listed, so find, drawPending and the context sharing do not meet a
    // failed one.
    all().push_back(this);
}

SDLSysWindow::~SDLSysWindow() {
    // The window leaves the list before anything is destroyed, and the context goes before the
    // window it was made for.
    std::vector<SDLSysWindow*>& list = all();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (context) {
        if (SDL_GL_GetCurrentContext() == context) SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(context);
    }
    if (window) SDL_DestroyWindow(window);
}

void SDLSysWindow::releaseAll() {
    // Each destructor erases its window from all(), which would upset a loop over the list itself,
    // so a copy is walked.
    std::vector<SDLSysWindow*> copy = all();
    for (SDLSysWindow* w : copy) delete w;
}

bool SDLSysWindow::createGLView(bool show) {
    if (!window) return false;
    // A second call does nothing, and that includes showing the window.
    if (context) return true;
    // Textures and buffers made in one window's context serve every window.
    SDLSysWindow* other = nullptr;
    for (SDLSysWindow* w : all())
        if (w != this && w->context) other = w;
    if (other) {
        // SDL shares with whichever context is current at the moment of creation, so the other
        // window's context has to be made current first.
        SDL_GL_MakeCurrent(other->window, other->context);
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    } else {
        // The attribute stays set between calls, so it is cleared explicitly when there is nothing
        // to share with.
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    }
    context = SDL_GL_CreateContext(window);
    if (!context) {
        reason = SDL_GetError();
        return false;
    }
    SDL_GL_MakeCurrent(window, context);
    // Where the swap waits for the display it paces the loop; elsewhere drawPending does.
    SDL_GL_SetSwapInterval(1);
    if (show) {
        SDL_ShowWindow(window);
        SDL_RaiseWindow(window);
    }
    return true;
}

void SDLSysWindow::makeCurrent() {
    if (context) SDL_GL_MakeCurrent(window, context);
}

void SDLSysWindow::swapBuffers() {
    if (context) SDL_GL_SwapWindow(window);
}

bool SDLSysWindow::setSwapInterval(int interval) {
    if (!context) return false;
    // The swap interval belongs to the current context, so this window's has to be current first.
    // It stays current afterwards.
    makeCurrent();
    return SDL_GL_SetSwapInterval(interval) == 0;
}

void SDLSysWindow::updatePeriod() {
    SDL_DisplayMode mode;
    const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    int hz = 0;
    // The display index is negative when SDL cannot tell; the first display is used then.
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) == 0) hz = mode.refresh_rate;
    // SDL reports 0 for an unknown refresh rate, which would also divide by zero below. 60 Hz
    // gives a period of 16666666 ns.
    if (hz <= 0) hz = 60;
    period = 1000000000ULL / (unsigned long long)hz;
}

bool SDLSysWindow::performRefresh(unsigned long long time) {
    if (!doRefresh || !ciWin || !context) return false;
    // Half a millisecond early counts as on time.
    if (time + 500000ULL < nextFrame) return false;
    // Cleared before the callbacks run, so a refresh they ask for while drawing is kept for the
    // next frame.
    doRefresh = false;
    // Counting from the planned time keeps the rhythm when a frame is a little late; after a long
    // pause the plan restarts from now, so missed frames are not made up. With nextFrame at 100
    // and a period of 16, a draw at 103 plans 116, and a draw at 300 plans 316.
    nextFrame = (nextFrame + period > time) ? nextFrame + period : time + period;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    if (reshapeFunc) reshapeFunc(ciWin, w, h);
    // ciWin is tested again because the reshape callback may have led to detach().
    if (ciWin && updateFunc) updateFunc(ciWin);
    return true;
}

void SDLSysWindow::detach() {
    // With ciWin null performRefresh draws nothing more. The object stays in all() and keeps its
    // context, so GL objects shared with other windows survive the engine window.
    ciWin = nullptr;
    moveFunc = nullptr;
    focusFunc = nullptr;
    updateFunc = nullptr;
    reshapeFunc = nullptr;
    mouseFunc = nullptr;
    mouseWheelFunc = nullptr;
    keyFunc = nullptr;
    keyTranslatedFunc = nullptr;
    dropFunc = nullptr;
    dragFunc = nullptr;
    doRefresh = false;
    if (window) SDL_HideWindow(window);
}

int SDLSysWindow::engineHeight() const { return ciWin ? engineWindow(ciWin)->getHeight() : 0; }

bool SDLSysWindow::drawPending() {
    bool drew = false;
    // By index: a frame may open another window.
    for (size_t i = 0; i < all().size(); ++i) {
        SDLSysWindow* w = all()[i];
        // The time is read anew for each window, since drawing the one before may have waited for
        // the display.
        if (w->needRefresh() && w->performRefresh(now())) drew = true;
    }
    return drew;
}

void SDLSysWindow::dispatch(const SDL_Event& e) {
    Uint32 id = 0;
    switch (e.type) {
        case SDL_QUIT:
            // Quitting concerns the whole application, so this event is handled before a window is
            // looked up.
            CIApplicationBase::quit();
            return;
        case SDL_WINDOWEVENT: id = e.window.windowID; break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // The one application shortcut without a menu: Ctrl+Q quits.
            if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_q && (e.key.keysym.mod & KMOD_CTRL)) {
                CIApplicationBase::quit();
                return;
            }
            id = e.key.windowID;
            break;
        case SDL_TEXTINPUT: id = e.text.windowID; break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: id = e.button.windowID; break;
        case SDL_MOUSEMOTION: id = e.motion.windowID; break;
        case SDL_MOUSEWHEEL: id = e.wheel.windowID; break;
        case SDL_DROPBEGIN:
        case SDL_DROPFILE:
        case SDL_DROPTEXT:
        case SDL_DROPCOMPLETE: id = e.drop.windowID; break;
        default: return;
    }
    SDLSysWindow* w = find(id);
    if (!w) {
        // SDL leaves the dropped string to the receiver. handleEvent frees it in the normal case;
        // without a window it has to be done here.
        if (e.type == SDL_DROPFILE || e.type == SDL_DROPTEXT) SDL_free(e.drop.file);
        return;
    }
    w->handleEvent(e);
}

void SDLSysWindow::handleEvent(const SDL_Event& e) {
    // SDL counts y from the top, the callbacks from the bottom, so positions are subtracted from
    // this height. It is 0 once the window is detached.
    const int height = engineHeight();
    switch (e.type) {
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_MOVED:
                    // The callback gets the distance from the screen's bottom to the window's
                    // bottom. On a screen 1080 high, a window 600 high with its top at 100 gives
                    // 1080 - 100 - 600 = 380.
                    if (moveFunc)
                        moveFunc(ciWin, e.window.data1,
                                 CISystem::getSystem()->getScreenHeight() - e.window.data2 - height);
                    // The window may now be on a display with another refresh rate.
                    updatePeriod();
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    if (focusFunc) focusFunc(ciWin, true);
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    if (focusFunc) focusFunc(ciWin, false);
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_EXPOSED:
                    // Only a mark: a burst of size events handled before the next drawPending
                    // costs a single frame, and performRefresh asks for the size at that time.
                    refresh();
                    break;
                case SDL_WINDOWEVENT_CLOSE: {
                    // Closing the main window ends the application, as does closing any window
                    // when no main window exists or the engine window is gone. Other windows are
                    // only hidden and can be shown again.
                    SYSWindow* main = CIApplicationBase::getMainWindow();
                    if (!ciWin || !main || main->getSDLWindow() == this)
                        CIApplicationBase::quit();
                    else
                        engineWindow(ciWin)->hide();
                    break;
                }
                default: break;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const SDL_Scancode s = e.key.keysym.scancode;
            // Modifiers arrive as flags; keys off the keyboard map only as text.
            if (s == SDL_SCANCODE_UNKNOWN || isModifierKey(s)) break;
            const bool taken = keyFunc && keyFunc(ciWin, e.type == SDL_KEYUP ? 1 : 0, e.key.keysym.mod, (int)s);
            // SDL sends the text of a key after its press. Each key event that gets here sets the
            // flag anew, so a shortcut that produces no text cannot swallow the text of a later
            // key.
            dropText = taken && e.type == SDL_KEYDOWN;
            break;
        }
        case SDL_TEXTINPUT:
            if (dropText) {
                dropText = false;
                break;
            }
            if (keyTranslatedFunc) keyTranslatedFunc(ciWin, e.text.text);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // SDL also makes mouse events out of touches; those are left out here and for motion
            // below.
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            if (mouseFunc)
                mouseFunc(ciWin, e.type == SDL_MOUSEBUTTONDOWN ? 0 : 1, sdlButton(e.button.button), e.button.x,
                          height - e.button.y);
            break;
        case SDL_MOUSEMOTION: {
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            const int button = heldButton(e.motion.state);
            // The event codes for mouseCallback are 0 for down, 1 for up, 2 for a move with a
            // button held and 3 for a move without one.
            if (mouseFunc) mouseFunc(ciWin, button ? 2 : 3, button, e.motion.x, height - e.motion.y);
            break;
        }
        case SDL_MOUSEWHEEL: {
            int x = 0, y = 0;
            SDL_GetMouseState(&x, &y);
            // With a flipped wheel, as with natural scrolling, SDL reports the opposite sign.
            // Turning it back gives the engine one direction: a flipped y of 1 becomes -1.
            const int sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
            if (mouseWheelFunc) mouseWheelFunc(ciWin, x, height - y, sign * e.wheel.x, sign * e.wheel.y);
            break;
        }
        case SDL_DROPBEGIN:
            // From here to SDL_DROPCOMPLETE file names are only collected, so two files dropped
            // together reach dropFunc in one call with two names. Names left over from an
            // unfinished drop are discarded.
            dropping = true;
            dropped.clear();
            if (dragFunc) {
                int x = 0, y = 0;
                SDL_GetMouseState(&x, &y);
                dragFunc(ciWin, x, height - y);
            }
            break;
        case SDL_DROPFILE:
        case SDL_DROPTEXT: {
            const bool file = e.type == SDL_DROPFILE;
            // Dropped text is not passed on; its string is only freed.
            if (e.drop.file && file) dropped.push_back(e.drop.file);
            SDL_free(e.drop.file);
            if (dropping) break;
            // A drop without its begin and end events stands alone.
        }
            // fall through
        case SDL_DROPCOMPLETE: {
            dropping = false;
            std::vector<std::string> names;
            // The swap empties the member before the callback runs, so the next drop starts with a
            // clean list whatever the callback does.
            names.swap(dropped);
            // A drop of text alone leaves no names and is not reported.
            if (names.empty() || !dropFunc || !ciWin) break;
            int x = 0, y = 0;
            SDL_GetMouseState(&x, &y);
            dropFunc(ciWin, names, x, height - y);
            break;
        }
        default: break;
    }
}

// ---------------------------------------------------------------- SYSWindow

UIBase* SYSWindow::constructor() { return new SYSWindow(); }

// The application lists the window from its construction on, before any OS window exists; the
// destructor takes it out again.
SYSWindow::SYSWindow() : platform(nullptr) { CIApplicationBase::addWindow(this); }

SYSWindow::~SYSWindow() {
    CIApplicationBase::windows.removeItem(this);
    // The context refers to this window; its GL side stays with the platform window.
    delete graphicContext;
    graphicContext = nullptr;
    // The platform window is detached and not deleted: all() still holds it, and
    // releasePlatformWindows() deletes it later.
    if (platform) platform->detach();
}

void SYSWindow::releasePlatformWindows() { SDLSysWindow::releaseAll(); }

bool SYSWindow::createWindow() {
    // A second call changes nothing and reports success.
    if (platform) return true;
    SDLSysWindow::Options o;
    // The buffer owns the UTF-8 text, so it is held in a variable while the title is copied from
    // it.
    const CIStringBuffer<char> title = getCaption().asUTF8();
    o.title = title.get() ? std::string(title.get()) : std::string();
    o.x = windowLeft;
    o.y = windowTop;
    o.width = getWidth();
    o.height = getHeight();
    o.type = windowType;
    o.fullscreen = fullscreen;
    o.transparent = transparent;
    o.colorBits = colorBits;
    o.depthBits = depthBits;
    o.stencilBits = stencilBits;
    SDLSysWindow* w = new SDLSysWindow(this, o);
    if (!w->isOpen()) {
        info() << "[Core] Window '" << getName() << "' could not be opened: " << w->failure().c_str()
               << CILog::endl;
        delete w;
    } else {
        // Set before the calls below because setWindowPosition and getMinTop do nothing useful
        // while platform is null.
        platform = w;
        // The usable area is known now: place the window below its top.
        setPosition(windowLeft, windowTop);
        graphicContext = setupGraphicContext();
        platform->moveFunc = &SYSWindow::moveCallback;
        platform->focusFunc = &SYSWindow::focusCallback;
    }
    // Runs whether or not the OS window could be opened; the return value tells the two cases
    // apart.
    initWindow();
    return platform != nullptr;
}

bool SYSWindow::isFramePending() const { return platform && platform->needRefresh(); }

// 0 is not a valid SDL window id, so it can stand for no window.
unsigned int SYSWindow::getOSWindowID() const { return platform ? SDL_GetWindowID(platform->getWindow()) : 0; }

CIPoint<int> SYSWindow::getOSWindowSize() const {
    int w = 0, h = 0;
    if (platform) SDL_GetWindowSize(platform->getWindow(), &w, &h);
    return CIPoint<int>(w, h);
}

void SYSWindow::showWindow() {
    if (!platform) return;
    SDL_ShowWindow(platform->getWindow());
    SDL_RaiseWindow(platform->getWindow());
}

void SYSWindow::hideWindow() {
    if (platform) SDL_HideWindow(platform->getWindow());
}

void SYSWindow::setWindowSize(int width, int height) {
    // At least one pixel each way, as when the window is created.
    if (platform) SDL_SetWindowSize(platform->getWindow(), std::max(1, width), std::max(1, height));
}

void SYSWindow::setWindowPosition(int, int) {
    // The position comes from windowLeft and windowTop and not from the arguments, so the fields
    // have to be up to date before the call.
    if (platform) SDL_SetWindowPosition(platform->getWindow(), windowLeft, windowTop);
}

void SYSWindow::setFullscreen(bool on) {
    if (!platform) return;
    SDL_Window* w = platform->getWindow();
    // SDL_WINDOW_FULLSCREEN_DESKTOP consists of more than one bit and contains that of
    // SDL_WINDOW_FULLSCREEN, so testing for non-zero would not be enough.
    const bool now = (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (now != on) SDL_SetWindowFullscreen(w, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

int SYSWindow::getMinTop() {
    if (!platform) return 0;
    SDL_Rect usable;
    const int display = SDL_GetWindowDisplayIndex(platform->getWindow());
    if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &usable) != 0) return 0;
    // Desktop coordinates without the space taken by panels: a bar 27 pixels high at the top of a
    // display that starts at 0 gives 27.
    return usable.y;
}

void SYSWindow::forceRefresh() {
    SYSWindowBase::forceRefresh();
    // Nothing is drawn here; the frame follows when drawPending finds it due.
    if (platform) platform->refresh();
}

CIGraphicContext* SYSWindow::createGraphicContext(CIGraphicContext::Type type) {
    // OpenGL is the one type offered here; null tells the caller that another type is not
    // available.
    if (type != CIGraphicContext::OpenGL) return nullptr;
    return CIGraphicContext::tryCreate(new CIOpenGLContext(this));
}

void SYSWindow::convertToScreen(CIPoint<int>& p) {
    // The stored position serves until there is an OS window; afterwards SDL is asked. With the
    // window at 200, 100 the point 10, 20 becomes 210, 120, and convertFromScreen turns it back.
    // Here y counts downwards on both sides.
    int x = windowLeft, y = windowTop;
    if (platform) SDL_GetWindowPosition(platform->getWindow(), &x, &y);
    p.x += x;
    p.y += y;
}

void SYSWindow::convertFromScreen(CIPoint<int>& p) {
    int x = windowLeft, y = windowTop;
    if (platform) SDL_GetWindowPosition(platform->getWindow(), &x, &y);
    p.x -= x;
    p.y -= y;
}

// ---------------------------------------------------------------- keys

namespace {

struct KeyRow {
    SDL_Scancode scancode;
    int key;
};

// Key positions to engine codes: letters and digits, the control keys, the
// arrows, and punctuation by what the key carries on a German keyboard (so the
// key right of T is Z).
const KeyRow kKeyRows[] = {
    {SDL_SCANCODE_A, 65}, {SDL_SCANCODE_B, 66}, {SDL_SCANCODE_C, 67}, {SDL_SCANCODE_D, 68},
    {SDL_SCANCODE_E, 69}, {SDL_SCANCODE_F, 70}, {SDL_SCANCODE_G, 71}, {SDL_SCANCODE_H, 72},
    {SDL_SCANCODE_I, 73}, {SDL_SCANCODE_J, 74}, {SDL_SCANCODE_K, 75}, {SDL_SCANCODE_L, 76},
    {SDL_SCANCODE_M, 77}, {SDL_SCANCODE_N, 78}, {SDL_SCANCODE_O, 79}, {SDL_SCANCODE_P, 80},
    {SDL_SCANCODE_Q, 81}, {SDL_SCANCODE_R, 82}, {SDL_SCANCODE_S, 83}, {SDL_SCANCODE_T, 84},
    {SDL_SCANCODE_U, 85}, {SDL_SCANCODE_V, 86}, {SDL_SCANCODE_W, 87}, {SDL_SCANCODE_X, 88},
    {SDL_SCANCODE_Y, 90}, {SDL_SCANCODE_Z, 89},
    {SDL_SCANCODE_1, 49}, {SDL_SCANCODE_2, 50}, {SDL_SCANCODE_3, 51}, {SDL_SCANCODE_4, 52},
    {SDL_SCANCODE_5, 53}, {SDL_SCANCODE_6, 54}, {SDL_SCANCODE_7, 55}, {SDL_SCANCODE_8, 56},
    {SDL_SCANCODE_9, 57}, {SDL_SCANCODE_0, 48},
    {SDL_SCANCODE_BACKSPACE, 8}, {SDL_SCANCODE_TAB, 9}, {SDL_SCANCODE_RETURN, 13},
    {SDL_SCANCODE_KP_ENTER, 13}, {SDL_SCANCODE_ESCAPE, 27}, {SDL_SCANCODE_SPACE, 32},
    {SDL_SCANCODE_LEFT, 28}, {SDL_SCANCODE_RIGHT, 29}, {SDL_SCANCODE_UP, 30}, {SDL_SCANCODE_DOWN, 31},
    {SDL_SCANCODE_BACKSLASH, 35}, {SDL_SCANCODE_NONUSHASH, 35}, {SDL_SCANCODE_RIGHTBRACKET, 43},
    {SDL_SCANCODE_COMMA, 44}, {SDL_SCANCODE_SLASH, 45}, {SDL_SCANCODE_PERIOD, 46},
    {SDL_SCANCODE_NONUSBACKSLASH, 60}, {SDL_SCANCODE_MINUS, 63},
};

// Unmapped keys start here, above every character code.
const int kUnmappedBase = 256;

// A key press as a menu shortcut: the engine key (F1 .. F12 as the shortcut's
// function-key codes), Control as ctrl and Super as special; no key for the rest.
UIShortcut pressedShortcut(int flags, int scancode, int key) {
    // The function keys are numbered in sequence on both sides, so F3 gives KeyF1 + 2. Any other
    // key must lie between 1 and 127, since it is narrowed to a char below.
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        key = UIShortcut::KeyF1 + (scancode - SDL_SCANCODE_F1);
    else if (key <= 0 || key > 127)
        key = 0;
    return UIShortcut((char)key, (flags & KMOD_CTRL) != 0, (flags & KMOD_ALT) != 0, (flags & KMOD_SHIFT) != 0,
                      (flags & KMOD_GUI) != 0);
}

}  // namespace

int SYSWindow::translateKey(int scancode) {
    // Several positions may share one code, as Return and the keypad's Enter both give 13, so the
    // code cannot be turned back into a position.
    for (const KeyRow& row : kKeyRows)
        if ((int)row.scancode == scancode) return row.key;
    // A key without a row keeps its own number above the characters: scancode 57 gives 256 + 57 =
    // 313, provided the key-state table reaches that far.
    if (scancode >= 0 && scancode < KeyStateCount - kUnmappedBase) return kUnmappedBase + scancode;
    // Beyond the key-state table: delivered, never stored.
    return KeyStateCount + (scancode < 0 ? 0 : std::min(scancode, 1 << 20));
}

UIModifierKeys SYSWindow::translateModifiers(int flags) {
    UIModifierKeys m;
    // Each mask covers the left and the right key, so the engine does not tell them apart.
    m.alt = (flags & KMOD_ALT) != 0;
    m.control = (flags & KMOD_CTRL) != 0;
    m.shift = (flags & KMOD_SHIFT) != 0;
    m.command = (flags & KMOD_GUI) != 0;
    return m;
}

// ---------------------------------------------------------------- callbacks

void SYSWindow::mouseCallback(void* win, int event, int button, int x, int y) {
    SYSWindow* w = engineWindow(win);
    if (!w) return;
    // Undoes the flip made in handleEvent: at a height of 400, SDL's y of 30 travels as 370 and
    // becomes 30 again.
    y = w->getHeight() - y;
    switch (event) {
        case 0: w->handleMouseDown(button, x, y); break;
        case 1: w->handleMouseUp(button, x, y); break;
        case 2: w->handleMouseMove(button, x, y, false); break;
        case 3: w->handleMouseMove(button, x, y, true); break;
        default: break;
    }
}

void SYSWindow::mouseWheelCallback(void* win, int x, int y, int dx, int dy) {
    SYSWindow* w = engineWindow(win);
    // Turns the direction round and doubles the step: one wheel notch with dy = 1 arrives as -2.
    if (w) w->handleMouseWheel(x, w->getHeight() - y, -2 * dx, -2 * dy);
}

bool SYSWindow::keyCallback(void* win, int up, int flags, int code) {
    SYSWindow* w = engineWindow(win);
    if (!w) return false;
    const int key = translateKey(code);
    if (!up) {
        UIBase::DestroyGuard guard(w);   // the item's handlers may delete the window
        // Menus are offered a press before the window is. If one takes it the window does not see
        // the press, and the true returned makes handleEvent drop the text that follows.
        if (UISystem::performKeyEquivalent(pressedShortcut(flags, code, key))) {
            if (!guard.destroyed()) w->refresh();
            return true;
        }
    }
    if (!up && key >= kUnmappedBase) info() << "[Unhandeled Keycode] " << code << CILog::endl;
    const UIModifierKeys modifiers = translateModifiers(flags);
    // Releases are not offered to the menus, so the window also gets the release of a key whose
    // press a menu took.
    if (up)
        w->setKeyUp(modifiers, key);
    else
        w->setKeyDown(modifiers, key);
    // False says only that no menu took the key, not that the window ignored it; its text is still
    // delivered.
    return false;
}

void SYSWindow::keyTranslatedCallback(void* win, const char* utf8) {
    SYSWindow* w = engineWindow(win);
    if (w && utf8) w->setKeyTranslated(String(utf8, String::UTF8));
}

bool SYSWindow::dragCallback(void* win, int x, int y) {
    SYSWindow* w = engineWindow(win);
    return w && w->handleDrag(x, w->getHeight() - y);
}

bool SYSWindow::dropCallback(void* win, const std::vector<std::string>& names, int x, int y) {
    SYSWindow* w = engineWindow(win);
    if (!w) return false;
    CIArray<String> list;
    // The names keep the order in which SDL reported them.
    for (const std::string& n : names) list.append(String(n.c_str(), (int)n.size(), String::UTF8));
    return w->handleDrop(list, x, w->getHeight() - y);
}

void SYSWindow::moveCallback(void* win, int x, int y) {
    SYSWindow* w = engineWindow(win);
    // The reverse of the sum in handleEvent: 1080 - 380 - 600 gives back the top edge at 100. Both
    // sides have to use the same screen and window height for this to hold.
    if (w) w->updateWindowPos(x, CISystem::getSystem()->getScreenHeight() - y - w->getHeight());
}

void SYSWindow::focusCallback(void* win, bool active) {
    SYSWindow* w = engineWindow(win);
    if (!w) return;
    if (active)
        w->windowActivated();
    else
        w->windowDeactivated();
}

void SYSWindow::reshapeCallback(void* win, int width, int height) {
    SYSWindow* w = engineWindow(win);
    if (w) w->setSize(width, height, false);
}

void SYSWindow::updateCallback(void* win) {
    SYSWindow* w = engineWindow(win);
    if (w) w->update();
}

}  // namespace core
