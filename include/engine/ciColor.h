// Colour value types: the abstract component interface, fixed and run-time sized colours,
// named constants, conversions between component types, and YUV.
#pragma once

#include <cmath>
#include <cfloat>
#include "ciColorChannels.h"
#include "ciHalf.h"

namespace core {

// Gives pixel and drawing code colour values in byte, half, float and double form, and converts
// between the byte, float and double ones. Fixed-size colours keep a record inside the object,
// while the run-time sized ones own a heap array; both can be handled through one abstract
// component interface. Conversions are picked by overload and funnel into two private templates,
// which work component by component through small per-type helpers. Those templates accept colour
// objects and bare records alike, as both are read by index and by a compile-time component count.
// The luma form at the end stands apart and exchanges data only with the float RGB colour.
class String;

// Abstract access to the components of a colour of component type T.
// Indices are not checked: callers keep them within 0 .. getChannelCount() - 1.
template<typename T>
class CIColorBase {
public:
    virtual T        getChannel(int i) const = 0;
    virtual void     setChannel(int i, T value) = 0;
    // Points at the object's own storage, so it must not be used after the colour is gone.
    virtual T*       getChannelPointer() = 0;
    virtual int      getChannelCount() const = 0;
    // Hands out a reference to the stored component, so a write through it does not pass through
    // setChannel.
    virtual T&       operator[](unsigned int i) = 0;

    // Virtual because a run-time sized colour deleted through this interface must still release
    // its array.
    virtual ~CIColorBase() {}
};

// A colour that stores N components of T in the record Rec.
template<typename T, typename Rec, int N, bool IsByte>
class CIColorTemplate : public CIColorBase<T> {
public:
    typedef T   ComponentType;
    typedef Rec RecordType;
    // Known at compile time; CIColor::convertComponents reads it from source and target to decide
    // how many components to copy.
    static const int  componentCount = N;
    static const bool isByte = IsByte;

    constexpr CIColorTemplate() : channels() {}   // the records start at zero

    T        getChannel(int i) const override { return channels.c[i]; }
    void     setChannel(int i, T value) override { channels.c[i] = value; }
    T*       getChannelPointer() override { return channels.c; }
    int      getChannelCount() const override { return N; }
    T&       operator[](unsigned int i) override { return channels.c[i]; }
    // Not part of the abstract interface and not virtual: a const colour can be indexed through
    // its concrete type, but through a const CIColorBase reference only getChannel works.
    const T& operator[](unsigned int i) const { return channels.c[i]; }

    Rec&       getChannels()       { return channels; }
    const Rec& getChannels() const { return channels; }

    // Packed 0xAARRGGBB; only for the float RGBA colour.
    void setColor(int packed) {
        // Member functions of a template are instantiated only when used, so the byte, double and
        // three-component colours compile although this condition is false for them; calling
        // setColor on one of them stops the build.
        static_assert(N == 4 && sizeof(T) == sizeof(float) && !IsByte, "setColor is for float RGBA colours");
        // Treated as a plain bit pattern, so a packed value that is negative because its alpha is
        // 128 or more needs no special case. Example: 0x80FF4000 gives red 255/255 = 1, green
        // 64/255 = 0.251, blue 0 and alpha 128/255 = 0.502.
        const unsigned int p = static_cast<unsigned int>(packed);
        this->setChannel(0, static_cast<float>((p >> 16) & 0xFFu) / 255.0f);
        this->setChannel(1, static_cast<float>((p >> 8) & 0xFFu) / 255.0f);
        this->setChannel(2, static_cast<float>(p & 0xFFu) / 255.0f);
        this->setChannel(3, static_cast<float>((p >> 24) & 0xFFu) / 255.0f);
    }

protected:
    // Constant-initialisable: the named colours exist before any other static object is made.
    constexpr explicit CIColorTemplate(const Rec& components) : channels(components) {}

