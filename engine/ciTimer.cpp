// CITimer: ticks on its own thread.
#include "ciTimer.h"

#include "ciPlatform.h"

namespace core {

namespace {
class MutexLock {
public:
    explicit MutexLock(CIMutexBase& mutex) : mutex(mutex) { mutex.lock(); }
    ~MutexLock() { mutex.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    CIMutexBase& mutex;
};

// The ticks this thread is raising, innermost first, so that a handler that
// deletes its timer ends the raising instead of reading the freed timer.
struct TickFrame {
    const CITimer* timer;
    bool alive;
    TickFrame* outer;
};
thread_local TickFrame* tickFrames = nullptr;
}  // namespace

void CITimer::TimerThread::execute() {
    while (timer->keepLooping()) {
        if (timer->needTick()) {
            bool more = timer->tick();
            if (CIThread::currentThreadDeleted()) return;  // a handler deleted the timer
            if (!more) {
                timer->running = false;
                continue;  // keepLooping ends the loop
            }
        }
        int pause = timer->interval / 2;
        CISystem::getSystem()->sleep(pause > 0 ? pause : 1);
    }
}

CITimer::CITimer(int interval, bool start, int maxCallCount)
    : lastTick(0), interval(interval), callCount(0), maxCallCount(maxCallCount), running(false),
      looping(false), thread(this) {
    if (start) this->start();
}

CITimer::~CITimer() {
    for (TickFrame* frame = tickFrames; frame; frame = frame->outer)
        if (frame->timer == this) frame->alive = false;
    running = false;
    // The loop sees the stop at its next check; never cancelled inside a handler.
    if (!thread.isCurrentThread()) thread.wait();
}

bool CITimer::keepLooping() {
    MutexLock lock(mutex);
    if (running) return true;
    looping = false;
    return false;
}

void CITimer::start() {
    if (running.exchange(true)) return;
    TickFrame frame{this, true, tickFrames};
    tickFrames = &frame;
    tick();
    tickFrames = frame.outer;
    if (!frame.alive) return;  // a handler deleted the timer
    bool needThread;
    {
        MutexLock lock(mutex);
        // A loop that has not yet seen a stop simply goes on (so does the loop
        // whose handler restarts the timer: it is looping while the handler runs).
        needThread = running && !looping;
        if (needThread) looping = true;
    }
    if (!needThread) return;
    thread.wait();  // a previous loop that has ended
    if (thread.start() != 0) {
        MutexLock lock(mutex);
        looping = false;
        running = false;
    }
}

void CITimer::stop() { running = false; }

void CITimer::toggle() {
    if (running) stop();
    else start();
}

void CITimer::reset(bool stop) {
    callCount = 0;
    if (stop) running = false;
}

void CITimer::setInterval(int interval) { this->interval = interval; }
int CITimer::getInterval() const { return interval; }
void CITimer::setMaxCallCount(int count) { maxCallCount = count; }
int CITimer::getMaxCallCount() const { return maxCallCount; }
void CITimer::setCallCount(int count) { callCount = count; }
int CITimer::getCallCount() const { return callCount; }
bool CITimer::isRunning() const { return running; }

bool CITimer::needTick() {
    unsigned long long now = CISystem::getSystem()->getMilliseconds();
    MutexLock lock(mutex);
    long long wait = interval;
    if (wait < 0) wait = 0;
    return now > lastTick + (unsigned long long)wait;
}

bool CITimer::tick() {
    int count;
    {
        MutexLock lock(mutex);
        count = ++callCount;
        lastTick = CISystem::getSystem()->getMilliseconds();
    }
    CIEventParameters parameters;
    parameters.sender = this;
    TickFrame frame{this, true, tickFrames};
    tickFrames = &frame;
    for (int i = 0; i < onTimer.handlers.count(); ++i) {
        (*onTimer.handlers[i])(parameters);
        if (!frame.alive) break;
    }
    tickFrames = frame.outer;
    if (!frame.alive) return false;  // deleted by a handler
    int limit = maxCallCount;
    return limit == infinite || count <= limit;
}

}  // namespace core
