// Helpers of the audio tests: sound files made by sox in a temporary folder,
// sox's own raw decode of them, a tone processor for formats no file here has,
// and the log lines written during a call.
#pragma once

#include <gtest/gtest.h>

#include "ciAudio.h"
#include "ciLog.h"
#include "testSupport.h"
#include "logRecorder.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace audiotest {

// Makes `name` in `dir` with sox: a sine of `hertz` for `seconds`, at the
// amplitude (0..1), with the rate, channel count and sample encoding given.
inline std::string makeTone(const testsupport::TempDir& dir, const std::string& name, double hertz, double seconds,
                            int rate = 44100, int channels = 2, int bits = 16, double amplitude = 0.5,
                            const std::string& encoding = "signed-integer") {
    const std::string path = dir.file(name);
    const testsupport::RunResult r = testsupport::run(
        {testsupport::kSox, "-n", "-r", std::to_string(rate), "-c", std::to_string(channels), "-b",
         std::to_string(bits), "-e", encoding, path, "synth", std::to_string(seconds), "sine", std::to_string(hertz),
         "vol", std::to_string(amplitude)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return path;
}

// sox's decode of a file as signed 16-bit little-endian interleaved samples.
inline std::string soxRaw(const testsupport::TempDir& dir, const std::string& file) {
    const std::string out = dir.file("sox-decoded.raw");
    const testsupport::RunResult r =
        testsupport::run({testsupport::kSox, file, "-t", "raw", "-e", "signed", "-b", "16", "-L", out});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return testsupport::readFile(out);
}

// A processor that makes a sine in any format (for formats the output refuses
// or the playlist tests); counts its calls.
class ToneProcessor : public core::CIAudioProcessor {
public:
    ToneProcessor(unsigned int rate, unsigned int channels, unsigned int bits, unsigned int frames, double hertz = 440)
        : rate(rate), channels(channels), bits(bits), frames(frames), hertz(hertz) {}

    unsigned int getSampleRate() override { return rate; }
    unsigned int getChannelCount() override { return channels; }
    unsigned int getBitsPerChannel() override { return bits; }
    unsigned int processBuffer(core::CIAudioBuffer& buffer) override {
        ++calls;
        buffer.length = 0;
        buffer.sampleRate = rate;
        buffer.channelCount = channels;
        buffer.bitsPerChannel = bits;
        const unsigned int frameBytes = channels * (bits / 8);
        const uint64_t total = uint64_t(frames) * frameBytes;
        if (!buffer.data || frameBytes == 0 || buffer.streamPosition >= total) return 0;
        uint64_t n = total - buffer.streamPosition;
        if (n > buffer.size) n = buffer.size;
        for (uint64_t i = 0; i < n; ++i) buffer.data[i] = byteAt(buffer.streamPosition + i);
        buffer.length = (unsigned int)n;
        return buffer.length;
    }
    // The byte at an output position: 16-bit (or wider) little-endian samples.
    unsigned char byteAt(uint64_t at) const {
        const unsigned int width = bits / 8, frameBytes = channels * width;
        const uint64_t frame = at / frameBytes;
        const unsigned int inSample = (unsigned int)(at % frameBytes % width);
        const double v = 0.5 * std::sin(2 * M_PI * hertz * double(frame) / rate);
        if (width == 1) return (unsigned char)(128 + int(v * 127));
        const int32_t s = int32_t(v * 32767) * (1 << (8 * (width - 2)));
        return (unsigned char)((uint32_t(s) >> (8 * inSample)) & 0xFF);
    }

    int calls = 0;
    unsigned int rate, channels, bits, frames;
    double hertz;
};

using LogLines = testsupport::LogRecorder;

}  // namespace audiotest
