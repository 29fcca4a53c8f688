// 4x4 matrices: the value template CIMatrix4<T> (column-major, element (r, c)
// is m[c * 4 + r], translation in m[12..14]) and the renderer-aware CIMatrix4f
// with the projection builders; CIMatrix4d is its double form.
#pragma once

#include "ciMath.h"
#include "ciVertex.h"

namespace core {

// Order in which the Euler rotations are multiplied onto a matrix.
typedef int CIRotationOrder;
// The values double as row numbers of the axes table in rotate(), so the two have to change
// together. The first letter is multiplied on first and therefore acts last on a vector: XYZ gives
// M x Rx x Ry x Rz, where the z rotation reaches the vector first.
enum {
    CIRotationOrderXYZ = 0,
    CIRotationOrderYZX = 1,
    CIRotationOrderZXY = 2,
    CIRotationOrderXZY = 3,
    CIRotationOrderYXZ = 4,
    CIRotationOrderZYX = 5
};

// Keeps a 4x4 transform that is built up by multiplying on the right: multiply(), scale(),
// rotate() and the local form of translate() all give this x B, so the step added last is the
// first to act on a column vector. A usual sequence is translate, rotate, scale, after which the
// transform methods map points. All state is the array m, and a new matrix starts as the identity,
// ready for such a chain.
template <class T>
class CIMatrix4 {
public:
    // Frame of translate(): 0 the parent frame, any other value the matrix's own.
    typedef int Space;
    static constexpr Space SpaceParent = 0;
    static constexpr Space SpaceLocal = 1;

    T m[16];

    CIMatrix4() { setIdentity(); }
    // The arguments run down the columns: m0..m3 are the first column and m12..m14 the
    // translation. A matrix written here in its usual row layout ends up transposed.
    CIMatrix4(T m0, T m1, T m2, T m3, T m4, T m5, T m6, T m7, T m8, T m9, T m10, T m11, T m12,
              T m13, T m14, T m15) {
        m[0] = m0; m[1] = m1; m[2] = m2; m[3] = m3;
        m[4] = m4; m[5] = m5; m[6] = m6; m[7] = m7;
        m[8] = m8; m[9] = m9; m[10] = m10; m[11] = m11;
        m[12] = m12; m[13] = m13; m[14] = m14; m[15] = m15;
    }

    void setIdentity() {
        m[0] = 1; m[1] = 0; m[2] = 0; m[3] = 0;
        m[4] = 0; m[5] = 1; m[6] = 0; m[7] = 0;
        m[8] = 0; m[9] = 0; m[10] = 1; m[11] = 0;
        m[12] = 0; m[13] = 0; m[14] = 0; m[15] = 1;
    }

    // A flat index from 0 to 15 without a range check; element (r, c) needs i = c * 4 + r.
    T& operator[](int i) { return m[i]; }
    const T& operator[](int i) const { return m[i]; }

    // this = this x b
    void multiply(const CIMatrix4& b) {
        // product() must not write into its inputs, so the result goes through r. This also lets b
        // be this same matrix, which squares it.
        T r[16];
        product(m, b.m, r);
        for (int i = 0; i < 16; ++i) m[i] = r[i];
    }

    // this x b; this unchanged
    CIMatrix4 operator*(const CIMatrix4& b) const {
        CIMatrix4 r;
        product(m, b.m, r.m);
        return r;
    }

    // Exact comparison without a tolerance: rounding left by a rotation there and back makes two
    // matrices differ, and a NaN element makes a matrix unequal even to itself. isIdentity()
    // inherits this strictness.
    bool operator==(const CIMatrix4& b) const {
        for (int i = 0; i < 16; ++i)
            if (m[i] != b.m[i]) return false;
        return true;
    }
    bool operator!=(const CIMatrix4& b) const { return !(*this == b); }

    // (v, w) = M x (v, w)
    void transform(CIVertex<T>& v, T& w) const {
        // Each result needs all four old components, so they are copied before v and w are
        // overwritten.
        const T x = v.x, y = v.y, z = v.z, ww = w;
        v.x = m[0] * x + m[4] * y + m[8] * z + m[12] * ww;
        v.y = m[1] * x + m[5] * y + m[9] * z + m[13] * ww;
        v.z = m[2] * x + m[6] * y + m[10] * z + m[14] * ww;
        w = m[3] * x + m[7] * y + m[11] * z + m[15] * ww;
    }

    // v = M x v
    void transform(CIVertex4<T>& v) const {
        CIVertex<T> xyz(v.x, v.y, v.z);
        T w = v.w;
        transform(xyz, w);
        v = CIVertex4<T>(xyz, w);
    }

