// Framebuffers and the post-filter pool on real GL: completeness, depth and stencil
// bits, render-buffer storage, bindings restored, layer textures and their units.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include "ciFramebuffer.h"
#include "ciOpenGLObjects.h"
#include "ciPostFilter.h"
#include "ciPrimitive.h"
#include "ciShader.h"
#include "ciTexture.h"
#include "glContext.h"

using core::CIBase;
using core::CIFramebuffer;
using core::CIPostFilter;
using core::String;
using testsupport::GLTest;
using testsupport::geti;

namespace {


// The cast is unchecked, so this holds only while the framebuffer object really is the OpenGL one.
// The result is compared with GL_FRAMEBUFFER_BINDING to tell which object is bound.
GLuint fboName(CIFramebuffer& f) {
    return static_cast<core::CIOpenGLFramebufferObject*>(f.getFramebufferObject())->getName();
}

class Framebuffer : public GLTest {};

// Colour plus each kind of depth/stencil layer: complete, with the bits asked for.
TEST_F(Framebuffer, LayersMakeACompleteTarget) {
    // The stencil case expects 24 depth bits as well, so a layer appended for stencil alone has to
    // bring depth storage with it.
    struct Case {
        const char* what;
        int kind;   // 0 depth, 1 stencil, 2 depth-stencil
        GLint depthBits, stencilBits;
    } cases[] = {{"depth", 0, 24, 0}, {"stencil", 1, 24, 8}, {"depth-stencil", 2, 24, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new framebuffer for each case keeps the layers of one case out of the completeness
        // check of the next.
        CIFramebuffer f(64, 32);
        f.appendColorBuffer(String("image"), 0, 0);
        if (c.kind == 0) f.appendDepthBuffer(4);
        if (c.kind == 1) f.appendStencilBuffer(4);
        if (c.kind == 2) f.appendDepthStencilBuffer(4);
        EXPECT_FALSE(f.hasError()) << f.getError().asChar();
        // getError carries the status text on success too, so an empty string is not the sign of a
        // complete target; hasError is.
        EXPECT_STREQ(f.getError().asChar(), "GL_FRAMEBUFFER_COMPLETE_EXT");
        EXPECT_EQ(geti(GL_FRAMEBUFFER_BINDING), 0) << "the check restores the window";
        f.beginUpdate();
        EXPECT_EQ((GLuint)geti(GL_FRAMEBUFFER_BINDING), fboName(f));
        GLint depth = 0, stencil = 0;
        // The query answers for the bound framebuffer, so it has to stay between beginUpdate and
        // endUpdate.
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                              GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depth);
        EXPECT_EQ(depth, c.depthBits);
        if (c.stencilBits) {
            glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                                  GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &stencil);
            EXPECT_EQ(stencil, c.stencilBits);
            // The stencil buffer works: a mask drawn into the target reads back.
            renderer->clearScreen();
            renderer->beginMask();
            // The quad is placed in window coordinates although the target is only 64x32. Window
            // row r lands on target row 95 - r, so rows 86 to 95 fill the bottom-left 10x10 corner
            // of the target.
            CIBase::getPrimitive()->setRect(0, 86, 10, 96, core::CIColor4f(1, 1, 1, 1), 1, 1, 0, 0)->drawQuad(true);
            renderer->endMask();
            // Window rows 86..95 are the target's rows 9..0.
            GLint inside = 0, outside = 0;
            // glReadPixels counts rows from the bottom and reads the bound target. Column 2 lies
            // in the masked columns 0 to 9 and column 20 outside them, hence 1 and 0.
            glReadPixels(2, 2, 1, 1, GL_STENCIL_INDEX, GL_INT, &inside);
            glReadPixels(20, 2, 1, 1, GL_STENCIL_INDEX, GL_INT, &outside);
            EXPECT_EQ(inside, 1);
            EXPECT_EQ(outside, 0);
        }
        // The draw buffer belongs to the bound framebuffer: a colour attachment while the target
        // is active, the back buffer again once endUpdate has returned to the window.
        EXPECT_EQ(geti(GL_DRAW_BUFFER), GL_COLOR_ATTACHMENT0);
        f.endUpdate();
        EXPECT_EQ(geti(GL_FRAMEBUFFER_BINDING), 0);
        EXPECT_EQ(geti(GL_DRAW_BUFFER), GL_BACK);
    }
}

