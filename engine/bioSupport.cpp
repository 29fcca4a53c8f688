/*
 * Opens regular files after checking their kind and size, hands out their bytes in one block or by
 * range, and stores blue-first pixels into a bitmap's main channel. Both file routes go through
 * openRegular: readRegularFile drains the stream into a FileData at once, while FileSource keeps
 * the stream and its position for later reads. MemorySource answers the same read calls from a
 * caller's buffer. A BgrSink needs begin before put or putRow, because begin decides whether
 * pixels go straight into the channel buffer or through set.
 */
#include "bioSupport.h"

#include "ciColor.h"
#include "ciLog.h"
#include "ciStream.h"

#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

namespace core {
namespace bio {

// The old buffer is dropped before the new one is requested, so a failed request leaves the object
// empty. Zero bytes succeed with a null data pointer and size 0.
bool FileData::allocate(size_t n) {
    clear();
    if (n == 0) return true;
    bytes.reset(new (std::nothrow) unsigned char[n]);
    if (!bytes) return false;
    count = n;
    return true;
}

void logFailure(const char* prefix, const String& reason, const String& source) {
    CILog::getDefaultLog()->info() << prefix << " " << reason << ": " << source << CILog::endl;
}

namespace {

// Opens the regular file at path for reading; its size in `size`. A FIFO, device or folder is
// refused before it is opened, and so is a file larger than `limit` when refuseLarger is set.
std::unique_ptr<CIFileStream> openRegular(const String& path, const char* prefix, unsigned long long limit,
                                          bool refuseLarger, unsigned long long& size) {
    std::string native;
    if (!CIFileSystem::getNativePath(path, native)) return nullptr;
    // The error_code overloads report file system failures as values, so a missing or unreadable
    // path ends in a log line and not in an exception.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(native, ec);
    if (ec || !std::filesystem::exists(status)) {
        logFailure(prefix, String("File not found"), path);
        return nullptr;
    }
    // status follows symbolic links, so a link to a regular file passes this test.
    if (!std::filesystem::is_regular_file(status)) {
        logFailure(prefix, String("Not a regular file"), path);
        return nullptr;
    }
    size = std::filesystem::file_size(native, ec);
    if (ec) {
        logFailure(prefix, String("Cannot read the file size"), path);
        return nullptr;
    }
    if (size > limit && refuseLarger) {
        logFailure(prefix, String("File too large"), path);
        return nullptr;
    }
    std::unique_ptr<CIFileStream> stream(new CIFileStream(path, CIFileStream::READ, CIFileStream::BINARY));
    if (!stream->isOpen()) {
        logFailure(prefix, String("Cannot open the file"), path);
        return nullptr;
    }
    return stream;
}

// Reads up to `limit` bytes of the regular file at path; with `refuseLarger` a file larger
// than the limit is refused instead.
bool readRegularFile(const String& path, const char* prefix, unsigned long long limit, bool refuseLarger,
                     FileData& data) {
    data.clear();
    unsigned long long size = 0;
    std::unique_ptr<CIFileStream> stream = openRegular(path, prefix, limit, refuseLarger, size);
    if (!stream) return false;
    // Larger sizes get here only when refuseLarger is false: a 5000-byte file read with limit 18
    // gives a buffer of 18 bytes.
    if (size > limit) size = limit;
    if (!data.allocate(static_cast<size_t>(size))) {
        logFailure(prefix, String("Not enough memory for the file"), path);
        return false;
    }
    // An empty file has a null buffer, so the stream is not asked to read at all.
    const unsigned int got = data.size() == 0 ? 0 : stream->read(reinterpret_cast<char*>(data.data()),
                                                                 static_cast<unsigned int>(data.size()));
    // A file that shrank meanwhile gives what it still holds; the format checks judge it.
    data.truncate(got);
    return true;
}

}  // namespace

bool MemorySource::read(size_t offset, size_t n, unsigned char* out) {
    // Comparing n with what is left avoids the sum offset + n, which could wrap. With 100 bytes,
    // offset 90 and n 20 fail because 20 > 10; offset 100 with n 0 succeeds.
    if (offset > count || n > count - offset) return false;
    // memcpy must not be given null pointers even for zero bytes, and a source built on null data
    // gets here with n 0.
    if (n) std::memcpy(out, bytes + offset, n);
    return true;
}

// Constructor and destructor are defined here because the header only forward-declares
// CIFileStream, and unique_ptr needs the complete type to delete it.
FileSource::FileSource() {}
FileSource::~FileSource() {}

bool FileSource::open(const String& path, const char* prefix) {
    unsigned long long size = 0;
    // Opening again replaces the former stream. After a failure the stream is null and the size 0,
    // so read refuses everything.
    stream = openRegular(path, prefix, kMaxFileBytes, true, size);
    count = stream ? static_cast<size_t>(size) : 0;
    position = 0;
    return stream != nullptr;
}

bool FileSource::read(size_t offset, size_t n, unsigned char* out) {
    if (!stream || offset > count || n > count - offset) return false;
    // Reads that follow one another need no seek. The casts keep the value because an accepted
    // file has at most 2^31 bytes.
    if (offset != position) stream->seek(static_cast<unsigned int>(offset), CIStream::START);
    const unsigned int got = n ? stream->read(reinterpret_cast<char*>(out), static_cast<unsigned int>(n)) : 0;
    // A short read returns false but still moves the position by what arrived, which keeps it in
    // step with the stream for the next call.
    position = offset + got;
    return got == n;
}

bool readWholeFile(const String& path, const char* prefix, FileData& data) {
    return readRegularFile(path, prefix, kMaxFileBytes, true, data);
}

bool readFileStart(const String& path, const char* prefix, size_t count, FileData& data) {
    return readRegularFile(path, prefix, count, false, data);
}

// The sides are bounded before they are multiplied, so the product stays at or below 2^30. 32768 x
// 8192 is exactly 2^28 and passes, 32768 x 8193 does not.
bool sizeAccepted(long long width, long long height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
           static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height) <= kMaxPixels;
}

bool BgrSink::begin(CIBitmap* bitmap, int w, int h, int components) {
    bpp = components;
    width = w;
    CIBitmapChannel* main = bitmap->getMainChannel();
    // An emptied first entry (setChannel with null) cannot take the pixels.
    if (!main && bitmap->hasChannels()) return false;
    if (!main)
        main = bitmap->addChannel(components == 4 ? static_cast<CIBitmapChannel*>(new CIBitmapChannel4ub())
                                                  : static_cast<CIBitmapChannel*>(new CIBitmapChannel3ub()));
    bitmap->setSize(w, h);
    const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    channel = main;
    direct = nullptr;
    const int count = main->getComponentCount();
    // A channel with one or two components has no room for three colour bytes per pixel, so it
    // takes the set() route even when it holds unsigned bytes.
    if (main->getType() == CIBitmapChannel::UnsignedByte && (count == 3 || count == 4)) {
        // A channel added after the bitmap had this size is still 0 x 0.
        if (main->getBufferSize() != pixels * count) main->setSize(w, h);
        // putRow and put do no bounds checks, so the buffer must match exactly: 640 x 480 with
        // three components needs 921600.
        if (main->getBufferSize() != pixels * count || !main->getBuffer()) return false;
        direct = static_cast<unsigned char*>(main->getBuffer());
        out = count;
        return true;
    }
    main->setSize(w, h);
    return main->getBuffer() != nullptr;
}

void BgrSink::put(int x, int y, const unsigned char* s) {
    if (direct) {
        // Pixel 1 of row 2 in a bitmap 4 wide with three components starts at byte (2 * 4 + 1) * 3
        // = 27. Bytes 0 and 2 then change places, so stored 10, 20, 30 becomes 30, 20, 10.
        unsigned char* d = direct + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * out;
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
        if (out == 4 && bpp == 4) d[3] = s[3];
        return;
    }
    if (bpp == 4) {
        CIColor4ub c(s[2], s[1], s[0], s[3]);
        channel->set(x, y, &c);
    } else {
        CIColor3ub c(s[2], s[1], s[0]);
        channel->set(x, y, &c);
    }
}

// Gives the same pixels as calling put across the row, but chooses the layout once per row and not
// once per pixel.
void BgrSink::putRow(int y, const unsigned char* s) {
    if (!direct) {
        for (int x = 0; x < width; ++x, s += bpp) put(x, y, s);
        return;
    }
    unsigned char* d = direct + static_cast<size_t>(y) * static_cast<size_t>(width) * out;
    if (out == 3 && bpp == 3) {
        for (int x = 0; x < width; ++x, s += 3, d += 3) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        }
    } else if (out == 4 && bpp == 4) {
        for (int x = 0; x < width; ++x, s += 4, d += 4) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
            d[3] = s[3];
        }
    } else {
        // Source and channel differ in pixel size here, so each pointer has its own step: 24-bit
        // data into an RGBA channel moves s by 3 and d by 4, passing over the alpha byte.
        for (int x = 0; x < width; ++x, s += bpp, d += out) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        }
    }
}

}  // namespace bio
}  // namespace core
