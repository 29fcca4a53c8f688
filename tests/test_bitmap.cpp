// Bitmaps: channels, drawing, clipping, sampling, resizing and the file entry points.
#include <gtest/gtest.h>

#include "ciBitmap.h"
#include "ciGradient.h"
#include "ciPlatform.h"
#include "testSupport.h"

#include <memory>
#include <string>
#include <vector>

using namespace core;

namespace {

// A w x h bitmap with the given channels, all zero.
std::unique_ptr<CIBitmap> bitmapOf(std::initializer_list<CIBitmapChannel*> channels, int w, int h) {
    // The channels go in before setSize, so that one call gives all of them their buffers, and
    // clear then zeroes those buffers. The bitmap takes over the raw channel pointers, so callers
    // pass fresh ones from new and don't delete them.
    std::unique_ptr<CIBitmap> b(new CIBitmap());
    for (CIBitmapChannel* c : channels) b->addChannel(c);
    b->setSize(w, h);
    b->clear();
    return b;
}

// A w x h single-byte bitmap, all zero.
std::unique_ptr<CIBitmap> grayBitmap(int w, int h) {
    return bitmapOf({new CIBitmapChannel1ub()}, w, h);
}

// Reads the buffer as tightly packed rows of one byte per pixel: in a bitmap 5 wide, (1, 1) is
// byte 6. It checks no bounds and ignores the component count, so it suits single-byte channels
// and positions inside the bitmap.
unsigned char byteAt(const CIBitmap& b, int x, int y, int channel = 0) {
    const CIBitmapChannel* c = b.getChannel(channel);
    return static_cast<const unsigned char*>(c->getBuffer())[y * b.getWidth() + x];
}

// Rows of the main single-byte channel: '.' for 0, else the value as a digit (or '#').
std::string picture(const CIBitmap& b) {
    std::string s;
    for (int y = 0; y < b.getHeight(); ++y) {
        for (int x = 0; x < b.getWidth(); ++x) {
            const int v = byteAt(b, x, y);
            // Under Add a digit shows how often a pixel was blended: a pixel hit twice by `one`
            // prints as 2 instead of 1. Values from 10 up share '#', so exact large values are
            // checked through byteAt.
            s += v == 0 ? '.' : (v < 10 ? static_cast<char>('0' + v) : '#');
        }
        s += '\n';
    }
    return s;
}

// Keeps the order of the list, which is the order in which the drawing calls connect the points
// and in which a clip polygon runs.
CIArray<CIPoint<int> > points(std::initializer_list<CIPoint<int> > list) {
    CIArray<CIPoint<int> > a;
    for (const CIPoint<int>& p : list) a.append(p);
    return a;
}

// The smallest non-zero byte value. Replace leaves a 1 in each pixel it reaches and Add counts the
// blends, which is what makes the expected pictures readable.
CIColor4ub one(1, 1, 1, 1);

// The default tolerance suits float channels and values read straight from bytes. Callers that sum
// many weights or read half floats pass a wider one.
void expectColor(const CIColor4f& c, float r, float g, float b, float a, float eps = 1e-5f) {
    EXPECT_NEAR(c.getChannel(0), r, eps);
    EXPECT_NEAR(c.getChannel(1), g, eps);
    EXPECT_NEAR(c.getChannel(2), b, eps);
    EXPECT_NEAR(c.getChannel(3), a, eps);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Channels and size

TEST(BitmapChannels, BitmapWithoutChannelsIsSafeEverywhere) {
    CIBitmap b;
    EXPECT_EQ(b.getWidth(), 0);
    EXPECT_EQ(b.getHeight(), 0);
    EXPECT_FALSE(b.hasChannels());
    EXPECT_EQ(b.getMainChannel(), nullptr);
    EXPECT_EQ(b.getChannel(-1), nullptr);
    expectColor(b.asColor4f(0, 0), 0, 0, 0, 0);
    expectColor(b.atUVNearest(0.5f, 0.5f), 0, 0, 0, 0);
    expectColor(b.atUVLinear(0.5f, 0.5f), 0, 0, 0, 0);
    expectColor(b.atUVBicubic(0.5f, 0.5f, nullptr), 0, 0, 0, 0);
    // The size is kept even with no channel to hold pixels, and resize must then change the
    // dimensions without having anything to filter.
    b.setSize(3, 2);
    b.fillRect(CIRect(0, 0, 2, 1), &one, CIBlendModes::Replace, 1.0f);
    b.resize(6, 4);
    EXPECT_EQ(b.getWidth(), 6);
    EXPECT_EQ(b.getHeight(), 4);
    // The saver has nothing to write: a clean false and the failure line.
    testsupport::TempDir dir;
    // Starts as true so that the false checked below can only have come from saveToFile.
    bool saved = true;
    testsupport::Captured out = testsupport::captureOutput([&] { saved = b.saveToFile(String(dir.file("x.tga").c_str())); });
    EXPECT_FALSE(saved);
    EXPECT_EQ(out.out, "No BitmapIO Plugin found for file: '" + dir.file("x.tga") + "'\n");
    // The save line names the path as given, not the resolved one.
    out = testsupport::captureOutput([&] { saved = b.saveToFile(String("./x.unknown")); });
    EXPECT_FALSE(saved);
    EXPECT_EQ(out.out, "No BitmapIO Plugin found for file: './x.unknown'\n");
}

TEST(BitmapChannels, NewChannelByTypeAndName) {
    struct Case {
        int type, name;
        int components;
    };
    // Names 0, 1 and 2 stand for 4, 3 and 1 components, and the same mapping must hold for each
    // type listed.
    const Case cases[] = {{0, 0, 4}, {0, 1, 3}, {0, 2, 1}, {2, 0, 4}, {2, 1, 3}, {2, 2, 1}, {3, 0, 4}, {3, 1, 3}, {3, 2, 1}};
    for (const Case& c : cases) {
        // getNewChannel hands ownership to the caller, so each result goes into a unique_ptr. A
        // new channel has no buffer until it is sized or added to a bitmap that has a size.
        std::unique_ptr<CIBitmapChannel> ch(
            CIBitmap::getNewChannel(static_cast<CIBitmapChannel::Type>(c.type), static_cast<CIBitmapChannel::Name>(c.name)));
        ASSERT_NE(ch, nullptr) << c.type << "/" << c.name;
        EXPECT_EQ(ch->getType(), c.type);
        EXPECT_EQ(ch->getName(), c.name);
        EXPECT_EQ(ch->getComponentCount(), c.components);
        EXPECT_EQ(ch->getBufferSize(), 0u);
        // The overload that takes a component count must settle on the same layout as the one that
        // takes a name: a count of 3 gives the channel named 1.
        std::unique_ptr<CIBitmapChannel> byCount(CIBitmap::getNewChannel(static_cast<CIBitmapChannel::Type>(c.type), c.components));
        ASSERT_NE(byCount, nullptr);
        EXPECT_EQ(byCount->getName(), c.name);
    }
    EXPECT_EQ(CIBitmap::getNewChannel(CIBitmapChannel::Double, CIBitmapChannel::RGBA), nullptr);
    EXPECT_EQ(CIBitmap::getNewChannel(static_cast<CIBitmapChannel::Type>(7), CIBitmapChannel::RGB), nullptr);
    // No layout has two components, so the count is refused with null and not rounded to a
    // neighbouring one.
    EXPECT_EQ(CIBitmap::getNewChannel(CIBitmapChannel::UnsignedByte, 2), nullptr);

    CIBitmap b;
    // A type that getNewChannel can't make must not leave a null entry in the list, so the count
    // stays at 0.
    EXPECT_EQ(b.addChannel(CIBitmapChannel::Double, 4), nullptr);
    EXPECT_EQ(b.getChannelCount(), 0);
    EXPECT_NE(b.addChannel(CIBitmapChannel::Half, CIBitmapChannel::RGB), nullptr);
    EXPECT_EQ(b.getChannelCount(), 1);
}

TEST(BitmapChannels, SetSizeKeepsOrClearsAndLateChannelsTakeTheSize) {
    std::unique_ptr<CIBitmap> b = grayBitmap(3, 2);
    b->setPixel(1, 1, &one, CIBlendModes::Replace, 1.0f);
    // Asking for the current size must leave the pixels alone. The change to 2 x 2 below gives
    // zeroed buffers instead: the 1 at (1, 1) would still be inside the new size, yet it is gone.
    b->setSize(3, 2);
    EXPECT_EQ(byteAt(*b, 1, 1), 1);
    b->setSize(2, 2);
    EXPECT_EQ(picture(*b), "..\n..\n");
    EXPECT_EQ(b->getMainChannel()->getBufferSize(), 4u);

    // A channel added afterwards takes the bitmap's size, so drawing reaches it.
    CIBitmapChannel* late = b->addChannel(new CIBitmapChannel4ub());
    ASSERT_EQ(late->getBufferSize(), 2u * 2u * 4u);
    ASSERT_NE(late->getBuffer(), nullptr);
    b->setSize(2, 2);
    // The rectangle's right and bottom edges are inclusive, so this covers all four pixels: 4
    // bytes in the first channel and 4 x 4 = 16 in the late one.
    b->fillRect(CIRect(0, 0, 1, 1), &one, CIBlendModes::Replace, 1.0f);
    EXPECT_EQ(picture(*b), "11\n11\n");
    const unsigned char* rgba = static_cast<const unsigned char*>(late->getBuffer());
    for (int i = 0; i < 16; ++i) EXPECT_EQ(rgba[i], 1) << i;
    b->setSize(1, 1);
    EXPECT_EQ(late->getBufferSize(), 4u);
    // Adding the same channel twice lists it once.
    EXPECT_EQ(b->addChannel(late), late);
    EXPECT_EQ(b->getChannelCount(), 2);

    // A bitmap without a size leaves a pre-sized channel as it is.
    CIBitmap empty;
    CIBitmapChannel1f* sized = new CIBitmapChannel1f();
    // Three pixels of one 4-byte float make the 12 bytes expected below. Adding the channel to a
    // bitmap of size 0 x 0 must not shrink it to that size.
    sized->setSize(3, 1);
    empty.addChannel(sized);
    EXPECT_EQ(sized->getBufferSize(), 12u);
}

TEST(BitmapChannels, SetChannelOwnsAndSizesTheReplacement) {
    // The channel it replaces is deleted (LeakSanitizer reports it otherwise); the new one
    // takes the bitmap's size.
    std::unique_ptr<CIBitmap> b = bitmapOf({new CIBitmapChannel4ub(), new CIBitmapChannel1ub()}, 256, 256);
    // Repeated so that each pass after the first replaces a channel that setChannel itself
    // installed. Each new one must come out with 256 x 256 x 4 = 262144 bytes.
    for (int swap = 0; swap < 4; ++swap) {
        CIBitmapChannel* next = new CIBitmapChannel4ub();
        EXPECT_EQ(b->setChannel(0, next), next);
        EXPECT_EQ(next->getBufferSize(), 256u * 256u * 4u);
    }
    // Setting the channel that is already there keeps it.
    CIBitmapChannel* main = b->getMainChannel();
    // Deleting the old entry before comparing it with the new one would free the very channel
    // being kept, so the buffer size is read afterwards as well.
    EXPECT_EQ(b->setChannel(0, main), main);
    EXPECT_EQ(b->getMainChannel()->getBufferSize(), 256u * 256u * 4u);
    // A channel listed at another entry is refused: it would be owned twice.
    EXPECT_EQ(b->setChannel(0, b->getChannel(1)), nullptr);
    EXPECT_EQ(b->getMainChannel(), main);
}

// ---------------------------------------------------------------------------------------
// Drawing

TEST(BitmapDrawing, LinesFollowTheRasterizer) {
    // At an exact half step the line stays on the row it is on. From (0, 0) to (4, 2) the height
    // at x = 1 is 0.5 and row 0 is kept; coming back from (4, 2) the same tie keeps row 1.
    // Direction therefore matters, and clipping must not swap the ends.
    struct Case {
        CIPoint<int> from, to;
        const char* expected;
    };
    const Case cases[] = {
        {{0, 0}, {4, 2}, "11...\n..11.\n....1\n"},
        // The way back takes the other pixel at each half step.
        {{4, 2}, {0, 0}, "1....\n.11..\n...11\n"},
        {{2, 1}, {2, 1}, ".....\n..1..\n.....\n"},
        {{0, 2}, {4, 2}, ".....\n.....\n11111\n"},
        {{1, 0}, {1, 2}, ".1...\n.1...\n.1...\n"},
        // Leaves the bitmap on both sides: only the pixels inside are drawn.
        {{-3, 1}, {9, 1}, ".....\n11111\n.....\n"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CIBitmap> b = grayBitmap(5, 3);
        b->drawLine(c.from, c.to, &one, CIBlendModes::Replace, 1.0f);
        EXPECT_EQ(picture(*b), c.expected) << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y;
    }
    // Lines of any length are clipped before they are stepped; far ends beyond 2^29 and
    // deltas beyond the int range still draw what crosses the bitmap.
    const Case far[] = {
        {{-100000000, 1}, {100000000, 1}, ".....\n11111\n.....\n"},
        {{-2000000000, 2}, {2000000000, 2}, ".....\n.....\n11111\n"},
        {{2147483647, 0}, {-2147483647 - 1, 0}, "11111\n.....\n.....\n"},
        {{3, -2147483647 - 1}, {3, 2147483647}, "...1.\n...1.\n...1.\n"},
        {{-1000000000, -1000000000}, {1000000000, 1000000000}, "1....\n.1...\n..1..\n"},
        {{-1000000000, -999999999}, {1000000000, 1000000001}, ".....\n1....\n.1...\n"},
        {{-2000000000, 5}, {2000000000, 5}, ".....\n.....\n.....\n"},
    };
    for (const Case& c : far) {
        std::unique_ptr<CIBitmap> b = grayBitmap(5, 3);
        // Add instead of Replace, so a pixel stepped twice by the clipped walk would show as 2. In
        // the last diagonal case y is x + 1 throughout, so the line enters at (0, 1) and leaves
        // after (1, 2).
        b->drawLine(c.from, c.to, &one, CIBlendModes::Add, 1.0f);
        EXPECT_EQ(picture(*b), c.expected) << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y;
    }

    // Clipped lines set exactly the rasterizer's points that fall inside, each once.
    const int w = 7, h = 5;
    // A fixed seed makes the 400 lines the same on each run, so a failure can be repeated.
    uint32_t state = 99;
    auto coordinate = [&state]() {
        // Unsigned arithmetic wraps around by definition. The low 8 bits are dropped because they
        // repeat with short periods in a generator of this kind, and the remainder of 81 minus 40
        // gives coordinates from -40 to 40, mostly outside the 7 x 5 bitmap.
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % 81) - 40;
    };
    for (int i = 0; i < 400; ++i) {
        const CIPoint<int> from(coordinate(), coordinate()), to(coordinate(), coordinate());
        std::string expected(static_cast<size_t>(w * h), 0);
        // The rasterizer walks the whole unclipped line, end point included, and the loop below
        // counts its visits to each inside pixel. drawLine must give the same counts after
        // clipping, which fails if clipping restarts the stepping with a different rounding state.
        CILineRasterizer line(from, to, true);
        CIPoint<int> p;
        while (line.next(p))
            if (p.x >= 0 && p.y >= 0 && p.x < w && p.y < h) ++expected[static_cast<size_t>(p.y * w + p.x)];
        std::unique_ptr<CIBitmap> b = grayBitmap(w, h);
        b->drawLine(from, to, &one, CIBlendModes::Add, 1.0f);
        // Built from a pointer and a length, since the buffer holds zero bytes that would
        // otherwise end the string early.
        std::string got(static_cast<const char*>(b->getMainChannel()->getBuffer()), static_cast<size_t>(w * h));
        ASSERT_EQ(got, expected) << from.x << "," << from.y << " -> " << to.x << "," << to.y;
    }

    // Without the end point.
    CILineRasterizer r(CIPoint<int>(0, 0), CIPoint<int>(3, 0), false);
    CIPoint<int> p;
    int n = 0;
    while (r.next(p)) ++n;
    // (0, 0), (1, 0) and (2, 0) are given and (3, 0) is left out. This form lets connected
    // segments share a vertex without visiting it twice.
    EXPECT_EQ(n, 3);
}

TEST(BitmapDrawing, RectOutlineBlendsEveryPixelOnce) {
    // Mix 0.5 white on black: every outline pixel 127, corners included.
    std::unique_ptr<CIBitmap> b = grayBitmap(5, 5);
    CIColor4f white(1, 1, 1, 1);
    // Half of 255 is 127.5, which Mix stores as 127. A corner blended a second time, as part of
    // both a row and a column, would rise to about 191.
    b->drawRect(CIRect(1, 1, 3, 3), &white, CIBlendModes::Mix, 0.5f);
    const int expected[5][5] = {{0, 0, 0, 0, 0}, {0, 127, 127, 127, 0}, {0, 127, 0, 127, 0}, {0, 127, 127, 127, 0}, {0, 0, 0, 0, 0}};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(byteAt(*b, x, y), expected[y][x]) << x << "," << y;

    // Degenerate, inverted and clipped rectangles, drawn with Add so a twice-blended pixel shows as 2.
    struct Case {
        CIRect rect;
        const char* expected;
    };
    const Case cases[] = {
        {CIRect(1, 1, 1, 1), ".....\n.1...\n.....\n"},
        {CIRect(0, 1, 4, 1), ".....\n11111\n.....\n"},
        {CIRect(2, 0, 2, 2), "..1..\n..1..\n..1..\n"},
        {CIRect(0, 0, 1, 1), "11...\n11...\n.....\n"},
        {CIRect(-1, -1, 5, 3), ".....\n.....\n.....\n"},
        {CIRect(-1, 0, 5, 2), "11111\n.....\n11111\n"},
        {CIRect(3, 0, 1, 2), ".1.1.\n.1.1.\n.1.1.\n"},  // right of left: the two columns only
        {CIRect(1, 2, 3, 0), ".111.\n.....\n.111.\n"},  // bottom above top: the two rows only
        {CIRect(-2000000000, 1, 2000000000, 1), ".....\n11111\n.....\n"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CIBitmap> g = grayBitmap(5, 3);
        // For a single point all four sides fall on one pixel, and for a flat rectangle two sides
        // coincide, so the outline has to skip repeats. Sides outside the bitmap are dropped
        // rather than moved to its border: with left -1 and right 5 both columns vanish and only
        // the two rows remain.
        g->drawRect(c.rect, &one, CIBlendModes::Add, 1.0f);
        EXPECT_EQ(picture(*g), c.expected) << c.rect.left << "," << c.rect.top << "," << c.rect.right << "," << c.rect.bottom;
    }
}

TEST(BitmapDrawing, FillRectIsInclusiveAndClippedToTheBitmap) {
    std::unique_ptr<CIBitmap> b = grayBitmap(4, 3);
    // Right and bottom belong to the rectangle: columns 1 to 2 on row 1 give two pixels, and equal
    // top and bottom still give one row.
    b->fillRect(CIRect(1, 1, 2, 1), &one, CIBlendModes::Replace, 1.0f);
    EXPECT_EQ(picture(*b), "....\n.11.\n....\n");
    // A huge rectangle only costs the bitmap's own pixels.
    CIColor4f half(0.5f, 0.5f, 0.5f, 0.5f);
    // The width here is 4000000000, more than an int holds, so the edges must be clipped to the
    // bitmap before any width is computed. Replace rounds 0.5 x 255 = 127.5 up to 128, whereas Mix
    // ends at 127.
    b->fillRect(CIRect(-2000000000, -2000000000, 2000000000, 2000000000), &half, CIBlendModes::Replace, 1.0f);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(byteAt(*b, x, y), 128);
}

TEST(BitmapDrawing, PolylinesAndPolygons) {
    std::unique_ptr<CIBitmap> b = grayBitmap(5, 5);
    // The list gives two edges; drawPolygon adds the third, the diagonal from (4, 4) back to (0,
    // 0).
    b->drawPolygon(points({{0, 0}, {4, 0}, {4, 4}}), &one, CIBlendModes::Replace, 1.0f);
    EXPECT_EQ(picture(*b), "11111\n.1..1\n..1.1\n...11\n....1\n");

    // Every pixel of a polyline or polygon is blended once: shared vertices, the closing
    // point, crossings and segments that run back over each other.
    struct Case {
        std::vector<CIPoint<int> > path;
        bool closed;
        const char* expected;
    };
    const Case cases[] = {
        {{{0, 0}, {2, 0}, {4, 0}}, false, "11111\n.....\n.....\n"},
        {{{0, 0}, {4, 0}, {0, 0}}, false, "11111\n.....\n.....\n"},
        {{{0, 0}, {4, 0}, {4, 2}, {0, 2}}, true, "11111\n1...1\n11111\n"},
        {{{0, 0}, {4, 2}, {4, 0}, {0, 2}}, true, "11.11\n11111\n1...1\n"},
        {{{-5, 1}, {9, 1}, {-5, 1}}, true, ".....\n11111\n.....\n"},
    };
    for (const Case& c : cases) {
        CIArray<CIPoint<int> > path;
        for (const CIPoint<int>& p : c.path) path.append(p);
        // A fresh bitmap for each case, so Add starts from zero. In the crossing case both
        // diagonals pass through (2, 1), and each corner belongs to two edges; all of them must
        // still read 1.
        b = grayBitmap(5, 3);
        if (c.closed)
            b->drawPolygon(path, &one, CIBlendModes::Add, 1.0f);
        else
            b->drawLine(path, &one, CIBlendModes::Add, 1.0f);
        EXPECT_EQ(picture(*b), c.expected) << c.path.size() << " points, closed " << c.closed;
    }
    // Mix 0.5 white on black along a polyline: 127 everywhere, the shared vertex too.
    b = grayBitmap(5, 1);
    CIColor4f white(1, 1, 1, 1);
    // The two segments meet at x = 2. Blending that vertex once per segment would leave about 191
    // there.
    b->drawLine(points({{0, 0}, {2, 0}, {4, 0}}), &white, CIBlendModes::Mix, 0.5f);
    for (int x = 0; x < 5; ++x) EXPECT_EQ(byteAt(*b, x, 0), 127) << x;

    // A one-point polygon draws that point once; an empty one nothing.
    b = grayBitmap(3, 1);
    // Both polygons go to the same bitmap with Add, so the single 1 shows that the closing edge
    // didn't repeat the point and that the empty path added nothing.
    b->drawPolygon(points({{1, 0}}), &one, CIBlendModes::Add, 1.0f);
    b->drawPolygon(CIArray<CIPoint<int> >(), &one, CIBlendModes::Add, 1.0f);
    EXPECT_EQ(picture(*b), ".1.\n");
}

TEST(BitmapDrawing, EveryChannelReceivesTheWrite) {
    std::unique_ptr<CIBitmap> bp = bitmapOf({new CIBitmapChannel4ub(), new CIBitmapChannel1f()}, 2, 2);
    CIBitmap& b = *bp;
    CIColor4f c(0.2f, 0.4f, 0.6f, 1.0f);
    // One write goes to each channel, converted to its own format: the byte channel takes all four
    // components and the single float channel takes the first one.
    b.setPixel(1, 0, &c, CIBlendModes::Replace, 1.0f);
    const unsigned char* rgba = static_cast<const unsigned char*>(b.getChannel(0)->getBuffer());
    // Pixel (1, 0) begins at byte 4 with four bytes per pixel, and 0.2 x 255 = 51, 0.4 x 255 = 102
    // and so on.
    EXPECT_EQ(rgba[4], 51);
    EXPECT_EQ(rgba[5], 102);
    EXPECT_EQ(rgba[6], 153);
    EXPECT_EQ(rgba[7], 255);
    EXPECT_FLOAT_EQ(static_cast<const float*>(b.getChannel(1)->getBuffer())[1], 0.2f);
    // Outside the bitmap nothing happens.
    b.setPixel(2, 0, &c, CIBlendModes::Replace, 1.0f);
    b.setPixel(-1, 1, &c, CIBlendModes::Replace, 1.0f);
    // In a bitmap 2 wide, an unchecked write at (2, 0) would run on into the start of the next
    // row, which is byte 8.
    EXPECT_EQ(rgba[8], 0);
}

TEST(BitmapDrawing, GradientFillsTheClipArea) {
    std::unique_ptr<CIBitmap> bp = bitmapOf({new CIBitmapChannel1f()}, 11, 2);
    CIBitmap& b = *bp;
    // The ray runs from x = 0 to x = 10, so pixel x gets the colour at x / 10. A width of 11 puts
    // a pixel exactly on both ends.
    CIGradient g(CIRay2D<float>(CIPoint<float>(0, 0), CIPoint<float>(10, 0)));
    g.addColor(0.0f, CIColor4f(0, 0, 0, 1));
    g.addColor(1.0f, CIColor4f(1, 1, 1, 1));
    b.drawGradient(g, CIBlendModes::Replace, 1.0f);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x <= 10; ++x) EXPECT_NEAR(b.asColor4f(x, y).getChannel(0), x / 10.0f, 1e-5f) << x;

    // With a clip polygon only the pixels inside it change.
    b.clear();
    // A non-empty polygon clips by itself, without clipEnabled. Its left edge is in and its right
    // edge out, so columns 2, 3 and 4 take the gradient and column 5 stays zero.
    b.clipPolygon = points({{2, 0}, {5, 0}, {5, 2}, {2, 2}});
    b.drawGradient(g, CIBlendModes::Replace, 1.0f);
    for (int x = 0; x <= 10; ++x) {
        const float expected = (x >= 2 && x < 5) ? x / 10.0f : 0.0f;
        EXPECT_NEAR(b.asColor4f(x, 0).getChannel(0), expected, 1e-5f) << x;
    }
}

TEST(BitmapDrawing, DrawByAlphaMixesWithTheAlphaChannel) {
    std::unique_ptr<CIBitmap> alpha = grayBitmap(2, 1);
    CIColor4ub full(255, 255, 255, 255), half(128, 128, 128, 128);
    alpha->setPixel(0, 0, &full, CIBlendModes::Replace, 1.0f);
    alpha->setPixel(1, 0, &half, CIBlendModes::Replace, 1.0f);
    CIColor4f white(1, 1, 1, 1);

    for (int pass = 0; pass < 2; ++pass) {
        std::unique_ptr<CIBitmap> bp = bitmapOf({new CIBitmapChannel1f()}, 4, 1);
        CIBitmap& b = *bp;
        if (pass == 0) {
            // Alpha pixel (0, 0) lands on x = 1 and (1, 0) on x = 2. White mixed onto black by
            // alpha leaves the alpha itself: 255 gives 1 and 128 gives 128 / 255, about 0.502.
            b.drawByAlpha(1, 0, &white, alpha->getMainChannel(), 0, 0, 2, 1);
            const float expected[] = {0.0f, 1.0f, 128.0f / 255.0f, 0.0f};
            for (int x = 0; x < 4; ++x) EXPECT_NEAR(b.asColor4f(x, 0).getChannel(0), expected[x], 1e-6f) << x;
        } else {
            // A source rectangle that leaves the alpha channel draws nothing there.
            b.drawByAlpha(0, 0, &white, alpha->getMainChannel(), 1, 0, 4, 1);
            const float expected[] = {128.0f / 255.0f, 0.0f, 0.0f, 0.0f};
            for (int x = 0; x < 4; ++x) EXPECT_NEAR(b.asColor4f(x, 0).getChannel(0), expected[x], 1e-6f) << x;
        }
    }
}

TEST(BitmapDrawing, DrawCopiesOrBlendsEverySharedChannel) {
    std::unique_ptr<CIBitmap> srcp = bitmapOf({new CIBitmapChannel4ub(), new CIBitmapChannel1ub()}, 2, 2);
    CIBitmap& src = *srcp;
    CIColor4ub red(255, 0, 0, 128), seven(7, 7, 7, 7);
    // Set on the channels directly, because setPixel on the bitmap would write the same colour to
    // both. Channels are paired by index when drawing, so the different values show which one each
    // result came from.
    src.getChannel(0)->set(0, 0, &red);
    src.getChannel(1)->set(0, 0, &seven);

    std::unique_ptr<CIBitmap> dstp = bitmapOf({new CIBitmapChannel4f(), new CIBitmapChannel1ub()}, 8, 8);
    CIBitmap& dst = *dstp;
    dst.draw(5, 5, &src, false);
    // A plain copy converts between formats: the bytes 255 and 128 become 1.0 and 128 / 255 in the
    // float channel, alpha included.
    expectColor(dst.asColor4f(5, 5), 1.0f, 0.0f, 0.0f, 128.0f / 255.0f);
    EXPECT_EQ(byteAt(dst, 5, 5, 1), 7);

    // Blending mixes by the source's alpha component.
    dst.clear();
    dst.draw(7, 7, &src, true);  // only (0, 0) of the source lands inside
    const float a = 128.0f / 255.0f;
    // Mixing onto zero multiplies each component by the source alpha, the alpha component too.
    // With a about 0.502, red becomes 0.502 and alpha 0.502 x 0.502, about 0.252.
    expectColor(dst.asColor4f(7, 7), a, 0.0f, 0.0f, a * a);
    // A source channel without alpha is opaque.
    EXPECT_EQ(byteAt(dst, 7, 7, 1), 7);
    // Rectangles that leave either bitmap touch and read nothing outside.
    dst.draw(-1, -1, &src, 1, 1, 5, 5, false);
    expectColor(dst.asColor4f(0, 0), 0, 0, 0, 0);
    dst.draw(0, 0, nullptr, true);
}

TEST(BitmapDrawing, PixelsMissingFromASourceChannelReadAsZero) {
    // A channel left smaller than its bitmap (sized directly): drawing from it must not
    // repeat the last pixel read from another channel.
    std::unique_ptr<CIBitmap> src = bitmapOf({new CIBitmapChannel1ub()}, 2, 2);
    CIColor4ub v(200, 200, 200, 200);
    src->setPixel(1, 1, &v, CIBlendModes::Replace, 1.0f);
    // addChannel first gives the channel the bitmap's 2 x 2 size. Sizing the channel itself then
    // empties its buffer while the bitmap still reports 2 x 2, so the bitmap's size is no guide to
    // what this channel holds.
    src->addChannel(new CIBitmapChannel1ub())->setSize(0, 0);
    std::unique_ptr<CIBitmap> dst = bitmapOf({new CIBitmapChannel1ub(), new CIBitmapChannel1ub()}, 2, 2);
    dst->draw(0, 0, src.get(), false);
    EXPECT_EQ(byteAt(*dst, 1, 1, 0), 200);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(byteAt(*dst, x, y, 1), 0) << x << "," << y;

    // The same for a resize over a channel that covers only part of the bitmap.
    std::unique_ptr<CIBitmap> part = bitmapOf({new CIBitmapChannel1f()}, 2, 1);
    // The bitmap stays 2 wide while its channel shrinks to one pixel. The missing pixel counts as
    // zero in the average: (0.8 + 0) / 2 = 0.4.
    part->getMainChannel()->setSize(1, 1);
    CIColor4f c(0.8f, 0, 0, 0);
    part->getMainChannel()->set(0, 0, &c);
    part->resize(1, 1);
    EXPECT_NEAR(part->asColor4f(0, 0).getChannel(0), 0.4f, 1e-6f);
}

// ---------------------------------------------------------------------------------------
// Clipping

TEST(BitmapClip, ContainsAndClipRect) {
    CIBitmap b;
    b.addChannel(new CIBitmapChannel1ub());
    b.setSize(5, 4);
    EXPECT_TRUE(b.contains(0, 0));
    EXPECT_TRUE(b.contains(4, 3));
    EXPECT_FALSE(b.contains(5, 0));
    EXPECT_FALSE(b.contains(0, 4));
    EXPECT_FALSE(b.contains(-1, 0));
    // The clip area is inclusive, so a 5 x 4 bitmap without a polygon ends at 4 and 3, one less
    // than its width and height.
    CIRect r = b.getClipAreaRect();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 4);
    EXPECT_EQ(r.bottom, 3);

    // The flag alone, with no polygon, admits nothing.
    b.clipEnabled = true;
    EXPECT_FALSE(b.contains(1, 1));
    b.fillRect(CIRect(0, 0, 4, 3), &one, CIBlendModes::Replace, 1.0f);
    b.clipEnabled = false;
    b.clear();

    b.clipPolygon = points({{1, 1}, {3, 1}, {3, 3}});
    // With a polygon this is its bounding box, a limit for loops and not the covered area: column
    // 3 is within the box although the polygon test rejects its pixels.
    r = b.getClipAreaRect();
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.top, 1);
    EXPECT_EQ(r.right, 3);
    EXPECT_EQ(r.bottom, 3);
    // On row 1 the triangle runs from x = 1 up to but not including 3, which gives two pixels. On
    // row 2 the diagonal has moved to x = 2, which leaves one, and row 3 has none.
    b.fillRect(CIRect(0, 0, 4, 3), &one, CIBlendModes::Replace, 1.0f);
    // Even-odd test: the right edge is out, the diagonal's lower side in.
    EXPECT_EQ(picture(b), ".....\n.11..\n..1..\n.....\n");
}

