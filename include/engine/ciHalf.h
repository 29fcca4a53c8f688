// 16-bit IEEE 754 half float used by half colours and half bitmap channels.
// Conversions run on constant lookup tables.
#pragma once

#include <cstring>

namespace core {

class CIHalf {
public:
    constexpr CIHalf() : bits(0) {}
    CIHalf(float value) : bits(floatToBits(value)) {}

    operator float() const { return bitsToFloat(bits); }

    constexpr unsigned short getBits() const { return bits; }
    void                     setBits(unsigned short value) { bits = value; }
    static constexpr CIHalf  fromBits(unsigned short value) { CIHalf h; h.bits = value; return h; }

    // Float to half truncates the mantissa; overflow gives infinity of the same sign.
    // A NaN keeps the top ten bits of its payload, and stays a NaN when those are zero.
    static unsigned short floatToBits(float value) {
        unsigned int f;
        std::memcpy(&f, &value, sizeof(f));
        const unsigned int i = f >> 23;
        unsigned short h = static_cast<unsigned short>(baseTable[i] + ((f & 0x007FFFFFu) >> shiftTable[i]));
        if ((h & 0x7FFFu) == 0x7C00u && (f & 0x7FFFFFFFu) > 0x7F800000u)
            h |= 0x0200u;   // the quiet bit
        return h;
    }
    // Exact for every half pattern.
    static float bitsToFloat(unsigned short h) {
        const unsigned int e = h >> 10;
        const unsigned int f = mantissaTable[offsetTable[e] + (h & 0x03FFu)] + exponentTable[e];
        float value;
        std::memcpy(&value, &f, sizeof(value));
        return value;
    }

    // Table generators; the tables below hold their output as constant data.
    static unsigned int convertMantissa(unsigned int i);
    static void         createMantissaTable(unsigned int* table);               // 2048 entries
    static void         createExponentTable(unsigned int* table);               // 64 entries
    static void         createOffsetTable(unsigned short* table);               // 64 entries
    static void         createBaseAndShiftTable(unsigned short* base, unsigned char* shift); // 512 each

    static const unsigned int   mantissaTable[2048];
    static const unsigned int   exponentTable[64];
    static const unsigned short offsetTable[64];
    static const unsigned short baseTable[512];
    static const unsigned char  shiftTable[512];

private:
    unsigned short bits;
};

static_assert(sizeof(CIHalf) == 2, "CIHalf must be two bytes");

} // namespace core
