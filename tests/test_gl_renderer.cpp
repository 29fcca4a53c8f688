// The OpenGL renderer on real GL: state read back with glGet*, viewport and scissor
// conversion, matrices, indexed and plain mesh draws, lights, shader programs,
// driver texts and the forward renderer.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <epoxy/gl.h>

#include <cmath>
#include <memory>

#include "ciLog.h"
#include "ciMesh.h"
#include "ciOpenGL.h"
#include "ciOpenGLObjects.h"
#include "ciPrimitive.h"
#include "ciShader.h"
#include "glContext.h"

using core::CIBase;
using core::CIColor4f;
using core::CIOpenGL;
using core::CIRenderer;
using core::String;
using testsupport::GLTest;
using testsupport::geti;
using testsupport::Rgba;

namespace {


// The fixture adds nothing to GLTest, from which the tests get the renderer and the pixel
// read-back. Since a GL error fails the running test by itself, a call with no EXPECT after it is
// still checked for raising none.
class Renderer : public GLTest {};

// The fixture itself: a GL error fails the running test.
TEST_F(Renderer, FixtureReportsGLErrors) {
    // The macro wants exactly one non-fatal failure while its statement runs, so the fixture has
    // to report the error during the glEnable call and not later in TearDown.
    EXPECT_NONFATAL_FAILURE(glEnable(0x1234), "GL error");
    // GL keeps an error flag until it is read and may hold several, so they are drained one by
    // one; one left over could be taken for the error of a later call.
    while (glGetError() != GL_NO_ERROR) {
    }
}

// The renderer takes rectangles as two corners, GL as origin plus size. For (10, 20, 110, 220) the
// size is 110 - 10 = 100 by 220 - 20 = 200.
TEST_F(Renderer, ViewportAndScissorConversions) {
    renderer->setViewport(0, 0, 800, 600);
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 800);
    EXPECT_EQ(vp[3], 600);
    renderer->setViewport(10, 20, 110, 220);
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], 10);
    EXPECT_EQ(vp[1], 20);
    EXPECT_EQ(vp[2], 100);
    EXPECT_EQ(vp[3], 200);
    // Corners out of order give an empty viewport, not a GL error.
    renderer->setViewport(50, 50, 10, 10);
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 0);

    // The scissor conversion needs the viewport height, because the renderer counts y from the top
    // and GL from the bottom. With height 600 and a bottom edge at 70, the box starts at 600 - 70
    // = 530 and is 70 - 20 = 50 high.
    CIBase::getViewportInfo()->setHeight(600);
    renderer->enableScissorTest(core::CIRect(10, 20, 110, 70));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 10);
    EXPECT_EQ(box[1], 530);
    EXPECT_EQ(box[2], 100);
    EXPECT_EQ(box[3], 50);
    // The rectangle read back is GL's own box and not the one passed in: right holds the width,
    // bottom the height, and top is counted from below. Passing it to enableScissorTest again
    // would therefore give another box.
    const core::CIRect r = renderer->getScissorRect();
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 530);
    EXPECT_EQ(r.right, 100);
    EXPECT_EQ(r.bottom, 50);
    renderer->disableScissorTest();
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(Renderer, BlendingDepthAndWriteMasks) {
    renderer->enableBlending(CIRenderer::BlendingAdditive);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(geti(GL_BLEND_SRC), GL_ONE);
    EXPECT_EQ(geti(GL_BLEND_DST), GL_ONE);
    renderer->enableBlending(CIRenderer::BlendingAlpha);
    EXPECT_EQ(geti(GL_BLEND_SRC), GL_SRC_ALPHA);
    EXPECT_EQ(geti(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
    renderer->disableBlending();
    // Value 5 matches no blend function. Blending is still switched on, and the alpha function set
    // above stays, so the check below depends on alpha being the last mode before this call.
    renderer->enableBlending((CIRenderer::Blending)5);   // keeps the function
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(geti(GL_BLEND_SRC), GL_SRC_ALPHA);
    renderer->disableBlending();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    // The table is in the order of the CompareFunc values, so the loop index serves as both
    // enumerator and expected result. Reordering the enum breaks this test.
    const GLint funcs[8] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    for (int f = 0; f < 8; ++f) {
        renderer->setDepthFunc((CIRenderer::CompareFunc)f);
        EXPECT_EQ(geti(GL_DEPTH_FUNC), funcs[f]);
    }
    // An unknown comparison falls back to GL_LEQUAL. The loop ended with GL_ALWAYS, so the value
    // read here was really set and is not a leftover.
    renderer->setDepthFunc((CIRenderer::CompareFunc)42);
    EXPECT_EQ(geti(GL_DEPTH_FUNC), GL_LEQUAL);
    renderer->enableDepthTest();
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    renderer->disableDepthTest();
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));

    renderer->setWriteDepth(false);
    EXPECT_EQ(geti(GL_DEPTH_WRITEMASK), GL_FALSE);
    renderer->setWriteDepth(true);
    // An alternating pattern shows a swapped or shifted channel, which four equal flags would
    // hide.
    renderer->setWriteColor(true, false, true, false);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(mask[0], GL_TRUE);
    EXPECT_EQ(mask[1], GL_FALSE);
    EXPECT_EQ(mask[2], GL_TRUE);
    EXPECT_EQ(mask[3], GL_FALSE);
    // glClear obeys the colour mask. Without this reset, the clear below would leave the old green
    // and alpha values in the frame buffer.
    renderer->setWriteColor(true, true, true, true);

    renderer->setClearColor(CIColor4f(0, 0, 1, 1));
    renderer->clearScreen();
    EXPECT_EQ(pixel(5, 5), (Rgba{0, 0, 255, 255}));
}

