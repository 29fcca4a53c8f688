// PNG reader on arbitrary bytes, from memory: must return true or false, never crash or
// read outside its buffers. The chunk CRCs of the input are recomputed first, so mutations
// reach the decoder behind them instead of failing the checksum. A successful read must
// fill exactly the channel it reports, at the size the IHDR chunk gives, and a second read
// of the same bytes into a pre-filled channel of the same kind must give the same pixels
// (every byte of the image comes from the file, nothing from what the buffer held).
#include "bioPNG.h"
#include "ciBitmap.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// Small pictures cycle quickly through the allocator; a smaller quarantine keeps the
// sanitizer's own memory within the fuzzer's limit on long runs.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=64"; }

namespace {

uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void putBe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

// Rewrites the CRC of every whole chunk after the signature; stops at the first that does not fit.
void fixChunkCrcs(std::vector<uint8_t>& d) {
    for (size_t at = 8; at + 12 <= d.size();) {
        const uint32_t length = be32(&d[at]);
        if (length > d.size() - at - 12) break;
        putBe32(&d[at + 8 + length], uint32_t(crc32(0L, &d[at + 4], uInt(length) + 4)));
        at += 12 + size_t(length);
    }
}

// Images the reader accepts but that cost this much memory are skipped: they only slow
// the search down (refusals above the reader's limit are still exercised).
const unsigned long long kMaxFuzzPixels = 1ull << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    fixChunkCrcs(bytes);
    // A successful read has IHDR first, so its size lies at a fixed place.
    const bool hasHeader = bytes.size() >= 33 && std::memcmp(&bytes[12], "IHDR", 4) == 0;
    const uint32_t width = hasHeader ? be32(&bytes[16]) : 0, height = hasHeader ? be32(&bytes[20]) : 0;
    const unsigned long long pixels = static_cast<unsigned long long>(width) * height;
    if (pixels > kMaxFuzzPixels && pixels <= core::CIPngIO::maxPixels) return 0;

    core::CIBitmap bitmap;
    if (!core::CIPngIO::readFromMemory(&bitmap, bytes.data(), bytes.size())) return 0;
    core::CIBitmapChannel* main = bitmap.getMainChannel();
    if (!hasHeader || !main || uint32_t(bitmap.getWidth()) != width || uint32_t(bitmap.getHeight()) != height)
        std::abort();
    const size_t bufferSize = size_t(width) * size_t(height) * size_t(main->getComponentCount());
    if (main->getBufferSize() != bufferSize || !main->getBuffer()) std::abort();
    // Touch the first and last pixel through the sampling path.
    volatile float sink = bitmap.asColor4f(0, 0).getChannel(0) +
                          bitmap.asColor4f(bitmap.getWidth() - 1, bitmap.getHeight() - 1).getChannel(0);
    (void)sink;

    core::CIBitmap again;
    core::CIBitmapChannel* filled = again.addChannel(
        main->getComponentCount() == 4 ? static_cast<core::CIBitmapChannel*>(new core::CIBitmapChannel4ub())
                                       : static_cast<core::CIBitmapChannel*>(new core::CIBitmapChannel3ub()));
    again.setSize(int(width), int(height));
    if (filled->getBufferSize() != bufferSize) std::abort();
    std::memset(filled->getBuffer(), 0xA5, bufferSize);
    if (!core::CIPngIO::readFromMemory(&again, bytes.data(), bytes.size())) std::abort();
    if (std::memcmp(filled->getBuffer(), main->getBuffer(), bufferSize) != 0) std::abort();
    return 0;
}
