// ctest-labels: threads
// Timers: tick counts and limits, the first tick on the caller, stop and restart,
// deletion while a handler runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "ciEventQueue.h"
#include "ciPlatform.h"
#include "ciTimer.h"

using core::CIEventParameters;
using core::CISystem;
using core::CITimer;

namespace {

class TickCounter {
public:
    void onTick(CIEventParameters const& p) {
        std::lock_guard<std::mutex> lock(mutex);
        senders.push_back(p.sender);
        onCaller.push_back(std::this_thread::get_id() == caller);
        times.push_back(CISystem::getSystem()->getMilliseconds());
        if (pause) CISystem::getSystem()->sleep(pause);
        ++count;
    }
    int countNow() {
        std::lock_guard<std::mutex> lock(mutex);
        return int(senders.size());
    }
    std::mutex mutex;
    std::vector<core::CIBase*> senders;
    std::vector<bool> onCaller;
    std::vector<unsigned long long> times;
    std::atomic<int> count{0};
    int pause = 0;
    std::thread::id caller = std::this_thread::get_id();
};

bool waitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 2000 && !condition(); ++i) CISystem::getSystem()->sleep(5);
    return condition();
}

}  // namespace

TEST(Timer, LimitedTimerRaisesMaxPlusOneEventsThenStops) {
    struct Case {
        int interval, maxCalls, events;
    };
    for (const Case c : {Case{10, 3, 4}, Case{10, 0, 2}, Case{4, 1, 2}}) {
        TickCounter counter;
        CITimer timer(c.interval, false, c.maxCalls);
        timer.onTimer.add(&counter, &TickCounter::onTick);
        EXPECT_FALSE(timer.isRunning());
        timer.start();
        ASSERT_TRUE(waitFor([&] { return !timer.isRunning(); })) << c.maxCalls;
        CISystem::getSystem()->sleep(3 * c.interval);  // nothing comes after the stop
        ASSERT_EQ(counter.countNow(), c.events) << c.maxCalls;
        EXPECT_EQ(timer.getCallCount(), c.events);
        EXPECT_TRUE(counter.onCaller[0]);
        for (int i = 1; i < c.events; ++i) EXPECT_FALSE(counter.onCaller[i]);
        for (core::CIBase* sender : counter.senders) EXPECT_EQ(sender, &timer);
    }
}

TEST(Timer, InfiniteTimerTicksAtOnceThenOnlyAfterMoreThanTheInterval) {
    TickCounter counter;
    CITimer timer(40, false, CITimer::infinite);
    timer.onTimer.add(&counter, &TickCounter::onTick);
    // Counted by the thread they ran on: the timer thread may tick in between on a
    // loaded machine, but only start itself ticks on this thread.
    auto ticksOnCaller = [&] {
        std::lock_guard<std::mutex> lock(counter.mutex);
        return std::count(counter.onCaller.begin(), counter.onCaller.end(), true);
    };
    timer.start();
    EXPECT_EQ(ticksOnCaller(), 1);  // the first tick ran on this thread, at once
    timer.start();                  // already running: no extra tick
    EXPECT_EQ(ticksOnCaller(), 1);
    ASSERT_TRUE(waitFor([&] { return counter.countNow() >= 4; }));
    timer.stop();
    std::lock_guard<std::mutex> lock(counter.mutex);
    for (size_t i = 1; i < counter.times.size(); ++i)
        // More than 40 ms between the ticks' stamps; the margin absorbs a handler
        // that starts late on a loaded machine.
        EXPECT_GE(counter.times[i] - counter.times[i - 1], 20u);
}

TEST(Timer, StopThenStartResumesTicking) {
    TickCounter counter;
    CITimer timer(10, false, CITimer::infinite);
    timer.onTimer.add(&counter, &TickCounter::onTick);  // handlers are bound before the thread runs
    timer.start();
    ASSERT_TRUE(waitFor([&] { return counter.countNow() >= 2; }));
    for (int round = 0; round < 20; ++round) {
        timer.toggle();  // stop
        EXPECT_FALSE(timer.isRunning());
        timer.toggle();  // start again, maybe before the loop saw the stop
        EXPECT_TRUE(timer.isRunning());
    }
    int before = counter.countNow();
    ASSERT_TRUE(waitFor([&] { return counter.countNow() >= before + 3; }));

    // Stopped by a reset, and after the limit ended the thread: a start runs a new one.
    timer.reset(true);
    EXPECT_EQ(timer.getCallCount(), 0);
    EXPECT_FALSE(timer.isRunning());
    CISystem::getSystem()->sleep(100);  // the loop checks every 5 ms: a tick in flight lands now
    timer.setCallCount(0);
    timer.setMaxCallCount(2);
    timer.setInterval(5);
    EXPECT_EQ(timer.getInterval(), 5);
    before = counter.countNow();
    timer.start();
    ASSERT_TRUE(waitFor([&] { return !timer.isRunning(); }));
    EXPECT_EQ(counter.countNow(), before + 3);
    timer.setCallCount(0);
    timer.start();
    ASSERT_TRUE(waitFor([&] { return !timer.isRunning(); }));
    EXPECT_EQ(counter.countNow(), before + 6);
}

