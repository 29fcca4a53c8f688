// CIThreadBase: the platform-neutral worker thread (running and terminate flags,
// the terminated event); the platform's CIThread creates and cancels.
#pragma once

#include <atomic>

#include "ciBase.h"
#include "ciEvent.h"

namespace core {

class CIThreadBase : public CIBase {
public:
    CIThreadBase();
    virtual ~CIThreadBase();
    CIThreadBase(const CIThreadBase&) = delete;
    CIThreadBase& operator=(const CIThreadBase&) = delete;

    // The thread body. Under glibc a cancelled body is unwound: no catch(...)
    // without rethrow and no noexcept functions on its way.
    virtual void execute() = 0;
    virtual int start() = 0;
    // Requests termination: sets the flag a body may poll with isTerminated().
    virtual void terminate();

    bool isRunning() const;
    bool isTerminated() const;
    void setRunning(bool running);

    // Clears running and raises onTerminated (sender = this) on the calling thread.
    // A handler may delete the thread: the raising then stops.
    void terminated();

    // Raised once per run when the thread has ended.
    CIEventBase<CIEventParameters> onTerminated;

protected:
    std::atomic<bool> running;
    std::atomic<bool> terminateRequested;

private:
    bool* raisingAlive;   // set while terminated() raises; cleared by the destructor
};

}  // namespace core
