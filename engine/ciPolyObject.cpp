// Poly objects: mesh ranges, triangle cursors, boxes, baking and ray tests; the
// triangle and scene poly-object iterators.
#include "ciPolyObject.h"

#include <algorithm>
#include <vector>

#include "ciLog.h"
#include "ciMesh.h"
#include "ciSceneManager.h"
#include "ciSkinCluster.h"
#include "ciTransform.h"
#include "mtMaterial.h"

namespace core {

// Applies a stretch of a mesh to drawing, boxes, baking and ray tests. A start and a length choose
// places in the mesh, which are clipped to its current vertex count; the geometry code then maps
// each place through the storage's convertIndex and skips those without a position. The box is
// kept in the mesh's own space and rebuilt on demand after setMeshRange. The built-in triangle
// walk begins with triangleIterator and moves with nextTriangle, while the iterator classes hold a
// place of their own.
typedef CIVertex<float> V;

namespace {

// Index i of the range mapped to a position index, or -1 outside the positions.
int positionIndex(CIMeshStorage* s, int i, int positions) {
    const int idx = s->convertIndex(i);
    return (idx >= 0 && idx < positions) ? idx : -1;
}

}  // namespace

CIPolyObject::CIPolyObject(CITransform* t)
    : CIObject(t), triangleCursor(0), boxValid(false), collisionLayer(0), meshStart(0),
      meshLength(-1), material(nullptr), mesh(nullptr), skinCluster(nullptr) {
    // Scene walks reach the object from here on, before it has a mesh or material, so they must
    // cope with both being null.
    CISceneManager::addPolyObject(this);
}

CIPolyObject::~CIPolyObject() { CISceneManager::removePolyObject(this); }

void CIPolyObject::performDraw() {
    if (!mesh) return;
    if (material) material->bind();
    if (skinCluster) {
        skinCluster->update(this);
        skinCluster->bind();
    }
    const int length = getMeshLength();
    // An empty range skips only the draw call: a skin cluster bound above still has to be unbound.
    if (length > 0) mesh->draw(clippedStart(), length);
    if (skinCluster) skinCluster->unbind();
}

void CIPolyObject::setSkinCluster(CISkinCluster* s) {
    skinCluster = s;
    // Pass names go to the material present at this moment; without one the cluster is stored and
    // nothing is appended.
    if (!s || !material) return;
    for (int i = 0; i < s->getMaterialPassCount(); ++i) material->appendPassName(s->getMaterialPass(i));
}

void CIPolyObject::setMesh(CIMesh* m, int start, int length) {
    mesh = m;
    setMeshRange(start, length);
}

void CIPolyObject::setMeshRange(int start, int length) {
    // A length of -1 means "up to the end of the mesh", so only values below it are refused. A
    // refused range becomes 0 and -1.
    if (start < 0 || length < -1) {
        CILog::getDefaultLog()->info() << "[CIPolyObject] Mesh range " << start << " " << length
                                       << " refused: the whole mesh is used" << CILog::endl;
        start = 0;
        length = -1;
    }
    // Stored unclipped: the getters clip on each call, so the range follows a mesh whose vertex
    // count changes.
    meshStart = start;
    meshLength = length;
    boxValid = false;
}

int CIPolyObject::getMeshEnd() const {
    if (!mesh) return 0;
    const int count = mesh->getVertexCount(false);
    if (meshLength < 0) return count;
    // The sum is made in 64 bits because a large start plus a large length can overflow an int.
    // With start 6, length 12 and 15 vertices the end is min(18, 15) = 15.
    return (int)std::min<long long>((long long)meshStart + meshLength, count);
}

int CIPolyObject::clippedStart() const {
    if (!mesh) return 0;
    // A start beyond the mesh becomes its vertex count, which makes the range empty rather than
    // invalid.
    return std::min(meshStart, mesh->getVertexCount(false));
}

int CIPolyObject::getMeshLength() const {
    if (!mesh) return 0;
    return std::max(0, getMeshEnd() - clippedStart());
}

bool CIPolyObject::getTrianglePositions(int i, V& a, V& b, V& c) const {
    // The place i counts from the start of the mesh, not of the range, and only the range's end is
    // checked. On failure a, b and c keep their values.
    if (!mesh || i < 0 || i + 2 >= getMeshEnd()) return false;
    CIMeshStorage* s = mesh->getStorage();
    if (!s->hasVertexArray()) return false;
    const int n = s->getVertexCount();
    const int i0 = positionIndex(s, i, n), i1 = positionIndex(s, i + 1, n), i2 = positionIndex(s, i + 2, n);
    if (i0 < 0 || i1 < 0 || i2 < 0) return false;
    a = *s->getVertex(i0, true);
    b = *s->getVertex(i1, true);
    c = *s->getVertex(i2, true);
    return true;
}

void CIPolyObject::triangleIterator() {
    triangleCursor = clippedStart();
    fillCurrentTriangle();
}

void CIPolyObject::nextTriangle() {
    triangleCursor += 3;
    fillCurrentTriangle();
}

bool CIPolyObject::hasMoreTriangles() const { return triangleCursor + 2 >= getMeshEnd(); }

void CIPolyObject::fillCurrentTriangle() {
    // Past the end the last triangle stays in currentTriangle.
    if (!mesh || triangleCursor + 2 >= getMeshEnd()) return;
    CIMeshStorage* s = mesh->getStorage();
    const int positions = s->hasVertexArray() ? s->getVertexCount() : 0;
    const int normals = s->hasNormalArray() ? s->getNormalCount() : 0;
    const int tangents = s->hasTangentArray() ? s->getTangentCount() : 0;
    const int uvs = s->hasUVArray() ? s->getUVCount() : 0;
    for (int k = 0; k < 3; ++k) {
        const int idx = s->convertIndex(triangleCursor + k);
        // Each attribute is checked against its own count, since the arrays may be absent or
        // shorter than the positions. An attribute without data for this corner is left as it was.
        if (idx < 0) continue;
        if (idx < positions) currentTriangle.position[k] = CIVertex4<float>(*s->getVertex(idx, true), 1);
        if (idx < normals) currentTriangle.normal[k] = *s->getNormal(idx, true);
        if (idx < uvs) currentTriangle.uv[k] = *s->getUV(0, idx, true);
        if (idx < tangents) currentTriangle.tangent[k] = *s->getTangent(idx, true);
    }
}

// The caller owns the new iterator, which refers to this object and must not be used after it.
CITriangleIterator* CIPolyObject::getTriangleIterator() { return new CITriangleIterator(this); }

void CIPolyObject::updateBoundingBox() {
    // Set before the early returns, so that a missing mesh or vertex array also counts as done and
    // is not examined on every request.
    boxValid = true;
    boundingBox = CIBox<float>();
    if (!mesh) return;
    CIMeshStorage* s = mesh->getStorage();
    if (!s->hasVertexArray()) return;
    const int n = s->getVertexCount();
    bool first = true;
    for (int i = clippedStart(), end = getMeshEnd(); i < end; ++i) {
        const int idx = positionIndex(s, i, n);
        if (idx < 0) continue;
        const V& v = *s->getVertex(idx, true);
        // The first usable vertex seeds both corners. Starting from the default box could wrongly
        // include a point that is not in the mesh.
        if (first) {
            boundingBox.minimum = boundingBox.maximum = v;
            first = false;
            continue;
        }
        boundingBox.minimum = V(std::min(boundingBox.minimum.x, v.x), std::min(boundingBox.minimum.y, v.y),
                                std::min(boundingBox.minimum.z, v.z));
        boundingBox.maximum = V(std::max(boundingBox.maximum.x, v.x), std::max(boundingBox.maximum.y, v.y),
                                std::max(boundingBox.maximum.z, v.z));
    }
}

CIBox<float> CIPolyObject::getBoundingBox() {
    if (!boxValid) updateBoundingBox();
    // Only a copy is transformed, so the stored box stays valid when the transform moves.
    CIBox<float> box = boundingBox;
    if (transform) transform->transformBox(box);
    return box;
}

// Moves the range's vertices into world space and hangs the object under the scene's root. The
// mesh is changed in place, so other users of the same vertices see the move too.
void CIPolyObject::bakeTransforms() {
    if (!transform || !mesh) return;
    CITransform* root = CISceneManager::getSceneTransform();
    if (transform == root) return;
    const CIMatrix4f w = transform->getWorldMatrix();
    if (!w.isIdentity()) {
        CIMeshStorage* s = mesh->getStorage();
        const int n = s->hasVertexArray() ? s->getVertexCount() : 0;
        const int normals = s->hasNormalArray() ? s->getNormalCount() : 0;
        const int tangents = s->hasTangentArray() ? s->getTangentCount() : 0;
        // An indexed range names shared vertices many times: each moves once.
        std::vector<char> referenced((size_t)n, 0);
        for (int i = clippedStart(), end = getMeshEnd(); i < end; ++i) {
            const int idx = positionIndex(s, i, n);
            if (idx >= 0) referenced[(size_t)idx] = 1;
        }
        // Columns of the linear part; its cofactor matrix has the columns b x c,
        // c x a, a x b, which is the inverse transpose times the determinant.
        const V a(w.m[0], w.m[1], w.m[2]), b(w.m[4], w.m[5], w.m[6]), c(w.m[8], w.m[9], w.m[10]);
        // For a scale of 2 along x, a = (2,0,0) gives bc = (1,0,0), ca = (0,2,0) and ab = (0,0,2).
        // A normal (1,1,0) becomes (1,2,0) before normalizing, as the inverse transpose would
        // direct it, but without dividing by the determinant.
        const V bc = b.cross(c), ca = c.cross(a), ab = a.cross(b);
        // A mirroring matrix has a negative determinant, which would turn the cofactor normals
        // round; the sign turns them back.
        const float sign = a.dot(bc) < 0 ? -1.0f : 1.0f;
        for (int idx = 0; idx < n; ++idx) {
            if (!referenced[(size_t)idx]) continue;
            w.transformAffine(*s->getVertex(idx, true));
            if (idx < normals) {
                V& nv = *s->getNormal(idx, true);
                nv = (bc * nv.x + ca * nv.y + ab * nv.z) * sign;
                nv.normalize();
            }
            if (idx < tangents) {
                V& tv = *s->getTangent(idx, true);
                // Tangents lie along the surface and follow the linear part itself, unlike
                // normals.
                tv = a * tv.x + b * tv.y + c * tv.z;
                tv.normalize();
            }
        }
    }
    // Done for an identity matrix as well. The object keeps its place as long as the root's own
    // world matrix is the identity.
    setTransform(root);
    updateBoundingBox();
    mesh->updateBuffers(CIMeshUpdateAll);
}

// Finds the nearest hit among the range's triangles. The object's transform is not applied, so the
// ray has to be in the mesh's space, and so are the results. On a miss point and normal hold
// default values.
bool CIPolyObject::raytrace(const CIRay& ray, V& point, V* normal) {
    point = V();
    if (normal) *normal = V();
    if (!mesh) return false;
    CIMeshStorage* s = mesh->getStorage();
    if (!s->hasVertexArray()) return false;
    const int n = s->getVertexCount();
    bool found = false;
    CIIntersectionTest::CIRayTriangleIntersection best, rec;
    int bestIdx[3] = {0, 0, 0};
    for (int i = clippedStart(), end = getMeshEnd(); i + 2 < end; i += 3) {
        const int i0 = positionIndex(s, i, n), i1 = positionIndex(s, i + 1, n), i2 = positionIndex(s, i + 2, n);
        if (i0 < 0 || i1 < 0 || i2 < 0) continue;
        if (!CIIntersectionTest::rayTriangle(*s->getVertex(i0, true), *s->getVertex(i1, true),
                                             *s->getVertex(i2, true), ray, false, &rec))
            continue;
        // On equal distances the earlier triangle stays.
        if (found && !(rec.distance < best.distance)) continue;
        found = true;
        best = rec;
        bestIdx[0] = i0;
        bestIdx[1] = i1;
        bestIdx[2] = i2;
    }
    if (!found) return false;
    const V& v0 = *s->getVertex(bestIdx[0], true);
    const V& v1 = *s->getVertex(bestIdx[1], true);
    const V& v2 = *s->getVertex(bestIdx[2], true);
    // The weights blend the corners: 0.5, 0.25 and 0.25 on (0,0,0), (4,0,0) and (0,4,0) give
    // (1,1,0).
    point = v0 * best.weight0 + v1 * best.weight1 + v2 * best.weight2;
    if (normal) {
        const int normals = s->hasNormalArray() ? s->getNormalCount() : 0;
        // Vertex normals are blended only if all three corners have one; otherwise the face normal
        // from two edges is used.
        if (bestIdx[0] < normals && bestIdx[1] < normals && bestIdx[2] < normals) {
            *normal = *s->getNormal(bestIdx[0], true) * best.weight0 +
                      *s->getNormal(bestIdx[1], true) * best.weight1 +
                      *s->getNormal(bestIdx[2], true) * best.weight2;
        } else {
            *normal = (v1 - v0).cross(v2 - v0);
        }
        normal->normalize();
    }
    return true;
}

// A miss returns the default point, so a caller who must tell it from a hit needs the bool
// overload.
V CIPolyObject::raytrace(const CIRay& ray, V* normal) {
    V point;
    raytrace(ray, point, normal);
    return point;
}

// --- CITriangleIterator ---

CITriangleIterator::CITriangleIterator(CIPolyObject* o) : object(o), index(0), start(0), end(0) {
    reset();
}

void CITriangleIterator::reset() {
    // The bounds are a snapshot: after a change of the object's range or mesh, reset must run
    // again. Without a mesh both are 0.
    start = object ? std::min(object->getMeshStart(), object->getMeshEnd()) : 0;
    end = object ? object->getMeshEnd() : 0;
    index = start;
}

V CITriangleIterator::getVertex(int k) const {
    V a[3];
    if (k < 0 || k > 2 || !object || !object->getTrianglePositions(index, a[0], a[1], a[2])) return V();
    return a[k];
}

V CITriangleIterator::getNormal(int k) const {
    if (k < 0 || k > 2 || !object || !object->getMesh() || index + k >= end) return V();
    CIMeshStorage* s = object->getMesh()->getStorage();
    if (!s->hasNormalArray()) return V();
    const int idx = s->convertIndex(index + k);
    if (idx < 0 || idx >= s->getNormalCount()) return V();
    return *s->getNormal(idx, true);
}

// --- CIScenePolyObjectIterator ---

CIScenePolyObjectIterator::CIScenePolyObjectIterator(CIVertex<float> position) : index(0) {
    reset(position);
}

// The position has no influence: objects come in the scene manager's order.
void CIScenePolyObjectIterator::reset(CIVertex<float>) {
    index = 0;
    current = CISceneManager::numPolyObjects() > 0 ? CISceneManager::getPolyObject(0) : nullptr;
}

CIPolyObject* CIScenePolyObjectIterator::next() {
    ++index;
    // Null once the list is exhausted, so isDone has to be checked before the object is used.
    current = index < CISceneManager::numPolyObjects() ? CISceneManager::getPolyObject(index) : nullptr;
    return current;
}

bool CIScenePolyObjectIterator::isDone() { return index >= CISceneManager::numPolyObjects(); }

}  // namespace core