TEST_F(Renderer, StatesAreTheDriversOwn) {
    // Listed in the order of the States values 0 to 4. Each state is checked both with glIsEnabled
    // and with getState, so the renderer's answer must agree with the driver's.
    const GLenum caps[5] = {GL_LINE_SMOOTH, GL_POINT_SMOOTH, GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D};
    for (int s = 0; s < 5; ++s) {
        renderer->enableState((CIRenderer::States)s);
        EXPECT_TRUE(glIsEnabled(caps[s]));
        EXPECT_TRUE(renderer->getState((CIRenderer::States)s));
        renderer->disableState((CIRenderer::States)s);
        EXPECT_FALSE(renderer->getState((CIRenderer::States)s));
    }
    // An unknown state touches nothing (no GL_INVALID_ENUM).
    renderer->enableState((CIRenderer::States)9);
    EXPECT_FALSE(renderer->getState((CIRenderer::States)9));
}

TEST_F(Renderer, DriverMatricesAndStacks) {
    // Translate, scale, push and pop work on the stack selected here, so the mode has to be set
    // before the first of them.
    renderer->setMatrixMode(CIRenderer::MatrixModeModelview);
    renderer->resetMatrix();
    renderer->translate(1, 2, 3);
    core::CIMatrix4f m = renderer->getModelviewMatrix();
    // The matrix is stored by columns as GL does, which puts the translation in elements 12, 13
    // and 14.
    EXPECT_FLOAT_EQ(m[12], 1);
    EXPECT_FLOAT_EQ(m[13], 2);
    EXPECT_FLOAT_EQ(m[14], 3);
    renderer->pushMatrix();
    renderer->scale(2, 2, 2);
    EXPECT_FLOAT_EQ(renderer->getModelviewMatrix()[0], 2);
    renderer->popMatrix();
    // The pop undoes the scale (element 0 goes from 2 back to 1) but keeps the translation, which
    // was applied before the push.
    EXPECT_FLOAT_EQ(renderer->getModelviewMatrix()[0], 1);
    EXPECT_FLOAT_EQ(renderer->getModelviewMatrix()[12], 1);
    // More pops than pushes and more pushes than the driver holds are ignored.
    renderer->popMatrix();
    renderer->popMatrix();
    renderer->setMatrixMode(CIRenderer::MatrixModeProjection);
    // 200 has to be above the driver's limit for the depth to end exactly at the maximum. GL would
    // answer a surplus push with GL_STACK_OVERFLOW, which the fixture reports, so the renderer
    // must hold it back beforehand.
    for (int i = 0; i < 200; ++i) renderer->pushMatrix();
    EXPECT_EQ(geti(GL_PROJECTION_STACK_DEPTH), geti(GL_MAX_PROJECTION_STACK_DEPTH));
    for (int i = 0; i < 200; ++i) renderer->popMatrix();
    // A GL matrix stack is never empty: its lowest entry cannot be popped, so the depth ends at 1
    // and not 0.
    EXPECT_EQ(geti(GL_PROJECTION_STACK_DEPTH), 1);
    renderer->setMatrixMode(CIRenderer::MatrixModeModelview);
    EXPECT_EQ(geti(GL_MATRIX_MODE), GL_MODELVIEW);
}

