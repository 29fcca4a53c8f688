// ctest-labels: threads
// The log: console routing and bytes, escaping of outside text, per-thread chains.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ciLog.h"
#include "testSupport.h"
#include "testWatchdog.h"

using core::CILog;
using core::String;

namespace {

// Checks the log from three sides: the bytes that reach captured stdout and stderr, the calls that
// reach registered targets, and the output of a child process that exits with lines still open.
// Pieces streamed into a log gather into one pending line per thread, and endl hands that line to
// each target as a print call followed by a newLine call. Tests of the default log wrap their
// writes in captureOutput, while the others build a local CILog and attach a RecordingLogger. The
// constant below exists only for its initializer, which installs the watchdog during static
// initialization, outside any single test.
const bool watchdog = testsupport::HangWatchdog::install(120);

// A target that keeps what it receives.
class RecordingLogger : public core::CILogger {
public:
    struct Entry {
        int level;
        std::string text;   // UTF-8; "<nl>" for newLine
    };
    void print(CILog::VerboseLevel level, String text) override {
        std::lock_guard<std::mutex> lock(mutex);
        entries.push_back({int(level), std::string(text.asUTF8().get())});
    }
    void newLine(CILog::VerboseLevel level) override {
        std::lock_guard<std::mutex> lock(mutex);
        entries.push_back({int(level), "<nl>"});
    }
    std::mutex mutex;
    std::vector<Entry> entries;
};

// getline drops the newline, so "a\nb\n" gives two strings and no empty third one. A last line
// without its newline would look the same as a finished one.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

}  // namespace

TEST(Log, ConsoleRoutesLevelsToTheirStreamsAndKeepsTheLevel) {
    CILog* log = CILog::getDefaultLog();
    EXPECT_EQ(log, CILog::getDefaultLog());
    auto captured = testsupport::captureOutput([log] {
        log->error() << "x" << 5 << CILog::endl;
        *log << "still error" << CILog::endl;  // no new level call
        // 0.1f has no exact binary form, and the expected text spells out the full decimal value
        // of the nearest float. Nothing may be cut to a fixed number of digits.
        log->info() << 2.5f << " " << 0.1f << CILog::endl;
        log->warning() << "w" << CILog::endl;
        log->debug() << "d" << 3.0 << CILog::endl;
        // Streaming a level into a chain writes its "[Error] " prefix as text but does not reroute
        // the line, which still goes to stdout because info() chose the level.
        log->info() << CILog::Error << "prefix at info" << CILog::endl;
    });
    EXPECT_EQ(captured.err, "x5\nstill error\nw\n");
    EXPECT_EQ(captured.out,
              "2.5 0.100000001490116119384765625\nd3.0\n[Error] prefix at info\n");
}

TEST(Log, WritesUtf8NotLowBytes) {
    CILog* log = CILog::getDefaultLog();
    auto captured = testsupport::captureOutput([log] {
        // The euro sign is U+20AC, so writing only the low byte of each character would lose it. A
        // lone char is taken as a code point: 0xE9 comes out as the two UTF-8 bytes of é.
        log->info() << String("Menü €") << " " << "Привет 😀" << ' ' << char(0xE9) << CILog::endl;
    });
    EXPECT_EQ(captured.out, "Menü € Привет 😀 é\n");
}

