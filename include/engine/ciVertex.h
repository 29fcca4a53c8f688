// 3D and 4D vector values (CIVertex, CIVertex4): plain data, copied freely.
#pragma once

#include <cmath>

namespace core {

// The arithmetic works per component in T with no range checks. Operators that return a new
// CIVertex leave both operands unchanged; the compound ones modify this vector and return it for
// chaining.
template <class T>
class CIVertex {
public:
    T x, y, z;

    CIVertex() : x(0), y(0), z(0) {}
    CIVertex(T x, T y, T z) : x(x), y(y), z(z) {}

    CIVertex operator+(const CIVertex& v) const { return CIVertex(x + v.x, y + v.y, z + v.z); }
    CIVertex operator-(const CIVertex& v) const { return CIVertex(x - v.x, y - v.y, z - v.z); }
    CIVertex operator-() const { return CIVertex(-x, -y, -z); }
    CIVertex operator*(T s) const { return CIVertex(x * s, y * s, z * s); }
    // No zero test here: a zero divisor gives infinities or NaN for floating-point T and is
    // undefined for integer T.
    CIVertex operator/(T s) const { return CIVertex(x / s, y / s, z / s); }
    CIVertex operator/(const CIVertex& v) const { return CIVertex(x / v.x, y / v.y, z / v.z); }

    CIVertex& operator+=(const CIVertex& v) { x += v.x; y += v.y; z += v.z; return *this; }
    CIVertex& operator-=(const CIVertex& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    // s is a copy, so v *= v.x scales all three components by the old x even though x is
    // overwritten first.
    CIVertex& operator*=(T s) { x *= s; y *= s; z *= s; return *this; }
    CIVertex& operator/=(T s) { x /= s; y /= s; z /= s; return *this; }
    CIVertex& operator/=(const CIVertex& v) { x /= v.x; y /= v.y; z /= v.z; return *this; }

    // Exact comparison without tolerance; a NaN component makes a vector unequal even to itself.
    bool operator==(const CIVertex& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const CIVertex& v) const { return !(*this == v); }

    T dot(const CIVertex& v) const { return x * v.x + y * v.y + z * v.z; }
    // Operand order sets the sign: (1,0,0) cross (0,1,0) is (0,0,1), and swapping them gives
    // (0,0,-1).
    CIVertex cross(const CIVertex& v) const {
        return CIVertex(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
    }
    T squaredLength() const { return x * x + y * y + z * z; }
    T length() const { return (T)std::sqrt(squaredLength()); }

    // Divides by the length; a zero vector stays unchanged.
    void normalize() {
        const T l = length();
        // The test avoids 0/0, which would fill the vector with NaN. (3,0,4) has length 5 and
        // becomes (0.6,0,0.8).
        if (l != 0) *this /= l;
    }
    CIVertex getNormalized() const {
        CIVertex v(*this);
        v.normalize();
        return v;
    }
    // -v / length; a zero vector is returned unchanged.
    CIVertex getNormalizedInverted() const {
        const T l = length();
        if (l == 0) return *this;
        return CIVertex(-x / l, -y / l, -z / l);
    }

    // Rotated about the unit axis by `angle` radians (axis-angle matrix).
    CIVertex getRotated(const CIVertex& axis, T angle) const {
        // With axis (0,0,1) and a quarter turn, c = 0, s = 1 and t = 1, so (1,0,0) turns into
        // (0,1,0). The axis is not normalized here; another length distorts the result, and a zero
        // axis just scales by c.
        const T c = (T)std::cos(angle), s = (T)std::sin(angle), t = 1 - c;
        const T ax = axis.x, ay = axis.y, az = axis.z;
        const T r00 = ax * ax * t + c, r01 = ax * ay * t - az * s, r02 = ax * az * t + ay * s;
        const T r10 = ax * ay * t + az * s, r11 = ay * ay * t + c, r12 = ay * az * t - ax * s;
        const T r20 = ax * az * t - ay * s, r21 = ay * az * t + ax * s, r22 = az * az * t + c;
        return CIVertex(r00 * x + r01 * y + r02 * z, r10 * x + r11 * y + r12 * z,
                        r20 * x + r21 * y + r22 * z);
    }
};

template <class T>
class CIVertex4 {
public:
    T x, y, z, w;

    // w starts at 0, not 1, so a homogeneous point needs its w given explicitly.
    CIVertex4() : x(0), y(0), z(0), w(0) {}
    CIVertex4(T x, T y, T z, T w) : x(x), y(y), z(z), w(w) {}
    CIVertex4(const CIVertex<T>& v, T w) : x(v.x), y(v.y), z(v.z), w(w) {}

    // Drops w without dividing by it: (2,4,6,2) gives (2,4,6).
    CIVertex<T> xyz() const { return CIVertex<T>(x, y, z); }

    bool operator==(const CIVertex4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const CIVertex4& v) const { return !(*this == v); }
};

}  // namespace core
