// The Linux system object against the machine: clocks, identity, time zone, languages,
// orientation, font folders, screen and cursor, commands and URLs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ciPlatform.h"
#include "testSupport.h"
#include "engineText.h"

using core::CILocalization;
using core::CISystem;
using core::String;
using namespace testsupport;

namespace {

// Without a newline, find returns npos and substr then keeps the whole text, so this also works on
// output that lacks a line end.
std::string firstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

// Tests that set the orientation or the application folder build a CISystem of their own instead
// of changing this shared one.
CISystem* sys() { return CISystem::getSystem(); }

}  // namespace

// SDL's X11 start-up leaves a block inside libdbus that nothing can free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

TEST(System, SingletonAndClocks) {
    EXPECT_EQ(CISystem::getSystem(), CISystem::getSystem());
    EXPECT_EQ(sys()->getDirectorySeparator(), '/');
    // One tick is a nanosecond; the sleep check below counts on it when it takes 10 ms as 10000000
    // ticks.
    EXPECT_EQ(sys()->highPerformanceFrequency(), 1000000000ULL);

    // Many of these calls fall into the same millisecond, so equal readings are fine; only a step
    // back fails.
    unsigned long long last = sys()->getMilliseconds();
    for (int i = 0; i < 1000; ++i) {
        const unsigned long long now = sys()->getMilliseconds();
        ASSERT_GE(now, last);
        last = now;
    }
    const unsigned long long before = sys()->getMilliseconds();
    const unsigned long long counterBefore = sys()->highPerformanceCounter();
    sys()->sleep(10);
    // Only lower bounds are checked, because a busy machine may wake the thread much later than
    // asked.
    EXPECT_GE(sys()->getMilliseconds() - before, 10u);
    EXPECT_GE(sys()->highPerformanceCounter() - counterBefore, 10000000u);
    // Zero and negative times have no expectation of their own: the calls just have to return.
    sys()->sleep(0);
    sys()->sleep(-5);
}

TEST(System, IdentityMatchesTheMachine) {
    // The tools print a line end that the String does not have, hence firstLine.
    EXPECT_EQ(utf8(sys()->getUsername()), firstLine(testsupport::run({kId, "-un"}).out));
    EXPECT_EQ(utf8(sys()->getRealName()), utf8(sys()->getUsername()));
    EXPECT_EQ(utf8(sys()->getSystemName()), "Linux");
    const std::string release = firstLine(testsupport::run({kUname, "-r"}).out);
    EXPECT_EQ(utf8(sys()->getSystemVersion()), release);
    EXPECT_EQ(utf8(sys()->getOperatingSystem()), "Linux " + release);
    EXPECT_EQ(utf8(sys()->getDeviceModel()), firstLine(testsupport::run({kUname, "-m"}).out));
    EXPECT_EQ(utf8(sys()->getDeviceName()), "Unknown");

    const std::string id = utf8(sys()->getDeviceIdentifier());
    EXPECT_EQ(id, utf8(sys()->getDeviceIdentifier()));  // stable
    const std::string raw = firstLine(readFile("/etc/machine-id"));
    // A machine without a readable ID, or with an empty one, must report "Unknown" rather than an
    // identifier made from nothing.
    if (raw.empty()) {
        EXPECT_EQ(id, "Unknown");
    } else {
        ASSERT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
        // The identifier has the length and the digits of a machine ID but must not reveal it:
        // neither the whole value nor its first eight characters may show up.
        EXPECT_NE(id, raw);
        EXPECT_EQ(id.find(raw.substr(0, 8)), std::string::npos);
    }
}

