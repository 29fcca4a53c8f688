// CIThreadBase: flags, the terminated event and the waiting points.
#include "ciThread.h"

#include <chrono>
#include <exception>

namespace core {

namespace {
// Lets a worker block on a caller's mutex and condition and still be woken by a stop request.
// waitUntil registers both with the worker of the calling thread; requestStop and cancelHandOffs
// set a flag, then notify whatever is registered. A stop surfaces as a Termination exception on
// the worker, a cancelled hand-off as a plain return. This pointer is per thread and stays null
// until setCurrent is called there.
thread_local CIThreadBase* currentWorker = nullptr;
}  // namespace

CIThreadBase::CIThreadBase()
    : running(true), terminateRequested(false), stopRequested(false), handOffsCancelled(false),
      waitingMutex(nullptr), waitingCondition(nullptr) {}

CIThreadBase::~CIThreadBase() {
    if (currentWorker == this) currentWorker = nullptr;  // deleted on its own worker
}

// Sets a flag for the worker to poll; unlike requestStop it does not wake a wait.
void CIThreadBase::terminate() { terminateRequested = true; }

bool CIThreadBase::isRunning() const { return running; }
bool CIThreadBase::isTerminated() const { return terminateRequested; }
void CIThreadBase::setRunning(bool running) { this->running = running; }

bool CIThreadBase::terminated() {
    // Cleared before the event, so handlers already see isRunning return false.
    running = false;
    CIEventParameters parameters;
    parameters.sender = this;
    return onTerminated(parameters);
}

CIThreadBase* CIThreadBase::current() { return currentWorker; }

void CIThreadBase::setCurrent(CIThreadBase* thread) { currentWorker = thread; }

void CIThreadBase::requestStop() {
    stopRequested = true;
    wakeWaits();
}

void CIThreadBase::cancelHandOffs() {
    handOffsCancelled = true;
    wakeWaits();
}

void CIThreadBase::clearStop() {
    // Both flags must be down before another run, or its waits would be interrupted at once.
    stopRequested = false;
    handOffsCancelled = false;
}

bool CIThreadBase::isStopRequested() const { return stopRequested; }

// The flags are set before: a worker that registers afterwards sees them.
void CIThreadBase::wakeWaits() {
    std::lock_guard<std::mutex> registration(waitLock);
    if (waitingMutex) {
        // Holding the waiter's mutex closes the gap between its test of the flags and its falling
        // asleep; a notification sent in that gap would be lost.
        std::lock_guard<std::mutex> lock(*waitingMutex);
        waitingCondition->notify_all();
    }
}

bool CIThreadBase::waitUntil(std::mutex& mutex, std::condition_variable& condition,
                             const std::function<bool()>& ready, int milliseconds, bool handOff) {
    CIThreadBase* self = currentWorker;
    // Registered while the mutex is free: wakeWaits takes the registration lock,
    // then the mutex, and the worker never wants the former while holding the latter.
    struct Registration {
        CIThreadBase* self;
        Registration(CIThreadBase* self, std::mutex& mutex, std::condition_variable& condition) : self(self) {
            if (!self) return;
            std::lock_guard<std::mutex> lock(self->waitLock);
            self->waitingMutex = &mutex;
            self->waitingCondition = &condition;
        }
        ~Registration() {
            if (!self) return;
            // wakeWaits holds this lock while notifying, so the caller's mutex and condition
            // cannot go out of use in the middle of it.
            std::lock_guard<std::mutex> lock(self->waitLock);
            self->waitingMutex = nullptr;
            self->waitingCondition = nullptr;
        }
    } registration(self, mutex, condition);

    auto interrupted = [&] {
        // A thread without a worker object cannot be interrupted. Cancelled hand-offs end just the
        // waits marked handOff.
        return self && (self->stopRequested || (handOff && self->handOffsCancelled));
    };
    bool isReady;
    {
        std::unique_lock<std::mutex> lock(mutex);
        auto stopWaiting = [&] { return ready() || interrupted(); };
        // A negative time waits without limit. Otherwise the deadline is fixed once, so spurious
        // wake-ups do not lengthen the wait.
        if (milliseconds < 0) {
            condition.wait(lock, stopWaiting);
        } else {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
            condition.wait_until(lock, deadline, stopWaiting);
        }
        // Tested again because a timeout or an interruption also ends the wait. If the condition
        // holds, the result is true even when a stop was requested.
        isReady = ready();
    }
    // Thrown after the mutex is released, and not while another exception is unwinding, where a
    // second one escaping a destructor would end the program.
    if (!isReady && self && self->stopRequested && std::uncaught_exceptions() == 0) throw Termination();
    return isReady;
}

bool CIThreadBase::workerSleep(int milliseconds) {
    CIThreadBase* self = currentWorker;
    if (!self) return false;
    // The condition never holds, so the sleep ends by timeout or interruption; a stop request
    // leaves through Termination.
    waitUntil(self->sleepLock, self->sleeper, [] { return false; }, milliseconds > 0 ? milliseconds : 0);
    return true;
}

}  // namespace core
