// CIMath: rounding, random integers, the equation solvers, splines, reflection,
// and projection/unprojection checked against libGLU's gluProject/gluUnProject.
#include <gtest/gtest.h>

#include <GL/glu.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "ciMath.h"
#include "ciMatrix4.h"

using core::CIMath;
using core::CIMatrix4f;
using core::CIRect;
using core::CIVertex;

// Checks CIMath against hand-worked tables, statistical bounds, equation residuals and GLU. The
// tables are local Case structs run through a loop, with the inputs streamed into the failure
// message, and exact comparison is used wherever the result must match to the last bit. The random
// tests seed the generator first, so a failure can be repeated. The projection tests share
// ProjectionFixture, which holds the same viewport in the forms CIMath and GLU expect; the GLU
// calls take all their matrices as arguments, so no GL context is needed.
TEST(MathRound, RoundsToDecimalPlaces) {
    struct Case {
        double value;
        int digits;
        float expected;
    };
    // Expected values are written as a step count times the step size, as 123.0f * 0.01f, because
    // that product need not equal the literal 1.23f and the comparison is exact. Halves go up, not
    // away from zero: -1.5 gives -1, while -1.6 gives -2. Negative digits round left of the point:
    // 1250 with -2 is 12.5 steps of 100, so 13 steps and 1300.
    const Case cases[] = {
        {1.2345, 2, 123.0f * 0.01f},
        {3.14159, 2, 314.0f * 0.01f},
        {12.345, 2, 1235.0f * 0.01f},  // half up after the single-precision step
        {1.5, 0, 2.0f},
        {-1.5, 0, -1.0f},
        {-1.6, 0, -2.0f},
        {2.4, 0, 2.0f},
        {1234.5, -2, 1200.0f},
        {1250.0, -2, 1300.0f},
        {0.0, 3, 0.0f},
    };
    for (const Case& c : cases) {
        // The double overload must return exactly the single-precision result, widened.
        EXPECT_EQ(CIMath::roundTo(c.value, c.digits), (double)c.expected) << c.value << ", " << c.digits;
        EXPECT_EQ(CIMath::roundTo((float)c.value, c.digits), c.expected) << c.value << ", " << c.digits;
    }
}

TEST(MathRound, ValuesBeyondTheStepRangeComeBackUnchanged) {
    // Converting these step counts to a 32-bit integer would be undefined.
    EXPECT_EQ(CIMath::roundTo(1e20, 2), 1e20);
    // Each sign and each overload is covered: 1e20 at two digits would need 1e22 steps, and this
    // value 3e12, both far beyond 32 bits.
    EXPECT_EQ(CIMath::roundTo(-3e12f, 0), -3e12f);
    // NaN compares unequal even to itself, so only isnan can check it.
    EXPECT_TRUE(std::isnan(CIMath::roundTo(std::numeric_limits<double>::quiet_NaN(), 2)));
    EXPECT_EQ(CIMath::roundTo(std::numeric_limits<double>::infinity(), 1),
              std::numeric_limits<double>::infinity());
    // Tens to the 40th are beyond float: 5 rounds to 0 there, not to NaN or 5.
    EXPECT_EQ(CIMath::roundTo(5.0, -40), 0.0);
    EXPECT_EQ(CIMath::roundTo(5.0f, -40), 0.0f);
}

// The weights match rounding a uniform real number from 0 to 2: 0 is hit from a span of 0.5, 1
// from a span of 1 and 2 from a span of 0.5. Out of 30000 draws that makes about 7500, 15000 and
// 7500. The allowance of 750 is more than eight standard deviations, so chance alone will hardly
// fail this.
TEST(MathRandom, EndsAreReachableWithHalfTheWeight) {
    std::srand(12345);
    int counts[3] = {0, 0, 0};
    const int n = 30000;
    for (int i = 0; i < n; ++i) {
        const int r = CIMath::randomi(0, 2);
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 2);
        ++counts[r];
    }
    EXPECT_NEAR(counts[0], n / 4, n / 40);
    EXPECT_NEAR(counts[1], n / 2, n / 40);
    EXPECT_NEAR(counts[2], n / 4, n / 40);

    int zeros = 0;
    for (int i = 0; i < n; ++i) {
        // With two values both are ends with equal weight, so the halving cancels out and each
        // gets about 15000.
        const int r = CIMath::randomi(0, 1);
        ASSERT_TRUE(r == 0 || r == 1);
        zeros += r == 0;
    }
    EXPECT_NEAR(zeros, n / 2, n / 40);
}

