// Queue of deferred calls through which worker threads hand work to the main
// thread, and postAndWait, the one hand-off that workers use. A posted call is
// held by the queue until it has run; then its poster owns it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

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

        void setName(const String& name) { this->name = name; }
        String getName() const { return name; }

        String name;
        std::atomic<bool> done{false};
        std::atomic<bool> cancelled{false};
        CIBase* argument;  // not owned

    protected:
        // Called once the call has run; the poster may delete it from here on
        // (or, when its poster gave it up while it ran, it deletes itself).
        void markDone();

    private:
        friend class CIEventQueue;
        enum State { Pending, Running, Finished, Abandoned, Orphaned };

        bool claim();     // Pending -> Running, by the drain
        bool giveUp();    // by a poster that stops waiting: true when no longer its to delete
        void finish(bool wasCancelled);

        std::atomic<int> state{Pending};
        bool waited = false;                // posted by postAndWait; set before posting
        std::mutex doneLock;                // for waited calls: done is set under it
        std::condition_variable doneSignal;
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
            this->markDone();  // this call may be gone from here on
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

    // Posts a call from any thread; returns it for polling. The poster deletes it
    // once it is done.
    template <class C>
    CIEventHandler* add(C* object, void (C::*method)(CIBase*), CIBase* argument) {
        CIEventHandler* handler = new CIClassEventHandler<C>(object, method, argument);
        post(handler);
        return handler;
    }

    // The worker hand-off: posts object->method(argument), sleeps until the main
    // thread has run it, deletes the call and returns true. Returns false, the
    // call not run, when the queue is destroyed first or the worker's hand-offs
    // are cancelled; on a worker stopped meanwhile it throws
    // CIThreadBase::Termination. A call given up that way never runs later.
    // Never called on the thread that drains the queue.
    template <class C>
    bool postAndWait(C* object, void (C::*method)(CIBase*), CIBase* argument) {
        return postAndWait(new CIClassEventHandler<C>(object, method, argument));
    }
    // The same for a call made elsewhere; the queue takes it over.
    bool postAndWait(CIEventHandler* call);

    // Runs every call pending when the drain starts, in posting order, without
    // holding the lock; calls posted meanwhile run at the next drain.
    void operator()();

    int getPendingCount();

private:
    void post(CIEventHandler* handler);  // appends under the lock
    void withdraw(CIEventHandler* call);  // a postAndWait that stops waiting

    CIMutex mutex;
    CIArray<CIEventHandler*> handlers;  // pending, guarded by mutex
};

}  // namespace core
