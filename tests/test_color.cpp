// Colour value types, conversions between component types, and YUV.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>

#include "ciColor.h"
#include "ciString.h"

using namespace core;

namespace {

// The count check is an ASSERT, which returns from this helper only: it prevents reads past the
// shorter list, while the calling test goes on. Values are widened to double and compared exactly,
// so a float colour holding 0.1f must be expected as 0.1f, not as 0.1.
template<typename C>
void expectComponents(const C& colour, std::initializer_list<double> expected) {
    ASSERT_EQ(colour.getChannelCount(), static_cast<int>(expected.size()));
    int i = 0;
    for (double e : expected) {
        EXPECT_EQ(static_cast<double>(colour.getChannel(i)), e) << "component " << i;
        ++i;
    }
}

// Records every component write made through the virtual setter.
class RecordingColor : public CIColor4f {
public:
    // Notes the index first and then forwards to the base setter, so the colour still changes as
    // usual while the order of writes is kept.
    void setChannel(int i, float value) override {
        writes.push_back(i);
        CIColor4f::setChannel(i, value);
    }
    std::vector<int> writes;
};

// Copied while this file's statics are made, which may be before the library's.
const CIColor4f kEarlyRed = CIColor4f::red;
const CIColor3ub kEarlyLightGray = CIColor3ub::lightGray;
const CIColor4h kEarlyDarkGray = CIColor4h::darkGray;

} // namespace

TEST(Color, NewColoursAreZeroAndCountsMatch) {
    expectComponents(CIColor4f(), {0, 0, 0, 0});
    expectComponents(CIColor3ub(), {0, 0, 0});
    expectComponents(CIColor4h(), {0, 0, 0, 0});
    expectComponents(CIColor3d(), {0, 0, 0});
    CIMultiColorf multi(5);
    expectComponents(multi, {0, 0, 0, 0, 0});
}

TEST(Color, NamedConstants) {
    expectComponents(CIColor4f::red, {1, 0, 0, 1});
    expectComponents(CIColor4f::gray, {0.5, 0.5, 0.5, 1});
    // The byte greys here equal the rounded float greys: 0.25 * 255 = 63.75 gives 64, and 0.5 *
    // 255 = 127.5 gives 128.
    expectComponents(CIColor4ub::darkGray, {64, 64, 64, 255});
    expectComponents(CIColor3ub::gray, {128, 128, 128});
    // Not the rounded 0.75, since 0.75 * 255 = 191.25 would give 191. The byte constants therefore
    // can't all be derived from the float ones.
    expectComponents(CIColor3ub::lightGray, {192, 192, 192});
    expectComponents(CIColor3d::margenta, {1, 0, 1});
    expectComponents(CIColor4h::lightCyan, {0.5, 1, 1, 1});
    expectComponents(CIColor3f::darkYellow, {0.5, 0.5, 0});
    expectComponents(CIColor4d::black, {0, 0, 0, 1});
    expectComponents(CIColor3h::lightGray, {0.75, 0.75, 0.75});
    // Comparing bits checks the stored half value itself, without a conversion to double in
    // between.
    EXPECT_EQ(CIColor4h::lightGray.getChannel(0).getBits(), CIHalf(0.75f).getBits());
    EXPECT_EQ(CIColor4h::darkGray.getChannel(2).getBits(), CIHalf(0.25f).getBits());

    // The constants are ready before any other static object is initialised.
    expectComponents(kEarlyRed, {1, 0, 0, 1});
    expectComponents(kEarlyLightGray, {192, 192, 192});
    expectComponents(kEarlyDarkGray, {0.25, 0.25, 0.25, 1});
}

