#include "bioSupport.h"

#include "ciColor.h"
#include "ciLog.h"
#include "ciStream.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace core {
namespace bio {

void logFailure(const char* prefix, const String& reason, const String& source) {
    CILog::getDefaultLog()->info() << prefix << " " << reason << ": " << source << CILog::endl;
}

namespace {

// Reads up to `limit` bytes of the regular file at path; with `refuseLarger` a file larger
// than the limit is refused instead.
bool readRegularFile(const String& path, const char* prefix, unsigned long long limit, bool refuseLarger,
                     std::vector<unsigned char>& data) {
    data.clear();
    std::string native;
    if (!CIFileSystem::getNativePath(path, native)) return false;
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(native, ec);
    if (ec || !std::filesystem::exists(status)) {
        logFailure(prefix, String("File not found"), path);
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        logFailure(prefix, String("Not a regular file"), path);
        return false;
    }
    std::uintmax_t size = std::filesystem::file_size(native, ec);
    if (ec) {
        logFailure(prefix, String("Cannot read the file size"), path);
        return false;
    }
    if (size > limit) {
        if (refuseLarger) {
            logFailure(prefix, String("File too large"), path);
            return false;
        }
        size = limit;
    }
    CIFileStream stream(path, CIFileStream::READ, CIFileStream::BINARY);
    if (!stream.isOpen()) {
        logFailure(prefix, String("Cannot open the file"), path);
        return false;
    }
    data.resize(static_cast<size_t>(size));
    const unsigned int got = data.empty() ? 0 : stream.read(reinterpret_cast<char*>(data.data()),
                                                            static_cast<unsigned int>(data.size()));
    // A file that shrank meanwhile gives what it still holds; the format checks judge it.
    data.resize(got);
    return true;
}

}  // namespace

bool readWholeFile(const String& path, const char* prefix, std::vector<unsigned char>& data) {
    return readRegularFile(path, prefix, kMaxFileBytes, true, data);
}

bool readFileStart(const String& path, const char* prefix, size_t count, std::vector<unsigned char>& data) {
    return readRegularFile(path, prefix, count, false, data);
}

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
    if (main->getType() == CIBitmapChannel::UnsignedByte && (count == 3 || count == 4)) {
        // A channel added after the bitmap had this size is still 0 x 0.
        if (main->getBufferSize() != pixels * count) main->setSize(w, h);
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
        for (int x = 0; x < width; ++x, s += bpp, d += out) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        }
    }
}

}  // namespace bio
}  // namespace core