// Outside text must not forge lines or terminal sequences: one chain, one line.
TEST(Log, EscapesControlCharactersInWrittenText) {
    struct Case {
        std::string in;
        std::string out;
        bool viaString;  // String decodes malformed bytes by its own rules
    };
    const Case cases[] = {
        {"ok\n[Error] forged", "ok\\n[Error] forged", true},
        {"a\r\nb", "a\\r\\nb", true},
        {"tab\tkept", "tab\tkept", true},
        {"\x1b[2J\x7f", "\\x1B[2J\\x7F", true},
        {"bad \xff\xc3 utf8", "bad \\xFF\\xC3 utf8", false},
        {"overlong \xc0\xaf", "overlong \\xC0\\xAF", false},
        {"next line \xc2\x85 sep \xe2\x80\xa8", "next line \\u0085 sep \\u2028", true},
        {"back\\slash", "back\\slash", true},
    };
    CILog* log = CILog::getDefaultLog();
    for (const Case& c : cases) {
        // Each case gets its own capture, so stdout must be exactly empty when the String variant
        // is left out.
        auto captured = testsupport::captureOutput([&] {
            log->error() << "[Net] answer: " << c.in.c_str() << CILog::endl;
            if (c.viaString) log->info() << String(c.in.c_str()) << CILog::endl;
        });
        EXPECT_EQ(captured.err, "[Net] answer: " + c.out + "\n") << c.out;
        EXPECT_EQ(captured.out, c.viaString ? c.out + "\n" : "") << c.out;
    }
    // A byte written alone is escaped too, and the console target escapes direct prints.
    auto captured = testsupport::captureOutput([log] {
        log->info() << '\n' << char(0) << CILog::endl;
        core::CIConsoleLogger console;
        console.print(CILog::Info, String("x\ny"));
        console.newLine(CILog::Info);
        // A zero character inside a text neither ends it nor hides what follows.
        log->info() << String("a\0\n[Error] b", 12) << CILog::endl;
        // The length is passed because a plain C string would end at the zero byte, leaving only
        // "c".
        console.print(CILog::Info, String("c\0d", 3));
        console.newLine(CILog::Info);
    });
    EXPECT_EQ(captured.out, "\\n\\x00\nx\\ny\na\\x00\\n[Error] b\nc\\x00d\n");
}

TEST(Log, NumbersInDecimalAndDefaultFloatRendering) {
    CILog log;
    RecordingLogger target;
    log.addLogger(&target);
    // The text expected for LONG_MIN is the 64-bit value, so this holds only where long has 64
    // bits. Whole floats keep a decimal part: 3.0f gives "3.0", while the int 0 gives "0".
    log.info() << (short)-7 << '|' << (unsigned short)65535 << '|' << INT_MIN << '|' << UINT_MAX << '|'
               << LONG_MIN << '|' << ULLONG_MAX << '|' << 0 << '|' << -0.25 << '|' << 3.0f
               << CILog::endl;
    // Two entries for fifteen streamed values show that the pieces are joined before a target sees
    // them.
    ASSERT_EQ(target.entries.size(), 2u);
    EXPECT_EQ(target.entries[0].text,
              "-7|65535|-2147483648|4294967295|-9223372036854775808|18446744073709551615|0|-0.25|3.0");
}

TEST(Log, TargetsReceiveWholeLinesWithTheChainsLevel) {
    CILog log;
    EXPECT_EQ(log.getNumLoggers(), 0);
    // No targets: everything is accepted, nothing is written.
    auto quiet = testsupport::captureOutput([&log] {
        log.error() << "nothing" << 1 << 2.0 << CILog::endl;
        log << (CILog::SpecialChars)7 << CILog::Debug << CILog::endl;
    });
    EXPECT_EQ(quiet.out + quiet.err, "");

    // Both targets live on the stack and the log gets only their addresses, so ownership stays
    // with the test.
    RecordingLogger a, b;
    log.addLogger(&a);
    log.addLogger(&b);
    ASSERT_EQ(log.getNumLoggers(), 2);
    EXPECT_EQ(log.getLogger(1), &b);

    log.warning() << "pieces " << 1 << " and " << 2 << CILog::endl;
    // An unfinished chain keeps its level when the next chain starts.
    log.error() << "unfinished";
    log.info() << "next" << CILog::endl;
    log << (CILog::SpecialChars)3;  // not endl: nothing

    for (RecordingLogger* target : {&a, &b}) {
        // Two entries come from the warning, one from "unfinished" and two from "next". The
        // abandoned chain is printed under its own Error level but gets no "<nl>", unlike a line
        // left open when a thread exits.
        ASSERT_EQ(target->entries.size(), 5u);
        EXPECT_EQ(target->entries[0].level, CILog::Warning);
        EXPECT_EQ(target->entries[0].text, "pieces 1 and 2");
        EXPECT_EQ(target->entries[1].text, "<nl>");
        EXPECT_EQ(target->entries[2].level, CILog::Error);
        EXPECT_EQ(target->entries[2].text, "unfinished");
        EXPECT_EQ(target->entries[3].level, CILog::Info);
        EXPECT_EQ(target->entries[3].text, "next");
        EXPECT_EQ(target->entries[4].level, CILog::Info);
        EXPECT_EQ(target->entries[4].text, "<nl>");
    }
}

