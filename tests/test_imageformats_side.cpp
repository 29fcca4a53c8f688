// TGA, BMP, DPX and Cineon: files made by ImageMagick in a temporary folder, read here and
// compared with ImageMagick's own decode; hand-built files for the word reader, the layouts
// and every refusal (false, one whole log line, the bitmap as it was); truncated and
// corrupted files; the TGA writer read back by ImageMagick; the start-up registration order.
#include <gtest/gtest.h>

#include "bioBMP.h"
#include "bioDPX.h"
#include "bioPNG.h"
#include "bioTGA.h"
#include "ciBitmap.h"
#include "ciBitmapIO.h"
#include "ciColor.h"
#include "ciStream.h"
#include "testSupport.h"
#include "testWatchdog.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace core;
using testsupport::kConvert;

namespace {

// Being a namespace-scope constant, this runs install during static initialisation, before main
// and before the registrar object further down, because objects in one source file are initialised
// in the order they are defined. The constant holds the result only so that the call has a place
// to happen.
const bool watchdog = testsupport::HangWatchdog::install(300);

// Runs before the registry has seen any format when this file's statics come first: the PNG
// registrar must still register the earlier formats before its own.
struct EarlyPngRegistrar {
    // True when the registry pointer was still null at the moment this object was built. The order
    // of static objects across source files is not fixed by the language, so the registry test
    // only logs a false value and does not fail on it.
    bool first;
    // The member initialiser runs before the constructor body, so the null check sees the registry
    // as it was before CIPngIODefault touched it. Moving the check into the body after that call
    // would make it useless.
    EarlyPngRegistrar() : first(CIBitmapIO::ioClasses == nullptr) { CIPngIODefault(); }
};
// Its constructor has the side effect the order test relies on: a PNG registrar runs at start-up,
// possibly ahead of the others. Removing this object as unused would drop that situation from the
// test.
const EarlyPngRegistrar earlyPng;

// ---------------------------------------------------------------- bytes

void put16(std::string& d, size_t at, uint32_t v, bool be) {
    // Writes the low 16 bits of v, high byte first when be is set: 0x1234 becomes 12 34, or 34 12
    // otherwise. The string is not grown, so at + 1 must already lie inside it.
    for (int i = 0; i < 2; ++i) d[at + i] = char((v >> (be ? 8 * (1 - i) : 8 * i)) & 0xFF);
}
void put32(std::string& d, size_t at, uint32_t v, bool be) {
    // The shifts are 24, 16, 8, 0 for big-endian and the reverse for little-endian. Signed values
    // arrive as their two's complement pattern: -7 is 0xFFFFFFF9 and is stored little-endian as F9
    // FF FF FF.
    for (int i = 0; i < 4; ++i) d[at + i] = char((v >> (be ? 8 * (3 - i) : 8 * i)) & 0xFF);
}
uint32_t get32(const std::string& d, size_t at, bool be) {
    uint32_t v = 0;
    // The cast to uint8_t comes first because char may be signed. Without it a byte of 0x80 would
    // widen to 0xFFFFFF80 and its set bits would spill into the neighbouring bytes of the result.
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(d[at + i])) << (be ? 8 * (3 - i) : 8 * i);
    return v;
}
// Swaps the outer pair and works inwards, so calling it twice restores the data. A length of 1
// changes nothing, which lets dpxOtherEndian use the same loop for 8-bit samples.
void reverseBytes(std::string& d, size_t at, size_t n) {
    for (size_t i = 0; i < n / 2; ++i) std::swap(d[at + i], d[at + n - 1 - i]);
}

// Deterministic noise, `bytes` long.
std::string noise(size_t bytes, uint32_t seed) {
    // The same seed gives the same bytes on each run, so a failing comparison can be repeated.
    // Unsigned arithmetic makes the wrap at 32 bits well defined.
    std::string s(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23 of the state. The low bits of a generator that wraps at a power of
        // two repeat after very few steps and would make a regular pattern instead of noise.
        s[i] = char((seed >> 16) & 0xFF);
    }
    return s;
}

