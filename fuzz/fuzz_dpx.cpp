// DPX reader on arbitrary bytes, from memory: must return true or false, never crash or read
// outside its buffers. A refused input must leave a filled bitmap exactly as it was; a
// successful read must fill an unsigned-byte main channel of exactly the size it reports,
// and a second read into that channel, pre-filled, must give the same pixels (every byte of
// the image comes from the input, nothing from what the buffer held).
#include "bioDPX.h"
#include "ciBitmap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" const char* __asan_default_options() { return "quarantine_size_mb=64"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A refusal leaves a bitmap that already holds pixels unchanged.
    core::CIBitmap held;
    held.addChannel(new core::CIBitmapChannel4ub());
    held.setSize(2, 2);
    std::memset(held.getMainChannel()->getBuffer(), 0x5A, 16);
    const bool heldRead = core::CIDpxIO::readFromMemory(&held, data, size);
    if (!heldRead) {
        const unsigned char* p = static_cast<const unsigned char*>(held.getMainChannel()->getBuffer());
        if (held.getWidth() != 2 || held.getHeight() != 2 || !p) std::abort();
        for (int i = 0; i < 16; ++i)
            if (p[i] != 0x5A) std::abort();
    }

    core::CIBitmap bitmap;
    if (!core::CIDpxIO::readFromMemory(&bitmap, data, size)) return 0;
    core::CIBitmapChannel* main = bitmap.getMainChannel();
    if (!main || main->getType() != core::CIBitmapChannel::UnsignedByte || bitmap.getWidth() <= 0 ||
        bitmap.getHeight() <= 0)
        std::abort();
    const size_t bufferSize = size_t(bitmap.getWidth()) * size_t(bitmap.getHeight()) * size_t(main->getComponentCount());
    if (main->getBufferSize() != bufferSize || !main->getBuffer()) std::abort();
    volatile float sink = bitmap.asColor4f(0, 0).getChannel(0) +
                          bitmap.asColor4f(bitmap.getWidth() - 1, bitmap.getHeight() - 1).getChannel(0);
    (void)sink;

    const std::vector<unsigned char> first(static_cast<const unsigned char*>(main->getBuffer()),
                                           static_cast<const unsigned char*>(main->getBuffer()) + bufferSize);
    std::memset(main->getBuffer(), 0xA5, bufferSize);
    if (!core::CIDpxIO::readFromMemory(&bitmap, data, size)) std::abort();
    if (main != bitmap.getMainChannel() || std::memcmp(main->getBuffer(), first.data(), bufferSize) != 0) std::abort();
    return 0;
}
