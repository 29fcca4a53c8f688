// Bitmap channels: one typed pixel plane (1, 3 or 4 components of byte, half or float),
// accessed through CIBitmapChannel, which converts to and from every colour type.
// A channel owns its buffer; the bitmap that lists a channel owns the channel.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include "ciBlendModes.h"
#include "ciColor.h"
#include "ciColorChannels.h"
#include "ciHalf.h"

namespace core {

// Gives every pixel plane one interface, so callers can read, write and blend pixels with colours
// of any component type without knowing how the plane stores them. Calls arrive at the virtual
// overloads, which forward to shared templates that check the pointer and coordinates, find the
// record and convert component by component. The conversion struct holds the component rules, the
// storage template owns the buffer and its size, and the component template joins the two. A
// channel starts at 0 x 0 and ignores pixel access until setSize has made a buffer. Nothing here
// locks or keeps state outside the channel.
class CIBitmapChannel {
public:
    // Typed storage below exists for bytes, halves and floats, the three values typeOf can return.
    // Doubles occur as colour components and are narrowed to float on the way in.
    enum Type : int { Float = 0, Double = 1, UnsignedByte = 2, Half = 3 };   // component type
    enum Name : int { RGBA = 0, RGB = 1, Single = 2 };                     // component layout

    virtual ~CIBitmapChannel() {}

    // Null while the channel holds no pixels. A setSize to a different size frees the block, so a
    // pointer obtained earlier must be fetched again.
    virtual void*            getBuffer() const = 0;          // raw records, row-major, row 0 first
    virtual size_t           getBufferSize() const = 0;      // width * height * bytes per pixel
    virtual void             setSize(int width, int height) = 0;
    virtual CIBitmapChannel* duplicate() const = 0;          // caller owns the copy

    // Out-of-range coordinates and null colours do nothing.
    virtual void set(int x, int y, CIColorBase<float>* colour) = 0;
    virtual void set(int x, int y, CIColorBase<double>* colour) = 0;
    virtual void set(int x, int y, CIColorBase<unsigned char>* colour) = 0;
    virtual void set(int x, int y, CIColorBase<CIHalf>* colour) = 0;
    virtual void get(int x, int y, CIColorBase<float>* colour) const = 0;
    virtual void get(int x, int y, CIColorBase<double>* colour) const = 0;
    virtual void get(int x, int y, CIColorBase<unsigned char>* colour) const = 0;
    virtual void get(int x, int y, CIColorBase<CIHalf>* colour) const = 0;
    // The channel sets the colour's component count.
    virtual void get(int x, int y, CIMultiColorf* colour) const = 0;
    virtual void get(int x, int y, CIMultiColord* colour) const = 0;
    virtual void get(int x, int y, CIMultiColorub* colour) const = 0;
    virtual void get(int x, int y, CIMultiColorh* colour) const = 0;
    // The colour is converted to the stored component type before mixing. The alpha argument is
    // the same for each component; a fourth component of the colour is blended as data, not used
    // as a weight.
    virtual void blend(int x, int y, CIColorBase<float>* colour, CIBlendModes::Mode mode, float alpha) = 0;
    virtual void blend(int x, int y, CIColorBase<double>* colour, CIBlendModes::Mode mode, float alpha) = 0;
    virtual void blend(int x, int y, CIColorBase<unsigned char>* colour, CIBlendModes::Mode mode, float alpha) = 0;
    virtual void blend(int x, int y, CIColorBase<CIHalf>* colour, CIBlendModes::Mode mode, float alpha) = 0;

    // Type and name together tell the concrete class apart, for example Half with RGB for the
    // three-component half channel.
    virtual Type getType() const = 0;
    virtual Name getName() const = 0;
    virtual int  getComponentCount() const = 0;

    // Writes the log line for a buffer of w x h pixels that could not be made.
    static void logAllocationFailure(int w, int h);

