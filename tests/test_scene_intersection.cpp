// The geometric tests of CIIntersectionTest: rays against triangles compared with
// glm on random rays, boxes, spheres, segments, the barycentric point test, the
// swept ellipsoid against a sampled sweep in double precision, and the 2D segment test.
#include <gtest/gtest.h>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtx/intersect.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "ciIntersectionTest.h"

using namespace core;
using V = CIVertex<float>;
using IT = CIIntersectionTest;

namespace {

glm::dvec3 g(const V& v) { return glm::dvec3(v.x, v.y, v.z); }

struct Random {
    std::mt19937 engine{20240611u};
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); }
    V point(float r) { return V(uniform(-r, r), uniform(-r, r), uniform(-r, r)); }
};

// Closest point of triangle abc to p (Ericson, Real-Time Collision Detection 5.1.5).
glm::dvec3 closestOnTriangle(glm::dvec3 p, glm::dvec3 a, glm::dvec3 b, glm::dvec3 c) {
    const glm::dvec3 ab = b - a, ac = c - a, ap = p - a;
    const double d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return a;
    const glm::dvec3 bp = p - b;
    const double d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return b;
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    const glm::dvec3 cp = p - c;
    const double d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const double denom = 1.0 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

}  // namespace

TEST(Ray, DefaultAndDirectionDerivedValues) {
    CIRay r;
    EXPECT_EQ(r.origin, V(0, 0, 0));
    EXPECT_EQ(r.direction, V(0, 0, -1));
    EXPECT_EQ(r.invDirection.x, std::numeric_limits<float>::infinity());
    EXPECT_EQ(r.invDirection.y, std::numeric_limits<float>::infinity());
    EXPECT_EQ(r.invDirection.z, -1.0f);
    EXPECT_FALSE(r.sign[0]);
    EXPECT_FALSE(r.sign[1]);
    EXPECT_TRUE(r.sign[2]);

    r.setDirection(V(-2, 0.5f, -0.0f));
    EXPECT_EQ(r.invDirection, V(-0.5f, 2, -std::numeric_limits<float>::infinity()));
    EXPECT_TRUE(r.sign[0]);
    EXPECT_FALSE(r.sign[1]);
    EXPECT_TRUE(r.sign[2]);   // a negative zero keeps its sign

    const CIPlane plane(V(0, 0, 2), V(1, 0, 2), V(0, 1, 2));
    EXPECT_EQ(plane.normal, V(0, 0, 1));
    EXPECT_FLOAT_EQ(plane.equation[3], -2.0f);
    EXPECT_FLOAT_EQ(plane.signedDistance(V(5, 5, 5)), 3.0f);
}

TEST(RayTriangle, FixedCasesCullingEdgesAndDegenerates) {
    const V a(-1, -1, 0), b(1, -1, 0), c(0, 1, 0);
    struct Case {
        const char* what;
        V origin, direction;
        bool wound;   // use the triangle wound the other way
        bool cull;
        bool hit;
        float t;
    } cases[] = {
        {"straight down the normal", V(0, 0, 5), V(0, 0, -1), false, false, true, 5},
        {"culled front face still hits", V(0, 0, 5), V(0, 0, -1), false, true, true, 5},
        {"back face, no culling", V(0, 0, 5), V(0, 0, -1), true, false, true, 5},
        {"back face culled", V(0, 0, 5), V(0, 0, -1), true, true, false, 0},
        {"ray in the plane", V(-5, 0, 0), V(1, 0, 0), false, false, false, 0},
        {"triangle behind the origin", V(0, 0, 5), V(0, 0, 1), false, false, false, 0},
        {"through vertex c", V(0, 1, 3), V(0, 0, -1), false, false, true, 3},
        {"through vertex a", V(-1, -1, 3), V(0, 0, -2), false, false, true, 1.5f},
        {"on edge a-b", V(0, -1, 1), V(0, 0, -1), false, false, true, 1},
        {"just outside edge a-b", V(0, -1.001f, 1), V(0, 0, -1), false, false, false, 0},
        {"origin on the triangle", V(0, 0, 0), V(0, 0, -1), false, false, true, 0},
    };
    for (const Case& k : cases) {
        CIIntersectionTest::CIRayTriangleIntersection rec;
        const CIRay ray(k.origin, k.direction);
        const bool hit = k.wound ? IT::rayTriangle(a, c, b, ray, k.cull, &rec)
                                 : IT::rayTriangle(a, b, c, ray, k.cull, &rec);
        EXPECT_EQ(hit, k.hit) << k.what;
        if (!hit || !k.hit) continue;
        EXPECT_NEAR(rec.distance, k.t, 1e-6f) << k.what;
        EXPECT_NEAR(rec.weight0 + rec.weight1 + rec.weight2, 1.0f, 1e-6f) << k.what;
        EXPECT_EQ(IT::rayTriangle(a, b, c, ray, k.cull, nullptr), hit) << k.what;
    }
    // Degenerate triangles never hit.
    const CIRay down(V(0.5f, 0, 1), V(0, 0, -1));
    EXPECT_FALSE(IT::rayTriangle(V(0, 0, 0), V(1, 0, 0), V(2, 0, 0), down, false, nullptr));
    EXPECT_FALSE(IT::rayTriangle(V(0, 0, 0), V(0, 0, 0), V(0, 0, 0), down, false, nullptr));
}