// ---------------------------------------------------------------------------------------
// Sampling

TEST(BitmapSampling, PixelReadsFollowTheChannelLayout) {
    CIBitmap rgb;
    rgb.addChannel(new CIBitmapChannel3ub());
    rgb.setSize(1, 1);
    CIColor3ub c(255, 51, 0);
    rgb.getMainChannel()->set(0, 0, &c);
    // A layout without alpha reads as alpha 0, not 1, so code that blends by the colour read here
    // can't assume it is opaque.
    expectColor(rgb.asColor4f(0, 0), 1.0f, 0.2f, 0.0f, 0.0f);

    std::unique_ptr<CIBitmap> single = grayBitmap(1, 1);
    CIColor4ub v(51, 0, 0, 0);
    single->setPixel(0, 0, &v, CIBlendModes::Replace, 1.0f);
    // A single channel stores the first component of the colour it is given, 51 / 255 = 0.2, and
    // reads it back in all four components, alpha included.
    expectColor(single->asColor4f(0, 0), 0.2f, 0.2f, 0.2f, 0.2f);
    expectColor(single->asColor4f(1, 0), 0, 0, 0, 0);
}

TEST(BitmapSampling, NearestAndBilinear) {
    CIBitmap b;
    b.addChannel(new CIBitmapChannel1f());
    b.setSize(2, 2);
    const float values[2][2] = {{0.1f, 0.2f}, {0.3f, 0.8f}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            CIColor4f c(values[y][x], 0, 0, 0);
            b.getMainChannel()->set(x, y, &c);
        }
    // Two texels across put the centres at 0.25 and 0.75. Nearest picks the texel whose half of
    // the range holds the position, so (0.25, 0.75) is column 0, row 1.
    EXPECT_FLOAT_EQ(b.atUVNearest(0.25f, 0.75f).getChannel(0), 0.3f);
    EXPECT_FLOAT_EQ(b.atUVNearest(0.99f, 0.01f).getChannel(0), 0.2f);
    // The middle lies equally far from all four centres: (0.1 + 0.2 + 0.3 + 0.8) / 4 = 0.35. At
    // (0.25, 0.25) the position is on a centre and no neighbour contributes.
    EXPECT_NEAR(b.atUVLinear(0.5f, 0.5f).getChannel(0), 0.35f, 1e-6f);
    EXPECT_NEAR(b.atUVLinear(0.25f, 0.25f).getChannel(0), 0.1f, 1e-6f);
    // At and past the edges both samplers read the edge texels.
    struct Edge {
        float u, v, value;
    };
    const Edge edges[] = {
        {0.0f, 0.25f, 0.1f},  {1.0f, 0.25f, 0.2f},  {0.0f, 0.75f, 0.3f},  {1.0f, 0.75f, 0.8f},
        {0.25f, 0.0f, 0.1f},  {0.25f, 1.0f, 0.3f},  {0.0f, 0.0f, 0.1f},   {1.0f, 1.0f, 0.8f},
        {-3.0f, 0.25f, 0.1f}, {7.5f, 0.75f, 0.8f},  {0.75f, -1e30f, 0.2f}, {0.75f, INFINITY, 0.8f},
        {-INFINITY, 0.25f, 0.1f},
    };
    for (const Edge& e : edges) {
        // Positions such as -1e30 and infinity must be clamped while still floating point, because
        // converting a value that doesn't fit to an int is undefined.
        EXPECT_NEAR(b.atUVLinear(e.u, e.v).getChannel(0), e.value, 1e-6f) << "linear " << e.u << "," << e.v;
        EXPECT_NEAR(b.atUVNearest(e.u, e.v).getChannel(0), e.value, 1e-6f) << "nearest " << e.u << "," << e.v;
    }
    // NaN positions read nothing.
    EXPECT_FLOAT_EQ(b.atUVNearest(NAN, 0.5f).getChannel(0), 0.0f);
    EXPECT_FLOAT_EQ(b.atUVLinear(0.5f, NAN).getChannel(0), 0.0f);

    // A single row interpolates along x only.
    CIBitmap row;
    row.addChannel(new CIBitmapChannel1f());
    row.setSize(2, 1);
    CIColor4f a(0.2f, 0, 0, 0), c(0.6f, 0, 0, 0);
    row.getMainChannel()->set(0, 0, &a);
    row.getMainChannel()->set(1, 0, &c);
    // 0.5 is halfway between the two centres: (0.2 + 0.6) / 2 = 0.4. The height position 0.9 has
    // no second row to mix with.
    EXPECT_NEAR(row.atUVLinear(0.5f, 0.9f).getChannel(0), 0.4f, 1e-6f);
    EXPECT_NEAR(row.atUVLinear(0.0f, 0.5f).getChannel(0), 0.2f, 1e-6f);
    EXPECT_NEAR(row.atUVLinear(1.0f, 0.5f).getChannel(0), 0.6f, 1e-6f);
}