// A mesh of two coloured quads as four triangles: positions 0..7, indices choose them.
class MeshDraw : public GLTest {
protected:
    // Fills the mesh anew with the index array in the given mode; positions and colours stay in
    // buffer objects. The previous mesh is deleted by the reset, so callers unbind it first.
    void build(core::CIVertexbuffer::UpdateMode indexMode) {
        mesh.reset(new core::CIMesh(core::CIPrimitiveTriangles));
        mesh->createVertexArray(core::CIVertexbuffer::StaticDraw);
        mesh->createColorArray(core::CIVertexbuffer::StaticDraw);
        mesh->createIndexArray(indexMode);
        // Left, top, right and bottom of each quad. The gap from x = 60 to 64 keeps a pixel of one
        // quad from being touched by the other.
        const float quads[2][4] = {{0, 0, 60, 40}, {64, 0, 124, 40}};
        const core::CIColorChannels4f colors[2] = {{1, 0, 0, 1}, {0, 1, 0, 1}};
        for (int q = 0; q < 2; ++q) {
            const float* r = quads[q];
            mesh->appendVertex(core::CIVertex<float>(r[0], r[1], 0));
            mesh->appendVertex(core::CIVertex<float>(r[0], r[3], 0));
            mesh->appendVertex(core::CIVertex<float>(r[2], r[3], 0));
            mesh->appendVertex(core::CIVertex<float>(r[2], r[1], 0));
            for (int i = 0; i < 4; ++i) mesh->appendColor(colors[q]);
            // Each quad has four vertices, so the second starts at 4 and gets the indices 4, 5, 6,
            // 4, 6, 7. Both triangles share the diagonal from left top to right bottom.
            const unsigned int b = q * 4;
            for (unsigned int i : {b, b + 1, b + 2, b, b + 2, b + 3}) mesh->appendIndex(i);
        }
        mesh->createBuffers();
    }
    void TearDown() override {
        // The order matters: the mesh is unbound before it is deleted, and deleted before the base
        // fixture is torn down, while its GL buffers can still be freed.
        CIBase::unbindCurrentMesh();
        mesh.reset();
        GLTest::TearDown();
    }
    std::unique_ptr<core::CIMesh> mesh;
};

// count indices from index position start, for buffer objects and client memory alike.
TEST_F(MeshDraw, IndexedDrawsStartAtAnIndexPosition) {
    for (auto mode : {core::CIVertexbuffer::StaticDraw, core::CIVertexbuffer::ClientMemory}) {
        SCOPED_TRACE(testing::Message() << "index update mode " << mode);
        build(mode);
        renderer->clearScreen();
        // The first argument is a position in the index array, not a byte offset or a vertex
        // number. Positions 6 to 11 hold the indices of the second quad, so the first must stay
        // blank.
        mesh->draw(6, 6);   // the second quad only
        EXPECT_EQ(pixel(30, 20), (Rgba{0, 0, 0, 0}));
        EXPECT_EQ(pixel(90, 20), (Rgba{0, 255, 0, 255}));
        renderer->clearScreen();
        // A count of -1 stands for the whole index array.
        mesh->draw(0, -1);   // every index
        EXPECT_EQ(pixel(30, 20), (Rgba{255, 0, 0, 255}));
        EXPECT_EQ(pixel(90, 20), (Rgba{0, 255, 0, 255}));
        renderer->clearScreen();
        // Positions 3 to 5 hold the vertices 0, 2 and 3, the half above the diagonal. At x = 50
        // the diagonal is at y = 33, so (50, 5) is covered; at x = 5 it is at y = 3, so (5, 35)
        // belongs to the triangle left out.
        mesh->draw(3, 3);   // the second triangle of the first quad
        EXPECT_EQ(pixel(50, 5), (Rgba{255, 0, 0, 255}));
        EXPECT_EQ(pixel(5, 35), (Rgba{0, 0, 0, 0}));
        // The next pass replaces the mesh, which must not still be the current one when it is
        // deleted.
        CIBase::unbindCurrentMesh();
    }
}

