// Property-list storage: settings saved to and loaded from XML property-list files,
// checked against Python's plistlib, broken files, failed and interrupted saves.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ciPList.h"
#include "ciSettings.h"
#include "testSupport.h"
#include "engineText.h"

using core::CIPList;
using core::CIPListObject;
using core::CISettings;
using core::String;
using testsupport::kPython;

using testsupport::utf8;

namespace {

// Checks that settings survive being stored as an XML property list, from the in-memory tree down
// to the bytes on disk, and that a bad file or a failed save never costs the user data. Each test
// gets a fixture with its own temporary folder, which XDG_CONFIG_HOME points at, so the default
// settings file lands there. A settings object already reads that file when constructed and has
// stored its changes by the time its scope ends, so tests use inner blocks to finish one object
// before the next, and call clear() to start empty. Python's plistlib is the independent judge of
// the format, while fork, signals and resource limits stage the failures.
const char* const kDomainFile = "com.VarneboldStudios.Tumblorix.plist";

// A string with XML's special characters, inner blanks, a tab, CR LF and non-ASCII text.
const char* const kTrickyName = "Ann & <Bob> \"Q\"  two  spaces\tend\r\nline 2 \xE2\x82\xAC \xF0\x9F\x98\x80";

// Settings shaped like the game's, plus one value of every type.
void fillSettings(CISettings& s) {
    // Construction may already have loaded values from an existing file, so they are dropped
    // before the known set goes in.
    s.clear();
    s.setValue("difficulty", 2);
    s.setValue("username", kTrickyName);
    // Outer blanks do not survive a save: both the reader and plistlib get "lead and trail", while
    // the inner blanks in kTrickyName stay.
    s.setValue("padded", "   lead and trail  ");
    s.setValue("bell", "a\x07z");
    s.beginWriteArray("onlineScore");
    for (int i = 0; i < 10; ++i) {
        // Writes of an array element go to the current index, so this comes before its setValue
        // calls. The scores run from 1000 at index 0 down to 910 at index 9.
        s.setArrayIndex(i);
        s.setValue("name", String("player ") + String::number(i));
        s.setValue("score", 1000 - 10 * i);
    }
    s.endArray();
    s.beginGroup("audio");
    s.setValue("volume", 0.8f);
    s.setValue("gain", 0.25);
    s.setValue("precise", 0.1);  // no float holds it
    s.setValue("muted", true);
    // The casts store values of the narrow integer types. A property list has a single integer
    // type, so both -3 and 65000 come back typed "int".
    s.setValue("offset", (short)-3);
    s.setValue("rate", (unsigned short)65000);
    // Above 2147483647, the largest 32-bit signed value, so it comes back as "uint". The unsigned
    // 7 below fits and comes back as "int": the type after loading follows the number, not the
    // type it was stored with.
    s.setValue("big", 4000000000u);
    s.setValue("small", 7u);
    s.beginGroup("deeper");
    s.setValue("flag", false);
    s.endGroup();
    s.endGroup();
}

// The "type" attribute of value `key` under `level`.
std::string typeOf(core::CIXMLNode* level, const char* key) {
    core::CIXMLNode* value = level->findChild(String("value"), String("name"), String(key));
    // A missing value gives a readable text instead of a null dereference, so the comparison in
    // the calling test fails with a clear message.
    return value ? utf8(value->getAttribute(String("type"))) : std::string("(missing)");
}

// Compares numbers by value, not by spelling, so a test does not depend on how many digits the
// writer chose.
double textAsDouble(const String& text) {
    return std::strtod(utf8(text).c_str(), nullptr);
}

// Isolates each test from the real user's settings: the environment change lasts as long as the
// fixture object, and every default path resolves inside dir.
class PList : public ::testing::Test {
protected:
    std::string domainFile() const { return dir.file(kDomainFile); }

    // Runs a Python snippet with the file as sys.argv[1]; returns its output.
    testsupport::RunResult python(const std::string& code, const std::string& file) {
        // The script lands in the same folder as the settings file and replaces the one from an
        // earlier call. Tests that list the folder have to allow for it.
        const std::string script = dir.file("check.py");
        testsupport::writeFile(script, code);
        return testsupport::run({kPython, script, file});
    }

