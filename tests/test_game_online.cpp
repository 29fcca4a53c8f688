// The online highscores against a highscore service on 127.0.0.1 run by the
// test: the host and salt settings, the check value (against Python's hashlib),
// the list download (12 entries, 3 among other nodes, status 500, no XML), the
// submission of a won game with its form and the board's answer (a slide to
// the main screen or the error text on the entry panel), and
// stopping downloads and submissions that are still running.
// ctest-labels: threads
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <condition_variable>
#include <string>
#include <thread>
#include <vector>

#include "UI.h"
#include "ciApplicationBase.h"
#include "ciSettings.h"
#include "highscoreThread.h"
#include "uiSlidePanel.h"
#include "test_net_server.h"
#include "test_ui_support.h"
#include "testSupport.h"
#include "uiGameBoard.h"

using namespace core;
using uitest::logDuring;
using uitest::s;
using uitest::t;

namespace {

// 104 characters, like the built-in one.
const std::string kTestSalt =
    "test-salt-0123456789-abcdefghijklmnopqrstuvwxyz-ABCDEFGHIJKLMNOPQRSTUVWXYZ-0123456789-abcdefghijklmno-xyz";

// Writes through a CISettings that lives only for this call; the tests then expect
// OnlineHighscores to see the new value on its very next call.
void store(const char* key, const std::string& value) {
    CISettings settings;
    settings.setValue(String(key), t(value));
}
// Removes the key itself, so that the next read finds no setting. Called before a test that needs
// the default and afterwards, so that no value leaks into the next test.
void forget(const char* key) {
    CISettings settings;
    settings.remove(String(key));
}

// Drains the main-thread queue, sleeping between drains, until `done` holds
// (or a generous bound passes, which fails the caller's expectation).
bool drainUntil(const std::function<bool()>& done) {
    // The condition is tested before each pass, so one that already holds costs no sleep. The
    // bound is 20000 passes of at least 2 ms, so about 40 seconds or more.
    for (int i = 0; i < 20000 && !done(); ++i) {
        CIApplicationBase::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A worker can make the condition true just after the last drain. This extra pass handles what
    // was queued in between, and the condition is then asked again for the result.
    CIApplicationBase::processEvents();
    return done();
}

// Python's MD5 of the UTF-8 bytes of `text`.
std::string pythonMD5(const std::string& text) {
    // The bytes travel as hex digits, so the command line stays plain ASCII whatever the locale;
    // the byte 0xC3 becomes "c3". An empty text gives an empty argument, which Python turns into
    // no bytes.
    std::string hex;
    const char* digits = "0123456789abcdef";
    // The unsigned type matters: as a signed char, a byte above 0x7F would be negative and index
    // before the digits.
    for (unsigned char c : text) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    testsupport::RunResult r = testsupport::run(
        {testsupport::kPython, "-c", "import hashlib,sys; print(hashlib.md5(bytes.fromhex(sys.argv[1])).hexdigest())",
         hex});
    // ASSERT_EQ cannot stand here because it returns without a value. After a failed run the
    // caller still gets whatever was printed, and its comparison goes on.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    while (!r.out.empty() && (r.out.back() == '\n' || r.out.back() == '\r')) r.out.pop_back();
    return r.out;
}

// One exchange of the highscore service: records the request, sends the answer,
// and either closes or (hold) keeps the connection until the client ends it.
struct Service {
    // Sent exactly as given, so it has to contain the status line, the header and the blank line
    // as well as the body.
    std::string answer;
    bool hold = false;

    std::string request;
    // Guards request and seen, which the serving side writes while the test waits for them or
    // reads them.
    std::mutex lock;
    std::condition_variable changed;
    bool seen = false;

    // Has to stay the last member: the lock, the condition and the flag are then constructed
    // before a connection can reach serve(), and the server is destroyed before they are. The
    // lambda holds this, so a Service must stay where it was made.
    nettest::LoopbackServer server{[this](int& fd) { serve(fd); }};

    explicit Service(std::string answer, bool hold = false) : answer(std::move(answer)), hold(hold) {}
    std::string host() const { return "127.0.0.1:" + std::to_string(server.port()); }

    void serve(int& fd) {
        std::string got = nettest::readHttpRequest(fd);
        {
            // This guard hides the flag of the same name inside the block. The block ends before
            // the answer is sent, so the lock is not held during network calls, and the test after
            // it reads the flag again.
            std::lock_guard<std::mutex> hold(lock);
            request = got;
            seen = true;
            changed.notify_all();
        }
        nettest::sendAll(fd, answer);
        // With the flag set the connection stays open until the client ends it, which keeps a
        // client with no answer blocked in its read.
        if (hold) nettest::readUntilClosed(fd);
    }
    // The predicate covers a request that came before the call as well as spurious wakeups. The
    // result is false when nothing arrived within kPeerPatience.
    bool waitForRequest() {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::milliseconds(nettest::kPeerPatience), [this] { return seen; });
    }
    // Joins the server first, so the exchange is over before the request is read. With hold set
    // this returns only once the client has closed, so the client has to be stopped before.
    std::string recorded() {
        server.join();
        std::lock_guard<std::mutex> hold(lock);
        return request;
    }
};

// Header lines end in a bare line feed, and the empty line separates them from the body. The tests
// expect the client to accept this form.
std::string ok(const std::string& body) { return "HTTP/1.0 200 OK\nContent-Type: text/xml\n\n" + body; }

// --- settings, check value, cleaning

TEST(OnlineSettings, HostSettingIsAHostWithAnOptionalPort) {
    // The port rows mark the range: 1 and 65535 pass, 0 and 65536 do not. The other refused rows
    // would bring a path, a query, a user part or a further header line into the request.
    struct Row {
        const char* host;
        bool valid;
    } table[] = {{"highscores.example.com", true}, {"127.0.0.1:8080", true}, {"a-b.c:65535", true},
                 {"h:1", true},                     {"", false},              {"h:", false},
                 {":80", false},                    {"h:0", false},           {"h:65536", false},
                 {"h:123456", false},               {"h:80:81", false},       {"h/evil", false},
                 {"h?x=1", false},                  {"h\r\nX-Injected: 1", false}, {"user@h", false},
                 {"h: 80", false}};
    for (const Row& r : table) EXPECT_EQ(OnlineHighscores::isValidHost(t(r.host)), r.valid) << r.host;

    forget(OnlineHighscores::kHostKey);
    EXPECT_EQ(s(OnlineHighscores::host()), OnlineHighscores::kDefaultHost);
    // Blanks around a stored host are trimmed before it is judged; the blank inside "h: 80" above
    // is refused.
    store(OnlineHighscores::kHostKey, " 127.0.0.1:4711 ");
    EXPECT_EQ(s(OnlineHighscores::host()), "127.0.0.1:4711");
    // A refused setting does not fall back to the default host but gives an empty one. The line
    // break in the value is logged as a space, so the message stays a single line.
    store(OnlineHighscores::kHostKey, "evil/path\nHost: x");
    String host;
    EXPECT_EQ(logDuring([&] { host = OnlineHighscores::host(); }),
              std::vector<std::string>{"[Game] Online highscores: the host setting \"evil/path Host: x\" is not a "
                                       "host name with an optional :port; nothing is sent"});
    EXPECT_TRUE(host.isEmpty());
    forget(OnlineHighscores::kHostKey);

    EXPECT_EQ(s(OnlineHighscores::listURL(t("h:81"))), "http://h:81/tumblorix.php?action=request&order=desc&count=10");
    EXPECT_EQ(s(OnlineHighscores::submitURL(t("h"))), "http://h/tumblorix.php?action=store");
}

TEST(OnlineSettings, SaltSettingOrTheBuiltInOne) {
    // Removed first, because a salt already stored would otherwise be taken for the built-in one.
    forget(OnlineHighscores::kSaltKey);
    const std::string builtIn = s(OnlineHighscores::salt());
    EXPECT_EQ(t(builtIn).getLength(), 104);
    store(OnlineHighscores::kSaltKey, "");
    EXPECT_EQ(s(OnlineHighscores::salt()), builtIn);
    store(OnlineHighscores::kSaltKey, kTestSalt);
    EXPECT_EQ(s(OnlineHighscores::salt()), kTestSalt);
    forget(OnlineHighscores::kSaltKey);
}

// The digest covers the name, the decimal score and the salt with nothing between them: "Alice"
// and 1234 give "Alice1234" followed by the salt. The row "a&b=c d" shows that the name goes in
// raw, not encoded for the form.
TEST(OnlineSettings, CheckValueIsPythonsMD5OfNameScoreAndSalt) {
    struct Row {
        const char* name;
        int score;
    } table[] = {{"Alice", 1234}, {"J\xC3\xB6rg Q", 0}, {"\xE6\x9D\xB1\xE4\xBA\xAC", 98765}, {"a&b=c d", 7},
                 {"", 42}};
    for (const Row& r : table)
        EXPECT_EQ(s(OnlineHighscores::checkValue(t(r.name), r.score, t(kTestSalt))),
                  pythonMD5(std::string(r.name) + std::to_string(r.score) + kTestSalt))
            << r.name;
}

// Each run of blanks and control characters becomes one space, and the ends are trimmed. Only the
// escape byte itself goes, so "[31m" stays as text. The limit counts the dots: 300 letters with
// limit 10 become seven letters and "...", while exactly ten characters stay whole.
TEST(OnlineSettings, TextFromTheNetworkIsCleanedAndBounded) {
    struct Row {
        std::string in;
        int limit;
        const char* out;
    } table[] = {
        {"wrong hash", 40, "wrong hash"},
        {"  \r\n\tline\r\nbreaks\x01 and\x1b[31m escapes \x7f ", 40, "line breaks and [31m escapes"},
        {"a\xC2\x85" "b\xE2\x80\xAE" "c", 40, "a b c"},      // NEL and a right-to-left override
        {std::string(300, 'x'), 10, "xxxxxxx..."},
        {"0123456789", 10, "0123456789"},
        {"0123456789a", 10, "0123456..."},
        {"", 10, ""},
    };
    for (const Row& r : table) EXPECT_EQ(s(OnlineHighscores::cleanText(t(r.in), r.limit)), r.out) << r.in;
}

// --- the list download

// The consumer of downloads: what each handed-over document lists.
struct ListReceiver {
    std::vector<std::vector<std::pair<std::string, int>>> lists;
    // The sender is the download thread itself, which makes the static_cast valid, and its
    // document is read during the call. An empty list is pushed too, so the size of lists counts
    // the hand-overs and not the entries.
    void received(CIBase* sender) {
        HighscoreThread* thread = static_cast<HighscoreThread*>(sender);
        std::vector<std::pair<std::string, int>> list;
        for (const OnlineHighscores::Entry& e : OnlineHighscores::readList(*thread->getHighscore()))
            list.emplace_back(s(e.name), e.score);
        lists.push_back(list);
    }
};

// Scores fall as the numbers rise, player1 with 999 and player2 with 998, so the entries are
// already in descending order.
std::string entries(int n) {
    std::string out;
    for (int i = 1; i <= n; ++i)
        out += "<entry score=\"" + std::to_string(1000 - i) + "\">player" + std::to_string(i) + "</entry>";
    return out;
}

TEST(OnlineList, DownloadsHandOverTheListOfA200Answer) {
    typedef std::vector<std::pair<std::string, int>> List;
    List twelve;
    // Twelve entries are sent but ten are expected, player1 with 999 to player10 with 990: reading
    // stops after ten.
    for (int i = 1; i <= 10; ++i) twelve.emplace_back("player" + std::to_string(i), 1000 - i);
    // A score that is no number or is absent reads as 0, and nodes other than entry are skipped.
    // Names are cleaned and cut to 15 characters without dots, as "Eve [31m-has-a-" shows. An
    // answer without a header counts as status 0, even though its body is a proper list.
    struct Row {
        const char* what;
        std::string answer;
        bool handedOver;
        List list;
        int status;
    } table[] = {
        {"12 entries", ok("<?xml version=\"1.0\"?>\n<list>" + entries(12) + "</list>"), true, twelve, 200},
        {"3 among other nodes",
         ok("<list>text<entry score=\"300\">Ann</entry><note score=\"9\">x</note><!-- c --><entry score=\"abc\">Bob"
            "</entry><entry> Cy &amp; D </entry></list>"),
         true, {{"Ann", 300}, {"Bob", 0}, {"Cy & D", 0}}, 200},
        {"names cleaned and cut", ok("<list><entry score=\" 5 \">Eve\x1b[31m-has-a-very-long-name</entry></list>"),
         true, {{"Eve [31m-has-a-", 5}}, 200},
        {"empty list", ok("<list/>"), true, {}, 200},
        {"status 500", "HTTP/1.0 500 Internal Server Error\n\n<list>" + entries(3) + "</list>", false, {}, 500},
        {"no XML", ok("not a list at all"), false, {}, 200},
        {"no header", "<list>" + entries(3) + "</list>", false, {}, 0},
    };
    for (const Row& r : table) {
        Service service(r.answer);
        ListReceiver receiver;
        // Declared after the service and the receiver, so it is destroyed before the two objects
        // it works with.
        HighscoreThread thread(&receiver, &ListReceiver::received, t(service.host()));
        std::vector<std::string> lines = logDuring([&] {
            // A failing ASSERT leaves only this lambda; the checks below it still run for the row.
            ASSERT_EQ(thread.start(), 0);
            // Draining comes before wait() because the list is handed over through the main-thread
            // queue, and in this test only this thread empties it.
            EXPECT_TRUE(drainUntil([&] { return !thread.isStarted(); })) << r.what;
            thread.wait();
        });
        EXPECT_EQ(service.recorded(), "GET /tumblorix.php?action=request&order=desc&count=10 HTTP/1.0\nHost: "
                                      "127.0.0.1\n\n")
            << r.what;
        EXPECT_EQ(thread.getStatus(), r.status) << r.what;
        // Has to be an ASSERT, since lists[0] is read below when a list was handed over.
        ASSERT_EQ(receiver.lists.size(), r.handedOver ? 1u : 0u) << r.what;
        if (r.handedOver) {
            EXPECT_EQ(receiver.lists[0], r.list) << r.what;
            EXPECT_EQ(lines, std::vector<std::string>{}) << r.what;
        } else {
            const std::string expected =
                r.status == 200 ? "[Game] Online highscores: the downloaded list is no XML document; the table stays "
                                  "as it is"
                                : "[Game] Online highscores: the list download failed (status " +
                                      std::to_string(r.status) + "); the table stays as it is";
            // Only the last line is compared, so other messages may come before it.
            ASSERT_FALSE(lines.empty()) << r.what;
            EXPECT_EQ(lines.back(), expected) << r.what;
        }
    }
}

TEST(OnlineList, RefusedConnectionHandsNothingOver) {
    ListReceiver receiver;
    // Nothing listens on this port, so the connection is refused and no status is ever read; the
    // failure is reported as status 0, in exactly one log line.
    HighscoreThread thread(&receiver, &ListReceiver::received, t("127.0.0.1:" + std::to_string(nettest::closedPort())));
    std::vector<std::string> lines = logDuring([&] {
        ASSERT_EQ(thread.start(), 0);
        EXPECT_TRUE(drainUntil([&] { return !thread.isStarted(); }));
        thread.wait();
    });
    EXPECT_EQ(lines, std::vector<std::string>{
                         "[Game] Online highscores: the list download failed (status 0); the table stays as it is"});
    EXPECT_TRUE(receiver.lists.empty());
}

// --- submissions from the board

// The main and game screens; the board with its entry panel on the game screen.
const char* const kEntrySkin =
    "<skin><slidePanel name=\"slideMain\"/><slidePanel name=\"slideGame\">"
    "<panel class=\"gameBoard\" name=\"gameBoard\" left=\"0\" top=\"0\" width=\"200\" height=\"100\" "
    "stonearea=\"0,0,120,70\"><panel name=\"scoreInput\"><label name=\"scoreInputName\"/>"
    "<label name=\"scoreInputSubmit\" caption=\"Submit\"/><label name=\"scoreInputScore\" caption=\"Score\"/>"
    "</panel></panel></slidePanel></skin>";

// Gives each test a board built from kEntrySkin, with the game screen current and the test salt
// stored. A test sets the host itself, since its port is known only once its service runs.
class Submitting : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp runs for each test but the class registration is made once per process, hence the
        // static flag.
        static bool registered = false;
        if (!registered) {
            UI::registerUIClass(t("panel"), t("gameBoard"), &TumblorixGameBoard::constructor);
            registered = true;
        }
        TumblorixGameBoard::locale.setString(t("SubmitError"), t("Submission failed"));
        TumblorixGameBoard::locale.setString(t("BackToMainmenu"), t("Back to the menu"));
        // The ASSERT inside the lambda cannot end SetUp; if the build fails, the check on board
        // below does that.
        logDuring([&] { ASSERT_TRUE(UI::buildUIFromText(nullptr, t(kEntrySkin))); });
        board = dynamic_cast<TumblorixGameBoard*>(UI::findUI(t("gameBoard"), true));
        ASSERT_NE(board, nullptr);
        mainScreen = UISlidePanel::getSlidePanel(t("slideMain"));
        gameScreen = UISlidePanel::getSlidePanel(t("slideGame"));
        ASSERT_NE(mainScreen, nullptr);
        ASSERT_NE(gameScreen, nullptr);
        // Makes the game screen the current one, so that a slide to the main screen can be told
        // from staying put.
        gameScreen->activate();
        store(OnlineHighscores::kSaltKey, kTestSalt);
    }
    void TearDown() override {
        // Goes first, because deleting the board also stops a submission that a failed test left
        // running. After a test that has already destroyed the tree this is a second call.
        UI::destroyAll();
        forget(OnlineHighscores::kHostKey);
        forget(OnlineHighscores::kSaltKey);
    }
    // Gives null for a name that is missing or is no UICaption. The callers use the result
    // unchecked, so the names have to match kEntrySkin.
    UICaption* label(const char* name) { return dynamic_cast<UICaption*>(UI::findUI(t(name), true)); }

    // Frames of the slide panels at time factor 1 until no slide runs.
    void finishSlide() {
        // The loop needs a fixed time factor to move the panels, and its bound of 100 frames keeps
        // a slide that never ends from hanging the test.
        UIBase::setTimeFactor(1.0);
        for (int i = 0; i < 100 && UISlidePanel::isSliding(); ++i) UISlidePanel::update();
    }

    TumblorixGameBoard* board = nullptr;
    UISlidePanel* mainScreen = nullptr;
    UISlidePanel* gameScreen = nullptr;
};

