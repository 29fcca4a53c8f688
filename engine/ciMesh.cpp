// CIMesh: forwarding to the storage, drawing through the current renderer, and
// the geometry operations (normals, welding, tangents, subdivision).
#include "ciMesh.h"

#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "ciLog.h"
#include "ciRenderer.h"
#include "ciSceneManager.h"
#include "ciStream.h"
#include "foCoreMesh.h"
#include "foOBJ.h"

namespace core {

namespace {

typedef CIVertex<float> Vec;

// Unit vector, or zero when the length is zero or not finite (never NaN).
Vec safeNormalized(const Vec& v) {
    // Written as a negated comparison so that a NaN length is caught as well as zero. Components
    // near 1e20 overflow when squared, and the infinite length also gives the zero vector.
    const float l = v.length();
    if (!(l > 0) || !std::isfinite(l)) return Vec();
    const Vec n = v / l;
    if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z)) return Vec();
    return n;
}

// For (0,0,0), (1,0,0), (0,1,0) the result is (0,0,1), so the corner order decides the side.
// Corners on one line, or two equal corners, give the zero vector.
Vec faceNormal(const Vec& p0, const Vec& p1, const Vec& p2) {
    return safeNormalized((p1 - p0).cross(p2 - p0));
}

// Groups points into distinct positions: each point takes the lowest-numbered earlier
// distinct position that `match` accepts, else becomes a new one. A grid of cells of
// at least the match distance keeps this near linear.
template <class Match>
std::vector<int> weld(const std::vector<Vec>& points, float cell, Match match,
                      std::vector<Vec>& distinct) {
    // Integer cell coordinates of a grid cube. Hash collisions do no harm, since the map still
    // compares all three numbers.
    struct Key {
        int64_t x, y, z;
        bool operator==(const Key& k) const { return x == k.x && y == k.y && z == k.z; }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return (size_t)((uint64_t)k.x * 73856093u ^ (uint64_t)k.y * 19349663u ^ (uint64_t)k.z * 83492791u);
        }
    };
    // The clamp keeps the conversion to int64_t defined for huge coordinates. Values that are not
    // finite go to one far cell, chosen so that stepping to its neighbours cannot overflow.
    auto coord = [cell](float v) -> int64_t {
        if (!std::isfinite(v)) return INT64_MIN / 2;
        double c = std::floor((double)v / cell);
        if (c > 1e15) c = 1e15;
        if (c < -1e15) c = -1e15;
        return (int64_t)c;
    };
    std::unordered_map<Key, std::vector<int>, KeyHash> grid;
    std::vector<int> ids(points.size());
    distinct.clear();
    for (size_t i = 0; i < points.size(); ++i) {
        const Vec& p = points[i];
        const Key k{coord(p.x), coord(p.y), coord(p.z)};
        int found = -1;
        // Two matching points can lie on both sides of a cell border: with cells of 0.01, 0.0099
        // is in cell 0 and 0.0101 in cell 1. Looking one cell each way on every axis finds such
        // pairs, provided the cell is no smaller than the match distance.
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dz = -1; dz <= 1; ++dz) {
                    auto it = grid.find(Key{k.x + dx, k.y + dy, k.z + dz});
                    if (it == grid.end()) continue;
                    // The id test comes first to spare calls of match, and it makes the lowest id
                    // win whatever order the cells are visited in.
                    for (int id : it->second)
                        if ((found < 0 || id < found) && match(distinct[id], p)) found = id;
                }
        // Only distinct positions enter the grid, so later points are compared with these and not
        // with points that were merged. With a distance of 0.01, 0 and 0.008 merge, but 0.016
        // starts a new position because it is measured from 0. A point with a NaN coordinate
        // matches nothing and becomes its own position.
        if (found < 0) {
            found = (int)distinct.size();
            distinct.push_back(p);
            grid[k].push_back(found);
        }
        ids[i] = found;
    }
    return ids;
}

}  // namespace

CIMesh::CIMesh(CIPrimitiveMode mode) : mode(mode), storage(nullptr) {}

// The storage must be null before the load starts, because getStorage() creates it on first need.
CIMesh::CIMesh(const String& path) : mode(CIPrimitiveTriangles), storage(nullptr) {
    loadFromFile(path, true);
}

// The binding goes first, so CIBase keeps no pointer to a dead mesh. Buffers are deleted before
// the arrays they are reached through. The test on storage matters because deleteBuffers() and
// clearData() would otherwise create a storage just to empty it.
CIMesh::~CIMesh() {
    releaseBinding();
    if (storage) {
        deleteBuffers();
        clearData();
        delete storage;
    }
}

