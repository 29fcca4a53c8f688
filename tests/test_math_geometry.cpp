// Integer rectangles, the 2D point-in-polygon test and 2D ray intersection.
#include <gtest/gtest.h>

#include <vector>

#include "ciArray.h"
#include "ciIntersectionTest.h"
#include "ciRay2D.h"
#include "ciRect.h"

using core::CIArray;
using core::CIPoint;
using core::CIRect;

namespace {

// Checks integer rectangles, the point-in-polygon test and 2D rays against small hand-worked
// cases. The tests share no state; the helpers only turn a braced point list into the array type
// and compare rectangles with a readable message. Edges are treated differently by the two
// containment tests: a rectangle includes all of its edges, whereas a polygon includes only its
// lower and left ones, so code cannot swap one test for the other.
CIArray<CIPoint<int>> polygon(std::vector<CIPoint<int>> points) { return CIArray<CIPoint<int>>(points); }

// The edges are written into the message by hand so that a failure shows the actual numbers, with
// what naming the case or step.
void expectRect(const CIRect& r, int l, int t, int rt, int b, const char* what) {
    EXPECT_EQ(r, CIRect(l, t, rt, b)) << what << ": got (" << r.left << ", " << r.top << ", " << r.right
                                      << ", " << r.bottom << ")";
}

}  // namespace

