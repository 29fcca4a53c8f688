// Meshes and their storage through the recording renderer: arrays, update masks,
// the draw paths and the bound-mesh cache, normals, welding, tangents, subdivision.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ciBase.h"
#include "ciMesh.h"
#include "ciRenderer.h"
#include "recordingRenderer.h"
#include "testSupport.h"

using namespace core;
using testsupport::CurrentRecordingRenderer;
using V = CIVertex<float>;

namespace {

const CIVertexbuffer::UpdateMode kStatic = CIVertexbuffer::StaticDraw;
// Meshes with client-memory arrays are drawn below without createBuffers; those with static arrays
// get a createBuffers call before they are drawn.
const CIVertexbuffer::UpdateMode kClient = CIVertexbuffer::ClientMemory;

void expectNear(const V& got, const V& want, float tol = 1e-5f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// Adds positions only, and each three in a row make one triangle. Every call that passes corners
// is made after the mesh has its vertex array.
void addTriangles(CIMesh& m, const std::vector<V>& corners) {
    for (const V& v : corners) m.appendVertex(v);
}

// Two triangles sharing the edge (0,0,0)-(1,0,0): one flat in z = 0, one folded up 90 degrees.
const std::vector<V> kFolded = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0),
                                V(1, 0, 0), V(0, 0, 0), V(0, 0, 1)};

}  // namespace

TEST(MeshStorage, ArraysSizesAndDeletion) {
    // The recorder is declared before the meshes here and in the tests below. Locals are destroyed
    // in reverse order, so the meshes are gone before their renderer is.
    CurrentRecordingRenderer r;
    CIMesh m;
    m.createVertexArray(kStatic);
    m.createColorArray(kStatic);
    m.appendUVArray(kStatic);
    m.createIndexArray(kStatic);
    // The indices 4 and 2 make drawn vertex 0 read position 4 and drawn vertex 1 read position 2,
    // so mapped and raw access give different answers below.
    m.appendIndex(4);
    m.appendIndex(2);
    // setSize resizes the positions, colours and texture coordinates together and fills new
    // entries with zeros, including the alpha of the colours.
    m.setSize(960);
    CIMeshStorage* s = m.getStorage();
    EXPECT_EQ(s->getVertexCount(), 960);
    EXPECT_EQ(s->getColorCount(), 960);
    EXPECT_EQ(s->getUVCount(), 960);
    EXPECT_EQ(s->getIndexCount(), 2);   // untouched by setSize
    EXPECT_EQ(*m.getVertex(959, true), V());
    EXPECT_EQ(m.getColor(959)->c[3], 0.0f);

    // Index mapping for raw false, plain positions for raw true.
    m.setVertex(4, V(4, 4, 4));
    EXPECT_EQ(*m.getVertex(0), V(4, 4, 4));
    EXPECT_EQ(*m.getVertex(0, true), V());
    EXPECT_EQ(m.convertIndex(1), 2);
    // Without raw, an indexed mesh counts its indices, because that is how many vertices are
    // drawn; raw counts the stored positions.
    EXPECT_EQ(m.getVertexCount(false), 2);
    EXPECT_EQ(m.getVertexCount(true), 960);

    // Texture arrays: out-of-range delete does nothing, deleting 0 moves 1 down.
    m.appendUVArray(kStatic);
    // The value goes into array 1 alone, so finding it in array 0 after the deletion proves that
    // the arrays moved down.
    m.appendUV(1, CIPoint<float>(7, 7));
    m.deleteUVArray(5);
    EXPECT_EQ(m.numUVArrays(), 2);
    m.deleteUVArray(0);
    ASSERT_EQ(m.numUVArrays(), 1);
    EXPECT_EQ(m.getUV(0, 0, true)->x, 7);

    m.appendUVArray(kStatic);
    m.appendUVArray(kStatic);
    // Three texture arrays exist at this point. Deleting one moves the later ones down, so a clear
    // that counted upward while deleting would leave some behind.
    m.clearData();
    EXPECT_EQ(m.numUVArrays(), 0);
    EXPECT_FALSE(m.hasVertexArray() || m.hasColorArray() || m.hasIndexArray());
    EXPECT_EQ(m.getVertexCount(), 0);
}