// draw() leaves the mesh bound for the next draw, so whatever replaces, resizes or frees an array
// calls this first. It does nothing when another mesh is current.
void CIMesh::releaseBinding() {
    if (CIBase::getCurrentMesh() == this) CIBase::unbindCurrentMesh();
}

// Creates the storage on the first call, which needs a current renderer. The mesh owns the result
// and deletes it in init() or the destructor.
CIMeshStorage* CIMesh::getStorage() {
    if (!storage) storage = CIBase::currentRenderer->getMeshStorage();
    return storage;
}

// Brings the mesh back to an empty triangle list, whatever mode it was constructed with. The
// shared groups are cleared too, since calculateSmoothNormals() would reuse them for new geometry
// with the same vertex count.
void CIMesh::init() {
    releaseBinding();
    if (storage) {
        deleteBuffers();
        clearData();
        delete storage;
        storage = nullptr;
    }
    mode = CIPrimitiveTriangles;
    sharedIndices.clear();
}

CIMesh* CIMesh::createIndexedMesh(float) {
    init();
    return this;
}

// Neither call tells CIBase which mesh is current; draw() and drawAndUnbind() keep that record.
void CIMesh::bind() { getStorage()->bind(); }
void CIMesh::unbind() { getStorage()->unbind(); }

// Creating an array can free the one it replaces, so a bound mesh is released before the change.
// The same holds for the other create, delete and resize calls below.
void CIMesh::createVertexArray(UpdateMode m) { releaseBinding(); getStorage()->createVertexArray(m); }
void CIMesh::createNormalArray(UpdateMode m) { releaseBinding(); getStorage()->createNormalArray(m); }
void CIMesh::createTangentArray(UpdateMode m) { releaseBinding(); getStorage()->createTangentArray(m); }
void CIMesh::createIndexArray(UpdateMode m) { releaseBinding(); getStorage()->createIndexArray(m); }
void CIMesh::createColorArray(UpdateMode m) { releaseBinding(); getStorage()->createColorArray(m); }
void CIMesh::appendUVArray(UpdateMode m) { releaseBinding(); getStorage()->appendUVArray(m); }
void CIMesh::appendAttributeArray(CIVertexbuffer* b) { releaseBinding(); getStorage()->appendAttributeArray(b); }
void CIMesh::deleteVertexArray() { releaseBinding(); getStorage()->deleteVertexArray(); }
void CIMesh::deleteNormalArray() { releaseBinding(); getStorage()->deleteNormalArray(); }
void CIMesh::deleteTangentArray() { releaseBinding(); getStorage()->deleteTangentArray(); }
void CIMesh::deleteUVArray(int i) { releaseBinding(); getStorage()->deleteUVArray(i); }
void CIMesh::deleteIndexArray() { releaseBinding(); getStorage()->deleteIndexArray(); }
void CIMesh::deleteColorArray() { releaseBinding(); getStorage()->deleteColorArray(); }
void CIMesh::setSize(int n) { releaseBinding(); getStorage()->setSize(n); }

// The setters overwrite an existing element in place, so the binding can stay. A change reaches an
// already created buffer only through updateBuffers().
void CIMesh::setVertex(int i, CIVertex<float> v) { getStorage()->setVertex(i, v); }
void CIMesh::setNormal(int i, CIVertex<float> v) { getStorage()->setNormal(i, v); }
void CIMesh::setTangent(int i, CIVertex<float> v) { getStorage()->setTangent(i, v); }
void CIMesh::setUV(int a, int i, CIPoint<float> uv) { getStorage()->setUV(a, i, uv); }
void CIMesh::setIndex(int i, unsigned int index) { getStorage()->setIndex(i, index); }
void CIMesh::setColor(int i, CIColorChannels4f c) { getStorage()->setColor(i, c); }

// Appending may move an array that the renderer reads from memory.
void CIMesh::appendVertex(CIVertex<float> v) { releaseBinding(); getStorage()->appendVertex(v); }
void CIMesh::appendNormal(CIVertex<float> v) { releaseBinding(); getStorage()->appendNormal(v); }
void CIMesh::appendTangent(CIVertex<float> v) { releaseBinding(); getStorage()->appendTangent(v); }
void CIMesh::appendUV(int a, CIPoint<float> uv) { releaseBinding(); getStorage()->appendUV(a, uv); }
void CIMesh::appendIndex(unsigned int index) { releaseBinding(); getStorage()->appendIndex(index); }
void CIMesh::appendColor(CIColorChannels4f c) { releaseBinding(); getStorage()->appendColor(c); }