// Random rays against random triangles: hit, distance and weights as glm finds them
// (in double precision); rays that graze an edge or the plane are left out.
TEST(RayTriangle, AgreesWithGlmOnRandomRays) {
    Random rnd;
    int hits = 0, misses = 0, culled = 0;
    for (int n = 0; n < 20000; ++n) {
        const V p0 = rnd.point(2), p1 = rnd.point(2), p2 = rnd.point(2);
        // Aim half of the rays near the triangle so that hits are common.
        const V target = (n % 2) ? (p0 + p1 + p2) / 3.0f + rnd.point(1) : rnd.point(3);
        const V origin = rnd.point(6);
        const V dir = (target - origin) * rnd.uniform(0.2f, 3.0f);
        glm::dvec2 bary;
        double t = 0;
        const bool ghit = glm::intersectRayTriangle(g(origin), g(dir), g(p0), g(p1), g(p2), bary, t) && t >= 0;
        // How close the case is to an edge or to the plane, from the plane point in
        // double precision (glm leaves its outputs unset on a miss).
        const glm::dvec3 nrm = glm::cross(g(p1) - g(p0), g(p2) - g(p0));
        const double cosine = std::fabs(glm::dot(nrm, g(dir))) / (glm::length(nrm) * glm::length(g(dir)));
        if (cosine < 1e-3 || glm::length(nrm) < 1e-3) continue;
        const double tp = glm::dot(g(p0) - g(origin), nrm) / glm::dot(g(dir), nrm);
        const glm::dvec3 q = g(origin) + g(dir) * tp;
        const double area = glm::dot(nrm, nrm);
        const double w1 = glm::dot(glm::cross(q - g(p0), g(p2) - g(p0)), nrm) / area;
        const double w2 = glm::dot(glm::cross(g(p1) - g(p0), q - g(p0)), nrm) / area;
        const double margin = std::min({w1, w2, 1 - w1 - w2});
        if (std::fabs(margin) < 1e-3 || std::fabs(tp) < 1e-3) continue;

        CIIntersectionTest::CIRayTriangleIntersection rec;
        const CIRay ray(origin, dir);
        const bool hit = IT::rayTriangle(p0, p1, p2, ray, false, &rec);
        ASSERT_EQ(hit, ghit) << "ray " << n;
        const bool facing = glm::dot(nrm, g(dir)) < 0;
        EXPECT_EQ(IT::rayTriangle(p0, p1, p2, ray, true, nullptr), ghit && facing) << "ray " << n;
        if (!hit) {
            ++misses;
            continue;
        }
        ++hits;
        if (!facing) ++culled;
        EXPECT_NEAR(rec.distance, t, 1e-3 * std::max(1.0, t)) << "ray " << n;
        EXPECT_NEAR(rec.weight1, bary.x, 1e-3) << "ray " << n;
        EXPECT_NEAR(rec.weight2, bary.y, 1e-3) << "ray " << n;
        // The weighted corners give the point on the ray.
        const V onTriangle = p0 * rec.weight0 + p1 * rec.weight1 + p2 * rec.weight2;
        const V onRay = ray.pointAt(rec.distance);
        EXPECT_NEAR((onTriangle - onRay).length(), 0.0f, 2e-3f) << "ray " << n;
        // The plane point agrees too.
        EXPECT_NEAR((IT::rayTriangleIntersectionPoint(p0, p1, p2, ray) - onRay).length(), 0.0f, 2e-3f);
    }
    EXPECT_GT(hits, 2000);
    EXPECT_GT(misses, 2000);
    EXPECT_GT(culled, 500);
}

