// 2D ray CIRay2D<T> (float for gradients, int for the 2D segment test): origin,
// direction, per-axis inverse direction and its sign flags.
#pragma once

#include <cmath>
#include <type_traits>

#include "ciPoint.h"

namespace core {

template <class T>
class CIRay2D {
public:
    CIPoint<T> origin;
    CIPoint<T> direction;
    CIPoint<T> invDirection;  // 1 / direction per axis, 0 for a zero component
    bool signX = false;       // invDirection.x < 0
    bool signY = false;       // invDirection.y < 0

    CIRay2D() { setDirection(CIPoint<T>(0, 1)); }
    CIRay2D(const CIPoint<T>& origin, const CIPoint<T>& direction) : origin(origin) {
        setDirection(direction);
    }

    void setOrigin(const CIPoint<T>& o) { origin = o; }

    // For int an integer division: 0 unless the component is 1 or -1.
    void setDirection(const CIPoint<T>& d) {
        direction = d;
        invDirection.x = d.x != 0 ? (T)1 / d.x : (T)0;
        invDirection.y = d.y != 0 ? (T)1 / d.y : (T)0;
        signX = invDirection.x < 0;
        signY = invDirection.y < 0;
    }

    // Ray through p perpendicular to this one: direction (d.y, -d.x).
    CIRay2D<float> getOrthoRay(const CIPoint<float>& p) const {
        return CIRay2D<float>(p, CIPoint<float>((float)direction.y, -(float)direction.x));
    }

    // Intersection of both rays taken as infinite lines; false when parallel.
    // A null `out` only asks whether they meet.
    bool getIntersection(const CIRay2D& other, CIPoint<T>* out) const {
        const CIPoint<T>& d1 = direction;
        const CIPoint<T>& d2 = other.direction;
        if constexpr (std::is_integral<T>::value) {
            if ((long long)d1.x * d2.y - (long long)d1.y * d2.x == 0) return false;
        } else {
            if (d1.x * d2.y - d1.y * d2.x == 0) return false;
        }
        if (!out) return true;
        const float m1 = slope(*this), m2 = slope(other);
        // Nearly parallel lines may share a slope after rounding.
        if (m1 == m2) return false;
        const float b1 = (float)origin.y - (float)origin.x * m1;
        const float b2 = (float)other.origin.y - (float)other.origin.x * m2;
        const float r = 1.0f / (m2 - m1);
        const float x = (b1 - b2) * r;
        const float y = (m2 * b1 - m1 * b2) * r;
        if constexpr (std::is_integral<T>::value) {
            // Truncated toward zero; a point outside the int range is no answer.
            if (!(std::fabs(x) < 2147483520.0f && std::fabs(y) < 2147483520.0f)) return false;
        }
        out->x = (T)x;
        out->y = (T)y;
        return true;
    }

private:
    static float slope(const CIRay2D& ray) {
        if constexpr (std::is_integral<T>::value) {
            if (ray.direction.x == 0) return 1e10f;
            return (float)ray.direction.y / (float)ray.direction.x;
        }
        const float den = ((float)ray.origin.x + (float)ray.direction.x) - (float)ray.origin.x;
        if (den == 0) return 1e10f;
        return (((float)ray.origin.y + (float)ray.direction.y) - (float)ray.origin.y) / den;
    }
};

}  // namespace core
