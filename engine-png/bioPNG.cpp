#include "bioPNG.h"

#include "ciBitmap.h"
#include "ciStream.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace core {

CIPngIODefault::CIPngIODefault() {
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

// What the header read learns, after the transformations took effect.
struct PngHeader {
    png_uint_32 width;
    png_uint_32 height;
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

// libpng errors return here as false. Requests 8-bit RGB or RGBA rows.
bool readHeader(png_structp png, png_infop info, PngHeader* header) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_sig_bytes(png, kSignatureBytes);
    png_set_user_limits(png, CIPngIO::maxDimension, CIPngIO::maxDimension);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    if (bitDepth > 8) png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        if (bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
    }
    // Expands 1/2/4-bit indices too; a transparency chunk gives an alpha component.
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    header->width = width;
    header->height = height;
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

// Reads from the open file, or from memory when file is null; the signature is already checked.
bool readPng(CIBitmap* bitmap, FILE* file, MemorySource* memory) {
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

    const int channels = header.channels;
    if (header.bitDepth != 8 || (channels != 3 && channels != 4)) return false;
    if (header.width == 0 || header.height == 0 || header.width > CIPngIO::maxDimension ||
        header.height > CIPngIO::maxDimension ||
        static_cast<unsigned long long>(header.width) * header.height > CIPngIO::maxPixels)
        return false;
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

bool CIPngIO::read(CIBitmap* bitmap, String path) {
    if (!bitmap) return false;
    std::string native;
    if (!CIFileSystem::getNativePath(path, native)) return false;
    FILE* file = std::fopen(native.c_str(), "rb");
    if (!file) return false;
    unsigned char signature[kSignatureBytes];
    bool ok = std::fread(signature, 1, kSignatureBytes, file) == static_cast<size_t>(kSignatureBytes) &&
              png_sig_cmp(signature, 0, kSignatureBytes) == 0;
    if (ok) ok = readPng(bitmap, file, nullptr);
    std::fclose(file);
    return ok;
}

bool CIPngIO::readFromMemory(CIBitmap* bitmap, const unsigned char* data, size_t size) {
    if (!bitmap || !data || size < static_cast<size_t>(kSignatureBytes)) return false;
    if (png_sig_cmp(const_cast<png_bytep>(data), 0, kSignatureBytes) != 0) return false;
    MemorySource source = {data, size, static_cast<size_t>(kSignatureBytes)};
    return readPng(bitmap, nullptr, &source);
}

}  // namespace core