TEST(MeshStorage, UpdateMaskSelectsArrays) {
    CurrentRecordingRenderer r;
    CIMesh m;
    m.createVertexArray(kStatic);
    m.createNormalArray(kStatic);
    m.createTangentArray(kStatic);
    m.createColorArray(kStatic);
    m.createIndexArray(kStatic);
    m.appendUVArray(kStatic);
    m.appendUVArray(kStatic);
    m.appendAttributeArray(new CIVertexbufferTemplate<float>(String("weight"), CIDataTypeNotSet, 1));
    EXPECT_TRUE(m.hasAttributeArray(String("weight")));
    // The tangent array made above is a built-in array and is not found among the named
    // attributes, although the name would suggest it.
    EXPECT_FALSE(m.hasAttributeArray(String("tangents")));
    m.createBuffers();
    struct Case { unsigned int mask; std::vector<std::string> updated; };
    // Bit 1 selects the positions, bit 32 all texture arrays at once, and the bits 2 to 16 the
    // four arrays in between. Attribute arrays have no bit and are updated even for mask 0. The
    // order of the updates is fixed and does not depend on the mask.
    const Case cases[] = {
        {0, {"attribute weight"}},
        {1, {"positions", "attribute weight"}},
        {32, {"uvs", "uvs", "attribute weight"}},
        {2 | 4 | 8 | 16, {"normals", "tangents", "indices", "colors", "attribute weight"}},
        {0xFFFFFFFFu, {"positions", "normals", "tangents", "indices", "colors", "uvs", "uvs",
                       "attribute weight"}},
    };
    for (const Case& c : cases) {
        r->clearCalls();
        m.updateBuffers(c.mask);
        std::vector<std::string> want;
        // The expected lines are built in the recorder's own wording, so the comparison covers the
        // order and the number of updates as well as the names.
        for (const std::string& k : c.updated) want.push_back("update " + k + " same 0");
        EXPECT_EQ(r->calls, want) << "mask " << c.mask;
    }
}

TEST(MeshDraw, BindsOnceAndUnbindsThePreviousMesh) {
    CurrentRecordingRenderer r;
    // The primitive type appears as the first number of a drawMesh line: 0 for the default of a
    // and 5 for the lines of b.
    CIMesh a, b(CIPrimitiveLines);
    for (CIMesh* m : {&a, &b}) {
        m->createVertexArray(kStatic);
        m->createColorArray(kStatic);
        m->appendUVArray(kStatic);
        m->setSize(6);
        m->createBuffers();
    }
    // Creating the buffers is logged too, so the log is emptied before the draws under test.
    r->clearCalls();
    a.draw(0, 3);
    // a is still the current mesh, so this draw goes straight to drawMesh without binding again.
    a.draw(3, 3);
    const std::vector<std::string> bindA = {"bind colors 0", "bind uvs 0", "bind positions 0"};
    std::vector<std::string> want = bindA;
    want.push_back("drawMesh 0 0 3");
    want.push_back("drawMesh 0 3 3");
    EXPECT_EQ(r->calls, want);
    EXPECT_EQ(CIBase::getCurrentMesh(), &a);

    r->clearCalls();
    // b replaces a as the current mesh, so the arrays of a are unbound before those of b are
    // bound. Without arguments, draw covers all 6 vertices.
    b.draw();
    EXPECT_EQ(r->calls, (std::vector<std::string>{"unbind positions 0", "unbind colors 0", "unbind uvs 0",
                                                  "bind colors 0", "bind uvs 0", "bind positions 0",
                                                  "drawMesh 5 0 6"}));
    r->clearCalls();
    // b is still bound from the previous draw, so there is no bind at the start, only the
    // unbinding afterwards.
    b.drawAndUnbind(0, 2);
    EXPECT_EQ(r->calls, (std::vector<std::string>{"drawMesh 5 0 2", "unbind positions 0",
                                                  "unbind colors 0", "unbind uvs 0"}));
    EXPECT_EQ(CIBase::getCurrentMesh(), nullptr);   // the next draw binds again
    r->clearCalls();
    b.draw(0, 2);
    // The four calls are three binds and one drawMesh.
    EXPECT_EQ(r->calls.size(), 4u);
}