TEST_F(Framebuffer, StatusOfAnIncompleteTargetAndRestoredBinding) {
    CIFramebuffer other(8, 8);
    other.appendColorBuffer(0, 0);
    // A non-zero binding is needed here, since a check that simply went back to 0 would pass
    // unnoticed if the window were bound.
    other.bind();
    CIFramebuffer empty(8, 8);
    EXPECT_TRUE(empty.hasError());
    EXPECT_STREQ(empty.getError().asChar(), "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT");
    EXPECT_EQ((GLuint)geti(GL_FRAMEBUFFER_BINDING), fboName(other)) << "the previous binding is kept";
    other.unbind();
    // A code without an entry yields a fixed text. The second value is a limit rather than a
    // completeness status, yet it has a text of its own.
    EXPECT_STREQ(core::CIOpenGLFramebufferObject::statusText(0x1234).asChar(), "Unknown result");
    EXPECT_STREQ(core::CIOpenGLFramebufferObject::statusText(0x8CDF).asChar(), "GL_MAX_COLOR_ATTACHMENTS_EXT");
}

// Depth only: nothing is drawn to a colour buffer between begin and end.
TEST_F(Framebuffer, DepthOnlyDrawsNoColourBuffer) {
    CIFramebuffer f(16, 16);
    f.appendDepthBuffer(String("shadowMap"), 0);
    EXPECT_FALSE(f.hasError()) << f.getError().asChar();
    f.beginUpdate();
    // Without a colour attachment both buffers must be GL_NONE, because older GL versions report a
    // target as incomplete when its draw or read buffer names a missing attachment.
    EXPECT_EQ(geti(GL_DRAW_BUFFER), GL_NONE);
    EXPECT_EQ(geti(GL_READ_BUFFER), GL_NONE);
    f.endUpdate();
}

TEST_F(Framebuffer, RenderbuffersGetStorage) {
    CIFramebuffer f(40, 20);
    f.appendRenderbuffer(0);
    // No size is passed for the renderbuffer, so its 40x20 storage must come from the framebuffer
    // itself.
    const core::CIPoint<int> size = f.getRenderbufferSize(0);
    EXPECT_EQ(size.x, 40);
    EXPECT_EQ(size.y, 20);
    EXPECT_FALSE(f.hasError()) << f.getError().asChar();
    f.appendRenderbuffer(16);   // refused with a log line
}

// Drawing into the colour layer reaches its texture; bindTextures names only named layers.
TEST_F(Framebuffer, LayerTexturesOnTheirUnits) {
    CIFramebuffer f(width(), height());
    // The 2 is the texture unit on which the checks below look for this layer. The depth-stencil
    // layer after it gets no name.
    core::CIFramebufferLayer* image = f.appendColorBuffer(String("image"), 0, 2);
    f.appendDepthStencilBuffer(3);
    f.beginUpdate();
    renderer->setClearColor(core::CIColor4f(0, 1, 0, 1));
    renderer->clearScreen();
    f.endUpdate();
    // The clear colour is context state that endUpdate does not put back, so green would otherwise
    // stay for later clears.
    renderer->setClearColor(core::CIColor4f(0, 0, 0, 0));

    // Four bytes for each texel match the GL_RGBA, GL_UNSIGNED_BYTE read-back of a window-sized
    // texture. Index 1 is the green byte of the first texel.
    std::vector<unsigned char> px((size_t)width() * height() * 4);
    const GLuint tex = static_cast<core::CIOpenGLTextureObject*>(image->getTexture()->getTexture())->getName();
    glBindTexture(GL_TEXTURE_2D, tex);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    EXPECT_EQ(px[1], 255);
    glBindTexture(GL_TEXTURE_2D, 0);

    core::CIVertexShader vs(String("void main() { gl_Position = ftransform(); }"));
    // Both samplers are used in the output so that the linker keeps them active; an unused uniform
    // has location -1 and could not be queried below.
    core::CIPixelShader ps(String("uniform sampler2D image; uniform sampler2D depth;\n"
                                  "void main() { gl_FragColor = texture2D(image, vec2(0.5)) + texture2D(depth, vec2(0.5)); }"));
    core::CIShader shader;
    shader.setVertexShader(&vs);
    shader.setPixelShader(&ps);
    shader.combineAndLink();
    ASSERT_FALSE(shader.hasError()) << shader.getError().asChar();
    const GLuint program = static_cast<core::CIOpenGLShaderObject*>(shader.getShader())->getName();
    glUseProgram(program);
    // glUniform1i writes to the current program, hence the glUseProgram before it. The 7 is a
    // marker: bindTextures must leave it alone because no layer is called "depth".
    glUniform1i(glGetUniformLocation(program, "depth"), 7);
    shader.bind();
    f.bindTextures(false);
    GLint value = -1;
    glGetUniformiv(program, glGetUniformLocation(program, "image"), &value);
    EXPECT_EQ(value, 2);
    glGetUniformiv(program, glGetUniformLocation(program, "depth"), &value);
    EXPECT_EQ(value, 7) << "the unnamed layer names nothing";
    // The enable flag and the 2D binding are kept for each unit, so unit 2 has to be active while
    // they are read.
    glActiveTexture(GL_TEXTURE2);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ((GLuint)geti(GL_TEXTURE_BINDING_2D), tex);
    glActiveTexture(GL_TEXTURE0);
    f.unbindTextures();
    glActiveTexture(GL_TEXTURE2);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    glActiveTexture(GL_TEXTURE0);
    shader.unbind();

    // A target that was enabled before the bind stays enabled.
    glActiveTexture(GL_TEXTURE2);
    glEnable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
    // The unit was enabled by hand first, so bindTexture has to remember that state for
    // unbindTexture to leave it on.
    f.bindTexture(0, String("image"), 2, false);
    f.unbindTexture(0, 2);
    glActiveTexture(GL_TEXTURE2);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(geti(GL_ACTIVE_TEXTURE), GL_TEXTURE0);

    // Resizing gives new storage to the same texture name, so the name taken before the call still
    // works and reports the new width.
    f.setSize(32, 16);
    GLint w = 0;
    glBindTexture(GL_TEXTURE_2D, tex);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    EXPECT_EQ(w, 32);
    glBindTexture(GL_TEXTURE_2D, 0);
}