TEST(BitmapSampling, BicubicKeepsAUniformBitmapUniform) {
    CIBitmap b;
    b.addChannel(new CIBitmapChannel4f());
    b.setSize(8, 8);
    CIColor4f c(0.6f, 0.3f, 0.9f, 1.0f);
    b.fillRect(CIRect(0, 0, 7, 7), &c, CIBlendModes::Replace, 1.0f);

    // Tables of 256, 5 and 1 entries, and null for no table at all. The four weights of an entry
    // must add up to 1 for each choice of B and C, or the uniform colour would change in
    // brightness.
    std::unique_ptr<CIBitmap> lookups[] = {std::unique_ptr<CIBitmap>(CIBitmap::createCubicLookup(256, 1.0f / 3, 1.0f / 3)),
                                           std::unique_ptr<CIBitmap>(CIBitmap::createCubicLookup(5, 1.0f, 0.0f)),
                                           std::unique_ptr<CIBitmap>(CIBitmap::createCubicLookup(1, 0.0f, 0.5f)),
                                           std::unique_ptr<CIBitmap>()};
    const float positions[] = {0.3f, 0.4375f, 0.5f, 0.61f, 0.7f};
    for (const auto& lookup : lookups)
        for (float u : positions)
            for (float v : positions) {
                // Measured from texel centres, 0.3 x 8 - 0.5 = 1.9 and 0.7 x 8 - 0.5 = 5.1, so the
                // four texels used per axis stay within 0 to 7. At 0.4375 the position is exactly
                // 3, where the fraction is 0.
                const CIColor4f s = b.atUVBicubic(u, v, lookup.get());
                expectColor(s, 0.6f, 0.3f, 0.9f, 1.0f, 2e-5f);
            }
    // A table without entries can't be looked up, so none is made.
    EXPECT_EQ(CIBitmap::createCubicLookup(0, 0.0f, 0.5f), nullptr);
}