// POSIX TZ strings count hours west of UTC, while getTimezone counts minutes east, so the sign
// flips: "JST-9" is 9 * 60 = 540 and "XYZ+3:30" is -(3 * 60 + 30) = -210.
TEST(System, TimezoneInMinutes) {
    const struct {
        const char* tz;
        int minutes;
    } cases[] = {{"UTC", 0}, {"JST-9", 540}, {"XYZ+3:30", -210}, {"ABC-5:45", 345}};
    for (const auto& c : cases) {
        // TZ changes on each pass within one process, so getTimezone has to look at it anew on
        // each call; a zone remembered from the first row would fail the second.
        ScopedEnv tz("TZ", c.tz);
        EXPECT_EQ(sys()->getTimezone(), c.minutes) << c.tz;
    }
    // A named zone needs the zone database, which may not be installed. Tokyo has no summer time,
    // so 540 holds on whatever day the test runs.
    if (fileExists("/usr/share/zoneinfo/Asia/Tokyo")) {
        ScopedEnv tz("TZ", "Asia/Tokyo");
        EXPECT_EQ(sys()->getTimezone(), 540);
    }
    // The ScopedEnv objects have put TZ back by now, but the C library keeps the zone it last
    // loaded. This call brings it in line again for the tests that follow.
    tzset();
}

TEST(System, PreferredLanguage) {
    // Null means that the variable is not set. In "fr:de" the unsupported French is passed over
    // for the next entry of the list, whereas French in LC_ALL ends the search with OTHER.
    // Territory, encoding and modifier do not matter, so "de_AT@euro" is German, but the language
    // code must match exactly: "english", "deu" and "EN" are not recognised.
    const struct {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        CILocalization::Language expected;
    } cases[] = {
        {"fr:de", "C.UTF-8", nullptr, nullptr, CILocalization::GERMAN},
        {"de:en", nullptr, nullptr, nullptr, CILocalization::GERMAN},
        // "C" and "POSIX" name no language: the next variable decides.
        {"fr", "C.UTF-8", nullptr, "de_DE.UTF-8", CILocalization::GERMAN},
        {nullptr, "POSIX", "C", "ja_JP", CILocalization::JAPANESE},
        // A real locale in LC_ALL overrides the others.
        {nullptr, "fr_FR.UTF-8", "de_DE", "en_US", CILocalization::OTHER},
        {"::ja_JP", nullptr, nullptr, nullptr, CILocalization::JAPANESE},
        {"", nullptr, nullptr, "en_GB.UTF-8", CILocalization::ENGLISH},
        {nullptr, nullptr, "de_AT@euro", "ja_JP", CILocalization::GERMAN},
        {nullptr, "ja_JP.eucJP", "de_DE", nullptr, CILocalization::JAPANESE},
        {"english:deu:EN", nullptr, nullptr, "fr_FR", CILocalization::OTHER},
        {nullptr, nullptr, nullptr, nullptr, CILocalization::OTHER},
    };
    for (const auto& c : cases) {
        // All four variables are set or removed for each row, so the language of the user who runs
        // the tests cannot leak into the result.
        ScopedEnv a("LANGUAGE", c.language), b("LC_ALL", c.lcAll), m("LC_MESSAGES", c.lcMessages),
            l("LANG", c.lang);
        EXPECT_EQ(sys()->getLanguage(), c.expected)
            << (c.language ? c.language : "-") << " / " << (c.lcAll ? c.lcAll : "-") << " / "
            << (c.lcMessages ? c.lcMessages : "-") << " / " << (c.lang ? c.lang : "-");
    }
}

namespace {
// Keeps the values in order of arrival. senderNull turns false at the first event that carries a
// sender and stays false, so one check at the end covers all the calls.
struct OrientationListener {
    std::vector<int> seen;
    bool senderNull = true;
    void changed(core::CIDeviceOrientationEventParameters const& p) {
        seen.push_back(p.orientation);
        senderNull = senderNull && p.sender == nullptr;
    }
};
}  // namespace

