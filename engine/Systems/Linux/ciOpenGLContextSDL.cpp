// CIOpenGLContext on SDL2: the GL context of the window's SDLSysWindow
// (SDL_GL_CreateContext) and the window callbacks installed on it.
#include "ciOpenGLContext.h"

#include "sdlSysWindow.h"
#include "uiSysWindowSDL.h"

namespace core {

namespace {

// A missing window and a window without an SDL part both come out as null, so callers test one
// pointer.
SDLSysWindow* platformOf(SYSWindow* window) { return window ? window->getSDLWindow() : nullptr; }

}  // namespace

CIOpenGLContext::CIOpenGLContext(SYSWindow* window) : CIGraphicContext(window) {
    SDLSysWindow* platform = platformOf(window);
    // On failure the constructor still returns normally, with no callbacks installed; creators
    // have to ask isValid() whether there is a context to draw with.
    if (!platform || !platform->createGLView(window->isVisible())) return;
    platform->updateFunc = &SYSWindow::updateCallback;
    platform->reshapeFunc = &SYSWindow::reshapeCallback;
    platform->mouseFunc = &SYSWindow::mouseCallback;
    platform->mouseWheelFunc = &SYSWindow::mouseWheelCallback;
    platform->keyFunc = &SYSWindow::keyCallback;
    platform->dropFunc = &SYSWindow::dropCallback;
    platform->dragFunc = &SYSWindow::dragCallback;
    platform->keyTranslatedFunc = &SYSWindow::keyTranslatedCallback;
}

CIOpenGLContext::~CIOpenGLContext() {}

bool CIOpenGLContext::isValid() {
    // The window is asked anew on each call, so the answer follows the window's present state.
    SDLSysWindow* platform = platformOf(getWindow());
    return platform && platform->hasGLContext();
}

void CIOpenGLContext::swapBuffers() {
    // Without a platform window this does nothing, as do makeCurrent() and
    // setVerticalSynchronisation().
    if (SDLSysWindow* platform = platformOf(getWindow())) platform->swapBuffers();
}

void CIOpenGLContext::makeCurrent() {
    if (SDLSysWindow* platform = platformOf(getWindow())) platform->makeCurrent();
}

void CIOpenGLContext::setVerticalSynchronisation(bool on) {
    // In SDL's terms interval 1 waits for the vertical retrace and 0 swaps at once.
    if (SDLSysWindow* platform = platformOf(getWindow())) platform->setSwapInterval(on ? 1 : 0);
}

}  // namespace core
