// Colour gradients along a ray: stops, segments and the three interpolations.
#include <gtest/gtest.h>

#include "ciGradient.h"
#include "ciMath.h"

using namespace core;

namespace {

const CIColor4f kBlack(0, 0, 0, 1);
const CIColor4f kWhite(1, 1, 1, 1);

// Origin (0, 0), direction (10, 0): position t lies at pixel x = 10 t.
CIGradient horizontal() {
    return CIGradient(CIRay2D<float>(CIPoint<float>(0, 0), CIPoint<float>(10, 0)));
}

// EXPECT_FLOAT_EQ allows four units in the last place, which absorbs rounding in the
// interpolation. The default alpha of 1 suits blends of kBlack and kWhite, which are both opaque.
void expectGrey(const CIColor4f& c, float grey, float alpha = 1.0f) {
    EXPECT_FLOAT_EQ(c.getChannel(0), grey);
    EXPECT_FLOAT_EQ(c.getChannel(1), grey);
    EXPECT_FLOAT_EQ(c.getChannel(2), grey);
    EXPECT_FLOAT_EQ(c.getChannel(3), alpha);
}

} // namespace

TEST(Gradient, LinearBetweenTwoStops) {
    CIGradient g = horizontal();
    EXPECT_FALSE(g.isReflected());
    g.addColor(0.0f, kBlack, CIGradient::Linear);
    g.addColor(1.0f, kWhite, CIGradient::Linear);
    struct Case {
        int x, y;
        float grey;
    };
    // A pixel is projected onto the ray, so with a horizontal direction y has no influence: (5, 3)
    // and (5, -40) both give t = 0.5. Positions outside the stops take the nearest end colour, as
    // x = -2 (t = -0.2) and x = 12 (t = 1.2) show.
    const Case cases[] = {{5, 3, 0.5f}, {5, -40, 0.5f}, {-2, 0, 0.0f}, {12, 0, 1.0f}, {0, 7, 0.0f}, {10, 0, 1.0f},
                          {1, 0, 0.1f}};
    for (const Case& c : cases) {
        // The checks run inside expectGrey, so a failure would otherwise name only the helper's
        // lines and not the pixel.
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        expectGrey(g.getColorAt(c.x, c.y, 4), c.grey);
    }
    // Reflection mirrors negative positions at the origin: x = -2 gives t = -0.2, read as 0.2. The
    // mirrored position is still clamped and does not fold back again, so x = -12 becomes 1.2 and
    // yields the last stop, not 0.8.
    g.setReflected(true);
    expectGrey(g.getColorAt(-2, 0, 4), 0.2f);
    expectGrey(g.getColorAt(-12, 5, 4), 1.0f);
}

TEST(Gradient, StopsStaySortedAndEmptyOrSingleStopsAreSimple) {
    CIGradient g = horizontal();
    // Without stops the result is zero in all four channels, alpha included, so it is transparent
    // and not opaque black.
    const CIColor4f none = g.getColorAt(3, 3, 4);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(none.getChannel(k), 0.0f);
    const CIColor4f red(1, 0, 0, 0.5f);
    g.addColor(0.7f, red, CIGradient::Linear);
    // Pixel 1 (t = 0.1) lies before the lone stop at 0.7 and still gets that stop's colour, with
    // nothing to blend against.
    EXPECT_EQ(g.getColorAt(1, 0, 4).getChannel(3), 0.5f);

    // The stops arrive as 0.7, 1.0, 0.0, 0.5, so the order checked below can come only from
    // addColor placing them by position.
    g.addColor(1.0f, kWhite, CIGradient::Linear);
    g.addColor(0.0f, kBlack, CIGradient::Linear);
    g.addColor(0.5f, CIColor4f(0.5f, 0.5f, 0.5f, 1), CIGradient::Linear);
    ASSERT_EQ(g.numColors(), 4);
    for (int i = 1; i < g.numColors(); ++i)
        EXPECT_LE(g.getColor(i - 1).position, g.getColor(i).position);
    g.clearColors();
    EXPECT_EQ(g.numColors(), 0);
}