TEST_F(Submitting, AnswersDecideBetweenTheMainScreenAndTheErrorText) {
    // After cleaning, the escape byte is gone and the line break is one space. The long tail is
    // cut so that the text ends in three dots and fits the entry panel's label.
    const std::string noisy = "\x1b[2Jwrong\r\nhash " + std::string(300, 'x');
    // Only a body of exactly "100" counts as stored. "100" with a line feed fails, although the
    // cleaned text in the message then looks the same.
    struct Row {
        const char* what;
        std::string answer;  // empty: nothing listens
        TumblorixGameBoard::Submission outcome;
        const char* score;
        const char* submit;
    } table[] = {
        {"stored", ok("100"), TumblorixGameBoard::Submission::Stored, "Score", "Submit"},
        {"empty body", ok(""), TumblorixGameBoard::Submission::Failed, "Submission failed ()", "Back to the menu"},
        {"not exactly 100", ok("100\n"), TumblorixGameBoard::Submission::Failed, "Submission failed (100)",
         "Back to the menu"},
        {"noise", ok(noisy), TumblorixGameBoard::Submission::Failed,
         "Submission failed ([2Jwrong hash xxxxxxxxxxxxxxxxxxxxxxx...)", "Back to the menu"},
        {"no connection", "", TumblorixGameBoard::Submission::Failed, "Submission failed ()", "Back to the menu"},
    };
    for (const Row& r : table) {
        // One board serves all the rows, and a failed row leaves its error text, button caption
        // and colour behind, so they are put back first.
        label("scoreInputScore")->setCaption(t("Score"));
        label("scoreInputScore")->setFontColor(CIColor4f::black);
        label("scoreInputSubmit")->setCaption(t("Submit"));
        std::unique_ptr<Service> service(r.answer.empty() ? nullptr : new Service(r.answer));
        // Without a service the host points at a port where nothing listens, which gives the
        // failed connection.
        store(OnlineHighscores::kHostKey,
              service ? service->host() : "127.0.0.1:" + std::to_string(nettest::closedPort()));
        logDuring([&] {
            ASSERT_TRUE(board->submitOnline(1500, t("Player")));
            // Holds however quick the worker is, because the answer takes effect only when this
            // thread drains the queue, which happens further down.
            EXPECT_TRUE(board->isSubmitting());
            EXPECT_FALSE(board->submitOnline(1500, t("Player"))) << "a second one while the first is pending";
            EXPECT_TRUE(drainUntil([&] { return !board->isSubmitting(); })) << r.what;
        });
        EXPECT_EQ(board->getSubmission(), r.outcome) << r.what;
        const bool stored = r.outcome == TumblorixGameBoard::Submission::Stored;
        // Looked at before any frame runs, while the slide is still under way. A failure must not
        // have started one, so the target is then null.
        EXPECT_EQ(UISlidePanel::getTargetSlidePanel(), stored ? mainScreen : nullptr) << r.what;
        if (stored) {
            EXPECT_EQ(UISlidePanel::getSlideDirection(), 1) << "slides left";
        }
        finishSlide();
        EXPECT_EQ(UISlidePanel::getCurrentSlidePanel(), stored ? mainScreen : gameScreen) << r.what;
        // Returns to the game screen for the next row, since a stored result has moved to the main
        // screen.
        gameScreen->activate();
        EXPECT_EQ(s(label("scoreInputScore")->getCaption()), r.score) << r.what;
        EXPECT_EQ(s(label("scoreInputSubmit")->getCaption()), r.submit) << r.what;
        const bool failed = r.outcome == TumblorixGameBoard::Submission::Failed;
        // Compares the red part of the colour: 0 for the black set above, 1 once the error text is
        // shown.
        EXPECT_EQ(label("scoreInputScore")->getFontColor()[0], failed ? 1.0f : 0.0f) << r.what;
        if (service) {
            // Shows that the refused second submission did not open a connection of its own.
            EXPECT_EQ(service->server.accepted(), 1) << r.what;
        }
    }
}

