// CIEventBase: handlers run in the order they were added, on the raising
// thread, and are owned (deleted) by the event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ciBase.h"
#include "ciEvent.h"

using core::CIEventBase;
using core::CIEventParameters;

namespace {

// Records every call; `id` tells listeners apart.
struct Listener {
    explicit Listener(std::vector<std::string>* log, const char* id) : log(log), id(id) {}
    void onEvent(CIEventParameters const& p) {
        log->push_back(std::string(id) + (p.sender ? ":sender" : ":null"));
    }
    virtual void onVirtual(CIEventParameters const&) { log->push_back(std::string(id) + ":base"); }
    virtual ~Listener() {}

    std::vector<std::string>* log;
    const char* id;
};

struct DerivedListener : Listener {
    using Listener::Listener;
    void onVirtual(CIEventParameters const&) override { log->push_back(std::string(id) + ":derived"); }
};

// Adds another listener's handler to the event while it is being raised.
struct Grower {
    CIEventBase<CIEventParameters>* event;
    Listener* late;
    int calls = 0;
    void onEvent(CIEventParameters const&) {
        if (calls++ == 0) event->add(late, &Listener::onEvent);
    }
};

}  // namespace

TEST(Event, RaisingWithoutHandlersDoesNothing) {
    CIEventBase<CIEventParameters> e;
    e(CIEventParameters{});
    EXPECT_FALSE(e.hasHandlers());
}

TEST(Event, HandlersRunInOrderAddedAndATwiceAddedPairRunsTwice) {
    std::vector<std::string> log;
    Listener a(&log, "a"), b(&log, "b");
    core::CIBase sender;
    CIEventBase<CIEventParameters> e;
    e.add(&a, &Listener::onEvent);
    e.add(&b, &Listener::onEvent);
    e.add(&a, &Listener::onEvent);
    e(CIEventParameters{&sender});
    EXPECT_EQ(log, (std::vector<std::string>{"a:sender", "b:sender", "a:sender"}));
    log.clear();
    e(CIEventParameters{});
    EXPECT_EQ(log, (std::vector<std::string>{"a:null", "b:null", "a:null"}));
}

TEST(Event, VirtualMethodsDispatchOnTheObject) {
    std::vector<std::string> log;
    DerivedListener d(&log, "d");
    CIEventBase<CIEventParameters> e;
    e.add<Listener>(&d, &Listener::onVirtual);
    e(CIEventParameters{});
    EXPECT_EQ(log, (std::vector<std::string>{"d:derived"}));
}

TEST(Event, HandlerAddedDuringRaiseRunsInTheSameRaise) {
    std::vector<std::string> log;
    Listener late(&log, "late");
    CIEventBase<CIEventParameters> e;
    Grower grower{&e, &late};
    e.add(&grower, &Grower::onEvent);
    e(CIEventParameters{});
    EXPECT_EQ(log, (std::vector<std::string>{"late:null"}));
    e(CIEventParameters{});
    EXPECT_EQ(log, (std::vector<std::string>{"late:null", "late:null"}));
}

TEST(Event, ClearAndDestructionDeleteHandlersButNotTheObjects) {
    // Under ASan a missing delete shows as a leak, and deleting a bound handler
    // through a base without virtual destructor as a new-delete mismatch.
    std::vector<std::string> log;
    auto* a = new Listener(&log, "a");
    {
        CIEventBase<CIEventParameters> e;
        e.add(a, &Listener::onEvent);
        ASSERT_EQ(e.getHandlerCount(), 1);
        e.getHandler(0)->setName("named");
        EXPECT_EQ(std::string(e.getHandler(0)->getName().asChar()), "named");
        EXPECT_EQ(e.getHandler(1), nullptr);
        e.clear();
        e(CIEventParameters{});
        EXPECT_TRUE(log.empty());
        e.add(a, &Listener::onEvent);
        e.add(a, &Listener::onEvent);
    }
    a->onEvent(CIEventParameters{});  // still alive
    EXPECT_EQ(log, (std::vector<std::string>{"a:null"}));
    delete a;
}

TEST(Event, CopyStartsWithoutHandlers) {
    // Handlers belong to one event; a copy must not share (and later double-delete) them.
    std::vector<std::string> log;
    Listener a(&log, "a");
    CIEventBase<CIEventParameters> e;
    e.add(&a, &Listener::onEvent);
    {
        CIEventBase<CIEventParameters> copy(e);
        copy(CIEventParameters{});
        EXPECT_TRUE(log.empty());
    }
    e(CIEventParameters{});
    EXPECT_EQ(log, (std::vector<std::string>{"a:null"}));
}

namespace {
// Owns an event; one of its handlers deletes the owner (and so the event).
struct Owner {
    CIEventBase<CIEventParameters> changed;
};

struct OwnerDeleter {
    Owner* owner = nullptr;
    int deleteAtDepth = 0;  // 0: delete in the outer raise, 1: in a nested raise
    int depth = 0;
    std::vector<bool> raiseResults;
    void onChanged(CIEventParameters const&) {
        if (depth < deleteAtDepth) {
            ++depth;
            raiseResults.push_back(owner->changed(CIEventParameters{}));
            return;  // the owner is gone now: touch nothing of it
        }
        delete owner;
    }
};
}  // namespace

TEST(Event, AHandlerMayDeleteTheObjectThatOwnsTheEvent) {
    // Under ASan, a raise that went on after the delete reads freed memory.
    for (int depth : {0, 1}) {
        std::vector<std::string> log;
        Listener after(&log, "after");
        OwnerDeleter deleter;
        deleter.deleteAtDepth = depth;
        deleter.owner = new Owner;
        deleter.owner->changed.add(&deleter, &OwnerDeleter::onChanged);
        deleter.owner->changed.add(&after, &Listener::onEvent);  // never reached
        Owner* owner = deleter.owner;
        EXPECT_FALSE(owner->changed(CIEventParameters{})) << depth;
        EXPECT_TRUE(log.empty()) << depth;
        EXPECT_EQ(deleter.raiseResults, std::vector<bool>(size_t(depth), false)) << depth;
    }
    // An event that outlives its raise says so.
    CIEventBase<CIEventParameters> e;
    EXPECT_TRUE(e(CIEventParameters{}));
}
