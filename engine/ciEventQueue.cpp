// Main-thread call queue and the worker hand-off.
#include "ciEventQueue.h"

#include "ciThread.h"

namespace core {

// A waited call's state and done flag change under its doneLock, so the waiter
// (who deletes the call) only looks once the main thread has let go of it.

bool CIEventQueue::CIEventHandler::claim() {
    if (!waited) {
        int expected = Pending;
        return state.compare_exchange_strong(expected, Running);
    }
    std::lock_guard<std::mutex> lock(doneLock);
    int expected = Pending;
    return state.compare_exchange_strong(expected, Running);
}

void CIEventQueue::CIEventHandler::markDone() {
    if (!waited) {
        state = Finished;
        done.store(true, std::memory_order_release);  // the poller may delete from here on
        return;
    }
    bool orphaned;
    {
        std::lock_guard<std::mutex> lock(doneLock);
        orphaned = state == Orphaned;
        state = Finished;
        done.store(true, std::memory_order_release);
        doneSignal.notify_all();
    }
    if (orphaned) delete this;  // its poster stopped waiting while it ran
}

void CIEventQueue::CIEventHandler::finish(bool wasCancelled) {
    cancelled.store(wasCancelled, std::memory_order_release);
    markDone();
}

bool CIEventQueue::CIEventHandler::giveUp() {
    std::lock_guard<std::mutex> lock(doneLock);
    int now = state;
    if (now == Pending) state = Abandoned;       // taken by a drain, not run: it deletes it
    else if (now == Running) state = Orphaned;   // deletes itself once run
    return now == Pending || now == Running;
}

CIEventQueue::CIEventQueue() {}

CIEventQueue::~CIEventQueue() {
    CIArray<CIEventHandler*> pending;
    {
        CIMutexLocker lock(mutex);
        pending.swap(handlers);
    }
    for (CIEventHandler* call : pending) call->finish(true);
}

void CIEventQueue::post(CIEventHandler* handler) {
    if (!handler) return;
    CIMutexLocker lock(mutex);
    handlers.append(handler);
}

void CIEventQueue::operator()() {
    CIArray<CIEventHandler*> batch;
    {
        CIMutexLocker lock(mutex);
        if (handlers.empty()) return;
        batch.swap(handlers);
    }
    // A call's poster may delete it as soon as it is done: touch none afterwards.
    for (CIEventHandler* call : batch) {
        if (!call->claim()) {
            delete call;  // given up by its poster before it ran
            continue;
        }
        (*call)();
    }
}

int CIEventQueue::getPendingCount() {
    CIMutexLocker lock(mutex);
    return handlers.count();
}

bool CIEventQueue::postAndWait(CIEventHandler* call) {
    if (!call) return false;
    call->waited = true;
    post(call);
    bool ready;
    try {
        ready = CIThreadBase::waitUntil(call->doneLock, call->doneSignal, [call] { return call->isDone(); },
                                        -1, true);
    } catch (const CIThreadBase::Termination&) {
        withdraw(call);
        throw;
    }
    if (!ready) {
        withdraw(call);
        return false;
    }
    const bool ran = !call->isCancelled();
    delete call;
    return ran;
}

void CIEventQueue::withdraw(CIEventHandler* call) {
    {
        CIMutexLocker lock(mutex);
        const int before = handlers.count();
        handlers.removeItem(call);
        if (handlers.count() != before) {
            delete call;  // still pending: it never runs
            return;
        }
    }
    if (call->giveUp()) return;  // a drain holds it and deletes it
    // Done (or cancelled) in the meantime: ours to delete. giveUp took its lock
    // after the main thread let go of it.
    delete call;
}

}  // namespace core