// The form as the service receives it: fields in order, the values as the
// board stood when the submission was made, the check value, and no salt.
TEST_F(Submitting, TheFormCarriesTheGameAsItStoodAndTheCheckValue) {
    Service service(ok("100"));
    store(OnlineHighscores::kHostKey, service.host());
    board->setDifficulty(2);
    // The time field holds whole seconds, so 42.5 seconds are sent as 42. The half second is room
    // for delay: up to 499 ms more still give 42.
    board->setStartTime(CISystem::getSystem()->getMilliseconds() - 42500);
    const std::string name = "J\xC3\xB6rg & Co";
    // Made directly and not through submitOnline(), so the board does not count it as its own and
    // its submission state stays None.
    SubmitThread thread(board, 4321, t(name));
    board->setDifficulty(0);  // after the thread was made: not sent
    std::string out, err;
    std::vector<std::string> lines = logDuring([&] {
        // Standard output and standard error are caught separately from the log lines, so that all
        // three can be searched for the salt below.
        testsupport::Captured captured = testsupport::captureOutput([&] {
            ASSERT_EQ(thread.start(), 0);
            EXPECT_TRUE(drainUntil([&] { return !thread.isStarted(); }));
            thread.wait();
        });
        out = captured.out;
        err = captured.err;
    });
    EXPECT_TRUE(thread.isOkay());
    EXPECT_EQ(s(thread.getCode()), "100");
    EXPECT_EQ(board->getSubmission(), TumblorixGameBoard::Submission::None) << "not the board's own submission";

    const std::string request = service.recorded();
    // The first empty line ends the header. One of its two line feeds stays with the header part,
    // so the search for the end of the request line finds one.
    const size_t bodyStart = request.find("\n\n");
    ASSERT_NE(bodyStart, std::string::npos);
    const std::string header = request.substr(0, bodyStart + 1);
    std::string body = request.substr(bodyStart + 2);
    ASSERT_GE(body.size(), 2u);
    // Two line feeds follow the form data. They are checked and then cut off, or they would become
    // part of the last value.
    EXPECT_EQ(body.substr(body.size() - 2), "\n\n");
    body.resize(body.size() - 2);
    EXPECT_EQ(header.substr(0, header.find('\n')), "POST /tumblorix.php?action=store HTTP/1.0");

    std::vector<std::pair<std::string, std::string>> fields;
    size_t at = 0;
    // With <= an empty field after a closing & is recorded too instead of being lost. For "a=1&b"
    // the first round gives a and 1, the second b and an empty value; then at is 6, past the size
    // of 5, and the loop ends.
    while (at <= body.size()) {
        size_t end = body.find('&', at);
        if (end == std::string::npos) end = body.size();
        const std::string pair = body.substr(at, end - at);
        const size_t eq = pair.find('=');
        fields.emplace_back(pair.substr(0, eq), eq == std::string::npos ? "" : pair.substr(eq + 1));
        at = end + 1;
    }
    std::vector<std::string> names;
    for (const auto& f : fields) names.push_back(f.first);
    // The order is checked on the vector, because the map made next sorts by name and would drop a
    // repeated field.
    EXPECT_EQ(names, (std::vector<std::string>{"name", "score", "difficulty", "time", "uid", "device", "system",
                                               "hash"}));
    std::map<std::string, std::string> value(fields.begin(), fields.end());
    // Values are compared as they were sent: a space as +, the & as %26, and the letter ö as its
    // two UTF-8 bytes.
    EXPECT_EQ(value["name"], "J%C3%B6rg+%26+Co");
    EXPECT_EQ(value["score"], "4321");
    EXPECT_EQ(value["difficulty"], "2");
    EXPECT_EQ(value["time"], "42");
    EXPECT_FALSE(value["uid"].empty());
    // The hash is taken over the raw name, not over the encoded form compared above.
    EXPECT_EQ(value["hash"], pythonMD5(name + "4321" + kTestSalt));

    // The salt is never sent, logged or printed.
    EXPECT_EQ(request.find(kTestSalt), std::string::npos);
    // The test salt consists of letters, digits and hyphens, which form encoding leaves alone, so
    // a plain search would find it in the body as well.
    EXPECT_EQ(request.find("salt"), std::string::npos);
    for (const std::string& line : lines) EXPECT_EQ(line.find(kTestSalt), std::string::npos) << line;
    EXPECT_EQ(out.find(kTestSalt), std::string::npos);
    EXPECT_EQ(err.find(kTestSalt), std::string::npos);
}

