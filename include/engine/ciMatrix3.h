// 3x3 matrix value CIMatrix3<T> (column-major like CIMatrix4); used for normal matrices.
#pragma once

namespace core {

// Holds nine elements column by column, element (r, c) at m[c * 3 + r], and changes them in place.
// A normal matrix is the transposed inverse, so it takes invert() and transpose() on one object;
// invert()'s result matters, because on failure the old values stay.
template <class T>
class CIMatrix3 {
public:
    T m[9];

    CIMatrix3() { setIdentity(); }
    CIMatrix3(T m0, T m1, T m2, T m3, T m4, T m5, T m6, T m7, T m8) {
        m[0] = m0; m[1] = m1; m[2] = m2;
        m[3] = m3; m[4] = m4; m[5] = m5;
        m[6] = m6; m[7] = m7; m[8] = m8;
    }

    void setIdentity() {
        m[0] = 1; m[1] = 0; m[2] = 0;
        m[3] = 0; m[4] = 1; m[5] = 0;
        m[6] = 0; m[7] = 0; m[8] = 1;
    }

    void transpose() {
        T t;
        t = m[1]; m[1] = m[3]; m[3] = t;
        t = m[2]; m[2] = m[6]; m[6] = t;
        t = m[5]; m[5] = m[7]; m[7] = t;
    }

    // Inverse by cofactors; false and unchanged when the determinant is exactly 0.
    bool invert() {
        const T c0 = m[4] * m[8] - m[5] * m[7];
        const T c1 = m[5] * m[6] - m[3] * m[8];
        const T c2 = m[3] * m[7] - m[4] * m[6];
        const T det = m[0] * c0 + m[1] * c1 + m[2] * c2;
        if (det == 0) return false;
        const T d = 1 / det;
        // The later cofactors still read m, so the results gather in r before they are copied
        // back. For diag(2, 4, 5), det is 40, c0 is 20 and r[0] becomes 0.5.
        T r[9];
        r[0] = c0 * d;
        r[1] = (m[2] * m[7] - m[1] * m[8]) * d;
        r[2] = (m[1] * m[5] - m[2] * m[4]) * d;
        r[3] = c1 * d;
        r[4] = (m[0] * m[8] - m[2] * m[6]) * d;
        r[5] = (m[2] * m[3] - m[0] * m[5]) * d;
        r[6] = c2 * d;
        r[7] = (m[1] * m[6] - m[0] * m[7]) * d;
        r[8] = (m[0] * m[4] - m[1] * m[3]) * d;
        for (int i = 0; i < 9; ++i) m[i] = r[i];
        return true;
    }
};

}  // namespace core
