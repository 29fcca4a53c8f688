// Cameras and lights without GL: projection and view matrices against glm, the
// camera's axes, the empty-size fallback, binding, the lists, spot-light directions
// and the shadow camera a spot light sets up.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

#include "ciCamera.h"
#include "ciLight.h"
#include "ciSceneManager.h"
#include "ciShadowmap.h"
#include "ciTransform.h"
#include "recordingRenderer.h"
#include "test_scene_support.h"

using core::CIBase;
using core::CICamera;
using core::CIEulerTransform;
using core::CILight;
using core::CIMatrix4f;
using core::CIPointLight;
using core::CISceneManager;
using core::CISpotLight;
using core::String;
using scenetest::expectMatrixNear;
using scenetest::expectNear;
using scenetest::toGlm;
using scenetest::V;
using testsupport::CurrentRecordingRenderer;

namespace {

// Keeps the viewport information of a test from leaking into the next one.
struct ViewportSize {
    // The initialiser copies the shared viewport information by value before the body resizes it,
    // so the destructor can put the whole record back, not just width and height. Instances must
    // end in reverse order of creation, which block scope ensures; otherwise an older size would
    // be restored last.
    ViewportSize(int w, int h) : saved(*CIBase::getViewportInfo()) { CIBase::getViewportInfo()->setSize(w, h); }
    ~ViewportSize() { *CIBase::getViewportInfo() = saved; }
    core::CIViewportInfo saved;
};

// Rejects infinities as well as NaN, the two results a division by a zero width or height would
// leave in a matrix.
bool finite(const CIMatrix4f& m) {
    for (float v : m.m)
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace

TEST(Camera, ProjectionsMatchGlm) {
    // 320 x 200 has aspect 1.6, which matches none of the sizes requested below, so a projection
    // that wrongly took the viewport's size would fail the comparison.
    ViewportSize size(320, 200);
    CICamera c;
    EXPECT_TRUE(c.isPerspective());
    EXPECT_FLOAT_EQ(c.getNearClippingPlane(), 0.1f);
    EXPECT_FLOAT_EQ(c.getFarClippingPlane(), 500);
    EXPECT_FLOAT_EQ(c.getAngle(), 45);
    c.setFocalLength(50);
    EXPECT_FLOAT_EQ(c.getAngle(), 45);
    // The camera takes its angle in degrees while glm wants radians, hence the conversion. The
    // size passed as arguments decides the aspect here, 640 / 480 = 1.333.
    expectMatrixNear(c.getProjectionMatrix(640, 480), glm::perspective(glm::radians(45.0f), 640.0f / 480.0f, 0.1f, 500.0f),
                     1e-5f, "perspective 640 x 480");
    c.setAngle(60);
    c.setNearClippingPlane(1);
    c.setFarClippingPlane(50);
    // From here the overload without arguments has a size of its own to use: 300 / 100 gives the
    // aspect of 3 expected below.
    c.setViewportSize(300, 100);
    expectMatrixNear(c.getProjectionMatrix(), glm::perspective(glm::radians(60.0f), 3.0f, 1.0f, 50.0f), 1e-5f,
                     "the stored size");
    c.setMode(CICamera::Orthographic);
    EXPECT_TRUE(c.isOrthogonal());
    // Bottom is 100 and top is 0, so y grows downwards and one unit is one pixel of the stored
    // size.
    expectMatrixNear(c.getProjectionMatrix(), glm::ortho(0.0f, 300.0f, 100.0f, 0.0f, 1.0f, 50.0f), 1e-6f,
                     "orthographic, origin top-left");
    EXPECT_EQ(c.getViewport(), core::CIRect(0, 0, 300, 100));
}

// A camera without a size of its own uses the viewport's; with no viewport either
// the matrix stays finite (aspect 1, one-unit orthographic span).
TEST(Camera, EmptySizeFallsBackToTheViewport) {
    CICamera c;
    {
        // The block ends this override before the 0 x 0 one is made, so each starts from the
        // original viewport information.
        ViewportSize size(200, 100);
        expectMatrixNear(c.getProjectionMatrix(), glm::perspective(glm::radians(45.0f), 2.0f, 0.1f, 500.0f), 1e-5f,
                         "viewport 200 x 100");
        // One empty dimension discards the pair: the aspect is 200 / 100 = 2 from the viewport,
        // not 200 / 50 = 4 from mixing the viewport's width with the height passed in.
        expectMatrixNear(c.getProjectionMatrix(0, 50), glm::perspective(glm::radians(45.0f), 2.0f, 0.1f, 500.0f), 1e-5f,
                         "a zero width");
        EXPECT_EQ(c.getViewport(), core::CIRect(0, 0, 200, 100));
    }
    ViewportSize none(0, 0);
    // Both modes divide by an extent, perspective by the height and orthographic by both spans, so
    // each is tried with no size, a zero size and a negative width.
    for (CICamera::Mode mode : {CICamera::Perspective, CICamera::Orthographic}) {
        c.setMode(mode);
        EXPECT_TRUE(finite(c.getProjectionMatrix())) << mode;
        EXPECT_TRUE(finite(c.getProjectionMatrix(0, 0))) << mode;
        EXPECT_TRUE(finite(c.getProjectionMatrix(-5, 10))) << mode;
    }
    c.setMode(CICamera::Perspective);
    expectMatrixNear(c.getProjectionMatrix(), glm::perspective(glm::radians(45.0f), 1.0f, 0.1f, 500.0f), 1e-5f,
                     "aspect 1");
}

// The view matrix is the inverse of the camera's world matrix; its axes are the
// world matrix's columns: right +x, up +y, looking along -z.
TEST(Camera, ViewMatrixAndAxesMatchGlm) {
    // Without a transform the camera stands at the origin, so the comparisons can be exact.
    CICamera bare;
    EXPECT_TRUE(bare.getMatrix().isIdentity());
    expectNear(bare.getViewVector(), V(0, 0, -1), 0);
    expectNear(bare.getUpVector(), V(0, 1, 0), 0);
    expectNear(bare.getRightVector(), V(1, 0, 0), 0);

    struct Case {
        V translation, rotation;
    } cases[] = {{V(0, 0, 10), V(0, 0, 0)}, {V(1, 2, 3), V(0, 90, 0)}, {V(-4, 5, 2), V(30, -45, 10)},
                 {V(0, 8, 0), V(-90, 0, 0)}};
    for (const Case& k : cases) {
        // The parent's offset makes world and local matrices differ: in the first case the camera
        // stands at (0.5, 0, 9), not (0, 0, 10). A view matrix built from the local matrix would
        // fail.
        CIEulerTransform parent(0.5f, 0, -1);
        CIEulerTransform t;
        t.setParent(&parent);
        t.setTranslation(k.translation.x, k.translation.y, k.translation.z);
        t.setRotation(k.rotation.x, k.rotation.y, k.rotation.z);
        CICamera c(&t);
        const glm::mat4 world = toGlm(CIMatrix4f(t.getWorldMatrix()));
        const std::string what = "rotation " + std::to_string(k.rotation.x) + " " + std::to_string(k.rotation.y);
        expectMatrixNear(c.getMatrix(), glm::inverse(world), 1e-4f, what);
        expectNear(c.getRightVector(), scenetest::fromGlm(glm::vec3(world[0])), 1e-5f, what + ": right");
        expectNear(c.getUpVector(), scenetest::fromGlm(glm::vec3(world[1])), 1e-5f, what + ": up");
        expectNear(c.getViewVector(), scenetest::fromGlm(-glm::vec3(world[2])), 1e-5f, what + ": view");
    }
}

// Binding sets the projection and the view on the renderer and makes the camera
// current; rendering without a renderer does nothing.
TEST(Camera, BindAndRender) {
    ViewportSize size(160, 120);
    // Cleared first so that the check after bind proves bind made the camera current.
    CICamera::currentCamera = nullptr;
    CIEulerTransform t(1, 2, 8);
    t.setRotation(10, 20, 0);
    CICamera c(&t);
    {
        CurrentRecordingRenderer r;
        // The camera has no size yet, so the projection must match the 160 x 120 of the viewport.
        c.bind();
        EXPECT_EQ(CICamera::currentCamera, &c);
        expectMatrixNear(r->getProjectionMatrix(), toGlm(c.getProjectionMatrix(160, 120)), 1e-6f, "projection");
        expectMatrixNear(r->getModelviewMatrix(), toGlm(c.getMatrix()), 1e-6f, "modelview");
        c.setMode(CICamera::Orthographic);
        c.setViewportSize(40, 30);
        // Binding a camera with its own size also writes that size into the shared viewport
        // information, which the guard at the top restores when the test ends.
        c.bind();
        expectMatrixNear(r->getProjectionMatrix(), toGlm(c.getProjectionMatrix()), 1e-6f, "orthographic");
        EXPECT_EQ(CIBase::getViewportInfo()->getViewportRect(), core::CIRect(0, 0, 40, 30));
        // Drops the calls recorded by the two binds, leaving only those made by render to be
        // counted.
        r->clearCalls();
        c.render();
        EXPECT_EQ(r->callsStartingWith("renderRegion").size(), 1u);
    }
    // With both globals null, a current camera that is still null after render shows that the call
    // did not bind.
    CIBase::currentRenderer = nullptr;
    CICamera::currentCamera = nullptr;
    c.render();
    EXPECT_EQ(CICamera::currentCamera, nullptr);
}

TEST(Camera, ListsFollowConstructionAndDestruction) {
    // Counts are compared with these starting values because the lists are shared by the whole
    // process and need not be empty here.
    const int cameras = CICamera::numCameras(), lights = CILight::lights.count();
    {
        CICamera a, b;
        b.setName(String("eye"));
        CIPointLight l(nullptr, 1, 1, 1, 1);
        EXPECT_EQ(CICamera::numCameras(), cameras + 2);
        // Cameras are listed in order of construction, so a sits at the old count and b one after
        // it.
        EXPECT_EQ(CICamera::getCamera(cameras + 1), &b);
        EXPECT_EQ(CICamera::getCamera(String("eye")), &b);
        EXPECT_EQ(CICamera::getCamera(String("nose")), nullptr);
        EXPECT_EQ(CILight::lights.count(), lights + 1);
        // The scene camera and the current camera both point at a local object, so its destruction
        // has to clear both pointers.
        CISceneManager::setCamera(&a);
        CICamera::currentCamera = &a;
    }
    EXPECT_EQ(CICamera::numCameras(), cameras);
    EXPECT_EQ(CILight::lights.count(), lights);
    EXPECT_EQ(CISceneManager::getCamera(), nullptr);   // no dangling scene camera
    EXPECT_EQ(CICamera::currentCamera, nullptr);
}

TEST(Lights, PositionsAndDirections) {
    CISpotLight bare(nullptr, 1, 1, 1, 2);
    expectNear(bare.getDirection(), V(0, 0, -1), 0);
    EXPECT_FLOAT_EQ(bare.getExponent(), 0.5f);
    EXPECT_FLOAT_EQ(bare.getConeAngle(), 45);
    EXPECT_EQ(bare.getLightType(), core::CILightTypeSpot);
    EXPECT_FALSE(bare.hasShadowmap());

    // Each direction is the unrotated (0, 0, -1) turned by the angles in degrees; 90 about y, for
    // instance, gives (-1, 0, 0).
    struct Case {
        V rotation, direction;
    } cases[] = {{V(0, 90, 0), V(-1, 0, 0)}, {V(0, -90, 0), V(1, 0, 0)}, {V(-90, 0, 0), V(0, -1, 0)},
                 {V(90, 0, 0), V(0, 1, 0)}, {V(0, 180, 0), V(0, 0, 1)}};
    for (const Case& c : cases) {
        CIEulerTransform t(3, 4, 5);
        t.setRotation(c.rotation.x, c.rotation.y, c.rotation.z);
        CISpotLight spot(&t, 1, 1, 1, 2);
        expectNear(spot.getDirection(), c.direction, 1e-6f, "rotation " + std::to_string(c.rotation.x));
        expectNear(spot.getWorldPosition(), V(3, 4, 5), 0);
        CIEulerTransform other;
        // The object counts show that the refused call neither detached the light from its first
        // transform nor registered it with the second.
        spot.setTransform(&other);   // a spot light keeps its transform
        EXPECT_EQ(spot.getTransform(), &t);
        EXPECT_EQ(t.numObjects(), 1);
        EXPECT_EQ(other.numObjects(), 0);
    }

    // Camera space: through the scene camera's view.
    CIEulerTransform eye(0, 0, 10), at(1, 2, 3);
    CICamera c(&eye);
    CIPointLight light(&at, 1, 1, 1, 1);
    // A null camera yields the world position. The eye below is unrotated at z = 10, so its view
    // only subtracts 10 and z becomes 3 - 10 = -7.
    expectNear(light.getCameraSpacePosition(nullptr), V(1, 2, 3), 0);
    expectNear(light.getCameraSpacePosition(&c), V(1, 2, -7), 1e-6f);
    CISceneManager::setCamera(&c);
    // The points passed in are in the scene camera's space: light minus point is -7 - (-9) = 2
    // along z, and the result keeps that length.
    expectNear(light.getDirectionTo(V(1, 2, -9)), V(0, 0, 2), 1e-6f);
    // Here the direction is normalised, giving 1 and not 2, and a surface facing away yields -1
    // without clamping to 0.
    EXPECT_NEAR(light.getDotNL(V(1, 2, -9), V(0, 0, 1)), 1, 1e-6f);
    EXPECT_NEAR(light.getDotNL(V(1, 2, -9), V(0, 0, -1)), -1, 1e-6f);
    // The direction has no length at this point, so normalising it would divide by zero; the
    // expected answer is exactly 0.
    EXPECT_EQ(light.getDotNL(V(1, 2, -7), V(0, 0, 1)), 0);   // at the light itself
    CISceneManager::setCamera(nullptr);
}

// The shadow camera sits on a child of the light's transform with the cone as its
// angle; a second set-up replaces the first instead of leaving it in the lists.
TEST(Lights, SpotLightShadowCamera) {
    CurrentRecordingRenderer r;
    CIEulerTransform t(0, 5, 0);
    t.setRotation(-90, 0, 0);
    CISpotLight spot(&t, 1, 1, 1, 2);
    spot.setConeAngle(70);
    // Taken after the light and its transform exist, so any growth comes from the shadow set-up
    // alone.
    const int cameras = CICamera::numCameras(), transforms = CISceneManager::numTransforms();
    spot.initShadowmaps(512, 1, 50);
    ASSERT_TRUE(spot.hasShadowmap());
    EXPECT_EQ(spot.getShadowType(), CILight::ShadowMap);
    core::CIShadowmap* map = spot.getShadowmap();
    EXPECT_EQ(map->getWidth(), 512);
    EXPECT_EQ(map->getHeight(), 512);
    EXPECT_FLOAT_EQ(map->getNearClippingPlane(), 1);
    EXPECT_FLOAT_EQ(map->getFarClippingPlane(), 50);
    EXPECT_FLOAT_EQ(map->getAngle(), 70);
    EXPECT_EQ(map->getShadowmapObject(), nullptr);   // this renderer has no shadow maps
    EXPECT_EQ(spot.getShadowTransform()->getParent(), &t);
    // The light's -90 about x turns -z into -y, and the shadow camera inherits it through its
    // parent transform.
    expectNear(map->getViewVector(), V(0, -1, 0), 1e-6f);
    // A cone angle changed after the set-up must reach the existing shadow camera, otherwise the
    // map would cover a different cone from the light.
    spot.setConeAngle(30);
    EXPECT_FLOAT_EQ(map->getAngle(), 30);
    EXPECT_EQ(CICamera::numCameras(), cameras + 1);
    EXPECT_EQ(CISceneManager::numTransforms(), transforms + 1);

    // The pointer held in map belongs to the first set-up, so the checks below fetch the shadow
    // map again. The cone angle of 30 carries over to the new one.
    spot.initShadowmaps(256, 2, 20);
    EXPECT_EQ(CICamera::numCameras(), cameras + 1);
    EXPECT_EQ(CISceneManager::numTransforms(), transforms + 1);
    EXPECT_EQ(t.numChilds(), 1);
    EXPECT_EQ(spot.getShadowmap()->getWidth(), 256);
    EXPECT_FLOAT_EQ(spot.getShadowmap()->getAngle(), 30);

    // Without a back-end object the shadow-map loop draws through safely.
    r->clearCalls();
    // The light's shadow map has a null back-end object here, and the pass must still run to its
    // end. It leaves the static render pass set to the shadow-map pass.
    r->renderShadowmaps();
    EXPECT_EQ(core::CIRenderer::getRenderPass(), core::CIRenderer::RenderPassShadowmap);
}