// The pointer borrows the string's own storage, so the string must outlive the call that uses it
// and must not be changed meanwhile. Callers therefore pass named strings rather than temporaries.
const unsigned char* u8(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// A TGA file: header fields as given, then the ID, the colour map and the pixel bytes.
std::string tga(int type, int depth, int w, int h, int descriptor, const std::string& pixels,
                const std::string& id = std::string(), int mapType = 0, int mapLength = 0, int mapBits = 0) {
    // Header bytes that are not set below stay zero, among them the first map index and the image
    // origin. Nothing checks that the pixel bytes fit the size given, so the refusal tests can
    // build files that are too short.
    std::string d(18, '\0');
    d[0] = char(id.size());
    d[1] = char(mapType);
    d[2] = char(type);
    put16(d, 5, uint32_t(mapLength), false);
    d[7] = char(mapBits);
    put16(d, 12, uint32_t(w), false);
    put16(d, 14, uint32_t(h), false);
    d[16] = char(depth);
    d[17] = char(descriptor);
    // Map entries take whole bytes, rounded up: 24 bits give 3 bytes and 15 bits give 2. With the
    // default length of 0 no filler is added and the pixels follow the ID directly.
    return d + id + std::string(size_t(mapLength) * size_t((mapBits + 7) / 8), '\x77') + pixels;
}

// A BMP file with a 40-byte info header and the pixel bytes at `offset` (0: right after it).
std::string bmp(int32_t w, int32_t h, int bits, uint32_t compression, const std::string& pixels, uint32_t offset = 0,
                uint32_t headerSize = 40) {
    // 54 is the 14-byte file header plus the 40-byte info header. An offset of 66 leaves 12 zero
    // bytes between the headers and the pixels, which is where the 565 case puts its colour masks.
    const uint32_t at = offset ? offset : 54;
    std::string d(at, '\0');
    d[0] = 'B';
    d[1] = 'M';
    put32(d, 2, uint32_t(at + pixels.size()), false);
    put32(d, 10, at, false);
    // Only the stored size field changes with headerSize; the other fields stay where a 40-byte
    // header has them. That is enough for a test in which the reader must refuse the size itself.
    put32(d, 14, headerSize, false);
    // The casts keep the sign as two's complement, so negative widths and heights reach the file
    // unchanged. A negative height is how a BMP file says its rows run from the top down.
    put32(d, 18, uint32_t(w), false);
    put32(d, 22, uint32_t(h), false);
    put16(d, 26, 1, false);
    put16(d, 28, uint32_t(bits), false);
    put32(d, 30, compression, false);
    return d + pixels;
}

// A DPX file of one element with the data at 2048.
std::string dpx(bool be, int descriptor, int bitSize, int packing, uint32_t w, uint32_t h, const std::string& data) {
    std::string d(2048, '\0');
    // The magic is what tells a reader the byte order: SDPX for big-endian, XPDS for
    // little-endian. It has to agree with the be flag passed to the put16 and put32 calls below.
    std::memcpy(&d[0], be ? "SDPX" : "XPDS", 4);
    put32(d, 4, 2048, be);
    std::memcpy(&d[8], "V2.0", 4);
    put32(d, 16, uint32_t(2048 + data.size()), be);
    put16(d, 770, 1, be);
    put32(d, 772, w, be);
    put32(d, 776, h, be);
    // Descriptor and bit size are single bytes and have no byte order. The data is appended as it
    // stands, so callers must already have put multi-byte samples in the order that be announces,
    // usually through words.
    d[800] = char(descriptor);
    d[803] = char(bitSize);
    put16(d, 804, uint32_t(packing), be);
    put32(d, 808, 2048, be);
    return d + data;
}

// 32-bit words in the file's byte order.
std::string words(const std::vector<uint32_t>& w, bool be) {
    std::string s(w.size() * 4, '\0');
    for (size_t i = 0; i < w.size(); ++i) put32(s, i * 4, w[i], be);
    return s;
}

// Samples packed from the low bits of each 32-bit word up, rows starting on a word.
std::string packLowFirst(const std::vector<uint32_t>& samples, int bits, int perRow, bool be) {
    // The number of samples must be a multiple of perRow, since the inner loop reads a full row
    // each time. Each row starts with a fresh set of zeroed words, so unused bits at a row's end
    // stay zero.
    std::vector<uint32_t> out;
    for (size_t r = 0; r < samples.size(); r += size_t(perRow)) {
        // Rounds the row up to whole words and adds one spare. Fifteen 10-bit samples are 150
        // bits, so 5 words plus the spare; the spare stays zero and is left out when the row is
        // appended.
        std::vector<uint32_t> row((size_t(perRow) * bits + 31) / 32 + 1, 0);
        for (int k = 0; k < perRow; ++k) {
            const uint64_t v = samples[r + k], pos = uint64_t(k) * bits;
            row[pos / 32] |= uint32_t(v << (pos % 32));
            // A sample that crosses a word end puts its remaining high bits at the bottom of the
            // next word. The fourth 10-bit sample starts at bit 30: its low 2 bits fill word 0 and
            // v >> 2 goes into word 1.
            if (pos % 32 + bits > 32) row[pos / 32 + 1] |= uint32_t(v >> (32 - pos % 32));
        }
        out.insert(out.end(), row.begin(), row.end() - 1);
    }
    return words(out, be);
}

// A Cineon file with the data at 2048.
std::string cineon(bool be, const char* version, int interleave, int channels, int bits, uint32_t w, uint32_t h,
                   const std::string& data) {
    std::string d(2048, '\0');
    // Written through put32 like the other numbers, so the magic itself shows the byte order. In a
    // big-endian file its first byte is 0x80, which is what cineonOtherEndian tests.
    put32(d, 0, 0x802A5FD7u, be);
    put32(d, 4, 2048, be);
    put32(d, 20, uint32_t(2048 + data.size()), be);
    // Copies the text without its terminator; the zero fill around it ends the string. The text
    // has to be short enough to leave the fields after it alone.
    std::memcpy(&d[24], version, std::strlen(version));
    d[193] = char(channels);
    // The channel records are 28 bytes apart starting at 196, and the header has room for 8 of
    // them. The second bound keeps a larger channel count from writing into the fields that begin
    // at 420, while byte 193 still holds the count as given.
    for (int c = 0; c < channels && c < 8; ++c) {
        d[196 + 28 * c + 2] = char(bits);
        put32(d, 196 + 28 * c + 4, w, be);
        put32(d, 196 + 28 * c + 8, h, be);
    }
    d[680] = char(interleave);
    d[681] = 5;
    return d + data;
}

// The same DPX file in the other byte order: every numeric header field and the samples.
std::string dpxOtherEndian(std::string d) {
    // Byte order, bit size and data offset have to be read before anything is reversed. Once the
    // magic and the offset field have been turned round, get32 with this flag would return a wrong
    // offset.
    const bool be = d.compare(0, 4, "SDPX") == 0;
    const int bits = uint8_t(d[803]);
    const uint32_t offset = get32(d, 808, be);
    std::memcpy(&d[0], be ? "XPDS" : "SDPX", 4);
    for (size_t at : {4, 16, 20, 24, 28, 32, 660, 772, 776}) reverseBytes(d, at, 4);
    reverseBytes(d, 768, 2);
    reverseBytes(d, 770, 2);
    // Turns the numeric fields of the 8 element records, 72 bytes apart from 780, whether or not
    // the file uses them. Unused zero fields are not changed by reversal. The single-byte fields
    // from base + 20 to base + 23 are left out.
    for (size_t e = 0; e < 8; ++e) {
        const size_t base = 780 + 72 * e;
        for (size_t at : {0, 4, 8, 12, 16, 28, 32, 36}) reverseBytes(d, base + at, 4);
        reverseBytes(d, base + 24, 2);
        reverseBytes(d, base + 26, 2);
    }
    for (size_t at : {1408, 1412, 1416, 1420, 1424, 1428, 1628, 1632, 1712, 1716, 1720, 1724, 1728, 1920, 1924})
        reverseBytes(d, at, 4);
    for (size_t at = 1620; at < 1628; at += 2) reverseBytes(d, at, 2);
    for (size_t at = 1932; at < 1972; at += 4) reverseBytes(d, at, 4);
    // The unit is the size in which samples are stored: single bytes for 8 bits, 32-bit words for
    // 10 bits, and 16-bit words for 12 and 16 bits. Reversing in another size would move samples
    // instead of only swapping their bytes.
    const size_t unit = bits == 8 ? 1 : (bits == 10 ? 4 : 2);
    // A tail shorter than one unit is left alone, so the loop never goes past the end of the
    // string.
    for (size_t at = offset; at + unit <= d.size(); at += unit) reverseBytes(d, at, unit);
    return d;
}

// The copy has the same numbers and pixels as the input, which lets a test hold its decode to that
// of the original. Unlike the DPX version there is no separate step for the magic, because it is a
// number and is reversed with the other fields at offset 0.
std::string cineonOtherEndian(std::string d) {
    const bool be = uint8_t(d[0]) == 0x80;
    const uint32_t offset = get32(d, 4, be);
    for (size_t at : {0, 4, 8, 12, 16, 20}) reverseBytes(d, at, 4);
    for (size_t c = 0; c < 8; ++c)
        for (size_t at = 4; at < 28; at += 4) reverseBytes(d, 196 + 28 * c + at, 4);
    // Starts where the eight channel records end, 196 + 8 * 28 = 420, and turns the eight 32-bit
    // fields up to 452.
    for (size_t at = 420; at < 452; at += 4) reverseBytes(d, at, 4);
    for (size_t at : {684, 688, 712, 716, 972, 976, 980, 1028, 1032, 1068, 1072}) reverseBytes(d, at, 4);
    // Treats the pixel data as 32-bit words, which suits three 10-bit samples to a word. Data of
    // 8-bit samples would be reordered by this, so the 8-bit test builds its little-endian file
    // with cineon instead.
    for (size_t at = offset; at + 4 <= d.size(); at += 4) reverseBytes(d, at, 4);
    return d;
}

// ---------------------------------------------------------------- bitmaps

// A bitmap that already holds something: an RGBA channel of 3 x 2 filled with 0x5A.
void prefill(CIBitmap& b) {
    // The channel type fixes 4 bytes per pixel, so 3 x 2 pixels make the 24 bytes that untouched
    // expects. The two functions must be changed together.
    b.addChannel(new CIBitmapChannel4ub());
    b.setSize(3, 2);
    std::memset(b.getMainChannel()->getBuffer(), 0x5A, b.getMainChannel()->getBufferSize());
}
bool untouched(const CIBitmap& b) {
    const CIBitmapChannel* ch = b.getMainChannel();
    // The shape is compared before any byte is read, so the loop below has 24 bytes to look at. It
    // also catches a reader that resized the bitmap or added a channel before it refused the file.
    if (b.getWidth() != 3 || b.getHeight() != 2 || b.getChannelCount() != 1 || !ch ||
        ch->getComponentCount() != 4 || ch->getBufferSize() != 24)
        return false;
    const unsigned char* p = static_cast<const unsigned char*>(ch->getBuffer());
    for (int i = 0; i < 24; ++i)
        if (p[i] != 0x5A) return false;
    return true;
}

// The main channel's bytes.
std::string bytesOf(const CIBitmap& b) {
    const CIBitmapChannel* ch = b.getMainChannel();
    // A missing channel or buffer gives an empty string, so a comparison in a test fails with a
    // message instead of dereferencing null.
    if (!ch || !ch->getBuffer()) return std::string();
    // The explicit length keeps zero bytes inside the pixels, which a plain C string conversion
    // would cut at.
    return std::string(static_cast<const char*>(ch->getBuffer()), ch->getBufferSize());
}

// Every component of the main channel against ImageMagick's RGBA decode, within `tolerance`;
// a single-component channel against its red.
void expectLike(const CIBitmap& b, const std::string& rgba, int tolerance, const std::string& what) {
    // A failed ASSERT leaves only this function; the calling test goes on. The checks come in this
    // order because the loop indexes both buffers by the sizes they establish.
    const CIBitmapChannel* ch = b.getMainChannel();
    ASSERT_NE(ch, nullptr) << what;
    ASSERT_EQ(ch->getType(), CIBitmapChannel::UnsignedByte) << what;
    const int n = ch->getComponentCount(), pixels = b.getWidth() * b.getHeight();
    ASSERT_EQ(rgba.size(), size_t(pixels) * 4) << what;
    ASSERT_EQ(ch->getBufferSize(), size_t(pixels) * size_t(n)) << what;
    const unsigned char* p = static_cast<const unsigned char*>(ch->getBuffer());
    // The count is looked at once per pixel, so a completely wrong picture reports a handful of
    // components rather than thousands, and the last pixel still reports its remaining components.
    int wrong = 0;
    for (int i = 0; i < pixels && wrong < 5; ++i)
        for (int c = 0; c < n; ++c) {
            // The two sides have different strides, n bytes per pixel here and 4 in the reference.
            // With three components the reference alpha is therefore not compared, and with one
            // component only c = 0, the red, is used.
            const int mine = p[i * n + c], theirs = uint8_t(rgba[size_t(i) * 4 + c]);
            if (mine - theirs > tolerance || theirs - mine > tolerance) {
                ADD_FAILURE() << what << ": pixel (" << i % b.getWidth() << ", " << i / b.getWidth() << ") component "
                              << c << " is " << mine << ", ImageMagick gives " << theirs;
                ++wrong;
            }
        }
}

// ---------------------------------------------------------------- fixture

class SideFormats : public ::testing::Test {
protected:
    // Returns the standard output of the command, which is the pixel data when the output is
    // "rgba:-". EXPECT is used because ASSERT cannot appear in a function that returns a value;
    // after a failure the size check in expectLike stops the comparison.
    static std::string convert(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {kConvert};
        argv.insert(argv.end(), args.begin(), args.end());
        const testsupport::RunResult r = testsupport::run(argv);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }
    enum class As { Plain, Oriented, CodeValues };
    // ImageMagick's 8-bit RGBA decode. It keeps a TGA file's rows in stored order and only
    // records the origin, so TGA files are turned by their origin (Oriented); film scans are
    // taken as their code values (no transfer curve).
    static std::string decode(const std::string& path, As as = As::Plain) {
        // "-set colorspace" relabels the image without changing its numbers, while "-colorspace"
        // would convert them. Relabelling as sRGB keeps the scan's code values as they are, which
        // is what the reader returns.
        if (as == As::CodeValues) return convert({path, "-set", "colorspace", "sRGB", "-depth", "8", "rgba:-"});
        if (as == As::Oriented) return convert({path, "-auto-orient", "-depth", "8", "rgba:-"});
        return convert({path, "-depth", "8", "rgba:-"});
    }
    // A w x h noise picture converted by ImageMagick: the raw input at 8 or 16 bits, then args,
    // then the output (which may carry a "format:" prefix); the output's path.
    std::string make(const std::string& name, int w, int h, int rawDepth, const std::vector<std::string>& args) {
        const std::string raw = dir.file(name + ".raw");
        // Four samples per pixel: 13 x 7 takes 364 bytes at 8 bits and 728 at 16. The seed comes
        // from the size alone, 13 * 31 + 7 = 410 here, so two pictures of the same size start from
        // the same noise.
        EXPECT_TRUE(testsupport::writeFile(raw, noise(size_t(w) * h * 4 * (rawDepth / 8), uint32_t(w * 31 + h))));
        // Raw input has no header, so size and depth must be given ahead of the file name for
        // ImageMagick to know how to read it.
        std::vector<std::string> argv = {"-size", std::to_string(w) + "x" + std::to_string(h), "-depth",
                                         std::to_string(rawDepth), "rgba:" + raw};
        argv.insert(argv.end(), args.begin(), args.end());
        convert(argv);
        // The output has to be the last argument, and args must not be empty.
        const std::string& out = args.back();
        // An absolute path is returned as it is, and "bmp3:/tmp/x.bmp" loses the part up to the
        // colon. With no colon, find gives npos, and npos + 1 wraps to 0, so the whole string
        // comes back.
        return out.compare(0, 1, "/") == 0 ? out : out.substr(out.find(':') + 1);
    }
    std::string save(const std::string& name, const std::string& bytes) {
        const std::string path = dir.file(name);
        EXPECT_TRUE(testsupport::writeFile(path, bytes));
        return path;
    }
    // Reads with the plug-in; the log output must be exactly `line` (and a line end) or nothing.
    static bool readLogged(CIBitmapIO& io, CIBitmap* b, const std::string& path, const std::string& line) {
        // The lambda sets ok by reference while the output is being captured, so both the result
        // and the log line come from the same single read.
        bool ok = false;
        const testsupport::Captured out = testsupport::captureOutput([&] { ok = io.read(b, path.c_str()); });
        EXPECT_EQ(out.out, line.empty() ? std::string() : line + "\n") << path;
        return ok;
    }

    // GoogleTest builds a new fixture object for each test, so every test works in a TempDir of
    // its own and may reuse file names such as palette.tga.
    testsupport::TempDir dir;
};

// A refused file: its bytes, the reason in the log line, and whether the line is the exact text
// given (no prefix and path).
struct Refusal {
    // Serves both as the trace label and as the file name without its extension. The save
    // callbacks find the bytes by this name, so it must be unique within a table.
    const char* what;
    std::string bytes;
    std::string reason;
    // False for most cases, where the expected line is put together as prefix, reason and path.
    // The cases that set it give the full text because their message carries no path.
    bool exactLine = false;
};

// Runs a table of files that must be refused. The callback turns a file name into a saved file,
// because this free function has no access to the fixture's folder.
void expectRefusals(CIBitmapIO& io, const char* prefix, const char* ext,
                    const std::vector<Refusal>& cases, const std::function<std::string(const std::string&)>& save) {
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = save(std::string(c.what) + ext);
        // An empty path means the callback found no case with that name. Stopping here avoids a
        // misleading "File not found" mismatch further down.
        ASSERT_FALSE(path.empty());
        // For a TGA case this gives "[TGA] Unsupported image type 3: " and then the path. The
        // whole text is compared, so an additional log line fails as well.
        const std::string line = c.exactLine ? c.reason : std::string(prefix) + " " + c.reason + ": " + path;
        CIBitmap b;
        prefill(b);
        // Starts as true so that only a read that really returned false can satisfy the check
        // below.
        bool ok = true;
        const testsupport::Captured out = testsupport::captureOutput([&] { ok = io.read(&b, path.c_str()); });
        EXPECT_FALSE(ok);
        EXPECT_EQ(out.out, line + "\n");
        EXPECT_TRUE(untouched(b)) << "the refused file changed the bitmap";
    }
}

}  // namespace

