// The game itself, started as its own process on a private Xvfb display and
// driven with real X input (xdotool): the window, a new game, selecting and
// removing a group, a tilt, the menu music through OpenAL Soft's wave back end
// (measured with sox), Ctrl+Q; then the start-up failures: no display, missing
// or broken texts and skin. Screens are read from `import -window root`.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testSupport.h"

extern char** environ;

namespace {

const char* const kXvfb = "/usr/bin/Xvfb";
const char* const kXdotool = "/usr/bin/xdotool";
const char* const kImport = "/usr/bin/import";
const char* const kCp = "/bin/cp";

std::string gameBinary() { return testsupport::binaryDir() + "/game/Tumblorix"; }

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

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
    std::string name;

private:
    std::unique_ptr<Child> server;
};

struct Pixel {
    int r = 0, g = 0, b = 0;
    int brightness() const { return r + g + b; }
    int saturation() const { return std::max(r, std::max(g, b)) - std::min(r, std::min(g, b)); }
};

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

class Game : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::fileExists(gameBinary())) GTEST_SKIP() << "the game is not built in this build (TUMBLORIX_GAME)";
        display.reset(new Display(dir));
        ASSERT_FALSE(display->name.empty()) << testsupport::readFile(dir.file("xvfb.log"));
    }

    std::vector<std::string> xenv() const { return {"DISPLAY=" + display->name, "XAUTHORITY="}; }

    testsupport::RunResult x(std::vector<std::string> argv, int timeout = 30) {
        return testsupport::run(argv, "", xenv(), timeout);
    }

    Screen shot() {
        const std::string file = dir.file("screen.ppm");
        testsupport::RunResult r = x({kImport, "-window", "root", "-depth", "8", "ppm:" + file});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        Screen s;
        std::string bytes = testsupport::readFile(file);
        std::istringstream in(bytes);
        std::string magic;
        int maxval = 0;
        in >> magic >> s.width >> s.height >> maxval;
        in.get();
        s.data = bytes.substr((size_t)in.tellg());
        EXPECT_EQ(magic, "P6");
        EXPECT_EQ(s.data.size(), (size_t)s.width * s.height * 3);
        return s;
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
Geometry parseGeometry(const std::string& text) {
    Geometry g;
    const size_t p = text.find("Position: ");
    if (p != std::string::npos) std::sscanf(text.c_str() + p, "Position: %d,%d", &g.x, &g.y);
    const size_t s = text.find("Geometry: ");
    if (s != std::string::npos) std::sscanf(text.c_str() + s, "Geometry: %dx%d", &g.width, &g.height);
    return g;
}

// The board's cells as the skin lays them out: 12 x 7 in the area 112, 90, 736 x 460.
const int kColumns = 12, kRows = 7;
const int kAreaLeft = 112, kAreaTop = 90, kAreaWidth = 736, kAreaHeight = 460;
int cellX(int column) { return kAreaLeft + (int)((column + 0.5) * kAreaWidth / kColumns); }
int cellY(int row) { return kAreaTop + (int)((row + 0.5) * kAreaHeight / kRows); }

// Stone colours by their hue: 1 red, 2 green, 3 blue, 4 magenta, 5 yellow; 0 for no stone.
int stoneColour(const Pixel& p) {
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

TEST_F(Game, PlaysWithRealInputAndQuitsWithCtrlQ) {
    const std::string wav = dir.file("sound.wav");
    const std::string conf = dir.file("alsoft.conf");
    ASSERT_TRUE(testsupport::writeFile(conf, "[general]\ndrivers=wave\n[wave]\nfile=" + wav + "\n"));
    std::vector<std::string> env = xenv();
    env.push_back("ALSOFT_CONF=" + conf);
    env.push_back("ALSOFT_DRIVERS=wave");
    Child game({gameBinary()}, env, dir.file("game.log"));
    ASSERT_TRUE(game.started());

    // The window, found by its caption, has the skin's size.
    testsupport::RunResult found = x({kXdotool, "search", "--sync", "--onlyvisible", "--name", "^Tumblorix$"}, 60);
    ASSERT_EQ(found.exitCode, 0) << testsupport::readFile(dir.file("game.log"));
    const std::string window = found.out.substr(0, found.out.find('\n'));
    const Geometry g = parseGeometry(x({kXdotool, "getwindowgeometry", window}).out);
    EXPECT_EQ(g.width, 960);
    EXPECT_EQ(g.height, 640);

    auto click = [&](int wx, int wy) {
        EXPECT_EQ(x({kXdotool, "mousemove", std::to_string(g.x + wx), std::to_string(g.y + wy)}).exitCode, 0);
        pause(100);
        EXPECT_EQ(x({kXdotool, "click", "1"}).exitCode, 0);
    };
    auto cell = [&](const Screen& s, int c, int r) { return s.around(g.x + cellX(c), g.y + cellY(r)); };
    auto stones = [&](const Screen& s) {
        int n = 0;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) n += stoneColour(cell(s, c, r)) != 0;
        return n;
    };

    // The menu is drawn; "newGame" (280 x 44 at 340, 286) slides the board in, fully dealt.
    ASSERT_TRUE(waitForScreen([&](const Screen& s) { return s.around(g.x + 480, g.y + 308).saturation() > 50; }))
        << "the menu's new game button is not drawn";
    click(480, 308);
    Screen board;
    ASSERT_TRUE(waitForScreen([&](const Screen& s) { return stones(s) == kColumns * kRows; }, &board))
        << "the board is not shown; stones seen: " << stones(board);

    // A group of two or more stones of one colour.
    int grid[kRows][kColumns];
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) grid[r][c] = stoneColour(cell(board, c, r));
    int pickC = -1, pickR = -1, groupSize = 0;
    for (int r = 0; r < kRows && pickC < 0; ++r)
        for (int c = 0; c < kColumns && pickC < 0; ++c) {
            std::vector<std::pair<int, int>> todo{{c, r}};
            bool seen[kRows][kColumns] = {};
            seen[r][c] = true;
            int n = 0;
            while (!todo.empty()) {
                auto [cc, rr] = todo.back();
                todo.pop_back();
                ++n;
                const int next[4][2] = {{cc - 1, rr}, {cc + 1, rr}, {cc, rr - 1}, {cc, rr + 1}};
                for (auto& q : next)
                    if (q[0] >= 0 && q[0] < kColumns && q[1] >= 0 && q[1] < kRows && !seen[q[1]][q[0]] &&
                        grid[q[1]][q[0]] == grid[r][c]) {
                        seen[q[1]][q[0]] = true;
                        todo.push_back({q[0], q[1]});
                    }
            }
            if (n >= 2) pickC = c, pickR = r, groupSize = n;
        }
    ASSERT_GE(pickC, 0) << "no group of two stones on the board";

    // The first click selects: the stone is drawn at half brightness.
    const int before = cell(board, pickC, pickR).brightness();
    click(cellX(pickC), cellY(pickR));
    Screen selected;
    EXPECT_TRUE(waitForScreen(
        [&](const Screen& s) {
            const double ratio = (double)cell(s, pickC, pickR).brightness() / before;
            return ratio > 0.4 && ratio < 0.6;
        },
        &selected))
        << "brightness " << cell(selected, pickC, pickR).brightness() << " of " << before;
    // This screen, small, is the README's picture of the board.
    EXPECT_EQ(testsupport::run({testsupport::kConvert, dir.file("screen.ppm"), "-crop",
                                "960x640+" + std::to_string(g.x) + "+" + std::to_string(g.y), "+repage", "-resize",
                                "640x", "-colors", "192", "PNG8:" + testsupport::binaryDir() + "/game-screenshot.png"})
                  .exitCode,
              0);

    // The second click removes the group; the rest falls and the board holds fewer stones.
    click(cellX(pickC), cellY(pickR));
    Screen after;
    EXPECT_TRUE(waitForScreen([&](const Screen& s) { return stones(s) == kColumns * kRows - groupSize; }, &after))
        << "stones " << stones(after) << ", expected " << kColumns * kRows - groupSize;

    // The left arrow turns the board: the right side becomes the active one.
    const Pixel top = after.around(g.x + 480, g.y + 76, 2), right = after.around(g.x + 862, g.y + 320, 2);
    EXPECT_EQ(x({kXdotool, "key", "Left"}).exitCode, 0);
    Screen turned;
    auto differs = [](Pixel a, Pixel b) {
        return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 40;
    };
    EXPECT_TRUE(waitForScreen(
        [&](const Screen& s) {
            return differs(s.around(g.x + 862, g.y + 320, 2), right) && differs(s.around(g.x + 480, g.y + 76, 2), top);
        },
        &turned))
        << "the active side did not move from the top to the right";

    // Ctrl+Q ends the game cleanly.
    EXPECT_EQ(x({kXdotool, "key", "ctrl+q"}).exitCode, 0);
    EXPECT_EQ(game.wait(60), 0) << testsupport::readFile(dir.file("game.log"));

    // The menu music played from the start.
    testsupport::RunResult stat =
        testsupport::run({testsupport::kSox, wav, "-n", "trim", "0", "3", "stat"}, "", {}, 60);
    ASSERT_EQ(stat.exitCode, 0) << stat.err;
    const size_t rms = stat.err.find("RMS     amplitude:");
    ASSERT_NE(rms, std::string::npos) << stat.err;
    EXPECT_GT(std::atof(stat.err.c_str() + rms + 18), 0.01) << stat.err;
}

