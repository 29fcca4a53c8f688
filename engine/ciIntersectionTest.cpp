// 2D point-in-polygon test.
#include "ciIntersectionTest.h"

namespace core {

bool CIIntersectionTest::pointInPoly2D(CIPoint<int> p, const CIArray<CIPoint<int>>& polygon) {
    const int n = polygon.count();
    if (n == 0) return false;
    int count = 0;
    for (int i = 0, prev = n - 1; i < n; prev = i++) {
        const CIPoint<int>& a = polygon[prev];
        const CIPoint<int>& b = polygon[i];
        if (a.y == b.y) continue;                  // horizontal
        if (a.x <= p.x && b.x <= p.x) continue;    // left of or on the vertical through p
        const int lowY = a.y < b.y ? a.y : b.y;
        const int highY = a.y < b.y ? b.y : a.y;
        if (p.y < lowY || p.y >= highY) continue;  // half-open y range
        const int minX = a.x < b.x ? a.x : b.x;
        if (minX > p.x) {
            ++count;
            continue;
        }
        const double x = (double)a.x + ((double)p.y - (double)a.y) * ((double)b.x - (double)a.x) /
                                           ((double)b.y - (double)a.y);
        if (x > (double)p.x) ++count;
    }
    return (count & 1) != 0;
}

}  // namespace core