// ---------------------------------------------------------------- registry

TEST(SideFormatRegistry, FiveFormatsRegisterInOrderWhicheverRegistrarRunsFirst) {
    // This program constructs the PNG registrar among its first static objects.
    if (!earlyPng.first) GTEST_LOG_(INFO) << "another registrar ran before this file's";
    ASSERT_NE(CIBitmapIO::ioClasses, nullptr);
    const char* const order[] = {"bmp", "dpx", "cin", "tga", "png"};
    // At least five, not exactly five, because further registerIO calls append to the same list.
    // Only the first five positions matter to the loop below.
    ASSERT_GE(CIBitmapIO::ioClasses->count(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE((*CIBitmapIO::ioClasses)[i].extension.compare(order[i])) << i;

    // Starts this same program with a filter that excludes every test, so the child does its
    // static initialisation and exits. Its output shows the start-up registration unaffected by
    // tests that ran earlier in this process.
    testsupport::RunResult r = testsupport::run({"/proc/self/exe", "--gtest_filter=-*"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string expected;
    for (const char* ext : order) expected += std::string("[CORE] Registering image format: ") + ext + "\n";
    EXPECT_EQ(r.out.substr(0, expected.size()), expected);
    // Searches from the end of the expected block, so a format registered a second time, or an
    // additional one, is found even though the beginning of the output was right.
    EXPECT_EQ(r.out.find("[CORE] Registering image format", expected.size()), std::string::npos) << r.out;

    // Which plug-in answers each extension, and what it can do.
    struct Entry {
        const char* file;
        bool reads, writes;
    } entries[] = {{"x.bmp", true, false}, {"x.dpx", true, false}, {"x.cin", true, false}, {"x.tga", true, true}};
    for (const Entry& e : entries) {
        const String ext = CIFileSystem::extractFileExt(e.file);
        for (const CIBitmapIO::IOClass& c : *CIBitmapIO::ioClasses)
            if (c.extension.compare(ext)) {
                ASSERT_NE(c.io, nullptr);
                EXPECT_EQ(c.io->canRead(), e.reads) << e.file;
                EXPECT_EQ(c.io->canWrite(), e.writes) << e.file;
                // Stops at the first entry with this extension, because that is the one asked
                // first at dispatch. Later entries for the same extension are of no interest here.
                break;
            }
    }
    CIBitmap b;
    prefill(b);
    // Calls write on the plug-ins directly, past the registry's canWrite check, so the methods
    // themselves must also decline.
    EXPECT_FALSE(CIBmpIO().write(&b, "/nonexistent-dir/x.bmp"));
    EXPECT_FALSE(CIDpxIO().write(&b, "/nonexistent-dir/x.dpx"));
    EXPECT_FALSE(CICineonIO().write(&b, "/nonexistent-dir/x.cin"));
}

// ---------------------------------------------------------------- TGA

TEST_F(SideFormats, TgaDecodesLikeImageMagick) {
    struct Form {
        const char* name;
        int depth;
        bool rle, topLeft;
    };
    // The eight combinations of depth, compression and origin. Each picks a different path for
    // unpacking the pixels or ordering the rows, and 13 x 7 has unequal odd sides so that swapped
    // dimensions or rows show up.
    const Form forms[] = {{"rgb", 24, false, false},     {"rgb-top", 24, false, true}, {"rgb-rle", 24, true, false},
                          {"rgb-rle-top", 24, true, true}, {"rgba", 32, false, false},  {"rgba-top", 32, false, true},
                          {"rgba-rle", 32, true, false},   {"rgba-rle-top", 32, true, true}};
    for (const Form& f : forms) {
        SCOPED_TRACE(f.name);
        std::vector<std::string> args;
        // The raw input has an alpha channel, so ImageMagick would write 32 bits unless alpha is
        // turned off and the type is forced.
        if (f.depth == 24) args = {"-alpha", "off", "-type", "TrueColor"};
        args.insert(args.end(), {"-orient", f.topLeft ? "TopLeft" : "BottomLeft", "-compress", f.rle ? "RLE" : "None",
                                 dir.file(std::string(f.name) + ".TGA")});
        const std::string path = make(f.name, 13, 7, 8, args);
        // The fixture is the form it claims to be.
        const std::string bytes = testsupport::readFile(path);
        ASSERT_GE(bytes.size(), 18u);
        // Image type 10 is run-length coded true colour and 2 is uncompressed. Bit 0x20 of the
        // descriptor byte, checked below, marks rows stored from the top down. Without these
        // checks a changed ImageMagick default could make two forms test the same thing.
        ASSERT_EQ(int(bytes[2]), f.rle ? 10 : 2);
        ASSERT_EQ(int(uint8_t(bytes[16])), f.depth);
        ASSERT_EQ((uint8_t(bytes[17]) & 0x20) != 0, f.topLeft);

        CIBitmap b;  // through the registry, capital extension
        ASSERT_TRUE(b.loadFromFile(path.c_str()));
        ASSERT_EQ(b.getWidth(), 13);
        ASSERT_EQ(b.getHeight(), 7);
        EXPECT_EQ(b.getMainChannel()->getComponentCount(), f.depth / 8);
        expectLike(b, decode(path, As::Oriented), 0, f.name);
    }
}

TEST_F(SideFormats, TgaPixelOrderRunsAndColourMaps) {
    CITgaIO io;
    // 2 x 2, stored bottom row first as B, G, R.
    CIBitmap b;
    const std::string plain = tga(2, 24, 2, 2, 0, std::string("\1\2\3\4\5\6\7\x8\x9\xA\xB\xC", 12));
    ASSERT_TRUE(CITgaIO::readFromMemory(&b, u8(plain), plain.size()));
    // The second stored row is the top of the picture, so it comes first, with blue and red
    // exchanged: 7 8 9 becomes 9 8 7. The first stored row follows as 3 2 1 and 6 5 4.
    EXPECT_EQ(bytesOf(b), std::string("\x9\x8\7\xC\xB\xA\3\2\1\6\5\4", 12));
    EXPECT_EQ(b.getMainChannel()->getName(), CIBitmapChannel::RGB);

    // A run of 4 across a row end, then a raw packet of 2: 3 x 2 pixels.
    const std::string rle = tga(10, 32, 3, 2, 0, std::string("\x83\1\2\3\4\x01\5\6\7\x8\x9\xA\xB\xC", 14));
    CIBitmap r;
    ASSERT_TRUE(CITgaIO::readFromMemory(&r, u8(rle), rle.size()));
    EXPECT_EQ(r.getMainChannel()->getName(), CIBitmapChannel::RGBA);
    // The first three pixels of the run fill the bottom row, given last here. Its fourth pixel
    // opens the top row and the two raw pixels complete it. Alpha stays in fourth place while blue
    // and red change places.
    EXPECT_EQ(bytesOf(r), std::string("\3\2\1\4\7\6\5\x8\xB\xA\x9\xC"
                                      "\3\2\1\4\3\2\1\4\3\2\1\4", 24));
    // A run that goes past the last pixel is cut there.
    const std::string over = tga(10, 24, 2, 1, 0, std::string("\x85\1\2\3", 4));
    CIBitmap o;
    ASSERT_TRUE(CITgaIO::readFromMemory(&o, u8(over), over.size()));
    EXPECT_EQ(bytesOf(o), std::string("\3\2\1\3\2\1", 6));

    // An image ID and a colour map in a true-colour file are passed over, the pixels unshifted.
    // ImageMagick takes the map for pixels, so the reference is the file without them.
    const std::string source = make("map-src", 5, 3, 8, {"-alpha", "off", "-type", "TrueColor", "-compress", "None",
                                                         dir.file("map-src.tga")});
    std::string withMap = testsupport::readFile(source);
    ASSERT_EQ(int(withMap[2]), 2);
    // Announces a 3-byte ID and a map of 4 entries at 24 bits, which is 12 bytes. These numbers
    // must match what is inserted below, or the reader would start the pixels at the wrong place.
    withMap[0] = 3;
    withMap[1] = 1;
    put16(withMap, 5, 4, false);
    withMap[7] = 24;
    // The ID comes straight after the 18-byte header and the map after the ID, so the pixels now
    // begin at 18 + 3 + 12 = 33.
    withMap.insert(18, std::string("ID!") + std::string(12, '\x42'));
    const std::string mapped = save("map.tga", withMap);
    CIBitmap m;
    ASSERT_TRUE(io.read(&m, mapped.c_str()));
    expectLike(m, decode(source, As::Oriented), 0, "colour map");

    // A 24-bit file into an existing RGBA channel of the same size keeps the alpha.
    CIBitmap keep;
    keep.addChannel(new CIBitmapChannel4ub());
    keep.setSize(2, 2);
    // 0xEE does not occur among the file's pixel bytes, so where it is still found after the read
    // the alpha was kept and not rewritten.
    std::memset(keep.getMainChannel()->getBuffer(), 0xEE, 16);
    ASSERT_TRUE(CITgaIO::readFromMemory(&keep, u8(plain), plain.size()));
    EXPECT_EQ(bytesOf(keep), std::string("\x9\x8\7\xEE\xC\xB\xA\xEE\3\2\1\xEE\6\5\4\xEE", 16));
    // ... and a float channel takes the pixels converted.
    CIBitmap f;
    f.addChannel(new CIBitmapChannel3f());
    ASSERT_TRUE(CITgaIO::readFromMemory(&f, u8(plain), plain.size()));
    // Pixel (0, 0) is the top left one, stored as 7 8 9, so its red is 9. Pixel (1, 1) is 6 5 4
    // after the exchange and its blue is 4. No size was set beforehand, so the read also has to
    // size the channel.
    EXPECT_FLOAT_EQ(f.asColor4f(0, 0).getChannel(0), 9.0f / 255.0f);
    EXPECT_FLOAT_EQ(f.asColor4f(1, 1).getChannel(2), 4.0f / 255.0f);
}

TEST_F(SideFormats, TgaRefusesWhatItCannotRead) {
    CITgaIO io;
    const std::string px = std::string(2 * 2 * 3, '\x10');
    // Made by ImageMagick so that the colour-mapped case is a complete, well-formed file which is
    // refused only for its type. The assertion confirms that a palette image was really written.
    const std::string palette = make("palette", 6, 4, 8, {"-colors", "4", "-type", "Palette", dir.file("palette.tga")});
    ASSERT_EQ(int(testsupport::readFile(palette)[2]), 1);
    // The short cases stop just below what 2 x 2 pixels need: 11 of 12 plain bytes, a run of 3
    // pixels where 4 are wanted, and a raw packet of 4 pixels with bytes for 2. In id-past-end the
    // header announces a 64-byte ID although the file ends after its 18 header bytes.
    const std::vector<Refusal> cases = {
        {"colour-mapped", testsupport::readFile(palette), "Unsupported image type 1"},
        {"grey", tga(3, 24, 2, 2, 0, px), "Unsupported image type 3"},
        {"depth16", tga(2, 16, 2, 2, 0, px), "Unsupported pixel depth 16"},
        {"depth8-rle", tga(10, 8, 2, 2, 0, px), "Unsupported pixel depth 8"},
        {"no-width", tga(2, 24, 0, 2, 0, px), "Unsupported image size 0 x 2"},
        {"too-wide", tga(2, 24, 40000, 1, 0, px), "Unsupported image size 40000 x 1"},
        {"short-header", std::string("\0\0\2\0\0\0", 6), "File too short for the header"},
        {"empty", std::string(), "File too short for the header"},
        {"id-past-end", tga(2, 24, 2, 2, 0, std::string()).replace(0, 1, 1, '\x40'),
         "File too short for the image ID and colour map"},
        {"short-pixels", tga(2, 24, 2, 2, 0, px.substr(0, 11)), "Pixel data too short for 2 x 2 pixels"},
        {"short-runs", tga(10, 24, 2, 2, 0, std::string("\x82\1\2\3", 4)), "Pixel data too short for 2 x 2 pixels"},
        {"short-raw-packet", tga(10, 24, 2, 2, 0, std::string("\x03\1\2\3\4\5\6", 7)),
         "Pixel data too short for 2 x 2 pixels"},
    };
    // Looks the bytes up by file name, since expectRefusals hands over only the name. A name that
    // matches no case gives an empty string, which expectRefusals stops on.
    expectRefusals(io, "[TGA]", ".tga", cases, [&](const std::string& name) {
        for (const Refusal& c : cases)
            if (name == std::string(c.what) + ".tga") return save(name, c.bytes);
        return std::string();
    });
    CIBitmap b;
    prefill(b);
    EXPECT_TRUE(readLogged(io, &b, dir.file("missing.tga"), "[TGA] File not found: " + dir.file("missing.tga")) == false);
    EXPECT_TRUE(untouched(b));
    // A bitmap whose first entry was emptied has no main channel to fill.
    CIBitmap holes;
    holes.addChannel(new CIBitmapChannel3ub());
    holes.setChannel(0, nullptr);
    // The file itself is a complete 2 x 2 picture, so the refusal can only come from the bitmap.
    const std::string ok = save("ok.tga", tga(2, 24, 2, 2, 0, px));
    EXPECT_FALSE(readLogged(io, &holes, ok, "[TGA] The bitmap cannot take the pixels: " + ok));
}

TEST_F(SideFormats, TgaWriterOutputReadsBackInImageMagick) {
    CITgaIO io;
    // 3 x 1 RGB: header, three pixels as B, G, R, four zero bytes.
    CIBitmap rgb;
    rgb.addChannel(new CIBitmapChannel3ub());
    rgb.setSize(3, 1);
    std::memcpy(rgb.getMainChannel()->getBuffer(), "\1\2\3\4\5\6\7\x8\x9", 9);
    const std::string small = dir.file("small.tga");
    ASSERT_TRUE(rgb.saveToFile(small.c_str()));
    // Type 2, 24 bits per pixel and the size 3 x 1. Byte 7, the entry size of the colour map, is
    // also 24 although no map is announced. The other header bytes are zero, including the
    // descriptor.
    std::string expected(18, '\0');
    expected[2] = 2;
    expected[7] = 24;
    expected[12] = 3;
    expected[14] = 1;
    expected[16] = 24;
    // Nine pixel bytes with red and blue exchanged, then the four zero bytes, 13 in all; with the
    // header the file is 31 bytes. The length is given explicitly because the literal contains
    // zeros.
    expected += std::string("\3\2\1\6\5\4\x9\x8\7\0\0\0\0", 13);
    EXPECT_EQ(testsupport::readFile(small), expected);

    // RGBA noise with every alpha: ImageMagick reads back the same pixels, and so does the reader.
    CIBitmap rgba;
    rgba.addChannel(new CIBitmapChannel4ub());
    rgba.setSize(17, 9);
    // 17 x 9 pixels of 4 bytes make 612, which must equal the channel's buffer size because the
    // memcpy below copies the whole string into it.
    const std::string pixels = noise(17 * 9 * 4, 99);
    std::memcpy(rgba.getMainChannel()->getBuffer(), pixels.data(), pixels.size());
    const std::string out = dir.file("rgba.tga");
    ASSERT_TRUE(io.write(&rgba, out.c_str()));
    EXPECT_EQ(uint8_t(testsupport::readFile(out)[16]), 32);
    expectLike(rgba, decode(out, As::Oriented), 0, "written RGBA");
    CIBitmap back;
    ASSERT_TRUE(io.read(&back, out.c_str()));
    // The second check does not depend on ImageMagick: written and read by the same plug-in, the
    // pixels must come back byte for byte, alpha included.
    EXPECT_EQ(bytesOf(back), pixels);

    // A single-component channel is written as grey; a float one rounded to bytes.
    CIBitmap grey;
    grey.addChannel(new CIBitmapChannel1ub());
    grey.setSize(2, 1);
    std::memcpy(grey.getMainChannel()->getBuffer(), "\x20\xF0", 2);
    const std::string greyPath = dir.file("grey.tga");
    ASSERT_TRUE(io.write(&grey, greyPath.c_str()));
    // The grey level appears in red, green and blue alike, and since the file has no alpha
    // ImageMagick supplies 0xFF.
    EXPECT_EQ(decode(greyPath, As::Oriented), std::string("\x20\x20\x20\xFF\xF0\xF0\xF0\xFF", 8));
    CIBitmap f;
    f.addChannel(new CIBitmapChannel4f());
    f.setSize(1, 1);
    // The values are chosen to tell rounding from truncation. 0.5 * 255 = 127.5 gives 0x80 and
    // 0.25 * 255 = 63.75 gives 0x40; cutting off the fraction would give 0x7F and 0x3F.
    CIColor4f c(1.0f, 0.5f, 0.0f, 0.25f);
    f.getMainChannel()->set(0, 0, &c);
    const std::string floatPath = dir.file("float.tga");
    ASSERT_TRUE(io.write(&f, floatPath.c_str()));
    EXPECT_EQ(decode(floatPath, As::Oriented), std::string("\xFF\x80\x00\x40", 4));

    // What cannot be written is reported, with a line.
    CIBitmap none;
    const std::string nowhere = dir.file("no-such-dir/x.tga");
    struct Case {
        CIBitmap* bitmap;
        std::string path, line;
    };
    // Has a channel but no size, so it gets past the main channel check and reaches the size check
    // instead. The bitmap above has no channel at all.
    CIBitmap empty;
    empty.addChannel(new CIBitmapChannel3ub());
    // One case for each stage at which writing can stop. The last uses the Linux device /dev/full,
    // which opens normally but fails writes for lack of space, so the writer has to notice an
    // error after a successful open.
    const Case cases[] = {
        {&none, dir.file("none.tga"), "[TGA] Nothing to write, the bitmap has no main channel: " + dir.file("none.tga")},
        {&empty, dir.file("empty.tga"), "[TGA] Cannot write an image of 0 x 0 pixels: " + dir.file("empty.tga")},
        {&rgb, nowhere, "[TGA] Cannot open the file for writing: " + nowhere},
        {&rgb, "/dev/full", "[TGA] Cannot write the file: /dev/full"},
    };
    for (const Case& k : cases) {
        bool ok = true;
        const testsupport::Captured log = testsupport::captureOutput([&] { ok = io.write(k.bitmap, k.path.c_str()); });
        EXPECT_FALSE(ok) << k.path;
        EXPECT_EQ(log.out, k.line + "\n");
    }
    // The refusal has to come before the file is opened, otherwise an empty file would be left
    // behind or an existing one destroyed.
    EXPECT_FALSE(testsupport::fileExists(dir.file("none.tga")));
}

// ---------------------------------------------------------------- BMP

TEST_F(SideFormats, BmpDecodesLikeImageMagick) {
    struct Form {
        const char* name;
        std::vector<std::string> args;
        uint32_t headerSize;
        int bits;
        uint32_t compression;
    };
    // The last string of each form is the output prefix, not an option. "bmp3:" makes ImageMagick
    // write the old 40-byte header, and an empty prefix leaves it to its newer 124-byte one, which
    // stores the 32-bit form with compression 3.
    const Form forms[] = {
        {"bmp3-24", {"-alpha", "off", "-type", "TrueColor", "bmp3:"}, 40, 24, 0},
        {"bmp3-32", {"-define", "bmp3:alpha=true", "bmp3:"}, 40, 32, 0},
        {"bmp-24", {"-alpha", "off", "-type", "TrueColor", ""}, 124, 24, 0},
        {"bmp-32", {""}, 124, 32, 3},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(f.name);
        // Leaves the prefix out here so that it can be joined to the path in the next step; make
        // expects the output as one final argument.
        std::vector<std::string> args(f.args.begin(), f.args.end() - 1);
        args.push_back(f.args.back() + dir.file(std::string(f.name) + ".bmp"));
        const std::string path = make(f.name, 13, 7, 8, args);
        const std::string bytes = testsupport::readFile(path);
        ASSERT_GE(bytes.size(), 54u);
        ASSERT_EQ(get32(bytes, 14, false), f.headerSize);
        ASSERT_EQ(uint8_t(bytes[28]), f.bits);
        ASSERT_EQ(get32(bytes, 30, false), f.compression);

        CIBitmap b;
        ASSERT_TRUE(b.loadFromFile(path.c_str()));
        ASSERT_EQ(b.getWidth(), 13);
        ASSERT_EQ(b.getHeight(), 7);
        EXPECT_EQ(b.getMainChannel()->getComponentCount(), f.bits / 8);
        expectLike(b, decode(path), 0, f.name);

        // The same rows stored top-down with a negative height.
        const uint32_t offset = get32(bytes, 10, false);
        // Rows are padded to a multiple of 4 bytes. At 24 bits 13 pixels take 39 bytes and the
        // stride is 40; at 32 bits they take 52 and need no padding.
        const size_t stride = (13 * size_t(f.bits / 8) + 3) & ~size_t(3);
        // Keeps everything in front of the pixels, whichever header size the form uses. Only the
        // height field and the order of the rows change, so the picture must stay the same.
        std::string flipped = bytes.substr(0, offset);
        put32(flipped, 22, uint32_t(-7), false);
        // Copies the rows from last to first, padding included. The original stores the bottom row
        // first, so the copy starts with the top row, as the negative height says.
        for (int r = 6; r >= 0; --r) flipped += bytes.substr(offset + size_t(r) * stride, stride);
        const std::string down = save(std::string(f.name) + "-down.bmp", flipped);
        CIBitmap d;
        ASSERT_TRUE(d.loadFromFile(down.c_str()));
        EXPECT_EQ(bytesOf(d), bytesOf(b));
        expectLike(d, decode(down), 0, std::string(f.name) + " top-down");
    }

    // 3 x 1 at 24 bits: 9 pixel bytes and 3 of padding; a 24-bit file into an RGBA channel keeps
    // the alpha; a 32-bit file gives the fourth byte as stored.
    const std::string three = bmp(3, 1, 24, 0, std::string("\1\2\3\4\5\6\7\x8\x9\0\0\0", 12));
    CIBitmap keep;
    keep.addChannel(new CIBitmapChannel4ub());
    keep.setSize(3, 1);
    std::memset(keep.getMainChannel()->getBuffer(), 0xEE, 12);
    ASSERT_TRUE(CIBmpIO::readFromMemory(&keep, u8(three), three.size()));
    // Blue and red change places in each pixel, the fourth byte is left as it was, and the three
    // padding bytes do not turn into a pixel.
    EXPECT_EQ(bytesOf(keep), std::string("\3\2\1\xEE\6\5\4\xEE\x9\x8\7\xEE", 12));
    const std::string wide = bmp(1, 2, 32, 0, std::string("\1\2\3\0\5\6\7\x8", 8));
    CIBitmap w;
    ASSERT_TRUE(CIBmpIO::readFromMemory(&w, u8(wide), wide.size()));
    // The second stored row is the top one and comes first. The other pixel keeps its alpha of 0;
    // the reader must not take a zero fourth byte for a missing alpha and replace it with 255.
    EXPECT_EQ(bytesOf(w), std::string("\7\6\5\x8\3\2\1\0", 8));
}

TEST_F(SideFormats, BmpRefusesWhatItCannotRead) {
    CIBmpIO io;
    // 16 bytes serve both depths used below: at 24 bits two rows of 6 bytes padded to 8, at 32
    // bits two rows of 8.
    const std::string px(2 * 4 * 2, '\x10');
    const std::string palette = make("palette", 6, 4, 8, {"-colors", "4", "-type", "Palette", "bmp3:" + dir.file("palette.bmp")});
    // ImageMagick chooses the depth of a palette file, so the number in the expected message is
    // read from the file and not fixed here.
    const int paletteBits = uint8_t(testsupport::readFile(palette)[28]);
    ASSERT_LE(paletteBits, 8);
    const std::string core = bmp(2, 2, 24, 0, px, 0, 12);
    // Three little-endian masks, 0xF800, 0x07E0 and 0x001F. They are put at 54, in the gap in
    // front of the pixels at 66, and describe 16-bit colours rather than one byte per component.
    const std::string masks565("\0\xF8\0\0\xE0\x07\0\0\x1F\0\0\0", 12);
    // The height cases cover the sign: -40000 must be judged by its magnitude, and INT32_MIN has
    // no positive counterpart in 32 bits, so it must be caught before it is negated. One offset
    // points to 256, past the 70-byte file, and the other to 14, inside the headers.
    const std::vector<Refusal> cases = {
        {"palette", testsupport::readFile(palette), "Unsupported bits per pixel " + std::to_string(paletteBits)},
        {"bits16", bmp(2, 2, 16, 0, px), "Unsupported bits per pixel 16"},
        {"rle", bmp(2, 2, 24, 1, px), "Unsupported compression 1"},
        {"fields24", bmp(2, 2, 24, 3, px, 66), "Unsupported compression 3"},
        {"fields565", bmp(2, 2, 32, 3, px, 66).replace(54, 12, masks565), "Unsupported compression 3"},
        {"core-header", core, "Unsupported info header of 12 bytes"},
        {"no-width", bmp(0, 2, 24, 0, px), "Unsupported image size 0 x 2"},
        {"negative-width", bmp(-2, 2, 24, 0, px), "Unsupported image size -2 x 2"},
        {"int-min-height", bmp(2, INT32_MIN, 24, 0, px), "Unsupported image size 2 x -2147483648"},
        {"too-tall", bmp(1, -40000, 24, 0, px), "Unsupported image size 1 x -40000"},
        {"offset-past-end", bmp(2, 2, 24, 0, px).replace(10, 4, std::string("\0\1\0\0", 4)), "Pixel data outside the file"},
        {"offset-in-header", bmp(2, 2, 24, 0, px).replace(10, 4, std::string("\x0E\0\0\0", 4)),
         "Pixel data outside the file"},
        {"short-pixels", bmp(2, 2, 24, 0, px.substr(0, 13)), "Pixel data outside the file"},
        {"short-header", bmp(2, 2, 24, 0, px).substr(0, 40), "File too short for the headers"},
    };
    expectRefusals(io, "[BMP]", ".bmp", cases, [&](const std::string& name) {
        for (const Refusal& c : cases)
            if (name == std::string(c.what) + ".bmp") return save(name, c.bytes);
        return std::string();
    });
    // The padding of the last row may be missing.
    const std::string cut = bmp(2, 2, 24, 0, px.substr(0, 14));
    CIBitmap b;
    EXPECT_TRUE(CIBmpIO::readFromMemory(&b, u8(cut), cut.size()));
}

// ---------------------------------------------------------------- DPX and Cineon

TEST_F(SideFormats, DpxDecodesLikeImageMagickInEveryDepthAndByteOrder) {
    struct Form {
        int bits;
        bool grey;
    };
    const Form forms[] = {{8, false}, {10, false}, {12, false}, {16, false}, {8, true}, {10, true}, {12, true}, {16, true}};
    for (const Form& f : forms) {
        const std::string name = std::string(f.grey ? "grey" : "rgb") + std::to_string(f.bits);
        SCOPED_TRACE(name);
        std::vector<std::string> args = {"-alpha", "off"};
        if (f.grey) args.insert(args.end(), {"-colorspace", "Gray"});
        args.insert(args.end(), {"-depth", std::to_string(f.bits), dir.file(name + ".dpx")});
        // The source noise has 16 bits so that the 10, 12 and 16-bit files carry real low bits.
        // From 8-bit input those bits would only repeat the high ones.
        const std::string path = make(name, 13, 7, 16, args);
        const std::string bytes = testsupport::readFile(path);
        ASSERT_GE(bytes.size(), 2048u);
        ASSERT_EQ(bytes.substr(0, 4), "SDPX");
        // Confirms the depth and the layout actually written, descriptor 6 for one component and
        // 50 for RGB. Depending on the picture, ImageMagick could otherwise choose another form
        // unnoticed.
        ASSERT_EQ(int(bytes[803]), f.bits);
        ASSERT_EQ(int(bytes[800]), f.grey ? 6 : 50);

        // ImageMagick writes big-endian files only; the little-endian copy is ImageMagick's
        // decode of that copy, except for one component in 10-bit words, which ImageMagick
        // orders from the top bits in little-endian files only: that copy is held to the original.
        const std::string little = save(name + "-le.dpx", dpxOtherEndian(bytes));
        const std::string original = decode(path, As::CodeValues);
        for (const std::string& file : {path, little}) {
            CIBitmap b;
            ASSERT_TRUE(b.loadFromFile(file.c_str())) << file;
            ASSERT_EQ(b.getWidth(), 13);
            ASSERT_EQ(b.getHeight(), 7);
            EXPECT_EQ(b.getMainChannel()->getComponentCount(), f.grey ? 1 : 3);
            const bool heldToOriginal = file == little && f.grey && f.bits == 10;
            // A tolerance of 1 is needed because the reader keeps the top 8 bits while ImageMagick
            // rescales and rounds. A 10-bit sample of 3 gives 3 >> 2 = 0 here but 3 * 255 / 1023 =
            // 0.73, rounded to 1, there.
            expectLike(b, heldToOriginal ? original : decode(file, As::CodeValues), 1, file);
        }
    }
}

TEST_F(SideFormats, DpxWordReaderAndLayouts) {
    struct Case {
        const char* what;
        std::string file;
        int components;
        std::string expected;
        bool imageMagickAgrees = true;
    };
    // Three samples in one word from the top down: 1023, 512 and an unwritten 0, with the lowest 2
    // bits unused. Their top 8 bits are 255, 128 and 0.
    const std::string filled = words({(1023u << 22) | (512u << 12)}, true);
    std::vector<uint32_t> samples10, samples12;
    std::string expected10, expected12;
    for (uint32_t k = 0; k < 5 * 2 * 3; ++k) {
        // The step and the mask spread the values over the whole range, and the expected byte is
        // the top 8 bits. For k = 1 the 10-bit sample is 42 and gives 10, the 12-bit one is 428
        // and gives 26.
        samples10.push_back((k * 37 + 5) & 0x3FF);
        expected10 += char(samples10.back() >> 2);
        samples12.push_back((k * 411 + 17) & 0xFFF);
        expected12 += char(samples12.back() >> 4);
    }
    // A packed row holds 5 * 3 = 15 samples, 150 or 180 bits, which does not end on a word, so the
    // second row also tests the jump to the next word. In the one-component 10-bit case the
    // samples 40, 80 and 120 sit from the top down but are read from the bottom up: 120, 80, 40
    // give 0x1E, 0x14, 0x0A, and the lone 160 gives 0x28.
    const Case cases[] = {
        {"10-bit filled, big-endian", dpx(true, 50, 10, 1, 1, 1, filled), 3, std::string("\xFF\x80\0", 3)},
        {"10-bit filled, little-endian", dpxOtherEndian(dpx(true, 50, 10, 1, 1, 1, filled)), 3,
         std::string("\xFF\x80\0", 3)},
        {"8-bit in file order", dpx(true, 50, 8, 0, 2, 1, std::string("\1\2\3\4\5\6\0\0", 8)), 3,
         std::string("\1\2\3\4\5\6", 6)},
        {"8-bit little-endian in file order", dpx(false, 50, 8, 0, 2, 1, std::string("\1\2\3\4\5\6\0\0", 8)), 3,
         std::string("\1\2\3\4\5\6", 6)},
        {"16-bit high bytes", dpx(true, 50, 16, 0, 1, 1, std::string("\x12\x34\xAB\xCD\x80\0", 6)), 3,
         std::string("\x12\xAB\x80", 3)},
        {"16-bit little-endian high bytes", dpx(false, 50, 16, 0, 1, 1, std::string("\x34\x12\xCD\xAB\0\x80", 6)), 3,
         std::string("\x12\xAB\x80", 3)},
        {"12-bit filled", dpx(true, 50, 12, 1, 1, 1, std::string("\xAB\xC0\x12\x30\xFF\xF0", 6)), 3,
         std::string("\xAB\x12\xFF", 3)},
        {"10-bit packed", dpx(true, 50, 10, 0, 5, 2, packLowFirst(samples10, 10, 15, true)), 3, expected10},
        {"10-bit packed, little-endian", dpx(false, 50, 10, 0, 5, 2, packLowFirst(samples10, 10, 15, false)), 3,
         expected10},
        {"12-bit packed", dpx(true, 50, 12, 0, 5, 2, packLowFirst(samples12, 12, 15, true)), 3, expected12},
        // RGBA (51) keeps the stored order, ABGR (52) is turned round.
        {"RGBA", dpx(true, 51, 8, 0, 1, 1, std::string("\1\2\3\4", 4)), 4, std::string("\1\2\3\4", 4)},
        {"ABGR", dpx(true, 52, 8, 0, 1, 1, std::string("\1\2\3\4", 4)), 4, std::string("\4\3\2\1", 4), false},
        // One component: every sample at its own place, none dropped at the row end.
        {"grey 4 x 2", dpx(true, 6, 8, 0, 4, 2, std::string("\1\2\3\4\5\6\7\x8", 8)), 1,
         std::string("\1\2\3\4\5\6\7\x8", 8)},
        {"grey 5 x 2, rows on words", dpx(true, 6, 8, 0, 5, 2, std::string("\1\2\3\4\5\0\0\0\6\7\x8\x9\xA\0\0\0", 16)), 1,
         std::string("\1\2\3\4\5\6\7\x8\x9\xA", 10)},
        // One component in filled 10-bit words: from the low bits up, a short last word too.
        {"grey 10-bit 4 x 1", dpx(true, 6, 10, 1, 4, 1, words({(40u << 22) | (80u << 12) | (120u << 2), 160u << 2}, true)),
         1, std::string("\x1E\x14\x0A\x28", 4), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CIBitmap b;
        ASSERT_TRUE(CIDpxIO::readFromMemory(&b, u8(c.file), c.file.size()));
        EXPECT_EQ(b.getMainChannel()->getComponentCount(), c.components);
        EXPECT_EQ(bytesOf(b), c.expected);
        // ImageMagick reads the hand-built file the same way, except ABGR (which it reads as
        // RGBA) and a short last word of one-component 10-bit samples (it takes the top bits).
        if (!c.imageMagickAgrees) continue;
        const std::string path = save("case.dpx", c.file);
        const std::string ref = decode(path, As::CodeValues);
        std::string rgba;
        for (size_t i = 0; i < c.expected.size(); i += size_t(c.components)) {
            for (int k = 0; k < 3; ++k) rgba += c.expected[i + (c.components == 1 ? 0 : size_t(k))];
            rgba += c.components == 4 ? c.expected[i + 3] : '\xFF';
        }
        expectLike(b, ref, 1, c.what);
    }

    // The word reader on its own: three filled 10-bit samples, then the next word.
    unsigned int data[4] = {(1023u << 22) | (512u << 12) | (4u << 2), 0xFFFFFFFFu, 0, 0};
    // The caller holds the whole state of the stream: the current word, the one after it and the
    // position. The reader changes them through the pointers and the reference, so they must start
    // one word apart.
    unsigned int* current = &data[0];
    unsigned int* next = &data[1];
    unsigned int position = 0;
    int bits = 10;
    bool packed = false, swap = false;
    EXPECT_EQ(CIDpxIO::getNextElement(bits, packed, &current, &next, position, swap), 255);
    EXPECT_EQ(CIDpxIO::getNextElement(bits, packed, &current, &next, position, swap), 128);
    EXPECT_EQ(CIDpxIO::getNextElement(bits, packed, &current, &next, position, swap), 1);
    // The third sample uses the word up, so that call itself moves the stream on and sets the
    // position back to 0. The next call can then start directly on the new word.
    EXPECT_EQ(current, &data[1]);
    EXPECT_EQ(position, 0u);
    bits = 7;  // not a size the reader knows: 0, and the stream stays
    EXPECT_EQ(CIDpxIO::getNextElement(bits, packed, &current, &next, position, swap), 0);
    EXPECT_EQ(current, &data[1]);
    // Skipping moves on a word and byte-reverses the new next word when swap is set.
    swap = true;
    // Set before the skip, because the swap is done in place on the word that becomes the next
    // one. The caller's buffer must therefore be writable, and a word must not be passed over
    // twice with swap set.
    data[3] = 0x11223344u;
    position = 12;
    CIDpxIO::skipToNextElement(&current, &next, position, swap);
    EXPECT_EQ(current, &data[2]);
    EXPECT_EQ(next, &data[3]);
    EXPECT_EQ(position, 0u);
    EXPECT_EQ(data[3], 0x44332211u);
}

TEST_F(SideFormats, DpxYuvIsConvertedAndClamped) {
    // 4:4:4 stores U, Y, V; 4:2:2 stores U, Y for even pixels and V, Y for odd ones.
    auto expectedRgb = [](int y, int u, int v) {
        const CIColor3f rgb = CIColorYUV(y / 255.0f, u / 255.0f, v / 255.0f).toRGB();
        std::string s;
        for (int c = 0; c < 3; ++c) {
            const float f = rgb[c] * 255.0f;
            // The limits are tested before the cast, because converting a float outside the target
            // range is undefined. Values in between are cut, not rounded, as the reader is
            // expected to do.
            s += char(f <= 0.0f ? 0 : (f >= 255.0f ? 255 : int(f)));
        }
        return s;
    };
    // The first pixel is U 0x60, Y 0x80, V 0xA0 and the second U 0x80, Y 0xFF, V 0xFF. The last
    // two bytes fill the row up to a whole word.
    const std::string yuv444 = dpx(true, 102, 8, 0, 2, 1, std::string("\x60\x80\xA0\x80\xFF\xFF\0\0", 8));
    CIBitmap b;
    ASSERT_TRUE(CIDpxIO::readFromMemory(&b, u8(yuv444), yuv444.size()));
    EXPECT_EQ(bytesOf(b), expectedRgb(0x80, 0x60, 0xA0) + expectedRgb(0xFF, 0x80, 0xFF));
    // The bright red of the second pixel is held at 255, not wrapped.
    EXPECT_EQ(uint8_t(bytesOf(b)[3]), 255);
    EXPECT_EQ(expectedRgb(0xFF, 0x80, 0xFF)[0], '\xFF');

    const std::string yuv422 = dpx(true, 100, 8, 0, 2, 1, std::string("\x30\x40\xE0\x50", 4));
    CIBitmap c;
    ASSERT_TRUE(CIDpxIO::readFromMemory(&c, u8(yuv422), yuv422.size()));
    // The stream is U 0x30, Y 0x40, V 0xE0, Y 0x50. The first pixel is finished before any V has
    // been read, so V counts as 0 there; the second has its own V and takes over the U of the
    // first.
    EXPECT_EQ(bytesOf(c), expectedRgb(0x40, 0x30, 0) + expectedRgb(0x50, 0x30, 0xE0));
    EXPECT_EQ(uint8_t(bytesOf(c)[0]), 0);  // negative red held at 0
}

TEST_F(SideFormats, DpxRefusesWhatItCannotRead) {
    CIDpxIO io;
    const std::string px(64, '\x10');
    std::string offsetPastEnd = dpx(true, 50, 8, 0, 2, 2, px);
    // Far beyond the 2112 bytes of the file. The reader has to compare the offset with the file
    // size before it forms a pointer from it.
    put32(offsetPastEnd, 808, 0x10000000u, true);
    // The first size case is above the range of int and must be printed unsigned, as 2147483649.
    // 30000 x 30000 is refused for its 900 million pixels. Filled 10-bit data for 4 x 4 RGB needs
    // 16 words, 64 bytes, and gets 60; 3 x 3 samples of 16 bits need at least 18 bytes and get 17.
    const std::vector<Refusal> cases = {
        {"yuva422", dpx(true, 101, 8, 0, 2, 2, px), "Unsupported DPX Components format! (YUV 4:2:2:4)", true},
        {"yuva444", dpx(true, 103, 8, 0, 2, 2, px), "Unsupported DPX Components format! (YUV 4:4:4:4)", true},
        {"unknown", dpx(true, 150, 8, 0, 2, 2, px), "Unsupported DPX Components format! (Unknown)", true},
        {"bits1", dpx(true, 50, 1, 0, 2, 2, px), "Unsupported bit size 1"},
        {"bits32", dpx(true, 50, 32, 0, 2, 2, px), "Unsupported bit size 32"},
        {"no-width", dpx(true, 50, 8, 0, 0, 2, px), "Unsupported image size 0 x 2"},
        {"beyond-int", dpx(true, 50, 8, 0, 0x80000001u, 1, px), "Unsupported image size 2147483649 x 1"},
        {"too-many-pixels", dpx(true, 50, 8, 0, 30000, 30000, px), "Unsupported image size 30000 x 30000"},
        {"offset-past-end", offsetPastEnd, "Pixel data outside the file"},
        {"short-data", dpx(true, 50, 10, 1, 4, 4, px.substr(0, 60)), "Pixel data outside the file"},
        {"short-16", dpx(false, 6, 16, 0, 3, 3, px.substr(0, 17)), "Pixel data outside the file"},
        {"bad-magic", std::string("XDPS") + dpx(true, 50, 8, 0, 2, 2, px).substr(4), "Not a DPX file"},
        {"short-header", dpx(true, 50, 8, 0, 2, 2, px).substr(0, 2047), "File too short for the header"},
    };
    expectRefusals(io, "[DPX]", ".dpx", cases, [&](const std::string& name) {
        for (const Refusal& c : cases)
            if (name == std::string(c.what) + ".dpx") return save(name, c.bytes);
        return std::string();
    });
    // Samples go only into a byte channel of the layout's components.
    const std::string grey = save("grey.dpx", dpx(true, 6, 8, 0, 2, 2, px));
    CIBitmap rgba;
    prefill(rgba);
    // The DPX reader does not convert into a different channel, unlike the TGA reader, which fills
    // RGBA and float channels. The refusal must come before any resize, as the untouched check
    // shows.
    EXPECT_FALSE(readLogged(io, &rgba, grey, "[DPX] The bitmap cannot take the pixels: " + grey));
    EXPECT_TRUE(untouched(rgba));
    CIBitmap floats;
    floats.addChannel(new CIBitmapChannel1f());
    EXPECT_FALSE(readLogged(io, &floats, grey, "[DPX] The bitmap cannot take the pixels: " + grey));
    CIBitmap single;
    single.addChannel(new CIBitmapChannel1ub());
    EXPECT_TRUE(readLogged(io, &single, grey, ""));
    EXPECT_EQ(bytesOf(single), std::string(4, '\x10'));
}

TEST_F(SideFormats, DpxHeaderAndFilmTables) {
    CIDpxIO io;
    // No pixel data follows the header although the size says 640 x 480. readHeader must accept
    // that, since it looks at the header alone.
    std::string file = dpx(true, 50, 10, 1, 640, 480, std::string());
    // Manufacturer and type are neighbouring fields of two characters each, so neither has room
    // for a terminator. The lookups must not read them as C strings.
    std::memcpy(&file[1664], "12", 2);
    std::memcpy(&file[1666], "19", 2);
    put32(file, 1712, 1234, true);
    const std::string path = save("header.dpx", file);
    const CIDPXHeader h = io.readHeader(path.c_str());
    EXPECT_EQ(h.file.imageDataOffset, 2048u);
    EXPECT_EQ(h.image.pixelsPerLine, 640u);
    EXPECT_EQ(h.image.linesPerElement, 480u);
    EXPECT_EQ(h.image.elementCount, 1u);
    EXPECT_EQ(h.image.element[0].bitSize, 10);
    EXPECT_EQ(h.image.element[0].packing, 1u);
    EXPECT_EQ(h.film.framePosition, 1234u);
    EXPECT_EQ(h.getFilmManufacturerName().asChar(), std::string("Kodak"));
    EXPECT_EQ(h.getFilmType().asChar(), std::string("Kodak Vision3 500T Color Negative Film"));
    // The little-endian file gives the same header.
    const CIDPXHeader l = io.readHeader(save("header-le.dpx", dpxOtherEndian(file)).c_str());
    EXPECT_EQ(l.image.pixelsPerLine, 640u);
    EXPECT_EQ(l.film.framePosition, 1234u);

    // A file that cannot be read, or is not a DPX file, gives a zero header.
    for (const std::string& bad : {dir.file("missing.dpx"), save("junk.dpx", std::string(3000, '\x33'))}) {
        const CIDPXHeader z = io.readHeader(bad.c_str());
        const CIDPXHeader zero = {};
        // Compares the whole structure, so a reader that had copied part of the bad header before
        // giving up would be noticed.
        EXPECT_EQ(std::memcmp(&z, &zero, sizeof z), 0) << bad;
    }

    struct Film {
        const char* manufacturer;
        const char* type;
        int id;
        const char* name;
        const char* stock;
    };
    // A manufacturer has several codes, 03, 13 and 23 for Fuji for instance, and the type is
    // looked up within the manufacturer: 20 is XT 100 for Agfa. The code 21 is not known, which
    // gives id 0 and "Unknown" for both names, while an unknown type under a known manufacturer
    // leaves its name intact. One name ends in a space, which is part of the comparison.
    const Film films[] = {
        {"01", "20", 1, "Agfa", "XT 100"},        {"11", "84", 1, "Agfa", "XTS 400"},
        {"22", "72", 2, "Kodak", "Eastman Color Intermegative II Film"},
        {"03", "43", 3, "Fuji", "Eterna Vivid 160 "}, {"13", "21", 3, "Fuji", "F-64D"},
        {"23", "63", 3, "Fuji", "Eterna 250D"},    {"21", "20", 0, "Unknown", "Unknown"},
        {"02", "99", 2, "Kodak", "Unknown"},
    };
    for (const Film& f : films) {
        CIDPXHeader header = {};
        std::memcpy(header.film.filmManufacturer, f.manufacturer, 2);
        std::memcpy(header.film.filmType, f.type, 2);
        EXPECT_EQ(header.getFilmManufacturer(), f.id) << f.manufacturer;
        EXPECT_EQ(header.getFilmManufacturerName().asChar(), std::string(f.name)) << f.manufacturer;
        EXPECT_EQ(header.getFilmType().asChar(), std::string(f.stock)) << f.manufacturer << f.type;
    }
}

TEST_F(SideFormats, CineonDecodesLikeImageMagick) {
    const std::string path = make("scan", 13, 7, 16, {"-alpha", "off", "-depth", "10", dir.file("scan.cin")});
    const std::string bytes = testsupport::readFile(path);
    ASSERT_GE(bytes.size(), 2048u);
    // Confirms a big-endian file, which cineonOtherEndian needs as its starting point, with three
    // channels. Byte 198 is the bit size in the first channel record, 196 + 2.
    ASSERT_EQ(uint8_t(bytes[0]), 0x80);
    ASSERT_EQ(int(bytes[193]), 3);
    ASSERT_EQ(int(bytes[198]), 10);
    // ImageMagick reads only big-endian Cineon files: the little-endian copy is held to the
    // decode of the original.
    const std::string little = save("scan-le.cin", cineonOtherEndian(bytes));
    const std::string reference = decode(path, As::CodeValues);
    for (const std::string& file : {path, little}) {
        CIBitmap b;
        ASSERT_TRUE(b.loadFromFile(file.c_str())) << file;
        ASSERT_EQ(b.getWidth(), 13);
        ASSERT_EQ(b.getHeight(), 7);
        expectLike(b, reference, 1, file);
    }
    CICineonIO io;
    // Read from the little-endian copy, so the values come out right only if the reader swapped
    // the header fields. The offset is compared with the one in the big-endian original.
    const CICineonHeader h = io.readHeader(little.c_str());
    EXPECT_EQ(h.image.channel[0].pixelsPerLine, 13u);
    EXPECT_EQ(h.image.channel[0].linesPerImage, 7u);
    EXPECT_EQ(h.file.imageDataOffset, get32(bytes, 4, true));

    // One channel, 8 bits, in file order in both byte orders.
    for (bool be : {true, false}) {
        // Five samples and three bytes of padding up to a word. The same data is given for both
        // orders because single bytes must not be exchanged within their word.
        const std::string grey = cineon(be, "V4.5", 0, 1, 8, 5, 1, std::string("\1\2\3\4\5\0\0\0", 8));
        CIBitmap g;
        ASSERT_TRUE(CICineonIO::readFromMemory(&g, u8(grey), grey.size())) << be;
        EXPECT_EQ(bytesOf(g), std::string("\1\2\3\4\5", 5)) << be;
    }
}

TEST_F(SideFormats, CineonRefusesWhatItCannotRead) {
    CICineonIO io;
    const std::string px(64, '\x10');
    std::string pastEnd = cineon(true, "V4.5", 0, 3, 10, 2, 2, px);
    // The largest positive 32-bit int. Adding the size of the data to it in int would overflow and
    // could make the sum look small, so the bounds check has to cope with it.
    put32(pastEnd, 4, 0x7FFFFFFFu, true);
    // The short-data case has 60 bytes where 4 x 4 pixels at one word each need 64. The
    // short-header file has the right magic, so it must be refused for its length, while the
    // bad-magic file has its full length and only its first four bytes zeroed.
    const std::vector<Refusal> cases = {
        {"version", cineon(true, "V4.4", 0, 3, 10, 2, 2, px),
         "[CINEON] BitmapIO Error: Wrong version! Want V4.5, got 'V4.4'", true},
        {"interleave", cineon(true, "V4.5", 1, 3, 10, 2, 2, px), "[CINEON] BitmapIO Error: Wrong interleaving! Want 0 got 1",
         true},
        {"two-channels", cineon(true, "V4.5", 0, 2, 10, 2, 2, px), "Unsupported number of channels 2"},
        {"bits6", cineon(true, "V4.5", 0, 3, 6, 2, 2, px), "Unsupported bit size 6"},
        {"no-height", cineon(false, "V4.5", 0, 3, 10, 2, 0, px), "Unsupported image size 2 x 0"},
        {"offset-past-end", pastEnd, "Pixel data outside the file"},
        {"short-data", cineon(true, "V4.5", 0, 3, 10, 4, 4, px.substr(0, 60)), "Pixel data outside the file"},
        {"bad-magic", std::string(4, '\0') + cineon(true, "V4.5", 0, 3, 10, 2, 2, px).substr(4), "Not a Cineon file"},
        {"short-header", std::string("\x80\x2A\x5F\xD7", 4), "File too short for the header"},
    };
    expectRefusals(io, "[CINEON]", ".cin", cases, [&](const std::string& name) {
        for (const Refusal& c : cases)
            if (name == std::string(c.what) + ".cin") return save(name, c.bytes);
        return std::string();
    });
    const CICineonHeader z = io.readHeader(dir.file("missing.cin").c_str());
    const CICineonHeader zero = {};
    EXPECT_EQ(std::memcmp(&z, &zero, sizeof z), 0);
}

// ---------------------------------------------------------------- every reader

TEST_F(SideFormats, TruncatedCorruptAndSpecialFilesAreRefusedSafely) {
    struct Reader {
        const char* ext;
        // One common signature for the four static functions, so that the loops below run
        // unchanged for all formats.
        std::function<bool(CIBitmap*, const std::string&)> fromMemory;
        std::string file;
    };
    // Turns a plain function pointer into a callable that takes a string. The pointer f is
    // captured by value because the returned lambda outlives this call.
    auto call = [](bool (*f)(CIBitmap*, const unsigned char*, size_t)) {
        return [f](CIBitmap* b, const std::string& d) { return f(b, u8(d), d.size()); };
    };
    const std::vector<Reader> readers = {
        {"tga", call(&CITgaIO::readFromMemory),
         testsupport::readFile(make("t", 9, 5, 8, {"-compress", "RLE", dir.file("t.tga")}))},
        {"bmp", call(&CIBmpIO::readFromMemory),
         testsupport::readFile(make("b", 9, 5, 8, {"-alpha", "off", "-type", "TrueColor", dir.file("b.bmp")}))},
        {"dpx", call(&CIDpxIO::readFromMemory),
         testsupport::readFile(make("d", 9, 5, 16, {"-alpha", "off", "-depth", "10", dir.file("d.dpx")}))},
        {"cin", call(&CICineonIO::readFromMemory),
         testsupport::readFile(make("c", 9, 5, 16, {"-alpha", "off", "-depth", "10", dir.file("c.cin")}))},
    };
    for (const Reader& r : readers) {
        SCOPED_TRACE(r.ext);
        CIBitmap whole;
        // The uncut file has to be readable first; otherwise the refusals below would prove
        // nothing about truncation.
        ASSERT_TRUE(r.fromMemory(&whole, r.file));
        // Every cut more than a word short of the data is refused and leaves the bitmap.
        std::vector<std::string> problems;  // reported after the log output is captured
        testsupport::captureOutput([&] {
            // The condition leaves at least 4 bytes missing, more than the row padding a BMP file
            // may lack, so real pixel data is always cut. Up to 2100 each length is tried, which
            // covers the 2048-byte headers and the start of the data; after that every third is
            // enough. Writing n + 4 avoids a wrap below zero for tiny files.
            for (size_t n = 0; n + 4 <= r.file.size(); n += (n < 2100 ? 1 : 3)) {
                CIBitmap b;
                prefill(b);
                if (r.fromMemory(&b, r.file.substr(0, n)) || !untouched(b)) {
                    problems.push_back("a file cut to " + std::to_string(n) + " bytes was read");
                    // One report per format is enough, since a reader that accepts one cut would
                    // probably accept many more.
                    break;
                }
            }
            // Corrupted bytes anywhere: no crash, and a success fills exactly the size it reports.
            uint32_t seed = 7;
            for (int i = 0; i < 400; ++i) {
                std::string bad = r.file;
                for (int k = 0; k < 3; ++k) {
                    seed = seed * 1664525u + 1013904223u;
                    // Odd rounds change bytes anywhere in the file, even ones only within the
                    // first 2100, where the header is. In a large file changes spread evenly would
                    // seldom hit sizes and offsets.
                    const size_t at = (seed >> 8) % (i % 2 ? bad.size() : std::min<size_t>(bad.size(), 2100));
                    bad[at] = char(seed >> 24);
                }
                CIBitmap b;
                // A refusal is a good outcome here and so is a success, because a changed pixel
                // byte still leaves a readable file. Only the agreement between the reported size
                // and the buffer is checked.
                if (r.fromMemory(&b, bad)) {
                    const CIBitmapChannel* ch = b.getMainChannel();
                    // The first factor is cast so that the product is formed in size_t; a
                    // corrupted header may give dimensions whose product does not fit an int.
                    if (!ch || ch->getBufferSize() != size_t(b.getWidth()) * b.getHeight() * ch->getComponentCount())
                        problems.push_back("corruption " + std::to_string(i) + " filled a channel of the wrong size");
                }
            }
        });
        for (const std::string& p : problems) ADD_FAILURE() << p;
    }

    // A FIFO, a folder: refused before anything is opened (a FIFO would block the read).
    const std::string fifo = dir.file("fifo");
    // Nothing ever opens the other end, so a reader that opened this FIFO would wait forever. The
    // plug-in has to look at the file type first.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CITgaIO tgaIO;
    CIBmpIO bmpIO;
    CIDpxIO dpxIO;
    CICineonIO cinIO;
    struct Plugin {
        // Points to the plug-in objects above and does not own them. The table needs the prefix
        // because the message is the same for all four readers apart from it.
        CIBitmapIO* io;
        const char* prefix;
    } plugins[] = {{&tgaIO, "[TGA]"}, {&bmpIO, "[BMP]"}, {&dpxIO, "[DPX]"}, {&cinIO, "[CINEON]"}};
    for (const Plugin& p : plugins)
        for (const std::string& special : {fifo, dir.path()}) {
            CIBitmap b;
            prefill(b);
            EXPECT_FALSE(readLogged(*p.io, &b, special, std::string(p.prefix) + " Not a regular file: " + special));
            EXPECT_TRUE(untouched(b));
        }
}
