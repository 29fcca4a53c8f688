// PNG reader on arbitrary bytes, from memory: must return true or false, never crash or
// read outside its buffers. A successful read must fill exactly the channel it reports.
#include "bioPNG.h"
#include "ciBitmap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Small pictures cycle quickly through the allocator; a smaller quarantine keeps the
// sanitizer's own memory within the fuzzer's limit on long runs.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=64"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    core::CIBitmap bitmap;
    if (core::CIPngIO::readFromMemory(&bitmap, data, size)) {
        core::CIBitmapChannel* main = bitmap.getMainChannel();
        if (!main || main->getBufferSize() != size_t(bitmap.getWidth()) * size_t(bitmap.getHeight()) *
                                                  size_t(main->getComponentCount()))
            std::abort();
        // Touch the first and last pixel through the sampling path.
        volatile float sink = bitmap.asColor4f(0, 0).getChannel(0) +
                              bitmap.asColor4f(bitmap.getWidth() - 1, bitmap.getHeight() - 1).getChannel(0);
        (void)sink;
    }
    return 0;
}
