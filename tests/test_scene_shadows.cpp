// Shadow maps and the forward renderer's passes on real GL: a spot light over a
// floor with a box between them darkens the floor under the box; the depth pass
// puts the viewport, both matrices and the raster state back; the map applies on
// unit 0; scene lights reach the fixed-function lights.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cmath>
#include <vector>

#include "ciCamera.h"
#include "ciFramebuffer.h"
#include "ciLight.h"
#include "ciOpenGLObjects.h"
#include "ciOpenGLShadowmap.h"
#include "ciPolyObject.h"
#include "ciSceneManager.h"
#include "ciShadowmap.h"
#include "ciTexture.h"
#include "ciTransform.h"
#include "glContext.h"
#include "test_scene_support.h"

using core::CIBase;
using core::CICamera;
using core::CIEulerTransform;
using core::CILight;
using core::CIMatrix4f;
using core::CIMesh;
using core::CIOpenGLShadowmapObject;
using core::CIPolyObject;
using core::CISpotLight;
using core::CITexture;
using scenetest::V;
using testsupport::GLTest;
using testsupport::geti;
using testsupport::Rgba;

namespace {


GLuint textureName(CITexture* t) { return static_cast<core::CIOpenGLTextureObject*>(t->getTexture())->getName(); }

// Quads as two triangles each, counter-clockwise seen from outside.
void quads(CIMesh& m, const std::vector<V>& corners) {
    std::vector<V> triangles;
    for (size_t i = 0; i + 3 < corners.size(); i += 4) {
        const V* q = &corners[i];
        triangles.insert(triangles.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
    }
    scenetest::fillMesh(m, triangles);
}

void box(CIMesh& m, float h) {
    quads(m, {V(h, -h, h), V(h, -h, -h), V(h, h, -h), V(h, h, h),          // +x
              V(-h, -h, -h), V(-h, -h, h), V(-h, h, h), V(-h, h, -h),      // -x
              V(-h, h, h), V(h, h, h), V(h, h, -h), V(-h, h, -h),          // +y
              V(-h, -h, -h), V(h, -h, -h), V(h, -h, h), V(-h, -h, h),      // -y
              V(-h, -h, h), V(h, -h, h), V(h, h, h), V(-h, h, h),          // +z
              V(h, -h, -h), V(-h, -h, -h), V(-h, h, -h), V(h, h, -h)});    // -z
}

// The scene: a floor of half size 4 at y = 0, a box of half size 0.5 at y = 3, a
// spot light at y = 6 and a camera at y = 10, both looking straight down.
class Shadows : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        quads(floorMesh, {V(-4, 0, 4), V(4, 0, 4), V(4, 0, -4), V(-4, 0, -4)});
        box(boxMesh, 0.5f);
        boxAt.setTranslation(0, 3, 0);
        floor.setMesh(&floorMesh);
        occluder.setMesh(&boxMesh);
        lamp.setTranslation(0, 6, 0);
        lamp.setRotation(-90, 0, 0);
        eye.setTranslation(0, 10, 0);
        eye.setRotation(-90, 0, 0);
        light = new CISpotLight(&lamp, 1, 1, 1, 10);
        light->setConeAngle(90);
        light->initShadowmaps(256, 1, 20);
        camera = new CICamera(&eye);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    }
    void TearDown() override {
        delete camera;
        delete light;   // its shadow map and GL objects, while the context is current
        GLTest::TearDown();
    }

    // Window pixel (top-left origin) of a world point seen by the camera.
    Rgba seen(const V& world) {
        const glm::vec4 clip = scenetest::toGlm(CIMatrix4f(camera->getProjectionMatrix(width(), height()))) *
                               scenetest::toGlm(camera->getMatrix()) * glm::vec4(world.x, world.y, world.z, 1);
        const float x = (clip.x / clip.w + 1) / 2 * width(), y = (clip.y / clip.w + 1) / 2 * height();
        return pixel((int)x, height() - 1 - (int)y);
    }

    void frame() {
        renderer->clearScreen();
        renderer->renderShadowmaps();
        camera->render();
    }

