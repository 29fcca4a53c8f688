// ctest-labels: threads
// Worker threads: the terminated event once per run, stopping at waiting points,
// deletion while running.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "ciLog.h"
#include "ciPlatform.h"
#include "ciStream.h"
#include "ciThread.h"
#include "testSupport.h"

using core::CIEventParameters;
using core::CISystem;
using core::CIThread;

namespace {

// Counts terminated events and remembers who raised them.
class Watcher {
public:
    void onTerminated(CIEventParameters const& p) {
        sender = p.sender;
        onWorker = !(std::this_thread::get_id() == mainThread);
        ++count;
    }
    std::atomic<int> count{0};
    std::atomic<core::CIBase*> sender{nullptr};
    std::atomic<bool> onWorker{false};
    std::thread::id mainThread = std::this_thread::get_id();
};

// Runs a function as its body.
class FunctionThread : public CIThread {
public:
    explicit FunctionThread(std::function<void(FunctionThread*)> body) : body(std::move(body)) {}
    ~FunctionThread() override { terminateAndWait(); }
    void execute() override { body(this); }
    std::function<void(FunctionThread*)> body;
};

// Sets a flag while the body is inside; the destructor also runs when a
// cancelled body is unwound.
struct InBody {
    explicit InBody(std::atomic<int>& flag) : flag(flag) { flag = 1; }
    ~InBody() { flag = 0; }
    std::atomic<int>& flag;
};

bool waitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 2000 && !condition(); ++i) CISystem::getSystem()->sleep(5);
    return condition();
}

}  // namespace

TEST(Thread, BodyThatReturnsRaisesTerminatedOnceFromTheWorker) {
    Watcher watcher;
    auto* thread = new FunctionThread([](FunctionThread*) {});
    thread->onTerminated.add(&watcher, &Watcher::onTerminated);
    EXPECT_TRUE(thread->isRunning());
    ASSERT_EQ(thread->start(), 0);
    ASSERT_TRUE(waitFor([&] { return watcher.count == 1; }));
    thread->wait();
    EXPECT_FALSE(thread->isRunning());
    EXPECT_FALSE(thread->isStarted());
    EXPECT_EQ(watcher.sender.load(), static_cast<core::CIBase*>(thread));
    EXPECT_TRUE(watcher.onWorker);
    delete thread;
    EXPECT_EQ(watcher.count, 1);
}

TEST(Thread, NeverStartedTerminateOnlySetsFlags) {
    Watcher watcher;
    {
        FunctionThread thread([](FunctionThread*) {});
        thread.onTerminated.add(&watcher, &Watcher::onTerminated);
        thread.terminate();
        EXPECT_TRUE(thread.isTerminated());
        EXPECT_FALSE(thread.isRunning());
    }
    EXPECT_EQ(watcher.count, 0);
}

TEST(Thread, TerminatingASleepingBodyCancelsAndUnwindsIt) {
    Watcher watcher;
    std::atomic<int> inside{0};
    std::atomic<bool> passedSleep{false};
    FunctionThread thread([&](FunctionThread*) {
        InBody guard(inside);
        for (int i = 0; i < 2000; ++i) CISystem::getSystem()->sleep(5);  // 10 s unless cancelled
        passedSleep = true;
    });
    thread.onTerminated.add(&watcher, &Watcher::onTerminated);
    ASSERT_EQ(thread.start(), 0);
    ASSERT_TRUE(waitFor([&] { return inside == 1; }));
    thread.terminate();
    EXPECT_EQ(watcher.count, 1);
    EXPECT_FALSE(watcher.onWorker);  // raised by the terminating thread
    EXPECT_TRUE(thread.isTerminated());
    thread.wait();
    EXPECT_EQ(inside, 0);           // the unwind ran the body's destructors
    EXPECT_FALSE(passedSleep);
    thread.terminate();             // again: nothing more
    EXPECT_EQ(watcher.count, 1);
}

TEST(Thread, TerminateRacingTheEndOfTheBodyRaisesExactlyOnce) {
    for (int round = 0; round < 200; ++round) {
        Watcher watcher;
        auto* thread = new FunctionThread([round](FunctionThread*) {
            volatile int spin = 0;
            for (int i = 0; i < (round % 7) * 300; ++i) spin = spin + 1;
        });
        thread->onTerminated.add(&watcher, &Watcher::onTerminated);
        ASSERT_EQ(thread->start(), 0);
        if (round % 3) thread->terminate();
        delete thread;
        ASSERT_EQ(watcher.count, 1) << "round " << round;
    }
}