    // Rec must offer an array c with N elements, a constructor taking the N components, and a
    // value-initialised state that is zero.
    Rec channels;
};

template<typename T, typename Rec, bool IsByte>
class CIColor3Template : public CIColorTemplate<T, Rec, 3, IsByte> {
public:
    constexpr CIColor3Template() {}
    // Same result as zeroing then set(): inside a constructor setChannel cannot reach a derived override.
    constexpr CIColor3Template(T r, T g, T b) : CIColorTemplate<T, Rec, 3, IsByte>(Rec(r, g, b)) {}

    void set(T r, T g, T b) {
        // The this-> is required: the base class depends on template parameters, so an unqualified
        // setChannel would not be looked up there.
        this->setChannel(0, r);
        this->setChannel(1, g);
        this->setChannel(2, b);
    }
};

template<typename T, typename Rec, bool IsByte>
class CIColor4Template : public CIColorTemplate<T, Rec, 4, IsByte> {
public:
    constexpr CIColor4Template() {}
    // Alpha has no default here or in the derived classes, so a caller states it each time; the
    // default constructor leaves it at zero with the rest.
    constexpr CIColor4Template(T r, T g, T b, T a) : CIColorTemplate<T, Rec, 4, IsByte>(Rec(r, g, b, a)) {}

    void set(T r, T g, T b, T a) {
        this->setChannel(0, r);
        this->setChannel(1, g);
        this->setChannel(2, b);
        this->setChannel(3, a);
    }
};

// Declares 23 constants of the enclosing class's own type. A static member may be declared while
// its class is still incomplete, but each one then needs a single definition outside the class, so
// a name added here must be defined for all eight colour classes.
#define CI_COLOR_NAMED_CONSTANTS(Class)                                                        \
    static const Class red, green, blue, yellow, margenta, cyan, white, gray, black;           \
    static const Class lightRed, lightGreen, lightBlue, lightYellow, lightMargenta, lightCyan, \
        lightGray;                                                                             \
    static const Class darkRed, darkGreen, darkBlue, darkYellow, darkMargenta, darkCyan, darkGray;

// Produces a real class and not an alias, so it can be forward declared and can carry constants of
// its own type. The constructors are repeated because a derived class does not inherit them by
// itself.
#define CI_COLOR3_CLASS(Class, T, Rec, IsByte)                                \
    class Class : public CIColor3Template<T, Rec, IsByte> {                   \
    public:                                                                   \
        constexpr Class() {}                                                  \
        constexpr Class(T r, T g, T b) : CIColor3Template<T, Rec, IsByte>(r, g, b) {} \
        CI_COLOR_NAMED_CONSTANTS(Class)                                       \
    };

// The last argument is true for the unsigned char forms alone; half counts as a non-byte type.
// CIColor below has no conversion that takes or returns a half colour.
CI_COLOR3_CLASS(CIColor3ub, unsigned char, CIColorChannels3ub, true)
CI_COLOR3_CLASS(CIColor3f, float, CIColorChannels3f, false)
CI_COLOR3_CLASS(CIColor3d, double, CIColorChannels3d, false)
CI_COLOR3_CLASS(CIColor3h, CIHalf, CIColorChannels3h, false)

#define CI_COLOR4_CLASS(Class, T, Rec, IsByte, Extra)                                 \
    class Class : public CIColor4Template<T, Rec, IsByte> {                           \
    public:                                                                           \
        constexpr Class() {}                                                          \
        constexpr Class(T r, T g, T b, T a) : CIColor4Template<T, Rec, IsByte>(r, g, b, a) {} \
        Extra                                                                         \
        CI_COLOR_NAMED_CONSTANTS(Class)                                               \
    };

CI_COLOR4_CLASS(CIColor4ub, unsigned char, CIColorChannels4ub, true, )
CI_COLOR4_CLASS(CIColor4d, double, CIColorChannels4d, false, )
CI_COLOR4_CLASS(CIColor4h, CIHalf, CIColorChannels4h, false, )

// Float RGBA, the colour of widgets, primitives and the renderer.
class CIColor4f : public CIColor4Template<float, CIColorChannels4f, false> {
public:
    constexpr CIColor4f() {}
    constexpr CIColor4f(float r, float g, float b, float a) : CIColor4Template<float, CIColorChannels4f, false>(r, g, b, a) {}
    // Lets a value of the underlying template type be used where a CIColor4f is expected. It is
    // not the copy constructor, which the compiler still generates.
    CIColor4f(const CIColorTemplate<float, CIColorChannels4f, 4, false>& other) {
        for (unsigned int i = 0; i < 4; ++i)
            channels.c[i] = other[i];
    }
    // Not explicit, so an int passed where a CIColor4f is expected silently becomes a packed
    // colour. Plain 255 is 0x000000FF: full blue with alpha 0.
    CIColor4f(int packed) { setColor(packed); }

