// Static geometric tests (points, boxes, spheres, ellipsoids, rays, segments and
// triangles) and the value types they take: CIRay, CIPlane, CIEllipsoid. The 2D
// point-in-polygon test lives here with the foundation math.
#pragma once

#include <cmath>
#include <limits>

#include "ciArray.h"
#include "ciPoint.h"
#include "ciRay2D.h"
#include "ciVertex.h"

namespace core {

// A ray: origin + t * direction. The direction need not be of unit length.
class CIRay {
public:
    CIVertex<float> origin;
    CIVertex<float> direction;
    CIVertex<float> invDirection;   // 1 / direction per axis (infinite for a zero component)
    bool sign[3];                   // invDirection's component is negative

    CIRay() : sign{false, false, false} { setDirection(CIVertex<float>(0, 0, -1)); }
    CIRay(const CIVertex<float>& origin, const CIVertex<float>& direction)
        : origin(origin), sign{false, false, false} {
        setDirection(direction);
    }

    void setOrigin(const CIVertex<float>& o) { origin = o; }
    void setDirection(const CIVertex<float>& d) {
        direction = d;
        invDirection = CIVertex<float>(inverse(d.x), inverse(d.y), inverse(d.z));
        sign[0] = invDirection.x < 0;
        sign[1] = invDirection.y < 0;
        sign[2] = invDirection.z < 0;
    }
    CIVertex<float> pointAt(float t) const { return origin + direction * t; }

private:
    // 1 / -0 is -infinity: a zero component keeps its sign.
    static float inverse(float v) {
        if (v == 0) return std::copysign(std::numeric_limits<float>::infinity(), v);
        return 1.0f / v;
    }
};

// Plane through three points: unit normal n, constant d = -n . origin.
class CIPlane {
public:
    float equation[4];   // n.x, n.y, n.z, d
    CIVertex<float> origin;
    CIVertex<float> normal;

    CIPlane(const CIVertex<float>& a, const CIVertex<float>& b, const CIVertex<float>& c)
        : origin(a), normal((b - a).cross(c - a).getNormalized()) {
        equation[0] = normal.x;
        equation[1] = normal.y;
        equation[2] = normal.z;
        equation[3] = -normal.dot(a);
    }
    // Signed distance of p (the normal's side is positive).
    float signedDistance(const CIVertex<float>& p) const { return normal.dot(p) + equation[3]; }
};

// The moving ellipsoid of a swept test. Ellipsoid space is world space divided
// per axis by the radius, where the ellipsoid is the unit sphere.
class CIEllipsoid {
public:
    CIVertex<float> radius = CIVertex<float>(1, 1, 1);   // the three semi-axes
    CIVertex<float> velocity;                            // world units
    CIVertex<float> position;                            // world units
    CIVertex<float> eVelocity;                           // ellipsoid space
    CIVertex<float> eNormalizedVelocity;                 // ellipsoid space
    CIVertex<float> eBasePoint;                          // ellipsoid space
};

class CIIntersectionTest {
public:
    // A ray hit: origin + distance * direction = w0 P0 + w1 P1 + w2 P2.
    struct CIRayTriangleIntersection {
        float distance = 0;
        float weight2 = 0;   // of P2
        float weight1 = 0;   // of P1
        float weight0 = 0;   // of P0
    };

    // Even-odd test with a ray towards +x; an empty polygon contains nothing.
    static bool pointInPoly2D(CIPoint<int> p, const CIArray<CIPoint<int>>& polygon);

    // c - s <= p <= c + s on every axis (s is the half size).
    static bool pointInCube(const CIVertex<float>& p, const CIVertex<float>& centre,
                            const CIVertex<float>& halfSize);
    // The boxes overlap or touch on every axis.
    static bool cubeCube(const CIVertex<float>& minA, const CIVertex<float>& maxA,
                         const CIVertex<float>& minB, const CIVertex<float>& maxB);
    // The squared distance from the centre to the box is at most r^2; `size` is the
    // full extent.
    static bool sphereCube(const CIVertex<float>& centre, float radius,
                           const CIVertex<float>& boxCentre, const CIVertex<float>& boxSize);
    // sphereCube with radius 1 after dividing everything by the radius vector.
    static bool ellipsoidCube(const CIVertex<float>& centre, const CIVertex<float>& radius,
                              const CIVertex<float>& boxCentre, const CIVertex<float>& boxSize);
    // The ray's line crosses or touches the box (hits behind the origin count).
    static bool rayCube(const CIRay& ray, const CIVertex<float>& boxMin, const CIVertex<float>& boxMax);
    // The ray's line meets the sphere. A zero direction meets it only from inside.
    static bool raySphere(CIRay ray, const CIVertex<float>& centre, float radius);
    // The segment a-b comes within r of the centre.
    static bool lineSphere(const CIVertex<float>& a, const CIVertex<float>& b,
                           const CIVertex<float>& centre, float radius);
    // Barycentric test on the sign bits: the edges a-b and a-c count as inside,
    // the edge b-c does not.
    static bool pointInTriangle(const CIVertex<float>& p, const CIVertex<float>& a,
                                const CIVertex<float>& b, const CIVertex<float>& c);

