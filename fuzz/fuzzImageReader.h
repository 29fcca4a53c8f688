// The check every image-reader fuzz target makes, for a reader `read(bitmap, data, size)`
// on arbitrary bytes from memory: true or false, never a crash or a read outside its
// buffers. A refused input leaves a filled bitmap exactly as it was; a successful read
// fills an unsigned-byte main channel of exactly the size it reports, and a second read
// into that channel, pre-filled, gives the same pixels (every byte of the image comes
// from the input, nothing from what the buffer held).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ciBitmap.h"

extern "C" const char* __asan_default_options() { return "quarantine_size_mb=64"; }

template <class Read>
int checkImageReader(Read read, const uint8_t* data, size_t size) {
    // A refusal leaves a bitmap that already holds pixels unchanged.
    core::CIBitmap held;
    held.addChannel(new core::CIBitmapChannel4ub());
    held.setSize(2, 2);
    std::memset(held.getMainChannel()->getBuffer(), 0x5A, 16);
    const bool heldRead = read(&held, data, size);
    if (!heldRead) {
        const unsigned char* p = static_cast<const unsigned char*>(held.getMainChannel()->getBuffer());
        if (held.getWidth() != 2 || held.getHeight() != 2 || !p) std::abort();
        for (int i = 0; i < 16; ++i)
            if (p[i] != 0x5A) std::abort();
    }

    core::CIBitmap bitmap;
    if (!read(&bitmap, data, size)) return 0;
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
    if (!read(&bitmap, data, size)) std::abort();
    if (main != bitmap.getMainChannel() || std::memcmp(main->getBuffer(), first.data(), bufferSize) != 0) std::abort();
    return 0;
}