TEST(System, OrientationRaisesOnEveryCall) {
    CISystem local;
    EXPECT_EQ(local.getDeviceOrientation(), 3);
    OrientationListener listener;
    local.orientationEvent.add(&listener, &OrientationListener::changed);
    // 3 is already the current value, and 1 is set twice below: the event follows the call, not a
    // change of the value.
    local.setDeviceOrientation(3);
    local.setDeviceOrientation(1);
    local.setDeviceOrientation(1);
    EXPECT_EQ(listener.seen, (std::vector<int>{3, 1, 1}));
    // The flag starts as true and would also pass without a single event; the check of the three
    // recorded values gives it its meaning.
    EXPECT_TRUE(listener.senderNull);
    EXPECT_EQ(local.getDeviceOrientation(), 1);
    // The angles are zero although the orientation was just set to 1.
    const core::CIVertex<float> angles = local.getDeviceOrientationAngles();
    EXPECT_EQ(angles, core::CIVertex<float>(0, 0, 0));
}

TEST(System, ApplicationDirectoryAndFontFolders) {
    CISystem local;
    // Until start-up sets it: the folder of the executable followed by "Resources/".
    char exe[4096] = {0};
    // readlink does not terminate what it writes. The zeroed array and the one byte held back
    // guarantee the end of the string.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);
    std::string folder(exe);
    // The + 1 keeps the slash, so "/a/b/tests" becomes "/a/b/" and "Resources/" can follow
    // directly.
    folder = folder.substr(0, folder.rfind('/') + 1);
    EXPECT_EQ(utf8(local.getApplicationDir()), folder + "Resources/");

    local.setApplicationDir("/first/Resources/");
    EXPECT_EQ(utf8(local.getApplicationDir()), "/first/Resources/");
    // This first call fixes the list, so the application folder has to be set before it.
    const core::CIArray<String> fonts = local.getFontSearchDirectorys();
    ASSERT_GE(fonts.count(), 1);
    EXPECT_EQ(utf8(fonts[fonts.count() - 1]), "/first/Resources/");
    for (const String& d : fonts) {
        const std::string s = utf8(d);
        ASSERT_FALSE(s.empty());
        // The closing slash lets a caller append a file name directly. It also keeps the prefix
        // test further down to whole folders: "/usr/share/fonts/" does not match
        // "/usr/share/fonts-old/a.ttf".
        EXPECT_EQ(s.back(), '/') << s;
    }
    // Fixed at the first call.
    local.setApplicationDir("/second/");
    // The application folder has changed, yet the list must still end with the first one.
    const core::CIArray<String> again = local.getFontSearchDirectorys();
    ASSERT_EQ(again.count(), fonts.count());
    for (int i = 0; i < fonts.count(); ++i) EXPECT_TRUE(again[i] == fonts[i]);

    // The system's font folders come first: those fontconfig knows.
    if (fonts.count() > 1) {
        // More than one entry means that system folders were found, so fontconfig must be able to
        // name at least one font file.
        testsupport::RunResult fc = testsupport::run({kFcList, "--format", "%{file}\n"});
        ASSERT_EQ(fc.exitCode, 0) << fc.err;
        ASSERT_FALSE(fc.out.empty()) << "fontconfig knows no font";
        const std::string aFont = firstLine(fc.out);
        bool covered = false;
        // The bound leaves out the last entry, the application's own folder, which says nothing
        // about the system's fonts. One font is enough: its path has to start with one of the
        // remaining folders.
        for (int i = 0; i + 1 < fonts.count(); ++i)
            covered = covered || aFont.rfind(utf8(fonts[i]), 0) == 0;
        EXPECT_TRUE(covered) << aFont;
    }
}

// Bitmaps always go to the image-format registry's own readers.
TEST(System, BitmapSlotsDecline) {
    // The null bitmap shows that both calls decline before they need one.
    CISystem local;
    EXPECT_FALSE(local.loadBitmapFromFile(nullptr, "x.png"));
    EXPECT_FALSE(local.saveBitmapToFile(nullptr, "x.png"));
}

// ---------------------------------------------------------------- screen and cursor

