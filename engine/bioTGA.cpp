/*
 * Reads plain and run-length colour images of 24 or 32 bits per pixel from a file or from memory,
 * and writes bitmaps as plain rows. Both read entries wrap their input in a ByteSource and share
 * decodeTga, which checks the header and the amount of pixel data before it hands the bitmap to a
 * BgrSink. Run-length data is loaded whole and walked once before it is decoded, while plain rows
 * pass through a small chunk buffer. Writing has its own path and takes bytes straight from the
 * channel buffer when the layout allows it.
 */
#include "bioTGA.h"

#include "bioSupport.h"
#include "ciBitmap.h"
#include "ciColor.h"
#include "ciLog.h"
#include "ciStream.h"

#include <cstdio>
#include <string>
#include <vector>

namespace core {

CITgaIODefault::CITgaIODefault() {
    CICineonIODefault();  // the earlier formats first, whichever instance runs first
    // A function-local static is constructed once, so further instances of this class do not
    // register a second handler.
    static CIBitmapIORegister registration(new CITgaIO(), String("tga"));
}

static CITgaIODefault CITgaIOInstance;

namespace {

const char* const kPrefix = "[TGA]";
const size_t kHeaderBytes = 18;

// Walks the run-length packets without writing: the offset just past the data that
// decodes `pixels` pixels, or 0 when the data end first.
size_t runLengthEnd(const unsigned char* data, size_t size, size_t at, unsigned long long pixels, int bpp) {
    unsigned long long done = 0;
    while (done < pixels) {
        if (at >= size) return 0;
        const unsigned int h = data[at++];
        // The low seven bits hold the count less one, the top bit marks a run. With 3 bytes per
        // pixel, 0x83 is four pixels from one stored pixel (3 bytes), while 0x03 is four pixels
        // stored one by one (12 bytes).
        const unsigned int count = (h & 0x7Fu) + 1;
        const size_t bytes = (h & 0x80u) ? size_t(bpp) : size_t(count) * size_t(bpp);
        // at is no larger than size after the check above, so the subtraction cannot wrap.
        if (bytes > size - at) return 0;
        at += bytes;
        // The last packet may carry done past pixels; that is accepted here, and the decoder drops
        // the surplus.
        done += count;
    }
    return at;
}

// Decodes checked run-length data into the sink; packets run across row ends, pixels past
// the last row are dropped. Row r of the file is bitmap row rowY(r).
void decodeRunLength(const unsigned char* p, unsigned long long pixels, int width, int height, bool topDown,
                     int bpp, bio::BgrSink& sink) {
    // p is never compared with an end: runLengthEnd must have accepted the same data with the same
    // pixel count and bpp beforehand.
    int x = 0, r = 0;
    unsigned long long done = 0;
    while (done < pixels) {
        const unsigned int h = *p++;
        unsigned int count = (h & 0x7Fu) + 1;
        const bool run = (h & 0x80u) != 0;
        for (; count > 0 && r < height; --count) {
            // For data stored bottom-up with height 4, file row 0 lands in bitmap row 3 and file
            // row 3 in bitmap row 0.
            sink.put(x, topDown ? r : height - 1 - r, p);
            // A raw packet moves to the next stored pixel each time. A run rereads the same one
            // and steps over it once, after the loop.
            if (!run) p += bpp;
            ++done;
            if (++x == width) {
                x = 0;
                ++r;
            }
        }
        if (run) p += bpp;
        if (r >= height) break;
    }
}

// Pixel rows are read this many bytes at a time (at least one row).
const size_t kChunkBytes = 1 << 16;

bool decodeTga(CIBitmap* bitmap, bio::ByteSource& source, const String& name) {
    if (!bitmap) return false;
    const size_t size = source.size();
    unsigned char header[kHeaderBytes];
    if (!source.read(0, kHeaderBytes, header)) {
        bio::logFailure(kPrefix, String("File too short for the header"), name);
        return false;
    }
    const unsigned int idLength = header[0], mapType = header[1], type = header[2];
    const unsigned int mapLength = bio::le16(header + 5), mapEntryBits = header[7];
    // Both fields are little-endian 16-bit values: bytes 0x80, 0x02 give 640.
    const int width = bio::le16(header + 12), height = bio::le16(header + 14);
    const unsigned int depth = header[16], descriptor = header[17];
    // Type 2 holds plain rows, type 10 run-length packets.
    if (type != 2 && type != 10) {
        bio::logFailure(kPrefix, String("Unsupported image type ") + String::number(int(type)), name);
        return false;
    }
    if (depth != 24 && depth != 32) {
        bio::logFailure(kPrefix, String("Unsupported pixel depth ") + String::number(int(depth)), name);
        return false;
    }
    // Refusing zero sides here also keeps rowBytes above zero, which the division for chunkRows
    // depends on.
    if (!bio::sizeAccepted(width, height)) {
        bio::logFailure(kPrefix, String("Unsupported image size ") + String::number(width) + String(" x ") +
                                     String::number(height), name);
        return false;
    }
    // The image ID, then a colour map (present when the map type is 1): both passed over.
    size_t at = kHeaderBytes + idLength;
    // Entry bits are rounded up to whole bytes: 256 entries of 15 bits take 256 * 2 = 512 bytes.
    if (mapType == 1) at += size_t(mapLength) * ((mapEntryBits + 7) / 8);
    // The expressions size - at further down rely on this check, since the unsigned difference
    // would wrap otherwise.
    if (at > size) {
        bio::logFailure(kPrefix, String("File too short for the image ID and colour map"), name);
        return false;
    }
    const int bpp = int(depth / 8);
    const unsigned long long pixels = static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height);
    const String tooShort = String("Pixel data too short for ") + String::number(width) + String(" x ") +
                            String::number(height) + String(" pixels");
    bio::FileData runs;  // type 10: the rest of the file, checked before the bitmap is touched
    // Bytes after the pixels are ignored, so the four footer bytes that write appends do not
    // matter. A 640 x 480 image of 24 bits needs 921600 bytes from at onwards.
    if (type == 2 && pixels * bpp > size - at) {
        bio::logFailure(kPrefix, tooShort, name);
        return false;
    }
    if (type == 10) {
        // With nothing left after the header part this succeeds with an empty buffer, and
        // runLengthEnd then returns 0, which refuses the file.
        if (!runs.allocate(size - at)) {
            bio::logFailure(kPrefix, String("Not enough memory for the file"), name);
            return false;
        }
        if (!source.read(at, runs.size(), runs.data()) || runLengthEnd(runs.data(), runs.size(), 0, pixels, bpp) == 0) {
            bio::logFailure(kPrefix, tooShort, name);
            return false;
        }
    }
    bio::BgrSink sink;
    // The length checks come before this call because begin resizes the bitmap; a file found too
    // short leaves it as it was.
    if (!sink.begin(bitmap, width, height, bpp)) {
        bio::logFailure(kPrefix, String("The bitmap cannot take the pixels"), name);
        return false;
    }
    // With bit 5 of the descriptor set, the first stored row is the top one; otherwise it is the
    // bottom one.
    const bool topDown = (descriptor & 0x20u) != 0;
    if (type == 10) {
        decodeRunLength(runs.data(), pixels, width, height, topDown, bpp, sink);
        return true;
    }
    const size_t rowBytes = size_t(width) * size_t(bpp);
    // A row of 640 pixels at 3 bytes is 1920 bytes, so 65536 / 1920 gives 34 rows per chunk. Rows
    // of 65536 bytes or more are read singly.
    const int chunkRows = rowBytes >= kChunkBytes ? 1 : int(kChunkBytes / rowBytes);
    bio::FileData chunk;
    if (!chunk.allocate(rowBytes * size_t(chunkRows < height ? chunkRows : height))) {
        bio::logFailure(kPrefix, String("Not enough memory for the file"), name);
        return false;
    }
    for (int r = 0; r < height; r += chunkRows) {
        // The last chunk takes what is left: 480 rows in chunks of 34 end with one of 4 rows.
        const int rows = height - r < chunkRows ? height - r : chunkRows;
        if (!source.read(at + size_t(r) * rowBytes, size_t(rows) * rowBytes, chunk.data())) {
            bio::logFailure(kPrefix, String("The file changed while it was read"), name);
            return false;
        }
        for (int k = 0; k < rows; ++k)
            sink.putRow(topDown ? r + k : height - 1 - (r + k), chunk.data() + size_t(k) * rowBytes);
    }
    return true;
}

// Closes the file however the write ends.
struct OutputFile {
    FILE* file = nullptr;
    ~OutputFile() {
        if (file) std::fclose(file);
    }
    // fclose writes out what is still buffered, so its result belongs to the success of the write.
    // Clearing the pointer keeps the destructor from closing the file twice; the file must be open
    // when this is called.
    bool close() {
        const bool ok = std::fclose(file) == 0;
        file = nullptr;
        return ok;
    }
};

}  // namespace

