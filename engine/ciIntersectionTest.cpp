// Geometric tests: 2D point in polygon, boxes, spheres, rays, segments, triangles
// and the swept ellipsoid.
#include "ciIntersectionTest.h"

#include <algorithm>
#include <cmath>

#include "ciMath.h"

namespace core {

typedef CIVertex<float> V;

// Even-odd rule: counts the edges crossed by a ray from p towards larger x; an odd count means
// inside. For the square (0,0)..(10,10) and p = (5,5) only the edge at x = 10 counts, so the
// result is true.
bool CIIntersectionTest::pointInPoly2D(CIPoint<int> p, const CIArray<CIPoint<int>>& polygon) {
    const int n = polygon.count();
    if (n == 0) return false;
    int count = 0;
    // prev starts at the last point, which closes the polygon without a repeated first point.
    for (int i = 0, prev = n - 1; i < n; prev = i++) {
        const CIPoint<int>& a = polygon[prev];
        const CIPoint<int>& b = polygon[i];
        if (a.y == b.y) continue;                  // horizontal
        if (a.x <= p.x && b.x <= p.x) continue;    // left of or on the vertical through p
        const int lowY = a.y < b.y ? a.y : b.y;
        const int highY = a.y < b.y ? b.y : a.y;
        // A corner shared by two edges belongs to just one of them when the outline passes through
        // its height, so it is not counted twice. In the square above, y = 0 is inside and y = 10
        // outside.
        if (p.y < lowY || p.y >= highY) continue;  // half-open y range
        const int minX = a.x < b.x ? a.x : b.x;
        if (minX > p.x) {
            ++count;
            continue;
        }
        // Reached only when the edge spans both sides of p.x. The divisor is not zero, since
        // horizontal edges were skipped, and double keeps the product from overflowing int.
        const double x = (double)a.x + ((double)p.y - (double)a.y) * ((double)b.x - (double)a.x) /
                                           ((double)b.y - (double)a.y);
        if (x > (double)p.x) ++count;
    }
    return (count & 1) != 0;
}

// s is the distance from the centre to each face, so s = 1 spans two units. sphereCube takes the
// full size instead.
bool CIIntersectionTest::pointInCube(const V& p, const V& c, const V& s) {
    return p.x >= c.x - s.x && p.x <= c.x + s.x && p.y >= c.y - s.y && p.y <= c.y + s.y &&
           p.z >= c.z - s.z && p.z <= c.z + s.z;
}

// Boxes that only touch count as overlapping.
bool CIIntersectionTest::cubeCube(const V& minA, const V& maxA, const V& minB, const V& maxB) {
    return minA.x <= maxB.x && maxA.x >= minB.x && minA.y <= maxB.y && maxA.y >= minB.y &&
           minA.z <= maxB.z && maxA.z >= minB.z;
}

namespace {
float axisDistance(float c, float lo, float hi) {
    if (c < lo) return lo - c;
    if (c > hi) return c - hi;
    return 0;
}
}  // namespace

// Adds up the squared distance from the centre to the nearest point of the box; an axis on which
// the centre lies within the box adds 0. With boxSize 2 at the origin, centre (3,0,0) and radius
// 2, dx is 2 and 4 <= 4 is a hit.
bool CIIntersectionTest::sphereCube(const V& centre, float radius, const V& boxCentre,
                                    const V& boxSize) {
    const V h = boxSize / 2.0f;
    const float dx = axisDistance(centre.x, boxCentre.x - h.x, boxCentre.x + h.x);
    const float dy = axisDistance(centre.y, boxCentre.y - h.y, boxCentre.y + h.y);
    const float dz = axisDistance(centre.z, boxCentre.z - h.z, boxCentre.z + h.z);
    return dx * dx + dy * dy + dz * dz <= radius * radius;
}

// Dividing each axis by its radius turns the ellipsoid into a unit sphere and leaves the box
// axis-aligned. No component of radius may be 0.
bool CIIntersectionTest::ellipsoidCube(const V& centre, const V& radius, const V& boxCentre,
                                       const V& boxSize) {
    return sphereCube(centre / radius, 1.0f, boxCentre / radius, boxSize / radius);
}

bool CIIntersectionTest::rayCube(const CIRay& ray, const V& boxMin, const V& boxMax) {
    const float o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
    const float d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
    const float inv[3] = {ray.invDirection.x, ray.invDirection.y, ray.invDirection.z};
    const float lo[3] = {boxMin.x, boxMin.y, boxMin.z};
    const float hi[3] = {boxMax.x, boxMax.y, boxMax.z};
    // The interval starts unbounded on both sides, so the whole line through the origin is tested,
    // boxes behind the origin included.
    float tmin = -std::numeric_limits<float>::infinity();
    float tmax = std::numeric_limits<float>::infinity();
    for (int a = 0; a < 3; ++a) {
        // Handled apart because an origin exactly on a face would give 0 times infinity, which is
        // NaN, in the products below.
        if (d[a] == 0) {
            // Parallel to this slab: inside it or never.
            if (o[a] < lo[a] || o[a] > hi[a]) return false;
            continue;
        }
        // sign picks the face that is entered first, so near <= far also holds for negative
        // directions. The box is hit while the latest entry is not after the earliest exit.
        const float near = ((ray.sign[a] ? hi[a] : lo[a]) - o[a]) * inv[a];
        const float far = ((ray.sign[a] ? lo[a] : hi[a]) - o[a]) * inv[a];
        tmin = std::max(tmin, near);
        tmax = std::min(tmax, far);
        if (tmin > tmax) return false;
    }
    return true;
}

bool CIIntersectionTest::raySphere(CIRay ray, const V& centre, float radius) {
    const V oc = ray.origin - centre;
    const float a = ray.direction.dot(ray.direction);
    const float b = 2.0f * ray.direction.dot(oc);
    const float c = oc.dot(oc) - radius * radius;
    // Without a direction the ray is a point, and the test is whether it lies in the sphere.
    if (a == 0) return c <= 0;
    // Only the discriminant is needed: it tells whether the line meets the sphere, not where or on
    // which side of the origin.
    return b * b - 4.0f * a * c >= 0;
}

bool CIIntersectionTest::lineSphere(const V& a, const V& b, const V& centre, float radius) {
    const float r2 = radius * radius;
    const V ab = b - a;
    const float len2 = ab.dot(ab);
    if (len2 == 0) return (a - centre).squaredLength() < r2;
    // q is the point of the infinite line nearest to the centre. If even q is too far, no part of
    // the segment can reach; if q lies beyond an end, the ends themselves decide.
    const float t = (centre - a).dot(ab) / len2;
    const V q = a + ab * t;
    if ((q - centre).squaredLength() > r2) return false;
    const bool within = q.x >= std::min(a.x, b.x) && q.x <= std::max(a.x, b.x) &&
                        q.y >= std::min(a.y, b.y) && q.y <= std::max(a.y, b.y) &&
                        q.z >= std::min(a.z, b.z) && q.z <= std::max(a.z, b.z);
    if (within) return true;
    if ((a - centre).squaredLength() < r2) return true;
    return (b - centre).squaredLength() < r2;
}

// x/d and y/d are the weights of e0 and e1; comparing signs against d avoids the division. For
// (0,0), (1,0), (0,1) and p = (0.25,0.25), x and y are 0.25, d is 1 and z is -0.5: inside. The
// edge from b to c gives z = 0 and is outside. An offset from the plane goes unnoticed, so p must
// lie in it.
bool CIIntersectionTest::pointInTriangle(const V& p, const V& a, const V& b, const V& c) {
    const V e0 = b - a, e1 = c - a, q = p - a;
    const float aa = e0.dot(e0), ab = e0.dot(e1), bb = e1.dot(e1);
    const float qa = e0.dot(q), qb = e1.dot(q);
    const float d = aa * bb - ab * ab;
    const float x = bb * qa - ab * qb;
    const float y = aa * qb - qa * ab;
    const float z = x + y - d;
    return !std::signbit(x) && !std::signbit(y) && std::signbit(z);
}

// Gives the point on the triangle's plane, which may lie outside the triangle or behind the
// origin. A parallel ray returns its own origin.
V CIIntersectionTest::rayTriangleIntersectionPoint(const V& p0, const V& p1, const V& p2,
                                                   const CIRay& ray) {
    const V n = (p1 - p0).cross(p2 - p0);
    const float dn = ray.direction.dot(n);
    if (dn == 0) return ray.origin;
    const float t = -((ray.origin - p0).dot(n)) / dn;
    return ray.pointAt(t);
}

namespace {
void triangleBox(const V& p0, const V& p1, const V& p2, V& lo, V& hi) {
    lo = V(std::min({p0.x, p1.x, p2.x}), std::min({p0.y, p1.y, p2.y}), std::min({p0.z, p1.z, p2.z}));
    hi = V(std::max({p0.x, p1.x, p2.x}), std::max({p0.y, p1.y, p2.y}), std::max({p0.z, p1.z, p2.z}));
}
}  // namespace

bool CIIntersectionTest::rayTriangleBoundingBox(const V& p0, const V& p1, const V& p2,
                                                const CIRay& ray) {
    V lo, hi;
    triangleBox(p0, p1, p2, lo, hi);
    return rayCube(ray, lo, hi);
}

bool CIIntersectionTest::sphereTriangleBoundingBox(const V& p0, const V& p1, const V& p2,
                                                   const V& centre, float radius) {
    V lo, hi;
    triangleBox(p0, p1, p2, lo, hi);
    // sphereCube halves the size itself, so it gets the full extent.
    return sphereCube(centre, radius, (lo + hi) / 2.0f, hi - lo);
}

bool CIIntersectionTest::lineTriangle(const V& p0, const V& p1, const V& p2, const V& a,
                                      const V& b, V* hit) {
    const V ab = b - a;
    const float length = ab.length();
    if (length == 0) return false;
    // Unit length makes rec.distance comparable with the length of the segment.
    const V dir = ab / length;
    CIRayTriangleIntersection rec;
    if (!rayTriangle(p0, p1, p2, CIRay(a, dir), true, &rec)) return false;
    if (rec.distance > length) return false;
    if (hit) *hit = a + dir * rec.distance;
    return true;
}

// Tests the sphere's diameter along the normal against the triangle, so the centre must project
// onto it. It is one-sided: a centre behind the plane is refused.
bool CIIntersectionTest::sphereTriangle(const V& p0, const V& p1, const V& p2, const V& centre,
                                        float radius, V* hit) {
    const V n = (p1 - p0).cross(p2 - p0).getNormalized();
    V h;
    if (!lineTriangle(p0, p1, p2, centre + n * radius, centre - n * radius, &h)) return false;
    // A centre on the plane itself touches the triangle.
    if (n.dot(centre - h) < 0) return false;
    if (hit) *hit = h;
    return true;
}

bool CIIntersectionTest::ellipsoidTriangle(const CIEllipsoid& e, const V& w0, const V& w1,
                                           const V& w2, double& distance, V& point) {
    // Scaled so that the ellipsoid is a unit sphere; eVelocity and eBasePoint are used as already
    // scaled, and distance and point are returned in that space too.
    const V p0 = w0 / e.radius, p1 = w1 / e.radius, p2 = w2 / e.radius;
    const CIPlane plane(p0, p1, p2);
    const V& n = plane.normal;
    const V& vel = e.eVelocity;
    const V& base = e.eBasePoint;
    if (n.dot(vel.getNormalized()) > 0) return false;   // faces away from the motion

    const float dist = plane.signedDistance(base);
    const float nv = n.dot(vel);
    bool found = false;
    float t = 1.0f;
    V contact;
    bool embedded = false;
    float t0 = 0;
    if (nv == 0) {
        if (std::fabs(dist) >= 1.0f) return false;
        embedded = true;
    } else {
        // Times at which the centre is one unit behind and in front of the plane. With dist 3 and
        // nv -4 they are 1 and 0.5; after the swap contact begins at t0 = 0.5, halfway through the
        // motion.
        t0 = (-1.0f - dist) / nv;
        float t1 = (1.0f - dist) / nv;
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > 1.0f || t1 < 0.0f) return false;
        t0 = std::max(t0, 0.0f);
    }
    if (!embedded) {
        // The point of the sphere that touches the plane first. If it lies in the triangle, no
        // corner or edge can be met earlier, so the sweeps below are skipped.
        const V onPlane = base - n + vel * t0;
        if (pointInTriangle(onPlane, p0, p1, p2)) {
            found = true;
            t = t0;
            contact = onPlane;
        }
    }
    if (!found) {
        const float a = vel.dot(vel);
        const V* corners[3] = {&p0, &p1, &p2};
        for (const V* p : corners) {
            // Solves |base + vel*t - p| = 1 for t. Each accepted root lowers t, which goes into
            // the next call, so corners and edges share one bound.
            const float b = 2.0f * vel.dot(base - *p);
            const float c = (*p - base).squaredLength() - 1.0f;
            float x;
            if (CIMath::getLowestRoot(a, b, c, t, x)) {
                t = x;
                found = true;
                contact = *p;
            }
        }
        for (int k = 0; k < 3; ++k) {
            const V& from = *corners[k];
            const V& to = *corners[(k + 1) % 3];
            const V edge = to - from;
            const V g = from - base;
            const float ee = edge.dot(edge), ev = edge.dot(vel), eg = edge.dot(g);
            const float qa = ee * -a + ev * ev;
            const float qb = ee * (2.0f * vel.dot(g)) - 2.0f * ev * eg;
            const float qc = ee * (1.0f - g.dot(g)) + eg * eg;
            float x;
            // ee > 0 leaves out edges without length, which would also make the division below
            // fail. The root is for the endless line; f in 0..1 says that the contact lies on the
            // edge.
            if (ee > 0 && CIMath::getLowestRoot(qa, qb, qc, t, x)) {
                const float f = (ev * x - eg) / ee;
                if (f >= 0.0f && f <= 1.0f) {
                    t = x;
                    found = true;
                    contact = from + edge * f;
                }
            }
        }
    }
    if (!found) return false;
    distance = (double)t * (double)vel.length();
    point = contact;
    return true;
}

bool CIIntersectionTest::rayLine2D(const CIRay2D<int>& ray, const CIPoint<int>& a,
                                   const CIPoint<int>& b, CIPoint<int>* hit) {
    const CIRay2D<int> line(a, b - a);
    CIPoint<int> p;
    if (!ray.getIntersection(line, &p)) return false;
    // Filled as soon as the lines cross, even if a test below returns false, so it is only
    // meaningful on true.
    if (hit) *hit = p;
    // Positive only for a crossing ahead of the origin; one at the origin itself gives 0 and is
    // refused. Widening before the subtraction avoids int overflow.
    const long long ahead = ((long long)p.x - ray.origin.x) * ray.direction.x +
                            ((long long)p.y - ray.origin.y) * ray.direction.y;
    if (ahead <= 0) return false;
    return p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) && p.y >= std::min(a.y, b.y) &&
           p.y <= std::max(a.y, b.y);
}

}  // namespace core
