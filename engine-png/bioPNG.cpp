#include "bioPNG.h"

#include "ciBitmap.h"
#include "ciLog.h"
#include "ciStream.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace core {

CIPngIODefault::CIPngIODefault() {
    CITgaIODefault();  // the earlier formats first, whichever instance runs first
    static CIBitmapIORegister registration(new CIPngIO(), String("png"));
}

// Registers the format before main; kept by linking this library whole.
static CIPngIODefault CIPngIOInstance;

namespace {

const int kSignatureBytes = 8;

// A PNG file held in memory, read front to back.
struct MemorySource {
    const unsigned char* data;
    size_t size;
    size_t position;
};

void readMemory(png_structp png, png_bytep out, png_size_t length) {
    MemorySource* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    if (!source || length > source->size - source->position) png_error(png, "Read past the end of the data");
    std::memcpy(out, source->data + source->position, length);
    source->position += length;
}

// Deflate never packs more than 1032 bytes into one: a file that holds the pixel data of
// an image is at least its raw size / 1032.
const unsigned long long kMaxDeflateRatio = 1032;

// What the header read learns, after the transformations took effect.
struct PngHeader {
    png_uint_32 width;
    png_uint_32 height;
    int fileBitsPerPixel;  // as stored, before the transformations
    int bitDepth;
    int channels;
    size_t rowBytes;
};

// The libpng structures and the row pointers, released however the read ends.
// Lives in the caller's frame: the functions that arm setjmp hold only plain values.
struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytep* rows = nullptr;

    PngReader() = default;
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    ~PngReader() {
        delete[] rows;
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

// libpng errors return here as false. The size and the stored form, before any row memory.
bool readHeader(png_structp png, png_infop info, PngHeader* header) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_sig_bytes(png, kSignatureBytes);
    // Every size the format allows reaches the pixel-count check, which logs what it refuses.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_read_info(png, info);
    int bitDepth = 0, colorType = 0;
    png_get_IHDR(png, info, &header->width, &header->height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    header->fileBitsPerPixel = bitDepth * png_get_channels(png, info);
    return true;
}

// Requests 8-bit RGB or RGBA rows; libpng sizes its own row buffers here.
bool requestRgb(png_structp png, png_infop info, PngHeader* header) {
    if (setjmp(png_jmpbuf(png))) return false;
    const int bitDepth = png_get_bit_depth(png, info), colorType = png_get_color_type(png, info);
    if (bitDepth > 8) png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        if (bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
    }
    // Expands 1/2/4-bit indices too; a transparency chunk gives an alpha component.
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    header->bitDepth = png_get_bit_depth(png, info);
    header->channels = png_get_channels(png, info);
    header->rowBytes = png_get_rowbytes(png, info);
    return true;
}

bool readRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    return true;
}

// Refuses, with a log line, an image that cannot be allocated sensibly or that the input
// (inputSize bytes) is too short to hold.
bool sizeAccepted(const PngHeader& header, unsigned long long inputSize) {
    const unsigned long long pixels = static_cast<unsigned long long>(header.width) * header.height;
    if (pixels > CIPngIO::maxPixels) {
        CILog::getDefaultLog()->info() << "[PNG] Image too large: " << static_cast<long long>(header.width) << " x "
                                       << static_cast<long long>(header.height) << " pixels, more than "
                                       << static_cast<long long>(CIPngIO::maxPixels) << CILog::endl;
        return false;
    }
    const unsigned long long rawBytes = pixels * static_cast<unsigned long long>(header.fileBitsPerPixel) / 8;
    if (rawBytes / kMaxDeflateRatio > inputSize) {
        CILog::getDefaultLog()->info() << "[PNG] Data too short for an image of "
                                       << static_cast<long long>(header.width) << " x "
                                       << static_cast<long long>(header.height) << " pixels" << CILog::endl;
        return false;
    }
    return true;
}

// Reads from the open file, or from memory when file is null; the signature is already checked.
bool readPng(CIBitmap* bitmap, FILE* file, MemorySource* memory, unsigned long long inputSize) {
    PngReader reader;
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!reader.png) return false;
    reader.info = png_create_info_struct(reader.png);
    if (!reader.info) return false;
    if (file)
        png_init_io(reader.png, file);
    else
        png_set_read_fn(reader.png, memory, readMemory);

