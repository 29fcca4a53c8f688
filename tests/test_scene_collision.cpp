// The collision walk: sphere, ray and ellipsoid queries over a random scene of
// transformed, indexed and layered poly objects agree with a brute-force loop over
// every triangle in world space; nested queries keep their own place; closest hits,
// the overlap test and the collision accelerator.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ciCollisionDetection.h"
#include "ciIntersectionTest.h"
#include "ciMesh.h"
#include "ciPolyObject.h"
#include "ciSceneManager.h"
#include "ciTransform.h"
#include "recordingRenderer.h"
#include "test_scene_support.h"

using namespace core;
using namespace scenetest;
using testsupport::CurrentRecordingRenderer;

namespace {

// Equality is exact, down to the last bit of the float distance. It can hold only when the walk
// and the reference run the same arithmetic on the same world-space corners in the same order.
struct Hit {
    CIPolyObject* object;
    int triangle;
    float distance;
    bool operator==(const Hit& o) const {
        return object == o.object && triangle == o.triangle && distance == o.distance;
    }
};

// Found by gtest through the type's namespace and used when a comparison fails. It dereferences
// the object, so a Hit must never be built with a null one.
std::ostream& operator<<(std::ostream& os, const Hit& h) {
    return os << "{" << h.object->getName().asChar() << " #" << h.triangle << " at " << h.distance << "}";
}

// Six poly objects: Euler transforms, one below a null transform, an indexed mesh,
// a partial range, layers 1, 2 and 4, and an object without mesh.
struct Scene {
    // Members are destroyed in reverse order: objects first, because they hold raw pointers to the
    // transforms and meshes, and the renderer last, so it outlives all of them.
    CurrentRecordingRenderer renderer;
    std::vector<std::unique_ptr<CIMesh>> meshes;
    std::vector<std::unique_ptr<CITransform>> transforms;
    std::vector<std::unique_ptr<CIPolyObject>> objects;

    // A point near a random object with a mesh.
    V near(Random& rnd, float spread) { return objects[rnd.below(5)]->getBoundingBox().getCenter() + rnd.point(spread); }

    // The vectors own everything made here. The generator is seeded, so a failing query can be
    // repeated from its number.
    explicit Scene(unsigned seed) {
        Random rnd(seed);
        for (int k = 0; k < 6; ++k) {
            CIEulerTransform* t = new CIEulerTransform(rnd.uniform(-4, 4), rnd.uniform(-4, 4), rnd.uniform(-4, 4));
            t->setRotation(rnd.uniform(-180, 180), rnd.uniform(-180, 180), rnd.uniform(-180, 180));
            t->setScaling(rnd.uniform(0.5f, 2), rnd.uniform(0.5f, 2), rnd.uniform(0.5f, 2));
            transforms.emplace_back(t);
            CITransform* holder = t;
            if (k == 2) {
                // The object hangs on the null transform instead of on t itself, so its placement
                // has to come through one more link. Both transforms are stored, so from here on
                // positions in the vector no longer match k.
                holder = new CINullTransform(t);
                transforms.emplace_back(holder);
            }
            // Index 0 is still the first object's transform, since the extra entry comes later.
            // Object 4 is therefore placed by two chained Euler transforms.
            if (k == 4) t->setParent(transforms[0].get());
            CIPolyObject* o = new CIPolyObject(holder);
            o->setName(String("object ") + String::number(k));
            // Objects 0 and 3 get layer 1, objects 1 and 4 layer 2, objects 2 and 5 layer 4.
            o->setCollisionLayer(1 << (k % 3));
            objects.emplace_back(o);
            // The object stays in the scene list, so a walk has to step over it. It is also the
            // last one, which lets near() pick from the first five and always find a mesh.
            if (k == 5) continue;   // no mesh
            CIMesh* m = new CIMesh();
            meshes.emplace_back(m);
            if (k == 3) {
                std::vector<V> positions;
                std::vector<unsigned> indices;
                for (int i = 0; i < 20; ++i) positions.push_back(rnd.point(2));
                // 90 draws from 20 points share corners between triangles, and one triangle may
                // draw the same point twice and so have no area.
                for (int i = 0; i < 3 * 30; ++i) indices.push_back((unsigned)rnd.below(20));
                fillIndexedMesh(*m, positions, indices);
            } else {
                std::vector<V> corners;
                for (int i = 0; i < 3 * 30; ++i) corners.push_back(rnd.point(2));
                fillMesh(*m, corners);
            }
            // Only object 1 uses part of its mesh, starting at corner 12, which is the start of
            // the mesh's fifth triangle.
            o->setMesh(m, k == 1 ? 12 : 0, k == 1 ? 45 : -1);
        }
    }
};

// Every triangle of every scene object in the mask, in world space, in list order.
template <class Test>
std::vector<Hit> bruteForce(unsigned mask, Test test) {
    // The test gets three world-space corners, returns whether they are hit and may set the
    // distance, which starts at 0 for each triangle. The result order matters, because callers
    // compare it element by element.
    std::vector<Hit> hits;
    for (int k = 0; k < CISceneManager::numPolyObjects(); ++k) {
        CIPolyObject* o = CISceneManager::getPolyObject(k);
        // One shared bit is enough: layer 2 passes mask 6, layer 1 does not.
        if (!o->hasMesh() || ((unsigned)o->getCollisionLayer() & mask) == 0) continue;
        int triangle = 0;
        // Triangles are numbered from the start of the object's range, not of the mesh: for object
        // 1, corner 12 is triangle 0 and corner 15 is triangle 1. The count advances in the loop
        // header, so a triangle skipped by continue still uses up its number.
        for (int i = o->getMeshStart(); i + 2 < o->getMeshEnd(); i += 3, ++triangle) {
            V a, b, c;
            if (!o->getTrianglePositions(i, a, b, c)) continue;
            if (o->getTransform()) o->getTransform()->transformPoints(a, b, c);
            float distance = 0;
            if (test(a, b, c, distance)) hits.push_back({o, triangle, distance});
        }
    }
    return hits;
}

// Expects a query that has already been reset, and uses it up. Each hit is copied before next(),
// since getCollision() returns a reference.
std::vector<Hit> walk(CICollisionDetection& d) {
    std::vector<Hit> hits;
    for (; !d.isDone(); d.next()) {
        const CICollisionInfo& c = d.getCollision();
        EXPECT_TRUE(c.found);
        hits.push_back({c.polyObject, c.triangleIndex, c.distance});
        // Stops a walk that never reports done, so the test fails on the comparison instead of
        // hanging.
        if (hits.size() > 10000) break;
    }
    return hits;
}

// All layers, then layer 1 alone (objects 0 and 3), then layers 2 and 4 together (objects 1, 2 and
// 4).
const unsigned kMasks[] = {0xFFFFFFFFu, 1u, 6u};

}  // namespace

