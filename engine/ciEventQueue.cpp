// Main-thread call queue.
#include "ciEventQueue.h"

namespace core {

CIEventQueue::CIEventQueue() {}

CIEventQueue::~CIEventQueue() {
    mutex.lock();
    CIArray<CIEventHandler*> pending;
    pending.swap(handlers);
    mutex.unlock();
    for (int i = 0; i < pending.count(); ++i) {
        pending[i]->cancelled.store(true, std::memory_order_release);
        pending[i]->markDone();
    }
}

void CIEventQueue::post(CIEventHandler* handler) {
    if (!handler) return;
    mutex.lock();
    handlers.append(handler);
    mutex.unlock();
}

void CIEventQueue::operator()() {
    mutex.lock();
    if (handlers.empty()) {
        mutex.unlock();
        return;
    }
    CIArray<CIEventHandler*> batch;
    batch.swap(handlers);
    mutex.unlock();
    // A call's poster may delete it as soon as it is done: touch none afterwards.
    for (int i = 0; i < batch.count(); ++i) (*batch[i])();
}

int CIEventQueue::getPendingCount() {
    mutex.lock();
    const int n = handlers.count();
    mutex.unlock();
    return n;
}

}  // namespace core
