// CPU time of the playback thread for two playing sources (streamed music and a
// cached effect), per second of playback, against the same two sources fed by a
// plain loop over libsndfile and OpenAL (what a user would write instead). Both
// play on OpenAL Soft's null back end in real time; the reported time is the
// feeding thread's CPU time per second of sound (the engine also shows the main
// thread's share: the queue drain and the OpenAL refills).
// bench-libs: openal sndfile
#include <benchmark/benchmark.h>

#include "ciApplicationBase.h"
#include "ciAudioBufferSndfile.h"
#include "ciOpenAL.h"

#include <AL/al.h>
#include <sndfile.h>

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// No sound card needed: the null back end mixes in real time into nothing.
const bool driverSet = setenv("ALSOFT_DRIVERS", "null", 0) == 0;

std::string writeTone(const char* name, double seconds, double hertz) {
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    SF_INFO info = SF_INFO();
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) std::abort();
    const int frames = int(seconds * 44100);
    std::vector<short> samples(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i)
        samples[2 * i] = samples[2 * i + 1] = short(12000 * std::sin(2 * M_PI * hertz * i / 44100));
    sf_writef_short(f, samples.data(), frames);
    sf_close(f);
    return path;
}

struct Files {
    std::string music = writeTone("bench_audio_music.caf", 8.0, 440);
    std::string effect = writeTone("bench_audio_effect.caf", 0.5, 880);
    ~Files() {
        std::remove(music.c_str());
        std::remove(effect.c_str());
    }
};

const Files& files() {
    static Files f;
    return f;
}

double cpuSeconds(clockid_t clock) {
    timespec t;
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Notes the playback thread's CPU clock at its first decode.
class TimedOpenAL : public core::CIOpenAL {
public:
    void prefetch() override {
        if (!clockKnown.load(std::memory_order_acquire)) {
            pthread_getcpuclockid(pthread_self(), &clock);
            clockKnown.store(true, std::memory_order_release);
        }
        core::CIOpenAL::prefetch();
    }
    clockid_t clock{};
    std::atomic<bool> clockKnown{false};
};

void BM_EnginePlaybackThread(benchmark::State& state) {
    TimedOpenAL* system = new TimedOpenAL();
    if (!system->isValid()) {
        state.SkipWithError("no OpenAL device");
        delete system;
        return;
    }
    core::CIAudioSource* music = system->createSource();
    music->getPlaylist()->addBuffer(core::CISndfileAudioStream::getDecoder(core::String(files().music.c_str()), false), 0);
    core::CIAudioSource* effect = system->createSource();
    effect->getPlaylist()->addBuffer(core::CISndfileAudioStream::getDecoder(core::String(files().effect.c_str()), true), 0);
    music->play();
    effect->play();
    system->createPlaybackThread()->start();
    while (!system->clockKnown.load(std::memory_order_acquire)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    double mainTotal = 0;
    for (auto _ : state) {
        const double thread0 = cpuSeconds(system->clock), main0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < end) {
            core::CIApplicationBase::processEvents();  // the 1 ms window timer's drain
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        mainTotal += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - main0;
        state.SetIterationTime(cpuSeconds(system->clock) - thread0);
    }
    state.counters["main_thread_cpu_ms_per_s"] = benchmark::Counter(1000 * mainTotal / double(state.iterations()));
    if (!music->isPlaying() || !effect->isPlaying()) state.SkipWithError("a source stopped");
    delete system;
}
BENCHMARK(BM_EnginePlaybackThread)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Two sources, two three-second buffers each, refilled by one loop every 10 ms:
// the music read on and on from its file, the effect copied from its decoded samples.
void BM_PlainLoop(benchmark::State& state) {
    core::CIOpenAL* system = new core::CIOpenAL();  // only for the device and context
    if (!system->isValid()) {
        state.SkipWithError("no OpenAL device");
        delete system;
        return;
    }
    std::atomic<bool> stop{false}, ready{false};
    clockid_t clock{};
    std::thread feeder([&] {
        pthread_getcpuclockid(pthread_self(), &clock);
        const size_t block = size_t(3) * 44100 * 2;  // samples per buffer
        std::vector<short> samples(block);
        SF_INFO info = SF_INFO();
        SNDFILE* musicFile = sf_open(files().music.c_str(), SFM_READ, &info);
        SF_INFO effectInfo = SF_INFO();
        SNDFILE* effectFile = sf_open(files().effect.c_str(), SFM_READ, &effectInfo);
        std::vector<short> effectSamples(size_t(effectInfo.frames) * 2);
        sf_readf_short(effectFile, effectSamples.data(), effectInfo.frames);
        sf_close(effectFile);
        ALuint sources[2], buffers[4];
        alGenSources(2, sources);
        alGenBuffers(4, buffers);
        auto fill = [&](int which, ALuint buffer) {
            if (which == 0) {
                sf_count_t got = sf_readf_short(musicFile, samples.data(), sf_count_t(block / 2));
                if (got <= 0) {
                    sf_seek(musicFile, 0, SEEK_SET);
                    got = sf_readf_short(musicFile, samples.data(), sf_count_t(block / 2));
                }
                alBufferData(buffer, AL_FORMAT_STEREO16, samples.data(), ALsizei(got * 4), 44100);
            } else {
                alBufferData(buffer, AL_FORMAT_STEREO16, effectSamples.data(), ALsizei(effectSamples.size() * 2), 44100);
            }
        };
        for (int s = 0; s < 2; ++s) {
            fill(s, buffers[2 * s]);
            fill(s, buffers[2 * s + 1]);
            alSourceQueueBuffers(sources[s], 2, &buffers[2 * s]);
            alSourcePlay(sources[s]);
        }
        ready = true;
        while (!stop) {
            for (int s = 0; s < 2; ++s) {
                ALint processed = 0;
                alGetSourcei(sources[s], AL_BUFFERS_PROCESSED, &processed);
                while (processed-- > 0) {
                    ALuint b;
                    alSourceUnqueueBuffers(sources[s], 1, &b);
                    fill(s, b);
                    alSourceQueueBuffers(sources[s], 1, &b);
                }
                ALint playing = 0;
                alGetSourcei(sources[s], AL_SOURCE_STATE, &playing);
                if (playing != AL_PLAYING) alSourcePlay(sources[s]);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        alSourceStopv(2, sources);
        alDeleteSources(2, sources);
        alDeleteBuffers(4, buffers);
        sf_close(musicFile);
    });
    while (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (auto _ : state) {
        const double t0 = cpuSeconds(clock);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        state.SetIterationTime(cpuSeconds(clock) - t0);
    }
    stop = true;
    feeder.join();
    delete system;
}
BENCHMARK(BM_PlainLoop)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
