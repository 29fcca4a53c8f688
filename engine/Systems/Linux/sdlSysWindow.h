// SDLSysWindow: one SDL window with its OpenGL context, the engine callbacks
// it feeds and its frame pacing. Private to the Linux layer: the window, the
// context and the application object share it.
#pragma once

#include <SDL.h>

#include <atomic>
#include <string>
#include <vector>

namespace core {

class SDLSysWindow {
public:
    typedef void (*MoveFunc)(void*, int, int);
    typedef void (*FocusFunc)(void*, bool);
    typedef void (*UpdateFunc)(void*);
    typedef void (*ReshapeFunc)(void*, int, int);
    typedef void (*MouseFunc)(void*, int, int, int, int);
    typedef void (*WheelFunc)(void*, int, int, int, int);
    typedef bool (*KeyFunc)(void*, int, int, int);   // true: a menu took the key press
    typedef void (*TextFunc)(void*, const char*);
    typedef bool (*DropFunc)(void*, const std::vector<std::string>&, int, int);
    typedef bool (*DragFunc)(void*, int, int);

    // What the OS window is made with.
    struct Options {
        std::string title;
        int x = 0, y = 0, width = 32, height = 32;
        int type = 0;   // 0 normal, 1 tool, 2 borderless
        bool fullscreen = false;
        bool transparent = false;
        int colorBits = 24, depthBits = 16, stencilBits = 0;
    };

    // Opens the (hidden) SDL window; isOpen() tells, failure() says why not.
    SDLSysWindow(void* ciWin, const Options& options);
    ~SDLSysWindow();
    SDLSysWindow(const SDLSysWindow&) = delete;
    SDLSysWindow& operator=(const SDLSysWindow&) = delete;

    bool isOpen() const { return window != nullptr; }
    const std::string& failure() const { return reason; }
    SDL_Window* getWindow() const { return window; }

    // Creates the GL context (sharing objects with the other windows'), makes it
    // current, asks for vertical synchronisation and shows the window when `show`.
    bool createGLView(bool show);
    bool hasGLContext() const { return context != nullptr; }
    void makeCurrent();
    void swapBuffers();
    bool setSwapInterval(int interval);

    // Any thread.
    void refresh() { doRefresh = true; }
    bool needRefresh() const { return doRefresh; }
    // Draws one frame when one is pending and due at `now` (ns); true when drawn.
    bool performRefresh(unsigned long long now);
    // The time (ns) before which no frame is drawn.
    unsigned long long getNextFrameTime() const { return nextFrame; }
    unsigned long long getFramePeriod() const { return period; }

    // The engine window went away: no more callbacks; the window is hidden.
    void detach();

    // The loop's pieces.
    static std::vector<SDLSysWindow*>& all();
    static SDLSysWindow* find(Uint32 windowID);
    // Hands one SDL event to the window it names; quit keys and events end the loop.
    static void dispatch(const SDL_Event& event);
    // Draws the windows whose frames are due; true when one was drawn.
    static bool drawPending();
    static void releaseAll();
    // SDL's video system, started on first need; false (with the reason) without a display.
    static bool startVideo(std::string& reason);

    void* ciWin;   // the engine window, null once detached
    MoveFunc moveFunc = nullptr;
    FocusFunc focusFunc = nullptr;
    UpdateFunc updateFunc = nullptr;
    ReshapeFunc reshapeFunc = nullptr;
    MouseFunc mouseFunc = nullptr;
    WheelFunc mouseWheelFunc = nullptr;
    KeyFunc keyFunc = nullptr;
    TextFunc keyTranslatedFunc = nullptr;
    DropFunc dropFunc = nullptr;
    DragFunc dragFunc = nullptr;

private:
    void handleEvent(const SDL_Event& event);
    void updatePeriod();
    int engineHeight() const;

    SDL_Window* window;
    SDL_GLContext context;
    std::atomic<bool> doRefresh;
    unsigned long long nextFrame;   // ns on the system's counter
    unsigned long long period;      // ns per display refresh
    bool dropping;
    bool dropText;   // the text of a key press a menu took is not typed
    std::vector<std::string> dropped;
    std::string reason;
};

}  // namespace core