TEST_F(Game, KilledWhileSavingKeepsOldOrNewSettings) {
    // Stored: Easy and a name. The game saves Medium (one press on "difficulty")
    // when "newGame" is pressed, and is killed at once or a little later; the
    // last run quits with Ctrl+Q instead. No audio device: the game runs silent.
    const char* write = "import os, plistlib, sys\n"
                        "p = os.path.join(os.environ['XDG_CONFIG_HOME'], 'com.VarneboldStudios.Tumblorix.plist')\n"
                        "os.makedirs(os.path.dirname(p), exist_ok=True)\n"
                        "plistlib.dump({'difficulty': 0, 'username': 'Old'}, open(p, 'wb'))\n";
    const char* check = "import os, plistlib\n"
                        "p = os.path.join(os.environ['XDG_CONFIG_HOME'], 'com.VarneboldStudios.Tumblorix.plist')\n"
                        "d = plistlib.load(open(p, 'rb'))\n"
                        "print(d['difficulty'], d['username'])\n";
    std::vector<std::string> env = xenv();
    env.push_back("ALSOFT_DRIVERS=no-such-driver");
    for (int delay : {0, 60, 250, -1}) {
        SCOPED_TRACE("killed " + std::to_string(delay) + " ms after the press");
        ASSERT_EQ(testsupport::run({testsupport::kPython, "-c", write}, "", {}, 30).exitCode, 0);
        Child game({gameBinary()}, env, dir.file("game.log"));
        testsupport::RunResult found = x({kXdotool, "search", "--sync", "--onlyvisible", "--name", "^Tumblorix$"}, 60);
        ASSERT_EQ(found.exitCode, 0) << testsupport::readFile(dir.file("game.log"));
        const Geometry g = parseGeometry(x({kXdotool, "getwindowgeometry", found.out.substr(0, found.out.find('\n'))}).out);
        ASSERT_TRUE(waitForScreen([&](const Screen& s) { return s.around(g.x + 480, g.y + 308).saturation() > 50; }));
        for (int button_y : {364, 308}) {   // "difficulty", then "newGame"
            x({kXdotool, "mousemove", std::to_string(g.x + 480), std::to_string(g.y + button_y)});
            pause(150);
            x({kXdotool, "click", "1"});
        }
        const std::string log = testsupport::readFile(dir.file("game.log"));
        EXPECT_NE(log.find("[Game] No audio device: the game runs without sound\n"), std::string::npos) << log;
        if (delay >= 0) {
            pause(delay);
            game.killNow();
        } else {
            pause(500);
            EXPECT_EQ(x({kXdotool, "key", "ctrl+q"}).exitCode, 0);
            EXPECT_EQ(game.wait(60), 0) << testsupport::readFile(dir.file("game.log"));
        }
        testsupport::RunResult r = testsupport::run({testsupport::kPython, "-c", check}, "", {}, 30);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        if (delay >= 0) {
            EXPECT_TRUE(r.out == "0 Old\n" || r.out == "1 Old\n") << r.out << r.err;
        } else {
            EXPECT_EQ(r.out, "1 Old\n") << r.err;
        }
    }
}