    // Must stay declared before config: members are built in this order and config's initializer
    // already reads dir.path(). Destruction runs the other way, so the variable is restored before
    // the folder object goes.
    testsupport::TempDir dir;
    testsupport::ScopedEnv config{"XDG_CONFIG_HOME", dir.path().c_str()};
};

TEST_F(PList, SavedSettingsLoadBackWithPlistTypes) {
    {
        // The block ends this object before the next one is built, so what is read back can only
        // have come from the file.
        CISettings s("Tumblorix", "VarneboldStudios", "com");
        fillSettings(s);
        ASSERT_TRUE(CIPList::saveSettings(s));
    }
    ASSERT_TRUE(testsupport::fileExists(domainFile()));

    CISettings s("Tumblorix", "VarneboldStudios", "com");
    // Removes what the constructor loaded, so the checks below depend on the explicit loadSettings
    // call.
    s.clear();
    ASSERT_TRUE(CIPList::loadSettings(s));
    core::CIXMLNode* root = s.getXML()->getRootNode();

    EXPECT_EQ(utf8(s.getValue("difficulty")), "2");
    EXPECT_EQ(typeOf(root, "difficulty"), "int");
    EXPECT_EQ(utf8(s.getValue("username")), kTrickyName);  // exact, inner whitespace and CR LF included
    EXPECT_EQ(typeOf(root, "username"), "string");
    EXPECT_EQ(utf8(s.getValue("padded")), "lead and trail");
    EXPECT_EQ(utf8(s.getValue("bell")), "a\xEF\xBF\xBDz");  // XML cannot hold U+0007

    ASSERT_EQ(s.beginReadArray("onlineScore"), 10);
    for (int i = 0; i < 10; ++i) {
        s.setArrayIndex(i);
        EXPECT_EQ(utf8(s.getValue("name")), "player " + std::to_string(i));
        EXPECT_EQ(s.getValue("score").toInt(-1), 1000 - 10 * i);
    }
    s.endArray();

    // An XML property list has integers, reals, booleans and strings only.
    s.beginGroup("audio");
    // getValue follows the current group of s, but typeOf needs the XML node itself, so the group
    // is looked up once more from the root.
    core::CIXMLNode* audio = root->findChild(String("group"), String("name"), String("audio"));
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(typeOf(audio, "volume"), "double");
    // The float was widened when saved, so the expected number is 0.8f as a double, about
    // 0.800000012, and not 0.8. The value "precise" shows that a double keeps all its digits.
    EXPECT_EQ(textAsDouble(s.getValue("volume")), (double)0.8f);
    EXPECT_EQ(typeOf(audio, "gain"), "double");
    EXPECT_EQ(textAsDouble(s.getValue("gain")), 0.25);
    EXPECT_EQ(typeOf(audio, "precise"), "double");
    EXPECT_EQ(textAsDouble(s.getValue("precise")), 0.1);
    EXPECT_EQ(typeOf(audio, "muted"), "bool");
    EXPECT_EQ(utf8(s.getValue("muted")), "true");
    EXPECT_EQ(typeOf(audio, "offset"), "int");
    EXPECT_EQ(utf8(s.getValue("offset")), "-3");
    EXPECT_EQ(typeOf(audio, "rate"), "int");
    EXPECT_EQ(utf8(s.getValue("rate")), "65000");
    EXPECT_EQ(typeOf(audio, "big"), "uint");
    EXPECT_EQ(utf8(s.getValue("big")), "4000000000");
    EXPECT_EQ(typeOf(audio, "small"), "int");
    s.beginGroup("deeper");
    EXPECT_EQ(utf8(s.getValue("flag")), "false");
    s.endGroup();
    s.endGroup();
}

TEST_F(PList, PlistlibReadsTheSavedFile) {
    {
        CISettings s("Tumblorix", "VarneboldStudios", "com");
        fillSettings(s);
        ASSERT_TRUE(CIPList::saveSettings(s));
    }
    // The script pairs every value with its type name before comparing, because in Python True ==
    // 1 and 2 == 2.0 hold and a wrong type would pass unseen. f32 rounds 0.8 through a 32-bit
    // float to match the stored volume. This is a raw string, so escapes such as \r\n are read by
    // Python, not by C++.
    const char* check = R"PY(
import plistlib, struct, sys
with open(sys.argv[1], 'rb') as f:
    d = plistlib.load(f)
def typed(v):
    if isinstance(v, dict): return {k: typed(x) for k, x in v.items()}
    if isinstance(v, list): return [typed(x) for x in v]
    return (type(v).__name__, v)
f32 = lambda x: struct.unpack('f', struct.pack('f', x))[0]
expected = {
    'difficulty': 2,
    'username': 'Ann & <Bob> "Q"  two  spaces\tend\r\nline 2 \u20ac \U0001F600',
    'padded': 'lead and trail',
    'bell': 'a\ufffdz',
    'onlineScore': [{'name': 'player %d' % i, 'score': 1000 - 10 * i} for i in range(10)],
    'audio': {'volume': f32(0.8), 'gain': 0.25, 'precise': 0.1, 'muted': True, 'offset': -3, 'rate': 65000,
              'big': 4000000000, 'small': 7, 'deeper': {'flag': False}},
}
got, want = typed(d), typed(expected)
print('OK' if got == want else 'MISMATCH\n%r\n%r' % (got, want))
)PY";
    testsupport::RunResult r = python(check, domainFile());
    // plistlib raises an exception on a malformed file, which ends the script with a non-zero
    // code; a readable file with wrong content exits with 0 and shows up in the output check
    // instead.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "OK\n") << r.err;
}

