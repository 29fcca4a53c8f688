// The whole game against a highscore service that the test runs on 127.0.0.1,
// its address (and the submission salt) written into the game's stored
// settings before the start. The game is its own process on a private Xvfb
// display, driven with xdotool. Pressing "highscore" sends the service's list
// request; a garbage answer leaves the stored list drawn, stored and the game
// working; the service's list is then drawn exactly as the same list is drawn
// from the settings, and saved. An Easy board that a search can clear is
// played to the end, and its submission carries the form and check value.
#include <gtest/gtest.h>

#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "ciPlatform.h"
#include "test_game_process.h"
#include "test_net_server.h"
#include "testSupport.h"

namespace {

using namespace gametest;

const char* const kListRequest = "GET /tumblorix.php?action=request&order=desc&count=10 HTTP/1.0\nHost: 127.0.0.1\n\n";

// The online table in the window: ten rows of rank, score and name labels in a box.
const int kBoxLeft = 80, kBoxTop = 136, kBoxWidth = 440, kBoxHeight = 372;
const int kRowTop = 36, kRowStep = 33, kRowHeight = 30;
const int kScoreLeft = 60, kScoreWidth = 120, kNameLeft = 200, kNameWidth = 228;

struct Row {
    std::string name;
    int score;
};

// The list the service hands out: three players, so rows 4 to 10 are cleared.
const std::vector<Row> kServiceList = {{"Zelda", 9870}, {"Quentin Bux", 5432}, {"W. Mwangi", 17}};

std::vector<Row> tableOf(const std::vector<Row>& list) {
    std::vector<Row> rows = list;
    while (rows.size() < 10) rows.push_back({"", 0});
    return rows;
}

// "name|score" lines, as the settings check prints them.
std::string linesOf(const std::vector<Row>& rows) {
    std::string out;
    for (const Row& r : rows) out += r.name + "|" + std::to_string(r.score) + "\n";
    return out;
}

// The settings file of the game, written and read with Python's plistlib.
const char* const kWriteSettings =
    "import os, plistlib, sys\n"
    "p = os.path.join(os.environ['XDG_CONFIG_HOME'], 'com.VarneboldStudios.Tumblorix.plist')\n"
    "os.makedirs(os.path.dirname(p), exist_ok=True)\n"
    "rows = [l.split('|') for l in sys.argv[2].splitlines()]\n"
    "d = {'difficulty': int(sys.argv[3]), 'username': 'Tester', 'highscoreHost': sys.argv[1],\n"
    "     'onlineScore': [{'name': n, 'score': int(s)} for n, s in rows]}\n"
    "if sys.argv[4]: d['highscoreSalt'] = sys.argv[4]\n"
    "plistlib.dump(d, open(p, 'wb'))\n";
const char* const kReadTable =
    "import os, plistlib\n"
    "p = os.path.join(os.environ['XDG_CONFIG_HOME'], 'com.VarneboldStudios.Tumblorix.plist')\n"
    "for r in plistlib.load(open(p, 'rb'))['onlineScore']: print('%s|%s' % (r['name'], r['score']))\n";

std::string storedTable() {
    testsupport::RunResult r = testsupport::run({testsupport::kPython, "-c", kReadTable}, "", {}, 30);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

// The highscore service: answers every GET with `listAnswer` and every POST
// with `storeAnswer`, and keeps each request it read. It accepts connections,
// one after the other, for as long as it lives: a game may take a while to win.
class Service {
public:
    explicit Service(std::string listAnswer, std::string storeAnswer = "HTTP/1.0 200 OK\n\n100")
        : listAnswer(std::move(listAnswer)), storeAnswer(std::move(storeAnswer)) {
        listenFd = nettest::listenOnLoopback(8, &port);
        if (::pipe(wake) != 0) wake[0] = wake[1] = -1;
        worker = std::thread([this] { run(); });
    }
    ~Service() {
        if (wake[1] >= 0) {
            char one = 1;
            ssize_t written = ::write(wake[1], &one, 1);
            (void)written;
        }
        worker.join();
        for (int fd : {listenFd, wake[0], wake[1]})
            if (fd >= 0) ::close(fd);
    }
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    std::string host() const { return "127.0.0.1:" + std::to_string(port); }

    // The requests once `n` have come (fewer when the patience ran out first).
    std::vector<std::string> waitForRequests(size_t n) {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait_for(hold, std::chrono::milliseconds(nettest::kPeerPatience),
                         [&] { return requests.size() >= n; });
        return requests;
    }

private:
    void run() {
        while (listenFd >= 0) {
            pollfd watched[2] = {{listenFd, POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (::poll(watched, 2, -1) <= 0 || watched[1].revents) return;
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            const std::string got = nettest::readHttpRequest(fd);
            nettest::sendAll(fd, got.compare(0, 5, "POST ") == 0 ? storeAnswer : listAnswer);
            ::close(fd);
            std::lock_guard<std::mutex> hold(lock);
            requests.push_back(got);
            changed.notify_all();
        }
    }

    const std::string listAnswer, storeAnswer;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> requests;
    int listenFd = -1;
    unsigned short port = 0;
    int wake[2] = {-1, -1};
    std::thread worker;
};

std::string listDocument(const std::vector<Row>& list) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<highscores>\n";
    for (const Row& r : list)
        xml += "  <entry score=\"" + std::to_string(r.score) + "\">" + r.name + "</entry>\n";
    return xml + "</highscores>\n";
}

// --- winning a game: the board read from the screen, a search for a way to clear it

// The Easy board: 10 x 6 cells in the stone area 112, 90, 736 x 460, five colours.
const int kColumns = 10, kRows = 6;
int cellX(int column) { return 112 + (int)((column + 0.5) * 736 / kColumns); }
int cellY(int row) { return 90 + (int)((row + 0.5) * 460 / kRows); }

// The board as the rules see it: gravity toward the side of the orientation
// (3 down, 4 up, 2 left, 1 right), then empty columns (3, 4) or rows (1, 2)
// close up (3 to the left, 4 to the right, 2 to the top, 1 to the bottom).
struct Grid {
    int orientation = 3;
    std::vector<int> cells = std::vector<int>(kColumns * kRows, 0);   // row after row
    int& at(int c, int r) { return cells[r * kColumns + c]; }
    int at(int c, int r) const { return cells[r * kColumns + c]; }

    void settle() {
        Grid out;
        out.orientation = orientation;
        const bool vertical = orientation == 3 || orientation == 4;
        const int lines = vertical ? kColumns : kRows, length = vertical ? kRows : kColumns;
        // Cell i of line l, counted from the gravity side; lines counted from the side they close toward.
        auto place = [&](int l, int i, int& c, int& r) {
            if (orientation == 3) c = l, r = kRows - 1 - i;
            if (orientation == 4) c = kColumns - 1 - l, r = i;
            if (orientation == 2) r = l, c = i;
            if (orientation == 1) r = kRows - 1 - l, c = kColumns - 1 - i;
        };
        int target = 0;
        for (int l = 0; l < lines; ++l) {
            int n = 0;
            for (int i = 0; i < length; ++i) {
                int c, r, tc, tr;
                place(l, i, c, r);
                if (!at(c, r)) continue;
                place(target, n++, tc, tr);
                out.at(tc, tr) = at(c, r);
            }
            if (n) ++target;
        }
        *this = out;
    }
    // The 4-connected group of the cell.
    std::vector<int> group(int c, int r) const {
        std::vector<int> found, todo{r * kColumns + c};
        std::vector<bool> seen(cells.size(), false);
        seen[todo[0]] = true;
        while (!todo.empty()) {
            const int i = todo.back();
            todo.pop_back();
            found.push_back(i);
            const int cc = i % kColumns, rr = i / kColumns;
            const int next[4][2] = {{cc - 1, rr}, {cc + 1, rr}, {cc, rr - 1}, {cc, rr + 1}};
            for (auto& q : next) {
                if (q[0] < 0 || q[0] >= kColumns || q[1] < 0 || q[1] >= kRows) continue;
                const int j = q[1] * kColumns + q[0];
                if (!seen[j] && cells[j] == cells[i]) seen[j] = true, todo.push_back(j);
            }
        }
        return found;
    }
    // Some colour is down to one stone: the board can no longer be cleared.
    bool lost() const {
        int counts[7] = {};
        for (int v : cells) ++counts[v];
        for (int v = 1; v <= 6; ++v)
            if (counts[v] == 1) return true;
        return false;
    }
    bool empty() const {
        for (int v : cells)
            if (v) return false;
        return true;
    }
};

// A step of a solution: a tilt (28 left, 29 right) or the removal of the group at a cell.
struct Move {
    int key = 0;
    int column = 0, row = 0;
};

int turn(int orientation, int key) {
    static const int left[5] = {3, 3, 4, 2, 1}, right[5] = {3, 4, 3, 1, 2};
    return key == 28 ? left[orientation] : right[orientation];
}

Grid after(Grid g, const Move& m) {
    if (m.key) {
        g.orientation = turn(g.orientation, m.key);
    } else {
        for (int i : g.group(m.column, m.row)) g.cells[i] = 0;
    }
    g.settle();
    return g;
}

// Depth first, each position once, within a budget of positions.
bool solve(const Grid& g, bool tilted, std::vector<Move>& path, std::unordered_set<std::string>& seen, int& budget) {
    if (g.empty()) return true;
    if (g.lost() || --budget < 0) return false;
    std::string key(g.cells.begin(), g.cells.end());
    key += (char)g.orientation;
    if (!seen.insert(key).second) return false;
    std::vector<bool> done(g.cells.size(), false);
    std::vector<Move> moves;
    for (int i = 0; i < (int)g.cells.size(); ++i) {
        if (!g.cells[i] || done[i]) continue;
        const std::vector<int> members = g.group(i % kColumns, i / kColumns);
        for (int j : members) done[j] = true;
        if (members.size() >= 2) moves.push_back({0, i % kColumns, i / kColumns});
    }
    if (!tilted) moves.push_back({28, 0, 0}), moves.push_back({29, 0, 0});
    for (const Move& m : moves) {
        path.push_back(m);
        if (solve(after(g, m), m.key != 0, path, seen, budget)) return true;
        path.pop_back();
    }
    return false;
}

// The score of a solution: each removal of n stones gives n * n / 2 times the
// multiplier of the chain so far; the chain grows by n and a tilt ends it.
int scoreOf(Grid g, const std::vector<Move>& path) {
    int score = 0, chain = 0;
    for (const Move& m : path) {
        if (m.key) {
            chain = 0;
        } else {
            const int n = (int)g.group(m.column, m.row).size();
            const float multiplier = chain > 30 ? 3.0f : chain > 25 ? 2.5f : chain > 20 ? 2.0f : chain > 10 ? 1.5f : 1.0f;
            score += (int)((float)n * (float)n * 0.5f * multiplier);
            chain += n;
        }
        g = after(g, m);
    }
    return score;
}

// application/x-www-form-urlencoded, as the service reads it.
std::string formEncoded(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
            out += (char)c;
        } else if (c == ' ') {
            out += '+';
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string pythonMD5(const std::string& text) {
    testsupport::RunResult r = testsupport::run(
        {testsupport::kPython, "-c", "import hashlib,sys; print(hashlib.md5(sys.argv[1].encode()).hexdigest())", text});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out.substr(0, r.out.find('\n'));
}

class OnlineGame : public Game {
protected:
    // Stores the host and the online table, starts the game and waits for its menu.
    void start(const std::string& host, const std::vector<Row>& table, int difficulty = 1, const std::string& salt = "") {
        ASSERT_EQ(testsupport::run({testsupport::kPython, "-c", kWriteSettings, host, linesOf(table),
                                    std::to_string(difficulty), salt},
                                   "", {}, 30)
                      .exitCode,
                  0);
        std::vector<std::string> env = xenv();
        env.push_back("ALSOFT_DRIVERS=no-such-driver");   // silent
        game.reset(new Child({gameBinary()}, env, dir.file("game.log")));
        ASSERT_TRUE(game->started());
        testsupport::RunResult found = x({kXdotool, "search", "--sync", "--onlyvisible", "--name", "^Tumblorix$"}, 60);
        ASSERT_EQ(found.exitCode, 0) << log();
        g = parseGeometry(x({kXdotool, "getwindowgeometry", found.out.substr(0, found.out.find('\n'))}).out);
        ASSERT_TRUE(waitForScreen([&](const Screen& s) { return s.around(g.x + 480, g.y + 308).saturation() > 50; }))
            << "the menu is not drawn";
    }

    void click(int wx, int wy) {
        EXPECT_EQ(x({kXdotool, "mousemove", std::to_string(g.x + wx), std::to_string(g.y + wy)}).exitCode, 0);
        pause(150);
        EXPECT_EQ(x({kXdotool, "click", "1"}).exitCode, 0);
        pause(100);
        // The pointer leaves the window, so that nothing is drawn hovered.
        EXPECT_EQ(x({kXdotool, "mousemove", "1270", "790"}).exitCode, 0);
    }

    void pressHighscore() { click(480, 420); }

    void quit() {
        EXPECT_EQ(x({kXdotool, "key", "ctrl+q"}).exitCode, 0);
        EXPECT_EQ(game->wait(60), 0) << log();
    }

    std::string log() const { return testsupport::readFile(dir.file("game.log")); }
    bool logged(const std::string& line) const {
        const std::string text = log();
        return text.compare(0, line.size() + 1, line + "\n") == 0 || text.find("\n" + line + "\n") != std::string::npos;
    }

    // The pixels of a rectangle of the window, row after row.
    std::string area(const Screen& s, int left, int top, int width, int height) const {
        std::string bytes;
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x) {
                const Pixel p = s.at(g.x + x, g.y + y);
                bytes += {(char)p.r, (char)p.g, (char)p.b};
            }
        return bytes;
    }
    std::string table(const Screen& s) const { return area(s, kBoxLeft, kBoxTop, kBoxWidth, kBoxHeight); }
    // Text pixels (dark on the light box) in one label of row 0..9.
    int inked(const Screen& s, int row, int left, int width) const {
        int n = 0;
        for (int y = 0; y < kRowHeight; ++y)
            for (int x = 0; x < width; ++x)
                n += s.at(g.x + kBoxLeft + left + x, g.y + kBoxTop + kRowTop + row * kRowStep + y).brightness() < 400;
        return n;
    }

    // The highscore screen once it stands still: two looks in a row the same.
    Screen settledTable() {
        Screen previous, now;
        waitForScreen(
            [&](const Screen& s) {
                const bool same = !previous.data.empty() && table(s) == table(previous);
                previous = s;
                return same && inked(s, 0, kNameLeft, kNameWidth) > 0;
            },
            &now);
        return now;
    }

    // The Easy board as drawn; 0 for a cell without a stone.
    Grid read(const Screen& s, int orientation) const {
        Grid grid;
        grid.orientation = orientation;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) grid.at(c, r) = stoneColour(s.around(g.x + cellX(c), g.y + cellY(r)));
        return grid;
    }

    // Plays a solution with real input, each step once the screen shows the one before.
    void play(Grid grid, const std::vector<Move>& path) {
        for (size_t i = 0; i < path.size(); ++i) {
            const Move& m = path[i];
            SCOPED_TRACE("step " + std::to_string(i + 1) + (m.key ? " (a tilt)" : " (a removal)"));
            if (m.key) {
                EXPECT_EQ(x({kXdotool, "key", m.key == 28 ? "Left" : "Right"}).exitCode, 0);
            } else {
                click(cellX(m.column), cellY(m.row));   // selects
                click(cellX(m.column), cellY(m.row));   // removes
            }
            grid = after(grid, m);
            Screen last;
            ASSERT_TRUE(waitForScreen([&](const Screen& s) { return read(s, grid.orientation).cells == grid.cells; },
                                      &last))
                << "the board does not show what the rules give";
            pause(500);   // the last frames of the move
        }
    }

    std::unique_ptr<Child> game;
    Geometry g;
};

TEST_F(OnlineGame, DownloadsTheTopTenAndDrawsIt) {
    // A garbage answer: the stored list stays, drawn and stored, and the game works on.
    Screen reference;
    {
        SCOPED_TRACE("garbage answer");
        Service service(std::string("HTTP/1.0 200 OK\n\n\x01\xff\xfe garbage\r\n\x1b[2J", 34));
        start(service.host(), tableOf(kServiceList));
        pressHighscore();
        const std::vector<std::string> requests = service.waitForRequests(1);
        ASSERT_EQ(requests.size(), 1u) << log();
        EXPECT_EQ(requests[0], kListRequest);
        reference = settledTable();
        for (int row = 0; row < 10; ++row) {
            SCOPED_TRACE("row " + std::to_string(row + 1));
            EXPECT_GT(inked(reference, row, kScoreLeft, kScoreWidth), 0);   // a score, 0 included
            if (row < (int)kServiceList.size())
                EXPECT_GT(inked(reference, row, kNameLeft, kNameWidth), 20);
            else
                EXPECT_EQ(inked(reference, row, kNameLeft, kNameWidth), 0);
        }
        EXPECT_TRUE(logged("[Game] Online highscores: the downloaded list is no XML document; the table stays as it is"))
            << log();
        quit();
        EXPECT_EQ(storedTable(), linesOf(tableOf(kServiceList)));
    }

    // The service's list replaces ten stale rows: the same picture, and saved.
    {
        SCOPED_TRACE("the service's list");
        std::vector<Row> stale;
        for (int i = 0; i < 10; ++i) stale.push_back({"Stale " + std::to_string(i + 1), 900 - 10 * i});
        Service service("HTTP/1.0 200 OK\nContent-Type: text/xml\n\n" + listDocument(kServiceList));
        start(service.host(), stale);
        pressHighscore();
        const std::vector<std::string> requests = service.waitForRequests(1);
        ASSERT_EQ(requests.size(), 1u) << log();
        EXPECT_EQ(requests[0], kListRequest);
        Screen shown;
        EXPECT_TRUE(waitForScreen([&](const Screen& s) { return table(s) == table(reference); }, &shown))
            << "the online table is not drawn as the stored list is";
        for (int i = 0; i < 40 && storedTable() != linesOf(tableOf(kServiceList)); ++i) pause(250);
        EXPECT_EQ(storedTable(), linesOf(tableOf(kServiceList)));
        quit();
    }
}

TEST_F(OnlineGame, AWonGameIsSubmittedWithItsCheckValue) {
    // Easy boards are dealt until one can be cleared; it is then played to the end.
    const std::string salt =
        "whole-game-salt-0123456789-abcdefghijklmnopqrstuvwxyz-ABCDEFGHIJKLMNOPQRSTUVWXYZ-0123456789-abcdefghij-x";
    ASSERT_EQ(salt.size(), 104u);
    Service service("HTTP/1.0 500 Internal Server Error\n\n");
    Grid board;
    std::vector<Move> path;
    for (int attempt = 0; attempt < 12 && path.empty(); ++attempt) {
        start(service.host(), {}, 0, salt);
        click(480, 308);   // "newGame"
        Screen dealt;
        ASSERT_TRUE(waitForScreen(
            [&](const Screen& s) {
                const Grid seen = read(s, 3);
                for (int v : seen.cells)
                    if (!v) return false;
                return true;
            },
            &dealt))
            << "the Easy board is not dealt";
        pause(300);
        board = read(shot(), 3);
        std::unordered_set<std::string> seen;
        int budget = 200000;
        if (solve(board, false, path, seen, budget)) break;
        path.clear();
        quit();
    }
    ASSERT_FALSE(path.empty()) << "no board of twelve could be cleared";

    play(board, path);
    if (HasFatalFailure()) return;
    const int points = scoreOf(board, path);
    pause(500);
    click(480, 427);   // the entry panel's submit button; the stored name "Tester" stands
    const std::vector<std::string> requests = service.waitForRequests(1);
    ASSERT_EQ(requests.size(), 1u) << log();

    // The form in its order: the score is the points plus the time bonus of the game's time.
    const std::string& request = requests[0];
    const size_t timeAt = request.find("&time=");
    ASSERT_NE(timeAt, std::string::npos) << request;
    const int seconds = std::atoi(request.c_str() + timeAt + 6);
    const int score = points + (seconds < 300 ? (300 - seconds) * 5 : 0);
    core::CISystem* system = core::CISystem::getSystem();
    const std::string body = "name=Tester&score=" + std::to_string(score) + "&difficulty=0&time=" +
                             std::to_string(seconds) + "&uid=" + formEncoded(system->getDeviceIdentifier().asChar()) +
                             "&device=" + formEncoded(system->getDeviceModel().asChar()) +
                             "&system=" + formEncoded(system->getOperatingSystem().asChar()) +
                             "&hash=" + pythonMD5("Tester" + std::to_string(score) + salt);
    EXPECT_EQ(request, "POST /tumblorix.php?action=store HTTP/1.0\nHost: 127.0.0.1\n"
                       "Content-Type: application/x-www-form-urlencoded\nContent-Length: " +
                           std::to_string(body.size()) + "\n\n" + body + "\n\n");

    // "100": back on the menu, the game in the local top three.
    EXPECT_TRUE(waitForScreen([&](const Screen& s) { return s.around(g.x + 480, g.y + 308).saturation() > 50; }))
        << "the menu is not shown after the stored submission";
    quit();
    testsupport::RunResult local = testsupport::run(
        {testsupport::kPython, "-c",
         "import os, plistlib\n"
         "p = os.path.join(os.environ['XDG_CONFIG_HOME'], 'com.VarneboldStudios.Tumblorix.plist')\n"
         "r = plistlib.load(open(p, 'rb'))['offlineScore'][0]\n"
         "print('%s|%s' % (r['name'], r['score']))\n"},
        "", {}, 30);
    EXPECT_EQ(local.out, "Tester|" + std::to_string(score) + "\n") << local.err;
}

}  // namespace
