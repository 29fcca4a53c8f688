// The sound-file decoder on arbitrary file bytes (read from memory through the
// Linux stream): opening may fail, but reading must stay within the buffers and
// deliver whole 16-bit frames; the sample cache over the same decoder must
// deliver exactly what the decoder delivered for its first seconds.
#include "apSampleCache.h"
#include "ciAudioBufferSndfile.h"
#include "ciMediaStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// At most this much decoded sound per input: long claimed lengths only slow the search.
const unsigned int kMaxBytes = 4u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    core::CISndfileAudioStream stream(data, (unsigned int)size);
    core::CIRAWAudioDecoder decoder(&stream);
    if (!decoder.isOpen()) {
        core::CIAudioBuffer buffer;
        buffer.setBufferSize(4096);
        buffer.streamPosition = 0;
        if (decoder.processBuffer(buffer) != 0) std::abort();
        return 0;
    }
    const unsigned int channels = decoder.getChannelCount(), rate = decoder.getSampleRate();
    if (channels < 1 || channels > 2 || rate < 1 || decoder.getBitsPerChannel() != 16) std::abort();
    const unsigned int frame = channels * 2;

    // Streamed in one-second requests, as a source reads music.
    core::CIAudioBuffer buffer;
    buffer.setBufferSize(1, int(channels), 16, int(rate > 48000 ? 48000 : rate));
    std::string decoded;
    unsigned int position = 0;
    while (buffer.data && decoded.size() < kMaxBytes) {
        buffer.streamPosition = position;
        const unsigned int n = decoder.processBuffer(buffer);
        if (n > buffer.size || n != buffer.length || n % frame != 0) std::abort();
        decoded.append(reinterpret_cast<const char*>(buffer.data), n);
        position += n;
        if (n < buffer.size) break;
    }

    // A second read from the start, through a one-second cache, gives the same bytes.
    core::APCache cache(&decoder, 1);
    core::CIAudioBuffer cached;
    cached.setBufferSize(int(channels) * 2 * int(rate));
    cached.streamPosition = 0;
    const unsigned int n = cache.processBuffer(cached);
    if (n > cached.size || n > decoded.size()) std::abort();
    if (n > 0 && std::memcmp(cached.data, decoded.data(), n) != 0) std::abort();
    decoder.close();
    buffer.streamPosition = 0;
    if (decoder.processBuffer(buffer) != 0) std::abort();
    return 0;
}