TEST_F(PList, ReadsAFileWrittenByPlistlib) {
    const std::string file = dir.file("foreign.plist");
    // Includes things the settings store never writes itself: binary data, a date, an integer
    // wider than 32 bits, arrays inside array elements and an array holding a plain string.
    const char* write = R"PY(
import datetime, plistlib, sys
d = {
    'difficulty': 1,
    'username': ' a & b <c> ',
    'flags': {'sound': True, 'music': False},
    'volume': 0.1,
    'huge': 2 ** 40,
    'negative': -5,
    'onlineScore': [{'name': 'x', 'score': 10}, {'name': 'y', 'score': 20}],
    'levels': [{'name': 'a', 'items': [{'v': 1}, {'v': 2}]}, {'name': 'b'}],
    'nested': {'deeper': {'k': 'v'}},
    'blob': b'\x00\x01',
    'when': datetime.datetime(2020, 1, 2, 3, 4, 5),
    'mixed': ['not a dict', {'name': 'z'}],
}
with open(sys.argv[1], 'wb') as f:
    plistlib.dump(d, f)
)PY";
    testsupport::RunResult r = python(write, file);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Makes sure the sample really has a document type declaration, so the load below proves that
    // the reader accepts one.
    ASSERT_NE(testsupport::readFile(file).find("<!DOCTYPE"), std::string::npos);

    CISettings s("Tumblorix", "VarneboldStudios", "com");
    s.clear();
    ASSERT_TRUE(CIPList::loadSettings(s, String(file.c_str())));
    core::CIXMLNode* root = s.getXML()->getRootNode();
    EXPECT_EQ(utf8(s.getValue("difficulty")), "1");
    EXPECT_EQ(typeOf(root, "difficulty"), "int");
    EXPECT_EQ(utf8(s.getValue("username")), "a & b <c>");
    EXPECT_EQ(typeOf(root, "volume"), "double");
    EXPECT_EQ(textAsDouble(s.getValue("volume")), 0.1);
    EXPECT_EQ(utf8(s.getValue("huge")), "1099511627776");  // wider than 32 bits: kept as text
    EXPECT_EQ(utf8(s.getValue("negative")), "-5");
    // Data and date values have no counterpart in the settings, so they are left out without
    // making the whole load fail.
    EXPECT_FALSE(s.hasValue("blob"));
    EXPECT_FALSE(s.hasValue("when"));

    s.beginGroup("flags");
    EXPECT_EQ(utf8(s.getValue("sound")), "true");
    EXPECT_EQ(utf8(s.getValue("music")), "false");
    s.endGroup();
    s.beginGroup("nested");
    s.beginGroup("deeper");
    EXPECT_EQ(utf8(s.getValue("k")), "v");
    s.endGroup();
    s.endGroup();

    ASSERT_EQ(s.beginReadArray("onlineScore"), 2);
    s.setArrayIndex(1);
    EXPECT_EQ(utf8(s.getValue("name")), "y");
    EXPECT_EQ(utf8(s.getValue("score")), "20");
    s.endArray();

    ASSERT_EQ(s.beginReadArray("levels"), 2);
    s.setArrayIndex(0);
    // Opens an array inside element 0 of "levels". Its endArray must return to that same element,
    // which the following read of "name" as "a" checks before the index moves on.
    ASSERT_EQ(s.beginReadArray("items"), 2);
    s.setArrayIndex(1);
    EXPECT_EQ(utf8(s.getValue("v")), "2");
    s.endArray();
    EXPECT_EQ(utf8(s.getValue("name")), "a");
    s.setArrayIndex(1);
    EXPECT_EQ(utf8(s.getValue("name")), "b");
    s.endArray();

    ASSERT_EQ(s.beginReadArray("mixed"), 2);  // an item that is no dictionary leaves its element empty
    s.setArrayIndex(1);
    EXPECT_EQ(utf8(s.getValue("name")), "z");
    s.endArray();
    EXPECT_TRUE(s.hasValue("difficulty"));  // back on the root level
}

