// One GL context for a whole benchmark run: a hidden SDL2 window of w x h with a
// compatibility context and 8 stencil bits, a current forward renderer and an
// orthographic camera over the window (run under Xvfb). Made on first use.
#pragma once

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "ciForwardRenderer.h"

namespace benchsupport {

inline core::CIForwardRenderer* glContext(int w, int h) {
    static core::CIForwardRenderer* renderer = nullptr;
    if (renderer) return renderer;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL video: %s (run under xvfb-run)\n", SDL_GetError());
        std::exit(1);
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window || !SDL_GL_CreateContext(window)) {
        std::fprintf(stderr, "GL context: %s\n", SDL_GetError());
        std::exit(1);
    }
    renderer = new core::CIForwardRenderer();
    core::CIBase::currentRenderer = renderer;
    renderer->init();
    core::CIBase::getViewportInfo()->setOrthographicCam(0, 0, w, h, -100, 100, 0);
    return renderer;
}

}  // namespace benchsupport