TEST(MeshDraw, NegativeCountDrawsEverythingThroughTheBoundArrays) {
    CurrentRecordingRenderer r;
    CIMesh plain, indexed;
    addTriangles(plain, {});
    plain.createVertexArray(kStatic);
    addTriangles(plain, {V(1, 0, 0), V(2, 0, 0), V(3, 0, 0), V(4, 0, 0)});
    plain.createBuffers();
    indexed.createVertexArray(kStatic);
    addTriangles(indexed, {V(1, 0, 0), V(2, 0, 0), V(3, 0, 0)});
    indexed.createIndexArray(kStatic);
    // Five indices over three positions keep the two counts apart: a draw that took the number of
    // positions would report 3 instead of 5.
    for (unsigned int i : {2u, 1u, 0u, 2u, 2u}) indexed.appendIndex(i);
    indexed.createBuffers();

    plain.draw(0, -1);
    indexed.draw(0, -1);
    ASSERT_EQ(r->draws.size(), 2u);
    EXPECT_EQ(r->draws[0].count, 4);
    EXPECT_EQ(r->draws[1].count, 5);
    std::vector<float> xs;
    for (const V& v : r->draws[1].positions) xs.push_back(v.x);
    // Each x is the index plus one, so the indices 2, 1, 0, 2, 2 read back as 3, 2, 1, 3, 3.
    EXPECT_EQ(xs, (std::vector<float>{3, 2, 1, 3, 3}));
}

// These would read freed memory (ASan) if the bound-mesh cache kept a stale binding.
TEST(MeshDraw, GrowingOrReplacingArraysOfTheBoundMeshRebinds) {
    CurrentRecordingRenderer r;
    CIMesh m;
    m.createVertexArray(kClient);
    m.appendVertex(V(1, 0, 0));
    // This draw leaves m bound with the address its array has now, which the loop below makes
    // stale.
    m.draw(0, 1);
    for (int i = 2; i <= 1000; ++i) m.appendVertex(V((float)i, 0, 0));   // reallocates
    r->clearCalls();
    // m is still the same mesh, so comparing mesh pointers alone would skip the bind. Growing the
    // array has to end the old binding.
    m.draw(999, 1);
    ASSERT_EQ(r->draws.size(), 1u);
    ASSERT_EQ(r->draws[0].positions.size(), 1u);
    EXPECT_EQ(r->draws[0].positions[0].x, 1000);
    EXPECT_EQ(r->callsStartingWith("bind positions").size(), 1u);

    // setSize and a replaced array: rebinds too.
    m.draw(0, 1);
    // Resizing from 1000 to 5000 entries can move the storage just as appending does, so the
    // binding left by the last draw must go as well.
    m.setSize(5000);
    m.setVertex(4999, V(9, 9, 9));
    r->clearCalls();
    m.draw(4999, 1);
    EXPECT_EQ(r->draws.at(0).positions.at(0), V(9, 9, 9));
    m.createVertexArray(kStatic);   // frees the bound array and its object
    m.appendVertex(V(5, 5, 5));
    m.createBuffers();
    r->clearCalls();
    m.draw(0, 1);
    EXPECT_EQ(r->draws.at(0).positions.at(0), V(5, 5, 5));

    // Uploading indices of the bound mesh unbinds it first.
    m.createIndexArray(kStatic);
    m.appendIndex(0);
    m.createBuffers();
    m.draw(0, 1);
    r->clearCalls();
    m.appendIndex(0);
    // Afterwards no mesh is current, so the next draw binds everything afresh, the changed indices
    // included.
    m.updateBuffers(CIMeshUpdateIndices);
    EXPECT_EQ(CIBase::getCurrentMesh(), nullptr);
    EXPECT_EQ(r->calls.front(), "unbind positions 0");
}

TEST(MeshDraw, DeletingTheBoundMeshClearsTheCache) {
    CurrentRecordingRenderer r;
    // The mesh lives on the heap so that it can be deleted while it is still the bound one.
    CIMesh* m = new CIMesh();
    m->createVertexArray(kClient);
    m->appendVertex(V(1, 2, 3));
    m->draw(0, 1);
    ASSERT_EQ(CIBase::getCurrentMesh(), m);
    delete m;
    // The destructor has to reset the cached pointer. Otherwise it would dangle, and a later mesh
    // created at the same address would pass for already bound.
    EXPECT_EQ(CIBase::getCurrentMesh(), nullptr);
    CIBase::unbindCurrentMesh();   // must not reach the deleted mesh
    CIMesh other;
    other.createVertexArray(kClient);
    other.appendVertex(V(0, 0, 0));
    other.draw(0, 1);
    // One draw comes from the deleted mesh and one from the new mesh.
    EXPECT_EQ(r->draws.size(), 2u);
}