TEST(Color, PackedColours) {
    expectComponents(CIColor4f(0), {0, 0, 0, 0});
    // An int of -1 has all 32 bits set, so each of the four bytes is 255 and each component is 1.
    expectComponents(CIColor4f(-1), {1, 1, 1, 1});
    // The top byte is alpha, followed by red, green and blue. 0xFF00FF00 splits into alpha 255,
    // red 0, green 255 and blue 0, which reads as {0, 1, 0, 1} in component order.
    expectComponents(CIColor4f(static_cast<int>(0xFF00FF00u)), {0, 1, 0, 1});
    expectComponents(CIColor4f(static_cast<int>(0x80FFFFFFu)), {1, 1, 1, 128.0f / 255.0f});
    // A plain RRGGBB number has a zero top byte, so the colour comes out with alpha 0 and not
    // opaque.
    expectComponents(CIColor4f(0x00123456), {0x12 / 255.0f, 0x34 / 255.0f, 0x56 / 255.0f, 0});

    // Both the packed and the four-value setter must go through the virtual setChannel, once for
    // each component and in index order, or a subclass that overrides it would miss writes.
    RecordingColor recorder;
    recorder.setColor(0x01020304);
    EXPECT_EQ(recorder.writes, (std::vector<int>{0, 1, 2, 3}));
    recorder.writes.clear();
    recorder.set(1, 2, 3, 4);
    EXPECT_EQ(recorder.writes, (std::vector<int>{0, 1, 2, 3}));
}

TEST(Color, IndexOperatorReachesComponents) {
    CIColor4f c(0.1f, 0.2f, 0.3f, 0.4f);
    c[1] = 0.9f;
    EXPECT_EQ(c.getChannel(1), 0.9f);
    EXPECT_EQ(c.getChannelPointer()[1], 0.9f);
    // Indexing through the base reference must reach the same storage that getChannels() and
    // getChannelPointer() expose.
    CIColorBase<float>& base = c;
    base[3] = 0.25f;
    EXPECT_EQ(c.getChannels().c[3], 0.25f);
    // The cast hides the CIColor4f type, so construction from the template base is exercised and
    // not the ordinary copy constructor.
    const CIColor4f copy(static_cast<const CIColorTemplate<float, CIColorChannels4f, 4, false>&>(c));
    expectComponents(copy, {0.1f, 0.9f, 0.3f, 0.25f});
}

TEST(Color, MultiColourCountsAndCopies) {
    CIMultiColorf colour(4);
    colour[2] = 0.5f;
    colour.setChannelCount(4);
    EXPECT_EQ(colour.getChannel(2), 0.5f);   // equal count keeps the components
    colour.setChannelCount(3);
    expectComponents(colour, {0, 0, 0});     // a new count gives new zero components
    // A negative count is accepted and leaves no components.
    colour.setChannelCount(-2);
    EXPECT_EQ(colour.getChannelCount(), 0);

    CIMultiColorub bytes(3);
    bytes[0] = 7;
    // Copies own their components: writing 9 into the copy must leave the 7 in the source.
    CIMultiColorub copy(bytes);
    copy[0] = 9;
    CIMultiColorub assigned;
    assigned = copy;
    const CIMultiColorub& self = assigned;
    assigned = self;   // self-assignment keeps the components
    // Written after the self-assignment to show that the array is still usable and not shared: the
    // 4 appears in assigned, while copy stays {9, 0, 0}.
    assigned[1] = 4;
    expectComponents(bytes, {7, 0, 0});
    expectComponents(copy, {9, 0, 0});
    expectComponents(assigned, {9, 4, 0});

    // Destroyed through the interface: the array is freed (checked by the leak sanitizer).
    std::unique_ptr<CIColorBase<double>> owned(new CIMultiColord(16));
    EXPECT_EQ(owned->getChannelCount(), 16);
}

