// The collision walk over the scene's poly objects and their triangles.
#include "ciCollisionDetection.h"

#include <algorithm>

#include "ciMesh.h"
#include "ciMeshStorage.h"
#include "ciSceneManager.h"
#include "ciTransform.h"

namespace core {

typedef CIVertex<float> V;

CICollisionDetection::CICollisionDetection(unsigned int mask)
    : sphereRadius(0), hasCollision(false), layerMask(mask), mode(QuerySphere), iterator(nullptr),
      triangleObject(nullptr), triangleStart(0), triangleEnd(0), triangleIndex(0), storage(nullptr), positions(nullptr), positionCount(0),
      indexed(false), worldIdentity(true) {}

CIPolyObjectIterator* CICollisionDetection::findIterator() {
    if (CISceneManager::hasCollisionAccelerator()) return CISceneManager::getCollisionAccelerator();
    return &sceneIterator;
}

// Begins a query and runs it to its first hit, so a result is ready as soon as reset returns. The
// reset overloads must therefore store the shape and the mode before they call this.
void CICollisionDetection::start(const V& position) {
    iterator = findIterator();
    iterator->reset(position);
    // Forgets the object of the previous query; otherwise a first object equal to it would be
    // resumed at the old cursor instead of being entered afresh.
    triangleObject = nullptr;
    findNextCollision();
}

void CICollisionDetection::reset(const V& centre, float radius) {
    sphereCentre = centre;
    sphereRadius = radius;
    mode = QuerySphere;
    start(centre);
}

void CICollisionDetection::reset(const V& origin, const V& direction) {
    ray = CIRay(origin, direction);
    mode = QueryRay;
    start(origin);
}

void CICollisionDetection::reset(const CIEllipsoid& e) {
    ellipsoid = e;
    mode = QueryEllipsoid;
    start(e.position);
}

// Caches the object's triangle range, vertex data and world matrix for scanObject. False means the
// object cannot be hit by this query and the caller should move on.
bool CICollisionDetection::enterObject(CIPolyObject* o) {
    triangleObject = o;
    // Taking the smaller value keeps the start from lying past the end, so a reversed range counts
    // as empty.
    triangleStart = std::min(o->getMeshStart(), o->getMeshEnd());
    triangleEnd = o->getMeshEnd();
    triangleIndex = triangleStart;
    storage = o->getMesh()->getStorage();
    positionCount = storage->hasVertexArray() ? storage->getVertexCount() : 0;
    if (positionCount == 0) return false;
    positions = storage->getVertex(0, true);
    indexed = storage->hasIndexArray();
    if (o->getTransform()) {
        world = o->getTransform()->getWorldMatrix();
        // An identity matrix lets fetch skip the transform and lets the ray scan read positions in
        // place.
        worldIdentity = world.isIdentity();
    } else {
        worldIdentity = true;
    }
    // Ellipsoid queries have no box test here, so their objects go straight to the triangle scan.
    if (mode == QueryEllipsoid) return true;
    const CIBox<float> box = o->getBoundingBox();
    if (mode == QuerySphere)
        return CIIntersectionTest::sphereCube(sphereCentre, sphereRadius, box.getCenter(),
                                              box.maximum - box.minimum);
    return CIIntersectionTest::rayCube(ray, box.minimum, box.maximum);
}

// Delivers the three corners in world space. An index outside the positions makes it return false,
// and the scan then skips that triangle rather than ending.
inline bool CICollisionDetection::fetch(int i, V& a, V& b, V& c) const {
    if (indexed) {
        const int i0 = storage->convertIndex(i), i1 = storage->convertIndex(i + 1),
                  i2 = storage->convertIndex(i + 2);
        if (i0 < 0 || i1 < 0 || i2 < 0 || i0 >= positionCount || i1 >= positionCount ||
            i2 >= positionCount)
            return false;
        a = positions[i0];
        b = positions[i1];
        c = positions[i2];
    } else {
        // The range never ends past the positions.
        a = positions[i];
        b = positions[i + 1];
        c = positions[i + 2];
    }
    if (!worldIdentity) world.transform(a, b, c);
    return true;
}

// The first hit at or after the triangle cursor of the current object; the cursor
// ends after it. One loop per query shape keeps the per-triangle work small.
bool CICollisionDetection::scanObject() {
    const int end = triangleEnd;
    int i = triangleIndex;
    V a, b, c;
    if (mode == QueryRay) {
        const CIRay r = ray;
        CIIntersectionTest::CIRayTriangleIntersection rec;
        if (!indexed && worldIdentity) {
            // Plain positions in world space: test them where they lie.
            const V* p = positions;
            // The bound i + 2 < end drops an incomplete last triangle: with a range of 0 to 8, the
            // triangles at 0 and 3 are tested and the loop stops at 6.
            for (; i + 2 < end; i += 3)
                if (CIIntersectionTest::rayTriangle(p[i], p[i + 1], p[i + 2], r, true, &rec)) break;
            // Still being inside the range means the loop broke on a hit. This path never filled
            // a, b and c, so the corners are copied now, once, for the result below.
            if (i + 2 < end) {
                a = p[i];
                b = p[i + 1];
                c = p[i + 2];
            }
        } else {
            for (; i + 2 < end; i += 3)
                if (fetch(i, a, b, c) && CIIntersectionTest::rayTriangle(a, b, c, r, true, &rec)) break;
        }
        if (i + 2 < end) {
            collision.distance = rec.distance;
            collision.contactPoint = r.pointAt(rec.distance);
            collision.weight2 = rec.weight2;
            collision.weight1 = rec.weight1;
        }
    } else if (mode == QuerySphere) {
        const V centre = sphereCentre;
        const float radius = sphereRadius;
        V h;
        for (; i + 2 < end; i += 3) {
            // The cheap bounding-box test runs first, so the exact sphere test is spent only on
            // triangles near the sphere.
            if (!fetch(i, a, b, c) ||
                !CIIntersectionTest::sphereTriangleBoundingBox(a, b, c, centre, radius) ||
                !CIIntersectionTest::sphereTriangle(a, b, c, centre, radius, &h))
                continue;
            collision.contactPoint = h;
            // Sphere hits carry no graded distance; with 0 for each of them, a comparison by
            // distance keeps the first one found.
            collision.distance = 0;
            break;
        }
    } else {
        double distance = 0;
        V point;
        for (; i + 2 < end; i += 3) {
            if (!fetch(i, a, b, c) || !CIIntersectionTest::ellipsoidTriangle(ellipsoid, a, b, c, distance, point))
                continue;
            collision.distance = (float)distance;
            collision.contactPoint = point;
            break;
        }
    }
    // Running off the range means no hit is left in this object. The cursor is stored at the end,
    // so scanning again without re-entering would find nothing.
    if (i + 2 >= end) {
        triangleIndex = i;
        return false;
    }
    collision.found = true;
    collision.p0 = a;
    collision.p1 = b;
    collision.p2 = c;
    collision.polyObject = triangleObject;
    // The reported index counts triangles from the object's own start: with a start of 30 and a
    // hit at 36 it is 2.
    collision.triangleIndex = (i - triangleStart) / 3;
    triangleIndex = i + 3;
    return true;
}

// Advances to the next hit across objects. After a hit the iterator stays on the same object, so
// the next call finds o equal to triangleObject, skips enterObject and resumes behind the last
// triangle. When the iterator runs out, hasCollision stays false.
void CICollisionDetection::findNextCollision() {
    hasCollision = false;
    while (iterator && !iterator->isDone()) {
        CIPolyObject* o = iterator->getObject();
        // An object takes part only if its layer shares at least one bit with the mask: layer 4
        // passes mask 6 but not mask 3.
        if (!o || !o->hasMesh() || ((unsigned int)o->getCollisionLayer() & layerMask) == 0) {
            iterator->next();
            continue;
        }
        if (o != triangleObject && !enterObject(o)) {
            iterator->next();
            continue;
        }
        if (scanObject()) {
            hasCollision = true;
            return;
        }
        iterator->next();
    }
}

bool CICollisionDetection::getClosestCollission(CIEllipsoid& e, CICollisionInfo& info,
                                                unsigned int mask) {
    CICollisionDetection d(mask);
    bool any = false;
    for (d.reset(e); !d.isDone(); d.next()) {
        // The first hit is taken whatever its distance; later ones must be strictly nearer, so
        // ties keep the earlier hit. Without a hit, info is left untouched.
        if (any && !(d.collision.distance < info.distance)) continue;
        info = d.collision;
        any = true;
    }
    return any;
}

bool CICollisionDetection::getClosestCollission(V centre, float radius, CICollisionInfo& info,
                                                unsigned int mask) {
    CICollisionDetection d(mask);
    bool any = false;
    for (d.reset(centre, radius); !d.isDone(); d.next()) {
        // Same rule as for the ellipsoid; since sphere hits carry distance 0, the first hit in
        // walk order is the one returned.
        if (any && !(d.collision.distance < info.distance)) continue;
        info = d.collision;
        any = true;
    }
    return any;
}

// A plain yes-or-no test that walks the scene's poly objects directly, without the accelerator or
// a box test per object, and returns at the first touching triangle. The excluded object is
// typically the one that owns the sphere.
bool CICollisionDetection::isColliding(V centre, float radius, CIPolyObject* exclude,
                                       unsigned int mask) {
    for (int k = 0; k < CISceneManager::numPolyObjects(); ++k) {
        CIPolyObject* o = CISceneManager::getPolyObject(k);
        if (o == exclude || !o->hasMesh() || ((unsigned int)o->getCollisionLayer() & mask) == 0)
            continue;
        CITransform* t = o->getTransform();
        for (CITriangleIterator it(o); !it.isDone(); it.next()) {
            V a, b, c;
            if (!o->getTrianglePositions(it.getIndex(), a, b, c)) continue;
            // The sphere is given in world space, so the corners must be brought there before
            // either test.
            if (t) t->transformPoints(a, b, c);
            if (CIIntersectionTest::sphereTriangleBoundingBox(a, b, c, centre, radius) &&
                CIIntersectionTest::sphereTriangle(a, b, c, centre, radius, nullptr))
                return true;
        }
    }
    return false;
}

}  // namespace core
