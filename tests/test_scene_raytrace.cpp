// The renderer's software path on small scenes: the triangle buffer in the camera's
// space, ray-cast colours, Phong shadow rays (only occluders between the point and
// the light, either face), and the buffer's life cycle.
#include <gtest/gtest.h>

#include <vector>

#include "ciCamera.h"
#include "ciIntersectionTest.h"
#include "ciLight.h"
#include "ciPolyObject.h"
#include "ciSceneManager.h"
#include "ciTransform.h"
#include "mtSurfaceShader.h"
#include "recordingRenderer.h"
#include "test_scene_support.h"

using core::CICamera;
using core::CIColor4f;
using core::CIEulerTransform;
using core::CIMesh;
using core::CIPointLight;
using core::CIPolyObject;
using core::CIRay;
using core::CIRenderer;
using core::CISceneManager;
using core::CITriangleBuffer;
using core::MTPhong;
using core::MTSurfaceShader;
using core::String;
using scenetest::expectNear;
using scenetest::V;
using testsupport::CurrentRecordingRenderer;

namespace {

// Two triangles a b c and a c d (counter-clockwise seen from the normal's side).
void quad(CIMesh& m, V a, V b, V c, V d, V normal) {
    scenetest::fillMesh(m, {a, b, c, a, c, d});
    m.createNormalArray(core::CIVertexbuffer::ClientMemory);
    for (int i = 0; i < 6; ++i) m.appendNormal(normal);
}

// A horizontal square of half size h at height y, facing up or down.
void horizontal(CIMesh& m, float y, float h, bool up) {
    if (up)
        quad(m, V(-h, y, h), V(h, y, h), V(h, y, -h), V(-h, y, -h), V(0, 1, 0));
    else
        quad(m, V(-h, y, -h), V(h, y, -h), V(h, y, h), V(-h, y, h), V(0, -1, 0));
}

// The eye ray of a camera towards a world point, in the camera's space.
CIRay eyeRay(CICamera& c, V world) {
    c.getMatrix().transformAffine(world);
    return CIRay(V(0, 0, 0), world);
}

void expectColor(const CIColor4f& got, const CIColor4f& want, float tol, const std::string& what,
                 int channels = 4) {
    for (int i = 0; i < channels; ++i) EXPECT_NEAR(got[i], want[i], tol) << what << ", channel " << i;
}

// Scene objects of one test; the buffer and the scene camera are dropped afterwards.
struct SceneGuard {
    ~SceneGuard() {
        delete CIRenderer::triangleBuffer;
        CIRenderer::triangleBuffer = nullptr;
        CISceneManager::setCamera(nullptr);
    }
};

}  // namespace

// A square at z = 0 seen from z = 10: records hold camera-space corners, the nearest
// front face gives its colour, a miss is black.
TEST(SoftwareRaytrace, TriangleBufferAndColours) {
    CurrentRecordingRenderer r;
    SceneGuard guard;
    CIEulerTransform eye(0, 0, 10), far, near(0, 0, 2);
    CICamera camera(&eye);
    CIMesh farMesh, nearMesh, bareMesh, backMesh;
    quad(farMesh, V(-1, -1, 0), V(1, -1, 0), V(1, 1, 0), V(-1, 1, 0), V(0, 0, 1));
    quad(nearMesh, V(0, -1, 0), V(1, -1, 0), V(1, 1, 0), V(0, 1, 0), V(0, 0, 1));   // x 0..1 only
    quad(backMesh, V(-3, 2, 1), V(-3, 3, 1), V(-2, 3, 1), V(-2, 2, 1), V(0, 0, -1));   // faces away
    scenetest::fillMesh(bareMesh, {V(0, 0, 5), V(1, 0, 5), V(0, 1, 5)});
    MTSurfaceShader blue, red;
    blue.setParam(String("diffuse"), 0.25f, 0.5f, 0.75f);
    red.setParam(String("diffuse"), 1, 0, 0);
    CIPolyObject farObject(&far), nearObject(&near), bare(&far), back(&far);
    farObject.setMesh(&farMesh);
    farObject.setMaterial(&blue);
    nearObject.setMesh(&nearMesh);
    nearObject.setMaterial(&red);
    back.setMesh(&backMesh);
    back.setMaterial(&red);
    bare.setMesh(&bareMesh);   // no material: not in the buffer

    CITriangleBuffer* buffer = r->createTriangleBuffer(&camera, 100, 100);
    ASSERT_EQ(buffer, CIRenderer::getTriangleBuffer());
    EXPECT_EQ(CISceneManager::getCamera(), &camera);
    ASSERT_EQ(buffer->count, 6);
    // Corner 0 of the first triangle, (-1, -1, 0) in the world, is vertex 2.
    const float* v = buffer->triangles[0].vertex[2];
    expectNear(V(v[0], v[1], v[2]), V(-1, -1, -10), 1e-6f, "camera space");
    EXPECT_EQ(buffer->triangles[0].material, &blue);
    EXPECT_NE(buffer->triangles[0].varying, nullptr);

    struct Case {
        V target;
        bool hit;
        CIColor4f color;
    } cases[] = {{V(-0.5f, 0.2f, 0), true, CIColor4f(0.25f, 0.5f, 0.75f, 1)},
                 {V(0.5f, 0.2f, 0), true, CIColor4f(1, 0, 0, 1)},   // the nearer square
                 {V(5, 5, 0), false, CIColor4f(0, 0, 0, 1)},
                 {V(-2.5f, 2.5f, 1), false, CIColor4f(0, 0, 0, 1)}};   // a back face
    for (const Case& c : cases) {
        CIColor4f got(9, 9, 9, 9);
        CIRay ray = eyeRay(camera, c.target);
        EXPECT_EQ(r->raytrace(got, ray), c.hit) << c.target.x;
        expectColor(got, c.color, 1e-6f, "towards x " + std::to_string(c.target.x));
    }
    CIRay toBlue = eyeRay(camera, V(-0.5f, 0, 0));
    EXPECT_TRUE(r->raytrace(toBlue));
}

