// ctest-labels: threads
// The audio core: playlist order over modes and repeat counts, sample-buffer
// sizes, the system's source list, and the playback thread: it alternates with
// the main thread's update, and stopping it joins it and withdraws its posted update.
#include <gtest/gtest.h>

#include "ciApplicationBase.h"
#include "ciAudio.h"
#include "test_audio_support.h"
#include "testSupport.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace core;

namespace {

// The letters 'A', 'B', ... of the processors getNextBuffer hands out, '.' for null.
std::string sequence(CIAudioPlaylist& list, const std::vector<CIAudioProcessor*>& processors, int calls) {
    std::string out;
    for (int i = 0; i < calls; ++i) {
        CIAudioProcessor* p = list.getNextBuffer();
        char c = '.';
        for (size_t k = 0; k < processors.size(); ++k)
            if (processors[k] == p) c = char('A' + k);
        if (p && c == '.') c = '?';
        out += c;
    }
    return out;
}

TEST(AudioPlaylist, OrderOverModesAndRepeatCounts) {
    struct Case {
        int mode;
        std::vector<int> repeats;  // one item per entry, processors A, B, C ...
        const char* expected;      // 9 calls
    } cases[] = {
        {0, {1, 2}, "ABBABBABB"},   {1, {1, 2}, "ABB......"},  {1, {2}, "AA......."},
        {0, {2}, "AAAAAAAAA"},      {1, {1, 1}, "AB......."},  {0, {1, 1, 1}, "ABCABCABC"},
        {0, {0, 1}, "AAAAAAAAA"},   {1, {0, 1}, "AAAAAAAAA"},  {0, {1, 0, 1}, "ABBBBBBBB"},
        {1, {-1}, "AAAAAAAAA"},     {0, {3, 1}, "AAABAAABA"},  {1, {1, 3, 1}, "ABBBC...."},
        {0, {}, "........."},       {1, {}, "........."},
    };
    std::vector<audiotest::ToneProcessor> tones;
    for (int i = 0; i < 3; ++i) tones.emplace_back(44100, 2, 16, 10);
    const std::vector<CIAudioProcessor*> processors = {&tones[0], &tones[1], &tones[2]};
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + ", " + c.expected);
        CIAudioPlaylist list;
        EXPECT_EQ(list.getMode(), 0);
        list.setMode(c.mode);
        for (size_t i = 0; i < c.repeats.size(); ++i) {
            CIAudioPlaylistItem* item = list.addBuffer(processors[i], c.repeats[i]);
            EXPECT_EQ(item->getBuffer(), processors[i]);
            EXPECT_EQ(item->getRepeatCount(), c.repeats[i]);
        }
        EXPECT_EQ(sequence(list, processors, 9), c.expected);
        // restart: the same order from the first entry again.
        list.restart();
        EXPECT_EQ(sequence(list, processors, 9), c.expected);
    }
}

TEST(AudioPlaylist, EditingTheList) {
    audiotest::ToneProcessor p(44100, 2, 16, 10), q(44100, 2, 16, 10), r(44100, 2, 16, 10);
    CIAudioPlaylist list;
    list.addBuffer(&p, 1);
    list.addBuffer(&q, 1);
    list.addBuffer(&p, 1);
    list.removeBuffer(&p);
    ASSERT_EQ(list.getNumBuffers(), 1);
    EXPECT_EQ(list.getBuffer(0), &q);
    // Inserting returns the item now at the index; the index is clamped to the list.
    EXPECT_EQ(list.insertBuffer(0, &r, 2)->getBuffer(), &r);
    EXPECT_EQ(list.insertBuffer(99, &p, 1)->getBuffer(), &p);
    EXPECT_EQ(list.insertBuffer(-5, &q, 3)->getRepeatCount(), 3);
    const std::vector<CIAudioProcessor*> order = {list.getBuffer(0), list.getBuffer(1), list.getBuffer(2),
                                                  list.getBuffer(3)};
    EXPECT_EQ(order, (std::vector<CIAudioProcessor*>{&q, &r, &q, &p}));
    EXPECT_EQ(list.getBuffer(4), nullptr);
    EXPECT_EQ(list.getBuffer(-1), nullptr);
    // An index left past the end by an edit gives null until restart.
    CIAudioPlaylist shrinking;
    shrinking.setMode(1);
    shrinking.addBuffer(&p, 1);
    shrinking.addBuffer(&q, 1);
    EXPECT_EQ(shrinking.getNextBuffer(), &p);
    EXPECT_EQ(shrinking.getNextBuffer(), &q);
    shrinking.removeBuffer(&q);
    EXPECT_EQ(shrinking.getNextBuffer(), nullptr);
    shrinking.restart();
    EXPECT_EQ(shrinking.getNextBuffer(), &p);
}