TEST_F(Framebuffer, OwnTexturesAreNotFreed) {
    // The caller keeps ownership of a texture passed to appendColorBuffer. The inner scope
    // destroys the framebuffer first, then the texture must still exist and is deleted here
    // exactly once.
    auto* own = new core::CITexture(core::CITexture::Target2D, core::CITexture::FormatRGBA8, 8, 8,
                                    core::CITexture::FilterNearest, core::CITexture::FilterNearest,
                                    core::CITexture::WrapClamp, core::CITexture::WrapClamp, true);
    {
        CIFramebuffer f(8, 8);
        f.appendColorBuffer(0, 0, own);
        EXPECT_FALSE(f.hasError());
    }
    EXPECT_TRUE(own->isTexture());
    delete own;
}

TEST_F(Framebuffer, PostFilterPool) {
    // The pool is static and may hold entries from earlier use; the indices and counts below rely
    // on starting from an empty one.
    CIPostFilter::releasePool();
    CIPostFilter::init(32, 32, 0);
    EXPECT_EQ(CIPostFilter::getNextUnlockedFramebufferIndex(), -1);
    // With no entry to draw into, beginDraw creates one and makes it current, so the index becomes
    // 0 and the count 1.
    CIPostFilter::beginDraw();
    EXPECT_EQ(CIPostFilter::getCurrentIndex(), 0);
    EXPECT_EQ(CIPostFilter::getFramebufferCount(), 1);
    EXPECT_FALSE(CIPostFilter::getFramebuffer()->hasError()) << CIPostFilter::getFramebuffer()->getError().asChar();
    CIPostFilter::endDraw();
    EXPECT_EQ(CIPostFilter::getNextUnlockedFramebufferIndex(), -1) << "the current entry is never next";

    // Locking entry 0 forces the next beginDraw to find another one. None is free, so the pool
    // grows to two and entry 1 becomes current.
    EXPECT_EQ(CIPostFilter::lockCurrent(), 0);
    CIPostFilter::beginDraw();
    EXPECT_EQ(CIPostFilter::getCurrentIndex(), 1);
    EXPECT_EQ(CIPostFilter::getFramebufferCount(), 2);
    CIPostFilter::endDraw();
    CIPostFilter::unlockAll();
    // Entry 0 is free again, but beginDraw stays on the current entry 1 as long as that is
    // unlocked. Only the toggle below moves on to 0.
    CIPostFilter::beginDraw();
    EXPECT_EQ(CIPostFilter::getCurrentIndex(), 1);
    CIPostFilter::endDraw();
    CIPostFilter::toggleFramebuffer();
    EXPECT_EQ(CIPostFilter::getCurrentIndex(), 0);
    EXPECT_EQ(CIPostFilter::getFramebuffer(5), nullptr);
    EXPECT_STREQ(CIPostFilter::getFramebuffer()->getRenderbuffer(0)->getName().asChar(), "image");

    // Entry 0 is current at this point, so checking entry 1 shows that the resize reaches entries
    // other than the current one.
    CIPostFilter::setSize(16, 8);
    EXPECT_EQ(CIPostFilter::getFramebuffer(1)->getWidth(), 16);
    EXPECT_FALSE(CIPostFilter::getFramebuffer(1)->hasError());
    CIPostFilter::releasePool();
}

}  // namespace
