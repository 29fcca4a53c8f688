// PNG reader: every colour type and bit depth, interlacing, palettes with transparency,
// existing channels, truncated or corrupt files, size limits and files that are not
// regular. Fixtures are made by ImageMagick in a temporary folder and compared with
// ImageMagick's own decode; the large ones are built here with zlib.
#include <gtest/gtest.h>

#include "bioPNG.h"
#include "ciBitmap.h"
#include "testSupport.h"
#include "testWatchdog.h"

#include <zlib.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace core;
using testsupport::kConvert;

namespace {

// Initialised with the other statics before main, so the watchdog already runs when the first test
// starts. The FIFO test at the end relies on it: a blocking open would otherwise stall the whole
// run.
const bool watchdog = testsupport::HangWatchdog::install(120);

// The defaults are values that no valid header holds (depth 0, colour type -1, interlace -1). A
// file too short to parse therefore fails the comparisons instead of passing as some real form.
struct Header {
    uint32_t width = 0, height = 0;
    int depth = 0, colorType = -1, interlace = -1;
    bool trns = false;
};

// Each byte goes through uint8_t first: where char is signed, a byte of 0x80 or more would
// otherwise widen to a negative number and set the higher bits. The bytes 00 00 03 20 give 800.
// There is no bounds check, so the caller must know that at + 3 lies inside the string.
uint32_t be32(const std::string& d, size_t at) {
    return (uint32_t(uint8_t(d[at])) << 24) | (uint32_t(uint8_t(d[at + 1])) << 16) | (uint32_t(uint8_t(d[at + 2])) << 8) |
           uint32_t(uint8_t(d[at + 3]));
}

// Overwrites four bytes that must already exist; the string never grows here. The most significant
// byte goes first, so 16385 (0x4001) is written as 00 00 40 01.
void putBe32(std::string& d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
}

// Walks the chunks: IHDR fields and whether a tRNS chunk is present.
Header readHeader(const std::string& d) {
    Header h;
    // 33 bytes are the 8-byte signature plus a whole IHDR chunk: length 4, type 4, data 13 and CRC
    // 4. The IHDR data thus starts at offset 16, which fixes the offsets read below.
    if (d.size() < 33) return h;
    h.width = be32(d, 16);
    h.height = be32(d, 20);
    h.depth = uint8_t(d[24]);
    h.colorType = uint8_t(d[25]);
    h.interlace = uint8_t(d[28]);
    // The condition keeps the length and type fields inside the string, so a truncated last chunk
    // ends the walk.
    for (size_t at = 8; at + 8 <= d.size();) {
        const uint32_t len = be32(d, at);
        if (d.compare(at + 4, 4, "tRNS") == 0) h.trns = true;
        // A chunk takes 12 bytes besides its data: length, type and CRC. Each step is at least 12,
        // so the walk ends even when the lengths are zero.
        at += 12 + size_t(len);
    }
    return h;
}

// Offset of the first chunk of the type and its data length.
bool findChunk(const std::string& d, const char* type, size_t& offset, uint32_t& length) {
    for (size_t at = 8; at + 8 <= d.size();) {
        const uint32_t len = be32(d, at);
        if (d.compare(at + 4, 4, type) == 0) {
            // The offset is that of the length field, not of the data. Callers add 8 to reach the
            // first data byte.
            offset = at;
            length = len;
            return true;
        }
        at += 12 + size_t(len);
    }
    // Without a match both output arguments keep the values the caller gave them.
    return false;
}

// Recomputes the CRC of the chunk at offset (after an edit of its data).
void fixCrc(std::string& d, size_t offset) {
    // The length is taken from the chunk itself, so an edit must leave that field intact. The CRC
    // covers type and data but not the length: for IHDR that is 17 bytes from offset + 4, with the
    // result stored at offset + 21.
    const uint32_t len = be32(d, offset);
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(d.data() + offset + 4), uInt(len + 4));
    putBe32(d, offset + 8 + len, uint32_t(crc));
}

