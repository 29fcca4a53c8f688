// Blend modes for writing a colour component into a bitmap pixel (byte, half and float forms).
#pragma once

#include "ciHalf.h"

namespace core {

class CIBlendModes {
public:
    // Any other value leaves the destination unchanged.
    enum Mode : int { Replace = 0, Mix = 1, Multiply = 2, Add = 3 };

    // Mix and multiply are worked in float, truncated toward zero, low 8 bits kept
    // (alpha is not clamped); add wraps modulo 256.
    static void blendByte(unsigned char& d, unsigned char s, Mode mode, float alpha) {
        switch (mode) {
        case Replace:
            d = s;
            break;
        case Mix:
            d = lowByte(static_cast<float>(s) * alpha + (1.0f - alpha) * static_cast<float>(d));
            break;
        case Multiply: {
            const int product = (static_cast<int>(s) * static_cast<int>(d)) / 255;
            d = lowByte(static_cast<float>(product) * alpha + (1.0f - alpha) * static_cast<float>(d));
            break;
        }
        case Add:
            d = static_cast<unsigned char>((d + s) & 0xFF);
            break;
        default:
            break;
        }
    }

    static void blendFloat(float& d, float s, Mode mode, float alpha) {
        switch (mode) {
        case Replace:
            d = s;
            break;
        case Mix:
            d = s * alpha + (1.0f - alpha) * d;
            break;
        case Multiply:
            d = s * d * alpha + d * (1.0f - alpha);
            break;
        case Add:
            d = s + d;
            break;
        default:
            break;
        }
    }

    static void blendHalf(CIHalf& d, CIHalf s, Mode mode, float alpha) {
        if (mode == Replace) {
            d = s;
            return;
        }
        if (mode != Mix && mode != Multiply && mode != Add)
            return;
        float value = d;
        blendFloat(value, s, mode, alpha);
        d = CIHalf(value);
    }

private:
    // Truncates toward zero with the range clamped first (NaN gives 0), then keeps the low 8 bits.
    static unsigned char lowByte(float v) {
        if (!(v == v))
            return 0;
        int n;
        if (v >= 2147483648.0f)
            n = 2147483647;
        else if (v <= -2147483648.0f)
            n = -2147483647 - 1;
        else
            n = static_cast<int>(v);
        return static_cast<unsigned char>(static_cast<unsigned int>(n) & 0xFFu);
    }
};

} // namespace core
