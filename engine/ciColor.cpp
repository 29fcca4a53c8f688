// Named colour constants and colour-space names.
#include "ciColor.h"
#include "ciString.h"

namespace core {

namespace {

// 1 -> 255, 0.75 -> 192, 0.5 -> 128, 0.25 -> 64, 0 -> 0
unsigned char namedByte(double v) { return static_cast<unsigned char>(v >= 1.0 ? 255 : static_cast<int>(v * 256.0)); }

} // namespace

#define CI_NAMED3(Class, V)                                                          \
    const Class Class::red(V(1), V(0), V(0));                                        \
    const Class Class::green(V(0), V(1), V(0));                                      \
    const Class Class::blue(V(0), V(0), V(1));                                       \
    const Class Class::yellow(V(1), V(1), V(0));                                     \
    const Class Class::margenta(V(1), V(0), V(1));                                   \
    const Class Class::cyan(V(0), V(1), V(1));                                       \
    const Class Class::white(V(1), V(1), V(1));                                      \
    const Class Class::gray(V(0.5), V(0.5), V(0.5));                                 \
    const Class Class::black(V(0), V(0), V(0));                                      \
    const Class Class::lightRed(V(1), V(0.5), V(0.5));                               \
    const Class Class::lightGreen(V(0.5), V(1), V(0.5));                             \
    const Class Class::lightBlue(V(0.5), V(0.5), V(1));                              \
    const Class Class::lightYellow(V(1), V(1), V(0.5));                              \
    const Class Class::lightMargenta(V(1), V(0.5), V(1));                            \
    const Class Class::lightCyan(V(0.5), V(1), V(1));                                \
    const Class Class::lightGray(V(0.75), V(0.75), V(0.75));                         \
    const Class Class::darkRed(V(0.5), V(0), V(0));                                  \
    const Class Class::darkGreen(V(0), V(0.5), V(0));                                \
    const Class Class::darkBlue(V(0), V(0), V(0.5));                                 \
    const Class Class::darkYellow(V(0.5), V(0.5), V(0));                             \
    const Class Class::darkMargenta(V(0.5), V(0), V(0.5));                           \
    const Class Class::darkCyan(V(0), V(0.5), V(0.5));                               \
    const Class Class::darkGray(V(0.25), V(0.25), V(0.25));

#define CI_NAMED4(Class, V)                                                          \
    const Class Class::red(V(1), V(0), V(0), V(1));                                  \
    const Class Class::green(V(0), V(1), V(0), V(1));                                \
    const Class Class::blue(V(0), V(0), V(1), V(1));                                 \
    const Class Class::yellow(V(1), V(1), V(0), V(1));                               \
    const Class Class::margenta(V(1), V(0), V(1), V(1));                             \
    const Class Class::cyan(V(0), V(1), V(1), V(1));                                 \
    const Class Class::white(V(1), V(1), V(1), V(1));                                \
    const Class Class::gray(V(0.5), V(0.5), V(0.5), V(1));                           \
    const Class Class::black(V(0), V(0), V(0), V(1));                                \
    const Class Class::lightRed(V(1), V(0.5), V(0.5), V(1));                         \
    const Class Class::lightGreen(V(0.5), V(1), V(0.5), V(1));                       \
    const Class Class::lightBlue(V(0.5), V(0.5), V(1), V(1));                        \
    const Class Class::lightYellow(V(1), V(1), V(0.5), V(1));                        \
    const Class Class::lightMargenta(V(1), V(0.5), V(1), V(1));                      \
    const Class Class::lightCyan(V(0.5), V(1), V(1), V(1));                          \
    const Class Class::lightGray(V(0.75), V(0.75), V(0.75), V(1));                   \
    const Class Class::darkRed(V(0.5), V(0), V(0), V(1));                            \
    const Class Class::darkGreen(V(0), V(0.5), V(0), V(1));                          \
    const Class Class::darkBlue(V(0), V(0), V(0.5), V(1));                           \
    const Class Class::darkYellow(V(0.5), V(0.5), V(0), V(1));                       \
    const Class Class::darkMargenta(V(0.5), V(0), V(0.5), V(1));                     \
    const Class Class::darkCyan(V(0), V(0.5), V(0.5), V(1));                         \
    const Class Class::darkGray(V(0.25), V(0.25), V(0.25), V(1));

#define CI_BYTE(x) namedByte(x)
#define CI_FLOAT(x) static_cast<float>(x)
#define CI_DOUBLE(x) static_cast<double>(x)
#define CI_HALF(x) CIHalf(static_cast<float>(x))

CI_NAMED3(CIColor3ub, CI_BYTE)
CI_NAMED3(CIColor3f, CI_FLOAT)
CI_NAMED3(CIColor3d, CI_DOUBLE)
CI_NAMED3(CIColor3h, CI_HALF)
CI_NAMED4(CIColor4ub, CI_BYTE)
CI_NAMED4(CIColor4f, CI_FLOAT)
CI_NAMED4(CIColor4d, CI_DOUBLE)
CI_NAMED4(CIColor4h, CI_HALF)

#undef CI_NAMED3
#undef CI_NAMED4
#undef CI_BYTE
#undef CI_FLOAT
#undef CI_DOUBLE
#undef CI_HALF

String CIColor::getColorSpaceName(ColorSpace space) {
    static const char* const names[16] = {
        "Adobe RGB 1998", "Adobe RGB",   "Best RGB",      "Beta RGB",
        "Bruce RGB",      "CIE RGB",     "Color Match RGB", "Don RGB 4",
        "ECI RGB",        "Ekta Space PS5", "NTSC RGB",   "PAL/SECAM RGB",
        "Pro Photo RGB",  "SMPTE-C RGB", "sRGB",          "White Gamut RGB",
    };
    const int index = static_cast<int>(space);
    if (index < 0 || index > 15)
        return String("");
    return String(names[index]);
}

} // namespace core