bool CITgaIO::readFromMemory(CIBitmap* bitmap, const unsigned char* data, size_t size) {
    // MemorySource gives null data a size of 0, so it fails at the header read and is never
    // dereferenced.
    bio::MemorySource source(data, size);
    return decodeTga(bitmap, source, String("(memory)"));
}

bool CITgaIO::read(CIBitmap* bitmap, String path) {
    if (!bitmap) return false;
    bio::FileSource source;
    if (!source.open(path, kPrefix)) return false;
    return decodeTga(bitmap, source, path);
}

bool CITgaIO::write(CIBitmap* bitmap, String path) {
    CIBitmapChannel* main = bitmap ? bitmap->getMainChannel() : nullptr;
    if (!main) {
        bio::logFailure(kPrefix, String("Nothing to write, the bitmap has no main channel"), path);
        return false;
    }
    const int width = bitmap->getWidth(), height = bitmap->getHeight();
    // Width and height each have two bytes in the header, so 65535 is the largest side that fits.
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) {
        bio::logFailure(kPrefix, String("Cannot write an image of ") + String::number(width) + String(" x ") +
                                     String::number(height) + String(" pixels"), path);
        return false;
    }
    const int bpp = main->getComponentCount() >= 4 ? 4 : 3;
    // The bytes left at zero count too: no image ID, no colour map, and a descriptor without the
    // top-down bit, which matches the bottom-up row loop below.
    unsigned char header[kHeaderBytes] = {};
    header[2] = 2;
    header[7] = 24;
    // Low byte first: 640 is 0x0280 and is stored as 0x80, 0x02.
    header[12] = static_cast<unsigned char>(width & 0xFF);
    header[13] = static_cast<unsigned char>(width >> 8);
    header[14] = static_cast<unsigned char>(height & 0xFF);
    header[15] = static_cast<unsigned char>(height >> 8);
    header[16] = static_cast<unsigned char>(bpp * 8);

    std::string native;
    if (!CIFileSystem::getNativePath(path, native)) return false;
    OutputFile out;
    out.file = std::fopen(native.c_str(), "wb");
    if (!out.file) {
        bio::logFailure(kPrefix, String("Cannot open the file for writing"), path);
        return false;
    }
    bool ok = std::fwrite(header, 1, kHeaderBytes, out.file) == kHeaderBytes;
    std::vector<unsigned char> row(size_t(width) * size_t(bpp));
    const size_t pixels = size_t(width) * size_t(height);
    const int count = main->getComponentCount();
    const unsigned char* direct = nullptr;
    // With 3 or 4 components bpp equals count, so the direct loop copies like for like. A buffer
    // of another size is not trusted for pointer arithmetic and goes through get().
    if (main->getType() == CIBitmapChannel::UnsignedByte && (count == 3 || count == 4) &&
        main->getBufferSize() == pixels * size_t(count))
        direct = static_cast<const unsigned char*>(main->getBuffer());
    // Rows go out from the last to the first, and the first failed write ends the loop.
    for (int y = height - 1; ok && y >= 0; --y) {
        unsigned char* d = row.data();
        if (direct) {
            const unsigned char* s = direct + size_t(y) * size_t(width) * size_t(count);
            for (int x = 0; x < width; ++x, s += count, d += bpp) {
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
                if (bpp == 4) d[3] = s[3];
            }
        } else {
            for (int x = 0; x < width; ++x, d += bpp) {
                CIColor4ub c(0, 0, 0, 0);
                main->get(x, y, &c);
                d[0] = c[2];
                d[1] = c[1];
                d[2] = c[0];
                if (bpp == 4) d[3] = c[3];
            }
        }
        ok = std::fwrite(row.data(), 1, row.size(), out.file) == row.size();
    }
    const unsigned char footer[4] = {0, 0, 0, 0};
    ok = ok && std::fwrite(footer, 1, sizeof footer, out.file) == sizeof footer;
    // close() stands on the left so that the file is closed even when an earlier write has failed.
    ok = out.close() && ok;
    if (!ok) bio::logFailure(kPrefix, String("Cannot write the file"), path);
    return ok;
}

}  // namespace core
