// ctest-labels: threads
// Sound files through the Linux stream and the raw decoder, compared with sox's
// own decode of the same sox-made files; missing, refused, truncated and damaged
// files; decoders shared by two readers; the sample cache and its one first fill.
#include <gtest/gtest.h>

#include "apSampleCache.h"
#include "ciAudioBufferSndfile.h"
#include "ciMediaStream.h"
#include "test_audio_support.h"
#include "testSupport.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace core;
using audiotest::LogLines;

namespace {

// Reads a processor from `position` in requests of `seconds` until one comes back short.
std::string readAll(CIAudioProcessor& processor, int seconds = 3, unsigned int position = 0) {
    // The buffer takes its size from the processor's own format, so the loop below needs a
    // processor that reports a non-zero format. Only a request shorter than the buffer ends it,
    // which a size of zero could not give.
    CIAudioBuffer buffer;
    buffer.setBufferSize(seconds, int(processor.getChannelCount()), int(processor.getBitsPerChannel()),
                         int(processor.getSampleRate()));
    std::string out;
    for (;;) {
        buffer.streamPosition = position;
        const unsigned int n = processor.processBuffer(buffer);
        // Return value and buffer.length must agree, because callers may use either one to learn
        // how much of the block holds samples.
        EXPECT_EQ(n, buffer.length);
        out.append(reinterpret_cast<const char*>(buffer.data), n);
        position += n;
        // The 672000 bytes of long.caf come as one full request of 3 * 48000 * 4 = 576000 and a
        // short one of 96000. A sound that ends exactly on a request boundary costs one more
        // request, which returns 0.
        if (n < buffer.size) return out;
    }
}

// Reads `length` bytes at `position` in one request.
std::string readAt(CIAudioProcessor& processor, unsigned int position, int length) {
    // The block is sized in plain bytes and the format fields are left alone, so a test can ask
    // for any piece at any position. A shorter string than asked for means the processor had no
    // more to give there.
    CIAudioBuffer buffer;
    buffer.setBufferSize(length);
    buffer.streamPosition = position;
    const unsigned int n = processor.processBuffer(buffer);
    return std::string(reinterpret_cast<const char*>(buffer.data), n);
}

// Counts the requests that reach the processor it wraps.
class CountingProcessor : public CIAudioProcessor {
public:
    // Only processBuffer is overridden. Questions about the format go to the base class, so a
    // cache built on this wrapper still sees the format of the wrapped processor.
    explicit CountingProcessor(CIAudioProcessor* source) : CIAudioProcessor(source) {}
    unsigned int processBuffer(CIAudioBuffer& buffer) override {
        // Counted before forwarding, so a request that delivers nothing counts too. The counter is
        // atomic because two reader threads can arrive here through a shared cache.
        ++calls;
        return sourceProcessor->processBuffer(buffer);
    }
    std::atomic<int> calls{0};
};

// Each format is decoded twice from one decoder and compared byte for byte with the reference, so
// a wrong sample, a lost packet edge or a failed seek back to the start all show up as a mismatch.
TEST(AudioDecoder, DecodesLikeSox) {
    testsupport::TempDir dir;
    struct Case {
        const char* name;
        int rate, channels, bits;
        double seconds;
        const char* encoding;
    } cases[] = {
        {"stereo.caf", 44100, 2, 16, 1.0, "signed-integer"},
        {"mono.caf", 22050, 1, 16, 0.7, "signed-integer"},
        // 672000 bytes: more than one packet and more than one 3-second request.
        {"long.caf", 48000, 2, 16, 3.5, "signed-integer"},
        {"byte.caf", 8000, 1, 8, 0.5, "signed-integer"},
        {"stereo.wav", 11025, 2, 16, 0.3, "signed-integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = audiotest::makeTone(dir, c.name, 440, c.seconds, c.rate, c.channels, c.bits, 0.5,
                                                     c.encoding);
        const std::string expected = audiotest::soxRaw(dir, path);
        // An empty reference would equal an empty decode, and the comparisons below would then
        // pass without testing anything.
        ASSERT_FALSE(expected.empty());
        CISndfileAudioStream stream{String(path.c_str())};
        CIRAWAudioDecoder decoder(&stream);
        ASSERT_TRUE(decoder.isOpen());
        EXPECT_EQ(decoder.getSampleRate(), unsigned(c.rate));
        EXPECT_EQ(decoder.getChannelCount(), unsigned(c.channels));
        // The decoder delivers 16 bits whatever the file holds: byte.caf is made with 8 bits per
        // sample and is still expected to come out as 16.
        EXPECT_EQ(decoder.getBitsPerChannel(), 16u);
        const std::string decoded = readAll(decoder);
        EXPECT_EQ(decoded.size(), expected.size());
        // Compared as a bool so that a failure does not print hundreds of kilobytes of binary
        // samples. The size check before it tells a short result from a wrong one.
        EXPECT_TRUE(decoded == expected);
        // From the start again: the held packet is dropped, the file seeks back.
        EXPECT_TRUE(readAll(decoder) == expected);
    }
}

// A sound shorter than the request fills only part of the buffer, and the format fields are filled
// in by the decoder along with the samples.
TEST(AudioDecoder, OneSecondInThreeSecondRequests) {
    testsupport::TempDir dir;
    const std::string path = audiotest::makeTone(dir, "one.caf", 440, 1.0);
    CISndfileAudioStream stream{String(path.c_str())};
    CIRAWAudioDecoder decoder(&stream);
    CIAudioBuffer buffer;
    buffer.setBufferSize(3, 2, 16, 44100);
    buffer.streamPosition = 0;
    // One second is 44100 frames * 2 channels * 2 bytes = 176400 bytes, a third of the 529200-byte
    // block.
    EXPECT_EQ(decoder.processBuffer(buffer), 176400u);
    EXPECT_EQ(buffer.sampleRate, 44100u);
    EXPECT_EQ(buffer.channelCount, 2u);
    EXPECT_EQ(buffer.bitsPerChannel, 16u);
    // This position is the first byte after the sound. Reading there gives 0, which is how a
    // playing source learns that the entry has ended.
    buffer.streamPosition = 176400;
    EXPECT_EQ(decoder.processBuffer(buffer), 0u);
    EXPECT_EQ(stream.getInfo().asUTF8().get(),
              std::string("Sndfile Audio Source\n  SampleRate:     44100\n  Channels:       2\n  BitsPerChannel: 16"));
    EXPECT_EQ(stream.getCodec(), 0x16000);
    EXPECT_EQ(stream.getMediaType(), 2);
}

// The decoder holds one packet and one file position for everybody, so it must compare each
// request's position with what it holds and seek when they differ. The two readers are kept far
// apart to force that on nearly every turn.
TEST(AudioDecoder, TwoReadersOfOneDecoderEachGetTheirOwnBytes) {
    testsupport::TempDir dir;
    const std::string path = audiotest::makeTone(dir, "shared.caf", 300, 4.0);
    const std::string expected = audiotest::soxRaw(dir, path);
    CISndfileAudioStream stream{String(path.c_str())};
    CIRAWAudioDecoder decoder(&stream);
    // In turn: each request continues from its own position, not from the other's packet.
    for (unsigned int step = 0; step < 4; ++step) {
        // The first reader covers bytes 0 to 16000 and the second 300000 to 316000, both well
        // inside the 4 * 176400 = 705600 bytes of the file.
        const unsigned int a = step * 4000, b = 300000 + step * 4000;
        EXPECT_TRUE(readAt(decoder, a, 4000) == expected.substr(a, 4000)) << "first reader, step " << step;
        EXPECT_TRUE(readAt(decoder, b, 4000) == expected.substr(b, 4000)) << "second reader, step " << step;
    }
    // At once, from two threads (two sources sharing a music decoder).
    std::atomic<int> wrong{0};
    // Each thread reads 40 pieces of 2000 bytes, 80000 in all, so the second ends at 480000, still
    // before the end. Seek and read have to be one step under a lock, or one thread would get
    // bytes from the other's position.
    auto reader = [&](unsigned int start) {
        for (unsigned int i = 0; i < 40; ++i) {
            const unsigned int at = start + i * 2000;
            if (readAt(decoder, at, 2000) != expected.substr(at, 2000)) ++wrong;
        }
    };
    std::thread first(reader, 0u), second(reader, 400000u);
    first.join();
    second.join();
    // Read only after both joins, when no thread can still add to it.
    EXPECT_EQ(wrong, 0);
}

// A refused file has to cost exactly one log line and then act like an empty sound, so that a
// playlist holding it can simply move on.
TEST(AudioDecoder, RefusedFilesLogAndDeliverNothing) {
    testsupport::TempDir dir;
    const std::string sixChannels = audiotest::makeTone(dir, "six.caf", 440, 0.2, 44100, 6);
    const std::string garbage = dir.file("garbage.caf");
    testsupport::writeFile(garbage, std::string(3000, '\x5a'));
    const std::string empty = dir.file("empty.caf");
    testsupport::writeFile(empty, "");
    const std::string missing = dir.file("missing.caf");
    struct Case {
        std::string path, line;
    } cases[] = {
        {missing, "CISndfileAudioStream: Cannot open file: " + missing},
        {garbage, "CISndfileAudioStream: Cannot open file: " + garbage},
        {empty, "CISndfileAudioStream: Cannot open file: " + empty},
        {sixChannels, "CISndfileAudioStream: Unsupported Format! Number of channels > 2 (6)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CISndfileAudioStream stream{String(c.path.c_str())};
        CIRAWAudioDecoder* decoder = nullptr;
        // The decoder is made inside the capture because its constructor is what opens the stream,
        // and the refusal is logged at that moment.
        const std::vector<std::string> lines =
            LogLines::get().during([&] { decoder = new CIRAWAudioDecoder(&stream); });
        EXPECT_EQ(lines, std::vector<std::string>{c.line});
        EXPECT_FALSE(decoder->isOpen());
        EXPECT_FALSE(stream.isOpen());
        EXPECT_EQ(readAt(*decoder, 0, 4096).size(), 0u);
        // The stream itself: nothing to read or seek, no division by an unknown frame size.
        EXPECT_EQ(stream.getNextPacket().length, 0u);
        EXPECT_FALSE(stream.seek(1000));
        // The decoder goes first, while the stream it points to still exists; the stream is a
        // local of this loop pass.
        delete decoder;
    }
}

TEST(AudioDecoder, TruncatedAndDamagedFilesNeverCrash) {
    testsupport::TempDir dir;
    const std::string path = audiotest::makeTone(dir, "whole.caf", 440, 0.5);
    const std::string whole = testsupport::readFile(path);
    ASSERT_GT(whole.size(), 4096u);
    // Cut inside the samples: libsndfile refuses such a CAF file as malformed
    // (the open failure's line, then silence), except a cut inside the last frame,
    // which plays the whole frames before it.
    const std::string expected = audiotest::soxRaw(dir, path);
    struct Cut {
        // The last cut removes 3 of the 4 bytes of a stereo 16-bit frame. One byte of it stays
        // behind and must not be played as part of a sample.
        size_t keep;
        bool plays;
    } cuts[] = {{whole.size() / 2, false}, {4096, false}, {10, false}, {whole.size() - 3, true}};
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.keep);
        const std::string cut = dir.file("cut.caf");
        testsupport::writeFile(cut, whole.substr(0, c.keep));
        CISndfileAudioStream stream{String(cut.c_str())};
        CIRAWAudioDecoder* decoder = nullptr;
        const std::vector<std::string> lines =
            LogLines::get().during([&] { decoder = new CIRAWAudioDecoder(&stream); });
        EXPECT_EQ(decoder->isOpen(), c.plays);
        const std::string decoded = readAll(*decoder, 1);
        if (c.plays) {
            EXPECT_TRUE(lines.empty());
            // Exactly one frame is missing: 88200 bytes for half a second become 88196.
            EXPECT_EQ(decoded.size(), expected.size() - 4);
            EXPECT_TRUE(decoded == expected.substr(0, decoded.size()));
        } else {
            EXPECT_EQ(lines, std::vector<std::string>{"CISndfileAudioStream: Cannot open file: " + cut});
            EXPECT_EQ(decoded.size(), 0u);
        }
        delete decoder;
    }
    // A cut WAV file plays what is there, nothing more.
    const std::string wav = audiotest::makeTone(dir, "whole.wav", 440, 0.5);
    const std::string wavBytes = testsupport::readFile(wav), wavExpected = audiotest::soxRaw(dir, wav);
    const std::string cutWav = dir.file("cut.wav");
    // Unlike the CAF cuts this one has to open, so the result is only bounded: more than a third
    // of the samples, fewer than all, and an exact prefix of the whole decode.
    testsupport::writeFile(cutWav, wavBytes.substr(0, wavBytes.size() / 2 + 1));
    CISndfileAudioStream wavStream{String(cutWav.c_str())};
    CIRAWAudioDecoder wavDecoder(&wavStream);
    const std::string partial = readAll(wavDecoder);
    EXPECT_GT(partial.size(), wavExpected.size() / 3);
    EXPECT_LT(partial.size(), wavExpected.size());
    EXPECT_TRUE(partial == wavExpected.substr(0, partial.size()));
    // Every 64-byte window of the header region overwritten: open or refuse, read what comes.
    for (size_t at = 0; at < 1024; at += 64) {
        // Each pass starts from the intact bytes, so only one window is damaged at a time. The
        // size check at the top keeps every index below 1024 inside the string.
        std::string damaged = whole;
        // The pattern counts down from 0xFF and starts over every 256 bytes: offset 64 gets 0xBF
        // and offset 256 gets 0xFF again.
        for (size_t i = at; i < at + 64; ++i) damaged[i] = char(0xFF - i);
        const std::string file = dir.file("damaged.caf");
        testsupport::writeFile(file, damaged);
        CISndfileAudioStream stream{String(file.c_str())};
        CIRAWAudioDecoder decoder(&stream);
        if (!decoder.isOpen()) EXPECT_EQ(readAll(decoder, 1).size(), 0u);
        else EXPECT_LE(readAll(decoder, 1).size(), size_t(64) << 20);
    }
}

