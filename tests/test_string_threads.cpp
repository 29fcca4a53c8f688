// ctest-labels: threads
// const calls on one shared, unchanged String from several threads: the Char array and
// the one-byte copy made on demand are made safely and are the same for every thread.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ciString.h"

using core::String;

TEST(StringThreads, ConstCallsOnASharedConstant) {
    // Fresh constants each round, so that every round races on the first use.
    for (int round = 0; round < 200; ++round) {
        const String narrow("settings-name");
        const String wide("\xE6\x97\xA5\xE6\x9C\xAC-name");
        std::atomic<int> wrong(0);
        std::vector<const void*> seen(8);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                const String::Char* a = narrow.asUnicode();
                const String::Char* b = wide.get(0);
                const char* c = wide.asChar();
                if (a[0].value != 's' || a[13].value != 0 || b[0].value != 0x65E5 || (unsigned char)c[0] != 0xE5 ||
                    !narrow.compare("settings-name") || wide.charAt(1).value != 0x672C)
                    ++wrong;
                seen[2 * t] = a;
                seen[2 * t + 1] = c;
            });
        for (std::thread& th : threads) th.join();
        EXPECT_EQ(wrong.load(), 0);
        for (int t = 1; t < 4; ++t) {
            EXPECT_EQ(seen[2 * t], seen[0]);
            EXPECT_EQ(seen[2 * t + 1], seen[1]);
        }
    }
}