    CI_COLOR_NAMED_CONSTANTS(CIColor4f)
};

#undef CI_COLOR3_CLASS
#undef CI_COLOR4_CLASS
#undef CI_COLOR_NAMED_CONSTANTS

// Run-time sized colour; bitmap channels set the count before they fill it.
// Owns its component array; copies are deep.
template<typename T>
class CIMultiColorTemplate : public CIColorBase<T> {
public:
    // The array is sized from the member count, already limited to zero or more, and not from n.
    // This relies on count being declared before channels, since members are initialised in
    // declaration order.
    explicit CIMultiColorTemplate(int n = 0) : count(n > 0 ? n : 0), channels(allocate(count)) {}
    CIMultiColorTemplate(const CIMultiColorTemplate& other)
        : CIColorBase<T>(), count(other.count), channels(allocate(other.count)) {
        for (int i = 0; i < count; ++i)
            channels[i] = other.channels[i];
    }
    CIMultiColorTemplate& operator=(const CIMultiColorTemplate& other) {
        if (this != &other) {
            // The new array is made and filled before the old one is released, so if the
            // allocation throws, this colour keeps its old components. Even with equal counts the
            // array is replaced, so pointers taken earlier become invalid.
            T* copy = allocate(other.count);
            for (int i = 0; i < other.count; ++i)
                copy[i] = other.channels[i];
            delete[] channels;
            channels = copy;
            count = other.count;
        }
        return *this;
    }
    ~CIMultiColorTemplate() override { delete[] channels; }

    T        getChannel(int i) const override { return channels[i]; }
    void     setChannel(int i, T value) override { channels[i] = value; }
    // Null while the count is zero. The pointer is invalidated by an assignment from another
    // colour and by a change of the channel count.
    T*       getChannelPointer() override { return channels; }
    int      getChannelCount() const override { return count; }
    T&       operator[](unsigned int i) override { return channels[i]; }
    const T& operator[](unsigned int i) const { return channels[i]; }

    // A different count replaces the array with n zero components; an equal one keeps it.
    void setChannelCount(int n) {
        if (n < 0)
            n = 0;
        // Old values survive in this case, so a caller that wants zeros has to write them itself.
        if (n == count)
            return;
        delete[] channels;
        count = n;
        channels = allocate(n);
    }

private:
    // The trailing parentheses value-initialise the elements; without them the byte, float and
    // double components would start out indeterminate. Zero components are represented by null,
    // which delete[] accepts.
    static T* allocate(int n) { return n > 0 ? new T[n]() : nullptr; }

