// Static geometric tests. The 2D point-in-polygon test lives here with the
// foundation math.
#pragma once

#include "ciArray.h"
#include "ciPoint.h"

namespace core {

class CIIntersectionTest {
public:
    // Even-odd test with a ray towards +x; an empty polygon contains nothing.
    static bool pointInPoly2D(CIPoint<int> p, const CIArray<CIPoint<int>>& polygon);
};

}  // namespace core