TEST(Timer, DeletingWhileAHandlerRunsWaitsForIt) {
    for (int round = 0; round < 5; ++round) {
        TickCounter counter;
        counter.pause = 15;  // handlers take a while
        auto* timer = new CITimer(4, false, CITimer::infinite);
        timer->onTimer.add(&counter, &TickCounter::onTick);
        timer->start();
        ASSERT_TRUE(waitFor([&] { return counter.count >= 2 + round % 2; }));
        delete timer;  // a handler may be running on the timer thread now
        int after = counter.countNow();
        CISystem::getSystem()->sleep(40);
        EXPECT_EQ(counter.countNow(), after);  // no tick after the delete returned
        EXPECT_EQ(counter.count.load(), after);  // the last handler had finished
    }
}

namespace {
class TimerDeleter {
public:
    void onTick(CIEventParameters const&) {
        if (++ticks == deleteAt) {
            delete timer;
            deleted = true;
        }
    }
    CITimer* timer = nullptr;
    int deleteAt = 1;
    std::atomic<int> ticks{0};
    std::atomic<bool> deleted{false};
};
}  // namespace

TEST(Timer, AHandlerMayDeleteItsTimer) {
    for (int deleteAt : {1, 3}) {  // the first tick runs on the caller, the third on the timer thread
        TimerDeleter deleter;
        deleter.deleteAt = deleteAt;
        deleter.timer = new CITimer(5, false, CITimer::infinite);
        deleter.timer->onTimer.add(&deleter, &TimerDeleter::onTick);
        deleter.timer->start();
        ASSERT_TRUE(waitFor([&] { return deleter.deleted.load(); }));
        CISystem::getSystem()->sleep(20);
        EXPECT_EQ(deleter.ticks, deleteAt);
    }
}

namespace {
// Stops and restarts its timer from a handler on the timer thread, once.
class Restarter {
public:
    void onTick(CIEventParameters const&) {
        int n = ++ticks;
        if (n == 3 && !onCaller()) {
            timer->stop();
            timer->start();  // ticks once more here, inside this handler
            restarted = true;
        }
    }
    bool onCaller() const { return std::this_thread::get_id() == caller; }
    CITimer* timer = nullptr;
    std::atomic<int> ticks{0};
    std::atomic<bool> restarted{false};
    std::thread::id caller = std::this_thread::get_id();
};
}  // namespace

TEST(Timer, AHandlerMayRestartItsTimerOnTheTimerThread) {
    Restarter restarter;
    CITimer timer(5, false, CITimer::infinite);
    restarter.timer = &timer;
    timer.onTimer.add(&restarter, &Restarter::onTick);
    timer.start();
    ASSERT_TRUE(waitFor([&] { return restarter.restarted.load(); }));
    EXPECT_TRUE(timer.isRunning());
    // The loop that ran the handler goes on ticking.
    ASSERT_TRUE(waitFor([&] { return restarter.ticks >= 8; }));
    EXPECT_TRUE(timer.isRunning());
}

TEST(Timer, DeletingATimerWakesItsSleepingThread) {
    // Between checks the thread sleeps half the interval, here half an hour: a
    // delete that waited for that would hang until the watchdog ends the binary.
    for (int round = 0; round < 3; ++round) {
        auto* timer = new CITimer(3600 * 1000, true, CITimer::infinite);
        CISystem::getSystem()->sleep(round * 10);  // let the thread reach its sleep
        delete timer;
    }
}

namespace {
// Hands each tick of the timer thread to the main thread through the queue and
// waits until it ran there.
class MainThreadForwarder {
public:
    void onTick(CIEventParameters const&) {
        if (std::this_thread::get_id() == mainThread) return;  // the first tick
        waiting = true;
        const bool done = queue->postAndWait(this, &MainThreadForwarder::onMain, nullptr);
        results.push_back(done);
    }
    void onMain(core::CIBase*) { ++onMainCount; }

    core::CIEventQueue* queue = nullptr;
    std::atomic<bool> waiting{false};
    std::vector<bool> results;  // written by the timer thread, read after the delete
    int onMainCount = 0;
    std::thread::id mainThread = std::this_thread::get_id();
};
}  // namespace

TEST(Timer, DeletingATimerWhoseHandlerWaitsForTheMainThreadReturns) {
    for (int drained : {0, 3}) {
        core::CIEventQueue queue;
        MainThreadForwarder forwarder;
        forwarder.queue = &queue;
        auto* timer = new CITimer(5, false, CITimer::infinite);
        timer->onTimer.add(&forwarder, &MainThreadForwarder::onTick);
        timer->start();
        // A few hand-offs go through while this thread drains ...
        for (int i = 0; i < drained; ++i) {
            ASSERT_TRUE(waitFor([&] { return queue.getPendingCount() > 0; }));
            queue();
        }
        ASSERT_TRUE(waitFor([&] { return queue.getPendingCount() > 0; }));
        // ... then it deletes the timer without draining: no deadlock.
        delete timer;
        queue();
        EXPECT_EQ(forwarder.onMainCount, drained);
        EXPECT_EQ(queue.getPendingCount(), 0);
        // The waiting call was taken back and never ran; the helper said so.
        ASSERT_EQ(forwarder.results.size(), size_t(drained) + 1);
        for (int i = 0; i < drained; ++i) EXPECT_TRUE(forwarder.results[i]);
        EXPECT_FALSE(forwarder.results.back());
    }
}
