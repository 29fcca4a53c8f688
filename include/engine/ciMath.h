// CIMath: the engine's numeric helpers (constants, memory, random numbers,
// rounding, equation solvers, projection, splines, reflection). All static.
#pragma once

#include "ciRect.h"
#include "ciVertex.h"

namespace core {

class CIMatrix4f;

// Real roots of a cubic; `count` is how many of x1..x3 hold roots.
struct CICubicEquationResult {
    double x1 = 0, x2 = 0, x3 = 0;
    bool threeRealRoots = true;
    int count = 0;
};

class CIMath {
public:
    static constexpr float PI = 3.14159274f;
    static constexpr float PI2 = 1.57079637f;  // pi / 2
    static constexpr float MDegToRad = 0.0174532924f;
    static constexpr float MRadToDeg = 57.2957802f;

    // Nothing happens for a null pointer or a byte count <= 0.
    static void zeroMemory(void* p, int bytes);
    static void copyMemory(void* to, void const* from, int bytes);  // no overlap
    static void moveMemory(void* to, void const* from, int bytes);  // overlap allowed

    // Seeds rand() with the current time in seconds.
    static void randomize();
    // From a to b inclusive; both ends have half the weight of inner values.
    static int randomi(int a, int b);

    // Rounded to `digits` decimal places (negative: tens, hundreds, ...).
    static float roundTo(float value, int digits);
    static double roundTo(double value, int digits);

    // Smallest root of a t^2 + b t + c = 0 in the open interval (0, maxR).
    static bool getLowestRoot(float a, float b, float c, float maxR, float& root);

    // Real roots of a x^3 + b x^2 + c x + d = 0 (lower degree when a is 0).
    static CICubicEquationResult solveCubicEquation(double a, double b, double c, double d);

    // Object to window coordinates and back; the input is returned unchanged
    // when the mapping is undefined (w = 0, singular matrix, empty viewport).
    static CIVertex<float> project(CIVertex<float> v, CIMatrix4f* modelview, CIMatrix4f* projection,
                                   CIRect* viewport);
    static CIVertex<float> unproject(CIVertex<float> w, CIMatrix4f* modelview, CIMatrix4f* projection,
                                     CIRect* viewport);

    // Catmull-Rom value between p1 (t = 0) and p2 (t = 1).
    static float splineInterpolate(float p0, float p1, float p2, float p3, float t);

    // v - 2 (v.n) n, n of unit length.
    static CIVertex<float> reflect(CIVertex<float>& v, CIVertex<float>& n);
};

}  // namespace core
