// CIThread for Linux: a POSIX thread running CIThreadBase::execute, stopped by
// terminate() at its waiting points, joined when the object goes away.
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
    // stopped (woken at its next waiting point, where it unwinds) and the
    // terminated event raised here, once. Called by the worker on itself it only
    // ends the run: the body returns its own way.
    void terminate() override;

    // Blocks until the worker has left; nothing when called on the worker itself.
    void wait();
    void terminateAndWait();

    // True while the current run has not ended (terminated event not yet raised).
    bool isStarted() const;
    // True when called on this object's worker thread.
    bool isCurrentThread() const;
    // True on a worker whose CIThread object has been deleted by that worker
    // (in its body or a handler): the body must not touch it any more.
    static bool currentThreadDeleted();

    // The waiting point for blocking descriptors (sockets, pipes): waits until
    // `fd` has one of the poll `events` or `milliseconds` have passed (-1: no
    // limit). Returns the descriptor's poll revents, 0 on time-out, -1 on error.
    // On a stopped worker it throws Termination (or returns -1 while the stop unwinds).
    static int waitForDescriptor(int fd, short events, int milliseconds);

private:
    static void* threadFunction(void* object);
    int stopDescriptor();  // the worker's wake-up descriptor, made on first use

    std::mutex control;              // guards handle, joinable, joining, wakeFd
    std::condition_variable joinDone;
    unsigned long handle;            // the pthread_t
    bool joinable;                   // a thread exists that nobody has claimed to join
    bool joining;                    // a join of that thread is in progress
    int wakeFd;                      // eventfd written by a stop; -1 until needed
    std::atomic<bool> started;       // exchanged so the terminated event fires once
};

}  // namespace core
