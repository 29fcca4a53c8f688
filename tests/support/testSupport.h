// Test helpers shared by every test: temporary folders, capture of the
// process's standard output and error, running outside peers (python3,
// convert, xmllint, ...) and whole-file reads and writes.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Debian's own peers, by full path (other programs of these names come first on PATH).
extern const char* const kPython;   // /usr/bin/python3
extern const char* const kConvert;  // /usr/bin/convert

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

// What a function wrote to file descriptors 1 and 2 while it ran.
struct Captured {
    std::string out;
    std::string err;
};
Captured captureOutput(const std::function<void()>& body);

// Result of running a program.
struct RunResult {
    int exitCode = -1;   // the exit status, or 128 + signal, or -1 when it could not start
    std::string out;
    std::string err;
};
// Runs argv[0] (looked up on PATH unless it holds a '/') with the arguments,
// feeding `input` on its standard input. `env` entries "NAME=value" are added to
// (or replace those of) the current environment.
RunResult run(const std::vector<std::string>& argv, const std::string& input = std::string(),
              const std::vector<std::string>& env = {});

std::string readFile(const std::string& path);           // "" when missing
bool writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);

}  // namespace testsupport