TEST(MathRandom, DegenerateReversedAndWideRanges) {
    std::srand(7);
    for (int i = 0; i < 2000; ++i) {
        EXPECT_EQ(CIMath::randomi(5, 5), 5);
        // Reversed bounds are accepted and mean the same range as -3 to 3.
        const int down = CIMath::randomi(3, -3);
        EXPECT_GE(down, -3);
        EXPECT_LE(down, 3);
        // The span here is 2^32 - 1, which does not fit an int. The lower bound is written as a
        // subtraction because 2147483648 is not an int literal.
        const int wide = CIMath::randomi(-2147483647 - 1, 2147483647);
        (void)wide;  // any int; must not overflow on the way
        // Floats near 2^31 are 128 apart, so single-precision arithmetic could step past the top
        // and wrap to a negative number. The lower check would catch that, and no int can exceed
        // the upper bound.
        const int top = CIMath::randomi(2147483000, 2147483647);
        EXPECT_GE(top, 2147483000);
    }
}

TEST(MathSolve, LowestRootInOpenInterval) {
    struct Case {
        float a, b, c, maxR;
        bool found;
        float root;
    };
    // The root must lie strictly between 0 and maxR. For 1, -2, -3 the roots are -1 and 3, so the
    // lower one is passed over and 3 is returned. With a = -1, b = 4, c = -3 the formula's minus
    // branch gives (-4 - 2) / -2 = 3 and the plus branch gives 1, so the two must be ordered
    // before one is picked.
    const Case cases[] = {
        {1, -4, 3, 10, true, 1},     // roots 1, 3
        {1, -4, 3, 1, false, 0},     // 1 is the bound itself
        {1, -4, 3, 2, true, 1},
        {1, -2, 0, 10, true, 2},     // roots 0, 2: 0 is excluded
        {1, -2, 1, 10, true, 1},     // double root
        {1, -2, -3, 10, true, 3},    // roots -1, 3
        {1, 0, 1, 10, false, 0},     // no real root
        {-1, 4, -3, 10, true, 1},    // a < 0: roots come out swapped
        {0, 2, -4, 10, true, 2},     // linear
        {0, 2, -4, 2, false, 0},
        {0, 0, 1, 10, false, 0},     // no equation left
        {0, 0, 0, 10, false, 0},
    };
    for (const Case& c : cases) {
        // A value that is no root in the table, so the check below also shows that the output is
        // left untouched when nothing is found.
        float root = -99.0f;
        EXPECT_EQ(CIMath::getLowestRoot(c.a, c.b, c.c, c.maxR, root), c.found)
            << c.a << " " << c.b << " " << c.c << " max " << c.maxR;
        EXPECT_FLOAT_EQ(root, c.found ? c.root : -99.0f) << c.a << " " << c.b << " " << c.c;
    }
}

TEST(MathSolve, CubicEquation) {
    struct Case {
        double a, b, c, d;
        int count;
        bool three;
        double x1, x2, x3;
    };
    // The order of the roots is part of the expectation: three distinct roots come as 3, 1, 2, not
    // sorted. The second row is the first one doubled and must give the same roots. Repeated roots
    // count separately, so (x - 1)^3 reports three, and slots beyond count are expected to be 0.
    // The three flag stays false for the quadratic rows even though they have two real roots.
    const Case cases[] = {
        {1, -6, 11, -6, 3, true, 3, 1, 2},
        {2, -12, 22, -12, 3, true, 3, 1, 2},
        {1, 0, 0, -8, 1, false, 2, 0, 0},
        {1, -3, 3, -1, 3, true, 1, 1, 1},
        {1, 0, 0, 8, 1, false, -2, 0, 0},
        // a = 0: the quadratic, then the linear equation.
        {0, 1, -3, 2, 2, false, 1, 2, 0},
        {0, -1, 3, -2, 2, false, 1, 2, 0},
        {0, 1, 0, 1, 0, false, 0, 0, 0},
        {0, 0, 2, -4, 1, false, 2, 0, 0},
        {0, 0, 0, 5, 0, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const core::CICubicEquationResult r = CIMath::solveCubicEquation(c.a, c.b, c.c, c.d);
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c << " " << c.d);
        EXPECT_EQ(r.count, c.count);
        EXPECT_EQ(r.threeRealRoots, c.three);
        EXPECT_NEAR(r.x1, c.x1, 1e-9);
        EXPECT_NEAR(r.x2, c.x2, 1e-9);
        EXPECT_NEAR(r.x3, c.x3, 1e-9);
    }
}