TEST(AudioBuffer, Sizes) {
    CIAudioBuffer buffer;
    EXPECT_EQ(buffer.data, nullptr);
    buffer.setBufferSize(3, 2, 16, 44100);
    EXPECT_EQ(buffer.size, 529200u);
    ASSERT_NE(buffer.data, nullptr);
    unsigned char* block = buffer.data;
    buffer.setBufferSize(529200);
    EXPECT_EQ(buffer.data, block);  // equal size keeps the block
    buffer.setBufferSize(1, 1, 8, 8000);
    EXPECT_EQ(buffer.size, 8000u);
    struct Refused {
        int seconds, channels, bits, rate;
    } refused[] = {{0, 2, 16, 44100}, {3, 0, 16, 44100}, {3, 2, 0, 44100}, {3, 2, 16, -1}, {100000, 8, 32, 2000000000}};
    for (const Refused& r : refused) {
        buffer.setBufferSize(r.seconds, r.channels, r.bits, r.rate);
        EXPECT_EQ(buffer.data, nullptr);
        EXPECT_EQ(buffer.size, 0u);
    }
    buffer.setBufferSize(-4);
    EXPECT_EQ(buffer.data, nullptr);
}

// A source that counts the calls it gets and can hold its prefetch at a gate.
class CountingSource : public CIAudioSource {
public:
    explicit CountingSource(CIAudioSystem* system) : system(system) { system->addSource(this); }
    ~CountingSource() override {
        if (record) {
            record->finishedPrefetches = finishedPrefetches;
            record->lockFree = decodeLock.trylock();
            if (record->lockFree) decodeLock.unlock();
        }
        system->removeSource(this);
    }

    // What the source saw when it was deleted.
    struct Record {
        int finishedPrefetches = -1;
        bool lockFree = false;
    };
    Record* record = nullptr;

    void setPosition(CIVertex<float>) override {}
    CIVertex<float> getPosition() override { return CIVertex<float>(); }
    void setVelocity(CIVertex<float>) override {}
    CIVertex<float> getVelocity() override { return CIVertex<float>(); }
    void setVolume(float) override {}
    float getVolume() override { return 1; }
    void setPitch(float) override {}
    float getPitch() override { return 1; }
    bool play() override { return false; }
    void stop() override {}
    void pause() override {}
    bool isPlaying() override { return false; }
    double getCurrentTimecode() override { return 0; }
    bool update() override {
        ++updates;
        return true;
    }
    bool prefetch() override {
        CIMutexLocker locker(decodeLock);  // held for the whole "decode"
        ++prefetches;
        std::unique_lock<std::mutex> lock(gateLock);
        inPrefetch = true;
        gateChanged.notify_all();
        gateChanged.wait(lock, [this] { return gateOpen; });
        inPrefetch = false;
        finishedPrefetches++;
        return true;
    }

    void closeGate() {
        std::lock_guard<std::mutex> lock(gateLock);
        gateOpen = false;
    }
    void openGate() {
        std::lock_guard<std::mutex> lock(gateLock);
        gateOpen = true;
        gateChanged.notify_all();
    }
    void waitInPrefetch() {
        std::unique_lock<std::mutex> lock(gateLock);
        gateChanged.wait(lock, [this] { return inPrefetch; });
    }

    CIAudioSystem* system;
    std::atomic<int> updates{0}, prefetches{0}, finishedPrefetches{0};
    CIMutex decodeLock;
    std::mutex gateLock;
    std::condition_variable gateChanged;
    bool gateOpen = true;
    bool inPrefetch = false;
};

