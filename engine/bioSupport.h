// Shared by the TGA, BMP, DPX and Cineon readers: whole-file reads, little- and big-endian
// fields, the failure log line, size limits and the byte-pixel sink that fills a bitmap's
// main channel. Library-private.
#pragma once

#include "ciBitmap.h"
#include "ciString.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace core {
class CIFileStream;
}

namespace core {
namespace bio {

// Sizes a reader accepts: each side at most kMaxSide, at most kMaxPixels pixels.
const int kMaxSide = 32768;
const unsigned long long kMaxPixels = 1ull << 28;
// Files are read whole; larger ones are refused.
const unsigned long long kMaxFileBytes = 1ull << 31;

// A file's bytes; the buffer is not zero-filled before the file is read into it.
class FileData {
public:
    const unsigned char* data() const { return bytes.get(); }
    unsigned char* data() { return bytes.get(); }
    size_t size() const { return count; }
    // A new buffer of n bytes (contents undefined); false when it cannot be made.
    bool allocate(size_t n);
    // Keeps the first n bytes (n no more than the size).
    void truncate(size_t n) { count = n < count ? n : count; }
    void clear() {
        bytes.reset();
        count = 0;
    }

private:
    std::unique_ptr<unsigned char[]> bytes;
    size_t count = 0;
};

// "<prefix> <reason>: <source>" at level info.
void logFailure(const char* prefix, const String& reason, const String& source);

// Reads the regular file at path whole. A FIFO, device or folder is refused before it is
// opened (so nothing blocks), as is a file larger than kMaxFileBytes; every refusal logs.
bool readWholeFile(const String& path, const char* prefix, FileData& data);
// The first `count` bytes of the file (fewer when it is shorter), with the same refusals
// except the size limit.
bool readFileStart(const String& path, const char* prefix, size_t count, FileData& data);

// Bytes read by offset, from memory or from a regular file.
class ByteSource {
public:
    virtual ~ByteSource() {}
    virtual size_t size() const = 0;
    // n bytes at offset into out; false when they are not all there.
    virtual bool read(size_t offset, size_t n, unsigned char* out) = 0;
};

class MemorySource : public ByteSource {
public:
    MemorySource(const unsigned char* data, size_t size) : bytes(data), count(data ? size : 0) {}
    size_t size() const override { return count; }
    bool read(size_t offset, size_t n, unsigned char* out) override;

private:
    const unsigned char* bytes;  // not owned
    size_t count;
};

// A regular file opened for reading, with the refusals (and log lines) of readWholeFile.
class FileSource : public ByteSource {
public:
    FileSource();
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    bool open(const String& path, const char* prefix);
    size_t size() const override { return count; }
    bool read(size_t offset, size_t n, unsigned char* out) override;

private:
    std::unique_ptr<CIFileStream> stream;
    size_t count = 0;
    size_t position = 0;
};

inline uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// True when w x h lies within the limits above (both sides > 0).
bool sizeAccepted(long long width, long long height);

// Writes byte pixels stored B, G, R[, A] into a bitmap's main channel. With an unsigned-byte
// RGB or RGBA main channel the bytes go straight into its buffer; any other channel class
// takes each pixel through set(), converted by its own rules. Components the file lacks
// (alpha of a 24-bit file) stay as they were; those the channel lacks are dropped.
class BgrSink {
public:
    // Adds a CIBitmapChannel3ub (components 3) or CIBitmapChannel4ub (4) when the bitmap has
    // no channel, then sizes the bitmap. False (the bitmap unchanged) when the bitmap has
    // channels but no main channel; false when the channel could not take the size.
    bool begin(CIBitmap* bitmap, int width, int height, int components);
    // Pixel x of row y from `bpp` stored bytes.
    void put(int x, int y, const unsigned char* stored);
    // The whole row y from width * bpp stored bytes.
    void putRow(int y, const unsigned char* stored);

private:
    CIBitmapChannel* channel = nullptr;  // not owned
    unsigned char* direct = nullptr;     // the channel's buffer when it is written straight
    int width = 0;
    int bpp = 3;                         // bytes per stored pixel
    int out = 3;                         // components per pixel in the direct buffer
};

}  // namespace bio
}  // namespace core
