// The test helpers themselves: temporary folders, output capture, running peers,
// scoped environment variables, and what the shared test main sets up.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "testSupport.h"

using namespace testsupport;

TEST(TestSupport, TempDirIsRemovedWithItsFiles) {
    std::string path;
    {
        TempDir dir;
        path = dir.path();
        ASSERT_TRUE(writeFile(dir.file("a.txt"), "abc"));
        EXPECT_EQ(readFile(dir.file("a.txt")), "abc");
    }
    EXPECT_FALSE(fileExists(path));
}

TEST(TestSupport, CapturesBothStreams) {
    Captured c = captureOutput([] {
        std::printf("to out\n");
        std::fflush(stdout);
        std::fprintf(stderr, "to err\n");
        ssize_t n = ::write(1, "raw\n", 4);
        (void)n;
    });
    EXPECT_EQ(c.out, "to out\nraw\n");
    EXPECT_EQ(c.err, "to err\n");
}

TEST(TestSupport, RunsDebianPython) {
    RunResult r = run({kPython, "-c", "import sys; print(sys.stdin.read().upper()); sys.exit(3)"}, "hi");
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "HI\n");
}

// A peer that cannot start, is named without its full path or outlives its
// time-out fails the calling test with the reason; it never passes quietly.
TEST(TestSupport, RunFailsVisiblyOnMissingPeersAndTimeOuts) {
    static RunResult r;
    EXPECT_NONFATAL_FAILURE(r = run({"/usr/bin/no-such-peer-tumblorix"}),
                            "cannot start /usr/bin/no-such-peer-tumblorix: No such file or directory");
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_NONFATAL_FAILURE((r = run({"python3", "-c", "pass"})), "peer 'python3' not called by its full path");
    EXPECT_EQ(r.exitCode, -1);

    // Killed at the time-out, with what it wrote so far.
    EXPECT_NONFATAL_FAILURE(
        (r = run({kPython, "-c", "import sys, time\nprint('started', flush=True)\ntime.sleep(600)"}, "", {}, 1)),
        "/usr/bin/python3 still ran after 1 s and was killed");
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.exitCode, 128 + 9);
    EXPECT_EQ(r.out, "started\n");
}

TEST(TestSupport, ScopedEnvRestoresWhatWasThere) {
    const char* const name = "TUMBLORIX_SCOPED_ENV_CHECK";
    struct Case {
        const char* before;  // null: not set
        const char* inside;  // null: removed
    };
    const Case cases[] = {{nullptr, "x"}, {nullptr, nullptr}, {"old", "new"}, {"old", nullptr}, {"", "y"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before ? c.before : "(unset)") + " -> " + (c.inside ? c.inside : "(unset)"));
        if (c.before) setenv(name, c.before, 1);
        else unsetenv(name);
        {
            ScopedEnv env(name, c.inside);
            const char* now = std::getenv(name);
            ASSERT_EQ(now != nullptr, c.inside != nullptr);
            if (c.inside) {
                EXPECT_STREQ(now, c.inside);
            }
            {
                ScopedEnv nested(name, "nested");
                EXPECT_STREQ(std::getenv(name), "nested");
            }
            EXPECT_EQ(std::getenv(name) != nullptr, c.inside != nullptr);
        }
        const char* after = std::getenv(name);
        ASSERT_EQ(after != nullptr, c.before != nullptr);
        if (c.before) {
            EXPECT_STREQ(after, c.before);
        }
    }
    unsetenv(name);
}

// ---------------------------------------------------------------- the shared main

namespace {

const char* const kChild = "TUMBLORIX_SUPPORT_CHILD";

std::string self() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "(unset)";
}

// The value of the line "name=value" in a child's output ("" when none).
std::string valueIn(const std::string& out, const std::string& name) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
    return std::string();
}

std::string homeBase() {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/tumblorix-home-";
}

void printFolders() {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        std::printf("%s=%s\n", name, env(name).c_str());
    std::fflush(stdout);
}

}  // namespace

// Run by the tests below in a child process.
TEST(TestSupportChild, ShowsUserFolders) {
    if (!std::getenv(kChild)) GTEST_SKIP() << "run by UserFoldersAreAFreshTemporaryFolder";
    printFolders();
    ASSERT_TRUE(writeFile(env("XDG_CONFIG_HOME") + "/written-by-child", "x"));
}

TEST(TestSupportChild, Hangs) {
    if (!std::getenv(kChild)) GTEST_SKIP() << "run by WatchdogEndsAHangingTest";
    printFolders();
    for (;;) ::pause();  // blocks until the watchdog aborts the binary
}

TEST(TestSupport, UserFoldersAreAFreshTemporaryFolder) {
    const std::string home = env("HOME");
    EXPECT_EQ(home.rfind(homeBase(), 0), 0u) << home;
    EXPECT_EQ(env("XDG_CONFIG_HOME"), home + "/.config");
    EXPECT_EQ(env("XDG_DATA_HOME"), home + "/.local/share");
    EXPECT_EQ(env("XDG_CACHE_HOME"), home + "/.cache");
    EXPECT_TRUE(std::filesystem::is_directory(home + "/.config"));
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    EXPECT_NE(home, std::string(user->pw_dir));

    // A child binary gets its own folder, and it is gone once the child has exited.
    RunResult r = run({self(), "--gtest_filter=TestSupportChild.ShowsUserFolders"}, "", {std::string(kChild) + "=1"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string childHome = valueIn(r.out, "HOME");
    EXPECT_EQ(childHome.rfind(homeBase(), 0), 0u) << r.out;
    EXPECT_NE(childHome, home);
    EXPECT_EQ(valueIn(r.out, "XDG_CONFIG_HOME"), childHome + "/.config");
    EXPECT_EQ(valueIn(r.out, "XDG_DATA_HOME"), childHome + "/.local/share");
    EXPECT_EQ(valueIn(r.out, "XDG_CACHE_HOME"), childHome + "/.cache");
    EXPECT_FALSE(fileExists(childHome));
}

TEST(TestSupport, WatchdogEndsAHangingTest) {
    RunResult r = run({self(), "--gtest_filter=TestSupportChild.Hangs"}, "",
                      {std::string(kChild) + "=1", "TUMBLORIX_TEST_HANG_SECONDS=1"}, 60);
    EXPECT_EQ(r.exitCode, 128 + 6) << r.out << r.err;  // SIGABRT
    EXPECT_NE(r.err.find("\nTestSupportChild.Hangs hangs: aborted by the watchdog\n"), std::string::npos) << r.err;
    // An aborted binary cannot clear its folder: done here.
    const std::string childHome = valueIn(r.out, "HOME");
    if (childHome.rfind(homeBase(), 0) == 0) std::filesystem::remove_all(childHome);
}
