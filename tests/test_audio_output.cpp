// What the player hears: sources played through OpenAL Soft's wave back end into
// a file (ALSOFT_CONF names a configuration with drivers=wave), which sox then
// measures: a playlist's tones in order at their frequencies, and gains above 1.
#include <gtest/gtest.h>

#include "ciAudioBufferSndfile.h"
#include "ciOpenAL.h"
#include "test_audio_support.h"
#include "testSupport.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace core;

namespace {

// The configuration is read once per process, at the first OpenAL call, so it is
// set up before any test makes a device and kept until the process ends.
struct WaveOutput {
    testsupport::TempDir dir;
    std::string wav = dir.file("output.wav");
    testsupport::ScopedEnv conf{"ALSOFT_CONF", nullptr};
    testsupport::ScopedEnv drivers{"ALSOFT_DRIVERS", "wave"};

    WaveOutput() {
        const std::string file = dir.file("alsoft.conf");
        testsupport::writeFile(file,
                               "[general]\n"
                               "drivers = wave\n"
                               "channels = stereo\n"
                               "sample-type = int16\n"
                               "frequency = 44100\n"
                               "output-limiter = false\n"
                               "dither = false\n"
                               "[wave]\n"
                               "file = " + wav + "\n");
        setenv("ALSOFT_CONF", file.c_str(), 1);  // put back by `conf` at exit
    }
};

WaveOutput& wave() {
    static WaveOutput output;
    return output;
}

// Plays the sources to their end, refilling from this thread as the main loop
// would, then closes the device so the file is complete.
void playToEnd(CIOpenAL* system, const std::vector<CIAudioSource*>& sources) {
    for (CIAudioSource* s : sources) ASSERT_TRUE(s->play());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        system->update(nullptr);
        bool any = false;
        for (CIAudioSource* s : sources) any = any || s->isPlaying();
        if (!any) break;
        ASSERT_LT(std::chrono::steady_clock::now(), end) << "still playing";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    delete system;
}

struct Stat {
    double maximum = -1, rms = -1, frequency = -1;
};

// sox's stat of the output's left channel (stat's frequency estimate wants one
// channel), after the leading silence, from `start` for `length` seconds.
Stat measure(double start, double length) {
    const testsupport::RunResult r =
        testsupport::run({testsupport::kSox, wave().wav, "-n", "remix", "1", "silence", "1", "0.005", "1%", "trim",
                          std::to_string(start), std::to_string(length), "stat"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    Stat stat;
    auto value = [&](const std::string& label) {
        const size_t at = r.err.find(label);
        return at == std::string::npos ? -1.0 : std::atof(r.err.c_str() + r.err.find(':', at) + 1);
    };
    stat.maximum = value("Maximum amplitude");
    stat.rms = value("RMS     amplitude");
    stat.frequency = value("Rough   frequency");
    return stat;
}

TEST(AudioOutput, PlaylistTonesInOrder) {
    WaveOutput& out = wave();
    const std::string low = audiotest::makeTone(out.dir, "low.caf", 440, 1.0);
    const std::string high = audiotest::makeTone(out.dir, "high.caf", 880, 1.0);
    CIOpenAL* system = new CIOpenAL();
    ASSERT_TRUE(system->isValid());
    CIAudioSource* source = system->createSource();
    source->getPlaylist()->setMode(1);
    source->getPlaylist()->addBuffer(CISndfileAudioStream::getDecoder(String(low.c_str()), false), 1);
    source->getPlaylist()->addBuffer(CISndfileAudioStream::getDecoder(String(high.c_str()), true), 1);
    playToEnd(system, {source});

    const Stat first = measure(0.1, 0.7), second = measure(1.15, 0.7), after = measure(2.3, 0.5);
    EXPECT_GT(first.rms, 0.1);
    EXPECT_NEAR(first.frequency, 440, 15);
    EXPECT_GT(second.rms, 0.1);
    EXPECT_NEAR(second.frequency, 880, 25);
    EXPECT_LT(after.maximum, 0.01);  // the once-only list has ended: silence
}

TEST(AudioOutput, GainsAboveOneAreHeard) {
    WaveOutput& out = wave();
    const std::string quiet = audiotest::makeTone(out.dir, "quiet.caf", 440, 0.6, 44100, 2, 16, 0.1);
    double peak[2] = {0, 0};
    const float volumes[2] = {1.0f, 4.0f};
    for (int i = 0; i < 2; ++i) {
        CIOpenAL* system = new CIOpenAL();
        CIAudioSource* source = system->createSource();
        source->getPlaylist()->setMode(1);
        source->getPlaylist()->addBuffer(CISndfileAudioStream::getDecoder(String(quiet.c_str()), true), 1);
        source->setVolume(volumes[i]);
        playToEnd(system, {source});
        const Stat stat = measure(0.05, 0.4);
        EXPECT_NEAR(stat.frequency, 440, 15);
        peak[i] = stat.maximum;
    }
    ASSERT_GT(peak[0], 0.02);
    EXPECT_LT(peak[1], 0.99);  // not clipped
    EXPECT_NEAR(peak[1] / peak[0], 4.0, 0.3);
}

}  // namespace