    CIMesh floorMesh, boxMesh;
    CIEulerTransform world, boxAt, lamp, eye;
    CIPolyObject floor{&world}, occluder{&boxAt};
    CISpotLight* light = nullptr;
    CICamera* camera = nullptr;
};

}  // namespace

TEST_F(Shadows, BoxDarkensTheFloorBelowIt) {
    frame();
    const Rgba shadowed = seen(V(1, 0, 0)), lit = seen(V(3, 0, 0)), litOther = seen(V(-2.5f, 0, 2.5f));
    const Rgba top = seen(V(0, 3.5f, 0));
    EXPECT_EQ(lit, (Rgba{255, 255, 255, lit.a}));
    EXPECT_EQ(litOther, (Rgba{255, 255, 255, litOther.a}));
    EXPECT_EQ(top, (Rgba{255, 255, 255, top.a}));   // the box's top is lit itself
    // Half-transparent black over white.
    EXPECT_NEAR(shadowed.r, 128, 2);
    EXPECT_EQ(shadowed.r, shadowed.g);
    EXPECT_EQ(shadowed.r, shadowed.b);
    EXPECT_LT(shadowed.r, lit.r);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    GLfloat color[4] = {0, 0, 0, 0};
    glGetFloatv(GL_CURRENT_COLOR, color);
    EXPECT_EQ(color[3], 1.0f);   // the shadow colour does not leak out of the pass

    // Without a shadow-casting light only the colour pass draws.
    light->setShadowType(CILight::NoShadow);
    frame();
    EXPECT_EQ(seen(V(1, 0, 0)), (Rgba{255, 255, 255, seen(V(1, 0, 0)).a}));
    // A box that casts no shadow is not drawn into the map nor darkened.
    light->setShadowType(CILight::ShadowMap);
    occluder.setCastsShadow(false);
    frame();
    EXPECT_EQ(seen(V(1, 0, 0)).r, 255);
}

// The depth pass runs in the light's camera over the map's size; afterwards the
// viewport information, the GL viewport, both matrices, the matrix mode and the
// raster state are those from before.
TEST_F(Shadows, DepthPassRestoresViewportMatricesAndState) {
    camera->bind();
    renderer->translate(0.25f, 0, 0);   // something on top of the view
    glEnable(GL_SCISSOR_TEST);
    const core::CIViewportInfo before = *CIBase::getViewportInfo();
    const CIMatrix4f projection = renderer->getProjectionMatrix(), modelview = renderer->getModelviewMatrix();
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);

    renderer->renderShadowmaps();

    const core::CIViewportInfo* after = CIBase::getViewportInfo();
    EXPECT_EQ(after->getWidth(), before.getWidth());
    EXPECT_EQ(after->getHeight(), before.getHeight());
    EXPECT_EQ(after->getViewportRect(), before.getViewportRect());
    EXPECT_EQ(after->getFieldOfView(), before.getFieldOfView());
    EXPECT_EQ(after->getNearClippingPlane(), before.getNearClippingPlane());
    EXPECT_EQ(after->getFarClippingPlane(), before.getFarClippingPlane());
    EXPECT_EQ(after->isOrtho(), before.isOrtho());
    GLint now[4];
    glGetIntegerv(GL_VIEWPORT, now);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(now[i], viewport[i]) << i;
    EXPECT_TRUE(renderer->getProjectionMatrix() == projection);
    EXPECT_TRUE(renderer->getModelviewMatrix() == modelview);
    EXPECT_EQ(geti(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_EQ(geti(GL_MODELVIEW_STACK_DEPTH), 1);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    for (GLboolean m : mask) EXPECT_EQ(m, GL_TRUE);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(geti(GL_CULL_FACE_MODE), GL_BACK);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(geti(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_EQ(geti(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(geti(GL_DRAW_BUFFER), GL_BACK);

    // The light's matrices were captured in its own camera.
    CIOpenGLShadowmapObject* object = static_cast<CIOpenGLShadowmapObject*>(light->getShadowmap()->getShadowmapObject());
    ASSERT_NE(object, nullptr);
    scenetest::expectMatrixNear(object->getLightModelview(), scenetest::toGlm(light->getShadowmap()->getMatrix()), 1e-5f,
                                "light view");
    scenetest::expectMatrixNear(object->getLightProjection(),
                                scenetest::toGlm(light->getShadowmap()->getProjectionMatrix()), 1e-5f, "light projection");
}

TEST_F(Shadows, MapSizeAndTextureUnit) {
    core::CIShadowmap* map = light->getShadowmap();
    map->init(512, 1, 50);
    EXPECT_FLOAT_EQ(map->getNearClippingPlane(), 1);
    EXPECT_FLOAT_EQ(map->getFarClippingPlane(), 50);
    CIOpenGLShadowmapObject* object = static_cast<CIOpenGLShadowmapObject*>(map->getShadowmapObject());
    ASSERT_NE(object->getFramebuffer(), nullptr);
    EXPECT_FALSE(object->getFramebuffer()->hasError());
    CITexture* depth = object->getDepthTexture();
    glBindTexture(GL_TEXTURE_2D, textureName(depth));
    GLint w = 0, h = 0, format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 512);
    EXPECT_EQ(format, GL_DEPTH_COMPONENT24);
    GLint compare = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &compare);
    EXPECT_EQ(compare, GL_COMPARE_R_TO_TEXTURE);
    glBindTexture(GL_TEXTURE_2D, 0);

    // The forward map always binds on unit 0, whatever unit it is asked for.
    map->bindTexture(3);
    EXPECT_EQ(geti(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ((GLuint)geti(GL_TEXTURE_BINDING_2D), textureName(depth));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_Q));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    glActiveTexture(GL_TEXTURE3);
    EXPECT_EQ(geti(GL_TEXTURE_BINDING_2D), 0);
    glActiveTexture(GL_TEXTURE0);
    map->unbindTexture();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_Q));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    // Shown as a picture the map stops comparing, and comparing comes back after.
    map->bindToDisplay();
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &compare);
    EXPECT_EQ(compare, GL_NONE);
    map->unbindTexture();
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &compare);
    EXPECT_EQ(compare, GL_COMPARE_R_TO_TEXTURE);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Scene lights reach the fixed-function lights: world position, colour, 1/intensity,
