// ctest-labels: threads
// No sound device at all (no OpenAL back end may open one, as on a machine
// without a sound card): the system reports itself invalid with one log line,
// and everything made from it stays silent without a crash.
#include <gtest/gtest.h>

#include "ciApplicationBase.h"
#include "ciAudioBufferSndfile.h"
#include "ciOpenAL.h"
#include "test_audio_support.h"
#include "testSupport.h"

#include <memory>
#include <string>
#include <vector>

using namespace core;
using audiotest::LogLines;

namespace {

// Read by OpenAL at its first call in this process; no driver of that name exists.
testsupport::ScopedEnv noDrivers("ALSOFT_DRIVERS", "none");

TEST(AudioWithoutDevice, ASilentSystem) {
    testsupport::TempDir dir;
    const std::string tone = audiotest::makeTone(dir, "tone.caf", 440, 0.5);
    CIOpenAL* system = nullptr;
    std::vector<std::string> lines = LogLines::get().during([&] { system = new CIOpenAL(); });
    EXPECT_EQ(lines, std::vector<std::string>{"[OpenAL] Failed to open default device!"});
    EXPECT_FALSE(system->isValid());
    EXPECT_EQ(system->getID(), nullptr);
    EXPECT_EQ(system->getContext(), nullptr);
    EXPECT_EQ(system->createContext(), nullptr);

    // A caller that goes on anyway gets sources and a listener that do nothing.
    CIAudioSource* source = nullptr;
    lines = LogLines::get().during([&] { source = system->createSource(); });
    EXPECT_EQ(lines, std::vector<std::string>{"[OpenAL] Failed to create OpenAL Source"});
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(system->getNumSources(), 1);
    source->getPlaylist()->addBuffer(CISndfileAudioStream::getDecoder(String(tone.c_str()), true), 0);
    lines = LogLines::get().during([&] {
        EXPECT_FALSE(source->play());
        EXPECT_FALSE(source->isPlaying());
        source->setVolume(4);
        EXPECT_EQ(source->getVolume(), 4.0f);
        source->pause();
        source->stop();
        EXPECT_TRUE(source->update());
        EXPECT_EQ(source->getCurrentTimecode(), 0.0);
        std::unique_ptr<CIAudioListener> listener(system->createListener());
        listener->setVolume(0.5f);
        EXPECT_EQ(listener->getVolume(), 0.5f);
        // The playback thread runs and stops like on a real device.
        ASSERT_EQ(system->createPlaybackThread()->start(), 0);
        while (CIApplicationBase::eventQueue.getPendingCount() == 0) CISystem::getSystem()->sleep(1);
        CIApplicationBase::processEvents();
        delete system;
    });
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(CIApplicationBase::eventQueue.getPendingCount(), 0);
}

}  // namespace