TEST(Color, FloatAndDoubleToByteRounding) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        double value;
        int expected;
    };
    // Values sit on both sides of a rounding step: 0.499 * 255 + 0.5 = 127.745 gives 127, and 0.5
    // * 255 + 0.5 = 128 gives 128. Those out of range, infinities included, are held to 0 or 255,
    // and NaN becomes 0.
    const Case cases[] = {
        {0.498, 127}, {0.499, 127}, {0.5, 128}, {0.25, 64}, {0.998, 254}, {0.999, 255},
        {1.0, 255},   {1.2, 255},   {2.0, 255}, {-0.1, 0},  {-1.0, 0},    {1e30, 255},
        {-1e30, 0},   {HUGE_VAL, 255}, {-HUGE_VAL, 0}, {nan, 0}, {127.5 / 255.0, 128},
    };
    for (const Case& c : cases) {
        const float f = static_cast<float>(c.value);
        EXPECT_EQ(CIColor::floatToByte(f), c.expected) << c.value;
        EXPECT_EQ(CIColor::doubleToByte(c.value), c.expected) << c.value;
    }
    // These don't fit in a float, so only the double version is tried. They must be limited before
    // any conversion to an integer type, which is undefined for values out of range.
    EXPECT_EQ(CIColor::doubleToByte(1e300), 255);
    EXPECT_EQ(CIColor::doubleToByte(-1e300), 0);
    // Every byte survives the trip through float and double.
    for (int b = 0; b < 256; ++b) {
        const unsigned char byte = static_cast<unsigned char>(b);
        ASSERT_EQ(CIColor::byteToFloat(byte), static_cast<float>(b) / 255.0f);
        ASSERT_EQ(CIColor::floatToByte(CIColor::byteToFloat(byte)), b);
        ASSERT_EQ(CIColor::doubleToByte(CIColor::byteToDouble(byte)), b);
    }
    // The rule is floor(255 f + 0.5) in single precision: the step sits at the float
    // where 255 f + 0.5 first reaches the next integer.
    for (int k = 0; k < 255; ++k) {
        // Starts where 255 f + 0.5 is about k + 1 and walks down to the last float that still
        // gives k. For k = 127 the start is 0.5, which gives 128, so one step down is taken; the
        // next float up is 0.5 again and must give 128.
        float f = (static_cast<float>(k) + 0.5f) / 255.0f;
        while (std::floor(255.0f * f + 0.5f) > static_cast<float>(k))
            f = std::nextafter(f, 0.0f);
        ASSERT_EQ(CIColor::floatToByte(f), k);
        ASSERT_EQ(CIColor::floatToByte(std::nextafter(f, 1.0f)), k + 1);
    }
}

TEST(Color, ConversionsBetweenForms) {
    expectComponents(CIColor::convertToColor4f(CIColor3ub(255, 128, 0), 1), {1, 128.0f / 255.0f, 0, 1});
    // Going to three components drops the alpha of 0.3.
    expectComponents(CIColor::convertToColor3ub(CIColor4f(0.5f, 0.25f, 1, 0.3f)), {128, 64, 255});
    expectComponents(CIColor::convertToColor4ub(CIColor4d(0.5, 2, -1, 0.998)), {128, 255, 0, 254});
    // Widening float to double keeps the value exactly, so the result is the double of 0.1f and
    // not the nearest double to 0.1.
    expectComponents(CIColor::convertToColor3d(CIColor4f(0.1f, 0.2f, 0.3f, 0.4f)),
                     {static_cast<double>(0.1f), static_cast<double>(0.2f), static_cast<double>(0.3f)});
    expectComponents(CIColor::convertToColor4d(CIColor3ub(51, 0, 255), 0.5), {51 / 255.0, 0, 1, 0.5});
    // Doubles beyond the float range turn into infinities of the same sign and are not held at
    // FLT_MAX.
    expectComponents(CIColor::convertToColor3f(CIColor3d(0.1, 1e300, -1e300)),
                     {static_cast<float>(0.1), HUGE_VALF, -HUGE_VALF});
    // Slightly above FLT_MAX, but by less than half a float step, so rounding goes back to FLT_MAX
    // and not to infinity.
    expectComponents(CIColor::convertToColor3f(CIColor3d(3.4028235e38 + 1e30, -3.4028235e38 - 1e30, 0)),
                     {FLT_MAX, -FLT_MAX, 0});

    // The alpha argument has the target's component type: 200 is stored as it is, while the float
    // components are scaled to bytes.
    const CIColorChannels4ub rec = CIColor::convertToColorChannels4ub(CIColorChannels3f(1, 0.5f, 0), 200);
    EXPECT_EQ(rec.c[0], 255);
    EXPECT_EQ(rec.c[1], 128);
    EXPECT_EQ(rec.c[2], 0);
    EXPECT_EQ(rec.c[3], 200);
    const CIColorChannels3f back = CIColor::convertToColorChannels3f(CIColorChannels4ub(0, 51, 255, 9));
    EXPECT_EQ(back.c[1], 51.0f / 255.0f);
    EXPECT_EQ(back.c[2], 1.0f);
    const CIColorChannels4d wide = CIColor::convertToColorChannels4d(CIColorChannels3ub(255, 0, 0), 0.25);
    EXPECT_EQ(wide.c[0], 1.0);
    EXPECT_EQ(wide.c[3], 0.25);
}