TEST(Thread, DeletingARunningThreadWaitsForTheBodyToLeave) {
    std::atomic<int> inside{0};
    Watcher watcher;
    auto* thread = new FunctionThread([&](FunctionThread* self) {
        InBody guard(inside);
        for (int i = 0; i < 2000 && !self->isTerminated(); ++i) CISystem::getSystem()->sleep(5);
    });
    thread->onTerminated.add(&watcher, &Watcher::onTerminated);
    ASSERT_EQ(thread->start(), 0);
    ASSERT_TRUE(waitFor([&] { return inside == 1; }));
    delete thread;
    EXPECT_EQ(inside, 0);
    EXPECT_EQ(watcher.count, 1);
}

TEST(Thread, TerminateCancelsAWorkerThatOtherThreadsAreWaitingFor) {
    std::atomic<int> inside{0};
    std::atomic<bool> passedSleep{false};
    FunctionThread thread([&](FunctionThread*) {
        InBody guard(inside);
        for (int i = 0; i < 2000; ++i) CISystem::getSystem()->sleep(5);  // 10 s unless cancelled
        passedSleep = true;
    });
    ASSERT_EQ(thread.start(), 0);
    ASSERT_TRUE(waitFor([&] { return inside == 1; }));
    // One waiter joins, the other waits for that join to finish.
    std::atomic<int> waited{0};
    std::thread first([&] { thread.wait(); ++waited; });
    std::thread second([&] { thread.wait(); ++waited; });
    CISystem::getSystem()->sleep(30);
    EXPECT_EQ(waited, 0);
    thread.terminate();  // the join in progress must not keep the worker from being cancelled
    first.join();
    second.join();
    EXPECT_EQ(waited, 2);
    EXPECT_FALSE(passedSleep);
    EXPECT_EQ(inside, 0);
}

TEST(Thread, WorkerTerminatingItselfEndsTheRunOnce) {
    Watcher watcher;
    std::atomic<bool> after{false};
    FunctionThread thread([&](FunctionThread* self) {
        self->terminate();
        after = true;  // not cancelled: the body finishes its own way out
    });
    thread.onTerminated.add(&watcher, &Watcher::onTerminated);
    ASSERT_EQ(thread.start(), 0);
    thread.wait();
    EXPECT_TRUE(after);
    EXPECT_EQ(watcher.count, 1);
    EXPECT_TRUE(watcher.onWorker);
}

TEST(Thread, StartWhileRunningIsRefusedAndARestartRunsAgain) {
    Watcher watcher;
    std::atomic<int> runs{0};
    FunctionThread thread([&](FunctionThread* self) {
        ++runs;
        for (int i = 0; i < 2000 && !self->isTerminated() && runs == 1; ++i)
            CISystem::getSystem()->sleep(5);
    });
    thread.onTerminated.add(&watcher, &Watcher::onTerminated);
    ASSERT_EQ(thread.start(), 0);
    ASSERT_TRUE(waitFor([&] { return runs == 1; }));
    EXPECT_NE(thread.start(), 0);  // one worker per object
    thread.terminate();
    thread.wait();
    EXPECT_EQ(watcher.count, 1);

    ASSERT_EQ(thread.start(), 0);
    EXPECT_FALSE(thread.isTerminated());
    thread.wait();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(watcher.count, 2);
}

namespace {
// A slow target: the worker is stopped while the log's lock is held.
class SlowLogger : public core::CILogger {
public:
    void print(core::CILog::VerboseLevel, core::String text) override {
        if (text.compare("slow")) {
            inside = true;
            CISystem::getSystem()->sleep(10000);
        }
        ++prints;
    }
    void newLine(core::CILog::VerboseLevel) override {}
    std::atomic<bool> inside{false};
    std::atomic<int> prints{0};
};
}  // namespace

TEST(Thread, CancellingAWorkerInsideTheLogReleasesTheLog) {
    core::CILog log;
    SlowLogger target;
    log.addLogger(&target);
    FunctionThread thread([&](FunctionThread*) { log.info() << "slow" << core::CILog::endl; });
    ASSERT_EQ(thread.start(), 0);
    ASSERT_TRUE(waitFor([&] { return target.inside.load(); }));
    thread.terminateAndWait();
    log.info() << "after" << core::CILog::endl;  // would hang if the lock stayed taken
    EXPECT_EQ(target.prints, 1);
}

namespace {
class Deleter {
public:
    void onTerminated(CIEventParameters const&) {
        delete thread;
        ++calls;
    }
    FunctionThread* thread = nullptr;
    std::atomic<int> calls{0};
};
}  // namespace

