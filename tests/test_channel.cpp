// Bitmap channels (every class, every colour type) and the blend modes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ciBitmapChannel.h"
#include "ciBlendModes.h"
#include "testSupport.h"

using namespace core;

namespace {

// One row of the table that the form-driven tests loop over: a factory plus the type, layout and
// sizes that the channel it makes must report. A row added to the table is picked up by those
// loops without changes to them.
struct ChannelForm {
    const char* name;
    // Returns a raw pointer from new, so the caller owns it; the tests put it straight into a
    // unique_ptr.
    std::function<CIBitmapChannel*()> make;
    CIBitmapChannel::Type type;
    CIBitmapChannel::Name layout;
    int components;
    // Component count times component size, with bytes taking 1, halves 2 and floats 4. For "3h"
    // that is 3 * 2 = 6.
    size_t bytesPerPixel;
};

const std::vector<ChannelForm>& forms() {
    // Built on the first call and then shared, so the returned reference stays valid for later
    // loops. The lambdas capture nothing and make a new channel per call.
    static const std::vector<ChannelForm> all = {
        {"1ub", [] { return new CIBitmapChannel1ub(); }, CIBitmapChannel::UnsignedByte, CIBitmapChannel::Single, 1, 1},
        {"3ub", [] { return new CIBitmapChannel3ub(); }, CIBitmapChannel::UnsignedByte, CIBitmapChannel::RGB, 3, 3},
        {"4ub", [] { return new CIBitmapChannel4ub(); }, CIBitmapChannel::UnsignedByte, CIBitmapChannel::RGBA, 4, 4},
        {"1h", [] { return new CIBitmapChannel1h(); }, CIBitmapChannel::Half, CIBitmapChannel::Single, 1, 2},
        {"3h", [] { return new CIBitmapChannel3h(); }, CIBitmapChannel::Half, CIBitmapChannel::RGB, 3, 6},
        {"4h", [] { return new CIBitmapChannel4h(); }, CIBitmapChannel::Half, CIBitmapChannel::RGBA, 4, 8},
        {"1f", [] { return new CIBitmapChannel1f(); }, CIBitmapChannel::Float, CIBitmapChannel::Single, 1, 4},
        {"3f", [] { return new CIBitmapChannel3f(); }, CIBitmapChannel::Float, CIBitmapChannel::RGB, 3, 12},
        {"4f", [] { return new CIBitmapChannel4f(); }, CIBitmapChannel::Float, CIBitmapChannel::RGBA, 4, 16},
    };
    return all;
}

// Compares raw bytes, so it works for bytes, halves and floats alike, as positive zero has no bits
// set in these formats. An empty channel also gives true without its buffer being read, so check
// the size first where emptiness matters.
bool allZero(const CIBitmapChannel& channel) {
    const unsigned char* bytes = static_cast<const unsigned char*>(channel.getBuffer());
    for (size_t i = 0; i < channel.getBufferSize(); ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

} // namespace

TEST(Channel, FormsDescribeThemselvesAndSizeTheirBuffers) {
    for (const ChannelForm& form : forms()) {
        SCOPED_TRACE(form.name);
        std::unique_ptr<CIBitmapChannel> channel(form.make());
        EXPECT_EQ(channel->getType(), form.type);
        EXPECT_EQ(channel->getName(), form.layout);
        EXPECT_EQ(channel->getComponentCount(), form.components);
        // Before the first setSize there is no buffer at all, and the size must agree with the
        // null pointer.
        EXPECT_EQ(channel->getBuffer(), nullptr);
        EXPECT_EQ(channel->getBufferSize(), 0u);

        channel->setSize(10, 3);   // the address sanitizer fills fresh allocations with non-zero bytes
        // Rows are packed without padding: for "4f" this is 10 * 3 * 16 = 480 bytes.
        EXPECT_EQ(channel->getBufferSize(), 10 * 3 * form.bytesPerPixel);
        EXPECT_TRUE(allZero(*channel));

        CIColor4f colour(0.25f, 0.5f, 0.75f, 1.0f);
        // (9, 2) is the last pixel of a 10 x 3 channel, so this also exercises the end of the
        // buffer. Component 0 is non-zero, which matters for the single-component forms because
        // they store just that one.
        channel->set(9, 2, &colour);
        channel->setSize(10, 3);   // same size keeps the pixels
        EXPECT_FALSE(allZero(*channel));

        std::unique_ptr<CIBitmapChannel> copy(channel->duplicate());
        EXPECT_EQ(copy->getType(), form.type);
        EXPECT_EQ(copy->getName(), form.layout);
        // An ASSERT, because memcmp below reads this many bytes from both buffers and must not run
        // past a shorter copy.
        ASSERT_EQ(copy->getBufferSize(), channel->getBufferSize());
        // Different addresses with equal contents show that the duplicate has its own pixels. The
        // clears and resizes further down would otherwise reach both channels.
        EXPECT_NE(copy->getBuffer(), channel->getBuffer());
        EXPECT_EQ(0, std::memcmp(copy->getBuffer(), channel->getBuffer(), channel->getBufferSize()));

        // 3 x 10 needs exactly as many bytes as 10 x 3, so a check on the byte count alone would
        // wrongly keep the old pixels. Width and height have to be compared separately.
        channel->setSize(3, 10);   // a new size starts from zeros
        EXPECT_TRUE(allZero(*channel));
        channel->set(0, 0, &colour);
        channel->clear();
        EXPECT_TRUE(allZero(*channel));

        // A negative dimension gives an empty channel, and the buffer from the previous size is
        // not kept.
        channel->setSize(-4, 2);
        EXPECT_EQ(channel->getBufferSize(), 0u);
    }
}

TEST(Channel, BufferThatCannotBeMadeIsLoggedAndLeavesTheChannelEmpty) {
    CIBitmapChannel4f channel;
    // Starts with a real buffer, so the null pointer expected below shows that a failed resize
    // drops the old pixels too.
    channel.setSize(2, 2);
    // The request is about 4.6e18 pixels of 16 bytes, or 7.4e19 bytes, which is more than a 64-bit
    // size can hold (about 1.8e19). A wrapped product could look like a small, valid size, so
    // failure has to be detected despite the overflow.
    const testsupport::Captured out = testsupport::captureOutput([&] { channel.setSize(2147483647, 2147483647); });
    EXPECT_EQ(out.out, "[Bitmap] Cannot allocate a channel of 2147483647 x 2147483647 pixels\n");
    EXPECT_EQ(channel.getBuffer(), nullptr);
    EXPECT_EQ(channel.getBufferSize(), 0u);
}

TEST(Channel, OutsideCoordinatesChangeNothing) {
    for (const ChannelForm& form : forms()) {
        SCOPED_TRACE(form.name);
        std::unique_ptr<CIBitmapChannel> channel(form.make());
        channel->setSize(4, 3);
        CIColor4f colour(1, 1, 1, 1);
        // Both axes are tested just outside each edge. In a 4 x 3 channel (4, 0) would have linear
        // index 4, which is really pixel (0, 1), so x and y need their own range checks. The
        // extreme x values would also overflow int arithmetic such as 1 * 4 + 2147483647. The
        // smallest int is written as a subtraction because 2147483648 does not fit in an int.
        const int points[][2] = {{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {4, 3}, {-2147483647 - 1, 1}, {2147483647, 1}};
        for (const auto& p : points) {
            channel->set(p[0], p[1], &colour);
            channel->blend(p[0], p[1], &colour, CIBlendModes::Add, 1.0f);
            // Starts from recognisable values, so that a get which zeroes or fills the colour on a
            // miss is noticed.
            CIColor4f untouched(0.1f, 0.2f, 0.3f, 0.4f);
            channel->get(p[0], p[1], &untouched);
            EXPECT_EQ(untouched.getChannel(0), 0.1f);
            EXPECT_EQ(untouched.getChannel(3), 0.4f);
            // No form has two components, and a successful get resizes a multi colour to the
            // channel's count, so a count still at 2 shows that nothing was read.
            CIMultiColorf multi(2);
            channel->get(p[0], p[1], &multi);
            EXPECT_EQ(multi.getChannelCount(), 2);
        }
        EXPECT_TRUE(allZero(*channel));
        // The coordinates are valid here, so the null colour is what has to be handled; the calls
        // pass by returning normally. The casts name the component type, which a bare nullptr
        // cannot do.
        channel->set(0, 0, static_cast<CIColorBase<float>*>(nullptr));
        channel->get(0, 0, static_cast<CIMultiColorub*>(nullptr));
    }
}

TEST(Channel, StoringFloatsIntoBytesRoundsAndClamps) {
    struct Case {
        float value;
        int expected;
    };
    // Scaling by 255 is followed by rounding to nearest: 0.999 gives 254.745 and so 255, 0.998
    // gives 254.49 and so 254, and 0.5 gives 127.5 and so 128. Converting NaN or an out-of-range
    // value to an integer is undefined in C++, so those inputs must be dealt with before the cast.
    const Case cases[] = {
        {0.999f, 255}, {0.998f, 254}, {0.5f, 128}, {-0.1f, 0}, {1.5f, 255}, {0.0f, 0},
        {1e30f, 255},  {-1e30f, 0},   {std::numeric_limits<float>::quiet_NaN(), 0},
        {HUGE_VALF, 255}, {-HUGE_VALF, 0},
    };
    CIBitmapChannel4ub rgba;
    CIBitmapChannel1ub single;
    rgba.setSize(1, 1);
    single.setSize(1, 1);
    for (const Case& c : cases) {
        CIColor4f f(c.value, c.value, c.value, c.value);
        rgba.set(0, 0, &f);
        single.set(0, 0, &f);
        EXPECT_EQ(rgba.getData()[0].c[3], c.expected) << c.value;
        EXPECT_EQ(single.getData()[0], c.expected) << c.value;
        // Repeats the store from a double colour, which must round and clamp just as the float one
        // does.
        CIColor4d d(c.value, c.value, c.value, c.value);
        rgba.set(0, 0, &d);
        EXPECT_EQ(rgba.getData()[0].c[0], c.expected) << c.value;
        EXPECT_EQ(CIBitmapChannel4f::convertToByte(c.value), c.expected) << c.value;
        EXPECT_EQ(CIBitmapChannel1h::convertToByte(CIHalf(c.value)), c.expected) << c.value;
    }
    // 1e300 is beyond the largest float, about 3.4e38, a range that the table above cannot reach.
    EXPECT_EQ(CIBitmapChannel1ub::number(1e300), 255);
    EXPECT_EQ(CIBitmapChannel3ub::number(-1e300), 0);
    EXPECT_EQ(CIBitmapChannel3ub::number(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(Channel, ComponentTypesConvertOnStoreAndRead) {
    CIBitmapChannel4h half;
    half.setSize(1, 1);
    CIColor4ub bytes(255, 0, 128, 51);
    half.set(0, 0, &bytes);
    EXPECT_EQ(half.getData()[0].c[0].getBits(), 0x3C00);   // byte 255 is the half 1.0
    CIColor4ub readBack;
    half.get(0, 0, &readBack);
    EXPECT_EQ(readBack.getChannel(0), 255);
    // 128 / 255 is about 0.50196, stored as the half 1028 / 2048; times 255 that is 127.998, which
    // rounds back to 128. Halves between 0.5 and 1 are 1 / 2048 apart, finer than the byte step of
    // 1 / 255.
    EXPECT_EQ(readBack.getChannel(2), 128);
    EXPECT_EQ(readBack.getChannel(3), 51);
    EXPECT_EQ(CIBitmapChannel3h::convertFromByte(51).getBits(), CIHalf(51.0f / 255.0f).getBits());

    CIBitmapChannel4ub byteChannel;
    byteChannel.setSize(1, 1);
    CIColor4h halves(CIHalf(1.0f), CIHalf(0.5f), CIHalf(0.0f), CIHalf(0.25f));
    byteChannel.set(0, 0, &halves);
    CIColor4d asDouble;
    byteChannel.get(0, 0, &asDouble);
    EXPECT_EQ(asDouble.getChannel(0), 1.0);
    // Reading returns the stored byte, not the original value: 0.5 became 127.5, rounded to 128,
    // so 128 / 255 comes back. Likewise 0.25 became 63.75, then 64.
    EXPECT_EQ(asDouble.getChannel(1), 128 / 255.0);
    EXPECT_EQ(asDouble.getChannel(3), 64 / 255.0);
    CIColor4h halfBack;
    byteChannel.get(0, 0, &halfBack);
    EXPECT_EQ(halfBack.getChannel(1).getBits(), CIHalf(128 / 255.0f).getBits());

    CIBitmapChannel3f floats;
    floats.setSize(1, 1);
    CIColor3ub source(51, 102, 255);
    floats.set(0, 0, &source);
    EXPECT_EQ(floats.getData()[0].c[0], 51 / 255.0f);
    CIColor3ub byteBack;
    floats.get(0, 0, &byteBack);
    EXPECT_EQ(byteBack.getChannel(0), 51);
    EXPECT_EQ(byteBack.getChannel(1), 102);
    CIColor3d wide(0.1, 0.2, 0.3);
    floats.set(0, 0, &wide);
    CIColor3h narrowed;
    floats.get(0, 0, &narrowed);
    // The double is narrowed to float on storing, and the half read back is made from that float.
    EXPECT_EQ(floats.getData()[0].c[2], 0.3f);
    EXPECT_EQ(narrowed.getChannel(2).getBits(), CIHalf(0.3f).getBits());
}

TEST(Channel, ComponentCountsOfColourAndChannel) {
    CIBitmapChannel3ub rgb;
    rgb.setSize(2, 1);
    CIColor4f rgba(0.2f, 0.4f, 0.6f, 0.8f);
    // The channel has room for three components, so the fourth is dropped. Written anyway, 0.8
    // would land as byte 204 in the first component of the next pixel.
    rgb.set(0, 0, &rgba);
    EXPECT_EQ(rgb.getData()[0].c[2], 153);
    EXPECT_EQ(rgb.getData()[1].c[0], 0);   // the neighbour stays untouched
    CIColor4f kept(0, 0, 0, 0.5f);
    rgb.get(0, 0, &kept);
    EXPECT_EQ(kept.getChannel(3), 0.5f);   // the colour keeps its extra component

    CIBitmapChannel4ub four;
    four.setSize(1, 1);
    CIColor4ub opaque(1, 2, 3, 250);
    four.set(0, 0, &opaque);
    CIColor3ub three(9, 8, 7);
    four.set(0, 0, &three);
    // Adds the colour to the pixel just stored, so component 0 becomes 9 + 9 = 18. A colour
    // without a fourth component must leave alpha alone in blend as well as in set.
    four.blend(0, 0, &three, CIBlendModes::Add, 1.0f);
    EXPECT_EQ(four.getData()[0].c[0], 18);
    EXPECT_EQ(four.getData()[0].c[3], 250);   // alpha as it was

    CIMultiColorf multi(1);
    four.get(0, 0, &multi);
    // Reading into a multi colour resizes it to the channel's count, growing from 1 to 4 here and
    // shrinking from 7 to 3 below. The ASSERT guards the access to component 3.
    ASSERT_EQ(multi.getChannelCount(), 4);
    EXPECT_EQ(multi.getChannel(3), 250 / 255.0f);
    CIMultiColorh multiHalf(7);
    rgb.get(0, 0, &multiHalf);
    EXPECT_EQ(multiHalf.getChannelCount(), 3);

    CIBitmapChannel1ub single;
    single.setSize(1, 1);
    // Just the 51 is stored. The differing 200s would show up if the components were averaged,
    // which would give about 150.
    CIColor3ub grey(51, 200, 200);
    single.set(0, 0, &grey);
    CIColor4f spread;
    single.get(0, 0, &spread);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(spread.getChannel(i), 0.2f);
    // A fixed-size colour has the single value spread over its components, whereas a multi colour
    // shrinks to one component.
    CIMultiColord one(4);
    single.get(0, 0, &one);
    ASSERT_EQ(one.getChannelCount(), 1);
    EXPECT_EQ(one.getChannel(0), 51 / 255.0);
    CIMultiColorub empty(0);
    single.set(0, 0, &empty);   // no component to read
    single.blend(0, 0, &empty, CIBlendModes::Replace, 1.0f);
    EXPECT_EQ(single.getData()[0], 51);

    // Every single-component form stores component 0 and spreads it on reading.
    for (const ChannelForm& form : forms()) {
        if (form.components != 1)
            continue;
        SCOPED_TRACE(form.name);
        std::unique_ptr<CIBitmapChannel> plane(form.make());
        plane->setSize(2, 1);
        CIColor4ub source(51, 9, 9, 9);
        plane->set(1, 0, &source);
        CIColor4ub read(0, 0, 0, 0);
        plane->get(1, 0, &read);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(read.getChannel(i), 51) << i;
        CIMultiColorub multiRead(3);
        plane->get(1, 0, &multiRead);
        ASSERT_EQ(multiRead.getChannelCount(), 1);
        EXPECT_EQ(multiRead.getChannel(0), 51);
        plane->get(0, 0, &read);   // the neighbour stayed zero
        EXPECT_EQ(read.getChannel(3), 0);
    }
}

TEST(Blend, ByteModes) {
    struct Case {
        // Kept as an int so that the table can also hold values outside the enum, such as 7 and
        // -1, which must leave the destination unchanged.
        int mode;
        int d, s;
        float alpha;
        int expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Blending truncates where storing rounds: Mix from 0 to 255 at 0.5 is 127.5 and gives 127.
    // Multiply moves from d towards d * s / 255 by alpha, so d 100 with s 0 at 0.5 gives 50, and d
    // 200 with s 100 at a clamped alpha of 1 gives 78. Replace and Add ignore alpha, which is why
    // 100 + 100 at alpha 0 is still 200.
    const Case cases[] = {
        {CIBlendModes::Replace, 10, 200, 0.0f, 200},
        {CIBlendModes::Mix, 0, 255, 0.5f, 127},
        {CIBlendModes::Mix, 0, 255, 1.0f, 255},
        {CIBlendModes::Mix, 77, 255, 0.0f, 77},
        // Alpha is clamped to 0..1 (NaN counts as 0) and results saturate.
        {CIBlendModes::Mix, 0, 255, 1.5f, 255},
        {CIBlendModes::Mix, 0, 255, 2.0f, 255},
        {CIBlendModes::Mix, 200, 0, 1.5f, 0},
        {CIBlendModes::Mix, 100, 255, -1.0f, 100},
        {CIBlendModes::Mix, 0, 255, nan, 0},
        {CIBlendModes::Mix, 40, 255, nan, 40},
        {CIBlendModes::Mix, 0, 255, 1e30f, 255},
        {CIBlendModes::Mix, 255, 0, 1e30f, 0},
        {CIBlendModes::Mix, 255, 0, -1e30f, 255},
        {CIBlendModes::Multiply, 255, 128, 1.0f, 128},
        {CIBlendModes::Multiply, 100, 0, 0.5f, 50},
        {CIBlendModes::Multiply, 200, 200, 1.0f, 156},  // 40000 / 255 truncated
        {CIBlendModes::Multiply, 200, 100, 3.0f, 78},
        {CIBlendModes::Multiply, 200, 100, -3.0f, 200},
        {CIBlendModes::Add, 200, 100, 1.0f, 255},
        {CIBlendModes::Add, 255, 255, 1.0f, 255},
        {CIBlendModes::Add, 100, 100, 0.0f, 200},
        {CIBlendModes::Add, 0, 255, 1.0f, 255},
        {7, 33, 200, 1.0f, 33},
        {-1, 33, 200, 1.0f, 33},
    };
    for (const Case& c : cases) {
        // blendByte changes its first argument in place, so every case needs a fresh destination.
        unsigned char d = static_cast<unsigned char>(c.d);
        CIBlendModes::blendByte(d, static_cast<unsigned char>(c.s), static_cast<CIBlendModes::Mode>(c.mode), c.alpha);
        EXPECT_EQ(d, c.expected) << "mode " << c.mode << " d " << c.d << " s " << c.s << " a " << c.alpha;
    }
}

TEST(Blend, FloatAndHalfModes) {
    struct Case {
        int mode;
        float d, s, alpha, expected;
    };
    // The inputs and results are exact in both float and half, so one table with exact comparison
    // serves both. Mix from 1 to 0 at 0.25 gives 0.75; Multiply of 0.5 by 0 at 0.5 stops halfway,
    // at 0.25. Unlike the byte modes, results above 1 are kept.
    const Case cases[] = {
        {CIBlendModes::Replace, 0.5f, 2.0f, 0.0f, 2.0f},
        {CIBlendModes::Mix, 0.0f, 1.0f, 0.25f, 0.25f},
        {CIBlendModes::Mix, 1.0f, 0.0f, 0.25f, 0.75f},
        {CIBlendModes::Multiply, 0.5f, 0.5f, 1.0f, 0.25f},
        {CIBlendModes::Multiply, 0.5f, 0.0f, 0.5f, 0.25f},
        {CIBlendModes::Add, 0.75f, 0.75f, 0.0f, 1.5f},   // no clamping
        {9, 0.5f, 1.0f, 1.0f, 0.5f},
    };
    for (const Case& c : cases) {
        const CIBlendModes::Mode mode = static_cast<CIBlendModes::Mode>(c.mode);
        float d = c.d;
        CIBlendModes::blendFloat(d, c.s, mode, c.alpha);
        EXPECT_EQ(d, c.expected) << "mode " << c.mode;
        CIHalf h(c.d);
        CIBlendModes::blendHalf(h, CIHalf(c.s), mode, c.alpha);
        EXPECT_EQ(static_cast<float>(h), c.expected) << "mode " << c.mode;
    }
}

TEST(Blend, ChannelsBlendInTheirStoredType) {
    CIBitmapChannel4ub bytes;
    CIBitmapChannel3h halves;
    CIBitmapChannel1f floats;
    bytes.setSize(1, 1);
    halves.setSize(1, 1);
    floats.setSize(1, 1);
    CIColor4f start(0.0f, 1.0f, 0.5f, 1.0f);
    bytes.set(0, 0, &start);
    halves.set(0, 0, &start);
    floats.set(0, 0, &start);

    CIColor4f source(1.0f, 0.0f, 0.5f, 0.0f);
    bytes.blend(0, 0, &source, CIBlendModes::Mix, 0.5f);
    halves.blend(0, 0, &source, CIBlendModes::Mix, 0.5f);
    floats.blend(0, 0, &source, CIBlendModes::Mix, 0.5f);
    const CIColorChannels4ub& b = bytes.getData()[0];
    // The source is turned into bytes before blending: 0 and 255 mix to 127.5, truncated to 127.
    // Mixing in float and storing 0.5 afterwards would have rounded to 128. Component 2 is 128 on
    // both sides and so does not move.
    EXPECT_EQ(b.c[0], 127);
    EXPECT_EQ(b.c[1], 127);
    EXPECT_EQ(b.c[2], 128);
    EXPECT_EQ(b.c[3], 127);
    EXPECT_EQ(static_cast<float>(halves.getData()[0].c[0]), 0.5f);
    EXPECT_EQ(static_cast<float>(halves.getData()[0].c[1]), 0.5f);
    // The single-component channel blends component 0 alone: halfway from 0 to 1.
    EXPECT_EQ(floats.getData()[0], 0.5f);

    CIColor3ub add(10, 20, 30);
    bytes.blend(0, 0, &add, CIBlendModes::Add, 1.0f);
    // 128 + 30 = 158. The unknown mode below must leave this value as it is.
    EXPECT_EQ(bytes.getData()[0].c[2], 158);
    bytes.blend(0, 0, &add, static_cast<CIBlendModes::Mode>(7), 1.0f);
    EXPECT_EQ(bytes.getData()[0].c[2], 158);

    // White at alpha 1.5 onto black is white; adding past 255 stays at 255.
    CIBitmapChannel1ub black;
    black.setSize(2, 1);
    black.clear();
    CIColor4f white(1.0f, 1.0f, 1.0f, 1.0f);
    black.blend(0, 0, &white, CIBlendModes::Mix, 1.5f);
    black.blend(1, 0, &white, CIBlendModes::Add, 1.0f);
    // The second Add starts from 255, so the sum is 510; wrapping to a byte would leave 254
    // instead of 255.
    black.blend(1, 0, &white, CIBlendModes::Add, 1.0f);
    EXPECT_EQ(black.getData()[0], 255);
    EXPECT_EQ(black.getData()[1], 255);
}