    PngHeader header = {};
    if (!readHeader(reader.png, reader.info, &header)) return false;
    if (header.width == 0 || header.height == 0 || header.width > PNG_UINT_31_MAX ||
        header.height > PNG_UINT_31_MAX || !sizeAccepted(header, inputSize))
        return false;
    if (!requestRgb(reader.png, reader.info, &header)) return false;

    const int channels = header.channels;
    if (header.bitDepth != 8 || (channels != 3 && channels != 4)) return false;
    const size_t rowBytes = static_cast<size_t>(header.width) * static_cast<size_t>(channels);
    if (header.rowBytes != rowBytes) return false;

    CIBitmapChannel* main = bitmap->getMainChannel();
    // An emptied first entry (setChannel with null) cannot take the pixels.
    if (!main && bitmap->hasChannels()) return false;
    if (!main) {
        main = bitmap->addChannel(channels == 4 ? static_cast<CIBitmapChannel*>(new CIBitmapChannel4ub())
                                                : static_cast<CIBitmapChannel*>(new CIBitmapChannel3ub()));
    } else if (main->getType() != CIBitmapChannel::UnsignedByte || main->getComponentCount() != channels) {
        return false;
    }
    const int width = static_cast<int>(header.width), height = static_cast<int>(header.height);
    bitmap->setSize(width, height);
    // A channel added after the bitmap had this size is still 0 x 0.
    const size_t needed = rowBytes * header.height;
    if (static_cast<size_t>(main->getBufferSize()) != needed) main->setSize(width, height);
    unsigned char* buffer = static_cast<unsigned char*>(main->getBuffer());
    if (!buffer || static_cast<size_t>(main->getBufferSize()) != needed) return false;

    reader.rows = new (std::nothrow) png_bytep[header.height];
    if (!reader.rows) return false;
    for (png_uint_32 r = 0; r < header.height; ++r) reader.rows[r] = buffer + static_cast<size_t>(r) * rowBytes;
    return readRows(reader.png, reader.rows);
}

}  // namespace

bool CIPngIO::write(CIBitmap*, String) {
    return false;
}

namespace {

void logNotRegular(const String& path) {
    CILog::getDefaultLog()->info() << "[PNG] Not a regular file: " << path << CILog::endl;
}

// Opens a regular file for reading. A FIFO or device is refused before it is opened, and
// the open itself cannot block (a file swapped for a FIFO meanwhile is refused after it).
FILE* openRegular(const String& path, const std::string& native, unsigned long long& size) {
    struct stat info;
    if (::stat(native.c_str(), &info) != 0) return nullptr;
    if (!S_ISREG(info.st_mode)) {
        logNotRegular(path);
        return nullptr;
    }
    const int fd = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!regular) logNotRegular(path);
    const int flags = regular ? ::fcntl(fd, F_GETFL) : -1;
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    size = static_cast<unsigned long long>(info.st_size);
    return file;
}

}  // namespace

bool CIPngIO::read(CIBitmap* bitmap, String path) {
    if (!bitmap) return false;
    std::string native;
    if (!CIFileSystem::getNativePath(path, native)) return false;
    unsigned long long size = 0;
    FILE* file = openRegular(path, native, size);
    if (!file) return false;
    unsigned char signature[kSignatureBytes];
    bool ok = std::fread(signature, 1, kSignatureBytes, file) == static_cast<size_t>(kSignatureBytes) &&
              png_sig_cmp(signature, 0, kSignatureBytes) == 0;
    if (ok) ok = readPng(bitmap, file, nullptr, size);
    std::fclose(file);
    return ok;
}

bool CIPngIO::readFromMemory(CIBitmap* bitmap, const unsigned char* data, size_t size) {
    if (!bitmap || !data || size < static_cast<size_t>(kSignatureBytes)) return false;
    if (png_sig_cmp(const_cast<png_bytep>(data), 0, kSignatureBytes) != 0) return false;
    MemorySource source = {data, size, static_cast<size_t>(kSignatureBytes)};
    return readPng(bitmap, nullptr, &source, size);
}

}  // namespace core
