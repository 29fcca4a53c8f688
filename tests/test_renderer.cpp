// Render state, cameras, the renderer's software matrices and states, shaders and
// vertex buffers, driven through the recording renderer (no GL needed).
#include <gtest/gtest.h>

#include <GL/glu.h>

#include <cmath>
#include <string>
#include <vector>

#include "ciBase.h"
#include "ciMath.h"
#include "ciMesh.h"
#include "ciRenderer.h"
#include "ciShader.h"
#include "ciVertexbuffer.h"
#include "engineText.h"
#include "recordingRenderer.h"
#include "testSupport.h"

using namespace core;
using testsupport::CurrentRecordingRenderer;
using testsupport::RecordingShaderObject;

namespace {

// Taking the array by reference to exactly 16 floats makes a shorter or longer table a compile
// error. The values are in the order of m, column after column, so each group of four in a table
// is a column and not a row.
void expectMatrixNear(const CIMatrix4f& got, const float (&want)[16], float tol = 1e-5f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got.m[i], want[i], tol) << "element " << i;
}

// Where gluProject puts an object point under the renderer's matrices and viewport.
CIVertex<float> windowOf(CIRenderer* r, float x, float y, int vw, int vh) {
    // gluProject is plain arithmetic and needs no GL context, but it takes doubles, so both
    // matrices are copied element by element. Its y counts from the bottom: in a viewport 600
    // high, a result of 600 becomes 0 here.
    GLdouble mv[16], pr[16], wx, wy, wz;
    const CIMatrix4f a = r->getModelviewMatrix(), b = r->getProjectionMatrix();
    for (int i = 0; i < 16; ++i) { mv[i] = a.m[i]; pr[i] = b.m[i]; }
    const GLint vp[4] = {0, 0, vw, vh};
    EXPECT_EQ(gluProject(x, y, 0, mv, pr, vp, &wx, &wy, &wz), GL_TRUE);
    return CIVertex<float>((float)wx, (float)(vh - wy), (float)wz);   // y from the top
}