    // Zero-fills the whole buffer.
    void clear() {
        // An empty channel has no buffer, and memset must not be given a null pointer. Filling
        // with zero bytes works for each stored type because the value 0 is all zero bits in byte,
        // half and float alike.
        void* buffer = getBuffer();
        if (buffer)
            std::memset(buffer, 0, getBufferSize());
    }
};

// Component rules between a colour's component type and the stored type.
struct CIBitmapChannelConversion {
    // floor(f * 255 + 0.5) clamped to 0..255 in float; NaN gives 0 (the colour rule).
    static unsigned char number(float f) { return CIColor::floatToByte(f); }
    // Narrowed to float first, unlike CIColor::doubleToByte, which multiplies in double.
    static unsigned char number(double d) { return number(CIColor::doubleToFloat(d)); }
    // The byte passes through a half before the division. That step is exact, since a half holds
    // every integer up to 2048, so only the quotient is rounded: 255 gives 1 and 0 gives 0.
    static CIHalf convertFromByte(unsigned char b) {
        return CIHalf(static_cast<float>(CIHalf(static_cast<float>(b))) / 255.0f);
    }
    static unsigned char convertToByte(CIHalf h) { return number(static_cast<float>(h)); }
    static unsigned char convertToByte(float f) { return number(f); }

    // store: colour component -> stored component
    static void store(unsigned char s, unsigned char& d) { d = s; }
    // Writing to a byte clamps, so a float of 1.5 is stored as 255 and -0.2 as 0. The float and
    // half overloads further down do not clamp and can keep values outside 0..1.
    static void store(float s, unsigned char& d) { d = number(s); }
    static void store(double s, unsigned char& d) { d = number(s); }
    static void store(CIHalf s, unsigned char& d) { d = number(static_cast<float>(s)); }
    // A byte colour enters a half channel through convertFromByte, whereas reading a byte channel
    // into a half colour goes through byteToFloat. A change to one path does not reach the other.
    static void store(unsigned char s, CIHalf& d) { d = convertFromByte(s); }
    static void store(float s, CIHalf& d) { d = CIHalf(s); }
    static void store(double s, CIHalf& d) { d = CIHalf(CIColor::doubleToFloat(s)); }
    static void store(CIHalf s, CIHalf& d) { d = s; }
    static void store(unsigned char s, float& d) { d = CIColor::byteToFloat(s); }
    static void store(float s, float& d) { d = s; }
    static void store(double s, float& d) { d = CIColor::doubleToFloat(s); }
    static void store(CIHalf s, float& d) { d = static_cast<float>(s); }

    // read: stored component -> colour component
    static void read(unsigned char s, unsigned char& d) { d = s; }
    static void read(unsigned char s, float& d) { d = CIColor::byteToFloat(s); }
    static void read(unsigned char s, double& d) { d = CIColor::byteToDouble(s); }
    static void read(unsigned char s, CIHalf& d) { d = CIHalf(CIColor::byteToFloat(s)); }
    static void read(CIHalf s, unsigned char& d) { d = convertToByte(s); }
    static void read(CIHalf s, float& d) { d = static_cast<float>(s); }
    // Goes by way of float, which represents every half value exactly, so nothing is lost.
    static void read(CIHalf s, double& d) { d = static_cast<double>(static_cast<float>(s)); }
    static void read(CIHalf s, CIHalf& d) { d = s; }
    static void read(float s, unsigned char& d) { d = convertToByte(s); }
    static void read(float s, float& d) { d = s; }
    static void read(float s, double& d) { d = s; }
    static void read(float s, CIHalf& d) { d = CIHalf(s); }

    // The type of the stored component selects the overload, and both operands already have that
    // type. Byte channels therefore blend on bytes, and a source is rounded to a byte before it is
    // mixed.
    static void blend(unsigned char& d, unsigned char s, CIBlendModes::Mode mode, float alpha) {
        CIBlendModes::blendByte(d, s, mode, alpha);
    }
    static void blend(CIHalf& d, CIHalf s, CIBlendModes::Mode mode, float alpha) {
        CIBlendModes::blendHalf(d, s, mode, alpha);
    }
    static void blend(float& d, float s, CIBlendModes::Mode mode, float alpha) {
        CIBlendModes::blendFloat(d, s, mode, alpha);
    }

    // The argument serves only to pick an overload by type; its value is ignored. getType passes a
    // default-constructed component.
    static CIBitmapChannel::Type typeOf(unsigned char) { return CIBitmapChannel::UnsignedByte; }
    static CIBitmapChannel::Type typeOf(CIHalf) { return CIBitmapChannel::Half; }
    static CIBitmapChannel::Type typeOf(float) { return CIBitmapChannel::Float; }
};

// Storage: width, height and a row-major buffer of Rec; pixel (x, y) is record y * width + x.
template<typename Rec>
class CIBitmapChannelTemplate : public CIBitmapChannel {
public:
    typedef Rec RecordType;