TEST(CollisionWalk, RayQueriesMatchBruteForce) {
    Scene scene(3);
    Random rnd(17);
    size_t total = 0;
    for (int n = 0; n < 300; ++n) {
        const unsigned mask = kMasks[n % 3];
        // Aiming at a point near an object makes most rays worth testing. The direction is not
        // normalised, so distances are only compared with ones from the same ray.
        const V origin = rnd.point(12), direction = scene.near(rnd, 1) - origin;
        const CIRay ray(origin, direction);
        const std::vector<Hit> want = bruteForce(mask, [&](const V& a, const V& b, const V& c, float& t) {
            CIIntersectionTest::CIRayTriangleIntersection rec;
            if (!CIIntersectionTest::rayTriangle(a, b, c, ray, true, &rec)) return false;
            t = rec.distance;
            return true;
        });
        CICollisionDetection d(mask);
        d.reset(origin, direction);
        // Looking at the first hit does not advance the query, so the walk below still starts with
        // it.
        if (!d.isDone()) {
            // The contact point and weights belong to the reported distance.
            const CICollisionInfo& c = d.getCollision();
            expectNear(c.contactPoint, ray.pointAt(c.distance), 1e-4f);
            // weight1 belongs to p1 and weight2 to p2, and p0 takes what is left: with 0.25 and
            // 0.5, p0 counts for 0.25. The corners must be in world space for this to meet the
            // point on the ray.
            const V onTriangle = c.p0 * (1 - c.weight1 - c.weight2) + c.p1 * c.weight1 + c.p2 * c.weight2;
            expectNear(onTriangle, c.contactPoint, 1e-3f);
        }
        EXPECT_EQ(walk(d), want) << "query " << n;
        total += want.size();
    }
    // Two empty lists also compare equal. This demands more than one hit per query on average, so
    // the comparisons above have something to compare.
    EXPECT_GT(total, 300u);
}

TEST(CollisionWalk, SphereQueriesMatchBruteForce) {
    Scene scene(4);
    Random rnd(19);
    size_t total = 0;
    for (int n = 0; n < 300; ++n) {
        const unsigned mask = kMasks[n % 3];
        const V centre = scene.near(rnd, 1.5f);
        const float radius = rnd.uniform(0.2f, 2.5f);
        const std::vector<Hit> want = bruteForce(mask, [&](const V& a, const V& b, const V& c, float& t) {
            // Sphere hits carry no travel distance; the walk reports 0 for them.
            t = 0;
            // A triangle counts only if it passes both the box test and the exact test, so the
            // reference applies the same pair.
            return CIIntersectionTest::sphereTriangleBoundingBox(a, b, c, centre, radius) &&
                   CIIntersectionTest::sphereTriangle(a, b, c, centre, radius, nullptr);
        });
        CICollisionDetection d(mask);
        d.reset(centre, radius);
        EXPECT_EQ(walk(d), want) << "query " << n;
        EXPECT_EQ(CICollisionDetection::isColliding(centre, radius, nullptr, mask), !want.empty());
        total += want.size();
    }
    EXPECT_GT(total, 200u);
}