    // With cull, a triangle whose normal (P1 - P0) x (P2 - P0) does not face the ray
    // is missed; a ray parallel to the plane (|d . n| < 1e-8), a hit behind the origin
    // and a degenerate triangle miss. Edges and vertices count. `record` may be null.
    static inline bool rayTriangle(const CIVertex<float>& p0, const CIVertex<float>& p1,
                                   const CIVertex<float>& p2, const CIRay& ray, bool cull,
                                   CIRayTriangleIntersection* record);
    // Where the ray's line meets the triangle's plane (no hit test); the origin for a
    // ray parallel to the plane.
    static CIVertex<float> rayTriangleIntersectionPoint(const CIVertex<float>& p0,
                                                        const CIVertex<float>& p1,
                                                        const CIVertex<float>& p2, const CIRay& ray);
    // rayCube against the triangle's axis-aligned bounding box.
    static bool rayTriangleBoundingBox(const CIVertex<float>& p0, const CIVertex<float>& p1,
                                       const CIVertex<float>& p2, const CIRay& ray);
    // sphereCube against the triangle's axis-aligned bounding box.
    static bool sphereTriangleBoundingBox(const CIVertex<float>& p0, const CIVertex<float>& p1,
                                          const CIVertex<float>& p2, const CIVertex<float>& centre,
                                          float radius);
    // A culled ray from a towards b hits within |b - a|; hit = that point.
    static bool lineTriangle(const CIVertex<float>& p0, const CIVertex<float>& p1,
                             const CIVertex<float>& p2, const CIVertex<float>& a,
                             const CIVertex<float>& b, CIVertex<float>* hit);
    // The sphere's diameter along the triangle normal crosses the triangle, with the
    // centre on the front side or on the plane; hit = the crossing.
    static bool sphereTriangle(const CIVertex<float>& p0, const CIVertex<float>& p1,
                               const CIVertex<float>& p2, const CIVertex<float>& centre,
                               float radius, CIVertex<float>* hit);
    // Swept unit sphere in ellipsoid space (e's eVelocity and eBasePoint) against the
    // triangle given in world space. On a hit: distance = t * |eVelocity| and the
    // contact point, both in ellipsoid space.
    static bool ellipsoidTriangle(const CIEllipsoid& e, const CIVertex<float>& p0,
                                  const CIVertex<float>& p1, const CIVertex<float>& p2,
                                  double& distance, CIVertex<float>& point);
    // The ray's line meets the line through a and b at p, ahead of the origin and
    // within the segment's extent on both axes; p is written whenever the lines meet.
    static bool rayLine2D(const CIRay2D<int>& ray, const CIPoint<int>& a, const CIPoint<int>& b,
                          CIPoint<int>* hit);
};

// Inline: the scene's ray queries run it per triangle. With u = P1 - P0,
// w = P2 - P0, n = u x w, d the direction and q = origin - P0, the hit is
// t = -(q . n) / (d . n), s = (d x w) . q / det (weight of P1) and
// r = (q x u) . d / det (weight of P2), det = u . (d x w) = -(d . n): the values
// of projecting the plane point onto the edges, computed in triple-product form so
// that the bounds are tested before any division.
inline bool CIIntersectionTest::rayTriangle(const CIVertex<float>& p0, const CIVertex<float>& p1,
                                            const CIVertex<float>& p2, const CIRay& ray, bool cull,
                                            CIRayTriangleIntersection* record) {
    const CIVertex<float>& d = ray.direction;
    const float ux = p1.x - p0.x, uy = p1.y - p0.y, uz = p1.z - p0.z;
    const float wx = p2.x - p0.x, wy = p2.y - p0.y, wz = p2.z - p0.z;
    // h = d x w; det = u . h
    const float hx = d.y * wz - d.z * wy, hy = d.z * wx - d.x * wz, hz = d.x * wy - d.y * wx;
    const float det = ux * hx + uy * hy + uz * hz;
    if (cull ? det <= 0 : false) return false;     // the normal does not face the ray
    if (std::fabs(det) < 1e-8f) return false;       // parallel to the plane
    const float sign = det < 0 ? -1.0f : 1.0f;
    const float range = det * sign;
    const float qx = ray.origin.x - p0.x, qy = ray.origin.y - p0.y, qz = ray.origin.z - p0.z;
    const float sn = (qx * hx + qy * hy + qz * hz) * sign;
    if (!(sn >= 0 && sn <= range)) return false;
    // k = q x u
    const float kx = qy * uz - qz * uy, ky = qz * ux - qx * uz, kz = qx * uy - qy * ux;
    const float rn = (d.x * kx + d.y * ky + d.z * kz) * sign;
    if (!(rn >= 0 && sn + rn <= range)) return false;
    const float tn = (wx * kx + wy * ky + wz * kz) * sign;
    if (!(tn >= 0)) return false;                   // behind the origin
    if (record) {
        const float inv = 1.0f / range;
        const float s = sn * inv, r = rn * inv;
        record->distance = tn * inv;
        record->weight2 = r;
        record->weight1 = s;
        record->weight0 = 1 - (s + r);
    }
    return true;
}

}  // namespace core