// and for a spot light its direction, exponent and cone.
TEST_F(Shadows, SceneLightsSetUpDriverLights) {
    CIEulerTransform at(1, 2, 3);
    at.setRotation(0, 90, 0);
    CISpotLight spot(&at, 0.5f, 0.25f, 1, 4);
    spot.setConeAngle(30);
    spot.bindLight(1);
    GLfloat position[4], direction[3], diffuse[4], cutoff = 0, exponent = 0, linear = 0;
    glGetLightfv(GL_LIGHT1, GL_POSITION, position);
    glGetLightfv(GL_LIGHT1, GL_SPOT_DIRECTION, direction);
    glGetLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
    glGetLightfv(GL_LIGHT1, GL_SPOT_CUTOFF, &cutoff);
    glGetLightfv(GL_LIGHT1, GL_SPOT_EXPONENT, &exponent);
    glGetLightfv(GL_LIGHT1, GL_LINEAR_ATTENUATION, &linear);
    EXPECT_NEAR(position[0], 1, 1e-5f);
    EXPECT_NEAR(position[1], 2, 1e-5f);
    EXPECT_NEAR(position[2], 3, 1e-5f);
    EXPECT_EQ(position[3], 1.0f);
    EXPECT_NEAR(direction[0], -1, 1e-5f);
    EXPECT_NEAR(direction[1], 0, 1e-5f);
    EXPECT_NEAR(direction[2], 0, 1e-5f);
    EXPECT_EQ(diffuse[0], 0.5f);
    EXPECT_EQ(diffuse[1], 0.25f);
    EXPECT_EQ(cutoff, 30.0f);
    EXPECT_EQ(exponent, 64.0f);
    EXPECT_EQ(linear, 0.25f);

    core::CIPointLight point(&at, 1, 1, 1, 0);   // intensity 0: a finite attenuation
    renderer->setupLight(2, &point);
    glGetLightfv(GL_LIGHT2, GL_SPOT_CUTOFF, &cutoff);
    glGetLightfv(GL_LIGHT2, GL_LINEAR_ATTENUATION, &linear);
    EXPECT_EQ(cutoff, 180.0f);
    EXPECT_TRUE(std::isfinite(linear));
}