TEST(CollisionWalk, EllipsoidQueriesMatchBruteForce) {
    Scene scene(5);
    Random rnd(23);
    size_t total = 0;
    for (int n = 0; n < 200; ++n) {
        const unsigned mask = kMasks[n % 3];
        CIEllipsoid e;
        e.radius = V(rnd.uniform(0.3f, 1.5f), rnd.uniform(0.3f, 1.5f), rnd.uniform(0.3f, 1.5f));
        e.position = scene.near(rnd, 3);
        e.velocity = scene.near(rnd, 1) - e.position;
        // Dividing by the radii turns the ellipsoid into a unit sphere: radius (0.5, 1, 1.5) at
        // (1, 2, 3) becomes a base point of (2, 2, 2). Position, velocity and radius must be set
        // before these three lines.
        e.eBasePoint = e.position / e.radius;
        e.eVelocity = e.velocity / e.radius;
        e.eNormalizedVelocity = e.eVelocity.getNormalized();
        const std::vector<Hit> want = bruteForce(mask, [&](const V& a, const V& b, const V& c, float& t) {
            double distance = 0;
            V point;
            if (!CIIntersectionTest::ellipsoidTriangle(e, a, b, c, distance, point)) return false;
            // The test works in double, but hits are compared as float.
            t = (float)distance;
            return true;
        });
        CICollisionDetection d(mask);
        d.reset(e);
        EXPECT_EQ(walk(d), want) << "query " << n;
        total += want.size();

        // The closest one is the smallest distance, the first of equals.
        CICollisionInfo info;
        const bool any = CICollisionDetection::getClosestCollission(e, info, mask);
        // Must stop the test on a mismatch, because want[0] is read below.
        ASSERT_EQ(any, !want.empty());
        if (!any) continue;
        Hit best = want[0];
        for (const Hit& h : want)
            if (h.distance < best.distance) best = h;
        EXPECT_EQ((Hit{info.polyObject, info.triangleIndex, info.distance}), best) << "query " << n;
    }
    EXPECT_GT(total, 100u);
}

// Another query run between the steps of a walk leaves the walk where it was.
TEST(CollisionWalk, NestedQueriesKeepTheirOwnPlace) {
    Scene scene(6);
    // A ray along the line through two objects' centres meets several of them.
    const V from = scene.objects[0]->getBoundingBox().getCenter();
    const V to = scene.objects[3]->getBoundingBox().getCenter();
    // Starts ten centre distances before the first centre: with centres at x = 0 and 1 the ray
    // begins at x = -10 and runs towards +x, passing them at 10 and 11 direction lengths.
    const V origin = from + (from - to) * 10.0f, direction = to - from;
    const CIRay ray(origin, direction);
    const std::vector<Hit> want = bruteForce(0xFFFFFFFFu, [&](const V& a, const V& b, const V& c, float& t) {
        CIIntersectionTest::CIRayTriangleIntersection rec;
        if (!CIIntersectionTest::rayTriangle(a, b, c, ray, true, &rec)) return false;
        t = rec.distance;
        return true;
    });
    // The walk needs several steps, or there would be no place for the nested queries to disturb.
    ASSERT_GT(want.size(), 3u);
    CICollisionDetection outer;
    std::vector<Hit> got;
    int innerHits = 0;
    for (outer.reset(origin, direction); !outer.isDone(); outer.next()) {
        const CICollisionInfo& c = outer.getCollision();
        got.push_back({c.polyObject, c.triangleIndex, c.distance});
        // Two kinds of nested query run on each step: a second walk, and a static closest query
        // that uses a sphere instead of a ray. If either shared its position with the outer walk,
        // the next outer hit would be wrong.
        CICollisionDetection inner;
        for (inner.reset(to, V(0.1f, 0.2f, -1)); !inner.isDone(); inner.next()) ++innerHits;
        CICollisionInfo closest;
        CICollisionDetection::getClosestCollission(from, 3, closest, 0xFFFFFFFFu);
    }
    EXPECT_EQ(got, want);
    EXPECT_GT(innerHits, 0);
}

