// Colour gradient: colour stops at positions 0..1 along a 2D ray; a pixel takes the colour
// where the perpendicular through it meets the ray.
#pragma once

#include "ciArray.h"
#include "ciColor.h"
#include "ciPoint.h"
#include "ciRay2D.h"

namespace core {

class CIGradient {
public:
    // How the segment that starts at a stop is interpolated; any other value is a spline.
    enum InterpolationType : int { Linear = 0, Smooth = 1, Spline = 2 };

    struct CIGradientEntry {
        CIColor4f         color;
        float             position;
        InterpolationType type;

        CIGradientEntry() : position(0.0f), type(Linear) {}
        CIGradientEntry(const CIColor4f& c, float p, InterpolationType t) : color(c), position(p), type(t) {}
        bool operator>(const CIGradientEntry& other) const { return position > other.position; }
    };

    CIGradient();
    explicit CIGradient(const CIRay2D<float>& ray);

    void                  setRay(const CIRay2D<float>& value) { ray = value; }
    const CIRay2D<float>& getRay() const { return ray; }
    void                  setReflected(bool value) { reflected = value; }
    bool                  isReflected() const { return reflected; }

    // Appends the stop and keeps the stops sorted by position.
    void addColor(float position, const CIColor4f& colour, InterpolationType type = Linear);
    int  numColors() const { return colors.count(); }
    void clearColors() { colors.clear(); }
    const CIGradientEntry& getColor(int index) const { return colors[static_cast<size_t>(index)]; }

    // Colour at pixel (x, y); count is the caller's component count (at most 4 are made).
    CIColor4f getColorAt(int x, int y, int count) const;

private:
    bool                        reflected;
    CIRay2D<float>              ray;
    CIArray<CIGradientEntry>    colors;   // sorted by position, ascending
};

} // namespace core
