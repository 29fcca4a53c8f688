/*
 * Decodes DPX and Cineon images to 8 bits per component and registers both readers. Each decoder
 * turns its header into a StreamFormat and a Layout; decodeStream then checks that the samples lie
 * inside the data, gets the byte channel, loads the words and lets decodeRows place the samples.
 * SampleStream keeps the reading position and passes it to CIDpxIO::getNextElement, which cuts
 * samples out of 32-bit words. Byte order is settled twice: for the header by comparing file and
 * host, for the samples by swapFor. The readHeader methods stop after the header, and both write
 * methods just return false.
 */
#include "bioDPX.h"

#include "bioSupport.h"
#include "ciBitmap.h"
#include "ciColor.h"
#include "ciLog.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace core {

CIDpxIODefault::CIDpxIODefault() {
    // C++ leaves the start-up order of statics in different source files open, so building a
    // temporary here makes sure the BMP registration has run.
    CIBmpIODefault();  // the earlier format first, whichever instance runs first
    static CIBitmapIORegister registration(new CIDpxIO(), String("dpx"));
}

CICineonIODefault::CICineonIODefault() {
    // Chains through the DPX constructor, which gives the order bmp, dpx, cin even when this
    // constructor is the first to run.
    CIDpxIODefault();
    static CIBitmapIORegister registration(new CICineonIO(), String("cin"));
}

static CIDpxIODefault CIDpxIOInstance;
static CICineonIODefault CICineonIOInstance;

// The headers are filled by copying raw file bytes over the struct, so compiler padding or a
// changed field would shift everything after it. The offsets below add 4 because the struct leaves
// out the magic number.
static_assert(sizeof(CIDPXHeader) == 2044, "the DPX header after its magic number is 2044 bytes");
static_assert(offsetof(CIDPXHeader, image) + 4 == 768 && offsetof(CIDPXHeader, orientation) + 4 == 1408 &&
                  offsetof(CIDPXHeader, film) + 4 == 1664 && offsetof(CIDPXHeader, television) + 4 == 1920,
              "DPX records at their file offsets");
static_assert(sizeof(CIDPXHeader::ImageElement) == 72, "a DPX image element is 72 bytes");
static_assert(sizeof(CICineonHeader) == 2044, "the Cineon header after its magic number is 2044 bytes");
static_assert(offsetof(CICineonHeader, image) + 4 == 192 && offsetof(CICineonHeader, format) + 4 == 680 &&
                  offsetof(CICineonHeader, origination) + 4 == 712 && offsetof(CICineonHeader, frame) + 4 == 1024,
              "Cineon records at their file offsets");
static_assert(sizeof(CICineonHeader::ChannelInfo) == 28, "a Cineon channel description is 28 bytes");

