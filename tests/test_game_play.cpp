// The game itself, started as its own process on a private Xvfb display and
// driven with real X input (xdotool): the window, a new game, selecting and
// removing a group, a tilt, the menu music through OpenAL Soft's wave back end
// (measured with sox), Ctrl+Q; then the start-up failures: no display, missing
// or broken texts and skin. Screens are read from `import -window root`.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "test_game_process.h"
#include "testSupport.h"

namespace {

using namespace gametest;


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
