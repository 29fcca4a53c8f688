// Test helpers shared by every test: temporary folders, capture of the
// process's standard output and error, running outside peers (python3,
// convert, xmllint, ...), scoped environment variables and whole-file reads
// and writes. The shared main (testMain.cpp) points HOME and the XDG folders
// at a fresh temporary folder and installs the hang watchdog.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Debian's own peers, by full path (other programs of these names may come first on PATH).
extern const char* const kPython;     // /usr/bin/python3     (python3)
extern const char* const kConvert;    // /usr/bin/convert     (imagemagick)
extern const char* const kXmllint;    // /usr/bin/xmllint     (libxml2-utils)
extern const char* const kMd5sum;     // /usr/bin/md5sum      (coreutils)
extern const char* const kId;         // /usr/bin/id          (coreutils)
extern const char* const kUname;      // /usr/bin/uname       (coreutils)
extern const char* const kIconv;      // /usr/bin/iconv       (libc-bin)
extern const char* const kSox;        // /usr/bin/sox         (sox)
extern const char* const kFcList;     // /usr/bin/fc-list     (fontconfig)
extern const char* const kXdpyinfo;   // /usr/bin/xdpyinfo    (x11-utils)
extern const char* const kXwininfo;   // /usr/bin/xwininfo    (x11-utils)

// The repository's top folder and the build folder.
std::string sourceDir();
std::string binaryDir();

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

private:
    std::string path_;
};

// Sets one environment variable (or, with null, removes it) for a scope and
// puts back what was there before: the old value, or no variable at all.
class ScopedEnv {
public:
    ScopedEnv(const std::string& name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name;
    std::string saved;
    bool had;
};

// What a function wrote to file descriptors 1 and 2 while it ran.
struct Captured {
    std::string out;
    std::string err;
};
Captured captureOutput(const std::function<void()>& body);

// Result of running a program.
struct RunResult {
    int exitCode = -1;       // the exit status, or 128 + signal, or -1 when it did not start
    bool timedOut = false;   // killed (SIGKILL, with its process group) at the time-out
    std::string out;
    std::string err;
};

// The time-out of run() unless a call names its own.
constexpr int kRunTimeoutSeconds = 120;

// Runs argv[0], which must be a full path (nothing is looked up on PATH), with
// the arguments, feeding `input` on its standard input. `env` entries
// "NAME=value" are added to (or replace those of) the current environment.
// A program that cannot start, is not named by a full path or is still running
// after `timeoutSeconds` (then killed) is a test failure, reported here with
// the reason; the caller still checks exitCode.
RunResult run(const std::vector<std::string>& argv, const std::string& input = std::string(),
              const std::vector<std::string>& env = {}, int timeoutSeconds = kRunTimeoutSeconds);

std::string readFile(const std::string& path);           // "" when missing
bool writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);

}  // namespace testsupport
