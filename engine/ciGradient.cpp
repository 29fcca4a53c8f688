// Colour gradient evaluation.
#include "ciGradient.h"

#include <cmath>
#include "ciMath.h"

namespace core {

CIGradient::CIGradient() : reflected(false) {}

CIGradient::CIGradient(const CIRay2D<float>& value) : reflected(false), ray(value) {}

void CIGradient::addColor(float position, const CIColor4f& colour, InterpolationType type) {
    // Sorted after each addition, because the segment search in getColorAt needs ascending
    // positions.
    colors.append(CIGradientEntry(colour, position, type));
    colors.sort(CIArraySortAscending, CISortQuicksort);
}

CIColor4f CIGradient::getColorAt(int x, int y, int count) const {
    (void)count;   // the result always has four components
    const int stops = colors.count();
    if (stops == 0)
        return CIColor4f(0.0f, 0.0f, 0.0f, 0.0f);
    const CIColor4f& first = colors[0].color;
    const CIColor4f& last = colors[static_cast<size_t>(stops - 1)].color;
    if (stops == 1)
        return first;

    const CIPoint<float> p(static_cast<float>(x), static_cast<float>(y));
    CIPoint<float> h(0.0f, 0.0f);
    // The point is dropped at a right angle onto the ray. With origin (0, 0) and direction (10,
    // 0), pixel (4, 7) lands on (4, 0), so dist is 4, len is 10 and t is 0.4.
    ray.getIntersection(ray.getOrthoRay(p), &h);

    const CIPoint<float> offset = h - ray.origin;
    const float dist = std::sqrt(offset.x * offset.x + offset.y * offset.y);
    const float len = std::sqrt(ray.direction.x * ray.direction.x + ray.direction.y * ray.direction.y);
    if (!(len > 0.0f))
        return first;   // no direction: nothing to measure along
    // dist has no sign, so the dot product tells whether the point lies behind the origin. A
    // reflected gradient skips this test and mirrors its colours there.
    if (!reflected && offset.dot(ray.direction) < 0.0f)
        return first;

    const float t = dist / len;
    if (!(t > 0.0f))
        return first;
    if (t >= 1.0f)
        return last;

    // Segment: the last stop (before the final one) at or before t.
    int i = 0;
    // Stopping at stops - 2 keeps i + 1 valid. With stops at 0.2, 0.5 and 0.9, a t of 0.6 gives i
    // = 1 and f = 0.25. A t before the first stop leaves i at 0, and the clamp on f then yields
    // the first colour.
    for (int c = 0; c <= stops - 2; ++c) {
        if (t < colors[static_cast<size_t>(c)].position)
            break;
        i = c;
    }
    const CIGradientEntry& a = colors[static_cast<size_t>(i)];
    const CIGradientEntry& b = colors[static_cast<size_t>(i + 1)];
    const float width = b.position - a.position;
    // Stops at one position make a hard edge: before it the earlier colour, from it on the later.
    float f = width > 0.0f ? (t - a.position) / width : (t < a.position ? 0.0f : 1.0f);
    if (!(f > 0.0f))
        f = 0.0f;
    if (f > 1.0f)
        f = 1.0f;

    // The spline needs a neighbour on either side; at the ends the end stop itself stands in.
    const CIColor4f& before = colors[static_cast<size_t>(i > 0 ? i - 1 : 0)].color;
    const CIColor4f& after = colors[static_cast<size_t>(i + 2 < stops ? i + 2 : stops - 1)].color;

    CIColor4f result;
    for (unsigned int k = 0; k < 4; ++k) {
        const float c0 = a.color[k];
        const float c1 = b.color[k];
        float value;
        // The type of the segment's left stop decides the blend. Smooth flattens out at both
        // stops: f = 0.25 gives the right colour a weight of 0.15625.
        if (a.type == Linear)
            value = c0 + (c1 - c0) * f;
        else if (a.type == Smooth)
            value = c0 * (2.0f * f * f * f - 3.0f * f * f + 1.0f) + c1 * (3.0f * f * f - 2.0f * f * f * f);
        else
            value = CIMath::splineInterpolate(before[k], c0, c1, after[k], f);
        result[k] = value;
    }
    return result;
}

} // namespace core
