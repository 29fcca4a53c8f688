// Poly objects and the scene manager through the recording renderer: mesh ranges,
// the triangle cursor and iterator, boxes, baking, ray tests, the once-per-pass
// draw, the scene lists and the renderer's ray test over its triangle buffer.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ciBase.h"
#include "ciMesh.h"
#include "ciPolyObject.h"
#include "ciRenderer.h"
#include "ciSceneManager.h"
#include "ciTransform.h"
#include "recordingRenderer.h"
#include "testSupport.h"
#include "test_scene_support.h"

using namespace core;
using namespace scenetest;
using testsupport::CurrentRecordingRenderer;

namespace {

const std::vector<V> kSix = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), V(1, 0, 1), V(0, 1, 1)};

int countCursorTriangles(CIPolyObject& o) {
    int n = 0;
    for (o.triangleIterator(); !o.hasMoreTriangles(); o.nextTriangle()) ++n;
    return n;
}

CIMaterial* fakeMaterial(int& slot) { return reinterpret_cast<CIMaterial*>(&slot); }

}  // namespace

TEST(PolyObject, MeshRangesEndAtTheMeshsEnd) {
    CurrentRecordingRenderer r;
    CIMesh six, seven, indexed;
    fillMesh(six, kSix);
    std::vector<V> sevenCorners = kSix;
    sevenCorners.push_back(V(9, 9, 9));
    fillMesh(seven, sevenCorners);
    // Six indices over four positions.
    fillIndexedMesh(indexed, {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 1, 0)}, {0, 1, 2, 2, 1, 3});

    struct Row {
        const char* what;
        CIMesh* mesh;
        int start, length;
        int end, usedLength, triangles;
    } rows[] = {
        {"whole mesh", &six, 0, -1, 6, 6, 2},
        {"from 3 to the end", &six, 3, -1, 6, 3, 1},
        {"length past the end", &six, 0, 9, 6, 6, 2},
        {"two vertices", &six, 4, 2, 6, 2, 0},
        {"start past the end", &six, 7, -1, 6, 0, 0},
        {"a partial triangle at the end", &seven, 0, -1, 7, 7, 2},
        {"indexed: the index count", &indexed, 0, -1, 6, 6, 2},
        {"indexed from 3", &indexed, 3, -1, 6, 3, 1},
        {"no mesh", nullptr, 0, -1, 0, 0, 0},
    };
    for (const Row& row : rows) {
        CIEulerTransform t;
        CIPolyObject o(&t);
        o.setMesh(row.mesh, row.start, row.length);
        EXPECT_EQ(o.getMeshEnd(), row.end) << row.what;
        EXPECT_EQ(o.getMeshLength(), row.usedLength) << row.what;
        EXPECT_EQ(countCursorTriangles(o), row.triangles) << row.what;
        int iterated = 0;
        for (CITriangleIterator it(&o); !it.isDone(); it.next()) EXPECT_EQ(it.getTriangleIndex(), iterated++);
        EXPECT_EQ(iterated, row.triangles) << row.what;

        // The draw reads exactly the range (the recording renderer reads the bound
        // arrays the way GL would, so a range past the mesh would read past them).
        r->clearCalls();
        CISceneManager::drawAll(CIRenderer::RenderPassColor);
        if (row.usedLength == 0) {
            EXPECT_TRUE(r->draws.empty()) << row.what;
            continue;
        }
        ASSERT_EQ(r->draws.size(), 1u) << row.what;
        EXPECT_EQ(r->draws[0].start, std::min(row.start, row.end)) << row.what;
        EXPECT_EQ(r->draws[0].count, row.usedLength) << row.what;
    }

    // An empty range reports "no more triangles" at once; bad ranges fall back to
    // the whole mesh with a log line.
    CIPolyObject o;
    o.setMesh(&six, 6, 0);
    o.triangleIterator();
    EXPECT_TRUE(o.hasMoreTriangles());
    const std::string out = testsupport::captureOutput([&] { o.setMeshRange(-2, -5); }).out;
    EXPECT_EQ(out, "[CIPolyObject] Mesh range -2 -5 refused: the whole mesh is used\n");
    EXPECT_EQ(o.getMeshStart(), 0);
    EXPECT_EQ(o.getMeshLength(), 6);
}

