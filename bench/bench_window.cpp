// CPU time per second of a system window that redraws every frame (the
// application loop, frame pacing and the default drawing) against a bare SDL2 +
// OpenGL loop that clears and swaps at 60 Hz, in one run under Xvfb. The
// counter "cpu_per_s" is CPU seconds per wall second (all threads); "fps" the
// frames drawn per second. Goal: the window at most 1.5 times the bare loop.
// bench-libs: sdl2 epoxy
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <epoxy/gl.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "UI.h"
#include "ciApplication.h"
#include "ciForwardRenderer.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr double kSeconds = 2.0;

double clockSeconds(clockid_t id) {
    struct timespec t;
    clock_gettime(id, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// Asks for the next frame on every frame, as a game's main form does.
class Form : public core::SYSWindow {
public:
    static core::UIBase* constructor() { return new Form(); }
    bool initialise() override {
        core::CIBase::currentRenderer = &renderer;
        return true;
    }
    void draw() override {
        ++frames;
        refresh();
    }
    long frames = 0;

private:
    core::CIForwardRenderer renderer;
};

core::CIApplication& application() {
    static char name[] = "bench_window";
    static char* argv[] = {name, nullptr};
    static core::CIApplication* app = new core::CIApplication(1, argv);
    if (!app->hasDisplay()) {
        std::fprintf(stderr, "no display (run under xvfb-run)\n");
        std::exit(1);
    }
    return *app;
}

template <class Body>
void measure(benchmark::State& state, Body frameLoop, long& frames) {
    double cpu = 0, wall = 0;
    long drawn = 0;
    for (auto _ : state) {
        const long before = frames;
        const double c0 = clockSeconds(CLOCK_PROCESS_CPUTIME_ID), w0 = clockSeconds(CLOCK_MONOTONIC);
        while (clockSeconds(CLOCK_MONOTONIC) - w0 < kSeconds) frameLoop();
        cpu += clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - c0;
        wall += clockSeconds(CLOCK_MONOTONIC) - w0;
        drawn += frames - before;
    }
    state.counters["cpu_per_s"] = cpu / wall;
    state.counters["fps"] = (double)drawn / wall;
}

void BM_EngineWindowRedrawingEveryFrame(benchmark::State& state) {
    application();
    core::UI::registerUIClass(core::String("window"), core::String("bench"), &Form::constructor);
    core::UI::buildUIFromText(nullptr, core::String("<skin><window class=\"bench\" caption=\"bench\" width=\"320\" "
                                                    "height=\"240\" stencilBits=\"8\"/></skin>"));
    Form* form = dynamic_cast<Form*>(core::CIApplicationBase::getMainWindow());
    if (!form || !form->hasGraphicContext()) {
        state.SkipWithError("no window");
        return;
    }
    form->refresh();
    measure(state, [] { core::CIApplication::iterate(); }, form->frames);
    core::UI::destroyAll();
    core::SYSWindow::releasePlatformWindows();
}
BENCHMARK(BM_EngineWindowRedrawingEveryFrame)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareSDLClearAndSwapAt60Hz(benchmark::State& state) {
    application();
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* w = SDL_CreateWindow("bare", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
    SDL_GLContext c = w ? SDL_GL_CreateContext(w) : nullptr;
    if (!c) {
        state.SkipWithError("no GL window");
        return;
    }
    SDL_GL_MakeCurrent(w, c);
    SDL_GL_SetSwapInterval(1);
    long frames = 0;
    const double period = 1.0 / 60.0;
    double next = clockSeconds(CLOCK_MONOTONIC);
    measure(
        state,
        [&] {
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
            }
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            SDL_GL_SwapWindow(w);
            ++frames;
            next += period;
            const double wait = next - clockSeconds(CLOCK_MONOTONIC);
            if (wait > 0)
                SDL_Delay((Uint32)(wait * 1000.0));
            else
                next = clockSeconds(CLOCK_MONOTONIC);
        },
        frames);
    SDL_GL_MakeCurrent(w, nullptr);
    SDL_GL_DeleteContext(c);
    SDL_DestroyWindow(w);
}
BENCHMARK(BM_BareSDLClearAndSwapAt60Hz)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
