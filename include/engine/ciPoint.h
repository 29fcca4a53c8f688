// 2D point value CIPoint<T>: int for screen and polygon points, float for
// texture coordinates.
#pragma once

namespace core {

template <class T>
class CIPoint {
public:
    T x, y;

    CIPoint() : x(0), y(0) {}
    CIPoint(T x, T y) : x(x), y(y) {}

    CIPoint operator+(const CIPoint& p) const { return CIPoint(x + p.x, y + p.y); }
    CIPoint operator-(const CIPoint& p) const { return CIPoint(x - p.x, y - p.y); }
    CIPoint operator*(T s) const { return CIPoint(x * s, y * s); }
    CIPoint& operator+=(const CIPoint& p) { x += p.x; y += p.y; return *this; }
    CIPoint& operator-=(const CIPoint& p) { x -= p.x; y -= p.y; return *this; }

    bool operator==(const CIPoint& p) const { return x == p.x && y == p.y; }
    bool operator!=(const CIPoint& p) const { return !(*this == p); }

    T dot(const CIPoint& p) const { return x * p.x + y * p.y; }
};

}  // namespace core
