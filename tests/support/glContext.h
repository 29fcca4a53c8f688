// Real OpenGL for tests: one hidden SDL2 window with a compatibility-profile context
// (8 stencil bits) per test binary, a KHR_debug callback that fails the running test
// on every GL error, and GLTest, a fixture that makes a forward renderer current.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ciForwardRenderer.h"

namespace testsupport {

class GLContext {
public:
    static constexpr int kWidth = 128;
    static constexpr int kHeight = 96;

    // Made on first use (needs a display: the tests run under Xvfb); destroyed after
    // the last test of the binary, when no engine object holds GL names any more.
    static GLContext& instance();

    bool ok() const { return window != nullptr && context != nullptr; }
    const std::string& failure() const { return reason; }
    void makeCurrent();
    // No context current on this thread (until makeCurrent).
    void release();
    void swap();
    // The debug messages of type error since the last call (they already failed a test).
    int takeErrorCount();

    void destroy();

private:
    GLContext();
    void* window = nullptr;    // SDL_Window, owned
    void* context = nullptr;   // SDL_GLContext, owned
    std::string reason;
};

// One RGBA pixel read back as bytes.
struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
std::ostream& operator<<(std::ostream& os, const Rgba& p);

// Colours the pixel tests compare with (kClear: the cleared back buffer).
inline constexpr Rgba kClear{0, 0, 0, 0};
inline constexpr Rgba kRed{255, 0, 0, 255};
inline constexpr Rgba kGreen{0, 255, 0, 255};
inline constexpr Rgba kBlue{0, 0, 255, 255};
inline constexpr Rgba kWhite{255, 255, 255, 255};

// One integer of GL state (glGetIntegerv).
int geti(unsigned int which);

// Each test gets the context with default state, a cleared back buffer, a current
// CIForwardRenderer (initialised) and an orthographic camera over the window with
// the origin top-left. At the end no GL error may be pending.
class GLTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Back buffer reads (before any swap) in top-left window coordinates.
    static Rgba pixel(int x, int y);
    static int stencil(int x, int y);
    // The box of the pixels inside r for which `lit` holds; (2^20, 2^20, -1, -1) when none.
    static core::CIRect boxWhere(const core::CIRect& r, const std::function<bool(const Rgba&)>& lit);
    static int width() { return GLContext::kWidth; }
    static int height() { return GLContext::kHeight; }
    // Resets the GL state the tests change to its defaults.
    static void resetState();

    core::CIForwardRenderer* renderer = nullptr;   // owned

private:
    core::CIRenderer* previous = nullptr;   // not owned
};

}  // namespace testsupport