    // Must stay declared ahead of channels, because the constructors read it while allocating. It
    // equals the number of elements in the array.
    int count;
    T*  channels;   // owned
};

// Adds just a name and a constructor; copying and destruction come from the template. The explicit
// constructor keeps a plain int from turning into a colour with that many channels.
class CIMultiColorub : public CIMultiColorTemplate<unsigned char> {
public:
    explicit CIMultiColorub(int n = 0) : CIMultiColorTemplate<unsigned char>(n) {}
};
class CIMultiColorf : public CIMultiColorTemplate<float> {
public:
    explicit CIMultiColorf(int n = 0) : CIMultiColorTemplate<float>(n) {}
};
class CIMultiColord : public CIMultiColorTemplate<double> {
public:
    explicit CIMultiColord(int n = 0) : CIMultiColorTemplate<double>(n) {}
};
class CIMultiColorh : public CIMultiColorTemplate<CIHalf> {
public:
    explicit CIMultiColorh(int n = 0) : CIMultiColorTemplate<CIHalf>(n) {}
};

// Static conversions between the byte, float and double colours and records.
class CIColor {
public:
    // Values follow from position, 0 for AdobeRGB1998 up to 15 for WhiteGamutRGB. Inserting a name
    // in the middle shifts all later values, and a new one at the end falls outside the range
    // getColorSpaceName covers. The conversions in this class do not take a colour space into
    // account.
    enum ColorSpace : int {
        AdobeRGB1998 = 0, AdobeRGB, BestRGB, BetaRGB, BruceRGB, CIERGB, ColorMatchRGB, DonRGB4,
        ECIRGB, EktaSpacePS5, NTSCRGB, PALSECAMRGB, ProPhotoRGB, SMPTECRGB, sRGB, WhiteGamutRGB
    };

    // Name of a working space; an empty text for a value outside 0..15.
    static String getColorSpaceName(ColorSpace space);

    // Maps 0..255 onto 0..1, so 51 becomes 0.2. A byte sent through here and back through
    // floatToByte returns unchanged, because the rounding error is far smaller than the half step
    // added there.
    static float byteToFloat(const unsigned char& b) { return static_cast<float>(b) / 255.0f; }
    static double byteToDouble(const unsigned char& b) { return static_cast<double>(b) / 255.0; }
    // floor(255 f + 0.5) clamped to 0..255; NaN gives 0.
    static unsigned char floatToByte(const float& f) { return clampToByte(std::floor(255.0f * f + 0.5f)); }
    static unsigned char doubleToByte(const double& d) {
        if (!(d == d))
            return 0;
        // Anything above 1 ends as 255 and anything below 0 as 0, so limiting to 2 and -1 loses
        // nothing: the products 510 and -255 still saturate.
        const double limited = d > 2.0 ? 2.0 : (d < -1.0 ? -1.0 : d);   // same byte, no float overflow
        // The product is rounded to float before the half is added, which can decide a near tie:
        // 126.49999999 becomes 126.5f and gives 127, where pure double arithmetic would give 126.
        const float product = static_cast<float>(255.0 * limited);
        return clampToByte(std::floor(product + 0.5f));
    }
    // Rounds to the nearest float; values past the float range become the largest float or infinity.
    static float doubleToFloat(const double& d) {
        // NaN fails both comparisons and reaches the plain cast at the end, so it stays NaN. The
        // cast is kept for values inside the float range because converting a double beyond it is
        // undefined.
        if (d > FLT_MAX || d < -FLT_MAX) {
            if (std::isinf(d))
                return d > 0 ? HUGE_VALF : -HUGE_VALF;
            // The midpoint between FLT_MAX and the next step a float would take, 2^128 - 2^103.
            // Under round-to-nearest a magnitude below it belongs to FLT_MAX, and the midpoint
            // itself goes to infinity, hence the strict comparison. Thus 3.4028235e38 gives
            // FLT_MAX and 1e39 gives infinity.
            const double limit = 340282356779733661637539395458142568448.0;   // FLT_MAX + half an ulp
            const float big = std::fabs(d) < limit ? FLT_MAX : HUGE_VALF;
            // The limit was tested on the magnitude, so the sign is put back here.
            return d > 0 ? big : -big;
        }
        return static_cast<float>(d);
    }

