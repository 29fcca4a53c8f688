// The game as a child process for the whole-game tests: the child with its own
// environment and output file, a private Xvfb display per test, the screen as
// read by `import -window root`, the window's place from xdotool, and the board's
// cells and stone colours as the skin lays them out.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testSupport.h"

extern char** environ;

namespace gametest {

const char* const kXvfb = "/usr/bin/Xvfb";
const char* const kXdotool = "/usr/bin/xdotool";
const char* const kImport = "/usr/bin/import";
const char* const kCp = "/bin/cp";

inline std::string gameBinary() { return testsupport::binaryDir() + "/game/Tumblorix"; }

inline void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A child process with extra environment, its output in files; killed when it goes.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& outFile,
          int* pipeWrite = nullptr) {
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) {
            std::string entry(*e);
            bool replaced = false;
            for (const std::string& add : env)
                if (entry.compare(0, add.find('=') + 1, add, 0, add.find('=') + 1) == 0) replaced = true;
            if (!replaced) environment.push_back(entry);
        }
        for (const std::string& add : env)
            if (add.back() != '=') environment.push_back(add);   // "NAME=" removes NAME
        std::vector<char*> args, envp;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (pipeWrite) posix_spawn_file_actions_adddup2(&actions, pipeWrite[1], pipeWrite[1]);
        if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (pid > 0 && !exited) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // The exit status once it ended within `seconds`; -1 when it is still running.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    int wait(int seconds) {
        if (exited) return status;
        for (int i = 0; i < seconds * 50; ++i) {
            int s = 0;
            if (::waitpid(pid, &s, WNOHANG) == pid) {
                exited = true;
                status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
                return status;
            }
            pause(20);
        }
        return -1;
    }
    bool started() const { return pid > 0; }
    void killNow() {
        if (pid > 0 && !exited) ::kill(pid, SIGKILL);
        wait(30);
    }

private:
    pid_t pid = -1;
    bool exited = false;
    int status = -1;
};

// A private X server, so that no window of another test lies over the game.
class Display {
public:
    explicit Display(const testsupport::TempDir& dir) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        server.reset(new Child({kXvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24",
                                "-nolisten", "tcp"},
                               {}, dir.file("xvfb.log"), fds));
        ::close(fds[1]);
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) name = ":" + number;
    }
    // The environment that points a client at this server.
    std::vector<std::string> env() const { return {"DISPLAY=" + name, "XAUTHORITY="}; }

    std::string name;

private:
    std::unique_ptr<Child> server;
};

struct Pixel {
    int r = 0, g = 0, b = 0;
    int brightness() const { return r + g + b; }
    int saturation() const { return std::max(r, std::max(g, b)) - std::min(r, std::min(g, b)); }
};

// Stone colours by their hue: 1 red, 2 green, 3 blue, 4 magenta, 5 yellow; 0 for no stone.
inline int stoneColour(const Pixel& p) {
    if (p.saturation() < 50) return 0;
    const int hi = std::max(p.r, std::max(p.g, p.b));
    const bool r = p.r > hi * 3 / 4, g = p.g > hi * 3 / 4, b = p.b > hi * 3 / 4;
    if (r && !g && !b) return 1;
    if (g && !r && !b) return 2;
    if (b && !r && !g) return 3;
    if (r && b && !g) return 4;
    if (r && g && !b) return 5;
    if (g && b && !r) return 6;
    return 0;
}

// The whole screen from ImageMagick, as PPM.
struct Screen {
    int width = 0, height = 0;
    std::string data;
    Pixel at(int x, int y) const {
        Pixel p;
        if (x < 0 || y < 0 || x >= width || y >= height) return p;
        const size_t i = ((size_t)y * width + x) * 3;
        p.r = (unsigned char)data[i];
        p.g = (unsigned char)data[i + 1];
        p.b = (unsigned char)data[i + 2];
        return p;
    }
    // The mean of a small square: the stone texture has highlights.
    Pixel around(int x, int y, int r = 4) const {
        Pixel sum;
        int n = 0;
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                Pixel p = at(x + dx, y + dy);
                sum.r += p.r, sum.g += p.g, sum.b += p.b, ++n;
            }
        sum.r /= n, sum.g /= n, sum.b /= n;
        return sum;
    }
};