TEST_F(PList, BrokenOrForeignFilesGiveDefaultsAndAreKept) {
    // Only the truncated case uses this sample, cut to its first half. An empty sample would turn
    // that case into a second "empty" one, hence the check.
    const std::string valid = testsupport::readFile(testsupport::sourceDir() + "/fuzz/corpus/fuzz_plist/game.plist");
    ASSERT_FALSE(valid.empty());
    std::string deep = "<plist><dict>";
    // Opens 1001 dictionaries in total, far beyond the limit of 256 levels.
    for (int i = 0; i < 1000; ++i) deep += "<key>k</key><dict>";
    std::string large = "<plist version=\"1.0\"><dict><key>k</key><string>";
    // The text alone is as long as the largest accepted file, so the tags around it push the total
    // over the limit.
    large += std::string(CIPList::kMaxFileSize, 'x') + "</string></dict></plist>";
    // Each case is a complete file content that loading must refuse. The binary sample passes its
    // length explicitly because a string built from a plain char pointer would end at the first
    // zero byte.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "difficulty=2\n"},
        {"binary plist", std::string("bplist00\xD1\x01\x02\x51\x61\x10\x02\x08\x0B\x0D\x00", 20)},
        {"truncated", valid.substr(0, valid.size() / 2)},
        {"top level array", "<plist version=\"1.0\"><array><string>x</string></array></plist>"},
        {"key without value", "<plist><dict><key>a</key></dict></plist>"},
        {"unclosed string", "<plist><dict><key>a</key><string>x</dict></plist>"},
        {"bad integer", "<plist><dict><key>a</key><integer>12x</integer></dict></plist>"},
        {"unknown entity", "<plist><dict><key>a</key><string>&nbsp;</string></dict></plist>"},
        {"invalid UTF-8", "<plist><dict><key>a</key><string>\xC3\x28</string></dict></plist>"},
        {"other root", "<?xml version=\"1.0\"?><html><body/></html>"},
        {"too deep", deep},
        {"too large", large},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The bad file has to be in place before the settings object is made, since construction
        // reads it too.
        ASSERT_TRUE(testsupport::writeFile(domainFile(), c.bytes));
        CISettings s("Tumblorix", "VarneboldStudios", "com");
        s.clear();
        // Starts as true so that only a real refusal by loadSettings can make the check pass.
        bool loaded = true;
        testsupport::Captured out = testsupport::captureOutput([&] { loaded = CIPList::loadSettings(s); });
        EXPECT_FALSE(loaded);
        EXPECT_NE((out.out + out.err).find("[Settings] Ignoring settings file '" + domainFile() + "'"), std::string::npos)
            << out.out << out.err;
        // Refusal is all or nothing: values read before the error, as in the first half of the
        // truncated file, must not stay behind in the tree.
        EXPECT_EQ(s.getXML()->getRootNode()->getChildCount(), 0);
        // Loading must not alter or remove the refused file, only copy it.
        EXPECT_EQ(testsupport::readFile(domainFile()), c.bytes);
        // The next save replaces the file: its bytes are kept beside it first.
        EXPECT_TRUE(testsupport::fileExists(domainFile() + ".broken"));
        EXPECT_EQ(testsupport::readFile(domainFile() + ".broken"), c.bytes);
    }

    // A refused file does not block later saves: the store writes over it and the result loads
    // again.
    CISettings s("Tumblorix", "VarneboldStudios", "com");
    fillSettings(s);
    ASSERT_TRUE(CIPList::saveSettings(s));
    s.clear();
    ASSERT_TRUE(CIPList::loadSettings(s));
    EXPECT_EQ(utf8(s.getValue("difficulty")), "2");
}

TEST_F(PList, MissingFileAddsNothingQuietly) {
    CISettings s("Tumblorix", "VarneboldStudios", "com");
    s.clear();
    // A value already present shows that a failed load leaves the existing tree alone. The final
    // count of one child proves that nothing was lost or added.
    s.setValue("difficulty", 1);
    bool loaded = true;
    testsupport::Captured out = testsupport::captureOutput(
        [&] { loaded = CIPList::loadSettings(s, String(dir.file("none.plist").c_str())); });
    EXPECT_FALSE(loaded);
    // A missing file is the normal state on a first start, so unlike a broken one it returns false
    // without a log line.
    EXPECT_EQ(out.out.find("[Settings]"), std::string::npos);
    EXPECT_EQ(s.getValue("difficulty").toInt(), 1);
    EXPECT_EQ(s.getXML()->getRootNode()->getChildCount(), 1);
}

// Array elements are stored by their index, whatever order they were made in.
TEST_F(PList, ArrayElementsAreSavedInIndexOrder) {
    const std::string file = dir.file("order.plist");
    {
        CISettings s("Tumblorix", "VarneboldStudios", "com");
        s.clear();
        s.beginWriteArray("a");
        // Element 2 is made while 0 and 1 do not exist yet. Each element stores its own index as
        // "v", so after loading, position i has to hold i; saving in creation order would give 2,
        // 0, 1.
        for (int i : {2, 0, 1}) {
            s.setArrayIndex(i);
            s.setValue("v", i);
        }
        s.endArray();
        ASSERT_TRUE(CIPList::saveSettings(s, String(file.c_str())));
    }
    CISettings s("Tumblorix", "VarneboldStudios", "com");
    s.clear();
    ASSERT_TRUE(CIPList::loadSettings(s, String(file.c_str())));
    ASSERT_EQ(s.beginReadArray("a"), 3);
    for (int i = 0; i < 3; ++i) {
        s.setArrayIndex(i);
        EXPECT_EQ(s.getValue("v").toInt(-1), i);
    }
    s.endArray();
}

