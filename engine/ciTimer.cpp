// CITimer: ticks on its own thread.
#include "ciTimer.h"

#include "ciPlatform.h"

namespace core {

void CITimer::TimerThread::execute() {
    while (timer->keepLooping()) {
        if (timer->needTick()) {
            bool more;
            if (!timer->raiseTick(more)) return;  // a handler deleted the timer
            if (!more) {
                timer->running = false;
                continue;  // keepLooping ends the loop
            }
        }
        int pause = timer->interval / 2;
        timer->pause(pause > 0 ? pause : 1);
    }
}

CITimer::CITimer(int interval, bool start, int maxCallCount)
    : lastTick(0), interval(interval), callCount(0), maxCallCount(maxCallCount), running(false),
      looping(false), thread(this), deleting(false) {
    if (start) this->start();
}

CITimer::~CITimer() {
    running = false;
    if (thread.isCurrentThread()) return;  // deleted by a handler: the loop ends at once
    deleting = true;
    {
        std::lock_guard<std::mutex> lock(wakeLock);
        wake.notify_all();
    }
    thread.cancelHandOffs();
    thread.wait();
}

void CITimer::pause(int milliseconds) {
    CIThreadBase::waitUntil(wakeLock, wake, [this] { return deleting.load(); }, milliseconds);
}

bool CITimer::keepLooping() {
    CIMutexLocker lock(mutex);
    if (running) return true;
    looping = false;
    return false;
}

void CITimer::start() {
    if (running.exchange(true)) return;
    bool more;
    if (!raiseTick(more)) return;  // a handler deleted the timer
    bool needThread;
    {
        CIMutexLocker lock(mutex);
        // A loop that has not yet seen a stop simply goes on (so does the loop
        // whose handler restarts the timer: it is looping while the handler runs).
        needThread = running && !looping;
        if (needThread) looping = true;
    }
    if (!needThread) return;
    thread.wait();  // a previous loop that has ended
    if (thread.start() != 0) {
        CIMutexLocker lock(mutex);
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
    CIMutexLocker lock(mutex);
    long long wait = interval;
    if (wait < 0) wait = 0;
    return now > lastTick + (unsigned long long)wait;
}

bool CITimer::tick() {
    bool more;
    return raiseTick(more) && more;
}

bool CITimer::raiseTick(bool& more) {
    int count;
    {
        CIMutexLocker lock(mutex);
        count = ++callCount;
        lastTick = CISystem::getSystem()->getMilliseconds();
    }
    CIEventParameters parameters;
    parameters.sender = this;
    if (!onTimer(parameters)) return false;
    int limit = maxCallCount;
    more = limit == infinite || count <= limit;
    return true;
}

}  // namespace core