TEST(System, ScreenAndCursor) {
    const char* display = std::getenv("DISPLAY");
    // The condition below groups as (display or driver) ? driver : "dummy". With a display and no
    // chosen driver it passes null, which leaves the variable unset; a driver chosen by the user
    // stays; only when both are missing does "dummy" come in.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // Without a display the dummy driver stands in.
    ScopedEnv dummy("SDL_VIDEODRIVER", (display && *display) || driver ? driver : "dummy");
    const int w = sys()->getScreenWidth();
    const int h = sys()->getScreenHeight();
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    const core::CIPoint<int> p = sys()->getCursorPos();
    EXPECT_GE(p.x, 0);
    EXPECT_GE(p.y, 0);
    EXPECT_LE(p.x, w);
    EXPECT_LE(p.y, h);
    sys()->hideCursor();
    sys()->showCursor();
    // The X server's own figures are a fair comparison only when SDL was free to use that display;
    // a driver chosen by the user may report another size.
    if (display && *display && !driver) {
        testsupport::RunResult info = testsupport::run({kXdpyinfo});
        ASSERT_EQ(info.exitCode, 0) << info.err;
        const size_t at = info.out.find("dimensions:");
        ASSERT_NE(at, std::string::npos) << info.out;
        // "dimensions:" has 11 characters, so reading starts behind the label. From "1920x1080
        // pixels" the stream takes 1920, the 'x' and 1080. If nothing can be read, a zero remains
        // and the comparison fails, since w and h are above zero.
        std::istringstream in(info.out.substr(at + 11));
        int xw = 0, xh = 0;
        char x = 0;
        in >> xw >> x >> xh;
        EXPECT_EQ(w, xw);
        EXPECT_EQ(h, xh);
    }
}

// Runs in a child of the test below: a video driver that does not exist.
TEST(System, NoDisplayChild) {
    // The values below hold only without a usable display, so a normal run of the whole binary
    // skips this test.
    if (!std::getenv("TUMBLORIX_SYSTEM_CHILD")) GTEST_SKIP() << "run by NoDisplayFallsBack";
    EXPECT_EQ(sys()->getScreenWidth(), 1024);
    EXPECT_EQ(sys()->getScreenHeight(), 768);
    const core::CIPoint<int> p = sys()->getCursorPos();
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    // Without a display both calls have nothing to act on and must simply return.
    sys()->hideCursor();
    sys()->showCursor();
}

TEST(System, NoDisplayFallsBack) {
    char exe[4096] = {0};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);
    // The environment has to be in place before the first screen query, so the test starts this
    // same binary again with a filter for the one test and an unusable driver.
    testsupport::RunResult child = testsupport::run(
        {exe, "--gtest_filter=System.NoDisplayChild"}, "",
        {"TUMBLORIX_SYSTEM_CHILD=1", "SDL_VIDEODRIVER=no-such-driver", "DISPLAY="});
    EXPECT_EQ(child.exitCode, 0) << child.out << child.err;
    // Exit code 0 is not enough: a skipped test, or a filter that matches nothing, also ends with
    // 0. This line appears only if the child test really ran.
    EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out;
    // One log line says why.
    EXPECT_NE((child.out + child.err).find("[Core] No display for screen and cursor queries: "), std::string::npos)
        << child.out;
}

// ---------------------------------------------------------------- commands and URLs

