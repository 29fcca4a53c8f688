// Half floats: table conversions against a bit-level reference written here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ciHalf.h"

using core::CIHalf;

namespace {

// Copying the bytes reads the representation without breaking the aliasing rules, as a pointer
// cast would. The tests compare such patterns because NaN never equals itself and -0.0 equals 0.0.
uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

float floatOf(uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

// Decodes sign, exponent and mantissa directly.
uint32_t referenceHalfToFloatBits(uint16_t h) {
    const uint32_t sign = (h & 0x8000u) ? 0x80000000u : 0u;
    const int exponent = (h >> 10) & 0x1F;
    const int mantissa = h & 0x3FF;
    // Infinity and NaN share exponent 31. Moving the 10 mantissa bits to the top of the float's 23
    // keeps the payload: 0x7C01 becomes 0x7F802000.
    if (exponent == 31)
        return sign | 0x7F800000u | (static_cast<uint32_t>(mantissa) << 13);
    double magnitude;
    // Exponent 0 means zero or a denormal without the implicit leading bit, so pattern 1 is 2^-24.
    // Otherwise 1024 supplies that bit: 0x3C00 has exponent 15 and gives 1024 * 2^-10 = 1. Each
    // result fits a float exactly, so the cast below does not round.
    if (exponent == 0)
        magnitude = std::ldexp(static_cast<double>(mantissa), -24);
    else
        magnitude = std::ldexp(static_cast<double>(1024 + mantissa), exponent - 25);
    // The sign is added as a bit and not by negation of the number, so 0x8000 decodes to negative
    // zero.
    return sign | bitsOf(static_cast<float>(magnitude));
}

// Truncation toward zero: the largest finite half not above |f|, found by bisection over
// the ordered positive half patterns; |f| >= 65536 is infinity, NaN keeps its top mantissa bits
// and stays a NaN (quiet bit set) when they are all zero.
uint16_t referenceFloatToHalf(float f) {
    const uint32_t b = bitsOf(f);
    const uint16_t sign = (b & 0x80000000u) ? 0x8000 : 0;
    if (std::isnan(f)) {
        const uint16_t payload = static_cast<uint16_t>((b & 0x007FFFFFu) >> 13);
        return static_cast<uint16_t>(sign | 0x7C00 | (payload ? payload : 0x0200));
    }
    const double magnitude = std::fabs(static_cast<double>(f));
    // The limit is 65536 and not the largest half, 65504: values in between truncate to 0x7BFF.
    if (magnitude >= 65536.0)
        return static_cast<uint16_t>(sign | 0x7C00);
    int lo = 0, hi = 0x7BFF;   // value(lo) <= magnitude always holds
    while (lo < hi) {
        // Rounding the midpoint up guarantees progress. With lo = 3 and hi = 4 it tests 4;
        // rounding down would test 3 and could set lo to 3 for ever.
        const int mid = (lo + hi + 1) / 2;
        if (static_cast<double>(floatOf(referenceHalfToFloatBits(static_cast<uint16_t>(mid)))) <= magnitude)
            lo = mid;
        else
            hi = mid - 1;
    }
    return static_cast<uint16_t>(sign | lo);
}

} // namespace

TEST(Half, EveryPatternConvertsToFloatExactly) {
    // The counter is wider than 16 bits because a uint16_t would wrap to 0 before reaching
    // 0x10000.
    for (uint32_t h = 0; h < 0x10000; ++h) {
        const float value = CIHalf::fromBits(static_cast<uint16_t>(h));
        ASSERT_EQ(bitsOf(value), referenceHalfToFloatBits(static_cast<uint16_t>(h))) << std::hex << h;
    }
}

TEST(Half, EveryPatternSurvivesRoundTripAndNeighboursTruncate) {
    for (uint32_t h = 0; h < 0x10000; ++h) {
        const float exact = floatOf(referenceHalfToFloatBits(static_cast<uint16_t>(h)));
        ASSERT_EQ(CIHalf(exact).getBits(), h) << std::hex << h;   // NaN payloads included
        // Floats just beside every half value: truncation never rounds up.
        const uint32_t b = bitsOf(exact);
        // Neighbouring normal halves lie 0x2000 float patterns apart, so these offsets probe just
        // below the value, just above it, around the halfway point and just before the next half.
        // For h = 0, b - 1 wraps to 0xFFFFFFFF, a NaN, which the reference handles too.
        for (uint32_t nearby : {b - 1, b + 1, b + 0x0FFF, b + 0x1000, b + 0x1FFF}) {
            const float f = floatOf(nearby);
            ASSERT_EQ(CIHalf(f).getBits(), referenceFloatToHalf(f)) << std::hex << nearby;
        }
    }
}

TEST(Half, SweepOfFloatPatternsMatchesReference) {
    // A 32-bit counter would wrap past the end and never stop, hence uint64_t. The step of 4099 is
    // 4096 + 3, so the low bits vary as well over about a million patterns.
    for (uint64_t b = 0; b <= 0xFFFFFFFFull; b += 4099) {
        const float f = floatOf(static_cast<uint32_t>(b));
        ASSERT_EQ(CIHalf(f).getBits(), referenceFloatToHalf(f)) << std::hex << b;
    }
}

TEST(Half, NamedValues) {
    struct Case {
        float value;
        uint16_t bits;
    };
    // Several rows separate truncation from rounding to nearest: 65520 stays 0x7BFF instead of
    // becoming infinity, and 1.00048828125, halfway between two halves, stays 0x3C00. Values below
    // 2^-24 vanish but keep their sign, so -2.9e-8 gives 0x8000.
    const Case cases[] = {
        {1.0f, 0x3C00},         {-2.0f, 0xC000},          {0.5f, 0x3800},
        {65504.0f, 0x7BFF},     {65520.0f, 0x7BFF},       {65536.0f, 0x7C00},
        {-1e30f, 0xFC00},       {1.0009765625f, 0x3C01},  {1.00048828125f, 0x3C00},
        {5.9604645e-8f, 0x0001}, {2.9e-8f, 0x0000},        {-2.9e-8f, 0x8000},
        {-0.0f, 0x8000},        {HUGE_VALF, 0x7C00},      {-HUGE_VALF, 0xFC00},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CIHalf(c.value).getBits(), c.bits) << c.value;
    EXPECT_EQ(static_cast<float>(CIHalf(-2.0f)), -2.0f);
    EXPECT_EQ(static_cast<float>(CIHalf(1.0009765625f)), 1.0009765625f);
    EXPECT_EQ(CIHalf().getBits(), 0);
    EXPECT_TRUE(std::isnan(static_cast<float>(CIHalf(std::nanf("")))));

    // A NaN stays a NaN, also one whose payload lies below the half's ten mantissa bits.
    struct NaNCase {
        uint32_t floatBits;
        uint16_t halfBits;
    };
    // Only the payload's top ten bits survive. 0x7F801FFF loses all its set bits and gets the
    // quiet bit, 0x7E00, since 0x7C00 would be infinity; 0x7F802000 keeps one bit and becomes
    // 0x7C01.
    const NaNCase nans[] = {
        {0x7F800001u, 0x7E00}, {0xFF800001u, 0xFE00}, {0x7F801FFFu, 0x7E00},
        {0x7F802000u, 0x7C01}, {0x7FC00000u, 0x7E00}, {0xFFFFFFFFu, 0xFFFF},
    };
    for (const NaNCase& c : nans) {
        const CIHalf h(floatOf(c.floatBits));
        EXPECT_EQ(h.getBits(), c.halfBits) << std::hex << c.floatBits;
        EXPECT_TRUE(std::isnan(static_cast<float>(h))) << std::hex << c.floatBits;
    }
}

TEST(Half, GeneratorsReproduceConstantTables) {
    // The generators write through bare pointers, and memcmp reads as many bytes as each constant
    // table has, so these sizes and element types must match the tables.
    std::vector<unsigned int> mantissa(2048), exponent(64);
    std::vector<unsigned short> offset(64), base(512);
    std::vector<unsigned char> shift(512);
    CIHalf::createMantissaTable(mantissa.data());
    CIHalf::createExponentTable(exponent.data());
    CIHalf::createOffsetTable(offset.data());
    CIHalf::createBaseAndShiftTable(base.data(), shift.data());
    EXPECT_EQ(0, std::memcmp(mantissa.data(), CIHalf::mantissaTable, sizeof(CIHalf::mantissaTable)));
    EXPECT_EQ(0, std::memcmp(exponent.data(), CIHalf::exponentTable, sizeof(CIHalf::exponentTable)));
    EXPECT_EQ(0, std::memcmp(offset.data(), CIHalf::offsetTable, sizeof(CIHalf::offsetTable)));
    EXPECT_EQ(0, std::memcmp(base.data(), CIHalf::baseTable, sizeof(CIHalf::baseTable)));
    EXPECT_EQ(0, std::memcmp(shift.data(), CIHalf::shiftTable, sizeof(CIHalf::shiftTable)));
    // Smallest denormal mantissa normalises to 2^-24.
    EXPECT_EQ(CIHalf::convertMantissa(1), 0x33800000u);
}