TEST(BoxTests, PointCubeSphereAndEllipsoid) {
    EXPECT_TRUE(IT::pointInCube(V(1, 1, 1), V(0, 0, 0), V(1, 1, 1)));     // corner counts
    EXPECT_FALSE(IT::pointInCube(V(1.01f, 0, 0), V(0, 0, 0), V(1, 1, 1)));
    EXPECT_TRUE(IT::pointInCube(V(4, 5, 6), V(4, 5, 6), V(0, 0, 0)));

    EXPECT_TRUE(IT::cubeCube(V(0, 0, 0), V(1, 1, 1), V(1, 1, 1), V(2, 2, 2)));   // touching
    EXPECT_FALSE(IT::cubeCube(V(0, 0, 0), V(1, 1, 1), V(1, 1, 1.1f), V(2, 2, 2)));
    EXPECT_TRUE(IT::cubeCube(V(0, 0, 0), V(4, 4, 4), V(1, 1, 1), V(2, 2, 2)));    // inside

    struct Case {
        V centre;
        float radius;
        bool hit;
    } spheres[] = {
        {V(1, 0, 0), 0, true},            // on a face, radius 0
        {V(0, 0, 0), 0, true},            // inside
        {V(2, 0, 0), 0.99f, false},
        {V(2, 0, 0), 1, true},
        {V(2, 2, 0), 1.41f, false},       // towards an edge: sqrt(2) needed
        {V(2, 2, 0), 1.42f, true},
        {V(2, 2, 2), 1.74f, true},        // towards a corner: sqrt(3)
        {V(2, 2, 2), 1.73f, false},
    };
    for (const Case& k : spheres)
        EXPECT_EQ(IT::sphereCube(k.centre, k.radius, V(0, 0, 0), V(2, 2, 2)), k.hit)
            << k.centre.x << " " << k.centre.y << " " << k.centre.z << " r " << k.radius;

    // An ellipsoid long in x reaches a box that the same centre misses as a unit sphere.
    EXPECT_TRUE(IT::ellipsoidCube(V(4, 0, 0), V(3.1f, 1, 1), V(0, 0, 0), V(2, 2, 2)));
    EXPECT_FALSE(IT::ellipsoidCube(V(4, 0, 0), V(2.9f, 1, 1), V(0, 0, 0), V(2, 2, 2)));
    EXPECT_FALSE(IT::ellipsoidCube(V(0, 3, 0), V(3.1f, 1, 1), V(0, 0, 0), V(2, 2, 2)));
}