// The screen of `display`, through `file` (PPM); empty (and why in `error`) when import failed.
inline Screen shot(const Display& display, const std::string& file, std::string* error = nullptr) {
    Screen s;
    testsupport::RunResult r =
        testsupport::run({kImport, "-window", "root", "-depth", "8", "ppm:" + file}, "", display.env(), 30);
    if (error) *error = r.exitCode == 0 ? "" : "import: " + r.err;
    if (r.exitCode != 0) return s;
    std::string bytes = testsupport::readFile(file);
    std::istringstream in(bytes);
    std::string magic;
    int maxval = 0;
    in >> magic >> s.width >> s.height >> maxval;
    in.get();
    const std::streamoff header = in ? (std::streamoff)in.tellg() : -1;
    if (magic != "P6" || header < 0 || s.width <= 0 || s.height <= 0 ||
        bytes.size() != (size_t)header + (size_t)s.width * s.height * 3) {
        if (error)
            *error = "not a whole P6 screen (" + std::to_string(bytes.size()) + " bytes): " + magic + " " +
                     std::to_string(s.width) + "x" + std::to_string(s.height);
        return Screen();
    }
    s.data = bytes.substr((size_t)header);
    return s;
}

// The board's cells as the skin lays them out: 12 x 7 in the area 112, 90, 736 x 460.
const int kColumns = 12, kRows = 7;
const int kAreaLeft = 112, kAreaTop = 90, kAreaWidth = 736, kAreaHeight = 460;
inline int cellX(int column) { return kAreaLeft + (int)((column + 0.5) * kAreaWidth / kColumns); }
inline int cellY(int row) { return kAreaTop + (int)((row + 0.5) * kAreaHeight / kRows); }

class Game : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::fileExists(gameBinary())) GTEST_SKIP() << "the game is not built in this build (TUMBLORIX_GAME)";
        display.reset(new Display(dir));
        ASSERT_FALSE(display->name.empty()) << testsupport::readFile(dir.file("xvfb.log"));
    }

    std::vector<std::string> xenv() const { return display->env(); }

    testsupport::RunResult x(std::vector<std::string> argv, int timeout = 30) {
        return testsupport::run(argv, "", xenv(), timeout);
    }

    Screen shot() {
        std::string error;
        Screen s = gametest::shot(*display, dir.file("screen.ppm"), &error);
        if (!error.empty()) ADD_FAILURE() << "no screen read: " << error;
        return s;   // empty on failure: every pixel reads black
    }

    // Polls the screen (asleep between looks) until `ok` holds; false after the time-out.
    bool waitForScreen(const std::function<bool(const Screen&)>& ok, Screen* last = nullptr, int seconds = 30) {
        for (int i = 0; i < seconds * 4; ++i) {
            Screen s = shot();
            if (last) *last = s;
            if (ok(s)) return true;
            pause(250);
        }
        return false;
    }

    testsupport::TempDir dir;
    std::unique_ptr<Display> display;
};

// The window's place on the screen: "Position: X,Y" and "Geometry: WxH".
struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};
inline Geometry parseGeometry(const std::string& text) {
    Geometry g;
    const size_t p = text.find("Position: ");
    if (p != std::string::npos) std::sscanf(text.c_str() + p, "Position: %d,%d", &g.x, &g.y);
    const size_t s = text.find("Geometry: ");
    if (s != std::string::npos) std::sscanf(text.c_str() + s, "Geometry: %dx%d", &g.width, &g.height);
    return g;
}

}  // namespace gametest