TEST(Thread, AThreadMayBeDeletedOnItsOwnWorker) {
    // In its terminated handler: the handlers after it are not called.
    Deleter deleter;
    Watcher later;
    deleter.thread = new FunctionThread([](FunctionThread*) {});
    deleter.thread->onTerminated.add(&deleter, &Deleter::onTerminated);
    deleter.thread->onTerminated.add(&later, &Watcher::onTerminated);
    ASSERT_EQ(deleter.thread->start(), 0);
    ASSERT_TRUE(waitFor([&] { return deleter.calls == 1; }));

    // In its own body (the body's captures live in the object: none here).
    static std::atomic<bool> done{false};
    auto* self = new FunctionThread([](FunctionThread* me) {
        delete me;
        done = true;
    });
    ASSERT_EQ(self->start(), 0);
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
    CISystem::getSystem()->sleep(20);  // let both workers leave
    EXPECT_EQ(later.count, 0);
}

namespace {
// Writes a log line when it goes away, also when a stopped body is unwound.
struct LogsWhenGone {
    explicit LogsWhenGone(std::atomic<int>& alive) : alive(alive) { ++alive; }
    ~LogsWhenGone() {
        core::CILog::getDefaultLog()->info() << "[Worker] piece done" << core::CILog::endl;
        --alive;
    }
    std::atomic<int>& alive;
};
}  // namespace

// Runs only in the child process started below: a stop that ends the process
// shows there as an exit status instead of killing the whole test binary.
TEST(ThreadChild, StoppedManyTimesWhileDestructorsLogAndFlush) {
    const char* dir = std::getenv("THREAD_CHILD_DIR");
    if (!dir) GTEST_SKIP();
    const std::string path = std::string(dir) + "/piece.bin";
    const std::string bytes(64 * 1024, 'x');
    std::mt19937 random(7);
    std::atomic<int> alive{0};
    for (int round = 0; round < 300; ++round) {
        std::atomic<int> pieces{0};
        auto* thread = new FunctionThread([&](FunctionThread*) {
            for (;;) {  // until stopped
                LogsWhenGone logs(alive);
                core::CIFileStream out(core::String(path.c_str()), core::CIFileStream::WRITE);
                out.write(bytes.data(), unsigned(bytes.size()));  // flushed by the destructor
                CISystem::getSystem()->sleep(++pieces % 2);
            }
        });
        ASSERT_EQ(thread->start(), 0);
        ASSERT_TRUE(waitFor([&] { return pieces > 0; }));
        const int pause = int(random() % 3);
        if (pause) CISystem::getSystem()->sleep(pause - 1);
        if (round % 2) thread->terminateAndWait();
        delete thread;
        ASSERT_EQ(alive, 0) << "round " << round;  // the stopped body was unwound whole
    }
}

TEST(Thread, StoppingAWorkerInsideDestructorsThatLogAndFlushKeepsTheProcess) {
    testsupport::TempDir dir;
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    auto result = testsupport::run({self, "--gtest_filter=ThreadChild.*"}, "",
                                   {"THREAD_CHILD_DIR=" + dir.path()});
    EXPECT_EQ(result.exitCode, 0) << result.err.substr(0, 2000);
    EXPECT_EQ(result.err.find("terminate called"), std::string::npos) << result.err.substr(0, 2000);
}

TEST(Thread, ADescriptorWaitReturnsOnDataAndEndsWhenTheThreadIsStopped) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::atomic<int> inside{0};
    std::atomic<int> revents{-2};
    std::atomic<int> waits{0};
    FunctionThread thread([&](FunctionThread*) {
        InBody guard(inside);
        for (;;) {  // as a socket reader: wait, read, wait again
            ++waits;
            revents = CIThread::waitForDescriptor(fds[0], POLLIN, -1);
            char byte;
            if (read(fds[0], &byte, 1) != 1) return;
        }
    });
    ASSERT_EQ(thread.start(), 0);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    ASSERT_TRUE(waitFor([&] { return waits >= 2; }));  // read it, waits again
    EXPECT_EQ(revents, POLLIN);
    thread.terminateAndWait();  // would hang in poll if the stop did not wake it
    EXPECT_EQ(inside, 0);
    // Off a worker it is a plain poll: a time-out gives 0.
    EXPECT_EQ(CIThread::waitForDescriptor(fds[0], POLLIN, 0), 0);
    close(fds[0]);
    close(fds[1]);
}