TEST(MathSolve, CubicRootsSolveTheirEquation) {
    // Close roots stress the trigonometric branch; every reported root must be
    // finite and a root.
    const double roots[][3] = {{1, 1, 2}, {0.1, 0.1, -0.3}, {4.75, 4.75, 4.7500001},
                               {-2, 1e-3, 3}, {1e3, 1e3 + 1, -1e3}};
    for (const auto& q : roots) {
        // The coefficients are built from the chosen roots, with a leading 1. For 1, 1, 2 they are
        // b = -4, c = 5 and d = -2.
        const double b = -(q[0] + q[1] + q[2]);
        const double c = q[0] * q[1] + q[0] * q[2] + q[1] * q[2];
        const double d = -q[0] * q[1] * q[2];
        const core::CICubicEquationResult r = CIMath::solveCubicEquation(1, b, c, d);
        // Only one root is demanded, because rounding may turn a nearly double root into a pair
        // that is no longer real.
        ASSERT_GE(r.count, 1);
        const double xs[3] = {r.x1, r.x2, r.x3};
        for (int i = 0; i < r.count; ++i) {
            ASSERT_TRUE(std::isfinite(xs[i])) << q[0] << " " << q[1] << " " << q[2];
            const double x = xs[i];
            // The residual is measured against the size of the terms that cancel. At x = 1001 the
            // cube alone is about 1e9, so an absolute limit would reject good roots, and the
            // leading 1 keeps the divisor away from zero.
            const double scale = 1 + std::fabs(x * x * x) + std::fabs(b * x * x) + std::fabs(c * x) + std::fabs(d);
            EXPECT_LT(std::fabs(((x + b) * x + c) * x + d) / scale, 1e-6) << "root " << x;
        }
    }
}