    CIBitmapChannelTemplate() : width(0), height(0), buffer(nullptr) {}
    // Copying is disabled because two channels holding the same raw pointer would both delete it.
    // Use duplicate for a copy.
    CIBitmapChannelTemplate(const CIBitmapChannelTemplate&) = delete;
    CIBitmapChannelTemplate& operator=(const CIBitmapChannelTemplate&) = delete;
    ~CIBitmapChannelTemplate() override { delete[] buffer; }

    void*  getBuffer() const override { return buffer; }
    // The factors are widened to size_t before multiplying, so a large plane does not overflow
    // int. A 4 x 2 plane of three-byte records takes 24 bytes.
    size_t getBufferSize() const override {
        return static_cast<size_t>(width) * static_cast<size_t>(height) * sizeof(Rec);
    }

    // The current size keeps the contents; any other size gives a new zero-filled buffer.
    // A negative size counts as 0; a buffer that cannot be made leaves the channel 0 x 0.
    void setSize(int w, int h) override {
        // Clamping comes before the comparison, so a negative size given to a 0 x 0 channel counts
        // as unchanged and returns early.
        if (w < 0)
            w = 0;
        if (h < 0)
            h = 0;
        if (w == width && h == height)
            return;
        // The old block is freed before the new one is requested, so both never exist at once, but
        // a failed request loses the old pixels. Zeroing the size here keeps size and buffer
        // consistent on the failure return below.
        delete[] buffer;
        buffer = nullptr;
        width = 0;
        height = 0;
        const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
        // With one side zero no buffer is made, yet the other side is still stored: 0 x 5 is a
        // valid empty size, and contains rejects every coordinate in it.
        if (count > 0) {
            // Checks by division that count records fit in size_t bytes, since the product itself
            // could wrap round. Too large a count is then handled like a failed allocation.
            if (count > static_cast<size_t>(-1) / sizeof(Rec))
                buffer = nullptr;
            else
                buffer = new (std::nothrow) Rec[count]();
            if (!buffer) {
                logAllocationFailure(w, h);
                return;
            }
        }
        // Reached only with a buffer in place or an empty plane, so a non-zero area implies a
        // non-null buffer.
        width = w;
        height = h;
    }