    // Each = M x (v, 1), without the division by w.
    void transform(CIVertex<T>& a, CIVertex<T>& b, CIVertex<T>& c) const {
        transformAffine(a);
        transformAffine(b);
        transformAffine(c);
    }

    // Takes w as 1 and ignores the bottom row (m[3], m[7], m[11], m[15]), which is exact for a
    // matrix whose bottom row is (0, 0, 0, 1). With a projection matrix the resulting w is lost,
    // so the form with w is needed there.
    void transformAffine(CIVertex<T>& v) const {
        const T x = v.x, y = v.y, z = v.z;
        v.x = m[0] * x + m[4] * y + m[8] * z + m[12];
        v.y = m[1] * x + m[5] * y + m[9] * z + m[13];
        v.z = m[2] * x + m[6] * y + m[10] * z + m[14];
    }

    // Row r; (0, 0, 0, 0) for r outside 0..3.
    CIVertex4<T> getRow(int r) const {
        if (r < 0 || r > 3) return CIVertex4<T>(0, 0, 0, 0);
        return CIVertex4<T>(m[r], m[4 + r], m[8 + r], m[12 + r]);
    }

    bool isIdentity() const { return *this == CIMatrix4(); }

    // Replaces M by its inverse; false and unchanged when the determinant is exactly 0.
    bool invert() {
        // inv collects the adjugate, the transposed cofactors, one row of the inverse at a time. m
        // has to stay intact until all sixteen are done, and this also leaves it unchanged on
        // failure.
        T inv[16];
        inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] +
                 m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
        inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
                 m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
        inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] +
                 m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
        inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
                  m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
        inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
                 m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
        inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] +
                 m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
        inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] -
                 m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
        inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] +
                  m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
        inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] +
                 m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
        inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] -
                 m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
        inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] +
                  m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
        inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] -
                  m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
        inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] -
                 m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
        inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] +
                 m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
        inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] -
                  m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
        inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] +
                  m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];

        // The first row of the adjugate times the first column of M gives the determinant without
        // further cofactors. For diag(2, 2, 2, 1), inv[0] is 4 and det is 2 * 4 = 8, so the first
        // element of the inverse is 4 / 8 = 0.5.
        const T det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
        if (det == 0) return false;
        const T d = 1 / det;
        for (int i = 0; i < 16; ++i) m[i] = inv[i] * d;
        return true;
    }

    // this = this x diag(x, y, z, 1)
    void scale(T x, T y, T z) {
        // Scales the first three columns and leaves the translation column alone, so the object
        // grows about its own origin. With a translation of (5, 0, 0) and a scale of 2, the point
        // (1, 0, 0) lands at x = 2 * 1 + 5 = 7.
        m[0] *= x; m[1] *= x; m[2] *= x; m[3] *= x;
        m[4] *= y; m[5] *= y; m[6] *= y; m[7] *= y;
        m[8] *= z; m[9] *= z; m[10] *= z; m[11] *= z;
    }

    // Space 0 adds to the translation; other values: this = this x T(x, y, z).
    void translate(T x, T y, T z, Space space = SpaceParent) {
        if (space == SpaceParent) {
            // The offset is added unrotated and unscaled. This equals T x M as long as the bottom
            // row is (0, 0, 0, 1).
            m[12] += x;
            m[13] += y;
            m[14] += z;
            return;
        }
        // The offset runs along the matrix's own axes, including their scale: after scale(2, 2, 2)
        // on an identity, x = 3 adds 6 to m[12], where the parent form adds 3. Only the fourth
        // column is written and only the first three are read for the products, so no copy is
        // needed.
        m[12] += m[0] * x + m[4] * y + m[8] * z;
        m[13] += m[1] * x + m[5] * y + m[9] * z;
        m[14] += m[2] * x + m[6] * y + m[10] * z;
        // Adds 0 for an affine matrix; it keeps the product right when the bottom row holds
        // projection terms.
        m[15] += m[3] * x + m[7] * y + m[11] * z;
    }

    // this = this x R, R the rotation by `angle` degrees about (x, y, z), not normalised.
    void rotate(T angle, T x, T y, T z) {
        const T a = angle * (T)CIMath::MDegToRad;
        const T c = (T)std::cos(a), s = (T)std::sin(a), t = 1 - c;
        // The axis-angle formula, listed column by column. It is a pure rotation only for an axis
        // of unit length; a longer or shorter one also distorts. For 90 degrees about (0, 0, 1), c
        // is about 0 and s is 1, so the first column is about (0, 1, 0) and +x turns to +y.
        CIMatrix4 r(x * x * t + c, x * y * t + z * s, x * z * t - y * s, 0,
                    x * y * t - z * s, y * y * t + c, y * z * t + x * s, 0,
                    x * z * t + y * s, y * z * t - x * s, z * z * t + c, 0,
                    0, 0, 0, 1);
        multiply(r);
    }

    // Euler angles in degrees, multiplied on in the given order (6 and more as 0).
    void rotate(const CIVertex<T>& angles, CIRotationOrder order) {
        static const int axes[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1},
                                       {0, 2, 1}, {1, 0, 2}, {2, 1, 0}};
        // Negative orders fall back to row 0 too, which keeps the table index in range.
        const int row = (order >= 0 && order < 6) ? order : 0;
        for (int i = 0; i < 3; ++i) {
            switch (axes[row][i]) {
                case 0: rotate(angles.x, 1, 0, 0); break;
                case 1: rotate(angles.y, 0, 1, 0); break;
                default: rotate(angles.z, 0, 0, 1); break;
            }
        }
    }

