// Aborts a test binary when one test runs longer than a limit, so a deadlock
// shows as a named failure at once instead of a stalled build.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

class HangWatchdog : public ::testing::EmptyTestEventListener {
public:
    // Installed once per binary by the shared test main; the state is never
    // freed so the detached watcher outlives static destruction.
    static bool install(int seconds) {
        auto* state = new State;
        state->limit = std::chrono::seconds(seconds);
        std::thread([state] { state->watch(); }).detach();
        ::testing::UnitTest::GetInstance()->listeners().Append(new HangWatchdog(state));
        return true;
    }

    void OnTestStart(const ::testing::TestInfo& info) override {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->name = std::string(info.test_suite_name()) + "." + info.name();
        state->deadline = std::chrono::steady_clock::now() + state->limit;
        state->active = true;
        state->changed.notify_all();
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->active = false;
        state->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::chrono::steady_clock::duration limit{};
        std::chrono::steady_clock::time_point deadline{};
        std::string name;
        bool active = false;

        void watch() {
            std::unique_lock<std::mutex> lock(mutex);
            for (;;) {
                if (!active) {
                    changed.wait(lock);
                } else if (changed.wait_until(lock, deadline) == std::cv_status::timeout &&
                           active && std::chrono::steady_clock::now() >= deadline) {
                    std::fprintf(stderr, "\n%s hangs: aborted by the watchdog\n", name.c_str());
                    std::fflush(stderr);
                    std::abort();
                }
            }
        }
    };

    explicit HangWatchdog(State* state) : state(state) {}
    State* state;   // never freed
};

}  // namespace testsupport