TEST(PolyObject, TriangleCursorReadsEveryArrayThroughTheIndices) {
    CurrentRecordingRenderer r;
    CIMesh m;
    fillIndexedMesh(m, {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 1, 0)}, {3, 1, 2, 0, 1, 2});
    m.createNormalArray(CIVertexbuffer::ClientMemory);
    m.createTangentArray(CIVertexbuffer::ClientMemory);
    m.appendUVArray(CIVertexbuffer::ClientMemory);
    for (int i = 0; i < 4; ++i) {
        m.appendNormal(V(0, 0, (float)i));
        m.appendTangent(V((float)i, 0, 0));
        m.appendUV(0, CIPoint<float>((float)i, 1));
    }
    CIPolyObject o;
    o.setMesh(&m);
    o.triangleIterator();
    const CITriangle& t = o.getCurrentTriangle();
    const int want[3] = {3, 1, 2};
    for (int k = 0; k < 3; ++k) {
        const V p = *m.getVertex(want[k], true);
        EXPECT_EQ(t.position[k], CIVertex4<float>(p, 1)) << k;
        EXPECT_EQ(t.normal[k], V(0, 0, (float)want[k])) << k;
        EXPECT_EQ(t.tangent[k], V((float)want[k], 0, 0)) << k;
        EXPECT_EQ(t.uv[k].x, (float)want[k]) << k;
    }
    CITriangleIterator it(&o);
    EXPECT_EQ(it.getVertex(0), V(1, 1, 0));
    EXPECT_EQ(it.getNormal(2), V(0, 0, 2));
    it.next();
    EXPECT_EQ(it.getVertex(0), V(0, 0, 0));
    EXPECT_EQ(it.getPolyObject(), &o);

    // An index past the positions is skipped, never read.
    m.setIndex(4, 99);
    V a, b, c;
    EXPECT_FALSE(o.getTrianglePositions(3, a, b, c));
    EXPECT_EQ(it.getVertex(1), V());
    o.nextTriangle();   // the second triangle: positions left as they were
    EXPECT_EQ(o.getCurrentTriangle().position[1], CIVertex4<float>(V(1, 0, 0), 1));
}

