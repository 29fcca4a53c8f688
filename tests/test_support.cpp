// The test helpers themselves: temporary folders, output capture, running peers.
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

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
