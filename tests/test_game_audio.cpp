// What the player hears of a whole game: the built game on a private Xvfb
// display, driven with real X input (xdotool) through a fixed deal
// (TUMBLORIX_SEED), its sound written by OpenAL Soft's wave back end. One run:
// the menu, a new game, a lone selection, then removals chosen from the screen
// until some colour has one stone left. soundTimeline.py then matches the
// recording, window by window, against every track decoded from its .caf file
// (by sox) and finds the click effect in what the music leaves over.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "testSupport.h"
#include "test_game_process.h"

namespace {

using namespace gametest;

// A deal on which the removals below lose within a few moves.
const char* const kSeed = "56";
// How long the test stays on the menu before it starts a game.
const int kMenuMilliseconds = 3000;
// soundTimeline.py's step from one window to the next, in seconds.
const double kHop = 0.25;

typedef std::vector<std::vector<int>> Grid;   // [row][column], 0 for no stone

struct Group {
    int colour = 0, size = 0, column = -1, row = -1;
};

// The groups of two or more stones, in reading order.
std::vector<Group> groupsOf(const Grid& grid) {
    std::vector<Group> out;
    std::vector<std::vector<bool>> seen(kRows, std::vector<bool>(kColumns, false));
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            if (seen[r][c] || grid[r][c] == 0) continue;
            Group g;
            g.colour = grid[r][c], g.column = c, g.row = r;
            std::vector<std::pair<int, int>> todo{{c, r}};
            seen[r][c] = true;
            while (!todo.empty()) {
                const auto [cc, rr] = todo.back();
                todo.pop_back();
                ++g.size;
                const int next[4][2] = {{cc - 1, rr}, {cc + 1, rr}, {cc, rr - 1}, {cc, rr + 1}};
                for (const auto& q : next)
                    if (q[0] >= 0 && q[0] < kColumns && q[1] >= 0 && q[1] < kRows && !seen[q[1]][q[0]] &&
                        grid[q[1]][q[0]] == g.colour) {
                        seen[q[1]][q[0]] = true;
                        todo.push_back({q[0], q[1]});
                    }
            }
            if (g.size >= 2) out.push_back(g);
        }
    return out;
}

// The board after a removal as the player sees it: the group goes, the stones
// above fall down, empty columns close up to the left (the first deal's gravity).
Grid removed(Grid grid, const Group& g) {
    std::vector<std::pair<int, int>> todo{{g.column, g.row}};
    while (!todo.empty()) {
        const auto [c, r] = todo.back();
        todo.pop_back();
        if (c < 0 || c >= kColumns || r < 0 || r >= kRows || grid[r][c] != g.colour) continue;
        grid[r][c] = 0;
        todo.insert(todo.end(), {{c - 1, r}, {c + 1, r}, {c, r - 1}, {c, r + 1}});
    }
    Grid out(kRows, std::vector<int>(kColumns, 0));
    int to = 0;
    for (int c = 0; c < kColumns; ++c) {
        int row = kRows - 1;
        for (int r = kRows - 1; r >= 0; --r)
            if (grid[r][c]) out[row--][to] = grid[r][c];
        if (row < kRows - 1) ++to;
    }
    return out;
}

int countOf(const Grid& grid, int colour) {
    int n = 0;
    for (const auto& row : grid)
        for (int c : row) n += c == colour;
    return n;
}

// The first of at most `depth` removals after which some colour has one stone left.
bool planLoss(const Grid& grid, int depth, Group* first) {
    const std::vector<Group> groups = groupsOf(grid);
    for (const Group& g : groups)
        if (countOf(grid, g.colour) - g.size == 1) return *first = g, true;
    if (depth > 1)
        for (const Group& g : groups) {
            Group ignored;
            if (planLoss(removed(grid, g), depth - 1, &ignored)) return *first = g, true;
        }
    return false;
}

// How near a loss the board is: over the colours of three stones or more, the
// biggest group's share of all but one of them.
double nearness(const Grid& grid) {
    const std::vector<Group> groups = groupsOf(grid);
    double best = 0;
    for (int colour = 1; colour <= 6; ++colour) {
        const int n = countOf(grid, colour);
        if (n < 3) continue;
        int biggest = 1;
        for (const Group& g : groups)
            if (g.colour == colour) biggest = std::max(biggest, g.size);
        best = std::max(best, (double)biggest / (n - 1));
    }
    return best;
}