TEST(Log, LevelAndPendingLineBelongToTheThread) {
    CILog log;
    RecordingLogger target;
    log.addLogger(&target);
    // Without endl this text stays pending for the main thread, and the worker's lines below must
    // neither pick it up nor push it out.
    log.error() << "main half, ";
    int workerSaw = -1;
    std::thread worker([&] {
        workerSaw = log.getVerboseLevel();
        log.debug() << "worker line" << CILog::endl;
        log.warning() << "never ended";  // delivered as a line when the thread exits
    });
    // The join has to come before the reads of entries, and it also fixes their order: the
    // worker's open line is delivered as its thread ends, so entries 0 to 3 are the worker's and 4
    // and 5 are the main thread's.
    worker.join();
    EXPECT_EQ(workerSaw, CILog::Info);
    EXPECT_EQ(log.getVerboseLevel(), CILog::Error);
    // There is no level call here, so the text continues the line begun above and goes out under
    // the Error level this thread still holds.
    log << "main end" << CILog::endl;

    ASSERT_EQ(target.entries.size(), 6u);
    EXPECT_EQ(target.entries[0].text, "worker line");
    EXPECT_EQ(target.entries[0].level, CILog::Debug);
    EXPECT_EQ(target.entries[2].text, "never ended");
    EXPECT_EQ(target.entries[2].level, CILog::Warning);
    EXPECT_EQ(target.entries[3].text, "<nl>");
    EXPECT_EQ(target.entries[4].text, "main half, main end");
    EXPECT_EQ(target.entries[4].level, CILog::Error);
}

TEST(Log, LinesFromManyThreadsStayWholeOnTheConsole) {
    const int kThreads = 8, kLines = 200;
    CILog* log = CILog::getDefaultLog();
    auto captured = testsupport::captureOutput([&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // The capture is by value because the loop goes on changing t while the threads run.
            threads.emplace_back([=] {
                for (int i = 0; i < kLines; ++i) {
                    // The level call is a statement of its own; it stays in force for this thread,
                    // so the chain below goes to stderr for odd t and to stdout for even t.
                    if (t % 2) log->error();
                    else log->info();
                    *log << "[T" << t << "] line " << i << " of " << kLines << " end" << CILog::endl;
                }
            });
        }
        for (auto& thread : threads) thread.join();
    });
    // Threads interleave freely, so lines are compared as sets without regard to order. A torn or
    // merged line would show up as an unknown element, and the size checks catch repeats that a
    // set would hide: four threads with 200 lines each make 800 per stream.
    std::set<std::string> expectedOut, expectedErr;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kLines; ++i) {
            std::string line = "[T" + std::to_string(t) + "] line " + std::to_string(i) + " of " +
                               std::to_string(kLines) + " end";
            (t % 2 ? expectedErr : expectedOut).insert(line);
        }
    auto outLines = splitLines(captured.out), errLines = splitLines(captured.err);
    EXPECT_EQ(outLines.size(), expectedOut.size());
    EXPECT_EQ(errLines.size(), expectedErr.size());
    EXPECT_EQ(std::set<std::string>(outLines.begin(), outLines.end()), expectedOut);
    EXPECT_EQ(std::set<std::string>(errLines.begin(), errLines.end()), expectedErr);
}

namespace {
// Logs from a static destructor, after the main thread's own state is gone.
struct LogsAtExit {
    // Stays false in an ordinary run, so the destructor prints only in the child, where ExitPaths
    // sets it.
    bool armed = false;
    ~LogsAtExit() {
        if (armed) CILog::getDefaultLog()->error() << "bye from exit" << CILog::endl;
    }
} logsAtExit;
}  // namespace