// Builds the chunk on its own, so that offsets count from its start, and then appends it. The CRC
// is computed before its four placeholder bytes are added, over everything after the length field.
// Empty data is fine: IEND becomes a chunk of exactly 12 bytes.
void appendChunk(std::string& png, const char* type, const std::string& data) {
    std::string chunk(4, '\0');
    putBe32(chunk, 0, uint32_t(data.size()));
    chunk += std::string(type, 4) + data;
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(chunk.data() + 4), uInt(data.size() + 4));
    chunk += std::string(4, '\0');
    putBe32(chunk, chunk.size() - 4, uint32_t(crc));
    png += chunk;
}

// A non-interlaced PNG built here with zlib: `rows` holds every row's filter byte and samples.
std::string craftPng(uint32_t w, uint32_t h, int depth, int colorType, const std::string& rows) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    // Only the first ten bytes are filled in. The last three (compression, filter method and
    // interlace) stay zero, which is what makes the picture non-interlaced.
    std::string ihdr(13, '\0');
    putBe32(ihdr, 0, w);
    putBe32(ihdr, 4, h);
    ihdr[8] = char(depth);
    ihdr[9] = char(colorType);
    appendChunk(png, "IHDR", ihdr);
    // The variable is used both ways: compress2 reads it as the capacity of the buffer and writes
    // back the length really used. Hence the buffer starts at the worst case and is cut to size
    // afterwards.
    uLongf packed = compressBound(uLong(rows.size()));
    std::string idat(packed, '\0');
    // Level 1 favours speed, which matters for the board of about 4.5 million raw bytes. If
    // compression fails the result is an empty string, so the test that uses it fails at loading.
    if (compress2(reinterpret_cast<Bytef*>(&idat[0]), &packed, reinterpret_cast<const Bytef*>(rows.data()),
                  uLong(rows.size()), 1) != Z_OK)
        return std::string();
    idat.resize(packed);
    appendChunk(png, "IDAT", idat);
    appendChunk(png, "IEND", std::string());
    return png;
}

// Deterministic w x h RGBA noise with every kind of alpha.
std::string noiseRGBA(int w, int h) {
    std::string s;
    uint32_t state = 12345;
    for (int i = 0; i < w * h; ++i) {
        for (int c = 0; c < 3; ++c) {
            // A linear congruential generator: the unsigned product wraps modulo 2^32 by
            // definition, so the same picture comes out on every platform. Bits 16 to 23 are used
            // because the low bits of such a generator repeat after short periods.
            state = state * 1103515245u + 12345u;
            s += char((state >> 16) & 0xFF);
        }
        // The alpha cycles through transparent, opaque and a varying value: pixels 0, 1 and 2 get
        // 0, 255 and 14, and pixel 5 gets 35.
        s += char(i % 3 == 0 ? 0 : (i % 3 == 1 ? 255 : (i * 7) & 0xFF));
    }
    return s;
}

// w x h RGB picture using exactly `colors` distinct colours.
std::string fewColors(int w, int h, int colors) {
    std::string s;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The index runs from 0 to colors - 1, and each index has its own colour as long as
            // there are at most 256, because 97 is odd. With two colours the picture holds (0, 20,
            // 7) and (97, 73, 158). Neither is grey, so a palette form cannot be mistaken for a
            // grey one.
            const int i = (x * 3 + y * 5) % colors;
            s += char((i * 97) & 0xFF);
            s += char((i * 53 + 20) & 0xFF);
            s += char((i * 151 + 7) & 0xFF);
        }
    return s;
}

// GoogleTest builds a new fixture object for each test, so every test has its own folder and file
// names may repeat between tests. The usual path is make() to write a PNG, the reader under test
// to load it, and reference() to give the bytes it should have produced.
class PngTest : public ::testing::Test {
protected:
    // ImageMagick; run() fails the test when it hangs or is missing.
    static testsupport::RunResult convert(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {kConvert};
        argv.insert(argv.end(), args.begin(), args.end());
        return testsupport::run(argv);
    }

