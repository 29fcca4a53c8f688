// CIMath: numeric helpers.
#include "ciMath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "ciMatrix4.h"

namespace core {

// Stateless numeric helpers: memory wrappers, random integers, rounding, polynomial roots, mapping
// between object and window coordinates, interpolation and reflection. Apart from the random
// functions, which share the C library's generator, the calls do not depend on each other. Input
// that cannot be processed is mostly answered quietly: the memory functions do nothing, while
// rounding and the coordinate mappings hand the value back unchanged. Root finders report
// separately whether there is a result.
void CIMath::zeroMemory(void* p, int bytes) {
    if (p && bytes > 0) std::memset(p, 0, (size_t)bytes);
}

// The ranges must not overlap; moveMemory is the one that allows it.
void CIMath::copyMemory(void* to, void const* from, int bytes) {
    if (to && from && bytes > 0) std::memcpy(to, from, (size_t)bytes);
}

void CIMath::moveMemory(void* to, void const* from, int bytes) {
    if (to && from && bytes > 0) std::memmove(to, from, (size_t)bytes);
}

// The seed has one-second steps on common platforms, so calling this twice within a second
// restarts the same sequence.
void CIMath::randomize() {
    std::srand((unsigned int)std::time(nullptr));
}

// Both ends are included and may come in either order. For 1 and 3 with r = 0.5, floor(1 + 1 +
// 0.5) gives 2.
int CIMath::randomi(int a, int b) {
    const float r = (float)std::rand() * (1.0f / 2147483648.0f);
    const float fa = (float)a, fb = (float)b;
    const float v = std::floor(fa + (fb - fa) * r + 0.5f);
    // Single precision can step past the ends of wide ranges: keep within [a, b].
    const float lo = (float)std::min(a, b), hi = (float)std::max(a, b);
    // Returns the integer end itself and not v: 2147483647 becomes 2147483648 as a float, which
    // would not fit the cast below.
    if (!(v > lo)) return std::min(a, b);
    if (!(v < hi)) return std::max(a, b);
    return (int)v;
}

// q = v / 10^-n, rounded half up in single precision, scaled back.
static bool roundedSteps(double value, int digits, float& steps, float& unit) {
    // digits counts decimal places, and negative values round to tens, hundreds and so on. 3.14159
    // with 2 digits gives p = 0.01 and 314 steps. Halves go upwards, also below zero: -2.5 with 0
    // digits becomes -2.
    const double p = std::pow(10.0, (double)-digits);
    const float q = std::floor((float)(value / p) + 0.5f);
    // Outside the 32-bit range (or not finite) there is nothing left to round.
    if (!(q >= -2147483648.0f && q < 2147483648.0f)) return false;
    steps = (float)(int)q;
    unit = (float)p;
    if (!std::isfinite(unit)) {
        // A unit beyond float: a value below half of it rounds to 0 (not 0 x inf).
        if (steps != 0) return false;
        unit = 0;
    }
    return true;
}

float CIMath::roundTo(float value, int digits) {
    float steps, unit;
    if (!roundedSteps(value, digits, steps, unit)) return value;
    return steps * unit;
}

// The product is formed in float, so the result has only float precision: 0.1 with 1 digit comes
// back as about 0.1000000015.
double CIMath::roundTo(double value, int digits) {
    float steps, unit;
    if (!roundedSteps(value, digits, steps, unit)) return value;
    return (double)(steps * unit);
}

// Finds the smallest t strictly between 0 and maxR with a t^2 + b t + c = 0; root is written only
// when true is returned. For 1, -5, 6 the roots are 2 and 3: maxR = 10 gives 2, maxR = 2 gives
// false.
bool CIMath::getLowestRoot(float a, float b, float c, float maxR, float& root) {
    if (a == 0) {
        // Linear: b t + c = 0.
        if (b == 0) return false;
        const float t = -c / b;
        if (t > 0 && t < maxR) {
            root = t;
            return true;
        }
        return false;
    }
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0) return false;
    const float s = std::sqrt(disc);
    float r1 = (-b - s) / (2.0f * a);
    float r2 = (-b + s) / (2.0f * a);
    // A negative a reverses the order of the two roots, and the smaller must be tried first.
    if (r1 > r2) std::swap(r1, r2);
    if (r1 > 0 && r1 < maxR) {
        root = r1;
        return true;
    }
    if (r2 > 0 && r2 < maxR) {
        root = r2;
        return true;
    }
    return false;
}

// pow gives NaN for a negative base with a fractional exponent, so the sign is handled apart: -8
// gives -2.
static double cubeRoot(double x) {
    return x < 0 ? -std::pow(-x, 1.0 / 3.0) : std::pow(x, 1.0 / 3.0);
}