TEST(System, ExecuteCommandPassesArgumentsVerbatim) {
    TempDir dir;
    const std::string out = dir.file("args.txt");
    const std::string pwned = dir.file("pwned");
    // The script writes the arguments it receives to a file, one per line, and its exit code 7
    // must come back as the result of executeCommand.
    const std::string script =
        "import sys; open(sys.argv[1], 'w').write('\\n'.join(sys.argv[2:])); sys.exit(7)";
    const std::string arguments = "-c \"" + script + "\" " + out + " a;touch\\ " + pwned +
                                  " '$(touch " + pwned + ")' `touch\\ " + pwned +
                                  "` \"two words\" && | > " + pwned + " *";
    EXPECT_EQ(sys()->executeCommand(testsupport::kPython, String(arguments.c_str())), 7);
    EXPECT_EQ(readFile(out), "a;touch\\\n" + pwned + "\n$(touch " + pwned + ")\n`touch\\\n" +
                                 pwned + "`\ntwo words\n&&\n|\n>\n" + pwned + "\n*");
    // Had a shell read the line, one of the touch commands or the redirection would have created
    // this file.
    EXPECT_FALSE(fileExists(pwned));

    // Bare names: the program is found without its folder, and its exit status is passed on
    // unchanged.
    EXPECT_EQ(sys()->executeCommand("true", ""), 0);
    EXPECT_EQ(sys()->executeCommand("false", ""), 1);
    // A command with its own arguments, as a caller of the shell form would write it.
    EXPECT_EQ(sys()->executeCommand(String((std::string(testsupport::kPython) +
                                            " -c \"import sys; sys.exit(3)\"").c_str()),
                                    ""),
              3);
    // -1 stands for a command that was not started. In the last call the arguments hold a valid
    // program name, which must not move up into the place of the blank command.
    testsupport::Captured log = testsupport::captureOutput([] {
        EXPECT_EQ(sys()->executeCommand("/no/such/program", "x"), -1);
        EXPECT_EQ(sys()->executeCommand("", "x"), -1);
        EXPECT_EQ(sys()->executeCommand("  ", "true"), -1);
    });
    EXPECT_EQ(log.out,
              "[Core] Could not run command: /no/such/program (No such file or directory)\n"
              "[Core] No command to run\n"
              "[Core] No command to run\n");
}

TEST(System, OpenUrlHandsTheWholeUrlToXdgOpen) {
    TempDir dir;
    const std::string record = dir.file("record.txt");
    const std::string pwned = dir.file("pwned");
    // A stand-in xdg-open that records its arguments, one per line, each in brackets.
    ASSERT_TRUE(writeFile(dir.file("xdg-open"),
                          "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done >> \"" +
                              record + "\"\nprintf 'end\\n' >> \"" + record + "\"\n"));
    ASSERT_EQ(chmod(dir.file("xdg-open").c_str(), 0755), 0);
    const char* oldPath = std::getenv("PATH");
    // The folder goes to the front of PATH, so the script above is found before an installed
    // xdg-open, while the programs of the old PATH remain reachable.
    ScopedEnv path("PATH", (dir.path() + ":" + (oldPath ? oldPath : "/usr/bin:/bin")).c_str());

    // Each URL holds something that a shell would run, split or treat as a separator. It must
    // arrive as one bracketed line; "a b c" split at its spaces would leave several.
    const std::vector<std::string> urls = {
        "https://example.com/a;touch " + pwned,
        "https://example.com/$(touch " + pwned + ")",
        "https://example.com/`touch " + pwned + "`",
        "https://example.com/a b c?x=1&y=2|z",
        "https://example.com/ü",
    };
    // The script appends to its record, so the expected text grows with each URL and also shows
    // that no earlier call ran twice.
    std::string expected;
    for (const std::string& u : urls) {
        EXPECT_TRUE(sys()->openURL(String(u.c_str()))) << u;
        expected += "[" + u + "]\nend\n";
        // xdg-open runs detached: wait for its record before the next URL.
        for (int i = 0; i < 1000 && readFile(record) != expected; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The wait gives up after 1000 pauses of 10 ms, about ten seconds; this check then reports
        // what is missing.
        EXPECT_EQ(readFile(record), expected);
    }
    EXPECT_FALSE(fileExists(pwned));

    // Refused without running anything: a NUL inside, or a leading '-' (an option to xdg-open).
    const std::string withNul("https://x/\0;rm", 14);
    // The explicit length 14 (10 characters, the NUL and ";rm") keeps the part behind the NUL,
    // which a plain literal would lose.
    EXPECT_FALSE(sys()->openURL(text(withNul)));
    EXPECT_FALSE(sys()->openURL("--manual"));
    EXPECT_FALSE(sys()->openURL(""));
    // A refused URL leaves no record to wait for, so a fixed pause gives an xdg-open started by
    // mistake the time to write one.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(readFile(record), expected);
}