TEST_F(MeshDraw, ModesOutsideTheTableDrawTriangles) {
    // Mode 12 has no entry in the table. The mesh has neither colours nor indices, so this also
    // covers the plain draw with the current colour, white.
    core::CIMesh m(12);
    m.createVertexArray(core::CIVertexbuffer::ClientMemory);
    m.appendVertex(core::CIVertex<float>(0, 0, 0));
    m.appendVertex(core::CIVertex<float>(0, 40, 0));
    m.appendVertex(core::CIVertex<float>(40, 0, 0));
    m.createBuffers();
    m.drawAndUnbind();
    // The point (5, 5) lies inside the triangle and on none of its corners, so drawing the
    // vertices as points would leave it black.
    EXPECT_EQ(pixel(5, 5), (Rgba{255, 255, 255, 255}));
    // The conversion itself answers GL_POINTS for unknown modes, so the triangles drawn above are
    // not its choice. The two fallbacks differ and are both pinned here.
    EXPECT_EQ(CIOpenGL::convertPrimitiveMode(8), (unsigned)GL_POINTS);
    EXPECT_EQ(CIOpenGL::convertPrimitiveMode(12), (unsigned)GL_POINTS);
}

// Values outside the driver's ranges are clamped: no error, finite attenuation.
TEST_F(Renderer, LightValuesAreClamped) {
    core::CIOpenGLLight l;
    l.kind = core::CIOpenGLLight::Spot;
    // The linear attenuation is the reciprocal of the intensity, as 4 giving 0.25 shows further
    // down. Zero would make it infinite, hence the checks for a finite, positive value.
    l.intensity = 0;
    // GL accepts spot exponents from 0 to 128 and cutoffs from 0 to 90, or exactly 180. So 3 and
    // 135 are expected as 128 and 90, and the negative values below as 0.
    l.exponent = 3;
    l.cone = 135;
    renderer->setupLight(1, l);
    GLfloat v = 0;
    glGetLightfv(GL_LIGHT1, GL_LINEAR_ATTENUATION, &v);
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_GT(v, 0);
    glGetLightfv(GL_LIGHT1, GL_SPOT_EXPONENT, &v);
    EXPECT_FLOAT_EQ(v, 128);
    glGetLightfv(GL_LIGHT1, GL_SPOT_CUTOFF, &v);
    EXPECT_FLOAT_EQ(v, 90);
    l.exponent = -1;
    l.cone = -5;
    l.intensity = 4;
    renderer->setupLight(1, l);
    glGetLightfv(GL_LIGHT1, GL_SPOT_EXPONENT, &v);
    EXPECT_FLOAT_EQ(v, 0);
    glGetLightfv(GL_LIGHT1, GL_SPOT_CUTOFF, &v);
    EXPECT_FLOAT_EQ(v, 0);
    glGetLightfv(GL_LIGHT1, GL_LINEAR_ATTENUATION, &v);
    EXPECT_FLOAT_EQ(v, 0.25f);
    // A point light gets the cutoff 180, GL's value for no cone. The cone is still -5 here, so it
    // is the kind that decides and not the cone.
    l.kind = core::CIOpenGLLight::Point;
    renderer->setupLight(0, l);
    glGetLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, &v);
    EXPECT_FLOAT_EQ(v, 180);
    renderer->setupLight(99, l);   // refused with a log line, no GL error
    // The cast picks the overload for CILight pointers. A null light has to pass without a GL
    // error.
    renderer->setupLight(0, (core::CILight*)nullptr);
}

