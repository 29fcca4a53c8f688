// Named colour constants and colour-space names.
#include "ciColor.h"
#include "ciString.h"

namespace core {

namespace {

// 1 -> 255, 0.75 -> 192, 0.5 -> 128, 0.25 -> 64, 0 -> 0
constexpr unsigned char namedByte(double v) {
    // Scaling by 256 and truncating gives 0.75 * 256 = 192 exactly, but 1 would give 256, which
    // does not fit a byte and would wrap to 0; hence the separate case for 255.
    return static_cast<unsigned char>(v >= 1.0 ? 255 : static_cast<int>(v * 256.0));
}
// The half bits of 1, 0.75, 0.5, 0.25 and 0 (the only values the named colours use).
constexpr CIHalf namedHalf(double v) {
    // The bits are spelled out so the constants need no run-time conversion. For 0.75, 0x3A00
    // holds exponent 14, which is 2^-1, and mantissa 512 of 1024, so 1.5 * 0.5. Other inputs drop
    // to the next lower step: 0.6 yields the bits of 0.5.
    return CIHalf::fromBits(v >= 1.0 ? 0x3C00 : v >= 0.75 ? 0x3A00 : v >= 0.5 ? 0x3800 : v >= 0.25 ? 0x3400 : 0);
}

} // namespace

// Every constructor used here is constexpr, so the constants are constant-initialised:
// other static objects may copy them during their own initialisation.
// A is empty for three-component classes and ", V(1)" (alpha) for four-component ones.
#define CI_NAMED(Class, V, A)                                                        \
    const Class Class::red(V(1), V(0), V(0) A);                                      \
    const Class Class::green(V(0), V(1), V(0) A);                                    \
    const Class Class::blue(V(0), V(0), V(1) A);                                     \
    const Class Class::yellow(V(1), V(1), V(0) A);                                   \
    const Class Class::margenta(V(1), V(0), V(1) A);                                 \
    const Class Class::cyan(V(0), V(1), V(1) A);                                     \
    const Class Class::white(V(1), V(1), V(1) A);                                    \
    const Class Class::gray(V(0.5), V(0.5), V(0.5) A);                               \
    const Class Class::black(V(0), V(0), V(0) A);                                    \
    const Class Class::lightRed(V(1), V(0.5), V(0.5) A);                             \
    const Class Class::lightGreen(V(0.5), V(1), V(0.5) A);                           \
    const Class Class::lightBlue(V(0.5), V(0.5), V(1) A);                            \
    const Class Class::lightYellow(V(1), V(1), V(0.5) A);                            \
    const Class Class::lightMargenta(V(1), V(0.5), V(1) A);                          \
    const Class Class::lightCyan(V(0.5), V(1), V(1) A);                              \
    const Class Class::lightGray(V(0.75), V(0.75), V(0.75) A);                       \
    const Class Class::darkRed(V(0.5), V(0), V(0) A);                                \
    const Class Class::darkGreen(V(0), V(0.5), V(0) A);                              \
    const Class Class::darkBlue(V(0), V(0), V(0.5) A);                               \
    const Class Class::darkYellow(V(0.5), V(0.5), V(0) A);                           \
    const Class Class::darkMargenta(V(0.5), V(0), V(0.5) A);                         \
    const Class Class::darkCyan(V(0), V(0.5), V(0.5) A);                             \
    const Class Class::darkGray(V(0.25), V(0.25), V(0.25) A);

// These converters are passed to CI_NAMED by name and expand only once it writes V(...), so they
// must stay defined until the last use below.
#define CI_BYTE(x) namedByte(x)
#define CI_FLOAT(x) static_cast<float>(x)
#define CI_DOUBLE(x) static_cast<double>(x)
#define CI_HALF(x) namedHalf(x)
// The leading comma belongs to the expansion. It appears after the arguments of CI_NAMED have been
// separated, so it does not split them; it only adds a fourth constructor argument.
#define CI_ALPHA(V) , V(1)

// Each line defines the same 23 constants for one class, and the empty last argument leaves three
// components. As an example, CIColor4ub::lightRed becomes 255, 128, 128 with alpha 255. A colour
// added to the macro must also be declared in all eight classes.
CI_NAMED(CIColor3ub, CI_BYTE, )
CI_NAMED(CIColor3f, CI_FLOAT, )
CI_NAMED(CIColor3d, CI_DOUBLE, )
CI_NAMED(CIColor3h, CI_HALF, )
CI_NAMED(CIColor4ub, CI_BYTE, CI_ALPHA(CI_BYTE))
CI_NAMED(CIColor4f, CI_FLOAT, CI_ALPHA(CI_FLOAT))
CI_NAMED(CIColor4d, CI_DOUBLE, CI_ALPHA(CI_DOUBLE))
CI_NAMED(CIColor4h, CI_HALF, CI_ALPHA(CI_HALF))

#undef CI_NAMED
#undef CI_BYTE
#undef CI_FLOAT
#undef CI_DOUBLE
#undef CI_HALF
#undef CI_ALPHA

String CIColor::getColorSpaceName(ColorSpace space) {
    // Indexed by the enum's numeric value, so the order here must follow ColorSpace: value 14
    // yields "sRGB". Inserting a name in the middle would shift those after it.
    static const char* const names[16] = {
        "Adobe RGB 1998", "Adobe RGB",   "Best RGB",      "Beta RGB",
        "Bruce RGB",      "CIE RGB",     "Color Match RGB", "Don RGB 4",
        "ECI RGB",        "Ekta Space PS5", "NTSC RGB",   "PAL/SECAM RGB",
        "Pro Photo RGB",  "SMPTE-C RGB", "sRGB",          "White Gamut RGB",
    };
    // The conversion to a signed int lets one check reject values on both sides of the table, such
    // as a number cast to the enum; these get an empty name instead of a read outside the array.
    const int index = static_cast<int>(space);
    if (index < 0 || index > 15)
        return String("");
    return String(names[index]);
}

} // namespace core
