// The main of every test binary. Before anything else runs (static objects
// included) HOME and the XDG folders point into a fresh temporary folder, so
// no test or exit-time save reaches the user's own files; the folder goes at
// exit. Every binary gets the hang watchdog.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testWatchdog.h"

namespace {

std::string* home = nullptr;  // never freed: used up to the last exit handler
pid_t homeOwner = 0;

// Runs after every static object of the binary is destroyed (registered before
// any was built). A forked child that exits leaves its parent's folder alone.
void removeHome() {
    if (!home || ::getpid() != homeOwner) return;
    std::error_code ec;
    std::filesystem::remove_all(*home, ec);
}

void makeFolder(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    ::chmod(path.c_str(), 0700);
}

// The first initialiser of the binary (101 is the first priority open to programs).
__attribute__((constructor(101))) void isolateUserFolders() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tumblorix-home-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) {
        std::perror("test main: cannot make a temporary home folder");
        std::abort();
    }
    home = new std::string(buf.data());
    homeOwner = ::getpid();
    std::atexit(removeHome);
    const struct {
        const char* name;
        const char* folder;
    } kFolders[] = {
        {"HOME", ""},
        {"XDG_CONFIG_HOME", "/.config"},
        {"XDG_DATA_HOME", "/.local/share"},
        {"XDG_CACHE_HOME", "/.cache"},
    };
    for (const auto& f : kFolders) {
        const std::string path = *home + f.folder;
        makeFolder(path);
        ::setenv(f.name, path.c_str(), 1);
    }
}

// Seconds one test may run before the watchdog aborts the binary.
int hangLimit() {
    const char* limit = std::getenv("TUMBLORIX_TEST_HANG_SECONDS");
    const int seconds = limit ? std::atoi(limit) : 0;
    return seconds > 0 ? seconds : 120;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    testsupport::HangWatchdog::install(hangLimit());
    return RUN_ALL_TESTS();
}
