// CITimer: a periodic timer that runs its own thread and raises onTimer on every
// tick (the first tick on the thread that starts it).
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "ciBase.h"
#include "ciEvent.h"
#include "ciPlatform.h"

namespace core {

class CITimer : public CIBase {
public:
    static constexpr int infinite = -1;

    // The thread that checks the timer every interval / 2 milliseconds.
    class TimerThread : public CIThread {
    public:
        explicit TimerThread(CITimer* timer) : timer(timer) {}
        void execute() override;

    private:
        CITimer* timer;   // not owned; the timer owns this thread
    };

    CITimer(int interval, bool start = true, int maxCallCount = infinite);
    // Stops, wakes the timer thread and waits for it to leave: for a handler that
    // is running, but not for one that waits for the main thread through
    // CIEventQueue::postAndWait (that wait ends, returning false).
    // A handler may delete its timer (on either thread).
    ~CITimer();
    CITimer(const CITimer&) = delete;
    CITimer& operator=(const CITimer&) = delete;

    // Nothing if running; else ticks once on the caller and runs the timer thread.
    void start();
    void stop();
    void toggle();
    void reset(bool stop = false);

    void setInterval(int interval);
    int getInterval() const;
    void setMaxCallCount(int count);
    int getMaxCallCount() const;
    void setCallCount(int count);
    int getCallCount() const;
    bool isRunning() const;

    // More than the interval has passed since the last tick.
    bool needTick();
    // Counts, stamps and raises onTimer; false once the call count exceeds the maximum
    // (and when a handler deleted the timer).
    bool tick();

    CIEventBase<CIEventParameters> onTimer;

private:
    friend class TimerThread;
    bool keepLooping();
    // Counts, stamps and raises onTimer; false when a handler deleted the timer.
    bool raiseTick(bool& more);
    // The timer thread's pause between checks; ends early once the timer is deleted.
    void pause(int milliseconds);

    unsigned long long lastTick;       // guarded by mutex
    std::atomic<int> interval;
    std::atomic<int> callCount;        // written under mutex
    std::atomic<int> maxCallCount;
    std::atomic<bool> running;
    bool looping;                      // the thread's loop is active; guarded by mutex
    TimerThread thread;
    CIMutex mutex;
    std::mutex wakeLock;               // the pause waits here
    std::condition_variable wake;
    std::atomic<bool> deleting;
};

}  // namespace core
