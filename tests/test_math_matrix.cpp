// Matrices and vectors: products (checked through libGLU's gluProject),
// inversion, the right-multiplied scale/translate/rotate, Euler orders, and the
// projection builders against the closed forms of gluPerspective and glOrtho.
#include <gtest/gtest.h>

#include <GL/glu.h>

#include <cmath>

#include "ciBox.h"
#include "ciMath.h"
#include "ciMatrix3.h"
#include "ciMatrix4.h"

using core::CIMath;
using core::CIMatrix4;
using core::CIMatrix4f;
using core::CIVertex;
using core::CIVertex4;

namespace {

// A general matrix (perspective times rotation times translation): no zero
// pattern that would hide an index mix-up.
CIMatrix4f general() {
    // Each later call multiplies on the right, so a point meets the steps in reverse: it is
    // translated by (0.3, -0.2, -5), turned 40 degrees, and projected last. The -5 moves points
    // near the origin in front of the camera, which looks along -z.
    CIMatrix4f m = CIMatrix4f::perspectiveMatrix(60.0f, 1.25f, 0.5f, 50.0f);
    m.rotate(40.0f, 0.6f, 0.0f, 0.8f);
    m.translate(0.3f, -0.2f, -5.0f, 1);
    // Column-major storage puts row 3, column 0 at m[3], so w now takes 0.125 * x. It is written
    // after the other steps, because a later rotate would mix it into the neighbouring columns.
    m.m[3] = 0.125f;  // a non-zero bottom row entry as well
    return m;
}

// Translation times rotation times scale, so a point is scaled first and moved last. The bottom
// row stays 0, 0, 0, 1 and a position keeps w = 1, which the comparison of the three-vertex
// transform with the four-component one depends on.
CIMatrix4f affine() {
    CIMatrix4f m;
    m.translate(1.0f, 2.0f, 3.0f, 0);
    m.rotate(25.0f, 0.0f, 0.6f, 0.8f);
    m.scale(2.0f, 0.5f, 1.5f);
    return m;
}

// The tolerance is absolute and applies to each entry, so it suits matrices whose entries are of
// moderate size. A failure names the case and the index in m.
void expectNear(const CIMatrix4<float>& a, const CIMatrix4<float>& b, float tol, const char* what) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tol) << what << " m[" << i << "]";
}