// With raw false, i counts drawn vertices and goes through the index array; with raw true it is
// the place in the stored array. Loops up to getVertexCount(false) need the first form.
CIVertex<float>* CIMesh::getVertex(int i, bool raw) { return getStorage()->getVertex(i, raw); }
CIVertex<float>* CIMesh::getNormal(int i, bool raw) { return getStorage()->getNormal(i, raw); }
CIVertex<float>* CIMesh::getTangent(int i, bool raw) { return getStorage()->getTangent(i, raw); }
CIPoint<float>* CIMesh::getUV(int a, int i, bool raw) { return getStorage()->getUV(a, i, raw); }
unsigned int CIMesh::getIndex(int i) { return getStorage()->getIndex(i); }
CIColorChannels4f* CIMesh::getColor(int i) { return getStorage()->getColor(i); }
int CIMesh::convertIndex(int i) { return getStorage()->convertIndex(i); }
bool CIMesh::hasVertexArray() { return getStorage()->hasVertexArray(); }
bool CIMesh::hasNormalArray() { return getStorage()->hasNormalArray(); }
bool CIMesh::hasTangentArray() { return getStorage()->hasTangentArray(); }
bool CIMesh::hasUVArray() { return getStorage()->hasUVArray(); }
bool CIMesh::hasIndexArray() { return getStorage()->hasIndexArray(); }
bool CIMesh::hasColorArray() { return getStorage()->hasColorArray(); }
bool CIMesh::hasAttributeArray(const String& name) { return getStorage()->hasAttributeArray(name); }
int CIMesh::numUVArrays() { return getStorage()->numUVArrays(); }
int CIMesh::numAttributeArrays() { return getStorage()->numAttributeArrays(); }

// An index update drops the current binding, so the next draw() binds afresh. Updates of the other
// arrays leave the mesh bound.
void CIMesh::updateBuffers(unsigned int mask) {
    CIMeshStorage* s = getStorage();
    if ((mask & CIMeshUpdateIndices) && s->hasIndexArray()) releaseBinding();
    s->updateBuffers(mask);
}

void CIMesh::deleteBuffers() {
    releaseBinding();
    getStorage()->deleteBuffers();
}

// raw counts stored positions, otherwise the drawn vertices are counted. A quad of 4 positions and
// 6 indices gives 4 and 6.
int CIMesh::getVertexCount(bool raw) {
    CIMeshStorage* s = getStorage();
    if (!raw && s->hasIndexArray()) return s->getIndexCount();
    return s->hasVertexArray() ? s->getVertexCount() : 0;
}

// The scene manager hands out its counter by reference, and each call adds the number of stored
// positions to it. Indices do not enter the sum.
int CIMesh::createBuffers() {
    CIMeshStorage* s = getStorage();
    if (s->hasIndexArray()) releaseBinding();
    s->createBuffers();
    const int count = getVertexCount(true);
    CISceneManager::getVertexCount() += count;
    return count;
}

// Repeated draws of one mesh skip the binding work. On a change of mesh, the old one is unbound
// before the new one binds, so the old arrays do not stay active under the new mesh.
void CIMesh::draw(int start, int count) {
    if (CIBase::getCurrentMesh() != this) {
        CIBase::unbindCurrentMesh();
        bind();
        CIBase::setCurrentMesh(this);
    }
    drawElements(start, count);
}

// Does no binding itself, so the mesh must already be bound. A negative count is replaced by the
// number of drawn vertices, which for an indexed mesh is the index count.
void CIMesh::drawElements(int start, int count) {
    if (count < 0) count = getVertexCount(false);
    CIBase::currentRenderer->drawMesh(this, start, count);
}

// The record in CIBase has to be cleared along with the unbind, or the next draw() of this mesh
// would skip its bind.
void CIMesh::drawAndUnbind(int start, int count) {
    draw(start, count);
    unbind();
    CIBase::setCurrentMesh(nullptr);
}

// Empties the typed arrays and the UV arrays, the latter from the last to the first. Attribute
// arrays stay with the storage.
void CIMesh::clearData() {
    releaseBinding();
    CIMeshStorage* s = getStorage();
    s->deleteVertexArray();
    s->deleteNormalArray();
    s->deleteTangentArray();
    s->deleteColorArray();
    s->deleteIndexArray();
    while (s->numUVArrays() > 0) s->deleteUVArray(s->numUVArrays() - 1);
}