TEST(MeshGeometry, FlatAndSmoothNormals) {
    CurrentRecordingRenderer r;
    CIMesh flat;
    flat.createVertexArray(kStatic);
    addTriangles(flat, {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)});
    ASSERT_TRUE(flat.calculateNormals());
    // The normal follows the corner order: (1,0,0) x (0,1,0) = (0,0,1), so corners that run
    // counter-clockwise face the viewer.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(*flat.getNormal(i), V(0, 0, 1));

    CIMesh folded;
    folded.createVertexArray(kStatic);
    addTriangles(folded, kFolded);
    ASSERT_TRUE(folded.calculateSmoothNormals());
    // Equal positions share a number, given out in order of first appearance. Corners 3 and 4
    // repeat positions 1 and 0, and corner 5 gets the next free number, 3, not its own corner
    // number.
    EXPECT_EQ(folded.getSharedIndices(), (CIArray<int>{0, 1, 2, 1, 0, 3}));
    // The mean of the two face normals is (0, 0.5, 0.5) with length sqrt(0.5); normalised, both
    // parts become 0.5 / sqrt(0.5) = sqrt(0.5).
    const float h = std::sqrt(0.5f);
    // The shared edge averages (0,0,1) and (0,1,0); the others keep their face normal.
    expectNear(*folded.getNormal(0), V(0, h, h));
    expectNear(*folded.getNormal(1), V(0, h, h));
    expectNear(*folded.getNormal(3), V(0, h, h));
    expectNear(*folded.getNormal(2), V(0, 0, 1));
    expectNear(*folded.getNormal(5), V(0, 1, 0));
    // Positions within 0.0001 on every axis weld; 0.0002 apart do not.
    folded.setVertex(4, V(0.00005f, 0, 0));
    folded.setVertex(5, V(0, 0.0002f, 0));
    // Corner 4 is still welded to corner 0, while corner 5, now 0.0002 from the origin, keeps its
    // own number, so the list equals the one before the moves.
    folded.calculateSharedNormals();
    EXPECT_EQ(folded.getSharedIndices(), (CIArray<int>{0, 1, 2, 1, 0, 3}));
}

TEST(MeshGeometry, IndexedMeshesGetNormalsPerPosition) {
    CurrentRecordingRenderer r;
    CIMesh m;
    m.createVertexArray(kStatic);
    addTriangles(m, {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(0, 0, 1)});
    m.createIndexArray(kStatic);
    // The indices spell out the same two folded triangles with four stored positions in place of
    // six.
    for (unsigned int i : {0u, 1u, 2u, 1u, 0u, 3u}) m.appendIndex(i);

    // A flat normal belongs to one triangle, but positions 0 and 1 are used by both, so one stored
    // normal could not serve the two faces. The refusal returns false and adds no array.
    testsupport::Captured log = testsupport::captureOutput([&] { EXPECT_FALSE(m.calculateNormals()); });
    EXPECT_EQ(log.out, "[Mesh] Flat normals refused: the mesh is indexed\n");
    EXPECT_FALSE(m.hasNormalArray());

    ASSERT_TRUE(m.calculateSmoothNormals());
    ASSERT_EQ(m.getStorage()->getNormalCount(), 4);   // one per position, not per index
    const float h = std::sqrt(0.5f);
    expectNear(*m.getNormal(0, true), V(0, h, h));
    expectNear(*m.getNormal(2, true), V(0, 0, 1));
    expectNear(*m.getNormal(3, true), V(0, 1, 0));
    expectNear(*m.getNormal(5), V(0, 1, 0));   // drawn vertex 5 is position 3
}