// The removal to make: the first step towards a loss within three removals, else
// the one that brings a loss nearest. `losing` tells whether this one loses.
Group chooseRemoval(const Grid& grid, bool* losing) {
    Group g;
    for (int depth = 1; depth <= 3; ++depth)
        if (planLoss(grid, depth, &g)) {
            *losing = countOf(grid, g.colour) - g.size == 1;
            return g;
        }
    *losing = false;
    const std::vector<Group> groups = groupsOf(grid);
    double best = -1;
    for (const Group& other : groups) {
        if (countOf(grid, other.colour) - other.size < 2) continue;
        const double near = nearness(removed(grid, other));
        if (near > best) best = near, g = other;
    }
    if (g.size == 0 && !groups.empty()) g = groups.front();
    return g;
}

std::string describe(const Grid& grid) {
    std::string out;
    for (const auto& row : grid) {
        for (int colour : row) out += colour ? (char)('0' + colour) : '.';
        out += '\n';
    }
    return out;
}

// One line of soundTimeline.py: a window's best track, or an effect's place.
struct Window {
    double start = 0, score = 0;
    std::string label;
};
struct Effect {
    std::string name;
    double time = 0, score = 0;
};

bool isInGame(const std::string& label) { return label == "inGameIntro" || label == "inGameLoop"; }
bool isTrack(const std::string& label) { return label != "-" && label != "silence"; }

// What one run of the game left: the timeline, the clicks made, or why there is none.
struct Heard {
    std::string failure;    // set when the run could not be made
    std::vector<Window> windows;
    std::vector<Effect> effects;
    int selections = 0;     // clicks that selected a group (each plays the click)
    double playSeconds = 0; // from the full board to the losing removal

    // The windows as stretches of one label: "menu 0.00-3.50, - 3.75, ...".
    std::string summary() const {
        std::ostringstream out;
        for (size_t i = 0; i < windows.size();) {
            size_t j = i;
            while (j + 1 < windows.size() && windows[j + 1].label == windows[i].label) ++j;
            double low = 1, high = 0;
            for (size_t k = i; k <= j; ++k) low = std::min(low, windows[k].score), high = std::max(high, windows[k].score);
            out << (i ? ", " : "") << windows[i].label << " " << windows[i].start << "-" << windows[j].start
                << " (" << low << ".." << high << ")";
            i = j + 1;
        }
        for (const Effect& e : effects) out << "\n" << e.name << " at " << e.time << " (" << e.score << ")";
        return out.str();
    }
    // The start of the first window after `from` whose label `pred` accepts; -1 when none.
    template <class Pred>
    double first(Pred pred, double from = -1) const {
        for (const Window& w : windows)
            if (w.start > from && pred(w.label)) return w.start;
        return -1;
    }
};

