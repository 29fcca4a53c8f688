// SYSWindow for Linux: the system window over one SDL2 window with an OpenGL
// compatibility context. The SDL window (SDLSysWindow, private to this layer)
// lives until the application object goes; the callbacks below are what it
// calls with platform input (vertical coordinates from the bottom, as the
// window's formulas expect: one flip in the platform, one here).
#pragma once

#include <string>
#include <vector>

#include "uiSysWindowBase.h"

namespace core {

class SDLSysWindow;

class SYSWindow : public SYSWindowBase {
public:
    // A plain system window (the "window" kind of the skin builder).
    static UIBase* constructor();

    // Adds the window to the application's window list.
    SYSWindow();
    // Leaves the window list and deletes the context object; the OS window and
    // its GL context are hidden and kept until the application object releases them.
    ~SYSWindow() override;

    bool createWindow() override;
    void destroyWindow() override {}
    void showWindow() override;
    void hideWindow() override;
    void setWindowSize(int width, int height) override;
    void setWindowPosition(int x, int y) override;
    void setFullscreen(bool on) override;
    int getMinTop() override;
    void forceRefresh() override;
    CIGraphicContext* createGraphicContext(CIGraphicContext::Type type) override;
    void convertToScreen(CIPoint<int>& p) override;
    void convertFromScreen(CIPoint<int>& p) override;

    // The platform window; null until createWindow succeeds.
    SDLSysWindow* getSDLWindow() const { return platform; }
    // The loop will draw a frame (a redraw is pending on the OS window).
    bool isFramePending() const;
    // The OS window's SDL id; 0 without one.
    unsigned int getOSWindowID() const;
    // The OS window's client size; (0, 0) without one.
    CIPoint<int> getOSWindowSize() const;

    // Engine key code of an SDL scancode: the letter, digit and key codes of
    // the engine (punctuation by the German key legends), else a code of 256
    // or more that never collides with a character (the key callback logs those).
    static int translateKey(int scancode);
    // Modifier record of SDL modifier flags.
    static UIModifierKeys translateModifiers(int flags);

    // Platform callbacks; `win` is the SYSWindow. Vertical coordinates count from the bottom.
    static void mouseCallback(void* win, int event, int button, int x, int y);
    static void mouseWheelCallback(void* win, int x, int y, int dx, int dy);
    // A key press goes to the main menus' key equivalents first (true: taken,
    // the window sees neither the press nor its text); else to setKeyDown.
    static bool keyCallback(void* win, int up, int flags, int code);
    static void keyTranslatedCallback(void* win, const char* utf8);
    static bool dragCallback(void* win, int x, int y);
    static bool dropCallback(void* win, const std::vector<std::string>& names, int x, int y);
    static void moveCallback(void* win, int x, int y);
    static void focusCallback(void* win, bool active);
    static void reshapeCallback(void* win, int width, int height);
    static void updateCallback(void* win);

    // Deletes every OS window and GL context (the application object does, after
    // the elements are gone).
    static void releasePlatformWindows();

private:
    SDLSysWindow* platform;   // not owned: released by releasePlatformWindows
};

}  // namespace core