TEST(PolyObject, BoundingBoxesTakeAllEightCorners) {
    CurrentRecordingRenderer r;
    CIMesh tri;
    fillMesh(tri, {V(0, 0, 0), V(2, 1, 0), V(1, 3, -1)});
    CIEulerTransform t;
    CIPolyObject o(&t);
    o.setMesh(&tri);
    o.updateBoundingBox();
    EXPECT_EQ(o.getLocalBoundingBox().minimum, V(0, 0, -1));
    EXPECT_EQ(o.getLocalBoundingBox().maximum, V(2, 3, 0));
    t.setTranslation(5, 0, 0, false);
    CIBox<float> box = o.getBoundingBox();
    EXPECT_EQ(box.minimum, V(5, 0, -1));
    EXPECT_EQ(box.maximum, V(7, 3, 0));

    // A unit cube's corners as vertices: the world box is the box of the transformed
    // vertices, under a rotation and below a null transform.
    std::vector<V> corners;
    for (int i = 0; i < 8; ++i) corners.push_back(V((float)(i & 1), (float)((i >> 1) & 1), (float)((i >> 2) & 1)));
    CIMesh cube;
    fillMesh(cube, {corners[0], corners[1], corners[2], corners[3], corners[4], corners[5],
                    corners[6], corners[7], corners[7]});
    CIEulerTransform turned(1, 2, 3);
    turned.setRotation(30, 45, 60);
    turned.setScaling(1, 2, 0.5f);
    CINullTransform below(&turned);
    CIPolyObject c(&below);
    c.setMesh(&cube);
    V lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
    const glm::mat4 w = toGlm(turned.getWorldMatrix());
    for (const V& v : corners) {
        const glm::vec4 p = w * glm::vec4(toGlm(v), 1);
        lo = V(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = V(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    box = c.getBoundingBox();
    expectNear(box.minimum, lo, 1e-4f, "minimum");
    expectNear(box.maximum, hi, 1e-4f, "maximum");
    // Without a transform: the local box; no mesh: zero.
    CIPolyObject loose;
    loose.setMesh(&cube);
    EXPECT_EQ(loose.getBoundingBox().maximum, V(1, 1, 1));
    CIPolyObject empty;
    EXPECT_EQ(empty.getBoundingBox().maximum, V());
}

TEST(PolyObject, BakingMovesEachVertexOnceWithSoundNormals) {
    CurrentRecordingRenderer r;
    // Two triangles sharing an edge through an index array, with normals and tangents.
    const std::vector<V> positions = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 1, 0.5f)};
    CIMesh m;
    fillIndexedMesh(m, positions, {0, 1, 2, 2, 1, 3});
    m.createNormalArray(CIVertexbuffer::ClientMemory);
    m.createTangentArray(CIVertexbuffer::ClientMemory);
    const V n0 = (positions[1] - positions[0]).cross(positions[2] - positions[0]).getNormalized();
    const V n1 = (positions[1] - positions[2]).cross(positions[3] - positions[2]).getNormalized();
    const V normals[4] = {n0, n0, n0, n1};
    for (int i = 0; i < 4; ++i) {
        m.appendNormal(normals[i]);
        m.appendTangent((positions[1] - positions[0]).getNormalized());
    }
    CIEulerTransform top(3, -1, 2);
    top.setRotation(20, -35, 50);
    top.setScaling(3, 1, 0.5f);   // not uniform: normals need the inverse transpose
    CINullTransform holder(&top);
    CIPolyObject o(&holder);
    o.setMesh(&m);
    const glm::mat4 w = toGlm(top.getWorldMatrix());

    r->clearCalls();
    o.bakeTransforms();
    EXPECT_EQ(o.getTransform(), CISceneManager::getSceneTransform());
    EXPECT_EQ(holder.numObjects(), 0);
    std::vector<V> baked(4);
    for (int i = 0; i < 4; ++i) {
        baked[i] = *m.getVertex(i, true);
        const glm::vec4 want = w * glm::vec4(toGlm(positions[i]), 1);
        expectNear(baked[i], V(want.x, want.y, want.z), 1e-4f, "vertex " + std::to_string(i));
    }
    // Normals stay perpendicular to the moved faces, tangents follow the moved edge.
    const V faces[2][3] = {{baked[0], baked[1], baked[2]}, {baked[2], baked[1], baked[3]}};
    for (int i = 0; i < 4; ++i) {
        const V n = *m.getNormal(i, true);
        const V* f = faces[i == 3 ? 1 : 0];
        EXPECT_NEAR(n.length(), 1.0f, 1e-5f);
        EXPECT_NEAR(n.dot((f[1] - f[0]).getNormalized()), 0.0f, 1e-5f) << i;
        EXPECT_NEAR(n.dot((f[2] - f[0]).getNormalized()), 0.0f, 1e-5f) << i;
        EXPECT_GT(n.dot((f[1] - f[0]).cross(f[2] - f[0])), 0.0f) << "same side " << i;
        expectNear(*m.getTangent(i, true), (baked[1] - baked[0]).getNormalized(), 1e-5f, "tangent");
    }
    // The box follows, and the arrays were uploaded again.
    const CIBox<float> box = o.getBoundingBox();
    EXPECT_NEAR(box.minimum.x, std::min({baked[0].x, baked[1].x, baked[2].x, baked[3].x}), 1e-5f);
    EXPECT_NEAR(box.maximum.y, std::max({baked[0].y, baked[1].y, baked[2].y, baked[3].y}), 1e-5f);
    EXPECT_FALSE(r->callsStartingWith("update positions").empty());
    EXPECT_FALSE(r->callsStartingWith("update normals").empty());
    // Baking again changes nothing.
    o.bakeTransforms();
    expectNear(*m.getVertex(3, true), baked[3], 0, "second bake");

    // A range bakes only its own vertices.
    CIMesh plain;
    fillMesh(plain, kSix);
    CIEulerTransform moved(0, 0, 10);
    CIPolyObject part(&moved);
    part.setMesh(&plain, 3, -1);
    part.bakeTransforms();
    EXPECT_EQ(*plain.getVertex(0, true), V(0, 0, 0));
    EXPECT_EQ(*plain.getVertex(3, true), V(0, 0, 11));
}

TEST(PolyObject, RaytraceFindsTheNearestHitAndTellsAMiss) {
    CurrentRecordingRenderer r;
    // Two overlapping triangles at z = 0 and z = 1, wound opposite ways, and one at
    // the origin's corner.
    CIMesh m;
    fillMesh(m, {V(-1, -1, 0), V(1, -1, 0), V(0, 1, 0), V(-1, -1, 1), V(0, 1, 1), V(1, -1, 1)});
    CIPolyObject o;
    o.setMesh(&m);
    V point, normal;
    ASSERT_TRUE(o.raytrace(CIRay(V(0.1f, 0, 5), V(0, 0, -1)), point, &normal));
    expectNear(point, V(0.1f, 0, 1), 1e-5f);
    expectNear(normal, V(0, 0, -1), 1e-6f);   // no normals: the face normal of the nearer one
    ASSERT_TRUE(o.raytrace(CIRay(V(0.1f, 0, -5), V(0, 0, 2)), point, &normal));
    expectNear(point, V(0.1f, 0, 0), 1e-5f);
    expectNear(normal, V(0, 0, 1), 1e-6f);

    // A miss and a hit at the origin are told apart.
    EXPECT_FALSE(o.raytrace(CIRay(V(5, 5, 5), V(0, 0, -1)), point, &normal));
    EXPECT_EQ(point, V());
    EXPECT_EQ(normal, V());
    CIMesh corner;
    fillMesh(corner, {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)});
    CIPolyObject c;
    c.setMesh(&corner);
    EXPECT_TRUE(c.raytrace(CIRay(V(0, 0, 1), V(0, 0, -1)), point, nullptr));
    EXPECT_EQ(point, V(0, 0, 0));
    EXPECT_EQ(c.raytrace(CIRay(V(0, 0, 1), V(0, 0, -1)), nullptr), V(0, 0, 0));

    // With normals: interpolated by the hit's weights and normalised.
    m.createNormalArray(CIVertexbuffer::ClientMemory);
    for (int i = 0; i < 6; ++i) m.appendNormal(i == 2 || i == 4 ? V(0, 2, 0) : V(0, 0, 2));
    ASSERT_TRUE(o.raytrace(CIRay(V(0, 1, 5), V(0, 0, -1)), point, &normal));   // at vertex 4
    expectNear(normal, V(0, 1, 0), 1e-5f);
    ASSERT_TRUE(o.raytrace(CIRay(V(0, -1, 5), V(0, 0, -1)), point, &normal));  // on the edge 3-5
    expectNear(normal, V(0, 0, 1), 1e-5f);

    CIPolyObject none;
    EXPECT_FALSE(none.raytrace(CIRay(), point, &normal));
    EXPECT_EQ(none.raytrace(CIRay(), &normal), V());
}