TEST(CollisionWalk, HitsInOneObjectComeInTriangleOrder) {
    CurrentRecordingRenderer r;
    CIMesh m;
    // Two triangles facing +z under the sphere, one far away between them.
    fillMesh(m, {V(-2, -2, 0), V(2, -2, 0), V(0, 2, 0), V(50, 0, 0), V(51, 0, 0), V(50, 1, 0),
                 V(-2, -2, -0.5f), V(2, -2, -0.5f), V(0, 2, -0.5f)});
    // Lifts the mesh by 1, so the near triangles lie at z = 1 and z = 0.5. The sphere at z = 1.5
    // with radius 1.2 reaches down to z = 0.3 and touches both.
    CIEulerTransform t(0, 0, 1);
    CIPolyObject o(&t);
    o.setMesh(&m);
    o.setCollisionLayer(2);
    CICollisionDetection d(2);
    d.reset(V(0, 0, 1.5f), 1.2f);
    ASSERT_FALSE(d.isDone());
    EXPECT_EQ(d.getCollision().triangleIndex, 0);
    EXPECT_EQ(d.getCollision().polyObject, &o);
    EXPECT_EQ(d.getCollision().distance, 0);
    expectNear(d.getCollision().contactPoint, V(0, 0, 1), 1e-6f);
    expectNear(d.getCollision().getNormal(), V(0, 0, 1), 1e-6f);
    EXPECT_EQ(d.getCollision().p0, V(-2, -2, 1));   // world space
    d.next();
    ASSERT_FALSE(d.isDone());
    // The far triangle is passed over but keeps its number, so the second hit is 2, not 1.
    EXPECT_EQ(d.getCollision().triangleIndex, 2);
    d.next();
    EXPECT_TRUE(d.isDone());

    // Another layer sees nothing; the sphere form of the closest query gives the first.
    CICollisionDetection other(1);
    other.reset(V(0, 0, 1.5f), 1.2f);
    EXPECT_TRUE(other.isDone());
    CICollisionInfo info;
    ASSERT_TRUE(CICollisionDetection::getClosestCollission(V(0, 0, 1.5f), 1.2f, info, 2));
    EXPECT_EQ(info.triangleIndex, 0);
    EXPECT_TRUE(CICollisionDetection::isColliding(V(0, 0, 1.5f), 1.2f, nullptr, 2));
    // The third argument names an object to leave out; here it is the only one the sphere could
    // touch.
    EXPECT_FALSE(CICollisionDetection::isColliding(V(0, 0, 1.5f), 1.2f, &o, 2));
    EXPECT_FALSE(CICollisionDetection::isColliding(V(0, 0, 1.5f), 1.2f, nullptr, 1));
    // A degenerate triangle's normal is zero.
    CICollisionInfo flat;
    EXPECT_EQ(flat.getNormal(), V());
}

TEST(CollisionWalk, CollisionAcceleratorReplacesTheSceneList) {
    CurrentRecordingRenderer r;
    CIMesh m;
    fillMesh(m, {V(-2, -2, 0), V(2, -2, 0), V(0, 2, 0)});
    CIEulerTransform t1, t2(0, 0, -1);
    CIPolyObject seen(&t1), hidden(&t2);
    seen.setMesh(&m);
    hidden.setMesh(&m);
    seen.setCollisionLayer(1);
    hidden.setCollisionLayer(1);
    ListBSP bsp;
    // Only one of the two objects goes into the accelerator. Both lie on the ray, so the number of
    // hits shows which source the walk used.
    bsp.objects.push_back(&seen);
    CISceneManager::setCollisionAccelerator(&bsp);
    CICollisionDetection d(1);
    d.reset(V(0, 0, 5), V(0, 0, -1));
    const std::vector<Hit> viaBsp = walk(d);
    CIEllipsoid e;
    // The base point equals the position, so the shape acts as a unit sphere.
    e.position = V(0.5f, 0, 3);
    e.eBasePoint = e.position;
    e.eVelocity = V(0, 0, -4);
    e.eNormalizedVelocity = V(0, 0, -1);
    d.reset(e);
    const std::vector<Hit> ellipsoidViaBsp = walk(d);
    // The manager holds a pointer to a local object. It is cleared before the first ASSERT, which
    // could otherwise leave the function with the pointer still set.
    CISceneManager::setCollisionAccelerator(nullptr);
    ASSERT_EQ(viaBsp.size(), 1u);
    EXPECT_EQ(viaBsp[0].object, &seen);
    ASSERT_EQ(ellipsoidViaBsp.size(), 1u);
    EXPECT_FLOAT_EQ(ellipsoidViaBsp[0].distance, 2.0f);   // the unit sphere stops at z = 1
    // The accelerator was started once per query, at the ray's origin and at the ellipsoid's
    // position.
    EXPECT_EQ(bsp.resetAt, (std::vector<V>{V(0, 0, 5), V(0.5f, 0, 3)}));
    d.reset(V(0, 0, 5), V(0, 0, -1));
    EXPECT_EQ(walk(d).size(), 2u);   // the scene list again
}