TEST(AudioDecoder, NothingAfterClose) {
    testsupport::TempDir dir;
    const std::string path = audiotest::makeTone(dir, "closing.caf", 440, 0.5);
    CISndfileAudioStream stream{String(path.c_str())};
    CIRAWAudioDecoder decoder(&stream);
    EXPECT_EQ(readAt(decoder, 0, 1000).size(), 1000u);
    // Closing the decoder closes its stream as well: the checks below go to the stream directly
    // and find it closed, although only the decoder was told.
    decoder.close();
    EXPECT_FALSE(decoder.isOpen());
    EXPECT_EQ(readAt(decoder, 1000, 1000).size(), 0u);
    EXPECT_EQ(stream.getNextPacket().length, 0u);
    EXPECT_FALSE(stream.seek(0));
    stream.close();  // again: nothing
    // Reopened, it reads from the start.
    EXPECT_TRUE(decoder.open(&stream));
    // The last successful read ended at byte 1000, so getting the first bytes again shows that no
    // old packet or position survived the reopening.
    EXPECT_TRUE(readAt(decoder, 0, 1000) == audiotest::soxRaw(dir, path).substr(0, 1000));
}

TEST(AudioCache, KeepsTheFirstSecondsAndServesFromMemory) {
    testsupport::TempDir dir;
    const std::string path = audiotest::makeTone(dir, "long.caf", 220, 15.0, 22050, 1);
    const std::string expected = audiotest::soxRaw(dir, path);
    CISndfileAudioStream stream{String(path.c_str())};
    CIRAWAudioDecoder decoder(&stream);
    CountingProcessor counted(&decoder);
    // The limit is given in seconds. At 22050 Hz mono with 2 bytes per sample, 10 seconds are
    // 441000 of the file's 661500 bytes.
    APCache cache(&counted, 10);
    EXPECT_EQ(counted.calls, 0);  // nothing before the first request
    EXPECT_EQ(cache.getSampleRate(), 22050u);
    const std::string first = readAll(cache);
    EXPECT_EQ(first.size(), 10u * 22050 * 2);  // cut at 10 seconds
    EXPECT_TRUE(first == expected.substr(0, first.size()));
    // Played again: from memory, even with the file closed.
    decoder.close();
    EXPECT_TRUE(readAll(cache) == first);
    EXPECT_TRUE(readAt(cache, 5000, 100) == expected.substr(5000, 100));
    // This is the first byte past the cached part. The file goes on for five more seconds, but the
    // cache ends the sound here and does not turn to its source.
    EXPECT_EQ(readAt(cache, 10u * 22050 * 2, 100).size(), 0u);
    // The first readAll alone made four requests of up to 132300 bytes, yet the source was asked
    // once, for the whole 10 seconds.
    EXPECT_EQ(counted.calls, 1);
}