TEST(PolyObject, DrawnOncePerPassWhenVisibleAndCastingShadows) {
    CurrentRecordingRenderer r;
    CIMesh m;
    fillMesh(m, kSix);
    struct Row {
        bool visible, casts;
        CIRenderer::RenderPass pass;
        bool drawn;
    } rows[] = {
        {true, true, CIRenderer::RenderPassColor, true},
        {false, true, CIRenderer::RenderPassColor, false},
        {true, false, CIRenderer::RenderPassColor, true},
        {true, false, CIRenderer::RenderPassShadowmap, false},
        {true, true, CIRenderer::RenderPassShadowmap, true},
        {true, false, CIRenderer::RenderPassDepth, true},
    };
    for (const Row& row : rows) {
        CIEulerTransform t;
        CIPolyObject o(&t);
        o.setMesh(&m);
        o.setVisible(row.visible);
        o.setCastsShadow(row.casts);
        const int lastBefore = o.getLastDrawNumber();
        r->clearCalls();
        CISceneManager::drawAll(row.pass);
        EXPECT_EQ(r->draws.size(), row.drawn ? 1u : 0u) << row.visible << row.casts << row.pass;
        EXPECT_EQ(o.getLastDrawNumber(), row.drawn ? CIBase::getDrawNumber() : lastBefore);
        EXPECT_EQ(CIRenderer::getRenderPass(), row.pass);
        // Reached again in the same pass: not drawn twice.
        t.draw();
        EXPECT_EQ(r->draws.size(), row.drawn ? 1u : 0u);
    }
    // The transform's matrix is pushed around its objects and popped after.
    CIEulerTransform t(1, 0, 0);
    CIPolyObject o(&t);
    o.setMesh(&m);
    r->clearCalls();
    CISceneManager::drawAll(CIRenderer::RenderPassColor);
    EXPECT_EQ(r->callsStartingWith("multMatrix").size(), 1u);
    EXPECT_TRUE(r->getModelviewMatrix().isIdentity());
    EXPECT_EQ(CIBase::getCurrentMesh(), nullptr);   // unbound after the pass
}

