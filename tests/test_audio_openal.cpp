// ctest-labels: threads
// test-libs: openal
// The OpenAL output on OpenAL Soft's null back end (ALSOFT_DRIVERS=null): device
// and context, formats, the source's play/pause/stop states, refills after an
// underrun, playlists that run out or deliver nothing, gains above 1, the
// listener, and the playback thread feeding two sources as the game does.
#include <gtest/gtest.h>

#include "ciApplicationBase.h"
#include "ciAudioBufferSndfile.h"
#include "ciOpenAL.h"
#include "test_audio_support.h"
#include "testSupport.h"

#include <AL/al.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace core;
using audiotest::LogLines;
using audiotest::ToneProcessor;

namespace {

int sourceInt(const CIOpenALSource* s, ALenum what) {
    // A failed query leaves the variable untouched, so -1 comes back and cannot be mistaken for a
    // state, a count or an offset. The query goes to the current context, so a system with one
    // must be alive.
    ALint v = -1;
    alGetSourcei(s->getSourceID(), what, &v);
    return v;
}
float sourceFloat(const CIOpenALSource* s, ALenum what) {
    ALfloat v = -1;
    alGetSourcef(s->getSourceID(), what, &v);
    return v;
}
// The index picks one of the source's own buffers, not a place in the OpenAL queue, so a buffer
// can be inspected whether or not it is queued.
int bufferInt(const CIOpenALSource* s, int index, ALenum what) {
    ALint v = -1;
    alGetBufferi(s->getBufferID(index), what, &v);
    return v;
}

// Polls (sleeping) until the condition holds; false after `seconds`.
bool eventually(const std::function<bool()>& condition, double seconds = 10) {
    // The steady clock is used so that a change of the system time can neither cut the wait short
    // nor stretch it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        // The condition is tested before the deadline, so it is tried at least once however slow
        // the machine is.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Owns the system for one test, so its device and context are gone before the next test opens its
// own. The sources are handed out as plain pointers and are not to be used after this object.
struct Output {
    std::unique_ptr<CIOpenAL> system{new CIOpenAL()};
    CIOpenALSource* source(int mode) {
        CIOpenALSource* s = static_cast<CIOpenALSource*>(system->createSource());
        // Mode 0 starts the list over at its end and mode 1 plays it once. A repeat count of 0
        // stays on its entry for good in either mode.
        s->getPlaylist()->setMode(mode);
        return s;
    }
};

TEST(OpenAL, DeviceContextAndNames) {
    Output out;
    ASSERT_TRUE(out.system->isValid());
    ASSERT_NE(out.system->getContext(), nullptr);
    EXPECT_NE(out.system->getContext()->getID(), nullptr);
    // The limit must reach at least 4, because the volume test expects 4.0 to arrive at OpenAL
    // unclamped.
    EXPECT_GE(out.system->getGainLimit(), 4.0f);
    const CIArray<String> devices = CIOpenAL::getDeviceList();
    ASSERT_FALSE(devices.empty());
    bool listed = false;
    for (const String& d : devices) listed = listed || d.compare(CIOpenAL::getDefaultDevice());
    EXPECT_TRUE(listed);
    struct Name {
        int code;
        const char* name;
    } names[] = {{0, "AL_NO_ERROR"},        {0xA001, "AL_INVALID_NAME"},      {0xA002, "AL_INVALID_ENUM"},
                 {0xA003, "AL_INVALID_VALUE"}, {0xA004, "AL_INVALID_OPERATION"}, {0xA005, "AL_OUT_OF_MEMORY"},
                 {0x1234, "Unknown error"}};
    // A code outside the table gets a readable text too, so a log line can be built from any
    // value.
    for (const Name& n : names) EXPECT_EQ(std::string(CIOpenAL::getErrorName(n.code).asUTF8().get()), n.name);
}

TEST(OpenAL, NamedDevicesAndSourcesWithoutContext) {
    std::vector<std::string> lines = LogLines::get().during([] {
        CIOpenAL missing(String("no such device"));
        EXPECT_FALSE(missing.isValid());
    });
    // The single line names the device that was asked for. The object is still built and destroyed
    // normally; isValid is what tells the caller.
    EXPECT_EQ(lines, std::vector<std::string>{"[OpenAL] Failed to open device: no such device"});
    // A device opened by name has no context until asked for: its sources stay silent.
    lines = LogLines::get().during([] {
        CIOpenAL named(CIOpenAL::getDefaultDevice());
        EXPECT_TRUE(named.isValid());
        EXPECT_EQ(named.getContext(), nullptr);
        CIAudioSource* s = named.createSource();
        ToneProcessor tone(44100, 2, 16, 44100);
        s->getPlaylist()->addBuffer(&tone, 0);
        // Both calls give up before touching the playlist, which is why the tone counts no
        // request. A silent source must not use up decoding time or playlist entries.
        EXPECT_FALSE(s->play());
        EXPECT_FALSE(s->prefetch());
        EXPECT_EQ(tone.calls, 0);
    });
    // Only the creation of the source is logged; the refused play and prefetch add no lines of
    // their own.
    EXPECT_EQ(lines, std::vector<std::string>{"[OpenAL] Failed to create OpenAL Source"});
}

TEST(OpenAL, Formats) {
    struct Case {
        int channels, bits, format;
    } cases[] = {{1, 8, 0x1100}, {1, 16, 0x1101}, {2, 8, 0x1102}, {2, 16, 0x1103},
                 {6, 16, 0},     {2, 24, 0},      {0, 16, 0},     {3, 8, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " x " + std::to_string(c.bits));
        int format = -1;
        const std::vector<std::string> lines =
            LogLines::get().during([&] { format = CIOpenALSource::getFormat(c.channels, c.bits); });
        // 0 is the answer for a refused combination, and it is also what marks the cases here that
        // must log.
        EXPECT_EQ(format, c.format);
        if (c.format) {
            EXPECT_TRUE(lines.empty());
        } else {
            // The text in brackets is asked for again instead of being written out, because this
            // test opens no device and the error reported depends on whether a context is current.
            EXPECT_EQ(lines, std::vector<std::string>{"[OpenAL] Invalid Audio Format! Channels: " +
                                                      std::to_string(c.channels) + " BitsPerChannel: " +
                                                      std::to_string(c.bits) + " (" +
                                                      CIOpenAL::getError().asUTF8().get() + ")"});
        }
    }
}

TEST(OpenAL, PlayPauseStop) {
    Output out;
    CIOpenALSource* s = out.source(0);
    // Twenty seconds outlast the two 3-second buffers, so neither the end of the sound nor an
    // underrun can disturb the state checks.
    ToneProcessor tone(44100, 2, 16, 44100 * 20);
    s->getPlaylist()->addBuffer(&tone, 0);
    ASSERT_TRUE(s->isValid());
    EXPECT_EQ(sourceInt(s, AL_SOURCE_STATE), AL_INITIAL);
    ASSERT_TRUE(s->play());
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(sourceInt(s, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(sourceInt(s, AL_BUFFERS_QUEUED), 2);
    EXPECT_EQ(bufferInt(s, 0, AL_SIZE), 529200);  // three seconds each
    EXPECT_EQ(bufferInt(s, 1, AL_SIZE), 529200);
    // Remembered to show that neither a second play nor a resume decodes anything: both must work
    // with the buffers already queued.
    const int calls = tone.calls;
    EXPECT_TRUE(s->play());  // playing: no change
    EXPECT_EQ(tone.calls, calls);
    EXPECT_EQ(sourceInt(s, AL_BUFFERS_QUEUED), 2);

    // Pausing at offset 0 would prove nothing, since a restart from the beginning would pass the
    // resume check as well.
    ASSERT_TRUE(eventually([&] { return sourceInt(s, AL_SAMPLE_OFFSET) > 0; }));
    s->pause();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(sourceInt(s, AL_SOURCE_STATE), AL_PAUSED);
    const int offset = sourceInt(s, AL_SAMPLE_OFFSET);
    ASSERT_TRUE(s->play());  // resumes where it paused
    EXPECT_EQ(sourceInt(s, AL_SOURCE_STATE), AL_PLAYING);
    // Not an equality, because the source is running again and may have moved on before the query.
    EXPECT_GE(sourceInt(s, AL_SAMPLE_OFFSET), offset);
    EXPECT_EQ(tone.calls, calls);

    s->stop();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(sourceInt(s, AL_SOURCE_STATE), AL_INITIAL);  // rewound
    // Stop also takes the buffers out of the queue. Left there, old samples would be heard at the
    // next play, before the newly decoded ones.
    EXPECT_EQ(sourceInt(s, AL_BUFFERS_QUEUED), 0);
    EXPECT_EQ(s->getCurrentTimecode(), 0.0);
    // Pause on a stopped source changes nothing; play starts it normally.
    s->pause();
    EXPECT_EQ(sourceInt(s, AL_SOURCE_STATE), AL_INITIAL);
    EXPECT_TRUE(s->play());
    // Both buffers have to be filled again after the stop, so this play takes the full path and
    // not the resume path.
    EXPECT_EQ(sourceInt(s, AL_BUFFERS_QUEUED), 2);
}

TEST(OpenAL, PlaylistEntriesReachTheBuffersInOrder) {
    Output out;
    // Decoding ahead (as the playback thread does for a stopped source) does not
    // use up the first entry: play starts at it.
    CIOpenALSource* intro = out.source(0);
    // The two sounds differ in rate and channels so that the frequency of a buffer tells which
    // entry filled it.
    ToneProcessor a(22050, 1, 16, 22050), b(44100, 2, 16, 44100 * 10);
    intro->getPlaylist()->addBuffer(&a, 1);
    intro->getPlaylist()->addBuffer(&b, 0);
    // Prefetching twice checks that decoded data is kept: a second decode that replaced the first
    // would lose the entry that plays only once.
    out.system->prefetch();
    out.system->prefetch();
    ASSERT_TRUE(intro->play());
    EXPECT_EQ(bufferInt(intro, 0, AL_FREQUENCY), 22050);
    // One second of mono 16-bit sound is 22050 * 2 = 44100 bytes. The buffer ends with its entry
    // and is not topped up from the next, which has another format.
    EXPECT_EQ(bufferInt(intro, 0, AL_SIZE), 22050 * 2);
    EXPECT_EQ(bufferInt(intro, 1, AL_FREQUENCY), 44100);
    // Exactly three seconds fill one buffer; the next fill takes the next entry.
    CIOpenALSource* exact = out.source(1);
    // The first sound is 44100 * 3 * 4 = 529200 bytes, exactly one buffer. Its end shows only on
    // the next request, which returns 0, and that empty answer must lead on to the next entry, not
    // to an empty buffer or a stop.
    ToneProcessor three(44100, 2, 16, 44100 * 3), next(11025, 1, 8, 11025);
    exact->getPlaylist()->addBuffer(&three, 1);
    exact->getPlaylist()->addBuffer(&next, 1);
    ASSERT_TRUE(exact->play());
    EXPECT_EQ(bufferInt(exact, 0, AL_SIZE), 529200);
    EXPECT_EQ(bufferInt(exact, 1, AL_FREQUENCY), 11025);
    EXPECT_EQ(bufferInt(exact, 1, AL_BITS), 8);
}

TEST(OpenAL, AFormatChangeWaitsForTheQueueToPlayOut) {
    Output out;
    CIOpenALSource* s = out.source(0);
    ToneProcessor mono(22050, 1, 16, 1102), stereo(44100, 2, 16, 2205);  // 0.05 s each
    s->getPlaylist()->addBuffer(&mono, 1);
    s->getPlaylist()->addBuffer(&stereo, 0);
    // OpenAL queues one format at a time: the stereo buffer waits for the mono one.
    ASSERT_TRUE(s->play());
    // The source plays with one buffer although the playlist has more to give. Queuing the stereo
    // one now would be an OpenAL error.
    EXPECT_EQ(sourceInt(s, AL_BUFFERS_QUEUED), 1);
    // The mono buffer was the whole queue, so once it is processed the source has run dry and
    // OpenAL has stopped it by itself.
    ASSERT_TRUE(eventually([&] { return sourceInt(s, AL_BUFFERS_PROCESSED) == 1; }));
    const std::vector<std::string> lines = LogLines::get().during([&] { EXPECT_TRUE(s->update()); });
    EXPECT_TRUE(lines.empty());
    // One update takes the mono buffer back, queues the waiting stereo one and refills the freed
    // one from the same repeating entry. It also has to start the source again, as the next check
    // shows.
    EXPECT_EQ(sourceInt(s, AL_BUFFERS_QUEUED), 2);
    EXPECT_EQ(sourceInt(s, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(bufferInt(s, 0, AL_FREQUENCY), 44100);
    EXPECT_EQ(bufferInt(s, 1, AL_FREQUENCY), 44100);
}

TEST(OpenAL, PlaylistsThatDeliverNothing) {
    Output out;
    testsupport::TempDir dir;
    CISndfileAudioStream missingA{String(dir.file("a.caf").c_str())}, missingB{String(dir.file("b.caf").c_str())};
    CIRAWAudioDecoder noA(&missingA), noB(&missingB);
    // This processor has a supported format but no samples, so it passes the format check and is
    // found out only by being asked.
    ToneProcessor empty(44100, 2, 16, 0);
    // Repeating lists of processors without data: a whole pass gives nothing, so
    // the source stops at once instead of asking for ever.
    const std::vector<std::vector<CIAudioProcessor*>> lists = {{}, {&noA}, {&noA, &noB}, {&empty, &noB, &empty}};
    for (size_t i = 0; i < lists.size(); ++i) {
        SCOPED_TRACE(i);
        CIOpenALSource* s = out.source(0);
        for (CIAudioProcessor* p : lists[i]) s->getPlaylist()->addBuffer(p, 0);
        // A false result here means that no decoded data is waiting, and play comes to the same
        // answer by its own pass over the list.
        EXPECT_FALSE(s->prefetch());
        EXPECT_FALSE(s->play());
        EXPECT_FALSE(s->isPlaying());
        EXPECT_EQ(sourceInt(s, AL_BUFFERS_QUEUED), 0);
    }
    // Only the last list holds this processor, twice. One pass for prefetch and one for play make
    // 2 * 2 = 4 requests at most; more would mean that a list was walked again.
    EXPECT_LE(empty.calls, 4);
}

TEST(OpenAL, UnsupportedFormatsAreRefused) {
    Output out;
    struct Case {
        unsigned int channels, bits;
    } cases[] = {{6, 16}, {2, 24}, {4, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " x " + std::to_string(c.bits));
        ToneProcessor bad(44100, c.channels, c.bits, 44100), good(32000, 2, 16, 32000);
        CIOpenALSource* alone = out.source(1);
        // The bad sound is tried alone, where nothing is left to play, and before a good one,
        // where playback has to carry on with the next entry.
        alone->getPlaylist()->addBuffer(&bad, 1);
        CIOpenALSource* mixed = out.source(1);
        mixed->getPlaylist()->addBuffer(&bad, 1);
        mixed->getPlaylist()->addBuffer(&good, 1);
        const std::string line = "[OpenAL] Invalid Audio Format! Channels: " + std::to_string(c.channels) +
                                 " BitsPerChannel: " + std::to_string(c.bits) + " (AL_NO_ERROR)";
        std::vector<std::string> lines = LogLines::get().during([&] { EXPECT_FALSE(alone->play()); });
        EXPECT_EQ(lines, std::vector<std::string>{line});
        lines = LogLines::get().during([&] { EXPECT_TRUE(mixed->play()); });
        EXPECT_EQ(lines, std::vector<std::string>{line});
        // The refused entry leaves no gap: the good sound is in the first buffer.
        EXPECT_EQ(bufferInt(mixed, 0, AL_FREQUENCY), 32000);
        // Later decoding cycles (a stopped source, played again) say it no more.
        lines = LogLines::get().during([&] {
            // The stop rewinds the playlist, so the bad entry comes up again in the cycles below.
            // Without a memory of the report, a playback thread would repeat the line on every
            // cycle.
            alone->stop();
            for (int i = 0; i < 3; ++i) out.system->prefetch();
            EXPECT_FALSE(alone->play());
        });
        EXPECT_TRUE(lines.empty());
        EXPECT_EQ(bad.calls, 0);  // never decoded into a buffer OpenAL would misread
    }
}

TEST(OpenAL, VolumeAndPitch) {
    Output out;
    CIOpenALSource* s = out.source(0);
    EXPECT_EQ(s->getVolume(), 1.0f);
    // OpenAL limits a source's gain to 1 by default, so the maximum has to be raised or the
    // volumes 2 and 4 would be cut without notice.
    EXPECT_GE(sourceFloat(s, AL_MAX_GAIN), 4.0f);
    struct Case {
        float volume, sent;
    } cases[] = {{0.6f, 0.6f}, {2.0f, 2.0f}, {4.0f, 4.0f}, {1000.0f, out.system->getGainLimit()}, {-1.0f, 0.0f}};
    for (const Case& c : cases) {
        s->setVolume(c.volume);
        // The getter returns what was asked for, while OpenAL gets the value clamped between 0 and
        // the gain limit: 1000 reads back as 1000 and -1 as -1, though -1 is sent as 0.
        EXPECT_EQ(s->getVolume(), c.volume);
        EXPECT_FLOAT_EQ(sourceFloat(s, AL_GAIN), c.sent);
    }
    // The same value again sends nothing.
    s->setVolume(0.5f);
    // The gain is changed behind the source's back. If the next call sent 0.5 again, the check
    // would read 0.5 and not 0.25.
    alSourcef(s->getSourceID(), AL_GAIN, 0.25f);
    s->setVolume(0.5f);
    EXPECT_FLOAT_EQ(sourceFloat(s, AL_GAIN), 0.25f);
    s->setPitch(1.5f);
    EXPECT_FLOAT_EQ(sourceFloat(s, AL_PITCH), 1.5f);
    // The same trick as for the gain: 1.25 stays in place only if the repeated pitch is not sent.
    alSourcef(s->getSourceID(), AL_PITCH, 1.25f);
    s->setPitch(1.5f);
    EXPECT_FLOAT_EQ(sourceFloat(s, AL_PITCH), 1.25f);
    s->setPosition(CIVertex<float>(1, 2, 3));
    ALfloat p[3] = {0, 0, 0};
    alGetSourcefv(s->getSourceID(), AL_POSITION, p);
    EXPECT_EQ(CIVertex<float>(p[0], p[1], p[2]), CIVertex<float>(1, 2, 3));
}

TEST(OpenAL, RestartedAfterAnUnderrun) {
    Output out;
    CIOpenALSource* s = out.source(0);
    ToneProcessor clip(44100, 2, 16, 2205);  // 0.05 s per buffer
    s->getPlaylist()->addBuffer(&clip, 0);
    ASSERT_TRUE(s->play());
    // No update in time: both buffers finish and OpenAL stops the source.
    ASSERT_TRUE(eventually([&] { return sourceInt(s, AL_SOURCE_STATE) == AL_STOPPED; }));
    // isPlaying tells what the caller wants, not what OpenAL is doing. If it followed the OpenAL
    // state, an underrun would look like the end of the sound and nothing would restart it.
    EXPECT_TRUE(s->isPlaying());
    EXPECT_TRUE(s->update());
    // Both used buffers are back in the queue after a single update, and the source is started
    // again explicitly, since queuing alone does not wake a stopped source.
    EXPECT_EQ(sourceInt(s, AL_BUFFERS_QUEUED), 2);
    EXPECT_EQ(sourceInt(s, AL_SOURCE_STATE), AL_PLAYING);
    // Each buffer lasts 2205 / 44100 = 0.05 s, so the two played ones add 0.1 s to the time.
    // Without that sum the clock would jump back to 0 at each restart.
    EXPECT_GE(s->getCurrentTimecode(), 0.1 - 1e-6);  // the two short buffers behind it
    EXPECT_LT(s->getCurrentTimecode(), 0.5);
}

TEST(OpenAL, OnceOnlyPlaylistsRunOut) {
    Output out;
    ToneProcessor a(44100, 2, 16, 2205), b(44100, 2, 16, 2205);
    CIOpenALSource* one = out.source(1);
    one->getPlaylist()->addBuffer(&a, 1);
    ASSERT_TRUE(one->play());
    // The second buffer stays unqueued because the list ended after its only entry. One buffer is
    // enough to play.
    EXPECT_EQ(sourceInt(one, AL_BUFFERS_QUEUED), 1);
    ASSERT_TRUE(eventually([&] { return sourceInt(one, AL_BUFFERS_PROCESSED) == 1; }));
    EXPECT_FALSE(one->update());  // nothing to refill, nothing queued: stopped
    EXPECT_FALSE(one->isPlaying());
    EXPECT_EQ(sourceInt(one, AL_BUFFERS_QUEUED), 0);
    // Running out rewinds the list just as a stop does; otherwise a sound effect could be heard
    // only once.
    EXPECT_TRUE(one->play());  // the playlist was restarted
    EXPECT_EQ(sourceInt(one, AL_BUFFERS_QUEUED), 1);

    CIOpenALSource* two = out.source(1);
    two->getPlaylist()->addBuffer(&a, 1);
    two->getPlaylist()->addBuffer(&b, 1);
    ASSERT_TRUE(two->play());
    EXPECT_EQ(sourceInt(two, AL_BUFFERS_QUEUED), 2);
    ASSERT_TRUE(eventually([&] { return sourceInt(two, AL_BUFFERS_PROCESSED) == 2; }));
    int updates = 0;
    // The limit of 5 turns a source that never stops into a failed check instead of an endless
    // loop.
    while (two->isPlaying() && updates < 5) {
        two->update();
        ++updates;
    }
    EXPECT_FALSE(two->isPlaying());
    EXPECT_EQ(updates, 2);  // one buffer given up, then stopped with none queued
}

TEST(OpenAL, Listener) {
    Output out;
    std::unique_ptr<CIAudioListener> listener(out.system->createListener());
    // These are OpenAL's own defaults: looking along the negative z axis with y up. The listener
    // has to report them before anything is set.
    EXPECT_EQ(listener->getOrientation(), CIVertex<float>(0, 0, -1));
    EXPECT_EQ(listener->getUpVector(), CIVertex<float>(0, 1, 0));
    EXPECT_EQ(listener->getVolume(), 1.0f);
    // OpenAL takes both directions as one array of six floats, so each setter must send the other
    // vector along unchanged. The combined result read back below shows that neither overwrote the
    // other.
    listener->setOrientation(CIVertex<float>(1, 0, 0));
    listener->setUpVector(CIVertex<float>(0, 0, 1));
    listener->setPosition(CIVertex<float>(4, 5, 6));
    listener->setVolume(0.5f);
    ALfloat o[6] = {0}, p[3] = {0}, gain = 0;
    alGetListenerfv(AL_ORIENTATION, o);
    alGetListenerfv(AL_POSITION, p);
    alGetListenerf(AL_GAIN, &gain);
    EXPECT_EQ(std::vector<float>(o, o + 6), (std::vector<float>{1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(std::vector<float>(p, p + 3), (std::vector<float>{4, 5, 6}));
    EXPECT_FLOAT_EQ(gain, 0.5f);
}

// The game's shape: streamed music and a cached effect, the playback thread
// decoding, the main thread draining the queue; the effect restarted meanwhile.
TEST(OpenAL, PlaybackThreadFeedsMusicAndEffects) {
    testsupport::TempDir dir;
    const std::string music = audiotest::makeTone(dir, "music.caf", 440, 1.0);
    const std::string effect = audiotest::makeTone(dir, "effect.caf", 880, 0.2);
    // A plain pointer, because the moment of deletion is part of the test: the queue is checked
    // right after it.
    CIOpenAL* system = new CIOpenAL();
    CIOpenALSource* menu = static_cast<CIOpenALSource*>(system->createSource());
    menu->getPlaylist()->addBuffer(CISndfileAudioStream::getDecoder(String(music.c_str()), false), 0);
    CIOpenALSource* click = static_cast<CIOpenALSource*>(system->createSource());
    click->getPlaylist()->setMode(1);
    // The cached form suits a sound that is restarted often: after the first fill, a restart reads
    // from memory and not from the file.
    click->getPlaylist()->addBuffer(CISndfileAudioStream::getDecoder(String(effect.c_str()), true), 1);
    click->setVolume(0.6f);
    // Started before the thread exists, so the first buffers are decoded here by play itself. The
    // worker only has to supply the later ones.
    ASSERT_TRUE(menu->play());
    ASSERT_TRUE(system->createPlaybackThread()->start() == 0);
    const std::vector<std::string> lines = LogLines::get().during([&] {
        int clicks = 0;
        // Music buffers are one second long: two refills happen within 2.5 seconds.
        EXPECT_TRUE(eventually([&] {
            // Without this call the worker would sleep on its first posted update, no used buffer
            // would be refilled, and the music would stop after two seconds.
            CIApplicationBase::processEvents();
            if (clicks < 5) {
                // Stop and play run here while the worker may be decoding for the same source, so
                // the two must lock each other out. Five restarts on successive polls give them a
                // chance to collide.
                click->stop();
                EXPECT_TRUE(click->play());
                ++clicks;
            }
            // Two 1-second buffers reach only 2.0, so passing 2.5 proves that refilled buffers
            // were played and that their time was added up.
            return menu->getCurrentTimecode() > 2.5;
        }, 30));
    });
    // The message is evaluated only when the check fails, and then there is a first line to show.
    EXPECT_TRUE(lines.empty()) << lines.front();
    EXPECT_TRUE(menu->isPlaying());
    EXPECT_EQ(sourceInt(menu, AL_SOURCE_STATE), AL_PLAYING);
    delete system;  // stops the thread first; its posted update never runs
    EXPECT_EQ(CIApplicationBase::eventQueue.getPendingCount(), 0);
    // An update left in the queue would now run on the deleted system, so draining it here shows
    // that none was.
    CIApplicationBase::processEvents();
}

}  // namespace