namespace {

const size_t kHeaderBytes = 2048;  // the magic number and the header
const char* const kDpxPrefix = "[DPX]";
const char* const kCineonPrefix = "[CINEON]";

void reverse(uint32_t& v) {
    v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
void reverse(int32_t& v) {
    // Goes through an unsigned copy, since shifting a negative signed value right would drag the
    // sign bit into the other bytes.
    uint32_t u;
    std::memcpy(&u, &v, 4);
    reverse(u);
    std::memcpy(&v, &u, 4);
}
void reverse(uint16_t& v) { v = uint16_t((v >> 8) | (v << 8)); }

bool hostBigEndian() {
    const uint16_t one = 1;
    unsigned char first;
    // The number 1 stored in two bytes has its zero byte first on a big-endian host.
    std::memcpy(&first, &one, 1);
    return first == 0;
}

// The four file bytes as a little-endian number.
unsigned int loadWord(const unsigned char* p) { return bio::le32(p); }

// Steps one word ahead. Afterwards *current and *next are both in reading order, while the words
// beyond *next are still as loaded. A word is reversed once, at the moment it becomes next, so
// going back and stepping over it again would undo the reversal. The step also touches the word
// after the new current one, which is why load adds spare words.
void moveOn(unsigned int** current, unsigned int** next, bool swap) {
    *current = *next;
    ++*next;
    if (swap) {
        uint32_t w = **next;
        reverse(w);
        **next = w;
    }
}

// The layouts of DPX image elements by descriptor.
enum class Layout { Single, Rgb, Rgba, Abgr, Yuv422, Yuv444 };

// Samples the file holds per pixel and components the bitmap gets.
int samplesPerPixel(Layout layout) {
    switch (layout) {
        case Layout::Single: return 1;
        case Layout::Rgb: return 3;
        case Layout::Rgba:
        case Layout::Abgr: return 4;
        // One brightness sample and one colour sample, with u and v taking turns from pixel to
        // pixel.
        case Layout::Yuv422: return 2;
        case Layout::Yuv444: return 3;
    }
    return 1;
}
int componentsOf(Layout layout) {
    // YUV pixels count as 3 because they are stored as RGB: Yuv422 reads 2 samples and writes 3
    // bytes per pixel.
    return layout == Layout::Single ? 1 : (layout == Layout::Rgba || layout == Layout::Abgr ? 4 : 3);
}

// The main channel as the byte channel of `components` components at the size; null (the
// bitmap unchanged) when an existing main channel is of another class.
unsigned char* byteBuffer(CIBitmap* bitmap, int width, int height, int components) {
    CIBitmapChannel* main = bitmap->getMainChannel();
    // A bitmap with channels but no main one is refused as well; a new channel is added just to a
    // bitmap that has none.
    if (!main && bitmap->hasChannels()) return nullptr;
    if (main && (main->getType() != CIBitmapChannel::UnsignedByte || main->getComponentCount() != components))
        return nullptr;
    if (!main) {
        CIBitmapChannel* added = components == 1   ? static_cast<CIBitmapChannel*>(new CIBitmapChannel1ub())
                                 : components == 3 ? static_cast<CIBitmapChannel*>(new CIBitmapChannel3ub())
                                                   : static_cast<CIBitmapChannel*>(new CIBitmapChannel4ub());
        main = bitmap->addChannel(added);
    }
    bitmap->setSize(width, height);
    const size_t needed = size_t(width) * size_t(height) * size_t(components);
    if (main->getBufferSize() != needed) main->setSize(width, height);
    // decodeRows writes by computed offsets without a check of its own, so the buffer must have
    // exactly this length. When this test fails the bitmap has already been resized.
    if (main->getBufferSize() != needed) return nullptr;
    return static_cast<unsigned char*>(main->getBuffer());
}

// What a reader learned from a header, in the terms of the sample stream.
struct StreamFormat {
    int width = 0, height = 0;
    int bitSize = 0;
    // When false, 10-bit samples sit three to a word and 12-bit samples each take a 16-bit unit.
    // It has no effect on 8-bit and 16-bit samples.
    bool packed = false;
    bool fileBigEndian = false;
    // Counts samples, not pixels: the width times the samples stored per pixel.
    int samplesPerRow = 0;
    // Measured from the start of the file, magic number included.
    size_t dataOffset = 0;
};

// The words a stream of this format takes, and the file bytes it must have (the last word
// may be cut short where the samples are byte-aligned). Rows start on a word boundary,
// except 16-bit and filled 12-bit rows, which follow one another in 16-bit units.
bool streamSize(const StreamFormat& f, unsigned long long& words, unsigned long long& bytes) {
    const unsigned long long s = static_cast<unsigned long long>(f.samplesPerRow), h = f.height;
    unsigned long long rowWords = 0;
    switch (f.bitSize) {
        case 8:
            // With 5 samples in each of 2 rows, a row takes 2 words and the stream 4, but 8 + 5 =
            // 13 bytes are enough, as the padding of the last row may be missing.
            rowWords = (s + 3) / 4;
            words = rowWords * h;
            bytes = rowWords * 4 * (h - 1) + s;
            return true;
        case 10:
            // Five samples take 2 words either way: packed, their 50 bits round up to 64; filled,
            // three go into the first word and two into the second.
            rowWords = f.packed ? (s * 10 + 31) / 32 : (s + 2) / 3;
            words = rowWords * h;
            bytes = words * 4;
            return true;
        case 12:
            if (f.packed) {
                // The division rounds up per row before the rows are multiplied in: 3 samples are
                // 36 bits, so each row takes 2 words.
                words = (s * 12 + 31) / 32 * h;
                bytes = words * 4;
                return true;
            }
            [[fallthrough]];  // filled 12-bit samples take 16-bit units
        case 16:
            // The rows are counted as one run: 3 samples in each of 3 rows are 9 units, which
            // makes 5 words and 18 bytes, with half of the last word unused.
            words = (s * h + 1) / 2;
            bytes = s * h * 2;
            return true;
        default:
            return false;
    }
}

// The stream's words, loaded from the file and zero past its end, with two spare words for
// the reader's look-ahead.
struct SampleStream {
    // current and next point into this vector, so it must not be resized after load, and a copied
    // stream would go on reading the original's words.
    std::vector<unsigned int> words;
    unsigned int* current = nullptr;
    unsigned int* next = nullptr;
    // The bits of *current already used, from 0 to 31 between samples.
    unsigned int bitPosition = 0;
    bool swap = false;

    void load(const unsigned char* data, size_t available, unsigned long long count, bool swapWords) {
        // When the last sample uses up the last word, current moves to words[count] and next to
        // words[count + 1], so both have to exist.
        words.assign(size_t(count) + 2, 0u);
        // available runs to the end of the file and may cover more than this stream; the copy
        // stops at count words.
        const size_t whole = available / 4 < count ? available / 4 : size_t(count);
        for (size_t i = 0; i < whole; ++i) words[i] = loadWord(data + 4 * i);
        // A last piece of 1 to 3 bytes goes to the start of a zeroed word, so its bytes land where
        // they would in a full one and the missing ones read as zero.
        if (whole < count && available > whole * 4) {
            unsigned char tail[4] = {0, 0, 0, 0};
            std::memcpy(tail, data + whole * 4, available - whole * 4 < 4 ? available - whole * 4 : 4);
            words[whole] = loadWord(tail);
        }
        swap = swapWords;
        current = &words[0];
        next = &words[1];
        bitPosition = 0;
        // The first two words are reversed here because moveOn starts with the third.
        if (swap) {
            uint32_t a = words[0], b = words[1];
            reverse(a);
            reverse(b);
            words[0] = a;
            words[1] = b;
        }
    }
    unsigned char sample(int bitSize, bool packed) {
        return CIDpxIO::getNextElement(bitSize, packed, &current, &next, bitPosition, swap);
    }
    // Rows start on a word boundary, except those of 16-bit units.
    void endRow(int bitSize, bool packed) {
        // At position 0 the last sample has already moved on to a fresh word, and a skip would
        // lose that word. In 16-bit units the next row may begin mid-word: after 3 samples, or 48
        // bits, it starts at bit 16 of the second word.
        const bool units = bitSize == 16 || (bitSize == 12 && !packed);
        if (bitPosition != 0 && !units) CIDpxIO::skipToNextElement(&current, &next, bitPosition, swap);
    }
};

// 255 x value truncated, held to 0..255.
unsigned char toByte(float value) {
    const float scaled = value * 255.0f;
    // The negated test also catches NaN, which compares false with everything. Converting NaN or
    // an out-of-range float to unsigned char is undefined, so both ends are handled before the
    // cast. A value of 0.5 gives 127.
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return static_cast<unsigned char>(scaled);
}

// Every sample goes to its own (x, y); YUV pixels are converted with clamping.
void decodeRows(SampleStream& stream, const StreamFormat& f, Layout layout, unsigned char* out) {
    const int components = componentsOf(layout);
    float y = 0.0f, u = 0.0f, v = 0.0f;
    // One component in filled 10-bit words comes from the low bits up: each word's three
    // samples belong to three pixels in the reverse of the order they are read in.
    const bool lowFirst = layout == Layout::Single && f.bitSize == 10 && !f.packed;
    for (int row = 0; row < f.height; ++row) {
        unsigned char* d = out + size_t(row) * size_t(f.width) * size_t(components);
        if (lowFirst) {
            for (int x = 0; x < f.width; x += 3) {
                unsigned char group[3];
                // All three samples are read even when the row ends sooner, so that the word is
                // used up. With a width of 4, the second word gives pixel 3 from its lowest
                // sample, and its other two are dropped.
                for (int k = 2; k >= 0; --k) group[k] = stream.sample(f.bitSize, f.packed);
                for (int k = 0; k < 3 && x + k < f.width; ++k) d[x + k] = group[k];
            }
            stream.endRow(f.bitSize, f.packed);
            continue;
        }
        for (int x = 0; x < f.width; ++x, d += components) {
            switch (layout) {
                case Layout::Single: d[0] = stream.sample(f.bitSize, f.packed); break;
                case Layout::Rgb:
                case Layout::Rgba:
                    for (int c = 0; c < components; ++c) d[c] = stream.sample(f.bitSize, f.packed);
                    break;
                case Layout::Abgr:
                    // The samples arrive as alpha, blue, green, red; filling from d[3] down leaves
                    // them as red, green, blue, alpha.
                    for (int c = 3; c >= 0; --c) d[c] = stream.sample(f.bitSize, f.packed);
                    break;
                case Layout::Yuv422:
                case Layout::Yuv444: {
                    // A 4:2:2 pixel brings one colour sample, u at even x and v at odd x, followed
                    // by its brightness; the other colour value keeps what it last held. A 4:4:4
                    // pixel brings all three, in the order u, y, v.
                    if (layout == Layout::Yuv422) {
                        (x & 1 ? v : u) = stream.sample(f.bitSize, f.packed) / 255.0f;
                        y = stream.sample(f.bitSize, f.packed) / 255.0f;
                    } else {
                        u = stream.sample(f.bitSize, f.packed) / 255.0f;
                        y = stream.sample(f.bitSize, f.packed) / 255.0f;
                        v = stream.sample(f.bitSize, f.packed) / 255.0f;
                    }
                    const CIColor3f rgb = CIColorYUV(y, u, v).toRGB();
                    d[0] = toByte(rgb[0]);
                    d[1] = toByte(rgb[1]);
                    d[2] = toByte(rgb[2]);
                    break;
                }
            }
        }
        stream.endRow(f.bitSize, f.packed);
    }
}

// Checks the size, bit size and data of the stream, then fills the bitmap.
bool decodeStream(CIBitmap* bitmap, const unsigned char* data, size_t size, StreamFormat f, Layout layout,
                  bool swapWords, const char* prefix, const String& source) {
    // Has to come before streamSize, whose result is then ignored because it handles exactly these
    // four sizes.
    if (f.bitSize != 8 && f.bitSize != 10 && f.bitSize != 12 && f.bitSize != 16) {
        bio::logFailure(prefix, String("Unsupported bit size ") + String::number(f.bitSize), source);
        return false;
    }
    unsigned long long words = 0, bytes = 0;
    streamSize(f, words, bytes);
    // Testing the offset first keeps the subtraction from wrapping. The check comes before
    // byteBuffer, so a short file leaves the bitmap as it was, and before load, so the word vector
    // stays in proportion to the data really present.
    if (f.dataOffset > size || bytes > size - f.dataOffset) {
        bio::logFailure(prefix, String("Pixel data outside the file"), source);
        return false;
    }
    unsigned char* out = byteBuffer(bitmap, f.width, f.height, componentsOf(layout));
    if (!out) {
        bio::logFailure(prefix, String("The bitmap cannot take the pixels"), source);
        return false;
    }
    SampleStream stream;
    stream.load(data + f.dataOffset, size - f.dataOffset, words, swapWords);
    decodeRows(stream, f, layout, out);
    return true;
}

bool sizeFromHeader(uint32_t width, uint32_t height, const char* prefix, const String& source, StreamFormat& f) {
    // Widened rather than cast to int, so that 0xFFFFFFFF is tested as 4294967295 and not as -1.
    // The narrowing below happens after the size is accepted.
    if (!bio::sizeAccepted(static_cast<long long>(width), static_cast<long long>(height))) {
        bio::logFailure(prefix, String("Unsupported image size ") + String::number(static_cast<unsigned long long>(width)) +
                                    String(" x ") + String::number(static_cast<unsigned long long>(height)), source);
        return false;
    }
    f.width = static_cast<int>(width);
    f.height = static_cast<int>(height);
    return true;
}

// The magic number and header of a DPX file; false (header zeroed) when either does not hold.
bool parseDpxHeader(const unsigned char* data, size_t size, CIDPXHeader& header, bool& bigEndian) {
    // Zeroed before any test, so that a caller who ignores the result, as readHeader does, gets a
    // header of zeros instead of leftover memory.
    std::memset(&header, 0, sizeof header);
    if (!data || size < kHeaderBytes) return false;
    // The magic number is a 32-bit value in the writer's byte order: a big-endian file starts with
    // SDPX, a little-endian one with the same letters mirrored.
    if (std::memcmp(data, "SDPX", 4) == 0)
        bigEndian = true;
    else if (std::memcmp(data, "XPDS", 4) == 0)
        bigEndian = false;
    else
        return false;
    std::memcpy(&header, data + 4, sizeof header);
    // Brings the multi-byte fields from file order to host order. Swapping twice would undo it, so
    // it runs once per copied header.
    if (bigEndian != hostBigEndian()) header.swap();
    return true;
}

const unsigned char kCineonMagic[4] = {0x80, 0x2A, 0x5F, 0xD7};
const unsigned char kCineonMagicReversed[4] = {0xD7, 0x5F, 0x2A, 0x80};

// Follows the steps of parseDpxHeader with the Cineon magic number: a zeroed header on failure,
// host byte order on success.
bool parseCineonHeader(const unsigned char* data, size_t size, CICineonHeader& header, bool& bigEndian) {
    std::memset(&header, 0, sizeof header);
    if (!data || size < kHeaderBytes) return false;
    if (std::memcmp(data, kCineonMagic, 4) == 0)
        bigEndian = true;
    else if (std::memcmp(data, kCineonMagicReversed, 4) == 0)
        bigEndian = false;
    else
        return false;
    std::memcpy(&header, data + 4, sizeof header);
    if (bigEndian != hostBigEndian()) header.swap();
    return true;
}

// The stream's swap flag: words are byte-reversed for a big-endian file (the stream loads
// them as little-endian numbers); byte-aligned samples read the other way round from the
// mirrored positions, so their flag is the inverse.
bool swapFor(bool bigEndian, int bitSize, bool packed) {
    // Filled 10-bit samples are not byte-aligned either: like packed ones they cross byte
    // boundaries and need the word's true value, so a big-endian file gives true for them.
    const bool byteAligned = bitSize == 8 || bitSize == 16 || (bitSize == 12 && !packed);
    return byteAligned ? !bigEndian : bigEndian;
}

bool decodeDpx(CIBitmap* bitmap, const unsigned char* data, size_t size, const String& source) {
    if (!bitmap) return false;
    CIDPXHeader header;
    bool bigEndian = false;
    if (!parseDpxHeader(data, size, header, bigEndian)) {
        bio::logFailure(kDpxPrefix, size < kHeaderBytes ? String("File too short for the header")
                                                        : String("Not a DPX file"), source);
        return false;
    }
    // The layout, depth and offset are taken from the first image element.
    const CIDPXHeader::ImageElement& element = header.image.element[0];
    Layout layout;
    const unsigned int descriptor = element.descriptor;
    if (descriptor >= 1 && descriptor <= 9)
        layout = Layout::Single;
    else if (descriptor == 50)
        layout = Layout::Rgb;
    else if (descriptor == 51)
        layout = Layout::Rgba;
    else if (descriptor == 52)
        layout = Layout::Abgr;
    else if (descriptor == 100)
        layout = Layout::Yuv422;
    else if (descriptor == 102)
        layout = Layout::Yuv444;
    else {
        const char* name = descriptor == 101 ? "(YUV 4:2:2:4)" : descriptor == 103 ? "(YUV 4:4:4:4)" : "(Unknown)";
        CILog::getDefaultLog()->info() << "Unsupported DPX Components format! " << name << CILog::endl;
        return false;
    }
    StreamFormat f;
    if (!sizeFromHeader(header.image.pixelsPerLine, header.image.linesPerElement, kDpxPrefix, source, f))
        return false;
    f.bitSize = element.bitSize;
    // A packing value of 0 means samples run on across word boundaries; any other value is read as
    // filled.
    f.packed = element.packing == 0;
    f.fileBigEndian = bigEndian;
    f.samplesPerRow = f.width * samplesPerPixel(layout);
    f.dataOffset = element.dataOffset;
    return decodeStream(bitmap, data, size, f, layout, swapFor(bigEndian, f.bitSize, f.packed), kDpxPrefix, source);
}

bool decodeCineon(CIBitmap* bitmap, const unsigned char* data, size_t size, const String& source) {
    if (!bitmap) return false;
    CICineonHeader header;
    bool bigEndian = false;
    if (!parseCineonHeader(data, size, header, bigEndian)) {
        bio::logFailure(kCineonPrefix, size < kHeaderBytes ? String("File too short for the header")
                                                           : String("Not a Cineon file"), source);
        return false;
    }
    // Exactly four characters are compared, so the field needs no terminator; the log line below
    // limits its string to 4 for the same reason.
    if (std::memcmp(header.file.version, "V4.5", 4) != 0) {
        CILog::getDefaultLog()->info() << "[CINEON] BitmapIO Error: Wrong version! Want V4.5, got '"
                                       << String(header.file.version, 4) << "'" << CILog::endl;
        return false;
    }
    // decodeRows takes the components of a pixel from consecutive samples, which is the
    // arrangement that interleave 0 stands for.
    if (header.format.interleave != 0) {
        CILog::getDefaultLog()->info() << "[CINEON] BitmapIO Error: Wrong interleaving! Want 0 got "
                                       << int(header.format.interleave) << CILog::endl;
        return false;
    }
    const int channels = header.image.channelCount;
    if (channels != 1 && channels != 3 && channels != 4) {
        bio::logFailure(kCineonPrefix, String("Unsupported number of channels ") + String::number(channels), source);
        return false;
    }
    // The size and depth of the first channel are used for the whole image.
    const CICineonHeader::ChannelInfo& first = header.image.channel[0];
    StreamFormat f;
    if (!sizeFromHeader(first.pixelsPerLine, first.linesPerImage, kCineonPrefix, source, f)) return false;
    // This field is a single byte, so it is right whatever the byte order of the file.
    f.bitSize = first.bitsPerPixel;
    f.packed = false;  // samples are filled into 32-bit words
    f.fileBigEndian = bigEndian;
    // Taken from the channel count: a width of 100 with 3 channels gives 300 samples, which in
    // filled 10-bit form is 100 words per row.
    f.samplesPerRow = f.width * channels;
    f.dataOffset = header.file.imageDataOffset;
    const Layout layout = channels == 1 ? Layout::Single : (channels == 3 ? Layout::Rgb : Layout::Rgba);
    return decodeStream(bitmap, data, size, f, layout, swapFor(bigEndian, f.bitSize, false), kCineonPrefix, source);
}

// The first kHeaderBytes of a file (fewer when it is shorter); empty when it cannot be read.
bio::FileData headerBytes(const String& path, const char* prefix) {
    bio::FileData data;
    // Cleared data has size 0, which the header parsers turn down as too short, so an unreadable
    // file ends up as a zeroed header.
    if (!bio::readFileStart(path, prefix, kHeaderBytes, data)) data.clear();
    return data;
}

}  // namespace

// ---------------------------------------------------------------- headers

void CIDPXHeader::GenericImageData::swap() {
    reverse(imageDataOffset);
    reverse(fileSize);
    reverse(dittoKey);
    reverse(genericHeaderSize);
    reverse(industryHeaderSize);
    reverse(userDataSize);
    reverse(encryptionKey);
}

void CIDPXHeader::ImageElement::swap() {
    reverse(dataSign);
    reverse(referenceLowDataCode);
    reverse(referenceHighDataCode);
    reverse(dataOffset);
    reverse(endOfLinePadding);
    reverse(endOfImagePadding);
    reverse(packing);
    reverse(encoding);
}

void CIDPXHeader::ImageInformation::swap() {
    reverse(orientation);
    reverse(elementCount);
    reverse(pixelsPerLine);
    reverse(linesPerElement);
    // Covers the whole array, whatever elementCount says.
    for (ImageElement& e : element) e.swap();
}

void CIDPXHeader::ImageOrientationInformation::swap() {
    reverse(xOffset);
    reverse(yOffset);
    reverse(xOriginalSize);
    reverse(yOriginalSize);
    // The loop variable must be a reference; a copy would be reversed and thrown away.
    for (uint16_t& b : border) reverse(b);
    reverse(pixelAspect[0]);
    reverse(pixelAspect[1]);
}

void CIDPXHeader::FilmInformation::swap() {
    reverse(framePosition);
    reverse(sequenceLength);
    reverse(heldCount);
}

void CIDPXHeader::TelevisionInformation::swap() {
    reverse(timeCode);
    reverse(userBits);
}

// Called when file and host differ in byte order. Each record reverses its own fields in place, so
// the order of these calls does not matter.
void CIDPXHeader::swap() {
    file.swap();
    image.swap();
    orientation.swap();
    film.swap();
    television.swap();
}

int CIDPXHeader::getFilmManufacturer() const {
    // The code is two digit characters: 01 and 11 give 1, 02, 12 and 22 give 2, and 03, 13 and 23
    // give 3. Other pairs, 21 among them, give 0, a number that no entry of kFilmStocks uses.
    const char a = film.filmManufacturer[0], b = film.filmManufacturer[1];
    if ((a == '0' || a == '1') && b == '1') return 1;
    if ((a == '0' || a == '1' || a == '2') && b == '2') return 2;
    if ((a == '0' || a == '1' || a == '2') && b == '3') return 3;
    return 0;
}

String CIDPXHeader::getFilmManufacturerName() const {
    switch (getFilmManufacturer()) {
        case 1: return String("Agfa");
        case 2: return String("Kodak");
        case 3: return String("Fuji");
        default: return String("Unknown");
    }
}

namespace {

struct FilmStock {
    // The number returned by getFilmManufacturer.
    int manufacturer;
    // Two characters, compared one by one with the header's film type.
    const char* code;
    const char* name;
};

// The key is the manufacturer together with the code, because codes repeat between manufacturers:
// 20 stands under 1 and 3, 72 under 2 and 3. No pair occurs twice, so the order of the entries is
// free, and a new entry should keep it that way.
const FilmStock kFilmStocks[] = {
    {1, "20", "XT 100"},
    {1, "24", "XTR 250"},
    {1, "83", "XT 320"},
    {1, "84", "XTS 400"},
    {2, "85", "Kodak Ektrachrome 100D Color Reversal Film"},
    {2, "29", "Kodak Ektrachrome 500T Color Negative Film"},
    {2, "65", "Kodak Plus-X Color Reversal Film"},
    {2, "66", "Kodak Tri-X Color Reversal Film"},
    {2, "19", "Kodak Vision3 500T Color Negative Film"},
    {2, "01", "Kodak Vision2 50D Color Negative Film"},
    {2, "17", "Kodak Vision2 200T Color Negative Film"},
    {2, "12", "Kodak Vision2 100T Color Negative Film"},
    {2, "07", "Kodak Vision3 250D Color Negative Film"},
    {2, "05", "Kodak Vision2 250D Color Negative Film"},
    {2, "60", "Kodak Vision 500T Color Negative Film"},
    {2, "42", "Kodak Vision Color Intermediate Film"},
    {2, "34", "Eastman Fine Grain Duplicating Panchromatic Negative Film"},
    {2, "22", "Eastman Double-X Negative Film"},
    {2, "31", "Eastman Plus-X Negative Film"},
    {2, "72", "Eastman Color Intermegative II Film"},
    {3, "43", "Eterna Vivid 160 "},
    {3, "20", "F-64D"},
    {3, "21", "F-64D"},
    {3, "22", "F-64D"},
    {3, "92", "Reala 500D"},
    {3, "47", "Eterna Vivid 500"},
    {3, "50", "Eterna 250"},
    {3, "51", "Eterna 250"},
    {3, "52", "Eterna 250"},
    {3, "53", "Eterna 250"},
    {3, "70", "Eterna 500"},
    {3, "71", "Eterna 500"},
    {3, "72", "Eterna 500"},
    {3, "73", "Eterna 500"},
    {3, "83", "Eterna 400"},
    {3, "60", "Eterna 250D"},
    {3, "61", "Eterna 250D"},
    {3, "62", "Eterna 250D"},
    {3, "63", "Eterna 250D"},
};

}  // namespace

String CIDPXHeader::getFilmType() const {
    // An unrecognised manufacturer gives 0, so the search below finds nothing and the answer is
    // Unknown whatever the film type says.
    const int manufacturer = getFilmManufacturer();
    for (const FilmStock& stock : kFilmStocks)
        if (stock.manufacturer == manufacturer && film.filmType[0] == stock.code[0] && film.filmType[1] == stock.code[1])
            return String(stock.name);
    return String("Unknown");
}

void CICineonHeader::swap() {
    reverse(file.imageDataOffset);
    reverse(file.genericHeaderLength);
    reverse(file.industryHeaderLength);
    reverse(file.userDataLength);
    reverse(file.fileSize);
    // Goes through all channel entries, although decodeCineon takes its size from the first.
    for (ChannelInfo& c : image.channel) {
        reverse(c.pixelsPerLine);
        reverse(c.linesPerImage);
    }
    reverse(format.linePadding);
    reverse(format.channelPadding);
    reverse(origination.xOffset);
    reverse(origination.yOffset);
}

// ---------------------------------------------------------------- the sample stream

unsigned char CIDpxIO::getNextElement(int& bitSize, bool& packed, unsigned int** current, unsigned int** next,
                                      unsigned int& bitPosition, bool& swap) {
    // Returns the top 8 bits of the next sample. The position is kept by the caller, so the
    // pointers and bitPosition must be passed on unchanged from one call to the next, with the
    // same bit size and packing throughout a row.
    const unsigned int w = **current;
    unsigned int p = bitPosition;
    unsigned int s = 0;
    switch (bitSize) {
        case 8:
            // Both forms deliver bytes in file order. File bytes 11 22 33 44 load as 0x44332211,
            // and a shift by 0 gives 0x11; swapped, the word is 0x11223344, and a shift by 24
            // gives 0x11 too.
            s = swap ? w >> (24 - p) : w >> p;
            p += 8;
            break;
        case 10:
            if (packed) {
                // Packed samples run from bit 0 up, at positions 0, 10, 20, 30, then 8 in the next
                // word. At 30, two bits come from w and eight from the next word; the final shift
                // drops those two, leaving the low byte of the next word. The joined case has p
                // above 20, so the shift by 32 - p stays below 32.
                s = (p <= 20 ? (w >> p) & 0x3FFu : ((**next << (32 - p)) | (w >> p))) >> 2;
                p += 10;
            } else {
                // Filled samples run from the top down: bits 31 to 22, then 21 to 12, then 11 to
                // 2. At p of 10 the shift is 12.
                s = ((w >> (22 - p)) & 0x3FFu) >> 2;
                p += 10;
                if (p >= 30) {
                    // Three samples fill a word; its last two bits are padding.
                    moveOn(current, next, swap);
                    // p is 30 here and would not reach the 32 that the common step below waits
                    // for, so this case moves on and resets by itself.
                    bitPosition = 0;
                    return static_cast<unsigned char>(s & 0xFFu);
                }
            }
            break;
        case 12:
            if (packed) {
                // Up to p of 20 the sample lies inside w. At 24 it has its low 8 bits in w and its
                // high 4 in the next word; the shift by 4 then keeps the upper 8 of the 12 bits.
                s = (p >= 24 ? ((**next << (32 - p)) | (w >> p)) & 0xFFFu : (w >> p) & 0xFFFu) >> 4;
                p += 12;
                break;
            }
            [[fallthrough]];  // a filled 12-bit sample sits in the top of a 16-bit unit
        case 16:
            // Picks the high byte of each 16-bit unit. A big-endian sample 0x1234 is stored as 12
            // 34 and loads with 12 lowest, so w >> 0 ends in 0x12. A little-endian one is stored
            // as 34 12, and after the swap the word begins 0x3412, so w >> 16 ends in 0x12 as
            // well.
            s = swap ? w >> (16 - p) : w >> p;
            p += 16;
            break;
        default:
            // Nothing moves for an unknown bit size, so a loop waiting for the position to advance
            // would not end.
            return 0;
    }
    if (p >= 32) {
        moveOn(current, next, swap);
        // Subtracts instead of clearing, to count the bits already taken from the new word: a
        // packed 10-bit sample at position 30 leaves 8.
        p -= 32;
    }
    bitPosition = p;
    return static_cast<unsigned char>(s & 0xFFu);
}

void CIDpxIO::skipToNextElement(unsigned int** current, unsigned int** next, unsigned int& bitPosition, bool& swap) {
    // Moves on even when the position is 0 and would then pass over an unread word, so the caller
    // tests the position first, as endRow does.
    bitPosition = 0;
    moveOn(current, next, swap);
}

// ---------------------------------------------------------------- readers

bool CIDpxIO::write(CIBitmap*, String) {
    return false;
}

bool CIDpxIO::readFromMemory(CIBitmap* bitmap, const unsigned char* data, size_t size) {
    return decodeDpx(bitmap, data, size, String("(memory)"));
}

bool CIDpxIO::read(CIBitmap* bitmap, String path) {
    if (!bitmap) return false;
    bio::FileData data;
    // The whole file is loaded because decodeDpx works on one block of memory, with offsets
    // counted from its start.
    if (!bio::readWholeFile(path, kDpxPrefix, data)) return false;
    return decodeDpx(bitmap, data.data(), data.size(), path);
}

CIDPXHeader CIDpxIO::readHeader(String path) {
    CIDPXHeader header;
    bool bigEndian = false;
    const bio::FileData data = headerBytes(path, kDpxPrefix);
    // The result is not needed: on failure the header is all zeros, which a caller can tell by a
    // width of 0. On success its integer fields are in host byte order.
    parseDpxHeader(data.data(), data.size(), header, bigEndian);
    return header;
}

bool CICineonIO::write(CIBitmap*, String) {
    return false;
}

bool CICineonIO::readFromMemory(CIBitmap* bitmap, const unsigned char* data, size_t size) {
    return decodeCineon(bitmap, data, size, String("(memory)"));
}

bool CICineonIO::read(CIBitmap* bitmap, String path) {
    if (!bitmap) return false;
    bio::FileData data;
    if (!bio::readWholeFile(path, kCineonPrefix, data)) return false;
    return decodeCineon(bitmap, data.data(), data.size(), path);
}

CICineonHeader CICineonIO::readHeader(String path) {
    CICineonHeader header;
    bool bigEndian = false;
    const bio::FileData data = headerBytes(path, kCineonPrefix);
    // As with the DPX version, a file that is too short or has another magic number gives a zeroed
    // header. The version and interleave checks belong to decodeCineon and are not made here.
    parseCineonHeader(data.data(), data.size(), header, bigEndian);
    return header;
}

}  // namespace core