Heard playOneGame() {
    Heard run;
    auto fail = [&run](const std::string& why) {
        run.failure = why;
        return run;
    };
    testsupport::TempDir dir;
    Display display(dir);
    if (display.name.empty()) return fail("no X server: " + testsupport::readFile(dir.file("xvfb.log")));
    auto x = [&](std::vector<std::string> argv, int timeout = 30) {
        return testsupport::run(argv, "", display.env(), timeout);
    };

    // Mono at the tracks' rate, untouched: the recording holds the tracks' own samples.
    const std::string wav = dir.file("sound.wav"), conf = dir.file("alsoft.conf");
    testsupport::writeFile(conf, "[general]\ndrivers = wave\nchannels = mono\nsample-type = int16\n"
                                 "frequency = 22050\noutput-limiter = false\ndither = false\n[wave]\nfile = " +
                                     wav + "\n");
    std::vector<std::string> env = display.env();
    env.push_back("ALSOFT_CONF=" + conf);
    env.push_back("ALSOFT_DRIVERS=wave");
    env.push_back(std::string("TUMBLORIX_SEED=") + kSeed);
    const std::string log = dir.file("game.log");
    Child game({gameBinary()}, env, log);
    if (!game.started()) return fail("the game did not start");

    const testsupport::RunResult found = x({kXdotool, "search", "--sync", "--onlyvisible", "--name", "^Tumblorix$"}, 60);
    if (found.exitCode != 0) return fail("no game window: " + testsupport::readFile(log));
    const Geometry g = parseGeometry(x({kXdotool, "getwindowgeometry", found.out.substr(0, found.out.find('\n'))}).out);

    auto screen = [&] { return shot(display, dir.file("screen.ppm")); };
    auto waitFor = [&](const std::function<bool(const Screen&)>& ok) {
        for (int i = 0; i < 120; ++i) {
            if (ok(screen())) return true;
            pause(250);
        }
        return false;
    };
    auto click = [&](int wx, int wy) {
        x({kXdotool, "mousemove", std::to_string(g.x + wx), std::to_string(g.y + wy)});
        pause(100);
        x({kXdotool, "click", "1"});
    };
    auto cell = [&](const Screen& s, int c, int r) { return s.around(g.x + cellX(c), g.y + cellY(r)); };
    auto grid = [&](const Screen& s) {
        Grid out(kRows, std::vector<int>(kColumns, 0));
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) out[r][c] = stoneColour(cell(s, c, r));
        return out;
    };
    auto stones = [&](const Grid& grid) {
        int n = 0;
        for (const auto& row : grid)
            for (int colour : row) n += colour != 0;
        return n;
    };
    // The board at rest: the same on two looks a quarter second apart.
    auto settled = [&](Grid* out) {
        Grid last = grid(screen());
        for (int i = 0; i < 40; ++i) {
            pause(250);
            Grid now = grid(screen());
            if (now == last) return *out = now, true;
            last = now;
        }
        return false;
    };

    if (!waitFor([&](const Screen& s) { return s.around(g.x + 480, g.y + 308).saturation() > 50; }))
        return fail("the menu is not drawn");
    pause(kMenuMilliseconds);
    click(480, 308);   // "newGame"
    if (!waitFor([&](const Screen& s) { return stones(grid(s)) == kColumns * kRows; }))
        return fail("the board is not dealt");
    const auto dealt = std::chrono::steady_clock::now();
    pause(2500);   // the in-game music has risen fully

    bool lost = false;
    for (int move = 0; move < 40 && !lost; ++move) {
        Grid board;
        if (!settled(&board)) return fail("the board does not come to rest");
        const Group pick = chooseRemoval(board, &lost);
        if (pick.size == 0) return fail("no group left to remove:\n" + describe(board));
        if (lost) run.playSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - dealt).count();
        const int before = cell(screen(), pick.column, pick.row).brightness();
        click(cellX(pick.column), cellY(pick.row));
        ++run.selections;
        if (!waitFor([&](const Screen& s) {
                const double ratio = (double)cell(s, pick.column, pick.row).brightness() / before;
                return ratio > 0.4 && ratio < 0.6;
            }))
            return fail("a click did not select the group at " + std::to_string(pick.column) + ", " +
                        std::to_string(pick.row) + ":\n" + describe(board));
        if (move == 0) pause(1500);   // the first click sounds alone
        const int expected = stones(board) - pick.size;
        click(cellX(pick.column), cellY(pick.row));
        if (!waitFor([&](const Screen& s) { return stones(grid(s)) == expected; }))
            return fail("a removal did not take away " + std::to_string(pick.size) + " stones:\n" +
                        describe(board));
    }
    if (!lost) return fail("40 removals did not lose the game");
    pause(9000);   // the game-over jingle (6.5 s) and the start of the in-game music after it

    x({kXdotool, "key", "ctrl+q"});
    if (game.wait(60) != 0) return fail("the game did not quit cleanly: " + testsupport::readFile(log));

    // Each track decoded by sox, then the timeline.
    const std::string resources = testsupport::binaryDir() + "/game/Resources/";
    const char* tracks[][2] = {{"menu", "menu"},
                               {"inGameIntro", "inGame_loop_intro"},
                               {"inGameLoop", "inGame_loop_long"},
                               {"gameOver", "gameOver"}};
    std::vector<std::string> args{testsupport::kPython, testsupport::sourceDir() + "/tests/support/soundTimeline.py",
                                  wav};
    auto decode = [&](const std::string& name, const std::string& file) {
        const std::string out = dir.file(file + ".wav");
        const testsupport::RunResult r = testsupport::run(
            {testsupport::kSox, resources + file + ".caf", "-b", "16", "-e", "signed-integer", out}, "", {}, 60);
        if (r.exitCode != 0) run.failure = "sox could not decode " + file + ".caf: " + r.err;
        return name + "=" + out;
    };
    for (const auto& t : tracks) args.push_back(decode(t[0], t[1]));
    args.push_back("--effect");
    args.push_back(decode("click", "click"));
    if (!run.failure.empty()) return run;
    const testsupport::RunResult timeline = testsupport::run(args, "", {}, 300);
    if (timeline.exitCode != 0) return fail("soundTimeline.py failed: " + timeline.err);
    std::istringstream lines(timeline.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "window") {
            Window w;
            in >> w.start >> w.label >> w.score;
            run.windows.push_back(w);
        } else if (kind == "effect") {
            Effect e;
            in >> e.name >> e.time >> e.score;
            run.effects.push_back(e);
        }
    }
    if (run.windows.empty()) run.failure = "no timeline: " + timeline.out + timeline.err;
    return run;
}