TEST(BitmapSampling, MitchellNetravaliWeightsAndLookup) {
    // B = C = 1/3 at the integers: 8/9 at 0, 1/18 at 1, nothing from 2 on.
    EXPECT_NEAR(CIBitmap::mitchellNetravali(0.0f, 1.0f / 3, 1.0f / 3), 8.0f / 9, 1e-6f);
    // The weight depends on the distance alone, so -1 gives the value for 1. At a whole position
    // the weights add up to 8/9 + 1/18 + 1/18 = 1.
    EXPECT_NEAR(CIBitmap::mitchellNetravali(-1.0f, 1.0f / 3, 1.0f / 3), 1.0f / 18, 1e-6f);
    EXPECT_EQ(CIBitmap::mitchellNetravali(2.0f, 1.0f / 3, 1.0f / 3), 0.0f);
    // Catmull-Rom (B = 0, C = 0.5) interpolates: weight 1 at 0, 0 at 1.
    EXPECT_NEAR(CIBitmap::mitchellNetravali(0.0f, 0.0f, 0.5f), 1.0f, 1e-6f);
    EXPECT_NEAR(CIBitmap::mitchellNetravali(1.0f, 0.0f, 0.5f), 0.0f, 1e-6f);

    // Entry i of n stands for t = i / (n - 1), so three entries cover 0, 0.5 and 1. The four
    // components of an entry are the weights of the four neighbouring samples in order.
    std::unique_ptr<CIBitmap> lookup(CIBitmap::createCubicLookup(3, 0.0f, 0.5f));
    ASSERT_EQ(lookup->getWidth(), 3);
    ASSERT_EQ(lookup->getHeight(), 1);
    EXPECT_EQ(lookup->getMainChannel()->getType(), CIBitmapChannel::Float);
    expectColor(lookup->asColor4f(0, 0), 0.0f, 1.0f, 0.0f, 0.0f);                // t = 0
    expectColor(lookup->asColor4f(1, 0), -0.0625f, 0.5625f, 0.5625f, -0.0625f);  // t = 0.5
    // Catmull-Rom filtering of four samples at t = 0.5.
    const CIColor4f r = CIBitmap::cubicFilter(0.5f, CIColor4f(0, 0, 0, 0), CIColor4f(1, 1, 1, 1), CIColor4f(1, 1, 1, 1),
                                              CIColor4f(0, 0, 0, 0), lookup.get());
    // The two middle samples are 1 and weigh 0.5625 each, so the result is 1.125. The negative
    // outer weights cause this overshoot, and cubicFilter doesn't clamp it.
    expectColor(r, 1.125f, 1.125f, 1.125f, 1.125f);
}