// --- stopping what still runs (quitting the game)

TEST(OnlineStop, ADownloadWaitingForItsAnswerStopsWhenItsOwnerGoes) {
    Service service(std::string(), true);   // reads the request, never answers
    ListReceiver receiver;
    {
        HighscoreWorkers workers;
        // Ownership passes to workers with add(); the test itself never deletes the thread.
        HighscoreThread* thread = new HighscoreThread(&receiver, &ListReceiver::received, t(service.host()));
        workers.add(thread);
        ASSERT_EQ(thread->start(), 0);
        // Makes sure the request is out and the worker is waiting for its answer when the scope
        // ends; otherwise it might be stopped while still connecting.
        ASSERT_TRUE(service.waitForRequest());
        EXPECT_EQ(workers.running(), 1);
    }   // stops the worker in its read and joins it
    service.recorded();   // the server saw the connection end
    // A hand-over left in the queue would run now and show up in the receiver.
    CIApplicationBase::processEvents();
    EXPECT_TRUE(receiver.lists.empty());
}

TEST(OnlineStop, ADownloadStillConnectingStopsWhenItsOwnerGoes) {
    // No request can be waited for here, so the scope ends right after start() and the worker is
    // stopped at whatever point it has reached in connecting.
    nettest::StalledListener stalled;
    ListReceiver receiver;
    {
        HighscoreWorkers workers;
        HighscoreThread* thread =
            new HighscoreThread(&receiver, &ListReceiver::received, t("127.0.0.1:" + std::to_string(stalled.port())));
        workers.add(thread);
        ASSERT_EQ(thread->start(), 0);
    }
    CIApplicationBase::processEvents();
    EXPECT_TRUE(receiver.lists.empty());
}