// Counts updates in a counter that outlives the system.
class CountingSystem : public CIAudioSystem {
public:
    explicit CountingSystem(std::atomic<int>* updates) : systemUpdates(updates) {}
    ~CountingSystem() override {
        stopPlaybackThread();
        while (getNumSources() > 0) delete getSource(getNumSources() - 1);
    }
    CIAudioListener* createListener() override { return nullptr; }
    CIAudioSource* createSource() override { return new CountingSource(this); }
    bool isValid() override { return true; }
    void update(CIBase* sender) override {
        ++*systemUpdates;
        CIAudioSystem::update(sender);
    }

    std::atomic<int>* systemUpdates;
};

// Sleeps in short steps until the queue holds `count` calls (the worker posted).
void waitForPending(int count) {
    while (CIApplicationBase::eventQueue.getPendingCount() != count)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(AudioSystem, SourceList) {
    std::atomic<int> updates{0};
    CountingSystem system(&updates);
    CIAudioSource* a = system.createSource();
    CIAudioSource* b = system.createSource();
    EXPECT_EQ(system.addSource(a), 2);  // a second entry of the same source
    EXPECT_EQ(system.getNumSources(), 3);
    system.removeSource(a);  // every entry
    EXPECT_EQ(system.getNumSources(), 1);
    EXPECT_EQ(system.getSource(0), b);
    EXPECT_EQ(system.getSource(1), nullptr);
    system.addSource(a);
    system.update(nullptr);
    system.prefetch();
    EXPECT_EQ(static_cast<CountingSource*>(a)->updates, 1);
    EXPECT_EQ(static_cast<CountingSource*>(b)->prefetches, 1);
}

TEST(AudioThread, DecodingAndUpdatesAlternate) {
    std::atomic<int> updates{0};
    CountingSystem* system = new CountingSystem(&updates);
    CountingSource* source = static_cast<CountingSource*>(system->createSource());
    EXPECT_EQ(system->createPlaybackThread(), system->createPlaybackThread());
    ASSERT_EQ(system->getPlaybackThread()->start(), 0);
    // The worker decodes once, posts the update and waits for it asleep: it does
    // not decode again until the main thread has run that update.
    for (int cycle = 1; cycle <= 5; ++cycle) {
        waitForPending(1);
        EXPECT_EQ(source->prefetches, cycle);
        EXPECT_EQ(updates, cycle - 1);
        CIApplicationBase::processEvents();
        EXPECT_EQ(updates, cycle);
        EXPECT_EQ(source->updates, cycle);
    }
    delete system;
    EXPECT_EQ(CIApplicationBase::eventQueue.getPendingCount(), 0);
}

TEST(AudioThread, StoppingWithdrawsThePostedUpdate) {
    std::atomic<int> updates{0};
    CountingSystem* system = new CountingSystem(&updates);
    system->createSource();
    system->createPlaybackThread()->start();
    waitForPending(1);
    delete system;  // joins the worker
    EXPECT_EQ(CIApplicationBase::eventQueue.getPendingCount(), 0);
    CIApplicationBase::processEvents();  // nothing left to run on the freed system
    EXPECT_EQ(updates, 0);
}

TEST(AudioThread, StopWaitsForADecodeToFinish) {
    std::atomic<int> updates{0};
    CountingSystem* system = new CountingSystem(&updates);
    CountingSource* source = static_cast<CountingSource*>(system->createSource());
    CountingSource::Record record;
    source->record = &record;
    source->closeGate();
    system->createPlaybackThread()->start();
    source->waitInPrefetch();
    std::thread opener([source] {
        // Opens the gate while the main thread is (or is about to be) in the delete.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        source->openGate();
    });
    delete system;  // waits for the decode to end: nothing cancels it halfway
    opener.join();
    EXPECT_EQ(record.finishedPrefetches, 1);
    EXPECT_TRUE(record.lockFree);
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(CIApplicationBase::eventQueue.getPendingCount(), 0);
}

}  // namespace