bool allFinite(const CIMatrix4f& m) {
    // Catches NaN as well as infinity, the two results a division by a zero width or height can
    // leave.
    for (float v : m.m)
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace

TEST(RenderState, DefaultsAndCounters) {
    // A local object shows the constructor's defaults. The shared CIBase::viewportInfo may already
    // have been changed by other tests.
    CIViewportInfo fresh;
    EXPECT_EQ(fresh.getWidth(), 0);
    EXPECT_EQ(fresh.getHeight(), 0);
    EXPECT_FLOAT_EQ(fresh.getNearClippingPlane(), 0.1f);
    EXPECT_FLOAT_EQ(fresh.getFarClippingPlane(), 100.0f);
    EXPECT_FLOAT_EQ(fresh.getFieldOfView(), 45.0f);
    EXPECT_FALSE(fresh.isOrtho());
    EXPECT_TRUE(fresh.getViewportRect().isNull());
    EXPECT_EQ(CIBase::getViewportInfo(), &CIBase::viewportInfo);

    // The counters are static and keep their values between tests, so only the difference is
    // checked, never an absolute number.
    const int before = CIBase::getDrawNumber();
    CIBase::incDrawNumber();
    EXPECT_EQ(CIBase::getDrawNumber(), before + 1);
    const double frame = CIBase::getCurrentFrame();
    CIBase::increaseCurrentFrame(0.5);
    EXPECT_DOUBLE_EQ(CIBase::getCurrentFrame(), frame + 0.5);
}

TEST(RenderState, PerspectiveCameraSetsViewportProjectionAndModelview) {
    CurrentRecordingRenderer r;
    CIViewportInfo& vi = CIBase::viewportInfo;
    r->translate(5, 0, 0);   // a modelview left from earlier drawing
    r->clearCalls();
    vi.setPerspectiveCam(0, 0, 800, 600, 45, 0.1f, 100);
    // The whole list is compared, so an extra call or a different order fails too. Mode 0 is the
    // projection and mode 1 the modelview; ending on the modelview means later drawing does not
    // alter the projection by accident.
    EXPECT_EQ(r->calls, (std::vector<std::string>{"setViewport 0 0 800 600", "setMatrixMode 0",
                                                  "resetMatrix", "multMatrix", "setMatrixMode 1",
                                                  "resetMatrix"}));
    // The cotangent of half the field of view, about 2.414 for 45 degrees. The x scale is this
    // divided by the aspect 4:3, about 1.811. The depth terms are (far + near) / (near - far) and
    // 2 x far x near / (near - far), with near 0.1 and far 100.
    const double f = 1.0 / std::tan(22.5 * M_PI / 180.0);
    const float want[16] = {(float)(f / (800.0 / 600.0)), 0, 0, 0, 0, (float)f, 0, 0,
                            0, 0, (float)(100.1 / -99.9), -1, 0, 0, (float)(20.0 / -99.9), 0};
    expectMatrixNear(r->getProjectionMatrix(), want);
    // The translation made before the call is gone: setting a camera discards the earlier
    // modelview.
    EXPECT_TRUE(r->getModelviewMatrix().isIdentity());
    EXPECT_EQ(vi.getViewportRect(), CIRect(0, 0, 800, 600));
    EXPECT_FALSE(vi.isOrtho());
    EXPECT_EQ(r->getMatrixMode(), CIRenderer::MatrixModeModelview);
}

TEST(RenderState, OffsetViewportTakesWidthAndHeightAsSizes) {
    CurrentRecordingRenderer r;
    CIViewportInfo& vi = CIBase::viewportInfo;
    vi.setPerspectiveCam(10, 20, 300, 200, 45, 0.1f, 100);
    // The rectangle holds corners and not sizes: 10 + 300 = 310 and 20 + 200 = 220. The call
    // recorded by the renderer below uses the same corner form.
    EXPECT_EQ(vi.getViewportRect(), CIRect(10, 20, 310, 220));
    EXPECT_EQ(std::vector<int>(r->viewport, r->viewport + 4), (std::vector<int>{10, 20, 310, 220}));
    // The x scale times the aspect equals the y scale. 300 / 200 gives the 1.5; an aspect taken
    // from the corners, 310 / 220, would fail here.
    EXPECT_NEAR(r->getProjectionMatrix().m[0] * 1.5f, r->getProjectionMatrix().m[5], 1e-5f);  // aspect 3:2

    vi.setOrthographicCam(10, 20, 300, 200, -100, 100, CIOrthoOriginTopLeft);
    EXPECT_EQ(vi.getViewportRect(), CIRect(10, 20, 310, 220));
    // The rectangle's corners map to the corners of clip space.
    const CIMatrix4f p = r->getProjectionMatrix();
    // transform() changes the vertex in place, so the corners are read back from the same
    // variables. One w can serve both calls because an orthographic projection leaves it at 1.
    CIVertex<float> tl(10, 20, 0), br(310, 220, 0);
    float w = 1;
    p.transform(tl, w);
    p.transform(br, w);
    // The top-left corner maps to y = 1, as y grows downwards in the rectangle and upwards in clip
    // space.
    EXPECT_NEAR(tl.x, -1, 1e-6); EXPECT_NEAR(tl.y, 1, 1e-6);
    EXPECT_NEAR(br.x, 1, 1e-6);  EXPECT_NEAR(br.y, -1, 1e-6);
}

TEST(RenderState, ZeroSizeGivesFiniteProjections) {
    CurrentRecordingRenderer r;
    CIViewportInfo& vi = CIBase::viewportInfo;
    // Height zero, width zero and both: each can make a different divisor vanish, in the aspect or
    // in the extent of the orthographic box. Only finiteness is required, not particular values.
    const int sizes[][2] = {{800, 0}, {0, 600}, {0, 0}};
    for (const auto& s : sizes) {
        vi.setPerspectiveCam(0, 0, s[0], s[1], 45, 0.1f, 100);
        EXPECT_TRUE(allFinite(r->getProjectionMatrix())) << s[0] << "x" << s[1];
        for (int origin = 0; origin < 4; ++origin) {
            vi.setOrthographicCam(0, 0, s[0], s[1], -100, 100, origin);
            EXPECT_TRUE(allFinite(r->getProjectionMatrix())) << s[0] << "x" << s[1] << " origin " << origin;
        }
    }
}

TEST(RenderState, OrthoOriginTable) {
    CurrentRecordingRenderer r;
    CIViewportInfo& vi = CIBase::viewportInfo;
    // Object point (0, 0) and (800, 600) in window coordinates (y from the top), by origin.
    struct Case { CIOrthoOrigin origin; float x0, y0, x1, y1; };
    const Case cases[] = {
        {0, 0, 0, 800, 600},     // top-left, y down
        {1, 0, 600, 800, 0},     // bottom-left, y up
        {2, 800, 0, 0, 600},     // x mirrored
        {3, 800, 600, 0, 0},     // both mirrored
    };
    for (const Case& c : cases) {
        vi.setOrthographicCam(0, 0, 800, 600, -100, 100, c.origin);
        const CIVertex<float> a = windowOf(r.get(), 0, 0, 800, 600);
        const CIVertex<float> b = windowOf(r.get(), 800, 600, 800, 600);
        EXPECT_NEAR(a.x, c.x0, 1e-3) << "origin " << c.origin;
        EXPECT_NEAR(a.y, c.y0, 1e-3) << "origin " << c.origin;
        EXPECT_NEAR(b.x, c.x1, 1e-3) << "origin " << c.origin;
        EXPECT_NEAR(b.y, c.y1, 1e-3) << "origin " << c.origin;
    }
    // Origin 7: identity projection, but viewport, size and flag are set.
    vi.setPerspectiveCam(0, 0, 10, 10, 45, 0.1f, 100);
    r->clearCalls();
    vi.setOrthographicCam(0, 0, 640, 480, -100, 100, 7);
    EXPECT_TRUE(r->getProjectionMatrix().isIdentity());
    // The projection is identity because it was reset and nothing was multiplied onto it.
    EXPECT_TRUE(r->callsStartingWith("multMatrix").empty());
    EXPECT_EQ(r->callsStartingWith("setViewport"), (std::vector<std::string>{"setViewport 0 0 640 480"}));
    EXPECT_EQ(vi.getWidth(), 640);
    EXPECT_EQ(vi.getHeight(), 480);
    EXPECT_TRUE(vi.isOrtho());
    // The three-argument perspective keeps the flag; the full one clears it.
    vi.setPerspectiveCam(45, 0.1f, 100);
    EXPECT_TRUE(vi.isOrtho());
    vi.setPerspectiveCam(0, 0, 640, 480, 45, 0.1f, 100);
    EXPECT_FALSE(vi.isOrtho());
}

TEST(RenderState, ShaderAndMeshBindings) {
    CurrentRecordingRenderer r;
    CIShader program;
    program.bind();
    EXPECT_EQ(CIBase::getCurrentShader(), &program);
    program.unbind();
    EXPECT_EQ(CIBase::getCurrentShader(), nullptr);
    // Only the setShader calls are picked out, so other calls the program makes in between do not
    // matter here. Unbinding selects no shader at all.
    EXPECT_EQ(r->callsStartingWith("setShader"),
              (std::vector<std::string>{"setShader program", "setShader none"}));

    r->clearCalls();
    CIBase::unbindCurrentMesh();   // nothing bound: only the pointer is cleared
    EXPECT_EQ(CIBase::getCurrentMesh(), nullptr);
    EXPECT_TRUE(r->calls.empty());
}

TEST(Renderer, SoftwareMatricesAreColumnMajor) {
    CurrentRecordingRenderer r;
    EXPECT_TRUE(r->getModelviewProjectionMatrix().isIdentity());
    r->translate(1, 2, 3);
    // Each call multiplies from the right, so the scale acts on points before the translation and
    // leaves the translation column as it was.
    r->scale(2, 3, 4);
    // T(1,2,3) x S(2,3,4): scale on the diagonal, translation in m[12..14].
    const float ts[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1};
    expectMatrixNear(r->getModelviewMatrix(), ts);
    // Worked out per axis: 1 + 2 x 1 = 3, 2 + 3 x 1 = 5 and 3 + 4 x 1 = 7.
    r->translate(1, 1, 1);   // in the scaled frame: adds (2, 3, 4)
    const float tst[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 3, 5, 7, 1};
    expectMatrixNear(r->getModelviewMatrix(), tst);

    r->resetMatrix();
    r->rotate(90, 0, 0, 1);   // x axis to y, y axis to -x
    const float rz[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    expectMatrixNear(r->getModelviewMatrix(), rz);

    // Projection x modelview, each from its own mode.
    r->setMatrixMode(CIRenderer::MatrixModeProjection);
    // The projection is a uniform scale by 2, so the product is the rotation above with its upper
    // 3 x 3 part doubled. The modelview keeps its rotation while the other mode is active.
    r->loadMatrix(CIMatrix4f(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1));
    const float mvp[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    expectMatrixNear(r->getModelviewProjectionMatrix(), mvp);

    // CIMatrix4f hands itself to the current matrix: bind multiplies, load replaces.
    CIMatrix4f t;
    t.translate(0, 0, 5);
    // The mode is still projection. Multiplying moves the translation of 5 through the scale by 2,
    // which gives 10; loading afterwards drops the scale, so m[0] is 1 and m[14] is 5.
    t.bind();
    EXPECT_FLOAT_EQ(r->getProjectionMatrix().m[14], 10);
    t.load();
    EXPECT_FLOAT_EQ(r->getProjectionMatrix().m[0], 1);
    EXPECT_FLOAT_EQ(r->getProjectionMatrix().m[14], 5);
}

TEST(Renderer, MatrixStackAndModes) {
    CurrentRecordingRenderer r;
    // 129 pushes and pops: the 129th push and pop change nothing.
    for (int i = 0; i < 129; ++i) {
        r->translate(1, 0, 0);
        r->pushMatrix();
    }
    for (int i = 0; i < 129; ++i) r->popMatrix();
    EXPECT_FLOAT_EQ(r->getModelviewMatrix().m[12], 1);
    r->popMatrix();   // empty: ignored
    EXPECT_FLOAT_EQ(r->getModelviewMatrix().m[12], 1);

    // An unknown mode is recorded but the modelview stays current.
    r->setMatrixMode((CIRenderer::MatrixMode)5);
    EXPECT_EQ(r->getMatrixMode(), 5);
    r->translate(0, 4, 0);
    EXPECT_FLOAT_EQ(r->getModelviewMatrix().m[13], 4);
    EXPECT_TRUE(r->getProjectionMatrix().isIdentity());
}

TEST(Renderer, StatesPassesInformationAndStorages) {
    CurrentRecordingRenderer r;
    for (int s = 0; s < 5; ++s) {
        const CIRenderer::States st = (CIRenderer::States)s;
        EXPECT_FALSE(r->getState(st));
        r->enableState(st);
        EXPECT_TRUE(r->getState(st));
        r->disableState(st);
        EXPECT_FALSE(r->getState(st));
    }
    const CIRenderer::RenderPass before = CIRenderer::getRenderPass();
    // Indexed by the number of the pass: only pass 0, the colour pass, uses materials.
    const bool ignored[] = {false, true, true};
    for (int p = 0; p < 3; ++p) {
        CIRenderer::setRenderPass((CIRenderer::RenderPass)p);
        EXPECT_EQ(CIRenderer::ignoreMaterials(), ignored[p]) << "pass " << p;
    }
    // The depth pass is chosen on purpose, so that render() has to switch back to colour for the
    // check to hold. The region it draws comes from the shared viewport set in the next line.
    CIRenderer::setRenderPass(CIRenderer::RenderPassDepth);
    CIBase::viewportInfo.setOrthographicCam(0, 0, 64, 32, -1, 1, 0);
    r->clearCalls();
    r->render();
    EXPECT_EQ(CIRenderer::getRenderPass(), CIRenderer::RenderPassColor);
    EXPECT_EQ(r->calls, (std::vector<std::string>{"renderRegion 0 0 64 32"}));
    // The pass is static state shared with other tests, so the value found at the start is put
    // back.
    CIRenderer::setRenderPass(before);

    EXPECT_EQ(testsupport::utf8(r->getInformations()), "Renderer: Recording Renderer\n");
    // Every call makes a new storage that belongs to the caller, hence the two deletes.
    CIMeshStorage* a = r->getMeshStorage();
    CIMeshStorage* b = r->getMeshStorage();
    EXPECT_NE(a, b);
    delete a;   // deleted through the interface
    delete b;
}

TEST(Shader, StagesProgramsAndErrorLog) {
    CurrentRecordingRenderer r;
    CIGeometryShader geometry;
    EXPECT_EQ(geometry.getInputType(), 0);
    EXPECT_EQ(geometry.getOutputType(), 4);
    EXPECT_EQ(geometry.getMaxVertices(), 100);
    EXPECT_TRUE(r->callsStartingWith("shader compile").empty());   // not compiled yet

    // Unlike the default constructor above, the one that takes source text compiles at once. The
    // recorded 1 is the vertex stage; pixel is 0 and geometry 2.
    CIVertexShader vertex(String("void main(){}"));
    EXPECT_EQ(r->callsStartingWith("shader compile"),
              (std::vector<std::string>{"shader compile 1 void main(){}"}));
    EXPECT_EQ(CIPixelShader().getType(), 0);
    EXPECT_EQ(geometry.getType(), 2);

    // The first two fields script the outcome, the last two are the exact text expected on each
    // stream. On a link failure the heading goes to standard output and the logs to standard
    // error; a failed validation writes only to standard error.
    struct Case {
        bool linkFails, validates;
        std::string out, err;
    };
    const Case cases[] = {
        {true, true, "Shader Errors:\n", "VertexShader: \nstage log\n  program log\n"},
        {false, false, "", "Validation Error:\nprogram log\n"},
        {false, true, "", ""},
    };
    for (const Case& c : cases) {
        CIShader program;
        program.setVertexShader(&vertex);
        // The casts hold because the recording renderer is current and creates these objects. The
        // outcome has to be set before combineAndLink(), which reads it.
        auto* object = static_cast<RecordingShaderObject*>(program.getShader());
        auto* stage = static_cast<RecordingShaderObject*>(vertex.getShader());
        object->failing = c.linkFails;
        object->validates = c.validates;
        // The texts are set in all cases. The last one, where nothing fails, therefore shows that
        // a log is printed only for a failure and not whenever there is text.
        object->errorText = "program log";
        stage->errorText = "stage log";
        r->clearCalls();
        testsupport::Captured log = testsupport::captureOutput([&] { program.combineAndLink(); });
        EXPECT_EQ(log.out, c.out);
        EXPECT_EQ(log.err, c.err);
        EXPECT_EQ(program.compiledSuccessfully(), !c.linkFails);
        // Linking starts by deleting what was there before, and validation runs even after a
        // failed link. The program's own deletion at the end of the round comes after this check
        // and is dropped by the next clearCalls().
        EXPECT_EQ(r->calls, (std::vector<std::string>{"shader delete", "shader combine vertex",
                                                      "shader link", "shader validate"}));
    }
    r->clearCalls();
    {
        // The inner block destroys the program before the calls are compared, so its final "shader
        // delete" is part of the expected list.
        CIShader program;
        // The location comes back as a heap object that the caller must delete.
        int* location = program.getUniformLocation(String("texture"));
        EXPECT_EQ(*location, 7);
        delete location;
        program.bindUniformf(String("alpha"), 0.5f);
        program.bindUniformi(String("unit"), 1, 2);
    }
    EXPECT_EQ(r->calls, (std::vector<std::string>{"shader uniform location texture", "uniformf alpha 0.5",
                                                  "uniformi unit 1 2", "shader delete"}));
}

TEST(Vertexbuffer, TypesComponentsAndUploadFlags) {
    CurrentRecordingRenderer r;
    // Data type and component count are derived from the element type: four floats give 4
    // components and 16 bytes.
    CIVertexbufferTemplate<CIColorChannels4f> colors(CIVertexbuffer::Colors, CIVertexbuffer::StaticDraw);
    EXPECT_EQ(colors.getDataType(), CIDataTypeFloat);
    EXPECT_EQ(colors.getNumComponents(), 4);
    EXPECT_EQ(colors.getElementSize(), 16);

    // The size is that of a whole element in bytes, so it equals components times the size of one
    // component: three floats make 12. The short buffer shows that the element type decides, not
    // the role given as Positions.
    struct Detected { CIDataType type; int components; int size; };
    CIVertexbufferTemplate<CIVertex<float> > v(CIVertexbuffer::Positions, CIVertexbuffer::StaticDraw);
    CIVertexbufferTemplate<CIPoint<float> > uv(CIVertexbuffer::TextureCoordinates, CIVertexbuffer::StaticDraw);
    CIVertexbufferTemplate<unsigned int> idx(CIVertexbuffer::Indices, CIVertexbuffer::StaticDraw);
    CIVertexbufferTemplate<short> s(CIVertexbuffer::Positions, CIVertexbuffer::StaticDraw);
    const CIVertexbuffer* buffers[] = {&v, &uv, &idx, &s};
    const Detected want[] = {{7, 3, 12}, {7, 2, 8}, {6, 1, 4}, {3, 1, 2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(buffers[i]->getDataType(), want[i].type) << i;
        EXPECT_EQ(buffers[i]->getNumComponents(), want[i].components) << i;
        EXPECT_EQ(buffers[i]->getElementSize(), want[i].size) << i;
    }
    // CIDataTypeNotSet asks for detection from the element type, whereas an explicit type is kept:
    // the second buffer stays Int though its elements are float. The component count is taken as
    // given in both.
    CIVertexbufferTemplate<float> detected(String("weights"), CIDataTypeNotSet, 2);
    CIVertexbufferTemplate<float> kept(String("bones"), CIDataTypeInt, 4);
    EXPECT_EQ(detected.getDataType(), CIDataTypeFloat);
    EXPECT_EQ(detected.getNumComponents(), 2);
    // A buffer constructed with a name gets this type and the static update mode without being
    // told either.
    EXPECT_EQ(detected.getType(), CIVertexbuffer::NamedAttribute);
    EXPECT_EQ(detected.getUpdateMode(), CIVertexbuffer::StaticDraw);
    EXPECT_EQ(kept.getDataType(), CIDataTypeInt);
    EXPECT_EQ(kept.getNumComponents(), 4);

    r->clearCalls();
    // The first update counts as changed even though the buffer was just created. A second one
    // without edits is reported as the same, and appending another element makes the next one
    // changed again, now with two elements.
    v.getElements().append(CIVertex<float>(1, 2, 3));
    v.createBuffer();
    v.updateBuffer();
    v.getElements().append(CIVertex<float>(4, 5, 6));
    v.updateBuffer();
    EXPECT_EQ(r->calls, (std::vector<std::string>{"create positions", "update positions changed 1",
                                                  "update positions same 1",
                                                  "update positions changed 2"}));
}
