// Queue of deferred calls through which worker threads hand work to the main
// thread. The queue holds a call until it has run; then its poster owns it.
#pragma once

#include <atomic>

#include "ciArray.h"
#include "ciPlatform.h"
#include "ciString.h"

namespace core {

class CIBase;

class CIEventQueue {
public:
    // A deferred call. `done` goes from false to true once, after the call has
    // run; the poster polls it without a lock and deletes the call afterwards.
    class CIEventHandler {
    public:
        explicit CIEventHandler(CIBase* argument = nullptr) : argument(argument) {}
        virtual ~CIEventHandler() {}
        virtual void operator()() = 0;

        bool isDone() const { return done.load(std::memory_order_acquire); }
        // True when the queue was destroyed before the call could run.
        bool isCancelled() const { return cancelled.load(std::memory_order_acquire); }

        void setName(String name) { this->name = name; }
        String getName() const { return name; }

        String name;
        std::atomic<bool> done{false};
        std::atomic<bool> cancelled{false};
        CIBase* argument;  // not owned

    protected:
        void markDone() { done.store(true, std::memory_order_release); }

        friend class CIEventQueue;
    };

    // Calls `method` on `object` with the stored argument, then marks done.
    template <class C>
    class CIClassEventHandler : public CIEventHandler {
    public:
        typedef void (C::*Method)(CIBase*);

        CIClassEventHandler(C* object, Method method, CIBase* argument)
            : CIEventHandler(argument), object(object), method(method) {}

        void operator()() override {
            (object->*method)(this->argument);
            this->markDone();  // the poster may delete this call from here on
        }

        C* object;  // not owned
        Method method;
    };

    CIEventQueue();
    // Calls still pending are marked done and cancelled without running; their
    // posters delete them (a poller is never left waiting on freed memory).
    ~CIEventQueue();
    CIEventQueue(const CIEventQueue&) = delete;
    CIEventQueue& operator=(const CIEventQueue&) = delete;

    // Posts a call from any thread; returns it for polling.
    template <class C>
    CIEventHandler* add(C* object, void (C::*method)(CIBase*), CIBase* argument) {
        CIEventHandler* handler = new CIClassEventHandler<C>(object, method, argument);
        post(handler);
        return handler;
    }

    // Runs every call pending when the drain starts, in posting order, without
    // holding the lock; calls posted meanwhile run at the next drain.
    void operator()();

    int getPendingCount();

private:
    void post(CIEventHandler* handler);  // appends under the lock

    CIMutex mutex;
    CIArray<CIEventHandler*> handlers;  // pending, guarded by mutex
};

}  // namespace core