    // colour conversions
    static CIColor3ub convertToColor3ub(const CIColor3ub& c) { return convertComponents<CIColor3ub>(c); }
    // Float and double sources are rounded and saturated: 0.5 gives 128, 1.7 gives 255 and -0.2
    // gives 0.
    static CIColor3ub convertToColor3ub(const CIColor3f& c) { return convertComponents<CIColor3ub>(c); }
    static CIColor3ub convertToColor3ub(const CIColor3d& c) { return convertComponents<CIColor3ub>(c); }
    // Going from four components to three drops alpha without multiplying it in: (200, 100, 50, 0)
    // gives (200, 100, 50).
    static CIColor3ub convertToColor3ub(const CIColor4ub& c) { return convertComponents<CIColor3ub>(c); }
    // A bare int argument also ends up in this overload, since CIColor4f is the one source type
    // here that can be built from an int: 0x00FF0000 gives (255, 0, 0).
    static CIColor3ub convertToColor3ub(const CIColor4f& c) { return convertComponents<CIColor3ub>(c); }
    static CIColor3ub convertToColor3ub(const CIColor4d& c) { return convertComponents<CIColor3ub>(c); }
    static CIColor3f convertToColor3f(const CIColor3ub& c) { return convertComponents<CIColor3f>(c); }
    // Same-type overloads copy the values as they are, so components outside 0..1 are not clamped.
    static CIColor3f convertToColor3f(const CIColor3f& c) { return convertComponents<CIColor3f>(c); }
    static CIColor3f convertToColor3f(const CIColor3d& c) { return convertComponents<CIColor3f>(c); }
    static CIColor3f convertToColor3f(const CIColor4ub& c) { return convertComponents<CIColor3f>(c); }
    static CIColor3f convertToColor3f(const CIColor4f& c) { return convertComponents<CIColor3f>(c); }
    static CIColor3f convertToColor3f(const CIColor4d& c) { return convertComponents<CIColor3f>(c); }
    static CIColor3d convertToColor3d(const CIColor3ub& c) { return convertComponents<CIColor3d>(c); }
    static CIColor3d convertToColor3d(const CIColor3f& c) { return convertComponents<CIColor3d>(c); }
    static CIColor3d convertToColor3d(const CIColor3d& c) { return convertComponents<CIColor3d>(c); }
    static CIColor3d convertToColor3d(const CIColor4ub& c) { return convertComponents<CIColor3d>(c); }
    static CIColor3d convertToColor3d(const CIColor4f& c) { return convertComponents<CIColor3d>(c); }
    static CIColor3d convertToColor3d(const CIColor4d& c) { return convertComponents<CIColor3d>(c); }
    // A three-component source has no alpha, so the caller supplies it, in the target's own scale:
    // 255 is opaque here, 1.0 in the float and double versions.
    static CIColor4ub convertToColor4ub(const CIColor3ub& c, unsigned char alpha) { return convertWithAlpha<CIColor4ub>(c, alpha); }
    static CIColor4ub convertToColor4ub(const CIColor3f& c, unsigned char alpha) { return convertWithAlpha<CIColor4ub>(c, alpha); }
    static CIColor4ub convertToColor4ub(const CIColor3d& c, unsigned char alpha) { return convertWithAlpha<CIColor4ub>(c, alpha); }
    static CIColor4ub convertToColor4ub(const CIColor4ub& c) { return convertComponents<CIColor4ub>(c); }
    // With four components on both sides alpha is converted like the colours, so 0.5 becomes 128.
    static CIColor4ub convertToColor4ub(const CIColor4f& c) { return convertComponents<CIColor4ub>(c); }
    static CIColor4ub convertToColor4ub(const CIColor4d& c) { return convertComponents<CIColor4ub>(c); }
    static CIColor4f convertToColor4f(const CIColor3ub& c, float alpha) { return convertWithAlpha<CIColor4f>(c, alpha); }
    static CIColor4f convertToColor4f(const CIColor3f& c, float alpha) { return convertWithAlpha<CIColor4f>(c, alpha); }
    static CIColor4f convertToColor4f(const CIColor3d& c, float alpha) { return convertWithAlpha<CIColor4f>(c, alpha); }
    static CIColor4f convertToColor4f(const CIColor4ub& c) { return convertComponents<CIColor4f>(c); }
    static CIColor4f convertToColor4f(const CIColor4f& c) { return convertComponents<CIColor4f>(c); }
    static CIColor4f convertToColor4f(const CIColor4d& c) { return convertComponents<CIColor4f>(c); }
    static CIColor4d convertToColor4d(const CIColor3ub& c, double alpha) { return convertWithAlpha<CIColor4d>(c, alpha); }
    static CIColor4d convertToColor4d(const CIColor3f& c, double alpha) { return convertWithAlpha<CIColor4d>(c, alpha); }
    static CIColor4d convertToColor4d(const CIColor3d& c, double alpha) { return convertWithAlpha<CIColor4d>(c, alpha); }
    static CIColor4d convertToColor4d(const CIColor4ub& c) { return convertComponents<CIColor4d>(c); }
    static CIColor4d convertToColor4d(const CIColor4f& c) { return convertComponents<CIColor4d>(c); }
    static CIColor4d convertToColor4d(const CIColor4d& c) { return convertComponents<CIColor4d>(c); }
    // record conversions
    static CIColorChannels3ub convertToColorChannels3ub(const CIColorChannels3ub& c) { return convertComponents<CIColorChannels3ub>(c); }
    // The record versions run the same templates as the colour versions, so rounding, clamping and
    // the handling of alpha agree between them.
    static CIColorChannels3ub convertToColorChannels3ub(const CIColorChannels3f& c) { return convertComponents<CIColorChannels3ub>(c); }
    static CIColorChannels3ub convertToColorChannels3ub(const CIColorChannels3d& c) { return convertComponents<CIColorChannels3ub>(c); }
    static CIColorChannels3ub convertToColorChannels3ub(const CIColorChannels4ub& c) { return convertComponents<CIColorChannels3ub>(c); }
    static CIColorChannels3ub convertToColorChannels3ub(const CIColorChannels4f& c) { return convertComponents<CIColorChannels3ub>(c); }
    static CIColorChannels3ub convertToColorChannels3ub(const CIColorChannels4d& c) { return convertComponents<CIColorChannels3ub>(c); }
    static CIColorChannels3f convertToColorChannels3f(const CIColorChannels3ub& c) { return convertComponents<CIColorChannels3f>(c); }
    static CIColorChannels3f convertToColorChannels3f(const CIColorChannels3f& c) { return convertComponents<CIColorChannels3f>(c); }
    static CIColorChannels3f convertToColorChannels3f(const CIColorChannels3d& c) { return convertComponents<CIColorChannels3f>(c); }
    static CIColorChannels3f convertToColorChannels3f(const CIColorChannels4ub& c) { return convertComponents<CIColorChannels3f>(c); }
    static CIColorChannels3f convertToColorChannels3f(const CIColorChannels4f& c) { return convertComponents<CIColorChannels3f>(c); }
    static CIColorChannels3f convertToColorChannels3f(const CIColorChannels4d& c) { return convertComponents<CIColorChannels3f>(c); }
    static CIColorChannels3d convertToColorChannels3d(const CIColorChannels3ub& c) { return convertComponents<CIColorChannels3d>(c); }
    static CIColorChannels3d convertToColorChannels3d(const CIColorChannels3f& c) { return convertComponents<CIColorChannels3d>(c); }
    static CIColorChannels3d convertToColorChannels3d(const CIColorChannels3d& c) { return convertComponents<CIColorChannels3d>(c); }
    static CIColorChannels3d convertToColorChannels3d(const CIColorChannels4ub& c) { return convertComponents<CIColorChannels3d>(c); }
    static CIColorChannels3d convertToColorChannels3d(const CIColorChannels4f& c) { return convertComponents<CIColorChannels3d>(c); }
    static CIColorChannels3d convertToColorChannels3d(const CIColorChannels4d& c) { return convertComponents<CIColorChannels3d>(c); }
    // The alpha argument is stored unconverted and must already be in byte scale.
    static CIColorChannels4ub convertToColorChannels4ub(const CIColorChannels3ub& c, unsigned char alpha) { return convertWithAlpha<CIColorChannels4ub>(c, alpha); }
    static CIColorChannels4ub convertToColorChannels4ub(const CIColorChannels3f& c, unsigned char alpha) { return convertWithAlpha<CIColorChannels4ub>(c, alpha); }
    static CIColorChannels4ub convertToColorChannels4ub(const CIColorChannels3d& c, unsigned char alpha) { return convertWithAlpha<CIColorChannels4ub>(c, alpha); }
    static CIColorChannels4ub convertToColorChannels4ub(const CIColorChannels4ub& c) { return convertComponents<CIColorChannels4ub>(c); }
    static CIColorChannels4ub convertToColorChannels4ub(const CIColorChannels4f& c) { return convertComponents<CIColorChannels4ub>(c); }
    static CIColorChannels4ub convertToColorChannels4ub(const CIColorChannels4d& c) { return convertComponents<CIColorChannels4ub>(c); }
    static CIColorChannels4f convertToColorChannels4f(const CIColorChannels3ub& c, float alpha) { return convertWithAlpha<CIColorChannels4f>(c, alpha); }
    static CIColorChannels4f convertToColorChannels4f(const CIColorChannels3f& c, float alpha) { return convertWithAlpha<CIColorChannels4f>(c, alpha); }
    static CIColorChannels4f convertToColorChannels4f(const CIColorChannels3d& c, float alpha) { return convertWithAlpha<CIColorChannels4f>(c, alpha); }
    static CIColorChannels4f convertToColorChannels4f(const CIColorChannels4ub& c) { return convertComponents<CIColorChannels4f>(c); }
    static CIColorChannels4f convertToColorChannels4f(const CIColorChannels4f& c) { return convertComponents<CIColorChannels4f>(c); }
    static CIColorChannels4f convertToColorChannels4f(const CIColorChannels4d& c) { return convertComponents<CIColorChannels4f>(c); }
    static CIColorChannels4d convertToColorChannels4d(const CIColorChannels3ub& c, double alpha) { return convertWithAlpha<CIColorChannels4d>(c, alpha); }
    static CIColorChannels4d convertToColorChannels4d(const CIColorChannels3f& c, double alpha) { return convertWithAlpha<CIColorChannels4d>(c, alpha); }
    static CIColorChannels4d convertToColorChannels4d(const CIColorChannels3d& c, double alpha) { return convertWithAlpha<CIColorChannels4d>(c, alpha); }
    static CIColorChannels4d convertToColorChannels4d(const CIColorChannels4ub& c) { return convertComponents<CIColorChannels4d>(c); }
    static CIColorChannels4d convertToColorChannels4d(const CIColorChannels4f& c) { return convertComponents<CIColorChannels4d>(c); }
    static CIColorChannels4d convertToColorChannels4d(const CIColorChannels4d& c) { return convertComponents<CIColorChannels4d>(c); }

private:
    // Expects a value that is already rounded, since the cast only cuts off the fraction. Both
    // range tests come before the cast because converting an out-of-range float to int is
    // undefined; infinity is caught by them too.
    static unsigned char clampToByte(float n) {
        if (!(n > 0.0f))
            return 0;            // also NaN
        if (n > 255.0f)
            return 255;
        return static_cast<unsigned char>(static_cast<int>(n));
    }