TEST(SceneManager, ListsLookupsAndDetaching) {
    CurrentRecordingRenderer r;
    const int transforms = CISceneManager::numTransforms();
    ASSERT_EQ(CISceneManager::numPolyObjects(), 0);
    CIScenePolyObjectIterator empty(V(0, 0, 0));
    EXPECT_EQ(empty.getObject(), nullptr);
    EXPECT_TRUE(empty.isDone());

    CITransform* root = CISceneManager::getSceneTransform();
    EXPECT_EQ(root, CISceneManager::getSceneTransform());
    EXPECT_FALSE(root->hasMatrix());
    EXPECT_FALSE(root->hasParent());

    CIEulerTransform t;
    CIPolyObject a(&t), b(&t), c;
    a.setName("wall");
    b.setName("wall");
    b.CIBase::setName("floor");
    EXPECT_EQ(CISceneManager::getPolyObject("wall"), &a);
    EXPECT_EQ(CISceneManager::getPolyObject("floor"), nullptr);   // the object name counts
    EXPECT_EQ(CISceneManager::numPolyObjects(), 3);
    CIScenePolyObjectIterator it(V(9, 9, 9));
    std::vector<CIPolyObject*> walked;
    for (; !it.isDone(); it.next()) walked.push_back(it.getObject());
    EXPECT_EQ(walked, (std::vector<CIPolyObject*>{&a, &b, &c}));
    EXPECT_EQ(it.getObject(), nullptr);

    // Materials: grouped by the sort, cleared from objects when they go away.
    int slots[2] = {0, 0};
    CIMaterial* m0 = fakeMaterial(slots[0]);
    CIMaterial* m1 = fakeMaterial(slots[1]);
    a.setMaterial(m0);
    b.setMaterial(m1);
    c.setMaterial(m0);
    CISceneManager::sortPolyObjects();
    EXPECT_EQ(CISceneManager::getPolyObject(0)->getMaterial(), m1);
    EXPECT_EQ(CISceneManager::getPolyObject(1), &a);   // kept in order within a group
    EXPECT_EQ(CISceneManager::getPolyObject(2), &c);
    CISceneManager::addMaterial(m0);
    CIBase::setCurrentMaterial(m0);
    CISceneManager::removeMaterial(m0);
    EXPECT_EQ(CISceneManager::numMaterials(), 0);
    EXPECT_FALSE(a.hasMaterial());
    EXPECT_FALSE(c.hasMaterial());
    EXPECT_EQ(b.getMaterial(), m1);
    EXPECT_EQ(CIBase::getCurrentMaterial(), nullptr);

    // A destroyed object leaves the scene list and its transform's list.
    {
        CIPolyObject d(&t);
        EXPECT_EQ(t.numObjects(), 3);
    }
    EXPECT_EQ(t.numObjects(), 2);
    EXPECT_EQ(CISceneManager::numPolyObjects(), 3);
    EXPECT_EQ(CISceneManager::numTransforms(), transforms + 1);

    // Meshes count the vertices they upload.
    CIMesh m;
    fillMesh(m, kSix);
    const int counted = CISceneManager::getVertexCount();
    EXPECT_EQ(m.createBuffers(), 6);
    EXPECT_EQ(CISceneManager::getVertexCount(), counted + 6);
}