// ---------------------------------------------------------------------------------------
// Resizing

TEST(BitmapResize, BoxFilterAveragesAndSpreads) {
    // 4 x 4 -> 2 x 2: block averages.
    CIBitmap b;
    b.addChannel(new CIBitmapChannel1f());
    b.setSize(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            CIColor4f c(static_cast<float>(y * 4 + x) / 16.0f, 0, 0, 0);
            b.getMainChannel()->set(x, y, &c);
        }
    // Each new pixel covers a 2 x 2 block. The first averages 0, 1, 4 and 5 sixteenths: 10 / 64 =
    // 0.15625. The type and layout of the channel must survive, since resizing replaces its
    // buffer.
    b.resize(2, 2);
    ASSERT_EQ(b.getWidth(), 2);
    ASSERT_EQ(b.getHeight(), 2);
    EXPECT_EQ(b.getMainChannel()->getType(), CIBitmapChannel::Float);
    EXPECT_EQ(b.getMainChannel()->getName(), CIBitmapChannel::Single);
    const float expected[2][2] = {{(0 + 1 + 4 + 5) / 64.0f, (2 + 3 + 6 + 7) / 64.0f},
                                  {(8 + 9 + 12 + 13) / 64.0f, (10 + 11 + 14 + 15) / 64.0f}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_NEAR(b.asColor4f(x, y).getChannel(0), expected[y][x], 1e-6f);

    // 2 x 1 -> 4 x 1: each source value reaches two destination pixels.
    std::unique_ptr<CIBitmap> g = grayBitmap(2, 1);
    CIColor4ub a(40, 0, 0, 0), c(200, 0, 0, 0);
    g->setPixel(0, 0, &a, CIBlendModes::Replace, 1.0f);
    g->setPixel(1, 0, &c, CIBlendModes::Replace, 1.0f);
    // Each new pixel covers half of one old pixel and takes its value whole. A box filter doesn't
    // interpolate, so no values between 40 and 200 appear.
    g->resize(4, 1);
    const int spread[] = {40, 40, 200, 200};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(byteAt(*g, x, 0), spread[x]);
}

TEST(BitmapResize, UniformStaysUniformAtAnyFactor) {
    const int sizes[][2] = {{3, 3}, {7, 5}, {13, 2}, {1, 1}};
    for (const auto& size : sizes) {
        CIBitmap b;
        b.addChannel(new CIBitmapChannel4h());
        b.addChannel(new CIBitmapChannel3ub());
        b.setSize(5, 4);
        CIColor4f c(0.25f, 0.5f, 0.75f, 1.0f);
        b.fillRect(CIRect(0, 0, 4, 3), &c, CIBlendModes::Replace, 1.0f);
        // From 5 x 4 most of these sizes give factors that aren't whole, so new pixels cover
        // fractions of old ones. The covered parts must be divided by their true total, or the
        // uniform colour would drift.
        b.resize(size[0], size[1]);
        ASSERT_EQ(b.getWidth(), size[0]);
        EXPECT_EQ(b.getChannel(0)->getType(), CIBitmapChannel::Half);
        EXPECT_EQ(b.getChannel(1)->getComponentCount(), 3);
        for (int y = 0; y < size[1]; ++y)
            for (int x = 0; x < size[0]; ++x) {
                // asColor4f reads the first channel, the half-float one, and the wider tolerance
                // leaves room for its precision. The byte channel is read separately below, where
                // 0.5 x 255 = 127.5 must come out as 128.
                expectColor(b.asColor4f(x, y), 0.25f, 0.5f, 0.75f, 1.0f, 2e-3f);
                CIColor3ub px;
                b.getChannel(1)->get(x, y, &px);
                EXPECT_EQ(px.getChannel(1), 128) << size[0] << "x" << size[1] << " at " << x << "," << y;
            }
    }
    // Down to nothing and back up: no filtering, all zero.
    std::unique_ptr<CIBitmap> g = grayBitmap(3, 3);
    g->fillRect(CIRect(0, 0, 2, 2), &one, CIBlendModes::Replace, 1.0f);
    // A width of 0 leaves no pixels in the buffer. Growing again has no source to average, so the
    // filter must be skipped before it divides by a zero size, and the earlier 1s don't come back.
    g->resize(0, 3);
    EXPECT_EQ(g->getMainChannel()->getBufferSize(), 0u);
    g->resize(2, 2);
    EXPECT_EQ(picture(*g), "..\n..\n");
}

// ---------------------------------------------------------------------------------------
// Files

TEST(BitmapFiles, MissingFileIsLoggedWithTheResolvedPath) {
    CIBitmap b;
    bool loaded = true;
    // Loading resolves the path first: the leading "./" is dropped and the application folder put
    // in front. The folder string already ends in a separator, since the expected path is a plain
    // concatenation.
    testsupport::Captured out = testsupport::captureOutput([&] { loaded = b.loadFromFile(String("./no-such-image.png")); });
    EXPECT_FALSE(loaded);
    const std::string resolved = std::string(CISystem::getSystem()->getApplicationDir().asChar()) + "no-such-image.png";
    EXPECT_EQ(out.out, "BitmapIO Error - file not found: " + resolved + "\n");
    // A failed load must not leave half-made channels behind, so the bitmap is still as empty as
    // before the call.
    EXPECT_FALSE(b.hasChannels());
}