TEST(Color, ColourSpaceNames) {
    EXPECT_TRUE(CIColor::getColorSpaceName(CIColor::sRGB).compare("sRGB"));
    EXPECT_TRUE(CIColor::getColorSpaceName(CIColor::AdobeRGB1998).compare("Adobe RGB 1998"));
    EXPECT_TRUE(CIColor::getColorSpaceName(CIColor::PALSECAMRGB).compare("PAL/SECAM RGB"));
    EXPECT_TRUE(CIColor::getColorSpaceName(CIColor::WhiteGamutRGB).compare("White Gamut RGB"));
    EXPECT_TRUE(CIColor::getColorSpaceName(static_cast<CIColor::ColorSpace>(16)).compare(""));
    EXPECT_TRUE(CIColor::getColorSpaceName(static_cast<CIColor::ColorSpace>(-1)).compare(""));
}

TEST(Color, YUV) {
    CIColorYUV white(CIColor3f(1, 1, 1));
    EXPECT_NEAR(white.getY(), 1.0f, 1e-6f);
    // U and V are stored with 0.5 added, so a colour without chroma has 0.5 in both.
    EXPECT_NEAR(white.getU(), 0.5f, 1e-6f);
    EXPECT_NEAR(white.getV(), 0.5f, 1e-6f);
    const CIColor3f back = white.toRGB();
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(back.getChannel(i), 1.0f, 1e-5f);

    CIColorYUV red;
    red.setRGB(1, 0, 0);
    EXPECT_FLOAT_EQ(red.getY(), 0.299f);
    EXPECT_FLOAT_EQ(red.getU(), 0.5f - 0.299f * 0.493f);
    // V is 0.5 + (R - Y) * 0.877 = 0.5 + 0.701 * 0.877, about 1.115. It is kept above 1, and
    // limiting it would spoil the way back to RGB checked next.
    EXPECT_FLOAT_EQ(red.getV(), 0.5f + 0.701f * 0.877f);
    const CIColor3f redBack = red.toRGB();
    EXPECT_NEAR(redBack.getChannel(0), 1.0f, 1e-5f);
    EXPECT_NEAR(redBack.getChannel(1), 0.0f, 1e-5f);
    EXPECT_NEAR(redBack.getChannel(2), 0.0f, 1e-5f);

    CIColorYUV yuv(0.1f, 0.2f, 0.3f);
    EXPECT_EQ(yuv[0], 0.1f);
    EXPECT_EQ(yuv[1], 0.2f);
    EXPECT_EQ(yuv[2], 0.3f);
    // An index outside 0 to 2 gives Y, the first component.
    EXPECT_EQ(yuv[7], 0.1f);
    yuv[2] = 0.9f;
    EXPECT_EQ(yuv.getV(), 0.9f);
}