// Gives bare file names in whatever order the system lists them. Sort the result before comparing
// it with more than one expected name.
std::vector<std::string> listFolder(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename());
    return names;
}

TEST_F(PList, FailedSaveKeepsTheOldFileAndLogs) {
    {
        CISettings s("Tumblorix", "VarneboldStudios", "com");
        s.clear();
        s.setValue("version", "old");
        ASSERT_TRUE(CIPList::saveSettings(s));
    }
    // The exact bytes are kept, so the later comparison also catches an old file that was
    // rewritten with equivalent content.
    const std::string old = testsupport::readFile(domainFile());

    // A full disk, played by a file-size limit in a child process.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exceeding the file-size limit normally kills the process with SIGXFSZ. With the signal
        // ignored, the write fails with an error instead, which is what the save has to handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // 100 bytes are far too few for the filled settings, so writing fails partway. The limit
        // is set in the child alone, because a lowered hard limit cannot be raised again by an
        // ordinary process.
        struct rlimit limit = {100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        bool saved = true;
        testsupport::Captured out = testsupport::captureOutput([&] {
            CISettings s("Tumblorix", "VarneboldStudios", "com");
            fillSettings(s);
            s.setValue("version", "new");
            saved = CIPList::saveSettings(s);
        });
        const bool logged = out.out.find("[Settings] Cannot save settings to '") != std::string::npos;
        // The exit code carries the verdict to the parent: 0 only when the save returned false and
        // also logged. _exit skips the destructors of the fixture and the rest of the test run,
        // both of which belong to the parent.
        _exit(!saved && logged ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(testsupport::readFile(domainFile()), old);
    // Has to run before "plain" is created below, as the folder may hold nothing but the settings
    // file here.
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{kDomainFile});  // no half-written file left

    // A folder that cannot be made.
    testsupport::writeFile(dir.file("plain"), "x");
    // "plain" is an ordinary file, so no folder can exist beneath it and creating the settings
    // folder has to fail. This overrides the fixture's setting until the test ends.
    testsupport::ScopedEnv unmakeable("XDG_CONFIG_HOME", dir.file("plain/sub").c_str());
    CISettings s("Tumblorix", "VarneboldStudios", "com");
    bool saved = true;
    testsupport::Captured out = testsupport::captureOutput([&] { saved = CIPList::saveSettings(s); });
    EXPECT_FALSE(saved);
    EXPECT_EQ(out.out, "[Settings] Cannot save settings to '" + dir.file("plain/sub/" + std::string(kDomainFile)) +
                           "': '" + dir.file("plain") + "' is not a folder (the previous file is kept)\n");
}

// A saving process killed at any moment leaves a complete file, old or new.
TEST_F(PList, KilledSaveLeavesACompleteFile) {
    {
        CISettings s("Tumblorix", "VarneboldStudios", "com");
        s.clear();
        s.setValue("version", "old");
        ASSERT_TRUE(CIPList::saveSettings(s));
    }
    // Accepts just two states: the old file with its single value, or a new one with all 200 array
    // elements. A partly written file either fails to parse or misses elements.
    const char* check = R"PY(
import plistlib, sys
with open(sys.argv[1], 'rb') as f:
    d = plistlib.load(f)
v = d['version']
ok = (v == 'old' and len(d) == 1) or (v.startswith('new') and len(d['onlineScore']) == 200)
print('OK' if ok else 'BAD %r' % v)
)PY";
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child never leaves this loop and ends only by the parent's SIGKILL, so it cannot
            // run on into the parent's part of the test.
            for (int i = 0;; ++i) {
                CISettings s("Tumblorix", "VarneboldStudios", "com");
                s.clear();
                s.setValue("version", String("new ") + String::number(i));
                s.beginWriteArray("onlineScore");
                for (int j = 0; j < 200; ++j) {
                    s.setArrayIndex(j);
                    // 200 names of 62 characters come to 12400 bytes before any markup, which
                    // gives a kill a real chance to land during the writing.
                    s.setValue("name", "a long enough player name to make the file span several blocks");
                    s.setValue("score", j);
                }
                s.endArray();
                CIPList::saveSettings(s);
            }
        }
        // Wait for the first new version, so the kill lands in the middle of the loop.
        for (int wait = 0; wait < 1000; ++wait) {
            if (testsupport::readFile(domainFile()).find("new ") != std::string::npos) break;
            usleep(5000);
        }
        // The delay grows from 0.5 ms in round 0 to 11 ms in round 7, so the kills fall at
        // different points of a save.
        usleep(500 + round * 1500);
        kill(child, SIGKILL);
        int status = 0;
        // Reaping the child first guarantees that it no longer writes while the file is being
        // checked.
        ASSERT_EQ(waitpid(child, &status, 0), child);

        testsupport::RunResult r = python(check, domainFile());
        EXPECT_EQ(r.out, "OK\n") << r.err;
        CISettings s("Tumblorix", "VarneboldStudios", "com");
        s.clear();
        EXPECT_TRUE(CIPList::loadSettings(s));
        EXPECT_TRUE(s.hasValue("version"));
    }
}

