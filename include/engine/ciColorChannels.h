// Plain colour component records (no virtual functions): red, green, blue[, alpha], packed.
// Used by meshes, bitmap channel buffers and the colour classes; owned by the colour code.
#pragma once

#include "ciHalf.h"

namespace core {

// Storage of N components; new records hold zeros.
template<typename T, int N>
struct CIDefaultColorChannels {
    // The empty braces value-initialise each component, so the empty default constructors of the
    // records below stay valid as constexpr and leave nothing indeterminate.
    T c[N] = {};
};

// Adds access but no data to Base, which must supply an array c of N elements of T; nothing here
// checks that the two counts agree.
template<typename T, typename Base, int N>
struct CIColorChannels : public Base {
    typedef T ComponentType;
    static const int componentCount = N;

    // The index is not checked and must be below componentCount. Base is a template parameter, so
    // c is only found through this->.
    T&       operator[](unsigned int i)       { return this->c[i]; }
    const T& operator[](unsigned int i) const { return this->c[i]; }
    T*       getChannelPointer()              { return this->c; }
    const T* getChannelPointer() const        { return this->c; }
};

// The value constructor runs after c has been zeroed, then stores through set, unscaled and
// unclamped: (255, 128, 0) gives c[0] = 255, c[1] = 128, c[2] = 0.
#define CI_COLOR_CHANNELS_3(Name, T)                                              \
    struct Name : public CIColorChannels<T, CIDefaultColorChannels<T, 3>, 3> {    \
        constexpr Name() {}                                                       \
        constexpr Name(T r, T g, T b) { set(r, g, b); }                           \
        constexpr void set(T r, T g, T b) { c[0] = r; c[1] = g; c[2] = b; }       \
    };
// Alpha comes last, at index 3, and has no default: a record built without arguments has alpha 0,
// not opaque.
#define CI_COLOR_CHANNELS_4(Name, T)                                              \
    struct Name : public CIColorChannels<T, CIDefaultColorChannels<T, 4>, 4> {    \
        constexpr Name() {}                                                       \
        constexpr Name(T r, T g, T b, T a) { set(r, g, b, a); }                   \
        constexpr void set(T r, T g, T b, T a) { c[0] = r; c[1] = g; c[2] = b; c[3] = a; } \
    };

CI_COLOR_CHANNELS_3(CIColorChannels3ub, unsigned char)
CI_COLOR_CHANNELS_4(CIColorChannels4ub, unsigned char)
CI_COLOR_CHANNELS_3(CIColorChannels3f, float)
CI_COLOR_CHANNELS_4(CIColorChannels4f, float)
CI_COLOR_CHANNELS_3(CIColorChannels3d, double)
CI_COLOR_CHANNELS_4(CIColorChannels4d, double)
CI_COLOR_CHANNELS_3(CIColorChannels3h, CIHalf)
CI_COLOR_CHANNELS_4(CIColorChannels4h, CIHalf)

#undef CI_COLOR_CHANNELS_3
#undef CI_COLOR_CHANNELS_4

static_assert(sizeof(CIColorChannels3ub) == 3 && sizeof(CIColorChannels4ub) == 4, "byte records are packed");
// Three 2-byte halves give 6 bytes without padding, so record i of an array starts at byte 6 * i;
// an added member or virtual function stops the build here.
static_assert(sizeof(CIColorChannels3h) == 6 && sizeof(CIColorChannels4h) == 8, "half records are packed");
static_assert(sizeof(CIColorChannels3f) == 12 && sizeof(CIColorChannels4f) == 16, "float records are packed");
static_assert(sizeof(CIColorChannels3d) == 24 && sizeof(CIColorChannels4d) == 32, "double records are packed");

} // namespace core
