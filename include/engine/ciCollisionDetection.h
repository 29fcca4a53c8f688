// CICollisionDetection: a cursor over the collisions of one query shape (a sphere,
// a ray or a moving ellipsoid) with the triangles of the scene's poly objects, in
// iterator order and, within an object, in triangle order. Each detection walks
// with its own scene iterator, so queries may run inside one another.
#pragma once

#include "ciIntersectionTest.h"
#include "ciMatrix4.h"
#include "ciPolyObject.h"
#include "ciVertex.h"

namespace core {

class CIMeshStorage;

struct CICollisionInfo {
    bool found = false;
    CIVertex<float> p0, p1, p2;          // the hit triangle in world space
    CIVertex<float> contactPoint;        // world space (ellipsoid space for ellipsoid queries)
    CIPolyObject* polyObject = nullptr;  // not owned
    int triangleIndex = 0;               // counted from the object's mesh start
    float distance = 0;                  // 0 for spheres, t for rays, swept distance for ellipsoids
    float weight2 = 0;                   // ray queries: weight of p2
    float weight1 = 0;                   // ray queries: weight of p1

    // normalise((p1 - p0) x (p2 - p0)); zero for a degenerate triangle.
    CIVertex<float> getNormal() const { return (p1 - p0).cross(p2 - p0).getNormalized(); }
};

class CICollisionDetection {
public:
    enum : int { QuerySphere = 0, QueryRay = 1, QueryEllipsoid = 2 };

    // Only objects whose collision layer shares a bit with the mask are tested.
    explicit CICollisionDetection(unsigned int layerMask = 0xFFFFFFFFu);
    CICollisionDetection(const CICollisionDetection&) = delete;
    CICollisionDetection& operator=(const CICollisionDetection&) = delete;

    // Start a query and find its first collision.
    void reset(const CIVertex<float>& centre, float radius);
    void reset(const CIVertex<float>& origin, const CIVertex<float>& direction);   // culled
    void reset(const CIEllipsoid& ellipsoid);   // copied; velocity and base point in ellipsoid space

    bool isDone() const { return !hasCollision; }
    void next() { findNextCollision(); }
    const CICollisionInfo& getCollision() const { return collision; }
    int getMode() const { return mode; }

    // The first collision and then any strictly nearer one; false without any.
    static bool getClosestCollission(CIEllipsoid& ellipsoid, CICollisionInfo& info, unsigned int mask);
    static bool getClosestCollission(CIVertex<float> centre, float radius, CICollisionInfo& info,
                                     unsigned int mask);
    // Any triangle of a scene object other than `exclude` in the mask touches the sphere.
    static bool isColliding(CIVertex<float> centre, float radius, CIPolyObject* exclude,
                            unsigned int mask);

    CICollisionInfo collision;   // the current collision

private:
    CIPolyObjectIterator* findIterator();
    void start(const CIVertex<float>& position);
    void findNextCollision();
    // Caches the object's arrays and world matrix; false when its box misses.
    bool enterObject(CIPolyObject* object);
    bool fetch(int i, CIVertex<float>& a, CIVertex<float>& b, CIVertex<float>& c) const;
    bool scanObject();

    CIVertex<float> sphereCentre;
    CIRay ray;
    CIEllipsoid ellipsoid;
    float sphereRadius;
    bool hasCollision;
    unsigned int layerMask;
    int mode;
    CIScenePolyObjectIterator sceneIterator;
    CIPolyObjectIterator* iterator;   // the scene iterator or the collision accelerator; not owned
    CIPolyObject* triangleObject;     // whose triangles the cursor walks; not owned
    int triangleStart;                // the triangle cursor: mesh indices
    int triangleEnd;
    int triangleIndex;

    // The current object's arrays.
    CIMeshStorage* storage;
    const CIVertex<float>* positions;
    int positionCount;
    bool indexed;
    CIMatrix4f world;
    bool worldIdentity;
};

}  // namespace core