bool CIMesh::loadFromFile(const String& path, bool create) {
    const String file = CIFileSystem::parseFilename(path);
    // The extension is lower-cased, so "OBJ" and "obj" take the same path. compare() returns true
    // for equal strings, unlike strcmp().
    const String ext = CIFileSystem::extractFileExt(file).lowerCase();
    bool ok = false;
    if (ext.compare("coremesh"))
        ok = loadMeshFromFile(this, file);
    else if (ext.compare("obj"))
        ok = loadMeshFromOBJ(this, file);
    else
        CILog::getDefaultLog()->info() << "[Mesh] Unknown mesh file type: " << file << CILog::endl;
    if (!ok) return false;
    // Tangents are made before the buffers so that createBuffers() includes them. The result is
    // ignored on purpose of loading: a mesh without UVs still counts as loaded.
    if (!hasAttributeArray(String("tangents")) && !hasIndexArray()) calculateTangents();
    if (create) createBuffers();
    return true;
}

// Gives all three corners of a triangle its face normal. An indexed mesh is refused because one
// stored position may serve several triangles and has room for only one normal. One or two
// vertices left over after the last full triangle get no normal.
bool CIMesh::calculateNormals() {
    if (!hasVertexArray()) return false;
    if (hasIndexArray()) {
        CILog::getDefaultLog()->info() << "[Mesh] Flat normals refused: the mesh is indexed"
                                       << CILog::endl;
        return false;
    }
    const int n = getVertexCount(false);
    // An existing array is overwritten in place and must already hold n entries; a new one starts
    // empty and is filled by appending.
    const bool write = hasNormalArray();
    if (!write) createNormalArray(CIVertexbuffer::StaticDraw);
    for (int i = 0; i + 2 < n; i += 3) {
        const Vec nn = faceNormal(*getVertex(i), *getVertex(i + 1), *getVertex(i + 2));
        for (int k = 0; k < 3; ++k) {
            if (write) setNormal(i + k, nn);
            else appendNormal(nn);
        }
    }
    return true;
}

// Computes no normals, only the groups: sharedIndices[i] is the number of the distinct position of
// drawn vertex i. Without a vertex array the list becomes empty.
void CIMesh::calculateSharedNormals() {
    const int n = hasVertexArray() ? getVertexCount(false) : 0;
    std::vector<Vec> points((size_t)n);
    for (int i = 0; i < n; ++i) points[(size_t)i] = *getVertex(i);
    std::vector<Vec> distinct;
    const float tol = 0.0001f;
    // The tolerance applies to each axis separately and doubles as the cell size, which is the
    // smallest that weld() allows.
    std::vector<int> ids = weld(points, tol, [tol](const Vec& a, const Vec& b) {
        return std::fabs(a.x - b.x) < tol && std::fabs(a.y - b.y) < tol && std::fabs(a.z - b.z) < tol;
    }, distinct);
    sharedIndices.assign(ids.begin(), ids.end());
}

// Sums the face normals around each distinct position and normalizes the sums. Vertices at one
// place then shade alike even if they are stored separately, as along a UV seam.
bool CIMesh::calculateSmoothNormals() {
    if (!hasVertexArray()) return false;
    const int n = getVertexCount(false);
    // The groups are rebuilt only when their number differs from n. Moving vertices without
    // changing their count keeps the old groups until calculateSharedNormals() is called.
    if (sharedIndices.count() != n) calculateSharedNormals();
    int distinctCount = 0;
    for (int id : sharedIndices)
        if (id + 1 > distinctCount) distinctCount = id + 1;
    std::vector<Vec> sums((size_t)distinctCount);
    // Face normals have unit length, so a large triangle counts no more than a small one. Normals
    // (1,0,0), (0,1,0) and (0,0,1) meeting in a corner give about 0.577 on each axis.
    for (int i = 0; i + 2 < n; i += 3) {
        const Vec nn = faceNormal(*getVertex(i), *getVertex(i + 1), *getVertex(i + 2));
        for (int k = 0; k < 3; ++k) sums[(size_t)sharedIndices[i + k]] += nn;
    }
    for (Vec& s : sums) s = safeNormalized(s);
    if (hasIndexArray()) {
        // One normal per stored position: the drawn vertices that use it share it.
        const int positions = getVertexCount(true);
        // A missing or wrongly sized array is replaced by one zero normal per stored position, so
        // that the writes below stay in range. Positions that no index refers to keep that zero.
        if (!hasNormalArray() || getStorage()->getNormalCount() != positions) {
            createNormalArray(CIVertexbuffer::StaticDraw);
            for (int j = 0; j < positions; ++j) appendNormal(Vec());
        }
        // Drawn vertices with the same index write the same element repeatedly, which is harmless:
        // they come from one position and share one sum.
        for (int i = 0; i < n; ++i) {
            const int p = convertIndex(i);
            if (p >= 0 && p < positions) setNormal(p, sums[(size_t)sharedIndices[i]]);
        }
        return true;
    }
    const bool write = hasNormalArray();
    if (!write) createNormalArray(CIVertexbuffer::StaticDraw);
    for (int i = 0; i < n; ++i) {
        const Vec& nn = sums[(size_t)sharedIndices[i]];
        if (write) setNormal(i, nn);
        else appendNormal(nn);
    }
    return true;
}