CICubicEquationResult CIMath::solveCubicEquation(double a, double b, double c, double d) {
    // count is not written when no root is found, nor threeRealRoots when there are three, so both
    // rely on the result type's initial values.
    CICubicEquationResult r;
    if (a == 0) {
        r.threeRealRoots = false;
        if (b == 0) {
            if (c != 0) {  // c x + d = 0
                r.x1 = -d / c;
                r.count = 1;
            }
            return r;
        }
        const double disc = c * c - 4.0 * b * d;  // b x^2 + c x + d = 0
        if (disc < 0) return r;
        const double s = std::sqrt(disc);
        r.x1 = (-c - s) / (2.0 * b);
        r.x2 = (-c + s) / (2.0 * b);
        if (r.x1 > r.x2) std::swap(r.x1, r.x2);
        r.count = 2;
        return r;
    }

    // Dividing by a and substituting x = y - b / (3a) leaves y^3 + f y + g = 0, and the sign of h
    // tells the cases apart. For 1, -6, 11, -6: f = -1, g = 0, h = -1/27, so the last branch runs
    // and gives 3, 1, 2; the roots are not sorted.
    const double f = (3.0 * c / a - (b * b) / (a * a)) / 3.0;
    const double g = (2.0 * b * b * b / (a * a * a) - 9.0 * b * c / (a * a) + 27.0 * d / a) / 27.0;
    const double h = g * g / 4.0 + f * f * f / 27.0;

    if (f == 0 && g == 0 && h == 0) {
        r.x1 = r.x2 = r.x3 = -cubeRoot(d / a);
        r.count = 3;
    } else if (h > 0) {
        // One real root, the other two being complex. For x^3 - 8: g = -8, h = 16, R = 8, T = 0,
        // so x1 = 2.
        const double R = -g / 2.0 + std::sqrt(h);
        const double S = cubeRoot(R);
        const double T = -g / 2.0 - std::sqrt(h);
        const double U = cubeRoot(T);
        r.x1 = S + U - b / (3.0 * a);
        r.threeRealRoots = false;
        r.count = 1;
    } else {
        const double i = std::sqrt(g * g / 4.0 - h);
        const double j = cubeRoot(i);
        // Rounding can push the cosine just outside [-1, 1].
        const double cosK = i > 0 ? std::max(-1.0, std::min(1.0, -g / (2.0 * i))) : 1.0;
        const double k = std::acos(cosK);
        const double M = std::cos(k / 3.0);
        const double N = std::sqrt(3.0) * std::sin(k / 3.0);
        const double P = -b / (3.0 * a);
        r.x1 = 2.0 * j * M + P;
        r.x2 = -j * (M + N) + P;
        r.x3 = -j * (M - N) + P;
        r.count = 3;
    }
    return r;
}

// Runs the point through modelview, then projection, carrying w along, and maps -1..1 to the
// viewport and depth to 0..1. With left 0 and width 800, a centred x lands on 400. A null argument
// or w = 0 returns v itself, which the caller cannot tell from a result.
CIVertex<float> CIMath::project(CIVertex<float> v, CIMatrix4f* modelview, CIMatrix4f* projection,
                                CIRect* viewport) {
    if (!modelview || !projection || !viewport) return v;
    CIVertex<float> p = v;
    float w = 1.0f;
    modelview->transform(p, w);
    projection->transform(p, w);
    if (w == 0) return v;
    p = p / w;
    p.x = (p.x * 0.5f + 0.5f) * (float)viewport->getWidth() + (float)viewport->getLeft();
    p.y = (p.y * 0.5f + 0.5f) * (float)viewport->getHeight() + (float)viewport->getTop();
    p.z = p.z * 0.5f + 0.5f;
    return p;
}

CIVertex<float> CIMath::unproject(CIVertex<float> win, CIMatrix4f* modelview, CIMatrix4f* projection,
                                  CIRect* viewport) {
    if (!modelview || !projection || !viewport) return win;
    if (viewport->getWidth() == 0 || viewport->getHeight() == 0) return win;
    // modelview applies first, so it stands on the right; one inverse then undoes both steps.
    CIMatrix4f m = *projection * *modelview;
    if (!m.invert()) return win;
    CIVertex<float> p;
    p.x = (win.x - (float)viewport->getLeft()) / (float)viewport->getWidth() * 2.0f - 1.0f;
    p.y = (win.y - (float)viewport->getTop()) / (float)viewport->getHeight() * 2.0f - 1.0f;
    p.z = win.z * 2.0f - 1.0f;
    float w = 1.0f;
    m.transform(p, w);
    if (w == 0) return win;
    return p / w;
}

// Cubic Hermite curve from p1 at t = 0 to p2 at t = 1. p0 and p3 only shape the slopes, m1 being
// (p2 - p0) / 2. For 0, 1, 2, 3 and t = 0.5 the result is 1.5.
float CIMath::splineInterpolate(float p0, float p1, float p2, float p3, float t) {
    const float m1 = ((p1 - p0) + (p2 - p1)) / 2.0f;
    const float m2 = ((p2 - p1) + (p3 - p2)) / 2.0f;
    const float t2 = t * t, t3 = t2 * t;
    return (2.0f * t3 - 3.0f * t2 + 1.0f) * p1 + (-2.0f * t3 + 3.0f * t2) * p2 +
           (t3 - 2.0f * t2 + t) * m1 + (t3 - t2) * m2;
}

// n must have length 1, or the result is scaled wrongly. (1, -1, 0) against (0, 1, 0) has dot
// product -1 and becomes (1, 1, 0).
CIVertex<float> CIMath::reflect(CIVertex<float>& v, CIVertex<float>& n) {
    return v - n * (2.0f * v.dot(n));
}

}  // namespace core
