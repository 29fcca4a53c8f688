// CIThreadBase: the platform-neutral worker thread (running and terminate flags,
// the terminated event, the waiting points that a stop wakes); the platform's
// CIThread creates the operating-system thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "ciBase.h"
#include "ciEvent.h"

namespace core {

// How a worker is stopped: nothing is ever cancelled asynchronously. A stop
// (terminate() from another thread) wakes the worker at its next waiting point
// (sleep, a hand-off to the main thread, a descriptor wait), which throws
// CIThreadBase::Termination; the body unwinds normally to the thread's start.
// Everything else (logging, file writes, destructors) runs whole.
class CIThreadBase : public CIBase {
public:
    // Thrown out of a waiting point on a stopped worker. Not a std::exception: a
    // body that catches everything rethrows it. While the stop unwinds, waiting
    // points return at once instead of throwing; a destructor that waits on a
    // worker outside such an unwind would throw through noexcept, so none does.
    struct Termination {};

    CIThreadBase();
    virtual ~CIThreadBase();
    CIThreadBase(const CIThreadBase&) = delete;
    CIThreadBase& operator=(const CIThreadBase&) = delete;

    virtual void execute() = 0;
    virtual int start() = 0;
    // Requests termination: sets the flag a body may poll with isTerminated().
    virtual void terminate();

    bool isRunning() const;
    bool isTerminated() const;
    void setRunning(bool running);

    // Clears running and raises onTerminated (sender = this) on the calling thread.
    // A handler may delete the thread; false then, and the caller touches nothing.
    bool terminated();

    // Ends the hand-off waits of this thread's worker (they return false) without
    // stopping it: its sleeps go on. For owners that must not wait for the main
    // thread, such as a timer being deleted there.
    void cancelHandOffs();

    // The engine worker running the calling code; null on other threads.
    static CIThreadBase* current();

    // The waiting points. On a worker they wake when it is stopped and throw
    // Termination; on other threads they only wait.
    // Sleeps; false when the caller is no engine worker (nothing done then).
    static bool workerSleep(int milliseconds);
    // Waits on `condition` (with `mutex`, not held by the caller) until `ready()`,
    // evaluated under the mutex, is true or `milliseconds` have passed (-1: no
    // limit). True when ready. With `handOff` the wait also ends (false) once
    // cancelHandOffs() has been called for the worker.
    static bool waitUntil(std::mutex& mutex, std::condition_variable& condition,
                          const std::function<bool()>& ready, int milliseconds = -1, bool handOff = false);

    // Raised once per run when the thread has ended.
    CIEventBase<CIEventParameters> onTerminated;

protected:
    // Wakes every waiting point of the worker; they throw Termination from now on.
    void requestStop();
    // A new run: no stop, no cancelled hand-offs.
    void clearStop();
    bool isStopRequested() const;
    // Marks the calling thread as this worker (null: none).
    static void setCurrent(CIThreadBase* thread);

    std::atomic<bool> running;
    std::atomic<bool> terminateRequested;

private:
    void wakeWaits();

    std::atomic<bool> stopRequested;      // terminate() from another thread
    std::atomic<bool> handOffsCancelled;
    std::mutex waitLock;                  // guards the two pointers below
    std::mutex* waitingMutex;             // the wait the worker is in, not owned
    std::condition_variable* waitingCondition;
    std::mutex sleepLock;                 // the worker's sleeps wait here
    std::condition_variable sleeper;
};

}  // namespace core