TEST(AudioCache, FirstFillRunsOnceWhenTwoReadersAskAtOnce) {
    testsupport::TempDir dir;
    const std::string path = audiotest::makeTone(dir, "effect.caf", 660, 2.0);
    const std::string expected = audiotest::soxRaw(dir, path);
    // Whether the two threads really meet in the first fill depends on timing, so a fresh cache is
    // tried eight times.
    for (int round = 0; round < 8; ++round) {
        CISndfileAudioStream stream{String(path.c_str())};
        CIRAWAudioDecoder decoder(&stream);
        CountingProcessor counted(&decoder);
        APCache cache(&counted, 10);
        std::string got[2];
        // Each thread writes only its own string, and both are read after the joins, so the
        // results need no lock.
        std::thread a([&] { got[0] = readAll(cache); }), b([&] { got[1] = readAll(cache); });
        a.join();
        b.join();
        // The thread that comes second has to wait for the running fill: a second fill would make
        // this 2, and returning early would leave its string short.
        EXPECT_EQ(counted.calls, 1);
        EXPECT_TRUE(got[0] == expected);
        EXPECT_TRUE(got[1] == expected);
    }
    // A processor that delivers nothing is asked once, not on every request.
    CISndfileAudioStream missing{String(dir.file("missing.caf").c_str())};
    CIRAWAudioDecoder none(&missing);
    CountingProcessor counted(&none);
    APCache cache(&counted, 10);
    // The cache must remember that it has tried, not just whether it holds data; otherwise an
    // empty result would look like a cache never filled and the file would be asked again each
    // time.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(readAt(cache, 0, 1000).size(), 0u);
    EXPECT_EQ(counted.calls, 1);
}