TEST(SceneManager, DrawAcceleratorAndDepthPass) {
    CurrentRecordingRenderer r;
    CIMesh m;
    fillMesh(m, kSix);
    CIEulerTransform t;
    CIPolyObject listed(&t), unlisted(&t);
    listed.setMesh(&m, 0, 3);
    unlisted.setMesh(&m, 3, 3);
    ListBSP bsp;
    bsp.objects.push_back(&listed);
    CISceneManager::setDrawAccelerator(&bsp);
    r->clearCalls();
    CISceneManager::drawAll(CIRenderer::RenderPassColor);
    CISceneManager::setDrawAccelerator(nullptr);
    ASSERT_EQ(bsp.drawnFrom.size(), 1u);
    EXPECT_EQ(bsp.drawnFrom[0], V(0, 0, 0));
    ASSERT_EQ(r->draws.size(), 1u);   // only what the accelerator drew
    EXPECT_EQ(r->draws[0].start, 0);
    EXPECT_TRUE(r->callsStartingWith("multMatrix").empty());

    r->clearCalls();
    CISceneManager::drawPreDepthPass();
    EXPECT_EQ(CIRenderer::getRenderPass(), CIRenderer::RenderPassDepth);
    ASSERT_EQ(r->draws.size(), 2u);   // the transform walk again, both objects
    EXPECT_EQ(r->draws[1].start, 3);
}

TEST(RendererRaytrace, TriangleBufferHitsBeyondATenth) {
    CurrentRecordingRenderer r;
    CITriangleBuffer* buffer = new CITriangleBuffer(2);
    // The records' vertices are tested last first: (v2, v1, v0) faces +z.
    const float near[3][3] = {{0, 1, 0.05f}, {1, -1, 0.05f}, {-1, -1, 0.05f}};
    const float far[3][3] = {{0, 1, -3}, {1, -1, -3}, {-1, -1, -3}};
    std::memcpy(buffer->triangles[0].vertex, near, sizeof near);
    std::memcpy(buffer->triangles[1].vertex, far, sizeof far);
    CIRenderer::triangleBuffer = buffer;
    CIRay down(V(0, 0, 0.1f), V(0, 0, -1));
    EXPECT_TRUE(r->raytrace(down));   // the near one at 0.05 is too close; the far one counts
    CIRaytraceIterator it(&down, buffer);
    it.findNextCollision();
    ASSERT_TRUE(it.found);
    EXPECT_EQ(it.record, &buffer->triangles[0]);
    EXPECT_NEAR(it.distance, 0.05f, 1e-6f);
    EXPECT_NEAR(it.weights[0] + it.weights[1] + it.weights[2], 1, 1e-6f);
    EXPECT_NEAR(it.weights[0], 0.5f, 1e-6f);   // vertex 0 at (0, 1): half way up
    it.findNextCollision();
    ASSERT_TRUE(it.found);
    EXPECT_NEAR(it.distance, 3.1f, 1e-5f);
    it.findNextCollision();
    EXPECT_FALSE(it.found);

    std::memcpy(buffer->triangles[1].vertex, near, sizeof near);
    EXPECT_FALSE(r->raytrace(down));
    CIRay up(V(0, 0, -5), V(0, 0, 1));   // from behind: culled
    EXPECT_FALSE(r->raytrace(up));
    r->deleteTriangleBuffer();
    EXPECT_EQ(CIRenderer::getTriangleBuffer(), nullptr);
    EXPECT_FALSE(r->raytrace(down));   // no buffer: nothing hit
}
