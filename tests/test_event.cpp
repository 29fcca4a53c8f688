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
        e.handlers[0]->setName("named");
        EXPECT_EQ(std::string(e.handlers[0]->getName().asChar()), "named");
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