TEST_F(Renderer, ShadowMappingTexGen) {
    renderer->beginShadowMapping();
    for (GLenum g : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
        EXPECT_TRUE(glIsEnabled(g));
    GLint mode = 0;
    // The generation mode is read for Q alone, while the switches are checked for all four
    // coordinates. Eye-linear mode derives the coordinates from the eye-space position instead of
    // the mesh's own.
    glGetTexGeniv(GL_Q, GL_TEXTURE_GEN_MODE, &mode);
    EXPECT_EQ(mode, GL_EYE_LINEAR);
    // A coordinate left switched on would replace the texture coordinates of later draws.
    renderer->endShadowMapping();
    for (GLenum g : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
        EXPECT_FALSE(glIsEnabled(g));
}

TEST_F(Renderer, ReadPixelsAsFloats) {
    renderer->setClearColor(CIColor4f(1, 0, 0, 1));
    renderer->clearScreen();
    // The caller supplies the memory: a 2 x 2 region needs four entries.
    core::CIColorChannels4f px[4];
    renderer->readPixels(core::CIRect(0, 0, 2, 2), px);
    for (const auto& p : px) {
        EXPECT_FLOAT_EQ(p.c[0], 1);
        EXPECT_FLOAT_EQ(p.c[1], 0);
        EXPECT_FLOAT_EQ(p.c[3], 1);
    }
}

const char* const kVertex = "void main() { gl_Position = ftransform(); }";
// The pixel shader ignores the vertex colour, so what is drawn shows whether the uniform arrived.
const char* const kPixel = "uniform vec4 tint; void main() { gl_FragColor = tint; }";

TEST_F(Renderer, ShaderCompileAndLinkLogs) {
    // The extra parentheses are needed. Without them the line would declare a function with a
    // String parameter called kVertex.
    core::CIVertexShader vs((String(kVertex)));
    core::CIPixelShader ps((String(kPixel)));
    EXPECT_FALSE(vs.hasError());
    EXPECT_EQ(vs.getError().asChar(), std::string()) << "an empty log reads as \"\"";
    core::CIPixelShader broken(String("void main() { gl_FragColor = undefinedThing; }"));
    EXPECT_TRUE(broken.hasError());
    EXPECT_NE(std::string(broken.getError().asChar()).find("undefinedThing"), std::string::npos)
        << broken.getError().asChar();

    core::CIShader shader;
    // The stages are locals passed by address and vs is used again by a second program below, so a
    // program must not delete its stages.
    shader.setVertexShader(&vs);
    shader.setPixelShader(&ps);
    shader.combineAndLink();
    ASSERT_TRUE(shader.compiledSuccessfully()) << shader.getError().asChar();
    auto* object = static_cast<core::CIOpenGLShaderObject*>(shader.getShader());
    EXPECT_TRUE(object->isProgram());
    // The name is noted because relinking replaces it. The wrapper object stays the same, which is
    // why object can still be asked for its name afterwards.
    const GLuint first = object->getName();
    EXPECT_TRUE(glIsProgram(first));
    // Combining again deletes the old program as a program.
    shader.combineAndLink();
    EXPECT_FALSE(glIsProgram(first));

    shader.bind();
    EXPECT_EQ((GLuint)geti(GL_CURRENT_PROGRAM), object->getName());
    shader.bindUniformf(String("tint"), 0, 1, 0, 1);
    // Both location queries return a heap integer that the caller deletes. A name that is not
    // found gives -1 in it, not a null pointer.
    int* loc = shader.getUniformLocation(String("tint"));
    EXPECT_GE(*loc, 0);
    delete loc;
    int* missing = shader.getAttributeLocation(String("nothing"));
    EXPECT_EQ(*missing, -1);
    delete missing;
    // The quad is passed red and tint is green, so a green pixel shows that the program drew it
    // and not the fixed pipeline.
    CIBase::getPrimitive()->setRect(0, 0, 20, 20, CIColor4f(1, 0, 0, 1), 1, 1, 0, 0)->drawQuad(true);
    EXPECT_EQ(pixel(10, 10), (Rgba{0, 255, 0, 255}));
    CIBase::bindShader(nullptr);
    EXPECT_EQ(geti(GL_CURRENT_PROGRAM), 0);

    // A uniform set while another program is current still reaches this program.
    shader.bindUniformf(String("tint"), 0, 0, 1, 1);
    GLfloat tint[4] = {0, 0, 0, 0};
    glGetUniformfv(object->getName(), glGetUniformLocation(object->getName(), "tint"), tint);
    EXPECT_FLOAT_EQ(tint[2], 1);
    EXPECT_EQ(geti(GL_CURRENT_PROGRAM), 0);

    core::CIShader failing;
    failing.setVertexShader(&vs);
    failing.setPixelShader(&broken);
    // The link log (validation afterwards replaces it with its own).
    failing.combine();
    // Combine and link are called separately to stop before validation. The stage that failed to
    // compile makes the link fail.
    failing.getShader()->link(&failing);
    EXPECT_TRUE(failing.hasError());
    EXPECT_NE(std::string(failing.getError().asChar()).find("link"), std::string::npos)
        << failing.getError().asChar();
}

// Only "#version 150" sources with layout qualifiers link here (no EXT_geometry_shader4).
TEST_F(Renderer, GeometryShaderLinks) {
    core::CIVertexShader vs(String("#version 150 compatibility\nvoid main() { gl_Position = ftransform(); }"));
    // The input layout gives gl_in three entries, and max_vertices matches the three vertices
    // emitted by the loop.
    core::CIGeometryShader gs(String(
        "#version 150\nlayout(triangles) in; layout(triangle_strip, max_vertices = 3) out;\n"
        "void main() { for (int i = 0; i < 3; ++i) { gl_Position = gl_in[i].gl_Position; EmitVertex(); } EndPrimitive(); }"));
    core::CIPixelShader ps(String("#version 150 compatibility\nvoid main() { gl_FragColor = vec4(1.0); }"));
    // Checked before linking, so that a compile failure is shown with its own log and not as a
    // link error.
    ASSERT_FALSE(gs.hasError()) << gs.getError().asChar();
    core::CIShader shader;
    shader.setVertexShader(&vs);
    shader.setGeometryShader(&gs);
    shader.setPixelShader(&ps);
    shader.combineAndLink();
    EXPECT_FALSE(shader.hasError()) << shader.getError().asChar();
}

TEST_F(Renderer, DriverTextsAndExtensions) {
    EXPECT_TRUE(CIOpenGL::getInformations().startsWith(String("OpenGL Informations\n")));
    EXPECT_TRUE(CIOpenGL::getVersion().getLength() > 0);
    const String info = renderer->getInformationString();
    EXPECT_TRUE(info.startsWith(String("  Vendor:   ") + CIOpenGL::getVendor() + "\n  Renderer: "));
    EXPECT_TRUE(renderer->getInformations().startsWith(String("Renderer: OpenGL Forward Renderer\n  Vendor:")));

    // A name counts as found when a blank follows it, which keeps GL_ABC from matching
    // GL_ABC_long. A list must therefore end with a blank for its last name to be found, and an
    // empty name is never found in these cases.
    struct Case {
        const char* list;
        const char* name;
        bool found;
    } cases[] = {
        {"GL_A GL_ABC ", "GL_ABC", true},
        {"GL_ABC_long ", "GL_ABC", false},
        {"GL_X GL_ABC", "GL_ABC", false},   // the last name without a blank
        {"GL_X ", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CIOpenGL::extensionListContains(String(c.list), String(c.name)), c.found) << c.list;
    EXPECT_TRUE(CIOpenGL::isExtensionSupported(String("GL_EXT_framebuffer_object")));
    // This Mesa has no NVX memory information: the queries answer 0 without a GL error.
    if (!epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
        EXPECT_EQ(CIOpenGL::getTotalVRAM(), 0);
        EXPECT_EQ(CIOpenGL::getAvailableVRAM(), 0);
    }
}

TEST_F(Renderer, ForwardRendererIsCurrentAfterARegion) {
    EXPECT_EQ(renderer->getType(), 1);
    EXPECT_FALSE(renderer->supportHardwareShader());
    EXPECT_EQ(renderer->getShadowmapObject(nullptr), nullptr);
    core::CIForwardRenderer other;
    other.renderRegion(core::CIRect(0, 0, 10, 10));
    // Rendering a region makes that renderer current and leaves it so.
    EXPECT_EQ(CIBase::currentRenderer, &other);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    // The other renderer is a local object, so the global pointer must be put back before it goes
    // out of scope.
    CIBase::currentRenderer = renderer;
    EXPECT_EQ(geti(GL_SHADE_MODEL), GL_SMOOTH);
    EXPECT_EQ(geti(GL_PERSPECTIVE_CORRECTION_HINT), GL_NICEST);
}

// Deleting a resource after its context is gone must not call into GL (libepoxy would
// abort): the objects check for a current context first.
TEST_F(Renderer, DeletesWithoutAContextAreSkipped) {
    // The last argument, true, creates the GL texture in the constructor; without it there would
    // be no name to delete and the test would prove nothing.
    auto* t = new core::CITexture(core::CITexture::Target2D, core::CITexture::FormatRGBA8, 4, 4,
                                  core::CITexture::FilterNearest, core::CITexture::FilterNearest,
                                  core::CITexture::WrapClamp, core::CITexture::WrapClamp, true);
    auto* s = new core::CIVertexShader(String(kVertex));
    ASSERT_TRUE(t->isTexture());
    testsupport::GLContext::instance().release();
    EXPECT_FALSE(CIOpenGL::hasCurrentContext());
    delete t;
    delete s;
    // The context has to be current again before the fixture's own cleanup. The two GL names
    // skipped above stay in it until it is destroyed.
    testsupport::GLContext::instance().makeCurrent();
    EXPECT_TRUE(CIOpenGL::hasCurrentContext());
}

}  // namespace
