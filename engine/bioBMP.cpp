/*
 * Decodes uncompressed 24-bit and 32-bit BMP images into a bitmap and registers the reader under
 * "bmp" at start-up. Memory and file input are wrapped as byte sources and share decodeBmp, which
 * checks the headers, the image size and the extent of the pixel data before it touches the
 * bitmap. It then reads the rows in chunks and hands them to a sink that writes the bitmap. A read
 * that fails midway returns false with the earlier rows already handed over. Writing is not
 * offered.
 */
#include "bioBMP.h"

#include "bioSupport.h"
#include "ciBitmap.h"
#include "ciLog.h"

#include <cstdint>
#include <vector>

namespace core {

CIBmpIODefault::CIBmpIODefault() {
    // The function-local static registers once, however many instances are built; the DPX
    // registration builds one as well to get this format in first.
    static CIBitmapIORegister registration(new CIBmpIO(), String("bmp"));
}

static CIBmpIODefault CIBmpIOInstance;

namespace {

const char* const kPrefix = "[BMP]";
const size_t kFileHeaderBytes = 14;
const size_t kInfoHeaderBytes = 40;
const uint32_t kRgb = 0, kBitFields = 3;

// Pixel rows are read this many bytes at a time (at least one row).
const size_t kChunkBytes = 1 << 16;

bool decodeBmp(CIBitmap* bitmap, bio::ByteSource& bytes, const String& source) {
    if (!bitmap) return false;
    const size_t size = bytes.size();
    // The headers and the three masks that may follow them.
    unsigned char data[kFileHeaderBytes + kInfoHeaderBytes + 12] = {};
    if (!bytes.read(0, kFileHeaderBytes + kInfoHeaderBytes, data)) {
        bio::logFailure(kPrefix, String("File too short for the headers"), source);
        return false;
    }
    // A failed read here is not an error by itself: the masks matter just for bit-field files, and
    // a tiny image may end before byte 66.
    const bool hasMasks = bytes.read(kFileHeaderBytes + kInfoHeaderBytes, 12, data + kFileHeaderBytes + kInfoHeaderBytes);
    const uint32_t pixelOffset = bio::le32(data + 10);
    const unsigned char* info = data + kFileHeaderBytes;
    const uint32_t headerSize = bio::le32(info);
    const int32_t width = static_cast<int32_t>(bio::le32(info + 4));
    const int32_t rawHeight = static_cast<int32_t>(bio::le32(info + 8));
    const unsigned int bits = bio::le16(info + 14);
    const uint32_t compression = bio::le32(info + 16);
    // Older (OS/2) headers are shorter and lay the fields out differently.
    if (headerSize < kInfoHeaderBytes) {
        bio::logFailure(kPrefix, String("Unsupported info header of ") + String::number(int(headerSize)) +
                                     String(" bytes"), source);
        return false;
    }
    if (bits != 24 && bits != 32) {
        bio::logFailure(kPrefix, String("Unsupported bits per pixel ") + String::number(int(bits)), source);
        return false;
    }
    // Bit fields are read when the masks (at the same place after any info header) give the
    // plain byte order; anything else is compressed or packed differently.
    bool plain = compression == kRgb;
    if (compression == kBitFields && bits == 32 && hasMasks) {
        const unsigned char* masks = info + kInfoHeaderBytes;
        // These masks put blue in the lowest byte, so the little-endian file bytes run blue,
        // green, red, as in uncompressed pixels.
        plain = bio::le32(masks) == 0x00FF0000u && bio::le32(masks + 4) == 0x0000FF00u &&
                bio::le32(masks + 8) == 0x000000FFu;
    }
    if (!plain) {
        bio::logFailure(kPrefix, String("Unsupported compression ") + String::number(static_cast<long long>(compression)),
                        source);
        return false;
    }
    // INT32_MIN has no absolute value.
    const long long height = rawHeight < 0 ? -static_cast<long long>(rawHeight) : rawHeight;
    if (!bio::sizeAccepted(width, height)) {
        bio::logFailure(kPrefix, String("Unsupported image size ") + String::number(static_cast<long long>(width)) +
                                     String(" x ") + String::number(static_cast<long long>(rawHeight)), source);
        return false;
    }
    const bool topDown = rawHeight < 0;
    const int bpp = int(bits / 8);
    const size_t rowBytes = size_t(width) * size_t(bpp);
    // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits take 9 bytes and get a stride
    // of 12.
    const size_t stride = (rowBytes + 3) & ~size_t(3);
    // The padding of the last row may be missing.
    const unsigned long long needed = static_cast<unsigned long long>(stride) * (height - 1) + rowBytes;
    // The offset is compared with size first, so the subtraction cannot wrap. An image of 3 x 2
    // pixels at 24 bits needs 12 + 9 = 21 bytes from the offset on.
    if (pixelOffset < kFileHeaderBytes + kInfoHeaderBytes || pixelOffset > size || needed > size - pixelOffset) {
        bio::logFailure(kPrefix, String("Pixel data outside the file"), source);
        return false;
    }
    const int h = static_cast<int>(height);
    bio::BgrSink sink;
    if (!sink.begin(bitmap, width, h, bpp)) {
        bio::logFailure(kPrefix, String("The bitmap cannot take the pixels"), source);
        return false;
    }
    // Whole strides, except that the last row of the file may lack its padding.
    const int chunkRows = stride >= kChunkBytes ? 1 : int(kChunkBytes / stride);
    bio::FileData chunk;
    // A stride of 12 gives chunks of 5461 rows; an image with fewer rows gets a buffer for just
    // its own.
    if (!chunk.allocate(stride * size_t(chunkRows < h ? chunkRows : h))) {
        bio::logFailure(kPrefix, String("Not enough memory for the file"), source);
        return false;
    }
    for (int r = 0; r < h; r += chunkRows) {
        const int rows = h - r < chunkRows ? h - r : chunkRows;
        // The chunk with the final row ends in rowBytes, because a full stride could run past the
        // end of a file that passed the size check.
        const size_t want = size_t(rows - 1) * stride + (r + rows == h ? rowBytes : stride);
        if (!bytes.read(pixelOffset + size_t(r) * stride, want, chunk.data())) {
            bio::logFailure(kPrefix, String("The file changed while it was read"), source);
            return false;
        }
        // Rows are stored bottom-up unless the height is negative: with h of 4, file row 0 lands
        // in row 3 and file row 3 in row 0.
        for (int k = 0; k < rows; ++k) sink.putRow(topDown ? r + k : h - 1 - (r + k), chunk.data() + size_t(k) * stride);
    }
    return true;
}

}  // namespace

bool CIBmpIO::write(CIBitmap*, String) {
    return false;
}

bool CIBmpIO::readFromMemory(CIBitmap* bitmap, const unsigned char* data, size_t size) {
    bio::MemorySource source(data, size);
    return decodeBmp(bitmap, source, String("(memory)"));
}

bool CIBmpIO::read(CIBitmap* bitmap, String path) {
    if (!bitmap) return false;
    bio::FileSource source;
    if (!source.open(path, kPrefix)) return false;
    return decodeBmp(bitmap, source, path);
}

}  // namespace core
