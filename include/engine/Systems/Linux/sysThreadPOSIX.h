// CIThread for Linux: a POSIX thread running CIThreadBase::execute, cancelled by
// terminate(), joined when the object goes away.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "ciThread.h"

namespace core {

class CIThread : public CIThreadBase {
public:
    CIThread();
    // Terminates, then waits for the worker to leave (never frees it under a body).
    // Deleted on its own worker it cannot wait: the worker is detached instead.
    // A subclass whose body uses its own members calls terminateAndWait() or
    // wait() in its own destructor, before those members go.
    ~CIThread() override;

    // Creates the operating-system thread; 0 on success, else the creation status
    // (EBUSY while a thread of this object is still running).
    int start() override;

    // Clears running and sets the terminate flag; when a worker exists it is
    // cancelled (at its next cancellation point) and the terminated event raised
    // here, once. Called by the worker on itself it only ends the run (no cancel).
    void terminate() override;

    // Blocks until the worker has left; nothing when called on the worker itself.
    // Not a cancellation point.
    void wait();
    void terminateAndWait();

    // True while the current run has not ended (terminated event not yet raised).
    bool isStarted() const;
    // True when called on this object's worker thread.
    bool isCurrentThread() const;
    // True on a worker whose CIThread object has been deleted by that worker
    // (in its body or a handler): the body must not touch it any more.
    static bool currentThreadDeleted();

private:
    static void* threadFunction(void* object);
    void leave();

    std::mutex control;              // guards handle, alive, joinable and joining
    std::condition_variable joinDone;
    unsigned long handle;            // the pthread_t
    // The worker has not left: the handle may be cancelled. Changed under the
    // lock; atomic as well because ThreadSanitizer does not see the lock taken
    // by a worker that is unwound by a cancel.
    std::atomic<bool> alive;
    bool joinable;                   // a thread exists that nobody has claimed to join
    bool joining;                    // a join of that thread is in progress
    std::atomic<bool> started;       // exchanged so the terminated event fires once
};

}  // namespace core
