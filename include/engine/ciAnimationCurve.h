// Keyframe curves: keys (frame, value) in the order they were added, evaluated
// piecewise with repeat modes outside the key range.
#pragma once

#include <cmath>

#include "ciArray.h"

namespace core {

template <class T>
class CIAnimationCurve {
public:
    struct CurveEntry {
        double frame = 0;
        T value = T();
    };

    enum : int { RepeatCycle = 1, RepeatCycleWithOffset = 2, RepeatOscillate = 3 };

    CIAnimationCurve() : firstMode(1), repeatMode(RepeatCycle) {}
    virtual ~CIAnimationCurve() {}

    virtual T interpolate(double fraction, double time0, T value0, double time1, T value1) = 0;

    void addKey(double frame, T value) {
        CurveEntry e;
        e.frame = frame;
        e.value = value;
        keys.append(e);
    }
    int numKeys() const { return keys.count(); }
    const CurveEntry& getKey(int i) const { return keys[i]; }   // i must be valid
    bool hasKeys() const { return keys.count() > 0; }

    void setRepeatMode(int mode) { repeatMode = mode; }
    int getRepeatMode() const { return repeatMode; }
    void setFirstMode(int mode) { firstMode = mode; }
    int getFirstMode() const { return firstMode; }

    // The value at frame t; fallback without keys. A single key, or a last key
    // at frame 0, gives a constant; a segment of zero length gives its first key.
    T getValue(double t, T fallback) {
        const int n = keys.count();
        if (n == 0) return fallback;
        if (n == 1) return keys[0].value;
        const double period = keys[n - 1].frame;
        T offset = T();
        bool hasOffset = false;
        if (period != 0 && std::isfinite(period) && std::isfinite(t)) {
            const double c = std::floor(t / period);
            switch (repeatMode) {
            case RepeatCycle:
                if (t > period) t -= period * c;
                break;
            case RepeatCycleWithOffset:
                // The same cycle count wraps the time and scales the offset, so
                // the curve stays continuous at every period boundary.
                t -= period * c;
                offset = (keys[n - 1].value - keys[0].value) * (T)c;
                hasOffset = true;
                break;
            case RepeatOscillate:
                if (std::fmod(c, 2.0) != 0) t = period - (t - c * period);
                else t = t - c * period;
                break;
            default:
                break;
            }
        } else if (period == 0) {
            return keys[n - 1].value;
        }
        int a = 0, b = 1;
        if (t < keys[0].frame) {
            a = 0;
            b = 1;
        } else if (t >= keys[n - 1].frame) {
            a = n - 1;
            b = n - 2;
        } else {
            for (int i = 1; i < n; ++i) {
                if (keys[i - 1].frame <= t && t < keys[i].frame) {
                    a = i - 1;
                    b = i;
                    break;
                }
            }
        }
        const double span = keys[b].frame - keys[a].frame;
        T value = keys[a].value;
        if (span != 0)
            value = interpolate((t - keys[a].frame) / span, keys[a].frame, keys[a].value,
                                keys[b].frame, keys[b].value);
        return hasOffset ? value + offset : value;
    }

protected:
    CIArray<CurveEntry> keys;
    int firstMode;    // stored only
    int repeatMode;
};

class CIAnimationCurvef : public CIAnimationCurve<float> {
public:
    float interpolate(double fraction, double, float value0, double, float value1) override {
        return (float)(value0 + (value1 - value0) * fraction);
    }
};

}  // namespace core