// Phong shadow rays run in the camera space of the buffer: an occluder between the
// floor and the light takes the light away whichever way it faces; one beyond the
// light does not.
TEST(SoftwareRaytrace, PhongShadowRaysCountOnlyOccludersBeforeTheLight) {
    CurrentRecordingRenderer r;
    SceneGuard guard;
    CIEulerTransform eye(0, 3, 10), world, lamp(0, 6, 0);
    CICamera camera(&eye);
    CIMesh floorMesh;
    horizontal(floorMesh, 0, 5, true);
    MTPhong phong;
    phong.setParam(String("diffuse"), 1, 1, 1);
    phong.setParam(String("specular"), 0, 0, 0);
    CIPolyObject floor(&world);
    floor.setMesh(&floorMesh);
    floor.setMaterial(&phong);
    CIPointLight light(&lamp, 1, 1, 1, 6);
    MTSurfaceShader plain;

    struct Case {
        const char* what;
        float height;
        bool up;
        float under;   // red at the floor point below the light
    } cases[] = {{"no occluder", -100, true, 1},
                 {"between, facing the light", 3, true, 0},
                 {"between, facing the floor", 3, false, 0},
                 {"beyond the light", 8, false, 1},
                 {"beyond the light, facing it", 8, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CIMesh occluderMesh;
        horizontal(occluderMesh, c.height, 1, c.up);
        CIPolyObject occluder(&world);
        occluder.setMesh(&occluderMesh);
        occluder.setMaterial(&plain);
        if (c.height < -50) occluder.setMesh(nullptr);
        r->createTriangleBuffer(&camera, 64, 64);
        CIColor4f under, aside;
        CIRay toUnder = eyeRay(camera, V(0, 0, 0)), toAside = eyeRay(camera, V(3, 0, 0));
        ASSERT_TRUE(r->raytrace(under, toUnder));
        ASSERT_TRUE(r->raytrace(aside, toAside));
        // Under the light: N.L = 1 and intensity / distance = 1. (Alpha also takes
        // the highlight: the specular colour's alpha stays 1.)
        expectColor(under, CIColor4f(c.under, c.under, c.under, 0), 1e-5f, "under the light", 3);
        // Aside: d = 6 / sqrt(45), the fall-off the same: d^2.
        const float d2 = 36.0f / 45.0f;
        expectColor(aside, CIColor4f(d2, d2, d2, 0), 1e-5f, "aside", 3);
    }
}

TEST(SoftwareRaytrace, BufferLifeCycle) {
    CurrentRecordingRenderer r;
    SceneGuard guard;
    CIEulerTransform eye(0, 0, 5), world;
    CICamera camera(&eye);
    CIMesh mesh;
    quad(mesh, V(-1, -1, 0), V(1, -1, 0), V(1, 1, 0), V(-1, 1, 0), V(0, 0, 1));
    MTPhong material;
    CIPolyObject o(&world);
    o.setMesh(&mesh);
    o.setMaterial(&material);

    r->deleteTriangleBuffer();
    CIRay ray(V(0, 0, 0), V(0, 0, -1));
    CIColor4f c(1, 1, 1, 1);
    EXPECT_FALSE(r->raytrace(ray));
    EXPECT_FALSE(r->raytrace(c, ray));
    expectColor(c, CIColor4f(0, 0, 0, 1), 0, "no buffer");
    EXPECT_FALSE(CIRenderer::raytraceSegment(ray, 0, 100));

    // A second create frees the first buffer with its varyings (the leak check of
    // the sanitiser build sees the rest).
    CITriangleBuffer* first = r->createTriangleBuffer(&camera, 10, 10);
    CITriangleBuffer* second = r->createTriangleBuffer(&camera, 10, 10);
    EXPECT_EQ(CIRenderer::getTriangleBuffer(), second);
    EXPECT_EQ(second->count, 2);
    (void)first;
    EXPECT_TRUE(r->raytrace(ray));
    EXPECT_TRUE(CIRenderer::raytraceSegment(ray, 0, 100));
    EXPECT_FALSE(CIRenderer::raytraceSegment(ray, 0, 4.9f));    // the square is 5 away
    EXPECT_FALSE(CIRenderer::raytraceSegment(ray, 5.1f, 100));
    CIRay back(V(0, 0, -10), V(0, 0, 1));
    EXPECT_FALSE(r->raytrace(back));                            // culled from behind
    EXPECT_TRUE(CIRenderer::raytraceSegment(back, 0, 100));     // the shadow test is not

    // A buffer made without storing it is the caller's.
    CITriangleBuffer* own = r->getNewTriangleBuffer(&camera, 10, 10);
    EXPECT_EQ(CIRenderer::getTriangleBuffer(), second);
    EXPECT_EQ(own->count, 2);
    delete own;

    r->deleteTriangleBuffer();
    EXPECT_EQ(CIRenderer::getTriangleBuffer(), nullptr);
    EXPECT_FALSE(r->raytrace(ray));
    EXPECT_FALSE(r->raytrace(c, ray));
    r->deleteTriangleBuffer();   // twice is harmless
}
