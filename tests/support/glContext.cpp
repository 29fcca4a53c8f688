// GLContext and GLTest: SDL2 hidden window, debug output, per-test GL state.
#include "glContext.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <ostream>

#include "ciBase.h"
#include "ciMesh.h"

namespace testsupport {

namespace {

// Gives the GL tests one shared hidden window and context and starts each test from the same
// state. The first call of GLContext::instance() creates them and registers an environment that
// destroys them at the end; if a step fails, the reason is kept and GLTest::SetUp reports it.
// SetUp then resets the GL state and installs a new forward renderer, which TearDown removes while
// the context still exists. GL errors fail the running test through the debug callback, which also
// counts them here until takeErrorCount() reads and zeroes the count.
int errorCount = 0;

void GLAPIENTRY onDebugMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei,
                               const GLchar* message, const void*) {
    // Compile errors are answers to the program, read through the info logs.
    if (type != GL_DEBUG_TYPE_ERROR || source == GL_DEBUG_SOURCE_SHADER_COMPILER) return;
    ++errorCount;
    ADD_FAILURE() << "GL error (id " << id << ", severity 0x" << std::hex << severity << std::dec
                  << "): " << message;
}

// Destroys the context after the last test, while the process is still whole.
class ContextEnvironment : public ::testing::Environment {
public:
    void TearDown() override { GLContext::instance().destroy(); }
};
bool created = false;

}  // namespace

std::ostream& operator<<(std::ostream& os, const Rgba& p) {
    return os << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

GLContext& GLContext::instance() {
    static GLContext* the = nullptr;   // destroyed through destroy(), the object stays
    if (!the) {
        the = new GLContext();
        if (!created) {
            created = true;
            ::testing::AddGlobalTestEnvironment(new ContextEnvironment());
        }
    }
    return *the;
}

GLContext::GLContext() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        reason = std::string("SDL video: ") + SDL_GetError() + " (run the tests under xvfb-run)";
        return;
    }
    // SDL picks the pixel format from these attributes, so they must be set before the window is
    // created. The compatibility profile is needed because resetState() uses fixed-function calls
    // such as glColor4f.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_DEBUG_FLAG);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* w = SDL_CreateWindow("tests", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth,
                                     kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!w) {
        reason = std::string("SDL window: ") + SDL_GetError();
        return;
    }
    SDL_GLContext c = SDL_GL_CreateContext(w);
    // The members are set only once both handles exist. On failure the local window is freed here,
    // ok() stays false and destroy() has nothing to do.
    if (!c) {
        reason = std::string("GL context: ") + SDL_GetError();
        SDL_DestroyWindow(w);
        return;
    }
    window = w;
    context = c;
    SDL_GL_MakeCurrent(w, c);
    glEnable(GL_DEBUG_OUTPUT);
    // Runs the callback inside the GL call that failed, on the same thread, so the failure lands
    // in the right test.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(onDebugMessage, nullptr);
}

void GLContext::makeCurrent() {
    if (ok()) SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window), static_cast<SDL_GLContext>(context));
}

void GLContext::release() {
    if (ok()) SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window), nullptr);
}

void GLContext::swap() {
    if (ok()) SDL_GL_SwapWindow(static_cast<SDL_Window*>(window));
}

int GLContext::takeErrorCount() {
    const int n = errorCount;
    errorCount = 0;
    return n;
}

// The context goes before its window. Nulling both pointers makes ok() false and a second call
// harmless.
void GLContext::destroy() {
    if (context) {
        SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window), nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
        context = nullptr;
    }
    if (window) {
        SDL_DestroyWindow(static_cast<SDL_Window*>(window));
        window = nullptr;
        // The video subsystem stays up: closing the display unloads Mesa, and its
        // process-wide caches would then be reported as leaks of unknown modules.
    }
}

void GLTest::resetState() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // GL_BACK is only valid for the default framebuffer, so framebuffer 0 has to be bound first.
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_LIGHTING);
    // glClear obeys these write masks and the scissor test, so they are reset before the clear
    // below; otherwise old pixels could survive into the next test.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(~0u);
    glStencilFunc(GL_ALWAYS, 0, ~0u);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDepthFunc(GL_LESS);
    glColor4f(1, 1, 1, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glScissor(0, 0, GLContext::kWidth, GLContext::kHeight);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void GLTest::SetUp() {
    GLContext& gl = GLContext::instance();
    // A failed assert leaves SetUp at once with renderer still null. googletest calls TearDown
    // even then, which is why TearDown checks for null.
    ASSERT_TRUE(gl.ok()) << gl.failure();
    gl.makeCurrent();
    gl.takeErrorCount();
    resetState();
    previous = core::CIBase::currentRenderer;
    renderer = new core::CIForwardRenderer();
    core::CIBase::currentRenderer = renderer;
    renderer->init();
    core::CIBase::getViewportInfo()->setOrthographicCam(0, 0, width(), height(), -100, 100, 0);
}

void GLTest::TearDown() {
    if (!renderer) return;
    core::CIBase::unbindCurrentMesh();
    core::CIBase::bindShader(nullptr);
    // Checked after the unbinding above, so that errors raised by it count too, and before the
    // renderer is deleted.
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    // Restored before the delete, so the global does not point at a destroyed renderer.
    core::CIBase::currentRenderer = previous;
    delete renderer;
    renderer = nullptr;
}

Rgba GLTest::pixel(int x, int y) {
    unsigned char p[4] = {0, 0, 0, 0};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL counts rows from the bottom: with a height of 96, y = 0 reads row 95 and y = 95 reads row
    // 0.
    glReadPixels(x, GLContext::kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return Rgba{p[0], p[1], p[2], p[3]};
}

core::CIRect GLTest::boxWhere(const core::CIRect& r, const std::function<bool(const Rgba&)>& lit) {
    // Starts inverted so that the first lit pixel replaces all four sides. Right and bottom are
    // exclusive: a single lit pixel at (5, 7) gives (5, 7, 6, 8).
    core::CIRect box(1 << 20, 1 << 20, -1, -1);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (lit(pixel(x, y))) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

int GLTest::stencil(int x, int y) {
    GLint v = 0;
    glReadPixels(x, GLContext::kHeight - 1 - y, 1, 1, GL_STENCIL_INDEX, GL_INT, &v);
    return v;
}

// Only for state that holds a single value; GL_VIEWPORT, for one, would write four integers into
// v.
int geti(unsigned int which) {
    GLint v = 0;
    glGetIntegerv(which, &v);
    return v;
}

}  // namespace testsupport
