/*
 * Gives tests throwaway folders, scoped environment changes, whole-file access, output capture and
 * child processes. captureOutput() and run() both rest on TempDir: output goes to real files
 * inside it, which readFile() loads before the folder is removed. run() checks the program's path,
 * writes the input file, merges the environment, spawns the child in its own process group, waits
 * with a limit and reaps it last. A failed start or a time-out is reported to GoogleTest here,
 * while the exit status is left to the caller.
 */
#include "testSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

extern char** environ;

namespace testsupport {

const char* const kPython = "/usr/bin/python3";
const char* const kConvert = "/usr/bin/convert";
const char* const kXmllint = "/usr/bin/xmllint";
const char* const kMd5sum = "/usr/bin/md5sum";
const char* const kId = "/usr/bin/id";
const char* const kUname = "/usr/bin/uname";
const char* const kIconv = "/usr/bin/iconv";
const char* const kSox = "/usr/bin/sox";
const char* const kFcList = "/usr/bin/fc-list";
const char* const kXdpyinfo = "/usr/bin/xdpyinfo";
const char* const kXwininfo = "/usr/bin/xwininfo";

namespace {

// The Debian package of each named peer, for the message when one is missing.
const char* packageOf(const std::string& program) {
    // Holds the addresses of the path constants but is searched by text, so a path spelled out by
    // the caller matches too: "/usr/bin/sox" gives "sox". A program outside the table gives null,
    // and the failure message then names no package.
    static const struct {
        const char* const* path;
        const char* package;
    } kPeers[] = {
        {&kPython, "python3"},  {&kConvert, "imagemagick"}, {&kXmllint, "libxml2-utils"},
        {&kMd5sum, "coreutils"}, {&kId, "coreutils"},       {&kUname, "coreutils"},
        {&kIconv, "libc-bin"},  {&kSox, "sox"},             {&kFcList, "fontconfig"},
        {&kXdpyinfo, "x11-utils"}, {&kXwininfo, "x11-utils"},
    };
    for (const auto& peer : kPeers)
        if (program == *peer.path) return peer.package;
    return nullptr;
}

}  // namespace

std::string sourceDir() { return TUMBLORIX_SOURCE_DIR; }
std::string binaryDir() { return TUMBLORIX_BINARY_DIR; }

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as unset; otherwise the folder would be created
    // directly under the root.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tumblorix-test-XXXXXX";
    // mkdtemp() writes the chosen name over the six X's, so it needs a writable buffer with its
    // own terminator.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // Going on without a folder would leave path_ empty, and file("x") would then name "/x".
    if (mkdtemp(buf.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    path_ = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing, since an exception
    // leaving a destructor ends the process.
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

ScopedEnv::ScopedEnv(const std::string& name, const char* value) : name(name) {
    const char* old = std::getenv(name.c_str());
    // A variable set to empty text differs from one that is not set, so its presence is kept apart
    // from its value. The value is copied because setenv() may invalidate the pointer from
    // getenv().
    had = old != nullptr;
    if (had) saved = old;
    if (value)
        ::setenv(name.c_str(), value, 1);
    else
        ::unsetenv(name.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (had)
        ::setenv(name.c_str(), saved.c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::string();
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool fileExists(const std::string& path) {
    struct stat st;
    // stat() follows links, so a folder counts as existing and a link to a missing target does
    // not.
    return ::stat(path.c_str(), &st) == 0;
}

namespace {

// Points fd at a fresh temporary file; restores the old one in the destructor.
class Redirect {
public:
    Redirect(int fd, const std::string& file) : fd_(fd) {
        // The duplicate keeps the old target open under a spare number while fd points at the
        // file; the destructor needs it to switch back.
        saved_ = ::dup(fd);
        int f = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(f, fd);
        ::close(f);
    }
    ~Redirect() {
        ::dup2(saved_, fd_);
        ::close(saved_);
    }

private:
    int fd_;
    int saved_;
};

}  // namespace

Captured captureOutput(const std::function<void()>& body) {
    TempDir dir;
    // Text buffered before the call must leave now, or it would end up in the capture.
    std::fflush(stdout);
    std::fflush(stderr);
    {
        // The inner scope puts both descriptors back before the files are read, also when body()
        // throws.
        Redirect out(1, dir.file("out"));
        Redirect err(2, dir.file("err"));
        body();
        // What body() left in the stdio buffers has to be written while 1 and 2 still point at the
        // files.
        std::fflush(stdout);
        std::fflush(stderr);
    }
    return Captured{readFile(dir.file("out")), readFile(dir.file("err"))};
}

RunResult run(const std::vector<std::string>& argv, const std::string& input,
              const std::vector<std::string>& env, int timeoutSeconds) {
    RunResult result;
    // A bare name such as "convert" is refused before anything is created, and the result keeps
    // its exit code of -1.
    if (argv.empty() || argv[0].find('/') == std::string::npos) {
        ADD_FAILURE() << "peer '" << (argv.empty() ? std::string() : argv[0])
                      << "' not called by its full path";
        return result;
    }
    TempDir dir;
    const std::string inFile = dir.file("in"), outFile = dir.file("out"), errFile = dir.file("err");
    // Files instead of pipes mean neither side can block on a full pipe, however much the child
    // reads or writes.
    writeFile(inFile, input);

    std::vector<std::string> envStrings;
    // Inherited entries that env also names are dropped, because with duplicates it would depend
    // on the program which one counts. With "LANG=C" in env, an inherited "LANG=de_DE" is left out
    // and "LANG=C" is appended below.
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& add : env)
            if (add.substr(0, add.find('=')) == name) replaced = true;
        if (!replaced) envStrings.push_back(entry);
    }
    for (const auto& add : env) envStrings.push_back(add);
    // Pointers are taken only once envStrings is complete; a later push_back could move the
    // strings and leave them dangling.
    std::vector<char*> envp;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& s : args) argp.push_back(s.data());
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inFile.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Its own process group, so a time-out also ends what the peer started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 gives the child a group numbered like its own pid, which is what lets kill(-pid)
    // reach the whole group.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    // The error number is the return value, not errno, so strerror() gets rc.
    int rc = posix_spawn(&pid, argp[0], &actions, &attributes, argp.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        const char* package = packageOf(argv[0]);
        result.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
        ADD_FAILURE() << result.err
                      << (package ? std::string(" (Debian package ") + package +
                                        ", installed by scripts/test)"
                                  : std::string());
        return result;
    }

    // A waiter blocks until the child has ended but leaves it unreaped, so its
    // id cannot be reused while a time-out kills it.
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread waiter([&] {
        siginfo_t info;
        while (::waitid(P_PID, pid, &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
        // done changes under the mutex and is tested by the wait below, so a child that ends
        // before the wait begins is still noticed.
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ended.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (!ended.wait_for(lock, std::chrono::seconds(timeoutSeconds), [&] { return done; })) {
            result.timedOut = true;
            ::kill(-pid, SIGKILL);
        }
    }
    // Must come before waitpid(): reaping earlier would take the child away from the waiter's
    // waitid(). After a time-out the kill is what lets this join return.
    waiter.join();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed at the time-out normally gives 128 + 9 = 137, and what it wrote until then is
    // still returned.
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exitCode = 128 + WTERMSIG(status);
    result.out = readFile(outFile);
    result.err = readFile(errFile);
    if (result.timedOut)
        ADD_FAILURE() << argv[0] << " still ran after " << timeoutSeconds << " s and was killed";
    return result;
}

}  // namespace testsupport