// Read in groups of four, the arguments are columns: the x axis goes to (0, 1, 0), the y axis to
// (-1, 0, 0), and z stays.
CIMatrix4f rotationZ90() {  // about +z by 90 degrees, column-major
    return CIMatrix4f(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

}  // namespace

// The product is judged by its effect on points. gluProject applies b and then a itself, so a
// swapped order or a transposed index in operator* gives other window coordinates.
TEST(Matrix, ProductMatchesGluProject) {
    // gluProject(p, B, A, (0, 0, 2, 2)) is (A B p) / w + 1 for x and y.
    const CIMatrix4f a = general();
    const CIMatrix4f b = affine();
    const CIMatrix4f ab = a * b;
    // multiply writes into its own left operand, so an entry overwritten before its last use would
    // make this result differ from a * b.
    CIMatrix4f inPlace = a;
    inPlace.multiply(b);
    EXPECT_EQ(ab, inPlace);

    double da[16], db[16];
    for (int i = 0; i < 16; ++i) {
        // gluProject takes doubles; widening a float is exact, so both sides work from the same
        // matrices.
        da[i] = a.m[i];
        db[i] = b.m[i];
    }
    const GLint vp[4] = {0, 0, 2, 2};
    const CIVertex<float> points[] = {{0, 0, 0}, {1, -2, 0.5f}, {-0.7f, 0.4f, 2}};
    for (const CIVertex<float>& p : points) {
        double gx, gy, gz;
        // The model matrix comes before the projection, hence db before da. gluProject returns
        // GL_FALSE when w is 0 and then leaves the outputs unset, so the test must stop here
        // instead of comparing them.
        ASSERT_EQ(gluProject(p.x, p.y, p.z, db, da, vp, &gx, &gy, &gz), GL_TRUE);
        CIVertex<float> v = p;
        float w = 1;
        // w goes in as 1 to mark a position and comes back changed. transform does not divide by
        // it, so the checks below do.
        ab.transform(v, w);
        EXPECT_NEAR(v.x / w + 1, gx, 1e-4);
        EXPECT_NEAR(v.y / w + 1, gy, 1e-4);
        // gluProject maps depth from -1..1 to 0..1 independently of the viewport, so z needs the
        // extra halving that x and y do not.
        EXPECT_NEAR((v.z / w + 1) / 2, gz, 1e-5);
    }
}

TEST(Matrix, IdentityAndTransformForms) {
    const CIMatrix4f g = general();
    CIMatrix4f id;
    EXPECT_TRUE(id.isIdentity());
    EXPECT_EQ(id * g, g);
    EXPECT_EQ(g * id, g);
    CIMatrix4f nearly;
    // Entry 7 lies in the bottom row. An error of 1e-7 already counts as a difference, so
    // isIdentity cannot be used as a test for "close to identity".
    nearly.m[7] = 1e-7f;
    EXPECT_FALSE(nearly.isIdentity());

    // The three transform forms agree with each other.
    const CIMatrix4f a = affine();
    CIVertex<float> p(1, 2, 3), q(-1, 0, 4), r(0.5f, 0.5f, 0.5f);
    CIVertex<float> p3 = p, q3 = q, r3 = r;
    // This form transforms three positions in one call and hands back no w, so it is compared on
    // the affine matrix, where w stays 1.
    a.transform(p3, q3, r3);
    CIVertex4<float> p4(p, 1);
    a.transform(p4);
    EXPECT_FLOAT_EQ(p4.w, 1);
    EXPECT_EQ(p3, p4.xyz());
    CIVertex<float> pw = p;
    float w = 1;
    // The general matrix changes w, so this pair shows that the separate w and the w of CIVertex4
    // receive the same value.
    g.transform(pw, w);
    CIVertex4<float> g4(p, 1);
    g.transform(g4);
    EXPECT_EQ(CIVertex4<float>(pw, w), g4);

    // A row is every fourth entry of the column-major array, here 1, 5, 9 and 13.
    EXPECT_EQ(g.getRow(1), CIVertex4<float>(g.m[1], g.m[5], g.m[9], g.m[13]));
    // A row number outside 0..3 yields a zero row instead of reading outside the array, on both
    // sides of the range.
    EXPECT_EQ(g.getRow(4), CIVertex4<float>(0, 0, 0, 0));
    EXPECT_EQ(g.getRow(-1), CIVertex4<float>(0, 0, 0, 0));
}

TEST(Matrix, InvertGivesTheInverseOrRefuses) {
    // invert works in place, so each pass keeps m and inverts a copy. Both products are checked,
    // with the inverse on either side.
    for (const CIMatrix4f& m : {general(), affine(), rotationZ90()}) {
        CIMatrix4f inv = m;
        ASSERT_TRUE(inv.invert());
        expectNear(m * inv, CIMatrix4f(), 1e-5f, "m * inverse");
        expectNear(inv * m, CIMatrix4f(), 1e-5f, "inverse * m");
    }
    CIMatrix4f zeroRow = general();
    // Entries 2, 6, 10 and 14 form row 2. A zero row makes the determinant 0, so no inverse
    // exists.
    zeroRow.m[2] = zeroRow.m[6] = zeroRow.m[10] = zeroRow.m[14] = 0;
    // The copy proves that a refused invert leaves the matrix as it was, so a caller may go on
    // using it after false.
    const CIMatrix4f before = zeroRow;
    EXPECT_FALSE(zeroRow.invert());
    EXPECT_EQ(zeroRow, before);

    // The determinant is 2 * (3 * 4 - 1 * 0) - 1 * (0 * 4 - 1 * 1) = 25, far from singular, and
    // the matrix is not symmetric.
    core::CIMatrix3<float> m3(2, 1, 0, 0, 3, 1, 1, 0, 4);
    core::CIMatrix3<float> i3 = m3;
    ASSERT_TRUE(i3.invert());
    // (row-major reading) m3 * i3 = identity
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            float s = 0;
            // Reading both matrices as column-major would give the transpose of i3 * m3, which is
            // the identity too, so the check holds for either storage order.
            for (int k = 0; k < 3; ++k) s += m3.m[r * 3 + k] * i3.m[k * 3 + c];
            EXPECT_NEAR(s, r == c ? 1.0f : 0.0f, 1e-6f) << r << "," << c;
        }
    // The second row is twice the first, so the determinant is 0 although no row or column is
    // zero.
    core::CIMatrix3<float> flat(1, 2, 3, 2, 4, 6, 0, 1, 1);
    EXPECT_FALSE(flat.invert());
    EXPECT_EQ(flat.m[1], 2);
}

TEST(Matrix, ScaleTranslateRotateMultiplyOnTheRight) {
    const CIMatrix4f base = general();
    struct Case {
        const char* what;
        CIMatrix4f result;
        CIMatrix4f factor;
    };
    // Each operation gets its own copy of base, so one result cannot influence the next.
    CIMatrix4f scaled = base, moved = base, turned = base;
    scaled.scale(2, 3, 4);
    moved.translate(1, 2, 3, 1);
    turned.rotate(90, 0, 0, 1);
    const Case cases[] = {
        {"scale", scaled, CIMatrix4f(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1)},
        {"translate, own frame", moved, CIMatrix4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1)},
        {"rotate", turned, rotationZ90()},
    };
    // The factor stands on the right. For this base, factor * base would be a different matrix, so
    // an operation that multiplied on the left fails here.
    for (const Case& c : cases) expectNear(c.result, base * c.factor, 1e-5f, c.what);
}