// What a killed save leaves behind is cleaned up by a later save, once it is old.
TEST_F(PList, SaveRemovesOldTemporariesOfKilledSaves) {
    // The three files test both conditions for removal: stale has the temporary suffix and is old,
    // young has the suffix but is fresh, and other is old but has a different suffix. Only the
    // first may go.
    const std::string stale = domainFile() + ".saving-AbC123";
    const std::string young = domainFile() + ".saving-XyZ789";
    const std::string other = domainFile() + ".backup";
    for (const std::string& f : {stale, young, other}) ASSERT_TRUE(testsupport::writeFile(f, "<plist"));
    // Holds the access and modification times, both set one hour back. young keeps the time of its
    // creation.
    struct timespec times[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, stale.c_str(), times, 0), 0);
    ASSERT_EQ(utimensat(AT_FDCWD, other.c_str(), times, 0), 0);

    CISettings s("Tumblorix", "VarneboldStudios", "com");
    s.setValue("difficulty", 1);
    ASSERT_TRUE(CIPList::saveSettings(s));
    EXPECT_FALSE(testsupport::fileExists(stale));
    EXPECT_TRUE(testsupport::fileExists(young));
    EXPECT_TRUE(testsupport::fileExists(other));
}

TEST_F(PList, PerUserStoreDefaultsToDotConfigInHome) {
    testsupport::ScopedEnv home("HOME", dir.path().c_str());
    // Unset, empty and relative values all count as no usable setting, so the path falls back to
    // .config under HOME.
    for (const char* xdg : {(const char*)nullptr, "", "relative/folder"}) {
        SCOPED_TRACE(xdg ? xdg : "(unset)");
        testsupport::ScopedEnv xdgEnv("XDG_CONFIG_HOME", xdg);
        EXPECT_EQ(utf8(CIPList::getDomainFile("com.VarneboldStudios.Tumblorix")),
                  dir.path() + "/.config/com.VarneboldStudios.Tumblorix.plist");
    }
    // Also hides the fixture's own value, which would otherwise send the save below to dir itself
    // instead of its .config folder.
    testsupport::ScopedEnv noConfig("XDG_CONFIG_HOME", nullptr);
    {
        CISettings s("Tumblorix", "VarneboldStudios", "com");
        s.clear();
        s.setValue("difficulty", 0);
        EXPECT_TRUE(CIPList::saveSettings(s));  // makes ~/.config
    }
    EXPECT_TRUE(testsupport::fileExists(dir.path() + "/.config/com.VarneboldStudios.Tumblorix.plist"));
    struct stat st;
    ASSERT_EQ(stat((dir.path() + "/.config").c_str(), &st), 0);
    // A newly made configuration folder must be open to its owner alone. The mask drops the
    // file-type bits, leaving only the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Slashes in the domain name become underscores, so the name stays a single file name and ".."
    // cannot lead out of the configuration folder.
    EXPECT_EQ(utf8(CIPList::getDomainFile("com.Evil/../x")), dir.path() + "/.config/com.Evil_.._x.plist");
}