// The slab test against a sampled line in double precision, plus the cases where the
// origin sits on a slab boundary with a zero direction component.
TEST(BoxTests, RayCubeAgreesWithTheLineThroughTheBox) {
    const V lo(-1, -2, -0.5f), hi(2, 1, 0.5f);
    struct Case {
        V origin, direction;
        bool hit;
    } cases[] = {
        {V(-5, 0, 0), V(1, 0, 0), true},
        {V(5, 0, 0), V(1, 0, 0), true},          // box behind the origin counts
        {V(-5, 1, 0), V(1, 0, 0), true},         // grazing the top face (zero y direction)
        {V(-5, 1.01f, 0), V(1, 0, 0), false},
        {V(2, 1, -3), V(0, 0, 1), true},         // along an edge
        {V(0, 0, 0), V(0, 0, 0), true},          // a zero direction inside
        {V(9, 0, 0), V(0, 0, 0), false},
        {V(-3, -4, 0), V(1, 1, 0), true},
        {V(-3, 4, 0), V(1, 1, 0), false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(IT::rayCube(CIRay(k.origin, k.direction), lo, hi), k.hit)
            << k.origin.x << " " << k.origin.y << " " << k.origin.z;

    Random rnd;
    int hits = 0, checked = 0;
    for (int n = 0; n < 3000; ++n) {
        const V o = rnd.point(4), d = rnd.point(1);
        // Distance from the box to the line, by minimising over the line parameter.
        const glm::dvec3 go = g(o), gd = g(d), glo = g(lo), ghi = g(hi);
        auto boxDistance = [&](double t) {
            const glm::dvec3 p = go + gd * t;
            const glm::dvec3 q = glm::clamp(p, glo, ghi);
            return glm::length(p - q);
        };
        // The distance is convex in t: ternary search over a wide window.
        double a = -100, b = 100;
        for (int i = 0; i < 200; ++i) {
            const double m1 = a + (b - a) / 3, m2 = b - (b - a) / 3;
            if (boxDistance(m1) < boxDistance(m2)) b = m2; else a = m1;
        }
        const double dist = boxDistance((a + b) / 2);
        if (std::fabs(dist) < 1e-3 && dist != 0) continue;
        ++checked;
        const bool want = dist == 0;
        hits += want;
        EXPECT_EQ(IT::rayCube(CIRay(o, d), lo, hi), want) << "ray " << n;
        EXPECT_EQ(IT::rayTriangleBoundingBox(lo, hi, V(lo.x, hi.y, lo.z), CIRay(o, d)),
                  IT::rayCube(CIRay(o, d), lo, hi));
    }
    EXPECT_GT(hits, 150);
    EXPECT_GT(checked, 2500);
}

TEST(SphereTests, RaySphereLineSphereAndSegments) {
    Random rnd;
    for (int n = 0; n < 3000; ++n) {
        const V o = rnd.point(5), d = rnd.point(1), c = rnd.point(3);
        const float r = rnd.uniform(0.1f, 3);
        // Distance from the centre to the infinite line.
        const glm::dvec3 gd = g(d);
        const double lineDist = glm::length(glm::cross(g(c) - g(o), gd)) / glm::length(gd);
        if (std::fabs(lineDist - r) < 1e-3) continue;
        EXPECT_EQ(IT::raySphere(CIRay(o, d), c, r), lineDist <= r) << "ray " << n;
        // The segment from o to o + d: distance to its closest point.
        const double t = glm::clamp(glm::dot(g(c) - g(o), gd) / glm::dot(gd, gd), 0.0, 1.0);
        const double segDist = glm::length(g(o) + gd * t - g(c));
        if (std::fabs(segDist - r) < 1e-3) continue;
        EXPECT_EQ(IT::lineSphere(o, o + d, c, r), segDist < r) << "segment " << n;
    }
    // A zero direction meets the sphere only from inside; a point segment likewise.
    EXPECT_TRUE(IT::raySphere(CIRay(V(0, 0, 0.5f), V(0, 0, 0)), V(0, 0, 0), 1));
    EXPECT_FALSE(IT::raySphere(CIRay(V(0, 0, 5), V(0, 0, 0)), V(0, 0, 0), 1));
    EXPECT_TRUE(IT::lineSphere(V(0, 0, 0.5f), V(0, 0, 0.5f), V(0, 0, 0), 1));
    EXPECT_FALSE(IT::lineSphere(V(0, 0, 2), V(0, 0, 2), V(0, 0, 0), 1));
}

TEST(TriangleTests, PointInTriangleEdges) {
    const V a(0, 0, 0), b(4, 0, 0), c(0, 4, 0);
    struct Case {
        V p;
        bool inside;
    } cases[] = {
        {V(1, 1, 0), true},  {V(2, 0, 0), true},    // edge a-b
        {V(0, 2, 0), true},                         // edge a-c
        {V(2, 2, 0), false},                        // edge b-c
        {V(0, 0, 0), true},  {V(4, 0, 0), false},   // b lies on b-c
        {V(-0.1f, 1, 0), false}, {V(1, -0.1f, 0), false}, {V(3, 3, 0), false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(IT::pointInTriangle(k.p, a, b, c), k.inside) << k.p.x << " " << k.p.y;
}

TEST(TriangleTests, SegmentAndSphereAgainstATriangle) {
    const V a(-1, -1, 0), b(1, -1, 0), c(0, 1, 0);   // normal +z
    V hit;
    EXPECT_TRUE(IT::lineTriangle(a, b, c, V(0, 0, 2), V(0, 0, -2), &hit));
    EXPECT_EQ(hit, V(0, 0, 0));
    EXPECT_FALSE(IT::lineTriangle(a, b, c, V(0, 0, 2), V(0, 0, 0.5f), nullptr));   // ends short
    EXPECT_FALSE(IT::lineTriangle(a, b, c, V(0, 0, -2), V(0, 0, 2), nullptr));    // from behind
    EXPECT_FALSE(IT::lineTriangle(a, b, c, V(0, 0, 2), V(0, 0, 2), nullptr));     // no length

    struct Case {
        V centre;
        float radius;
        bool hit;
    } spheres[] = {
        {V(0, 0, 0.5f), 1, true},
        {V(0, 0, 1.5f), 1, false},
        {V(0, 0, 0), 1, true},         // centre on the plane
        {V(0, 0, -0.5f), 1, false},    // centre behind the triangle
        {V(3, 0, 0.5f), 1, false},     // beside it
    };
    for (const Case& k : spheres) {
        V h;
        EXPECT_EQ(IT::sphereTriangle(a, b, c, k.centre, k.radius, &h), k.hit) << k.centre.z;
        if (k.hit) {
            EXPECT_EQ(h, V(k.centre.x, k.centre.y, 0));
        }
    }
    EXPECT_TRUE(IT::sphereTriangleBoundingBox(a, b, c, V(0, 2, 0.5f), 1.2f));
    EXPECT_FALSE(IT::sphereTriangleBoundingBox(a, b, c, V(0, 3, 0.5f), 1.2f));
}

namespace {

// First time in [0, 1] at which the unit sphere at base + t * vel touches the
// triangle (ellipsoid space), found by sampling and bisection in double precision;
// -1 when it never does.
double sampledContact(glm::dvec3 base, glm::dvec3 vel, glm::dvec3 a, glm::dvec3 b, glm::dvec3 c) {
    auto dist = [&](double t) { return glm::length(base + vel * t - closestOnTriangle(base + vel * t, a, b, c)); };
    const int steps = 4000;
    if (dist(0) <= 1) return 0;
    for (int i = 1; i <= steps; ++i) {
        const double t = (double)i / steps;
        if (dist(t) <= 1) {
            double lo = (double)(i - 1) / steps, hi = t;
            for (int k = 0; k < 60; ++k) {
                const double m = (lo + hi) / 2;
                if (dist(m) <= 1) hi = m; else lo = m;
            }
            return hi;
        }
    }
    return -1;
}

}  // namespace

// Random sweeps of ellipsoids towards triangles: the swept test finds the contact
// time of a sampled sweep and a contact point on the triangle one radius away.
TEST(EllipsoidTriangle, SweepsAgreeWithASampledSweep) {
    Random rnd;
    int hits = 0, misses = 0;
    for (int n = 0; n < 1500; ++n) {
        CIEllipsoid e;
        e.radius = V(rnd.uniform(0.5f, 2), rnd.uniform(0.5f, 2), rnd.uniform(0.5f, 2));
        const V w0 = rnd.point(3), w1 = rnd.point(3), w2 = rnd.point(3);
        const V p0 = w0 / e.radius, p1 = w1 / e.radius, p2 = w2 / e.radius;
        const CIPlane plane(p0, p1, p2);
        // Start in front of the plane, outside the sphere's reach, and move.
        const V centroid = (p0 + p1 + p2) / 3.0f;
        const V base = centroid + plane.normal * rnd.uniform(1.2f, 3) + rnd.point(1.5f);
        if (plane.signedDistance(base) <= 1.05f) continue;
        const V vel = (centroid + rnd.point(1.5f) - base) * rnd.uniform(0.3f, 2);
        e.eBasePoint = base;
        e.eVelocity = vel;
        e.eNormalizedVelocity = vel.getNormalized();

        const double want = sampledContact(g(base), g(vel), g(p0), g(p1), g(p2));
        double distance = -1;
        V point;
        const bool hit = IT::ellipsoidTriangle(e, w0, w1, w2, distance, point);
        if (plane.normal.dot(vel) > 0) {   // moving away: never reported
            EXPECT_FALSE(hit);
            continue;
        }
        // Leave out sweeps that only just reach or miss the triangle.
        if (want > 0.999 || (want < 0 && sampledContact(g(base), g(vel) * 1.002, g(p0), g(p1), g(p2)) >= 0)) continue;
        ASSERT_EQ(hit, want >= 0) << "sweep " << n << " sampled " << want;
        if (!hit) {
            ++misses;
            continue;
        }
        ++hits;
        const double t = distance / glm::length(g(vel));
        EXPECT_NEAR(t, want, 2e-3) << "sweep " << n;
        // The contact point is on the triangle and one radius from the sphere's centre then.
        const glm::dvec3 centre = g(base) + g(vel) * t;
        EXPECT_NEAR(glm::length(closestOnTriangle(g(point), g(p0), g(p1), g(p2)) - g(point)), 0, 2e-3);
        EXPECT_NEAR(glm::length(centre - g(point)), 1, 5e-3) << "sweep " << n;
    }
    EXPECT_GT(hits, 200);
    EXPECT_GT(misses, 100);
}

TEST(EllipsoidTriangle, EmbeddedSphereMovingAlongThePlane) {
    // The triangle lies in z = 0 facing +z; the unit sphere's centre is 0.5 above
    // the plane, so it is embedded and only the edge and vertex sweeps can meet it.
    const V a(0, -1, 0), b(2, -1, 0), c(2, 1, 0);
    struct Case {
        const char* what;
        V base, velocity;
        bool hit;
    } cases[] = {
        {"towards the edge c-a", V(-3, 0, 0.5f), V(4, 0, 0), true},
        {"away from it", V(-3, 0, 0.5f), V(-4, 0, 0), false},
        {"passing beside it", V(-3, 3, 0.5f), V(8, 0, 0), false},
        {"stopping short", V(-3, 0, 0.5f), V(2, 0, 0), false},
        {"above the plane's reach", V(-3, 0, 1.5f), V(4, 0, 0), false},
    };
    for (const Case& k : cases) {
        CIEllipsoid e;
        e.eBasePoint = k.base;
        e.eVelocity = k.velocity;
        e.eNormalizedVelocity = k.velocity.getNormalized();
        double distance = -1;
        V point;
        ASSERT_EQ(IT::ellipsoidTriangle(e, a, b, c, distance, point), k.hit) << k.what;
        if (!k.hit) continue;
        // The in-plane circle (radius sqrt(0.75)) meets the edge y = x - 1 when the
        // centre reaches x = 1 - sqrt(1.5).
        const double t = distance / k.velocity.length();
        EXPECT_NEAR(k.base.x + k.velocity.x * t, 1 - std::sqrt(1.5), 1e-4) << k.what;
        EXPECT_NEAR(point.z, 0.0f, 1e-5f);
        EXPECT_NEAR(point.y, point.x - 1, 1e-4f);
        EXPECT_NEAR(t, sampledContact(g(k.base), g(k.velocity), g(a), g(b), g(c)), 1e-3);
    }
}

TEST(RayLine2D, SegmentsAheadAndBehind) {
    struct Case {
        CIPoint<int> origin, direction, a, b;
        bool hit;
        CIPoint<int> at;
    } cases[] = {
        {{0, 0}, {1, 0}, {5, -5}, {5, 5}, true, {5, 0}},
        {{0, 0}, {-1, 0}, {5, -5}, {5, 5}, false, {5, 0}},    // behind: point still written
        {{0, 0}, {1, 0}, {5, 1}, {5, 5}, false, {5, 0}},      // line meets beyond the segment
        {{0, 0}, {1, 1}, {0, 4}, {4, 0}, true, {2, 2}},
        {{0, 0}, {1, 0}, {0, 3}, {5, 3}, false, {-1, -1}},    // parallel: nothing written
    };
    for (const Case& k : cases) {
        CIPoint<int> hit(-1, -1);
        EXPECT_EQ(IT::rayLine2D(CIRay2D<int>(k.origin, k.direction), k.a, k.b, &hit), k.hit)
            << k.a.x << "," << k.a.y << " " << k.b.x << "," << k.b.y;
        EXPECT_EQ(hit.x, k.at.x);
        EXPECT_EQ(hit.y, k.at.y);
    }
}