TEST(Matrix, TranslateInParentOrOwnFrame) {
    CIMatrix4f parent = rotationZ90();
    // With a last argument of 0 the offset is added to m[12..14] as it is: the rotation does not
    // turn it, and the result holds plain 1, 2, 3.
    parent.translate(1, 2, 3, 0);
    CIMatrix4f expected = rotationZ90();
    expected.m[12] = 1;
    expected.m[13] = 2;
    expected.m[14] = 3;
    EXPECT_EQ(parent, expected);

    CIMatrix4f own = rotationZ90();
    own.translate(1, 0, 0, 1);  // along the rotated x axis, which is +y
    EXPECT_NEAR(own.m[12], 0, 1e-6);
    EXPECT_NEAR(own.m[13], 1, 1e-6);
    EXPECT_NEAR(own.m[14], 0, 1e-6);
}

TEST(Matrix, RotateFollowsTheRightHandRule) {
    CIMatrix4f r;
    r.rotate(90, 0, 0, 1);
    expectNear(r, rotationZ90(), 1e-6f, "z 90");
    struct Case {
        CIVertex<float> axis, in, out;
    };
    // The rows are axis, input and output. A quarter turn takes a vector perpendicular to the axis
    // to axis x input, for example (1,0,0) x (0,1,0) = (0,0,1), so a turn in the wrong direction
    // shows up as a negated output.
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        CIMatrix4f m;
        m.rotate(90, c.axis.x, c.axis.y, c.axis.z);
        CIVertex<float> v = c.in;
        // transform takes three vertices by reference; these two only fill the remaining places.
        CIVertex<float> dummy1, dummy2;
        m.transform(v, dummy1, dummy2);
        EXPECT_NEAR(v.x, c.out.x, 1e-6);
        EXPECT_NEAR(v.y, c.out.y, 1e-6);
        EXPECT_NEAR(v.z, c.out.z, 1e-6);
        // The vector rotation uses the same matrix, in radians.
        const CIVertex<float> g = c.in.getRotated(c.axis, CIMath::PI2);
        EXPECT_NEAR(g.x, c.out.x, 1e-6);
        EXPECT_NEAR(g.y, c.out.y, 1e-6);
        EXPECT_NEAR(g.z, c.out.z, 1e-6);
    }
    // A general axis: getRotated and rotate agree.
    const CIVertex<float> axis = CIVertex<float>(1, 2, 2) / 3.0f;
    // The axis is (1, 2, 2) / 3, whose length is sqrt(9) / 3 = 1.
    CIMatrix4f m;
    m.rotate(37, axis.x, axis.y, axis.z);
    CIVertex<float> v(0.3f, -1, 2), a, b;
    // rotate takes degrees and getRotated radians, so the 37 is converted for this call only.
    const CIVertex<float> g = v.getRotated(axis, 37 * CIMath::MDegToRad);
    m.transform(v, a, b);
    EXPECT_NEAR(v.x, g.x, 1e-5);
    EXPECT_NEAR(v.y, g.y, 1e-5);
    EXPECT_NEAR(v.z, g.z, 1e-5);
}

TEST(Matrix, EulerRotationOrders) {
    const CIVertex<float> angles(20, 35, 50);
    // Each call starts from the identity and turns about one axis, so the products below are built
    // from rotations already checked on their own.
    auto single = [&](int axis) {
        CIMatrix4f m;
        if (axis == 0) m.rotate(angles.x, 1, 0, 0);
        if (axis == 1) m.rotate(angles.y, 0, 1, 0);
        if (axis == 2) m.rotate(angles.z, 0, 0, 1);
        return m;
    };
    // The row number is the order argument, and a row lists the factors from left to right. Order
    // 0 is X * Y * Z, so a vector is turned about z first. The first six rows are the permutations
    // of the axes; order 6 gives the same result as order 0.
    const int orders[7][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {1, 0, 2}, {2, 1, 0}, {0, 1, 2}};
    for (int order = 0; order < 7; ++order) {
        CIMatrix4f m;
        m.rotate(angles, order);
        const CIMatrix4f expected =
            single(orders[order][0]) * single(orders[order][1]) * single(orders[order][2]);
        expectNear(m, expected, 1e-6f, "order");
    }
}