private:
    // r = a x b (column-major); r must not alias a or b.
    static void product(const T* a, const T* b, T* r) {
        // Column c of r is a times column c of b. If r were b, writing r[0] would destroy b[0],
        // which r[1] still reads; if r were a, r[4] would read a changed a[0].
        r[0] = a[0] * b[0] + a[4] * b[1] + a[8] * b[2] + a[12] * b[3];
        r[1] = a[1] * b[0] + a[5] * b[1] + a[9] * b[2] + a[13] * b[3];
        r[2] = a[2] * b[0] + a[6] * b[1] + a[10] * b[2] + a[14] * b[3];
        r[3] = a[3] * b[0] + a[7] * b[1] + a[11] * b[2] + a[15] * b[3];
        r[4] = a[0] * b[4] + a[4] * b[5] + a[8] * b[6] + a[12] * b[7];
        r[5] = a[1] * b[4] + a[5] * b[5] + a[9] * b[6] + a[13] * b[7];
        r[6] = a[2] * b[4] + a[6] * b[5] + a[10] * b[6] + a[14] * b[7];
        r[7] = a[3] * b[4] + a[7] * b[5] + a[11] * b[6] + a[15] * b[7];
        r[8] = a[0] * b[8] + a[4] * b[9] + a[8] * b[10] + a[12] * b[11];
        r[9] = a[1] * b[8] + a[5] * b[9] + a[9] * b[10] + a[13] * b[11];
        r[10] = a[2] * b[8] + a[6] * b[9] + a[10] * b[10] + a[14] * b[11];
        r[11] = a[3] * b[8] + a[7] * b[9] + a[11] * b[10] + a[15] * b[11];
        r[12] = a[0] * b[12] + a[4] * b[13] + a[8] * b[14] + a[12] * b[15];
        r[13] = a[1] * b[12] + a[5] * b[13] + a[9] * b[14] + a[13] * b[15];
        r[14] = a[2] * b[12] + a[6] * b[13] + a[10] * b[14] + a[14] * b[15];
        r[15] = a[3] * b[12] + a[7] * b[13] + a[11] * b[14] + a[15] * b[15];
    }
};

// Adds no data to the sixteen floats, only the link to the renderer and the projection builders.
class CIMatrix4f : public CIMatrix4<float> {
public:
    CIMatrix4f() {}
    CIMatrix4f(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7,
               float m8, float m9, float m10, float m11, float m12, float m13, float m14, float m15)
        : CIMatrix4<float>(m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15) {}
    // Left implicit because the inherited operator* returns the base type: this lets a product of
    // two CIMatrix4f be stored in or passed as a CIMatrix4f.
    CIMatrix4f(const CIMatrix4<float>& other) : CIMatrix4<float>(other) {}

    // Hand the matrix to CIBase::currentRenderer (which must exist): bind() multiplies
    // its current matrix by this one, load() replaces it.
    void bind() const;
    void load() const;

    // Maps left/right to -1/+1 and top to +1, bottom to -1.
    static CIMatrix4f orthographicMatrix(int left, int top, int right, int bottom, float near,
                                         float far);
    static CIMatrix4f perspectiveMatrix(float fov, float aspect, float near, float far);
};

// Shares the arithmetic but has no renderer calls. There is no conversion between this and
// CIMatrix4f; going from one to the other means passing the elements one by one.
class CIMatrix4d : public CIMatrix4<double> {
public:
    CIMatrix4d() {}
    CIMatrix4d(double m0, double m1, double m2, double m3, double m4, double m5, double m6,
               double m7, double m8, double m9, double m10, double m11, double m12, double m13,
               double m14, double m15)
        : CIMatrix4<double>(m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15) {}
    CIMatrix4d(const CIMatrix4<double>& other) : CIMatrix4<double>(other) {}
};

}  // namespace core