    // convert -size WxH -depth 8 <format>:<raw> <args...> <out>; the output's path.
    std::string make(const std::string& name, const std::string& raw, const char* rawFormat, int w, int h,
                     const std::vector<std::string>& args) {
        // The checks in here are EXPECT and not ASSERT because an ASSERT can only be used in a
        // function returning void. After a failure the path is still returned, and the caller's
        // own checks fail on it.
        const std::string in = dir.file(name + ".raw"), out = dir.file(name + ".png");
        EXPECT_TRUE(testsupport::writeFile(in, raw));
        std::vector<std::string> argv = {"-size", std::to_string(w) + "x" + std::to_string(h), "-depth", "8",
                                         std::string(rawFormat) + ":" + in};
        // All arguments but the last go between input and output; the last is glued to the front
        // of the output path. {"-alpha", "off", "PNG24:"} so ends in "PNG24:" followed by the
        // path, and an empty last entry leaves the path plain. Writing i + 1 < size() avoids the
        // wrap that size() - 1 would have on an empty list.
        for (size_t i = 0; i + 1 < args.size(); ++i) argv.push_back(args[i]);
        argv.push_back(args.empty() ? out : args.back() + out);
        const testsupport::RunResult r = convert(argv);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return out;
    }

    // ImageMagick's decode as 8-bit RGBA, or the high bytes of its 16-bit decode.
    static std::string reference(const std::string& png, bool highBytes) {
        if (!highBytes) {
            const testsupport::RunResult r = convert({png, "-depth", "8", "rgba:-"});
            EXPECT_EQ(r.exitCode, 0) << r.err;
            return r.out;
        }
        // Big-endian output puts the high byte of each sample at the even positions, which the
        // loop below picks. This fits a reader that drops the low byte: 0x12FF must become 0x12,
        // whereas a rounded scaling to 8 bits would give 0x13.
        const testsupport::RunResult r = convert({png, "-depth", "16", "-endian", "MSB", "rgba:-"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const std::string& wide = r.out;
        std::string s;
        for (size_t i = 0; i < wide.size(); i += 2) s += wide[i];
        return s;
    }

    testsupport::TempDir dir;
};

// Every pixel of the main channel against the reference (RGB channels skip the alpha).
void expectPixels(const CIBitmap& b, const std::string& rgba, const std::string& what) {
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller goes on
    // with its next statement.
    const CIBitmapChannel* ch = b.getMainChannel();
    ASSERT_NE(ch, nullptr) << what;
    const int n = ch->getComponentCount();
    const int pixels = b.getWidth() * b.getHeight();
    // The reference has four bytes a pixel whatever the channel has. For 13 x 9 that is 468 bytes
    // against 351 in an RGB channel. Both sizes are checked first because the loop below indexes
    // both buffers without further tests.
    ASSERT_EQ(rgba.size(), size_t(pixels) * 4) << what;
    ASSERT_EQ(ch->getBufferSize(), size_t(pixels) * n) << what;
    const unsigned char* buf = static_cast<const unsigned char*>(ch->getBuffer());
    // Limits the output when a whole picture is wrong. The count is tested once per pixel, so a
    // four-component picture can report up to eight mismatches before the loop stops.
    int wrong = 0;
    for (int p = 0; p < pixels && wrong < 5; ++p)
        for (int c = 0; c < n; ++c)
            if (buf[p * n + c] != uint8_t(rgba[p * 4 + c])) {
                ADD_FAILURE() << what << ": pixel " << p << " component " << c << " is " << int(buf[p * n + c])
                              << ", ImageMagick gives " << int(uint8_t(rgba[p * 4 + c]));
                ++wrong;
            }
}

}  // namespace

TEST_F(PngTest, EveryFormDecodesLikeImageMagick) {
    const int w = 13, h = 9;
    const std::string rgba = noiseRGBA(w, h);
    const std::vector<std::string> gray = {"-alpha", "off", "-colorspace", "Gray"};
    // One row of the table: how to make the file, what its header must then say, and how many
    // components the reader must deliver. Grey forms expect three and grey with alpha four, since
    // grey is expanded to RGB; a palette gives four only when it has a tRNS chunk.
    struct Form {
        const char* name;
        std::string raw;
        const char* rawFormat;
        std::vector<std::string> args;  // the last one prefixes the output path
        int depth, colorType;
        bool trns, interlaced;
        int components;
    };
    // Both lists are taken by value, so the shared grey arguments stay unchanged and can be
    // extended anew for each form.
    auto with = [](std::vector<std::string> a, std::vector<std::string> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Form forms[] = {
        {"rgba8", rgba, "rgba", {"PNG32:"}, 8, 6, false, false, 4},
        {"rgb8", rgba, "rgba", {"-alpha", "off", "PNG24:"}, 8, 2, false, false, 3},
        {"rgb16", rgba, "rgba", {"-alpha", "off", "PNG48:"}, 16, 2, false, false, 3},
        {"rgba16", rgba, "rgba", {"PNG64:"}, 16, 6, false, false, 4},
        {"palette", rgba, "rgba", {"-alpha", "off", "PNG8:"}, 8, 3, false, false, 3},
        {"palette-trns", rgba, "rgba", {"PNG8:"}, 8, 3, true, false, 4},
        {"palette-trns-interlaced", rgba, "rgba", {"-interlace", "PNG", "PNG8:"}, 8, 3, true, true, 4},
        {"palette1", fewColors(w, h, 2), "rgb",
         {"-define", "png:exclude-chunk=bKGD", "-define", "png:color-type=3", "-define", "png:bit-depth=1", ""}, 1, 3, false,
         false, 3},
        {"palette2", fewColors(w, h, 4), "rgb",
         {"-define", "png:exclude-chunk=bKGD", "-define", "png:color-type=3", "-define", "png:bit-depth=2", ""}, 2, 3, false,
         false, 3},
        {"palette4", fewColors(w, h, 16), "rgb",
         {"-define", "png:exclude-chunk=bKGD", "-define", "png:color-type=3", "-define", "png:bit-depth=4", ""}, 4, 3, false,
         false, 3},
        {"gray8", rgba, "rgba", with(gray, {"-define", "png:color-type=0", "-define", "png:bit-depth=8", ""}), 8, 0, false,
         false, 3},
        {"gray1", rgba, "rgba", with(gray, {"-depth", "1", "-define", "png:color-type=0", "-define", "png:bit-depth=1", ""}), 1,
         0, false, false, 3},
        {"gray2", rgba, "rgba", with(gray, {"-depth", "2", "-define", "png:color-type=0", "-define", "png:bit-depth=2", ""}), 2,
         0, false, false, 3},
        {"gray4", rgba, "rgba", with(gray, {"-depth", "4", "-define", "png:color-type=0", "-define", "png:bit-depth=4", ""}), 4,
         0, false, false, 3},
        {"gray16", rgba, "rgba", with(gray, {"-depth", "16", "-define", "png:color-type=0", "-define", "png:bit-depth=16", ""}),
         16, 0, false, false, 3},
        {"gray-interlaced", rgba, "rgba",
         with(gray, {"-define", "png:color-type=0", "-define", "png:bit-depth=8", "-interlace", "PNG", ""}), 8, 0, false, true,
         3},
        {"gray-alpha", rgba, "rgba",
         {"-colorspace", "Gray", "-define", "png:color-type=4", "-define", "png:bit-depth=8", ""}, 8, 4, false, false, 4},
        {"gray-alpha16", rgba, "rgba",
         {"-colorspace", "Gray", "-depth", "16", "-define", "png:color-type=4", "-define", "png:bit-depth=16", ""}, 16, 4,
         false, false, 4},
        {"rgba-interlaced", rgba, "rgba", {"-interlace", "PNG", "PNG32:"}, 8, 6, false, true, 4},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(f.name);
        const std::string path = make(f.name, f.raw, f.rawFormat, w, h, f.args);
        // The fixture is the form it claims to be.
        const Header hdr = readHeader(testsupport::readFile(path));
        // These stop the test at once. If ImageMagick chose another encoding, the pixels could
        // still match while the intended decoding path was never run.
        ASSERT_EQ(hdr.width, uint32_t(w));
        ASSERT_EQ(hdr.depth, f.depth);
        ASSERT_EQ(hdr.colorType, f.colorType);
        ASSERT_EQ(hdr.trns, f.trns);
        ASSERT_EQ(hdr.interlace, f.interlaced ? 1 : 0);

        CIBitmap b;
        ASSERT_TRUE(b.loadFromFile(path.c_str()));
        EXPECT_EQ(b.getWidth(), w);
        EXPECT_EQ(b.getHeight(), h);
        // The bitmap started empty, so this one channel was created by the reader to suit the
        // file.
        ASSERT_EQ(b.getChannelCount(), 1);
        EXPECT_EQ(b.getMainChannel()->getType(), CIBitmapChannel::UnsignedByte);
        EXPECT_EQ(b.getMainChannel()->getComponentCount(), f.components);
        // Only the 16-bit forms are compared by high bytes. Lower depths are compared with the
        // 8-bit decode, where 1-, 2- and 4-bit samples are spread over the full range.
        expectPixels(b, reference(path, f.depth == 16), f.name);

        // The same bytes from memory.
        CIBitmap m;
        const std::string bytes = testsupport::readFile(path);
        // A direct call to the reader, without the choice of a plug-in by file name. The sizes are
        // compared before memcmp, which would otherwise read past the shorter buffer.
        ASSERT_TRUE(CIPngIO::readFromMemory(&m, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
        ASSERT_EQ(m.getMainChannel()->getBufferSize(), b.getMainChannel()->getBufferSize());
        EXPECT_EQ(std::memcmp(m.getMainChannel()->getBuffer(), b.getMainChannel()->getBuffer(), m.getMainChannel()->getBufferSize()),
                  0);
    }
}

TEST_F(PngTest, ExistingChannelsMustFitTheFile) {
    const std::string rgb = make("rgb", noiseRGBA(6, 4), "rgba", 6, 4, {"-alpha", "off", "PNG24:"});
    const std::string ref = reference(rgb, false);

    // A matching channel is filled, also one added after the bitmap had its size.
    CIBitmap late;
    // The size is set while there is no channel yet, the reverse of the order used in the cases
    // below.
    late.setSize(6, 4);
    late.addChannel(new CIBitmapChannel3ub());
    ASSERT_TRUE(late.loadFromFile(rgb.c_str()));
    expectPixels(late, ref, "late channel");

    // A channel of the wrong component count or type is refused before anything changes.
    struct Case {
        CIBitmapChannel* channel;
        const char* what;
    };
    // All three channels are allocated before the loop, and each is handed to just one bitmap.
    // Sharing one would give it two owners.
    const Case cases[] = {{new CIBitmapChannel4ub(), "rgba"}, {new CIBitmapChannel3f(), "float"}, {new CIBitmapChannel1ub(), "single"}};
    for (const Case& c : cases) {
        CIBitmap b;
        b.addChannel(c.channel);
        b.setSize(2, 2);
        // The file is 6 x 4 and the bitmap 2 x 2, so a width that is still 2 shows the refusal
        // came before any resizing.
        EXPECT_FALSE(b.loadFromFile(rgb.c_str())) << c.what;
        EXPECT_EQ(b.getWidth(), 2) << c.what;
        EXPECT_EQ(b.getChannelCount(), 1) << c.what;
    }

    // A bitmap whose first entry was emptied has no main channel to fill.
    CIBitmap holes;
    holes.addChannel(new CIBitmapChannel3ub());
    holes.setChannel(0, nullptr);  // deletes the channel it held
    EXPECT_FALSE(holes.loadFromFile(rgb.c_str()));
    // The emptied entry still counts, and the reader has not appended a channel of its own beside
    // it.
    EXPECT_EQ(holes.getChannelCount(), 1);

    // A palette with transparency delivers four bytes a pixel: an RGB channel cannot take it.
    const std::string trns = make("trns", noiseRGBA(6, 4), "rgba", 6, 4, {"PNG8:"});
    ASSERT_TRUE(readHeader(testsupport::readFile(trns)).trns);
    CIBitmap rgbOnly;
    rgbOnly.addChannel(new CIBitmapChannel3ub());
    EXPECT_FALSE(rgbOnly.loadFromFile(trns.c_str()));
    // This bitmap never had a size, so any buffer here would mean that the reader allocated memory
    // before it refused.
    EXPECT_EQ(rgbOnly.getMainChannel()->getBufferSize(), 0u);

    // Capital extensions reach the PNG reader too.
    const std::string upper = dir.file("UPPER.PNG");
    // The bytes are those of a file that already loaded, so only the spelling of the extension can
    // make a difference.
    ASSERT_TRUE(testsupport::writeFile(upper, testsupport::readFile(rgb)));
    CIBitmap u;
    EXPECT_TRUE(u.loadFromFile(upper.c_str()));
    // Non-ASCII names are opened by their UTF-8 form.
    const std::string accented = dir.file("M\xC3\xBChle-\xE2\x82\xAC.png");
    // The name is written byte by byte, as "Mühle-€" in UTF-8. A hex escape swallows every hex
    // digit that follows it, so when changing the name keep the character after an escape outside
    // 0-9 and a-f.
    ASSERT_TRUE(testsupport::writeFile(accented, testsupport::readFile(rgb)));
    CIBitmap a;
    EXPECT_TRUE(a.loadFromFile(String(accented.c_str())));
}

TEST_F(PngTest, TruncatedAndCorruptFilesFailCleanly) {
    const std::string path = make("noise", noiseRGBA(40, 30), "rgba", 40, 30, {"PNG32:"});
    const std::string good = testsupport::readFile(path);
    size_t idat = 0, ihdr = 0;
    uint32_t idatLength = 0, ihdrLength = 0;
    ASSERT_TRUE(findChunk(good, "IDAT", idat, idatLength));
    ASSERT_TRUE(findChunk(good, "IHDR", ihdr, ihdrLength));
    // The cuts and edits below need room: idatLength - 20 must not wrap, and the cuts at a tenth
    // and at half must fall well inside the data. Noise hardly compresses, which keeps the chunk
    // this long.
    ASSERT_GT(idatLength, 1000u);

    std::vector<std::pair<std::string, std::string> > bad;
    // In order the cuts leave nothing, part of the signature, the signature alone, a header that
    // ends after the width, a complete header without data, and then a tenth, half and nearly all
    // of the first IDAT.
    for (size_t cut : {size_t(0), size_t(5), size_t(8), size_t(20), size_t(33), idat + 8 + idatLength / 10,
                       idat + 8 + idatLength / 2, idat + 8 + idatLength - 20})
        bad.push_back({"cut at " + std::to_string(cut), good.substr(0, cut)});
    {
        std::string s = good;
        s[idat + 8 + idatLength / 2] ^= 0x40;  // CRC no longer matches
        bad.push_back({"IDAT bit flip", s});
    }
    {
        std::string s = good;
        // The first two data bytes are the zlib header; the edit starts behind them so that the
        // compressed data itself is damaged.
        s[idat + 8 + 2] ^= 0x5A;  // broken deflate data under a valid CRC
        s[idat + 8 + 3] ^= 0xFF;
        // With the old CRC the chunk could be rejected by its checksum alone, and the failure
        // inside the decompression would not be tested.
        fixCrc(s, idat);
        bad.push_back({"broken deflate stream", s});
    }
    // The offset counts from the start of the file: 16 width, 20 height, 24 bit depth, 25 colour
    // type, 28 interlace. The flag chooses between writing one byte and writing a four-byte
    // number.
    struct HeaderEdit {
        const char* what;
        size_t at;
        uint32_t value;
        bool byte;
    };
    // The sizes sit on either side of the limit of 268435456 pixels, which is 16384 x 16384. 16385
    // squared is 268468225 and just too many. 16000 squared is 256000000, which passes that limit
    // and must be refused for its short data instead: as RGBA it would need over a billion bytes.
    const HeaderEdit edits[] = {{"huge width", 16, 0x7FFFFFFFu, false}, {"too many pixels", 16, 16385u, false},
                                {"short data", 16, 16000u, false},       {"zero height", 20, 0, false},
                                {"bit depth 3", 24, 3, true},            {"colour type 5", 25, 5, true},
                                {"palette without PLTE", 25, 3, true},   {"interlace 2", 28, 2, true}};
    // The reader's own line for what it refuses by size, before the registry's line.
    std::map<std::string, std::string> sizeLines = {
        {"huge width", "[PNG] Image too large: 2147483647 x 30 pixels, more than 268435456\n"},
        {"too many pixels", "[PNG] Image too large: 16385 x 16385 pixels, more than 268435456\n"},
        {"short data", "[PNG] Data too short for an image of 16000 x 16000 pixels\n"},
    };
    for (const HeaderEdit& e : edits) {
        std::string s = good;
        if (e.byte)
            s[e.at] = char(e.value);
        else
            putBe32(s, e.at, e.value);
        // A table row edits one field only, so these two cases get their height here. Their names
        // must match the table and the map of messages exactly.
        if (std::string(e.what) == "too many pixels") putBe32(s, 20, 16385u);
        if (std::string(e.what) == "short data") putBe32(s, 20, 16000u);
        // The CRC is made valid again, so that the field's value is the reason for the refusal and
        // not the checksum.
        fixCrc(s, ihdr);
        bad.push_back({e.what, s});
    }
    // Only the first six of the eight signature bytes change. Everything after them is still a
    // valid PNG body.
    bad.push_back({"not a PNG", "GIF89a" + good.substr(6)});

    for (const auto& c : bad) {
        SCOPED_TRACE(c.first);
        const std::string file = dir.file("bad.png");
        ASSERT_TRUE(testsupport::writeFile(file, c.second));
        CIBitmap b;
        // Starts as true, so that the check below fails if the load throws no result into it.
        bool loaded = true;
        const testsupport::Captured out = testsupport::captureOutput([&] { loaded = b.loadFromFile(file.c_str()); });
        EXPECT_FALSE(loaded);
        // Looking up a name without an entry yields an empty string, so the other cases expect the
        // registry's line alone. The comparison is exact: any further output fails the test.
        EXPECT_EQ(out.out, sizeLines[c.first] + "No BitmapIO Plugin found for file: '" + file + "'\n");
        // What is refused by its size takes no memory: the bitmap stays empty.
        if (!sizeLines[c.first].empty()) {
            EXPECT_FALSE(b.hasChannels());
        }
        CIBitmap m;
        bool fromMemory = true;
        const testsupport::Captured memOut = testsupport::captureOutput([&] {
            fromMemory = CIPngIO::readFromMemory(&m, reinterpret_cast<const unsigned char*>(c.second.data()), c.second.size());
        });
        EXPECT_FALSE(fromMemory);
        // Reading from memory does not pass through the registry, so only the reader's own line
        // may appear.
        EXPECT_EQ(memOut.out, sizeLines[c.first]);
        // A failed read may already have set a size, but not one above the limit. The factors are
        // widened first because their product as int could overflow.
        EXPECT_LE((unsigned long long)m.getWidth() * (unsigned long long)m.getHeight(), CIPngIO::maxPixels);
    }

    // A wrong signature leaves the bitmap as it was.
    CIBitmap untouched;
    const std::string gif = "GIF89a" + good.substr(6);
    EXPECT_FALSE(CIPngIO::readFromMemory(&untouched, reinterpret_cast<const unsigned char*>(gif.data()), gif.size()));
    EXPECT_FALSE(untouched.hasChannels());
    // The length is not zero, so the null pointer itself has to be the reason for the refusal.
    EXPECT_FALSE(CIPngIO::readFromMemory(&untouched, nullptr, 100));

    // The writer declines without creating a file.
    CIPngIO io;
    EXPECT_FALSE(io.canWrite());
    EXPECT_FALSE(io.write(&untouched, dir.file("w.png").c_str()));
    EXPECT_FALSE(testsupport::fileExists(dir.file("w.png")));
}

TEST_F(PngTest, LargeImagesThatFitInMemoryLoad) {
    // 20000 x 1 RGB: a pixel's value follows its column.
    std::string wide(1, '\0');
    // The leading zero byte is the row's filter type, meaning unfiltered samples. Column 300 is
    // stored as 44, 1, 6: low byte, high byte and remainder by 7. A width above 16384 also shows
    // that the limit counts pixels and not the length of a side.
    for (int x = 0; x < 20000; ++x) {
        wide += char(x & 0xFF);
        wide += char((x >> 8) & 0xFF);
        wide += char(x % 7);
    }
    const std::string wideFile = dir.file("wide.png");
    ASSERT_TRUE(testsupport::writeFile(wideFile, craftPng(20000, 1, 8, 2, wide)));
    // 6000 x 6000 one-bit grey: a checkerboard of 8 x 8 squares (36 million pixels).
    std::string board;
    // Each row is one filter byte and 750 sample bytes, which at one bit a pixel make 6000 pixels
    // of the same value. The value changes every eight rows: rows 0 to 7 are black, rows 8 to 15
    // white.
    for (int y = 0; y < 6000; ++y) {
        board += '\0';
        board += std::string(750, (y / 8) % 2 ? '\xFF' : '\0');
    }
    const std::string boardFile = dir.file("board.png");
    ASSERT_TRUE(testsupport::writeFile(boardFile, craftPng(6000, 6000, 1, 0, board)));

    CIBitmap w;
    // EXPECT is used since an ASSERT inside the lambda would leave only the lambda.
    const testsupport::Captured out = testsupport::captureOutput([&] { EXPECT_TRUE(w.loadFromFile(wideFile.c_str())); });
    EXPECT_EQ(out.out, "");
    ASSERT_EQ(w.getWidth(), 20000);
    ASSERT_EQ(w.getHeight(), 1);
    const unsigned char* px = static_cast<const unsigned char*>(w.getMainChannel()->getBuffer());
    ASSERT_NE(px, nullptr);
    for (int x = 0; x < 20000; ++x) {
        ASSERT_EQ(px[x * 3], x & 0xFF) << x;
        ASSERT_EQ(px[x * 3 + 1], (x >> 8) & 0xFF) << x;
        ASSERT_EQ(px[x * 3 + 2], x % 7) << x;
    }

    CIBitmap b;
    ASSERT_TRUE(b.loadFromFile(boardFile.c_str()));
    ASSERT_EQ(b.getWidth(), 6000);
    ASSERT_EQ(b.getHeight(), 6000);
    // 108000000 bytes: the one-bit grey is expanded to three bytes a pixel.
    ASSERT_EQ(b.getMainChannel()->getBufferSize(), size_t(6000) * 6000 * 3);
    const unsigned char* g = static_cast<const unsigned char*>(b.getMainChannel()->getBuffer());
    // Sampling keeps the test fast. A step of 7 shares no factor with the band height of 8, so all
    // positions within a band are visited.
    for (int y = 0; y < 6000; y += 7)
        for (int x = 0; x < 6000; x += 13) {
            const size_t at = (size_t(y) * 6000 + size_t(x)) * 3;
            const int expected = (y / 8) % 2 ? 255 : 0;
            ASSERT_EQ(g[at], expected) << x << "," << y;
            ASSERT_EQ(g[at + 2], expected) << x << "," << y;
        }
    // The sampled columns end at 5993, so the very last byte is checked on its own. Row 5999 lies
    // in band 749, which is odd and therefore white.
    EXPECT_EQ(g[size_t(6000) * 6000 * 3 - 1], (5999 / 8) % 2 ? 255 : 0);
}

TEST_F(PngTest, FilesThatAreNotRegularAreRefusedWithoutOpening) {
    // A FIFO would block the open until a writer comes; the watchdog turns a hang into a failure.
    const std::string fifo = dir.file("pipe.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.file("folder.png");
    // Both names end in .png, so the extension leads to the PNG reader and the refusal has to come
    // from the kind of file.
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    for (const std::string& path : {fifo, folder}) {
        SCOPED_TRACE(path);
        // The plug-in itself first, outside any capture, so a hang is reported where it is seen.
        CIBitmap b;
        CIPngIO io;
        EXPECT_FALSE(io.read(&b, String(path.c_str())));
        bool loaded = true;
        const testsupport::Captured out = testsupport::captureOutput([&] { loaded = b.loadFromFile(path.c_str()); });
        EXPECT_FALSE(loaded);
        // Two lines in this order: first the reader's reason, then the registry's report that no
        // plug-in took the file.
        EXPECT_EQ(out.out, "[PNG] Not a regular file: " + path + "\nNo BitmapIO Plugin found for file: '" + path + "'\n");
        EXPECT_FALSE(b.hasChannels());
    }
}