TEST(MathMisc, SplineReflectAndMemory) {
    EXPECT_FLOAT_EQ(CIMath::splineInterpolate(0, 1, 2, 3, 0), 1);
    EXPECT_FLOAT_EQ(CIMath::splineInterpolate(0, 1, 2, 3, 1), 2);
    EXPECT_FLOAT_EQ(CIMath::splineInterpolate(0, 1, 2, 3, 0.25f), 1.25f);  // straight line stays straight
    EXPECT_FLOAT_EQ(CIMath::splineInterpolate(0, 0, 1, 1, 0.5f), 0.5f);
    // The curve runs between the two middle values and takes its slopes from the outer ones. At
    // 0.25 the weights give 0.5 * (0.25 + 3 * 0.0625 - 2 * 0.015625) = 0.203125, where a straight
    // line would give 0.25.
    EXPECT_FLOAT_EQ(CIMath::splineInterpolate(0, 0, 1, 1, 0.25f), 0.203125f);

    CIVertex<float> v(1, -1, 0), n(0, 1, 0);
    // The dot product is -1, so v - 2 * (v·n) * n turns (1, -1, 0) into (1, 1, 0).
    EXPECT_EQ(CIMath::reflect(v, n), CIVertex<float>(1, 1, 0));

    char buf[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    // Source and target share three bytes. A plain forward byte copy would reread what it had just
    // written and leave "abababah".
    CIMath::moveMemory(buf + 2, buf, 5);  // overlapping
    EXPECT_EQ(std::memcmp(buf, "ababcdeh", 8), 0);
    CIMath::zeroMemory(buf, 0);
    // A negative size must do nothing; converted to an unsigned length it would become enormous.
    CIMath::copyMemory(buf, "zz", -1);
    EXPECT_EQ(buf[0], 'a');
    CIMath::zeroMemory(buf + 1, 2);
    EXPECT_EQ(std::memcmp(buf, "a\0\0bcdeh", 8), 0);
}

namespace {

// Elements keep their storage order, so GLU reads the matrix in the same layout as CIMath does.
void toDouble(const CIMatrix4f& m, double out[16]) {
    for (int i = 0; i < 16; ++i) out[i] = m.m[i];
}

// A modelview with rotation, scaling and translation, and a perspective projection.
struct ProjectionFixture {
    CIMatrix4f modelview;
    CIMatrix4f projection = CIMatrix4f::perspectiveMatrix(45.0f, 640.0f / 480.0f, 0.1f, 100.0f);
    // The rectangle stores edges and the GL array stores a width and a height: 650 - 10 = 640 and
    // 500 - 20 = 480. Change both together, along with the aspect ratio above.
    CIRect viewport{10, 20, 650, 500};
    GLint glViewport[4] = {10, 20, 640, 480};

    // The tilted axis and the unequal scales leave no symmetry that could hide a transposed matrix
    // or a wrong multiplication order.
    ProjectionFixture() {
        modelview.translate(0.5f, -1.0f, -8.0f, 0);
        modelview.rotate(30.0f, 0.3f, 1.0f, 0.2f);
        modelview.scale(1.5f, 0.75f, 2.0f);
    }
};

}  // namespace

TEST(MathProject, MatchesGluProject) {
    ProjectionFixture f;
    double mv[16], pr[16];
    toDouble(f.modelview, mv);
    toDouble(f.projection, pr);
    const CIVertex<float> points[] = {{0, 0, 0}, {1, 2, 3}, {-2, 0.5f, -1}, {0.25f, -0.75f, 1.5f}};
    for (const CIVertex<float>& p : points) {
        double wx, wy, wz;
        ASSERT_EQ(gluProject(p.x, p.y, p.z, mv, pr, f.glViewport, &wx, &wy, &wz), GL_TRUE);
        const CIVertex<float> w = CIMath::project(p, &f.modelview, &f.projection, &f.viewport);
        // Window x and y are in pixels, while depth covers only the range 0 to 1 and so gets a
        // tighter limit.
        EXPECT_NEAR(w.x, wx, 1e-3) << p.x << " " << p.y << " " << p.z;
        EXPECT_NEAR(w.y, wy, 1e-3);
        EXPECT_NEAR(w.z, wz, 1e-5);
    }
}

TEST(MathProject, UnprojectMatchesGluUnProjectAndInvertsProject) {
    ProjectionFixture f;
    double mv[16], pr[16];
    toDouble(f.modelview, mv);
    toDouble(f.projection, pr);
    // The first point is the viewport's corner at depth 0 and the second its centre, 10 + 320 and
    // 20 + 240. The depths then move towards 1, where small changes in depth mean large changes in
    // distance.
    const CIVertex<float> windows[] = {{10, 20, 0}, {330, 260, 0.5f}, {600, 33, 0.9f}, {123, 456, 0.99f}};
    for (const CIVertex<float>& w : windows) {
        double ox, oy, oz;
        ASSERT_EQ(gluUnProject(w.x, w.y, w.z, mv, pr, f.glViewport, &ox, &oy, &oz), GL_TRUE);
        const CIVertex<float> o = CIMath::unproject(w, &f.modelview, &f.projection, &f.viewport);
        // The allowance grows with the coordinates, because single-precision error grows with them
        // too.
        const double tol = 1e-3 * (1 + std::fabs(ox) + std::fabs(oy) + std::fabs(oz));
        EXPECT_NEAR(o.x, ox, tol) << w.x << " " << w.y << " " << w.z;
        EXPECT_NEAR(o.y, oy, tol);
        EXPECT_NEAR(o.z, oz, tol);

        // This round trip adds the rounding of both directions, hence the wider limit of 0.05
        // pixels.
        const CIVertex<float> back = CIMath::project(o, &f.modelview, &f.projection, &f.viewport);
        EXPECT_NEAR(back.x, w.x, 0.05);
        EXPECT_NEAR(back.y, w.y, 0.05);
    }
}

TEST(MathProject, UndefinedMappingsReturnTheInput) {
    ProjectionFixture f;
    const CIVertex<float> in(3, 4, 0.5f);
    // A row of zeros makes the determinant 0, so no inverse exists and the input must come back
    // exactly.
    CIMatrix4f singular(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);  // flattens z
    EXPECT_EQ(CIMath::unproject(in, &f.modelview, &singular, &f.viewport), in);
    // Left and right are equal, so mapping back from the window would divide by a width of 0.
    CIRect empty(5, 5, 5, 300);
    EXPECT_EQ(CIMath::unproject(in, &f.modelview, &f.projection, &empty), in);

    // A point in the eye plane has w = 0 under a perspective projection.
    CIMatrix4f identity;
    const CIVertex<float> eyePlane(1, 1, 0);
    const CIVertex<float> r = CIMath::project(eyePlane, &identity, &f.projection, &f.viewport);
    EXPECT_EQ(r, eyePlane);
}