// Works out one tangent per triangle for its three corners, from the first UV array. An indexed
// mesh is refused, as corners of different triangles could need different tangents in one place.
bool CIMesh::calculateTangents() {
    if (!hasVertexArray() || !hasUVArray()) return false;
    if (hasIndexArray()) {
        CILog::getDefaultLog()->info() << "[Mesh] Tangents refused: the mesh is indexed"
                                       << CILog::endl;
        return false;
    }
    const int n = getVertexCount(false);
    const bool write = hasTangentArray();
    if (!write) createTangentArray(CIVertexbuffer::StaticDraw);
    for (int i = 0; i + 2 < n; i += 3) {
        const Vec p0 = *getVertex(i), p1 = *getVertex(i + 1), p2 = *getVertex(i + 2);
        const float t0 = getUV(0, i)->y, t1 = getUV(0, i + 1)->y, t2 = getUV(0, i + 2)->y;
        // Weighting the two edges by their v differences cancels the part along v and leaves the
        // direction in which u changes. For corners (0,0,0), (1,0,0), (0,1,0) with UVs equal to x
        // and y, t is (1,0,0) and (-1,0,0) is stored.
        const Vec t = (p0 - p2) * (t1 - t2) - (p1 - p2) * (t0 - t2);
        const Vec unit = safeNormalized(t);
        // Negating a zero vector would store minus zeros.
        const Vec stored = (unit == Vec()) ? Vec() : -unit;   // degenerate: plain zero
        for (int k = 0; k < 3; ++k) {
            if (write) setTangent(i + k, stored);
            else appendTangent(stored);
        }
    }
    return true;
}