TEST(MeshGeometry, TangentsAndDegenerateTriangles) {
    CurrentRecordingRenderer r;
    CIMesh m;
    m.createVertexArray(kStatic);
    m.appendUVArray(kStatic);
    // The second triangle has all its corners on the x axis and therefore no area.
    addTriangles(m, {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(0, 0, 0), V(1, 0, 0), V(2, 0, 0)});
    // First triangle: v grows along y. Second: all v equal (degenerate).
    for (float v : {0.0f, 0.0f, 1.0f, 0.5f, 0.5f, 0.5f}) m.appendUV(0, CIPoint<float>(0, v));
    ASSERT_TRUE(m.calculateTangents());
    // t = (t1 - t2)(p0 - p2) - (t0 - t2)(p1 - p2) = (-1)(0,-1,0) - (-1)(1,-1,0) = (1,0,0) -> -(1,0,0)
    for (int i = 0; i < 3; ++i) expectNear(*m.getTangent(i), V(-1, 0, 0));
    for (int i = 3; i < 6; ++i) {
        const V t = *m.getTangent(i);
        EXPECT_FALSE(std::isnan(t.x) || std::isnan(t.y) || std::isnan(t.z));
        EXPECT_EQ(t, V());
        // -0.0 compares equal to 0.0, so the comparison above would not notice it. The tangent is
        // negated at the end, and a plain negation of zero would give -0.0.
        EXPECT_FALSE(std::signbit(t.x));
    }
    // Degenerate faces also give zero flat normals, not NaN.
    CIMesh line;
    line.createVertexArray(kStatic);
    addTriangles(line, {V(0, 0, 0), V(1, 0, 0), V(2, 0, 0)});
    // The corners lie on one line, so the cross product of the edges is zero and has no direction
    // to normalise.
    line.calculateNormals();
    EXPECT_EQ(*line.getNormal(0), V());
}

TEST(MeshGeometry, SubdividedTetrahedronIsClosedWithCatmullClarkPoints) {
    CurrentRecordingRenderer r;
    // These are four alternate corners of a cube, which form a regular tetrahedron around the
    // origin.
    const V a(1, 1, 1), b(1, -1, -1), c(-1, 1, -1), d(-1, -1, 1);
    CIMesh tet;
    tet.createVertexArray(kStatic);
    // Each of the six edges occurs in two faces, once in each direction, so the surface is closed
    // and evenly wound before it is subdivided.
    addTriangles(tet, {a, b, c, a, c, d, a, d, b, b, d, c});
    // The result is a new mesh that belongs to the caller, which is why the test deletes it at the
    // end.
    CIMesh* out = tet.subdivide(0);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->getVertexCount(), 4 * 3 * 2 * 3);

    // Every edge of the new surface belongs to exactly two triangles (no holes, no overlaps).
    auto key = [](const V& v) { return std::to_string(std::lround(v.x * 1e4)) + "," +
                                       std::to_string(std::lround(v.y * 1e4)) + "," +
                                       std::to_string(std::lround(v.z * 1e4)); };
    // The keys round to four decimals, because one point computed from two different faces may
    // differ in its last bits and would otherwise count as two.
    std::map<std::pair<std::string, std::string>, int> edges;
    for (int t = 0; t < out->getVertexCount(); t += 3)
        for (int k = 0; k < 3; ++k) {
            std::string p = key(*out->getVertex(t + k)), q = key(*out->getVertex(t + (k + 1) % 3));
            // Neighbouring triangles run along a shared edge in opposite directions. Ordering the
            // two ends gives both the same map entry.
            if (q < p) std::swap(p, q);
            ++edges[{p, q}];
        }
    for (const auto& e : edges) EXPECT_EQ(e.second, 2) << e.first.first << " - " << e.first.second;

    // By hand for corner a: n = 3 faces, m = 3 edges; face points average three corners,
    // the edge midpoints average two. V = 0*a + (1/9) sum(F) + (2/9) sum(mid).
    const V fABC = (a + b + c) / 3.0f, fACD = (a + c + d) / 3.0f, fADB = (a + d + b) / 3.0f;
    const V mids = (a + b) / 2.0f + (a + c) / 2.0f + (a + d) / 2.0f;
    // The weights add up to 3 / 9 + 6 / 9 = 1. The face points sum to (1/3, 1/3, 1/3) and the
    // midpoints to (1, 1, 1), so the moved corner is 7/27 on each axis, pulled in from 1.
    const V va = (fABC + fACD + fADB) * (1.0f / 9.0f) + mids * (2.0f / 9.0f);
    // Edge point of a-b: (a + b + fABC + fADB) / 4.
    const V eab = (a + b + fABC + fADB) / 4.0f;
    // The points are searched for in the whole mesh, so the test does not depend on the order of
    // the new triangles. The edge point searched for is (2/3, 0, 0).
    bool foundVertex = false, foundEdge = false;
    for (int i = 0; i < out->getVertexCount(); ++i) {
        const V p = *out->getVertex(i);
        foundVertex |= (p - va).length() < 1e-5f;
        foundEdge |= (p - eab).length() < 1e-5f;
    }
    EXPECT_TRUE(foundVertex);
    EXPECT_TRUE(foundEdge);
    EXPECT_EQ(edges.size(), 36u);   // 24 triangles * 3 edges / 2
    delete out;
}