TEST(AudioDecoder, GetDecoderBuildsStreamedAndCachedChains) {
    testsupport::TempDir dir;
    const std::string path = audiotest::makeTone(dir, "chain.caf", 440, 0.8);
    const std::string expected = audiotest::soxRaw(dir, path);
    CIAudioProcessor* streamed = CISndfileAudioStream::getDecoder(String(path.c_str()), false);
    CIAudioProcessor* cached = CISndfileAudioStream::getDecoder(String(path.c_str()), true);
    // The casts check the shape of the chain: the streamed form is the raw decoder itself, the
    // cached form a cache with a raw decoder behind it.
    ASSERT_NE(dynamic_cast<CIRAWAudioDecoder*>(streamed), nullptr);
    APCache* cache = dynamic_cast<APCache*>(cached);
    ASSERT_NE(cache, nullptr);
    ASSERT_NE(dynamic_cast<CIRAWAudioDecoder*>(cache->getSourceProcessor()), nullptr);
    EXPECT_TRUE(readAll(*streamed) == expected);
    EXPECT_TRUE(readAll(*cached) == expected);
    // The 0.8 seconds, 141120 bytes, fit in the cache completely. The length is checked after the
    // read because the cache fills on its first request.
    EXPECT_EQ(cache->getCachedLength(), expected.size());
}

}  // namespace
