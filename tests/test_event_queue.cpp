// CIEventQueue: worker threads post calls, the main thread drains them; the
// poster polls the done flag and deletes its call afterwards, or hands off with
// postAndWait. Also CIMutex and its scoped lock.
// ctest-labels: threads
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "ciBase.h"
#include "ciEventQueue.h"
#include "ciThread.h"

using core::CIBase;
using core::CIEventQueue;

namespace {

// Lives on the main thread; records what ran where. Touched only by drains.
struct Target {
    std::thread::id mainThread = std::this_thread::get_id();
    std::vector<CIBase*> seen;
    bool allOnMainThread = true;

    core::CIThread* stopPoster = nullptr;  // stopped from inside the call when set

    void record(CIBase* sender) {
        if (std::this_thread::get_id() != mainThread) allOnMainThread = false;
        seen.push_back(sender);
        if (stopPoster) stopPoster->terminateAndWait();  // the poster must not wait for this call
    }
};

// The worker side of the hand-off: post, poll every few ms without a lock, delete.
bool postAndWait(CIEventQueue& queue, Target* target, CIBase* sender) {
    CIEventQueue::CIEventHandler* call = queue.add(target, &Target::record, sender);
    while (!call->isDone()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool ran = !call->isCancelled();
    delete call;
    return ran;
}

// Posts a follow-up call from inside a drain.
struct Chain {
    CIEventQueue* queue;
    std::vector<int> order;
    CIEventQueue::CIEventHandler* followUp = nullptr;

    void first(CIBase*) {
        order.push_back(1);
        followUp = queue->add(this, &Chain::third, nullptr);
    }
    void second(CIBase*) { order.push_back(2); }
    void third(CIBase*) { order.push_back(3); }
};

}  // namespace

TEST(EventQueue, WorkersPostAndMainThreadDrains) {
    const int kWorkers = 4, kCallsEach = 25;
    CIEventQueue queue;
    Target target;
    std::vector<CIBase> senders(kWorkers);
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            // Each call is posted only once the previous one has run: the
            // worker resumes after done.
            for (int i = 0; i < kCallsEach; ++i) EXPECT_TRUE(postAndWait(queue, &target, &senders[w]));
            finished.fetch_add(1);
        });
    }
    while (finished.load() < kWorkers) {
        queue();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (std::thread& t : workers) t.join();
    queue();  // empty now: nothing more runs

    EXPECT_TRUE(target.allOnMainThread);
    ASSERT_EQ((int)target.seen.size(), kWorkers * kCallsEach);
    for (int w = 0; w < kWorkers; ++w) {
        int n = 0;
        for (CIBase* s : target.seen) n += s == &senders[w];
        EXPECT_EQ(n, kCallsEach) << "worker " << w;
    }
    EXPECT_EQ(queue.getPendingCount(), 0);
}