// Runs only in the child process started below.
TEST(LogChild, ExitPaths) {
    // An ordinary run of the whole binary reaches this test too and reports it as skipped.
    if (!std::getenv("LOG_CHILD")) GTEST_SKIP();
    logsAtExit.armed = true;
    std::thread([] { CILog::getDefaultLog()->warning() << "worker left unfinished"; }).join();
    // Nothing ends this line before the test returns, so it can only come out when the main
    // thread's own state is torn down at exit.
    CILog::getDefaultLog()->info() << "main left unfinished";
}

TEST(Log, UnfinishedLinesAndExitTimeLinesReachTheConsole) {
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The filter selects only the child test, so the child cannot start children of its own, and
    // the variable keeps that test from skipping.
    auto result = testsupport::run({self, "--gtest_filter=LogChild.ExitPaths"}, "", {"LOG_CHILD=1"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // A skipped test also exits with 0, so these searches are what prove that the child logged.
    // They look for substrings because gtest writes its report to stdout as well, and the newline
    // in each one shows that the open line was ended.
    EXPECT_NE(result.err.find("worker left unfinished\n"), std::string::npos) << result.err;
    EXPECT_NE(result.out.find("main left unfinished\n"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("bye from exit\n"), std::string::npos) << result.err;
}

namespace {
// A target that itself writes to the log it serves and asks for its targets:
// once per line it receives, or for every line (`always`).
class ChattyLogger : public RecordingLogger {
public:
    explicit ChattyLogger(CILog* log, bool always) : log(log), always(always) {}
    void print(CILog::VerboseLevel level, String text) override {
        // Recording comes first, and the base method releases its mutex on return, so a delivery
        // started from within this call could lock it again.
        RecordingLogger::print(level, text);
        // This enters the log while the log is calling its target; a log holding a plain mutex
        // around that call would hang here.
        targetsSeen = log->getNumLoggers();
        if (always || !spoke) {
            // Set before the write so that a nested delivery would find it true. It is never
            // reset, so without always this target speaks once in its life.
            spoke = true;
            log->warning() << "from the target " << targetsSeen << CILog::endl;
        }
    }
    CILog* log;
    bool always;
    bool spoke = false;
    int targetsSeen = -1;
};
}  // namespace

TEST(Log, ATargetThatLogsGetsItsLineAfterTheOneItReceives) {
    struct Case {
        bool always;
        std::vector<std::string> texts;
    };
    // A line written while targets run is delivered after the current line; lines
    // that such a line makes are dropped, so a target that logs cannot loop.
    const Case cases[] = {
        {false, {"outer", "<nl>", "from the target 2", "<nl>", "second", "<nl>"}},
        {true, {"outer", "<nl>", "from the target 2", "<nl>", "second", "<nl>", "from the target 2", "<nl>"}},
    };
    for (const Case& c : cases) {
        CILog log;
        ChattyLogger chatty(&log, c.always);
        RecordingLogger plain;
        log.addLogger(&chatty);
        log.addLogger(&plain);
        log.info() << "outer" << CILog::endl;
        log << "second" << CILog::endl;  // no level call: still the caller's Info
        // The cast gives both list elements the same pointer type, which the braced list needs.
        // The plain target must show the same order as the chatty one, although it is served
        // second.
        for (RecordingLogger* target : {static_cast<RecordingLogger*>(&chatty), &plain}) {
            std::vector<std::string> texts;
            for (const auto& entry : target->entries) texts.push_back(entry.text);
            EXPECT_EQ(texts, c.texts) << c.always;
            // Stops here on a short list, since the checks below index entries 2 and 4.
            ASSERT_EQ(target->entries.size(), c.texts.size());
            EXPECT_EQ(target->entries[2].level, CILog::Warning);
            EXPECT_EQ(target->entries[4].level, CILog::Info);  // the caller's level came back
        }
        EXPECT_EQ(chatty.targetsSeen, 2);
    }
}