class GameAudio : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!testsupport::fileExists(gameBinary())) return;
        heard = new Heard(playOneGame());
    }
    static void TearDownTestSuite() {
        delete heard;
        heard = nullptr;
    }
    void SetUp() override {
        if (!heard) GTEST_SKIP() << "the game is not built in this build (TUMBLORIX_GAME)";
        ASSERT_EQ(heard->failure, "");
    }
    static Heard* heard;
};
Heard* GameAudio::heard = nullptr;

TEST_F(GameAudio, ANewGameTurnsTheMenuMusicIntoTheInGameMusic) {
    const Heard& r = *heard;
    const double menu = r.first([](const std::string& l) { return l == "menu"; });
    const double inGame = r.first(isInGame);
    ASSERT_GE(menu, 0) << "no menu music\n" << r.summary();
    EXPECT_EQ(r.first(isTrack), menu) << "the first track heard is not the menu music\n" << r.summary();
    ASSERT_GE(inGame, 0) << "no in-game music\n" << r.summary();
    // The menu lasts while the test waits on it; once the game runs it is gone.
    double lastMenu = -1;
    for (const Window& w : r.windows)
        if (w.label == "menu" && w.start < inGame) lastMenu = w.start;
    EXPECT_GE(lastMenu - menu, kMenuMilliseconds / 1000.0 - 1.0) << r.summary();
    EXPECT_LT(inGame - lastMenu, 2.5) << "the cross-fade takes too long\n" << r.summary();
    EXPECT_EQ(r.first([](const std::string& l) { return l == "menu"; }, inGame), -1)
        << "the menu music comes back during the game\n" << r.summary();
}

TEST_F(GameAudio, LosingTurnsTheInGameMusicIntoTheGameOverJingle) {
    const Heard& r = *heard;
    const double inGame = r.first(isInGame);
    const double over = r.first([](const std::string& l) { return l == "gameOver"; });
    ASSERT_GE(over, 0) << "no game-over music\n" << r.summary();
    ASSERT_GE(inGame, 0) << r.summary();
    // Not before the losing removal: the game ran in-game music for about as long as the play.
    EXPECT_GT(over - inGame, r.playSeconds * 0.5) << "played " << r.playSeconds << " s\n" << r.summary();
    // Then the jingle, followed by the in-game music from its intro; the menu never.
    double jingle = 0, intro = -1;   // seconds of the jingle heard; the intro's start
    std::string unexpected;
    for (const Window& w : r.windows) {
        if (w.start < over || !isTrack(w.label)) continue;
        if (w.label == "gameOver" && intro < 0)
            jingle += kHop;
        else if (w.label == "inGameIntro")
            intro = intro < 0 ? w.start : intro;
        else if (unexpected.empty())
            unexpected = w.label + " at " + std::to_string(w.start);
    }
    EXPECT_EQ(unexpected, "") << "after the game was lost\n" << r.summary();
    EXPECT_GE(jingle, 4.0) << "the jingle is cut short\n" << r.summary();
    EXPECT_GT(intro, over) << "no in-game intro after the jingle\n" << r.summary();
}

TEST_F(GameAudio, ClicksOnStonesAreHeard) {
    const Heard& r = *heard;
    const double inGame = r.first(isInGame);
    ASSERT_GE(inGame, 0) << r.summary();
    ASSERT_FALSE(r.effects.empty()) << "no click heard; " << r.selections << " made\n" << r.summary();
    // Only board clicks sound: not the menu's button, not the removals' swosh or the falls.
    EXPECT_GT(r.effects.front().time, inGame) << r.summary();
    EXPECT_LE((int)r.effects.size(), r.selections) << r.summary();
    // The first, alone on the in-game music, is found clearly.
    EXPECT_GT(r.effects.front().score, 0.9) << r.summary();
}

}  // namespace