    // One overload for each pairing of source and target type. The target is a non-const
    // reference, which binds only to its exact type, so a new component type needs its own
    // overloads before the templates below can write it.
    static void convertComponent(const unsigned char& s, unsigned char& d) { d = s; }
    static void convertComponent(const unsigned char& s, float& d) { d = byteToFloat(s); }
    static void convertComponent(const unsigned char& s, double& d) { d = byteToDouble(s); }
    static void convertComponent(const float& s, unsigned char& d) { d = floatToByte(s); }
    static void convertComponent(const float& s, float& d) { d = s; }
    static void convertComponent(const float& s, double& d) { d = s; }
    static void convertComponent(const double& s, unsigned char& d) { d = doubleToByte(s); }
    static void convertComponent(const double& s, float& d) { d = doubleToFloat(s); }
    static void convertComponent(const double& s, double& d) { d = s; }

    // Copies the components both sides have, so four to three stops before alpha. In the
    // three-to-four case the fourth component keeps its default value until convertWithAlpha sets
    // it.
    template<typename D, typename S>
    static D convertComponents(const S& s) {
        D d;
        const int n = D::componentCount < S::componentCount ? D::componentCount : S::componentCount;
        for (unsigned int i = 0; i < static_cast<unsigned int>(n); ++i)
            convertComponent(s[i], d[i]);
        return d;
    }
    template<typename D, typename S, typename A>
    static D convertWithAlpha(const S& s, A alpha) {
        D d = convertComponents<D>(s);
        // Follows the copy so that the given alpha is the final value. D must have four
        // components, as it does in each call above.
        d[3] = alpha;
        return d;
    }
};

// Luma and two colour differences (u and v offset by 0.5).
class CIColorYUV {
public:
    // Neutral colour differences are 0.5, not 0, so this all-zero state is not black: toRGB turns
    // it into about (-0.57, 0.49, -1.01). Black is (0, 0.5, 0.5).
    CIColorYUV() : y(0.0f), u(0.0f), v(0.0f) {}
    CIColorYUV(float y_, float u_, float v_) : y(y_), u(u_), v(v_) {}
    // Not explicit, so a CIColor3f can be passed where a CIColorYUV is expected.
    CIColorYUV(const CIColor3f& rgb) : y(0.0f), u(0.0f), v(0.0f) { setRGB(rgb); }