TEST(GameStart, WithoutADisplayExitsWithStatusOne) {
    if (!testsupport::fileExists(gameBinary())) GTEST_SKIP() << "the game is not built in this build";
    testsupport::RunResult r =
        testsupport::run({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", gameBinary()}, "", {}, 60);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("[Game] No display to open the game's window on (is DISPLAY set?)\n"), std::string::npos)
        << r.out;
}

TEST_F(Game, MissingOrBrokenFilesExitWithStatusOne) {
    // A copy of the game beside a Resources folder that the cases spoil.
    const std::string exe = dir.file("Tumblorix");
    ASSERT_EQ(testsupport::run({kCp, gameBinary(), exe}).exitCode, 0);
    const std::string resources = testsupport::binaryDir() + "/game/Resources";
    struct Case {
        const char* what;
        const char* file;      // in Resources/
        const char* content;   // null: the file is removed
        const char* line;      // logged
    };
    const Case cases[] = {
        {"no texts", "localization.xml", nullptr,
         "[Game] Cannot read the texts \"./localization.xml\": the file is missing or empty"},
        {"broken texts", "localization.xml", "<localization><string name=\"Easy\"><english>Easy</english></string><string na",
         "[Game] The texts \"./localization.xml\" are broken: the text \"Medium\" is missing"},
        {"not XML", "localization.xml", "\x01\x02 binary", nullptr},
        {"no skin", "skin.xml", nullptr,
         "[Game] The skin \"./skin.xml\" built no main window (missing, broken, or without a window of class \"main\")"},
        {"broken skin", "skin.xml", "<skinfile><window class=\"main\" width=",
         "[Game] The skin \"./skin.xml\" built no main window (missing, broken, or without a window of class \"main\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::run({"/bin/rm", "-rf", dir.file("Resources")});
        ASSERT_EQ(testsupport::run({kCp, "-r", resources, dir.file("Resources")}).exitCode, 0);
        const std::string target = dir.file("Resources") + "/" + c.file;
        if (c.content)
            ASSERT_TRUE(testsupport::writeFile(target, c.content));
        else
            ASSERT_EQ(std::remove(target.c_str()), 0);
        testsupport::RunResult r = x({exe}, 60);
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        if (c.line) {
            EXPECT_NE(r.out.find(std::string(c.line) + "\n"), std::string::npos) << r.out;
        }
    }
}

}  // namespace