// Performs one Catmull-Clark step on the triangles and returns a new unindexed mesh that the
// caller owns. This mesh stays unchanged, and the result carries positions only. With no full
// triangle the result is an empty mesh, not null.
CIMesh* CIMesh::subdivide(int) {
    const int n = hasVertexArray() ? getVertexCount(false) : 0;
    // The integer division drops an incomplete last triangle: 7 vertices give 2 triangles.
    const int triangles = n / 3;
    std::vector<Vec> points((size_t)triangles * 3);
    for (int i = 0; i < triangles * 3; ++i) points[(size_t)i] = *getVertex(i);

    std::vector<Vec> P;
    const float weldDistance = 0.01f;
    // Welding restores the neighbourhood that separate triangles lose. Without it each triangle
    // would be smoothed alone and the surface would come apart. Corners closer than 0.01 merge, so
    // very small models lose detail.
    std::vector<int> id = weld(points, weldDistance, [weldDistance](const Vec& a, const Vec& b) {
        return (a - b).length() <= weldDistance;
    }, P);

    // Distinct edges by their two welded ends.
    std::unordered_map<uint64_t, int> edgeIds;
    std::vector<int> edgeA, edgeB;
    std::vector<int> triEdges((size_t)triangles * 3);
    for (int t = 0; t < triangles; ++t)
        for (int k = 0; k < 3; ++k) {
            int a = id[(size_t)(t * 3 + k)], b = id[(size_t)(t * 3 + (k + 1) % 3)];
            // Neighbouring triangles usually run along their shared edge in opposite directions.
            // Ordering the ends makes 7 to 3 and 3 to 7 the same key, with 3 in the upper half and
            // 7 in the lower.
            if (a > b) std::swap(a, b);
            const uint64_t key = ((uint64_t)(uint32_t)a << 32) | (uint32_t)b;
            auto it = edgeIds.find(key);
            int e;
            if (it == edgeIds.end()) {
                e = (int)edgeA.size();
                edgeIds.emplace(key, e);
                edgeA.push_back(a);
                edgeB.push_back(b);
            } else {
                e = it->second;
            }
            // Edge k runs from corner k to corner k + 1; the output loop at the end relies on this
            // numbering.
            triEdges[(size_t)(t * 3 + k)] = e;
        }

    const size_t np = P.size(), ne = edgeA.size();
    std::vector<Vec> facePoint((size_t)triangles), faceSum(np), edgeFaceSum(ne), edgeSum(np);
    std::vector<int> faceCount(np, 0), edgeFaceCount(ne, 0), edgeCount(np, 0);
    // Each triangle adds its centre to its three corners and three edges, and the counts turn
    // these sums into averages later.
    for (int t = 0; t < triangles; ++t) {
        Vec f = (P[(size_t)id[(size_t)(t * 3)]] + P[(size_t)id[(size_t)(t * 3 + 1)]] +
                 P[(size_t)id[(size_t)(t * 3 + 2)]]) / 3.0f;
        facePoint[(size_t)t] = f;
        for (int k = 0; k < 3; ++k) {
            const size_t v = (size_t)id[(size_t)(t * 3 + k)];
            faceSum[v] += f;
            ++faceCount[v];
            const size_t e = (size_t)triEdges[(size_t)(t * 3 + k)];
            edgeFaceSum[e] += f;
            ++edgeFaceCount[e];
        }
    }
    std::vector<Vec> edgePoint(ne);
    for (size_t e = 0; e < ne; ++e) {
        const Vec& pa = P[(size_t)edgeA[e]];
        const Vec& pb = P[(size_t)edgeB[e]];
        // An edge between two triangles becomes the mean of four points: its ends and both
        // centres. An edge with a single triangle averages three.
        edgePoint[e] = (pa + pb + edgeFaceSum[e]) / (float)(edgeFaceCount[e] + 2);
        const Vec mid = (pa + pb) / 2.0f;
        // Midpoints are added here, once per distinct edge. In the triangle loop an edge shared by
        // two triangles would count twice.
        edgeSum[(size_t)edgeA[e]] += mid;
        ++edgeCount[(size_t)edgeA[e]];
        edgeSum[(size_t)edgeB[e]] += mid;
        ++edgeCount[(size_t)edgeB[e]];
    }
    std::vector<Vec> vertexPoint(np);
    for (size_t v = 0; v < np; ++v) {
        const float fn = (float)faceCount[v], em = (float)edgeCount[v];
        if (faceCount[v] == 0 || edgeCount[v] == 0) {
            vertexPoint[v] = P[v];
            continue;
        }
        // The weights of old position, mean face point and mean edge midpoint are (fn - 3)/fn,
        // 1/fn and 2/fn, and they add up to 1. With three triangles at a corner they are 0, 1/3
        // and 2/3; with six they are 1/2, 1/6 and 1/3.
        vertexPoint[v] = P[v] * ((fn - 3.0f) / fn) + faceSum[v] * (1.0f / (fn * fn)) +
                         edgeSum[v] * (2.0f / (em * fn));
    }

    CIMesh* out = new CIMesh(CIPrimitiveTriangles);
    out->createVertexArray(CIVertexbuffer::StaticDraw);
    // Each triangle splits into three quads of two triangles, hence 18 vertices. The vertex array
    // must exist before it is sized, and be sized before setVertex() writes into it.
    out->setSize(triangles * 18);
    int w = 0;
    for (int t = 0; t < triangles; ++t)
        for (int k = 0; k < 3; ++k) {
            // Quad (face point, edge point k, vertex point k + 1, edge point k + 1).
            const Vec& f = facePoint[(size_t)t];
            const Vec& e0 = edgePoint[(size_t)triEdges[(size_t)(t * 3 + k)]];
            const Vec& v = vertexPoint[(size_t)id[(size_t)(t * 3 + (k + 1) % 3)]];
            const Vec& e1 = edgePoint[(size_t)triEdges[(size_t)(t * 3 + (k + 1) % 3)]];
            // Both halves of the quad go round in the direction of the source triangle, so front
            // faces stay front faces.
            out->setVertex(w++, f);
            out->setVertex(w++, e0);
            out->setVertex(w++, v);
            out->setVertex(w++, f);
            out->setVertex(w++, v);
            out->setVertex(w++, e1);
        }
    out->createBuffers();
    return out;
}

}  // namespace core