TEST(Matrix, PerspectiveMatchesGluPerspectiveFormula) {
    struct Case {
        float fov, aspect, zNear, zFar;
    };
    const Case cases[] = {{45, 640.0f / 480.0f, 0.1f, 100}, {90, 1, 1, 10}, {30, 0.5f, 0.01f, 1000}};
    for (const Case& c : cases) {
        const CIMatrix4f m = CIMatrix4f::perspectiveMatrix(c.fov, c.aspect, c.zNear, c.zFar);
        // Dividing by 360 instead of 180 halves the angle while converting it to radians. For 90
        // degrees that is tan(45 degrees) = 1, so f = 1.
        const double f = 1.0 / std::tan(c.fov * 3.14159265358979323846 / 360.0);
        // The list is column-major, so the -1 at index 11 sits in the bottom row and makes w = -z.
        // For near 1 and far 10, entry 10 is 11 / -9 and entry 14 is 20 / -9.
        const double expected[16] = {f / c.aspect, 0, 0, 0, 0, f, 0, 0,
                                     0, 0, (c.zFar + c.zNear) / (double)(c.zNear - c.zFar), -1,
                                     0, 0, 2.0 * c.zFar * c.zNear / (c.zNear - c.zFar), 0};
        // The tolerance grows with the size of the expected entry, because a float keeps relative
        // and not absolute precision.
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(m.m[i], expected[i], 1e-5 * (1 + std::fabs(expected[i]))) << "fov " << c.fov << " m[" << i << "]";
    }
}

TEST(Matrix, OrthographicMatchesGlOrthoFormula) {
    // Arguments (left, top, right, bottom) are glOrtho(left, right, bottom, top).
    struct Case {
        int left, top, right, bottom;
        float zNear, zFar;
    };
    // The cases cover y growing downward (top 0, bottom 480), y growing upward (top 7, bottom -3),
    // and a mirrored x axis where left is greater than right.
    const Case cases[] = {{0, 0, 640, 480, -1, 1}, {-5, 7, 13, -3, 0.5f, 20}, {100, 0, 0, 50, 0, 1}};
    for (const Case& c : cases) {
        const CIMatrix4f m = CIMatrix4f::orthographicMatrix(c.left, c.top, c.right, c.bottom, c.zNear, c.zFar);
        const double l = c.left, r = c.right, b = c.bottom, t = c.top, n = c.zNear, fa = c.zFar;
        const double expected[16] = {2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, -2 / (fa - n), 0,
                                     -(r + l) / (r - l), -(t + b) / (t - b), -(fa + n) / (fa - n), 1};
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], expected[i], 1e-6) << c.left << " m[" << i << "]";
        // top maps to +1, bottom to -1
        CIVertex<float> topLeft((float)c.left, (float)c.top, 0), a, b2;
        // In the mirrored case left is 100 and right is 0, so x becomes -2 / 100 * 100 + 1 = -1:
        // left lands on -1 there too.
        m.transform(topLeft, a, b2);
        EXPECT_NEAR(topLeft.x, -1, 1e-6);
        EXPECT_NEAR(topLeft.y, 1, 1e-6);
    }
}

TEST(Vertex, NormalisingAndDivision) {
    CIVertex<float> zero;
    // A zero vector has no direction. All three normalising forms return it unchanged, so no
    // division by a zero length reaches the result as NaN.
    zero.normalize();
    EXPECT_EQ(zero, CIVertex<float>());
    EXPECT_EQ(zero.getNormalized(), CIVertex<float>());
    EXPECT_EQ(zero.getNormalizedInverted(), CIVertex<float>());

    const CIVertex<float> v(3, 0, 4);
    // The length is 5, so the components become 3 / 5 and 4 / 5.
    EXPECT_EQ(v.getNormalized(), CIVertex<float>(0.6f, 0, 0.8f));
    EXPECT_EQ(v.getNormalizedInverted(), CIVertex<float>(-0.6f, 0, -0.8f));
    // Dividing by a vertex works per component: 3 / 3, 0 / 1 and 4 / 2.
    EXPECT_EQ(v / CIVertex<float>(3, 1, 2), CIVertex<float>(1, 0, 2));
    CIVertex<float> d = v;
    d /= 2.0f;
    EXPECT_EQ(d, CIVertex<float>(1.5f, 0, 2));

    const core::CIBox<float> box(CIVertex<float>(-1, 2, 0), CIVertex<float>(3, 4, 10));
    // The centre is the midpoint on each axis: (-1 + 3) / 2, (2 + 4) / 2 and (0 + 10) / 2.
    EXPECT_EQ(box.getCenter(), CIVertex<float>(1, 3, 5));
}

TEST(Matrix, DoubleFormConstructs) {
    const core::CIMatrix4d id;
    EXPECT_TRUE(id.isIdentity());
    // The arguments land in m in the order written, so m[13] is the fourteenth, which is the y
    // part of the translation in column-major order.
    const core::CIMatrix4d m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    EXPECT_EQ(m.m[0], 1.0);
    EXPECT_EQ(m.m[13], 14.0);
}