TEST(Rect, ContainsIncludesAllFourEdges) {
    const CIRect r(0, 0, 10, 10);
    EXPECT_EQ(r.getWidth(), 10);
    EXPECT_EQ(r.getHeight(), 10);
    struct Case {
        int x, y;
        bool inside;
    };
    // Both ends count, so a rectangle of width 10 holds 11 integer columns, 0 to 10.
    const Case cases[] = {{0, 0, true},   {10, 10, true}, {10, 0, true},  {0, 10, true}, {5, 5, true},
                          {-1, 5, false}, {11, 5, false}, {5, -1, false}, {5, 11, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(r.contains(c.x, c.y), c.inside) << c.x << ", " << c.y;
        EXPECT_EQ(r.contains(CIPoint<int>(c.x, c.y)), c.inside) << c.x << ", " << c.y;
    }
}

TEST(Rect, IntersectClampsIntoTheOther) {
    struct Case {
        const char* what;
        CIRect a, b, expected;
    };
    // Each edge is clamped by itself into the other rectangle's range. Disjoint input therefore
    // gives a rectangle of zero size on the nearest border, not a null one: for "beside to the
    // right", left 15 and right 25 both become 10, while top 2 and bottom 8 stay.
    const Case cases[] = {
        {"overlap", {0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}},
        {"outside beyond", {0, 0, 10, 10}, {20, 20, 30, 30}, {20, 20, 20, 20}},
        {"outside before", {40, 40, 50, 50}, {20, 20, 30, 30}, {30, 30, 30, 30}},
        {"inside stays", {2, 3, 4, 5}, {0, 0, 10, 10}, {2, 3, 4, 5}},
        {"enclosing shrinks", {-5, -5, 50, 50}, {0, 0, 10, 10}, {0, 0, 10, 10}},
        {"beside to the right", {15, 2, 25, 8}, {0, 0, 10, 10}, {10, 2, 10, 8}},
    };
    for (const Case& c : cases) {
        // Works on a copy, because intersect changes the rectangle it is called on.
        CIRect r = c.a;
        r.intersect(c.b);
        expectRect(r, c.expected.left, c.expected.top, c.expected.right, c.expected.bottom, c.what);
    }
}

TEST(Rect, SizeAndMovement) {
    CIRect r(3, 4, 5, 6);
    r.setSize(10, 20);
    expectRect(r, 3, 4, 13, 24, "setSize");
    expectRect(r.moved(-3, 1), 0, 5, 10, 25, "moved");
    expectRect(r, 3, 4, 13, 24, "moved leaves the original");
    // Unlike setSize, resize adds to the current size: right goes from 13 to 14 and bottom from 24
    // to 20, with the top left corner fixed.
    r.resize(1, -4);
    expectRect(r, 3, 4, 14, 20, "resize");
    EXPECT_FALSE(r.isNull());
    EXPECT_TRUE(CIRect().isNull());
    // A rectangle is null only when all four edges are 0; zero width alone is not enough.
    EXPECT_FALSE(CIRect(0, 0, 0, 1).isNull());
}

TEST(PointInPoly, SquareEdgesFollowTheHalfOpenRule) {
    const auto square = polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    struct Case {
        int x, y;
        bool inside;
    };
    // Since the lower end of each range is in and the upper end is out, two squares sharing an
    // edge never both claim a point on it.
    const Case cases[] = {
        {5, 5, true},    {0, 5, true},    // left edge
        {10, 5, false},  {5, 10, false},  // right edge, top edge (upper end of the range)
        {5, 0, true},    {0, 0, true},    {10, 0, false},
        {-1, 5, false},  {11, 5, false},  {5, -1, false}, {5, 11, false},
    };
    for (const Case& c : cases) EXPECT_EQ(core::CIIntersectionTest::pointInPoly2D({c.x, c.y}, square), c.inside)
        << c.x << ", " << c.y;
}

TEST(PointInPoly, SlantedAndConcaveShapes) {
    // Triangle with a slanted edge: the crossing is computed exactly.
    const auto triangle = polygon({{0, 0}, {10, 0}, {0, 10}});
    // A "U": the notch between x 4..6 above y 3 is outside.
    const auto u = polygon({{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 3}, {4, 3}, {4, 10}, {0, 10}});
    struct Case {
        const CIArray<CIPoint<int>>* shape;
        int x, y;
        bool inside;
    };
    // The slanted edge is x + y = 10, so (4, 5) is inside, (6, 5) is outside and (5, 5), lying on
    // it, counts as outside. In the "U", (5, 3) is on the floor of the notch, which is the upper
    // end of the bar below, and so it is outside too.
    const Case cases[] = {
        {&triangle, 2, 2, true},  {&triangle, 4, 5, true},  {&triangle, 5, 5, false},
        {&triangle, 6, 5, false}, {&triangle, 9, 0, true},
        {&u, 2, 8, true},         {&u, 8, 8, true},         {&u, 5, 8, false},
        {&u, 5, 1, true},         {&u, 5, 3, false},        {&u, 11, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::CIIntersectionTest::pointInPoly2D({c.x, c.y}, *c.shape), c.inside) << c.x << ", " << c.y;

    EXPECT_FALSE(core::CIIntersectionTest::pointInPoly2D({0, 0}, CIArray<CIPoint<int>>()));
    // A single point encloses nothing, not even itself.
    EXPECT_FALSE(core::CIIntersectionTest::pointInPoly2D({0, 0}, polygon({{0, 0}})));
}

TEST(Ray2D, DirectionDerivesInverseAndSigns) {
    core::CIRay2D<float> f;
    EXPECT_EQ(f.direction, CIPoint<float>(0, 1));
    // A zero component gets an inverse of 0 rather than infinity.
    EXPECT_EQ(f.invDirection, CIPoint<float>(0, 1));
    f.setDirection(CIPoint<float>(-4, 0.5f));
    EXPECT_EQ(f.invDirection, CIPoint<float>(-0.25f, 2));
    EXPECT_TRUE(f.signX);
    EXPECT_FALSE(f.signY);

    core::CIRay2D<int> i(CIPoint<int>(0, 0), CIPoint<int>(-1, 5));
    // Integer division makes 1 / 5 equal 0, so for int rays an inverse of 0 does not mean that the
    // direction is 0. The signs are true for negative components.
    EXPECT_EQ(i.invDirection, CIPoint<int>(-1, 0));
    EXPECT_TRUE(i.signX);
    EXPECT_FALSE(i.signY);
}

TEST(Ray2D, LineIntersection) {
    using R = core::CIRay2D<float>;
    // A marker value, which shows that a failed test leaves the output alone.
    CIPoint<float> out(-7, -7);
    // Parallel lines never meet; a null output only asks.
    EXPECT_FALSE(R({0, 0}, {1, 1}).getIntersection(R({0, 1}, {2, 2}), &out));
    EXPECT_EQ(out, CIPoint<float>(-7, -7));
    EXPECT_TRUE(R({0, 0}, {1, 1}).getIntersection(R({0, 4}, {1, -1}), nullptr));

    // The points (t, t) and (s, 4 - s) meet at t = 2.
    ASSERT_TRUE(R({0, 0}, {1, 1}).getIntersection(R({0, 4}, {1, -1}), &out));
    EXPECT_NEAR(out.x, 2, 1e-5);
    EXPECT_NEAR(out.y, 2, 1e-5);

    // The foot of the perpendicular from a point onto the ray's line.
    const R ray({0, 0}, {10, 0});
    // The second ray passes through (3, 7) at a right angle to the first, so the two meet straight
    // below it at (3, 0).
    ASSERT_TRUE(ray.getIntersection(ray.getOrthoRay({3, 7}), &out));
    EXPECT_NEAR(out.x, 3, 1e-3);
    EXPECT_NEAR(out.y, 0, 1e-3);

    using RI = core::CIRay2D<int>;
    CIPoint<int> hit;
    // Points (2t, t) and (s, 9 - s) meet where t = 9 - 2t, so t = 3 and the hit is (6, 3), exact
    // in integers.
    ASSERT_TRUE(RI({0, 0}, {2, 1}).getIntersection(RI({0, 9}, {1, -1}), &hit));
    EXPECT_EQ(hit, CIPoint<int>(6, 3));
    // The direction (-4, -2) is (2, 1) times -2, so opposite directions count as parallel as well.
    EXPECT_FALSE(RI({0, 0}, {2, 1}).getIntersection(RI({5, 5}, {-4, -2}), &hit));
    // Products beyond 32 bits must not overflow in the parallel test.
    EXPECT_FALSE(RI({0, 0}, {100000, 100000}).getIntersection(RI({1, 0}, {70000, 70000}), &hit));
}