    int        getWidth() const { return width; }
    int        getHeight() const { return height; }
    Rec*       getData() { return buffer; }
    const Rec* getData() const { return buffer; }

protected:
    // The guard for at, which does no checking of its own. On an empty plane it is false for every
    // point, so the null buffer is never indexed.
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // The caller must have checked contains first. In a plane 4 wide, pixel (1, 2) is record 2 * 4
    // + 1 = 9.
    Rec&       at(int x, int y) { return buffer[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
    const Rec& at(int x, int y) const { return buffer[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }

    // Sizes the copy like this channel and copies the bytes.
    CIBitmapChannel* copyInto(CIBitmapChannelTemplate* copy) const {
        // If the copy's buffer cannot be made, setSize leaves it 0 x 0 and the copy is still
        // returned, so callers of duplicate detect this by its size or buffer, not by null. When
        // both buffers exist the sizes are equal, which makes the byte count right for both.
        copy->setSize(width, height);
        if (copy->buffer && buffer)
            std::memcpy(copy->buffer, buffer, getBufferSize());
        return copy;
    }

    int  width;
    int  height;
    Rec* buffer;   // owned, width * height records
};

// Pixel access for N components of C per record Rec: N = 3 or 4 with a component record,
// N = 1 with Rec = C (a single value per pixel).
template<int N, typename Rec, typename C>
class CIBitmapChannelComponents : public CIBitmapChannelTemplate<Rec> {
    // The single-component case requires Rec and C to be the same type because component then
    // returns the record itself instead of an element of its array c.
    static_assert(N == 3 || N == 4 || (N == 1 && std::is_same<Rec, C>::value),
                  "three or four components in a record, or one plain component");

public:
    // Virtual methods cannot be templates, so each colour type has its own override that only
    // forwards. Supporting another colour type needs a forwarder here, a pure virtual in the base
    // and the matching store and read overloads.
    void set(int x, int y, CIColorBase<float>* colour) override { setFrom(x, y, colour); }
    void set(int x, int y, CIColorBase<double>* colour) override { setFrom(x, y, colour); }
    void set(int x, int y, CIColorBase<unsigned char>* colour) override { setFrom(x, y, colour); }
    void set(int x, int y, CIColorBase<CIHalf>* colour) override { setFrom(x, y, colour); }
    void get(int x, int y, CIColorBase<float>* colour) const override { getInto(x, y, colour); }
    void get(int x, int y, CIColorBase<double>* colour) const override { getInto(x, y, colour); }
    void get(int x, int y, CIColorBase<unsigned char>* colour) const override { getInto(x, y, colour); }
    void get(int x, int y, CIColorBase<CIHalf>* colour) const override { getInto(x, y, colour); }
    // Chosen only when the static type is a multi colour. The same object passed as a CIColorBase
    // pointer takes the overloads above and keeps its own component count.
    void get(int x, int y, CIMultiColorf* colour) const override { getIntoMulti(x, y, colour); }
    void get(int x, int y, CIMultiColord* colour) const override { getIntoMulti(x, y, colour); }
    void get(int x, int y, CIMultiColorub* colour) const override { getIntoMulti(x, y, colour); }
    void get(int x, int y, CIMultiColorh* colour) const override { getIntoMulti(x, y, colour); }
    void blend(int x, int y, CIColorBase<float>* colour, CIBlendModes::Mode mode, float alpha) override {
        blendFrom(x, y, colour, mode, alpha);
    }
    void blend(int x, int y, CIColorBase<double>* colour, CIBlendModes::Mode mode, float alpha) override {
        blendFrom(x, y, colour, mode, alpha);
    }
    void blend(int x, int y, CIColorBase<unsigned char>* colour, CIBlendModes::Mode mode, float alpha) override {
        blendFrom(x, y, colour, mode, alpha);
    }
    void blend(int x, int y, CIColorBase<CIHalf>* colour, CIBlendModes::Mode mode, float alpha) override {
        blendFrom(x, y, colour, mode, alpha);
    }

    CIBitmapChannel::Type getType() const override { return CIBitmapChannelConversion::typeOf(C()); }
    int                   getComponentCount() const override { return N; }

private:
    template<typename R>
    static auto& component(R& rec, int i) {
        // The choice must be made at compile time, since a plain byte, half or float has no member
        // c and the other branch would not compile. Deducing R lets one function serve const and
        // non-const records.
        if constexpr (N == 1) {
            (void)i;
            return rec;
        } else {
            return rec.c[i];
        }
    }
    // Components taking part in set and blend: those both sides have.
    template<typename T>
    static int shared(const CIColorBase<T>* colour) {
        // The smaller of the two counts. A four-component colour written to an RGB channel loses
        // its last component; a three-component colour written to an RGBA channel leaves the
        // stored fourth as it was.
        const int n = colour->getChannelCount();
        return n < N ? n : N;
    }
    template<typename T>
    void setFrom(int x, int y, CIColorBase<T>* colour) {
        // The null test comes first, and the coordinates are checked before at forms a reference
        // into the buffer.
        if (!colour || !this->contains(x, y))
            return;
        Rec& rec = this->at(x, y);
        const int n = shared(colour);
        for (int i = 0; i < n; ++i)
            CIBitmapChannelConversion::store(colour->getChannel(i), component(rec, i));
    }
    // A single value goes into every component the colour has; records fill the shared ones.
    template<typename T>
    void getInto(int x, int y, CIColorBase<T>* colour) const {
        // On this early return the colour keeps its previous contents, so a caller that may read
        // outside the plane should set a default beforehand.
        if (!colour || !this->contains(x, y))
            return;
        const Rec& rec = this->at(x, y);
        // A single-component channel spreads its value over the whole colour, alpha included: a
        // stored byte 255 read into a four-component byte colour gives 255 four times. Writing is
        // not symmetric, as set takes only the colour's component 0. Reading RGB into a
        // four-component colour leaves its fourth component unchanged.
        const int n = N == 1 ? colour->getChannelCount() : shared(colour);
        for (int i = 0; i < n; ++i) {
            T value;
            CIBitmapChannelConversion::read(component(rec, N == 1 ? 0 : i), value);
            colour->setChannel(i, value);
        }
    }
    template<typename T>
    void getIntoMulti(int x, int y, CIMultiColorTemplate<T>* colour) const {
        if (!colour || !this->contains(x, y))
            return;
        // The count must be set before getInto runs, because getInto takes its loop limit from the
        // colour. A rejected coordinate leaves the count unchanged.
        colour->setChannelCount(N);
        getInto<T>(x, y, colour);
    }
    template<typename T>
    void blendFrom(int x, int y, CIColorBase<T>* colour, CIBlendModes::Mode mode, float alpha) {
        if (!colour || !this->contains(x, y))
            return;
        Rec& rec = this->at(x, y);
        const int n = shared(colour);
        for (int i = 0; i < n; ++i) {
            // Holds the source in the channel's own type, so conversion and clamping happen before
            // the blend. A float 0.5 blended into a byte channel enters as floor(127.5 + 0.5) =
            // 128.
            C source;
            CIBitmapChannelConversion::store(colour->getChannel(i), source);
            CIBitmapChannelConversion::blend(component(rec, i), source, mode, alpha);
        }
    }
};

// Component layers with their conversion operations (N = 1, 3 or 4).
template<int N, typename Rec>
class CIBitmapChannelByte : public CIBitmapChannelComponents<N, Rec, unsigned char> {
public:
    static unsigned char number(float f) { return CIBitmapChannelConversion::number(f); }
    static unsigned char number(double d) { return CIBitmapChannelConversion::number(d); }
};

// Adds static forwarders only; storage and pixel access are inherited, so the rules stay in
// CIBitmapChannelConversion alone.
template<int N, typename Rec>
class CIBitmapChannelHalf : public CIBitmapChannelComponents<N, Rec, CIHalf> {
public:
    static CIHalf        convertFromByte(unsigned char b) { return CIBitmapChannelConversion::convertFromByte(b); }
    static unsigned char convertToByte(CIHalf h) { return CIBitmapChannelConversion::convertToByte(h); }
};

template<int N, typename Rec>
class CIBitmapChannelFloat : public CIBitmapChannelComponents<N, Rec, float> {
public:
    static unsigned char convertToByte(float f) { return CIBitmapChannelConversion::convertToByte(f); }
};

// Defines one concrete channel class. The base is taken as variadic arguments because its template
// argument list contains a comma, which the preprocessor would otherwise read as a separator.
// duplicate lives here because it has to create the exact class, which the templates do not know.
#define CI_BITMAP_CHANNEL(Class, NameValue, ...)                                                \
    class Class : public __VA_ARGS__ {                                                          \
    public:                                                                                     \
        CIBitmapChannel* duplicate() const override { return this->copyInto(new Class()); }     \
        CIBitmapChannel::Name getName() const override { return NameValue; }                    \
    };

// Nine classes, three layouts for each of three stored types. The layout name, the component count
// N and the record type are given separately on each line and must agree, as the compiler does not
// check the name against N.
CI_BITMAP_CHANNEL(CIBitmapChannel1ub, CIBitmapChannel::Single, CIBitmapChannelByte<1, unsigned char>)
CI_BITMAP_CHANNEL(CIBitmapChannel3ub, CIBitmapChannel::RGB, CIBitmapChannelByte<3, CIColorChannels3ub>)
CI_BITMAP_CHANNEL(CIBitmapChannel4ub, CIBitmapChannel::RGBA, CIBitmapChannelByte<4, CIColorChannels4ub>)
CI_BITMAP_CHANNEL(CIBitmapChannel1h, CIBitmapChannel::Single, CIBitmapChannelHalf<1, CIHalf>)
CI_BITMAP_CHANNEL(CIBitmapChannel3h, CIBitmapChannel::RGB, CIBitmapChannelHalf<3, CIColorChannels3h>)
CI_BITMAP_CHANNEL(CIBitmapChannel4h, CIBitmapChannel::RGBA, CIBitmapChannelHalf<4, CIColorChannels4h>)
CI_BITMAP_CHANNEL(CIBitmapChannel1f, CIBitmapChannel::Single, CIBitmapChannelFloat<1, float>)
CI_BITMAP_CHANNEL(CIBitmapChannel3f, CIBitmapChannel::RGB, CIBitmapChannelFloat<3, CIColorChannels3f>)
CI_BITMAP_CHANNEL(CIBitmapChannel4f, CIBitmapChannel::RGBA, CIBitmapChannelFloat<4, CIColorChannels4f>)

#undef CI_BITMAP_CHANNEL

} // namespace core