    // Changes luma alone. As toRGB adds y back to the stored differences, raising y by 0.1 raises
    // red, green and blue by 0.1 each.
    void  setY(float value) { y = value; }
    void  setU(float value) { u = value; }
    void  setV(float value) { v = value; }
    float getY() const { return y; }
    float getU() const { return u; }
    float getV() const { return v; }

    // 0 y, 1 u, 2 v; any other index gives y.
    float& operator[](unsigned int i) { return i == 1 ? u : (i == 2 ? v : y); }
    const float& operator[](unsigned int i) const { return i == 1 ? u : (i == 2 ? v : y); }

    void setRGB(float r, float g, float b) {
        // Has to come first, as u and v are differences from this new luma. The weights sum to 1,
        // so a grey (g, g, g) gives y = g and u = v = 0.5. Nothing is clamped: pure red gives y
        // 0.299, u 0.353 and v 1.115.
        y = r * 0.299f + g * 0.587f + b * 0.114f;
        u = (b - y) * 0.493f + 0.5f;
        v = (r - y) * 0.877f + 0.5f;
    }
    void setRGB(const CIColor3f& rgb) { setRGB(rgb[0], rgb[1], rgb[2]); }

    CIColor3f toRGB() const {
        // Undoes setRGB, so the constants in both must be changed together. Red and blue come
        // straight from their differences; green is then solved from the luma sum and therefore
        // needs both. For y 0.299, u 0.353, v 1.115 this returns to about (1, 0, 0). Results may
        // lie outside 0..1.
        const float r = (v - 0.5f) / 0.877f + y;
        const float b = (u - 0.5f) / 0.493f + y;
        const float g = (y - 0.299f * r - 0.114f * b) / 0.587f;
        return CIColor3f(r, g, b);
    }

private:
    float y, u, v;
};

} // namespace core
