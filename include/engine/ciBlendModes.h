// Blend modes for writing a colour component into a bitmap pixel (byte, half and float forms).
#pragma once

#include "ciHalf.h"

namespace core {

class CIBlendModes {
public:
    // Any other value leaves the destination unchanged.
    enum Mode : int { Replace = 0, Mix = 1, Multiply = 2, Add = 3 };

    // Mix and multiply are worked in float with alpha clamped to 0..1 (NaN counts as 0),
    // then truncated toward zero; every result saturates to 0..255.
    static void blendByte(unsigned char& d, unsigned char s, Mode mode, float alpha) {
        switch (mode) {
        case Replace:
            d = s;
            break;
        case Mix: {
            const float a = clampAlpha(alpha);
            d = saturate(static_cast<float>(s) * a + (1.0f - a) * static_cast<float>(d));
            break;
        }
        case Multiply: {
            const float a = clampAlpha(alpha);
            const int product = (static_cast<int>(s) * static_cast<int>(d)) / 255;
            d = saturate(static_cast<float>(product) * a + (1.0f - a) * static_cast<float>(d));
            break;
        }
        case Add: {
            const int sum = static_cast<int>(d) + static_cast<int>(s);
            d = static_cast<unsigned char>(sum > 255 ? 255 : sum);
            break;
        }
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
    static float clampAlpha(float a) {
        if (!(a > 0.0f))
            return 0.0f;
        return a < 1.0f ? a : 1.0f;
    }
    // Truncates toward zero into 0..255 (NaN gives 0).
    static unsigned char saturate(float v) {
        if (!(v > 0.0f))
            return 0;
        if (v >= 255.0f)
            return 255;
        return static_cast<unsigned char>(static_cast<int>(v));
    }
};

} // namespace core