TEST(EventQueue, CallPostedDuringDrainRunsAtTheNextDrain) {
    CIEventQueue queue;
    Chain chain{&queue, {}};
    CIEventQueue::CIEventHandler* a = queue.add(&chain, &Chain::first, nullptr);
    CIEventQueue::CIEventHandler* b = queue.add(&chain, &Chain::second, nullptr);

    queue();  // must not deadlock on the post from inside `first`
    EXPECT_EQ(chain.order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(a->isDone());
    EXPECT_TRUE(b->isDone());
    ASSERT_NE(chain.followUp, nullptr);
    EXPECT_FALSE(chain.followUp->isDone());
    EXPECT_EQ(queue.getPendingCount(), 1);

    queue();
    EXPECT_EQ(chain.order, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(chain.followUp->isDone());
    delete a;
    delete b;
    delete chain.followUp;
}

TEST(EventQueue, DrainKeepsPostingOrderAndPassesTheArgument) {
    CIEventQueue queue;
    Target target;
    std::vector<CIBase> senders(3);
    std::vector<CIEventQueue::CIEventHandler*> calls;
    for (CIBase& s : senders) calls.push_back(queue.add(&target, &Target::record, &s));
    for (CIEventQueue::CIEventHandler* c : calls) EXPECT_FALSE(c->isDone());
    queue();
    EXPECT_EQ(target.seen, (std::vector<CIBase*>{&senders[0], &senders[1], &senders[2]}));
    for (CIEventQueue::CIEventHandler* c : calls) {
        EXPECT_TRUE(c->isDone());
        EXPECT_FALSE(c->isCancelled());
        delete c;
    }
}

TEST(EventQueue, DestroyingTheQueueReleasesAWaitingPosterWithoutRunningTheCall) {
    Target target;
    auto* queue = new CIEventQueue;
    std::atomic<bool> posted{false};
    bool ran = true;
    std::thread worker([&] {
        CIEventQueue::CIEventHandler* call = queue->add(&target, &Target::record, nullptr);
        posted.store(true);
        while (!call->isDone()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ran = !call->isCancelled();
        delete call;  // still the poster's to delete
    });
    while (!posted.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    delete queue;
    worker.join();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(target.seen.empty());
}

TEST(Mutex, TrylockFailsWhileHeldAndIsNotRecursive) {
    core::CIMutex mutex;
    ASSERT_TRUE(mutex.lock());
    EXPECT_FALSE(mutex.trylock());  // held by this thread: not recursive
    bool otherGot = true;
    std::thread([&] { otherGot = mutex.trylock(); }).join();
    EXPECT_FALSE(otherGot);
    EXPECT_TRUE(mutex.unlock());

    std::thread([&] {
        otherGot = mutex.trylock();
        if (otherGot) mutex.unlock();
    }).join();
    EXPECT_TRUE(otherGot);

    // Through the interface, as the queue's users see it.
    core::CIMutexBase& base = mutex;
    EXPECT_TRUE(base.trylock());
    EXPECT_TRUE(base.unlock());
}

namespace {
// A worker that hands `calls` calls to the main thread one after the other
// through postAndWait and records what each returned.
class HandOffThread : public core::CIThread {
public:
    HandOffThread(CIEventQueue* queue, Target* target, int calls) : queue(queue), target(target), calls(calls) {}
    ~HandOffThread() override { terminateAndWait(); }
    void execute() override {
        for (int i = 0; i < calls; ++i) {
            posted = i + 1;
            results.push_back(queue->postAndWait(target, &Target::record, this));
        }
        finished = true;
    }
    CIEventQueue* queue;
    Target* target;
    int calls;
    std::atomic<int> posted{0};
    std::atomic<bool> finished{false};
    std::vector<bool> results;  // read after the worker has left
};

// Drains on this thread until `until` holds.
template <class Until>
void drainUntil(CIEventQueue& queue, Until until) {
    for (int i = 0; i < 20000 && !until(); ++i) {
        queue();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Stops the worker from a call that runs before the worker's own.
struct StopsAPoster {
    core::CIThread* poster = nullptr;
    int runs = 0;
    void run(CIBase*) {
        ++runs;
        poster->terminateAndWait();
    }
};
}  // namespace

TEST(EventQueue, PostAndWaitRunsEachCallOnTheMainThreadBeforeTheWorkerGoesOn) {
    CIEventQueue queue;
    Target target;
    HandOffThread worker(&queue, &target, 20);
    ASSERT_EQ(worker.start(), 0);
    drainUntil(queue, [&] { return worker.finished.load(); });
    worker.wait();
    EXPECT_TRUE(target.allOnMainThread);
    EXPECT_EQ(target.seen, std::vector<CIBase*>(20, &worker));
    EXPECT_EQ(worker.results, std::vector<bool>(20, true));
    EXPECT_EQ(queue.getPendingCount(), 0);
}

TEST(EventQueue, PostAndWaitEndsWhenItsWorkerIsStoppedOrTheQueueGoes) {
    enum How { StopWhilePending, StopFromAnEarlierCall, StopFromItsOwnCall, DestroyTheQueue };
    for (How how : {StopWhilePending, StopFromAnEarlierCall, StopFromItsOwnCall, DestroyTheQueue}) {
        auto* queue = new CIEventQueue;
        Target target;
        HandOffThread worker(queue, &target, 1);
        StopsAPoster stops{&worker};
        CIEventQueue::CIEventHandler* stopper = nullptr;
        if (how == StopFromAnEarlierCall) stopper = queue->add(&stops, &StopsAPoster::run, nullptr);
        if (how == StopFromItsOwnCall) target.stopPoster = &worker;
        ASSERT_EQ(worker.start(), 0);
        const int expected = stopper ? 2 : 1;
        for (int i = 0; i < 20000 && queue->getPendingCount() < expected; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(queue->getPendingCount(), expected) << how;
        if (how == DestroyTheQueue) {
            delete queue;
            queue = nullptr;
            worker.wait();
            EXPECT_EQ(worker.results, std::vector<bool>{false});
            EXPECT_TRUE(target.seen.empty());
            continue;
        }
        if (how == StopWhilePending) worker.terminateAndWait();  // gives its call back
        (*queue)();  // runs the stopping call, if any; no deadlock either way
        worker.wait();
        EXPECT_TRUE(worker.results.empty()) << how;  // left by the stop, not by a return
        EXPECT_EQ(target.seen.size(), how == StopFromItsOwnCall ? 1u : 0u) << how;
        EXPECT_EQ(stops.runs, stopper ? 1 : 0);
        EXPECT_EQ(queue->getPendingCount(), 0);
        (*queue)();  // a given-up call never runs later
        EXPECT_EQ(target.seen.size(), how == StopFromItsOwnCall ? 1u : 0u) << how;
        delete stopper;
        delete queue;
    }
}

TEST(Mutex, LockerHoldsForItsScopeAlsoWhenLeftByAnException) {
    core::CIMutex mutex;
    auto heldElsewhere = [&] {
        bool got = false;
        std::thread([&] {
            got = mutex.trylock();
            if (got) mutex.unlock();
        }).join();
        return !got;
    };
    {
        core::CIMutexLocker lock(mutex);
        EXPECT_TRUE(lock.isLocked());
        EXPECT_TRUE(heldElsewhere());
    }
    EXPECT_FALSE(heldElsewhere());
    try {
        core::CIMutexLocker lock(mutex);
        throw 1;
    } catch (int) {
    }
    EXPECT_FALSE(heldElsewhere());
}
