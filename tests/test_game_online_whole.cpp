// The whole game against a highscore service that the test runs on 127.0.0.1,
// its address written into the game's stored settings before the start. The
// game is its own process on a private Xvfb display, driven with xdotool.
// Pressing "highscore" sends the service's list request; a garbage answer
// leaves the stored list drawn, stored and the game working; the service's list
// is then drawn exactly as the same list is drawn from the settings, and saved.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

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
    "plistlib.dump({'difficulty': 1, 'username': 'Tester', 'highscoreHost': sys.argv[1],\n"
    "               'onlineScore': [{'name': n, 'score': int(s)} for n, s in rows]}, open(p, 'wb'))\n";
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
// with `storeAnswer`, and keeps each request it read.
class Service {
public:
    explicit Service(std::string listAnswer, std::string storeAnswer = "HTTP/1.0 200 OK\n\n100")
        : listAnswer(std::move(listAnswer)), storeAnswer(std::move(storeAnswer)) {}

    std::string host() const { return "127.0.0.1:" + std::to_string(server.port()); }

    // The requests once `n` have come (fewer when the patience ran out first).
    std::vector<std::string> waitForRequests(size_t n) {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait_for(hold, std::chrono::milliseconds(nettest::kPeerPatience),
                         [&] { return requests.size() >= n; });
        return requests;
    }

private:
    void serve(int& fd) {
        const std::string got = nettest::readHttpRequest(fd);
        nettest::sendAll(fd, got.compare(0, 5, "POST ") == 0 ? storeAnswer : listAnswer);
        std::lock_guard<std::mutex> hold(lock);
        requests.push_back(got);
        changed.notify_all();
    }

    const std::string listAnswer, storeAnswer;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> requests;
    nettest::LoopbackServer server{[this](int& fd) { serve(fd); }, 8};
};

std::string listDocument(const std::vector<Row>& list) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<highscores>\n";
    for (const Row& r : list)
        xml += "  <entry score=\"" + std::to_string(r.score) + "\">" + r.name + "</entry>\n";
    return xml + "</highscores>\n";
}

class OnlineGame : public Game {
protected:
    // Stores the host and the online table, starts the game and waits for its menu.
    void start(const std::string& host, const std::vector<Row>& table) {
        ASSERT_EQ(testsupport::run({testsupport::kPython, "-c", kWriteSettings, host, linesOf(table)}, "", {}, 30)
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
            bytes += s.data.substr(((size_t)(g.y + y) * s.width + g.x + left) * 3, (size_t)width * 3);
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

}  // namespace