// A settings file that is a link (kept in a dotfiles folder) stays a link.
TEST_F(PList, SavingThroughALinkUpdatesItsTarget) {
    const std::string target = dir.file("dotfiles.plist");
    ASSERT_TRUE(testsupport::writeFile(target, "old"));
    ASSERT_EQ(symlink(target.c_str(), domainFile().c_str()), 0);
    CISettings s("Tumblorix", "VarneboldStudios", "com");
    s.clear();
    s.setValue("difficulty", 2);
    ASSERT_TRUE(CIPList::saveSettings(s));
    struct stat st;
    // lstat looks at the link itself, where stat would follow it and report the target. Renaming a
    // new file over the link's own path would fail here.
    ASSERT_EQ(lstat(domainFile().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(testsupport::readFile(target).find("<key>difficulty</key>"), std::string::npos);
}

// The text form itself: what the writer makes, the reader takes back unchanged.
TEST_F(PList, XMLTextRoundTrips) {
    CIPListObject root(CIPListObject::DICTIONARY);
    // Each part needs care in XML: "]]>" may not appear literally in text, "&amp;" must be escaped
    // again to stay five characters, and a bare CR would be turned into LF by any conforming
    // parser.
    root.add("s", CIPListObject::makeString(String("x]]>y &amp; \r\n\t")));
    // The smallest 64-bit integer is written as a subtraction because 9223372036854775808 does not
    // fit a signed literal before the minus is applied.
    root.add("i", CIPListObject::makeInteger(-9223372036854775807LL - 1));
    root.add("r", CIPListObject::makeReal(1e300));
    root.add("n", CIPListObject::makeReal(-0.0));
    root.add("inf", CIPListObject::makeReal(-1.0 / 0.0));
    root.add("e", CIPListObject(CIPListObject::ARRAY));
    // add returns a reference to the stored object, so "b" goes into the dictionary inside root
    // and not into a copy. "d" is the last entry added to root, so the reference is not used after
    // root changes again.
    CIPListObject& inner = root.add("d", CIPListObject(CIPListObject::DICTIONARY));
    inner.add("b", CIPListObject::makeBoolean(true));

    const std::string text = CIPList::toXML(root);
    CIPListObject back;
    std::string error;
    ASSERT_TRUE(CIPList::fromXML(text.data(), text.size(), back, error)) << error << "\n" << text;
    EXPECT_TRUE(back.equals(root)) << text;
    // Checked apart from equals because -0.0 == 0.0 is true, so a lost sign would not show in an
    // ordinary comparison.
    EXPECT_TRUE(std::signbit(back.find("n")->getReal()));

    const char* check = R"PY(
import math, plistlib, sys
with open(sys.argv[1], 'rb') as f:
    d = plistlib.load(f)
ok = (d['s'] == 'x]]>y &amp; \r\n\t' and d['i'] == -2**63 and d['r'] == 1e300 and
      math.copysign(1, d['n']) < 0 and d['inf'] == -math.inf and d['e'] == [] and d['d'] == {'b': True})
print('OK' if ok else repr(d))
)PY";
    const std::string file = dir.file("text.plist");
    testsupport::writeFile(file, text);
    testsupport::RunResult r = python(check, file);
    EXPECT_EQ(r.out, "OK\n") << r.err;
}

// Settings large or deep beyond what the reader takes are refused by the writer, which
// keeps the old file; at the limits, the reader takes back what the writer wrote.
TEST_F(PList, TheWriterKeepsToTheReadersLimits) {
    {
        CISettings s("Tumblorix", "VarneboldStudios", "com");
        s.clear();
        s.setValue("version", "old");
    }
    const std::string old = testsupport::readFile(domainFile());
    // Returns a function that nests the given number of groups around one value and closes them
    // all again. With 254 groups the value sits at level 1 + 254 + 1 = 256, just allowed; one more
    // group puts it at 257.
    const auto nested = [](int groups) {
        return [groups](CISettings& s) {
            for (int i = 0; i < groups; ++i) s.beginGroup("g");
            s.setValue("leaf", 1);
            for (int i = 0; i < groups; ++i) s.endGroup();
        };
    };
    const auto sized = [](size_t bytes) {
        return [bytes](CISettings& s) { s.setValue("blob", String(std::string(bytes, 'x').c_str())); };
    };
    // The top-level dictionary is level 1, a group in it level 2, a value in that group level 3.
    CIPListObject probe(CIPListObject::DICTIONARY);
    probe.add("blob", CIPListObject::makeString(String("")));
    // Size of the file without the text of "blob". Each 'x' needs no escaping and adds exactly one
    // byte, so kMaxFileSize - frame of them fill the file to exactly 2097152 bytes.
    const size_t frame = CIPList::toXML(probe).size();
    const struct {
        const char* what;
        std::function<void(CISettings&)> fill;
        const char* refusal;  // "" when the save goes through
    } cases[] = {
        {"254 nested groups and a value", nested(CIPList::kMaxDepth - 2), ""},
        {"255 nested groups and a value", nested(CIPList::kMaxDepth - 1), "nesting deeper than 256 levels"},
        {"1000 nested groups", nested(1000), "nesting deeper than 256 levels"},
        {"arrays count as levels too",
         [](CISettings& s) {
             // Every array adds two levels, the array and the dictionary of its element, so 130 of
             // them reach level 261 and exceed the limit although 130 groups would not.
             for (int i = 0; i < 130; ++i) {
                 s.beginWriteArray("a");
                 s.setArrayIndex(0);
             }
             s.setValue("leaf", 1);
             for (int i = 0; i < 130; ++i) s.endArray();
         },
         "nesting deeper than 256 levels"},
        {"exactly the largest file", sized(CIPList::kMaxFileSize - frame), ""},
        {"one byte more", sized(CIPList::kMaxFileSize - frame + 1), "larger than 2097152 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Restores the starting file for each case, since an accepted case before it leaves its
        // own large file behind.
        ASSERT_TRUE(testsupport::writeFile(domainFile(), old));
        CISettings s("Tumblorix", "VarneboldStudios", "com");
        s.clear();
        c.fill(s);
        bool saved = false;
        testsupport::Captured out = testsupport::captureOutput([&] { saved = CIPList::saveSettings(s); });
        // An empty refusal text marks a case that must succeed; otherwise the text is the exact
        // reason expected in the log.
        if (*c.refusal) {
            EXPECT_FALSE(saved);
            EXPECT_EQ(out.out, "[Settings] Cannot save settings to '" + domainFile() + "': " + c.refusal +
                                   " (the previous file is kept)\n");
            EXPECT_EQ(testsupport::readFile(domainFile()), old);
            continue;
        }
        EXPECT_TRUE(saved) << out.out;
        EXPECT_EQ(out.out, "");
        // Not cleared on purpose of the check below: values the constructor loaded are loaded once
        // more, and must be replaced rather than doubled for the second file to match the first.
        CISettings back("Tumblorix", "VarneboldStudios", "com");
        bool loaded = false;
        out = testsupport::captureOutput([&] { loaded = CIPList::loadSettings(back); });
        EXPECT_TRUE(loaded) << out.out;
        EXPECT_EQ(out.out, "");
        const std::string again = dir.file("again.plist");
        ASSERT_TRUE(CIPList::saveSettings(back, String(again.c_str())));
        EXPECT_EQ(testsupport::readFile(again), testsupport::readFile(domainFile()));  // nothing lost
    }
}

// A file the reader refuses is kept aside before the next save replaces it, whole, and
// an older copy that differs is kept as well.
TEST_F(PList, ARefusedFileSurvivesTheSaveThatReplacesIt) {
    // The names hold 2000000 x characters on their own, and the markup around 10000 entries takes
    // the file past 2097152 bytes while it stays a valid property list.
    const char* write = R"PY(
import plistlib, sys
d = {'difficulty': 2, 'username': 'Ann',
     'onlineScore': [{'name': 'player %d %s' % (i, 'x' * 200), 'score': i} for i in range(10000)]}
with open(sys.argv[1], 'wb') as f:
    plistlib.dump(d, f)
)PY";
    testsupport::RunResult r = python(write, domainFile());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string large = testsupport::readFile(domainFile());
    ASSERT_GT(large.size(), CIPList::kMaxFileSize);  // valid, but larger than the reader takes

    testsupport::Captured out = testsupport::captureOutput([] {
        CISettings s("Tumblorix", "VarneboldStudios", "com");
        EXPECT_FALSE(s.hasValue("difficulty"));  // started from defaults
        s.setValue("difficulty", 1);
    });
    // Refused when loaded and again when the store saves: kept aside once.
    const std::string refused = "[Settings] Ignoring settings file '" + domainFile() + "': larger than 2097152 bytes; ";
    const std::string kept = " (a copy is kept in '" + domainFile() + ".broken')\n";
    // Exact equality also fixes the order and number of messages: one pair for the load and one
    // for the save that replaces the file.
    EXPECT_EQ(out.out, refused + "using defaults" + kept + refused + "replacing it" + kept);
    EXPECT_EQ(testsupport::readFile(domainFile() + ".broken"), large);
    {
        CISettings s("Tumblorix", "VarneboldStudios", "com");
        EXPECT_EQ(utf8(s.getValue("difficulty")), "1");
    }

    // A second refused file: the newest copy is ".broken", the one before ".broken.1".
    ASSERT_TRUE(testsupport::writeFile(domainFile(), "<plist><dict><key>a</key></dict></plist>"));
    // Constructing the object is enough to find the bad file and set it aside; no value is changed
    // and no save is called.
    testsupport::captureOutput([] { CISettings s("Tumblorix", "VarneboldStudios", "com"); });
    EXPECT_EQ(testsupport::readFile(domainFile() + ".broken"), "<plist><dict><key>a</key></dict></plist>");
    // The earlier copy moves on to the next name because its bytes differ from the new one.
    // Overwriting it would lose the user's only copy of the large file.
    EXPECT_EQ(testsupport::readFile(domainFile() + ".broken.1"), large);
}

// Something in the file's place that cannot be read as a file is moved aside.
TEST_F(PList, AnUnreadableFileIsMovedAside) {
    // Opening a FIFO for reading normally waits until someone opens it for writing, so a reader
    // that did not look at the file type first would hang here.
    ASSERT_EQ(mkfifo(domainFile().c_str(), 0600), 0);
    testsupport::Captured out = testsupport::captureOutput([] {
        CISettings s("Tumblorix", "VarneboldStudios", "com");
        s.setValue("difficulty", 1);
    });
    // One message is expected, not two as for a refused regular file: after the move nothing is
    // left in the way when the settings are saved.
    EXPECT_EQ(out.out, "[Settings] Cannot read settings file '" + domainFile() +
                           "': not a regular file; using defaults (it is kept as '" + domainFile() + ".broken')\n");
    struct stat st;
    ASSERT_EQ(lstat((domainFile() + ".broken").c_str(), &st), 0);
    // The FIFO itself now carries the new name, which shows it was renamed and not copied as a
    // regular file's bytes would be.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    CISettings s("Tumblorix", "VarneboldStudios", "com");
    EXPECT_EQ(utf8(s.getValue("difficulty")), "1");
}

}  // namespace