TEST_F(Submitting, ASubmissionWaitingForTheMainThreadStopsWhenTheBoardGoes) {
    Service service(ok("100"));
    store(OnlineHighscores::kHostKey, service.host());
    ASSERT_TRUE(board->submitOnline(10, t("Player")));
    // The worker has its answer and waits for the main thread, which does not drain.
    for (int i = 0; i < 20000 && CIApplicationBase::eventQueue.getPendingCount() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The loop above only sleeps and does not drain, so the finished submission stays queued. If
    // its bound runs out first, this check fails.
    ASSERT_EQ(CIApplicationBase::eventQueue.getPendingCount(), 1);
    UI::destroyAll();   // deletes the board: its submission is stopped and joined
    // The pointer would dangle from here on.
    board = nullptr;
    EXPECT_EQ(CIApplicationBase::eventQueue.getPendingCount(), 0) << "the hand-off was withdrawn";
    CIApplicationBase::processEvents();   // nothing runs on the deleted board
}

TEST(OnlineStop, FinishedThreadsAreReapedOnlyAfterTheirBodyReturned) {
    // The first service answers with an empty list; the second holds its connection without
    // answering, so one worker ends and the other keeps running.
    Service first(ok("<list/>")), second(std::string(), true);
    ListReceiver receiver;
    HighscoreWorkers workers;
    HighscoreThread* done = new HighscoreThread(&receiver, &ListReceiver::received, t(first.host()));
    HighscoreThread* waiting = new HighscoreThread(&receiver, &ListReceiver::received, t(second.host()));
    workers.add(done);
    workers.add(waiting);
    workers.add(done);   // once only
    EXPECT_EQ(workers.count(), 2);
    ASSERT_EQ(done->start(), 0);
    ASSERT_EQ(waiting->start(), 0);
    ASSERT_TRUE(drainUntil([&] { return !done->isStarted(); }));
    // With one worker ended and the other known to be in its read, reap() meets both cases at
    // once. The pointer done must not be used after it.
    ASSERT_TRUE(second.waitForRequest());
    workers.reap();
    EXPECT_EQ(workers.count(), 1);
    EXPECT_TRUE(workers.contains(waiting));
    // An empty list still counts as one hand-over; the waiting download has delivered nothing.
    EXPECT_EQ(receiver.lists.size(), 1u);
    // Unlike reap(), this also ends the worker that is still waiting for its answer, and leaves
    // the set empty.
    workers.stopAll();
    EXPECT_EQ(workers.count(), 0);
}

}  // namespace
