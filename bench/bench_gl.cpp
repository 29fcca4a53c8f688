// The 2D primitive and texture upload against plain OpenGL calls, in one binary and
// one context (a hidden SDL2 window; run under Xvfb).
// bench-libs: sdl2 epoxy
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ciBitmap.h"
#include "benchGL.h"
#include "ciForwardRenderer.h"
#include "ciPrimitive.h"
#include "ciTexture.h"

namespace {

// Draws the same 1000 textured quads, and uploads the same 1024 x 1024 RGBA image, once through
// the engine's classes and once through direct GL calls. Each case first makes the shared context
// available and builds its pixels outside the timed loop. Every timed pass calls glFinish, because
// GL calls may return before the work is done and the time would otherwise cover little more than
// queuing. The cases share one context, so the drawing cases turn off the states they enabled
// before returning.
constexpr int kW = 512, kH = 512, kQuads = 1000;

core::CIForwardRenderer* context() {
    core::CIForwardRenderer* renderer = benchsupport::glContext(kW, kH);
    return renderer;
}

// Returns a new bitmap as a raw pointer. The plain GL cases hold it in a unique_ptr, while the
// engine cases hand it to a CITexture.
core::CIBitmap* bitmap(int w, int h) {
    core::CIBitmap* b = new core::CIBitmap();
    b->addChannel(core::CIBitmapChannel::UnsignedByte, core::CIBitmapChannel::RGBA);
    b->setSize(w, h);
    unsigned char* p = static_cast<unsigned char*>(b->getMainChannel()->getBuffer());
    // The cast keeps the low 8 bits, so byte 37 is 259 - 256 = 3. As 7 is odd, the pattern runs
    // through all 256 values before it repeats.
    for (size_t i = 0; i < (size_t)w * h * 4; ++i) p[i] = (unsigned char)(i * 7);
    return b;
}

// Quad i: a 16 x 16 square on a 32-column grid.
void quadRect(int i, float& l, float& t) {
    // 32 columns of 16 pixels fill the 512-pixel width. Quad 999 lands in column 7, row 31, so l =
    // 112 and t = 496, and its far edge at 512 still fits.
    l = (float)((i % 32) * 16);
    t = (float)(((i / 32) % 32) * 16);
}

void BM_PrimitiveTexturedQuads(benchmark::State& state) {
    core::CIForwardRenderer* r = context();
    core::CITexture tex(bitmap(64, 64), core::CITexture::CompressionNone, core::CITexture::FilterLinear,
                        core::CITexture::FilterLinear, core::CITexture::WrapClamp, core::CITexture::WrapClamp);
    r->enableState(core::CIRenderer::StateTexture2D);
    tex.bind();
    core::CIPrimitive* p = core::CIBase::getPrimitive();
    for (auto _ : state) {
        for (int i = 0; i < kQuads; ++i) {
            float l, t;
            quadRect(i, l, t);
            p->setRect(l, t, l + 16, t + 16, core::CIColor4f(1, 1, 1, 1), 1, 1, 0, 0)->drawQuad(true);
        }
        glFinish();
    }
    core::CIBase::unbindCurrentMesh();
    r->disableState(core::CIRenderer::StateTexture2D);
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_PrimitiveTexturedQuads)->Unit(benchmark::kMicrosecond);

void BM_PlainGLTexturedQuads(benchmark::State& state) {
    context();
    GLuint tex = 0;
    std::unique_ptr<core::CIBitmap> b(bitmap(64, 64));
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // The default minifying filter expects mipmaps. With only level 0 uploaded, the texture would
    // be incomplete without this line.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, b->getMainChannel()->getBuffer());
    glEnable(GL_TEXTURE_2D);
    std::vector<float> xy, uv;
    for (int i = 0; i < kQuads; ++i) {
        float l, t;
        quadRect(i, l, t);
        const float q[8] = {l, t, l, t + 16, l + 16, t + 16, l + 16, t};
        const float c[8] = {0, 0, 0, 1, 1, 1, 1, 0};
        xy.insert(xy.end(), q, q + 8);
        uv.insert(uv.end(), c, c + 8);
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glColor4f(1, 1, 1, 1);
    for (auto _ : state) {
        // These are client memory addresses, which holds only while no buffer is bound to
        // GL_ARRAY_BUFFER. The vectors are filled before the loop, so the pointers stay valid.
        glVertexPointer(2, GL_FLOAT, 0, xy.data());
        glTexCoordPointer(2, GL_FLOAT, 0, uv.data());
        glDrawArrays(GL_QUADS, 0, kQuads * 4);
        glFinish();
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glDeleteTextures(1, &tex);
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_PlainGLTexturedQuads)->Unit(benchmark::kMicrosecond);

void BM_TextureUpload1024(benchmark::State& state) {
    context();
    core::CITexture tex;
    tex.setBitmap(bitmap(1024, 1024));
    for (auto _ : state) {
        tex.createTexture();
        glFinish();
    }
    state.SetBytesProcessed(state.iterations() * 1024 * 1024 * 4);
}
BENCHMARK(BM_TextureUpload1024)->Unit(benchmark::kMicrosecond);

void BM_PlainGLTexImage1024(benchmark::State& state) {
    context();
    std::unique_ptr<core::CIBitmap> b(bitmap(1024, 1024));
    for (auto _ : state) {
        GLuint tex = 0;
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        // Rows are tightly packed, with no padding at their ends.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1024, 1024, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     b->getMainChannel()->getBuffer());
        glFinish();
        // Deleting inside the loop keeps textures from piling up, and its cost is part of the
        // measured time.
        glDeleteTextures(1, &tex);
    }
    state.SetBytesProcessed(state.iterations() * 1024 * 1024 * 4);
}
BENCHMARK(BM_PlainGLTexImage1024)->Unit(benchmark::kMicrosecond);

}  // namespace