TEST(Gradient, SmoothAndSplineSegments) {
    CIGradient g = horizontal();
    // The type given with a stop governs the segment that starts there: Smooth on stop 0 shapes
    // the whole range, while Linear on the last stop has no effect here.
    g.addColor(0.0f, kBlack, CIGradient::Smooth);
    g.addColor(1.0f, kWhite, CIGradient::Linear);
    expectGrey(g.getColorAt(5, 0, 4), 0.5f);
    const CIColor4f quarter = g.getColorAt(2, 0, 4);   // f = 0.2
    // At the midpoint Smooth and Linear agree, so only an off-centre pixel tells them apart: 3f² -
    // 2f³ gives 0.12 - 0.016 = 0.104 instead of 0.2.
    EXPECT_FLOAT_EQ(quarter.getChannel(0), 3 * 0.04f - 2 * 0.008f);

    // Pixel coordinates are whole numbers, so a ray of length 40 is needed to hit f = 0.25
    // exactly, at x = 10.
    CIGradient half = CIGradient(CIRay2D<float>(CIPoint<float>(0, 0), CIPoint<float>(40, 0)));
    half.addColor(0.0f, kBlack, CIGradient::Smooth);
    half.addColor(1.0f, kWhite, CIGradient::Linear);
    EXPECT_FLOAT_EQ(half.getColorAt(10, 0, 4).getChannel(1), 0.15625f);   // f = 0.25

    // Spline through four stops; the middle segment uses all four neighbours.
    CIGradient s = horizontal();
    const float values[] = {0.0f, 0.2f, 0.8f, 1.0f};
    for (int i = 0; i < 4; ++i)
        s.addColor(i / 3.0f, CIColor4f(values[i], values[i], values[i], 1), CIGradient::Spline);
    const float t = 0.5f;
    // Here f is the position inside the segment and not along the ray: t = 0.5 lies halfway
    // between 1/3 and 2/3, so f is about 0.5.
    const float f = (t - 1.0f / 3.0f) / (2.0f / 3.0f - 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(s.getColorAt(5, 0, 4).getChannel(0), CIMath::splineInterpolate(0.0f, 0.2f, 0.8f, 1.0f, f));
    // First segment: the stop before is stop 0 itself.
    const float f0 = 0.1f / (1.0f / 3.0f);
    EXPECT_FLOAT_EQ(s.getColorAt(1, 0, 4).getChannel(0), CIMath::splineInterpolate(0.0f, 0.0f, 0.2f, 0.8f, f0));
}

TEST(Gradient, EverySegmentIsReachable) {
    // Six stops while the caller works on 3 components: the last segments still count.
    CIGradient g = CIGradient(CIRay2D<float>(CIPoint<float>(0, 0), CIPoint<float>(100, 0)));
    for (int i = 0; i <= 5; ++i)
        g.addColor(i * 0.2f, CIColor4f(i * 0.2f, 0, 0, 1), CIGradient::Linear);
    // One sample falls in the middle of each of the five segments; x = 90 needs the stops at 0.8
    // and 1.0, with indices beyond the component count of 3.
    for (int x : {10, 30, 50, 70, 90})
        EXPECT_NEAR(g.getColorAt(x, 0, 3).getChannel(0), x / 100.0f, 1e-5f) << x;
}

TEST(Gradient, EqualPositionsMakeAHardEdge) {
    CIGradient g = horizontal();
    g.addColor(0.0f, kBlack, CIGradient::Linear);
    // Both stops at 0.5 have the same colour, so their mutual order cannot change the result. The
    // segment between them has zero width, and t = 0.5 must still give a proper colour.
    g.addColor(0.5f, CIColor4f(1, 0, 0, 1), CIGradient::Linear);
    g.addColor(0.5f, CIColor4f(1, 0, 0, 1), CIGradient::Linear);
    g.addColor(1.0f, kWhite, CIGradient::Linear);
    const CIColor4f before = g.getColorAt(4, 0, 4);
    EXPECT_FLOAT_EQ(before.getChannel(0), 0.8f);
    const CIColor4f at = g.getColorAt(5, 0, 4);
    EXPECT_FLOAT_EQ(at.getChannel(0), 1.0f);
    EXPECT_FLOAT_EQ(at.getChannel(1), 0.0f);

    // Two stops at one position short of the end: past them, the later colour.
    CIGradient end = horizontal();
    end.addColor(0.5f, kBlack, CIGradient::Linear);
    end.addColor(0.5f, kWhite, CIGradient::Smooth);
    const float earlier = end.getColor(0).color.getChannel(0);   // equal positions: either order
    const float later = end.getColor(1).color.getChannel(0);
    for (int x : {2, 4})
        EXPECT_EQ(end.getColorAt(x, 0, 4).getChannel(0), earlier) << x;
    // A pixel exactly on the shared position (x = 5) already counts as past it.
    for (int x : {5, 7, 9})
        EXPECT_EQ(end.getColorAt(x, 0, 4).getChannel(0), later) << x;

    // A zero direction has no length to measure along.
    CIGradient flat(CIRay2D<float>(CIPoint<float>(0, 0), CIPoint<float>(0, 0)));
    flat.addColor(0.0f, kBlack, CIGradient::Linear);
    flat.addColor(1.0f, kWhite, CIGradient::Linear);
    // The expected colour is that of the first stop, whichever pixel is asked for.
    expectGrey(flat.getColorAt(3, 4, 4), 0.0f);
}
