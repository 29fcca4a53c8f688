// The application shell as a program under Xvfb: this binary runs itself as a
// small skinned application, finds its window by the caption with xdotool,
// clicks and types into it, checks what the screen shows, and ends it with
// Ctrl+Q (exit status 0, its worker stopped before the static objects die).
// Without a display the program logs why and ends with status 1.
#include <gtest/gtest.h>

#include <limits.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "UI.h"
#include "ciApplication.h"
#include "ciForwardRenderer.h"
#include "ciPlatform.h"
#include "ciPrimitive.h"
#include "testSupport.h"

using core::String;
using core::UIBase;

namespace {

const char* const kXdotool = "/usr/bin/xdotool";   // xdotool
const char* const kImport = "/usr/bin/import";     // imagemagick
const char* const kEnv = "/usr/bin/env";           // coreutils
const char* const kXvfbRun = "/usr/bin/xvfb-run";  // xvfb
const char* const kChildVariable = "TUMBLORIX_SHELL_TEST_FOLDER";
const char* const kDriverVariable = "TUMBLORIX_SHELL_TEST_DRIVER";
const char* const kCaption = "Tumblorix shell test";

// Everything the child reports goes to standard output, one line each.
void report(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string utf8(const String& s) {
    core::CIStringBuffer<char> b = s.asUTF8();
    return b.get() ? std::string(b.get(), (size_t)b.getLength()) : std::string();
}

// A rectangle in its colour; a press turns it green.
class Swatch : public UIBase {
public:
    static UIBase* constructor() { return new Swatch(); }
    void paint() override {
        const core::CIRect r = getWorldClientRect();
        core::CIBase::getPrimitive()->setRect(r, getColor(), 1, 1, 0, 0)->drawQuad(true);
    }
    void mouseDown(int b, int x, int y) override {
        report("down " + std::to_string(b) + " " + std::to_string(x) + " " + std::to_string(y));
        setColor(0.0f, 1.0f, 0.0f, 1.0f);
    }
    void keyDown(core::UIModifierKeys, int key) override { report("key " + std::to_string(key)); }
    void keyTranslated(String text) override { report("text " + utf8(text)); }
};

class Form;

// Hands a call to the main thread every few milliseconds until stopped.
class Worker : public core::CIThread {
public:
    explicit Worker(Form* form) : form(form) {}
    ~Worker() override { terminateAndWait(); }
    void execute() override;
    std::atomic<int> handOffs{0};

private:
    Form* form;   // not owned
};

class Form : public core::SYSWindow {
public:
    static UIBase* constructor() { return new Form(); }
    ~Form() override {
        worker.terminateAndWait();
        report("worker stopped after hand-offs: " + std::string(worker.handOffs > 0 ? "some" : "none"));
        if (core::CIBase::currentRenderer == &renderer) core::CIBase::currentRenderer = nullptr;
    }
    bool initialise() override {
        core::CIBase::currentRenderer = &renderer;
        return true;
    }
    void buildUI() override {
        beginCaptureKeyboard(String(""), 20);
        onCaptureChanged.add(this, &Form::captured);
        worker.start();
    }
    void captured(core::UIKeyboardCaptureEventParameters const& p) { report("capture " + utf8(p.text)); }
    void tick(core::CIBase*) { ++worker.handOffs; }

private:
    core::CIForwardRenderer renderer;
    Worker worker{this};
};

void Worker::execute() {
    while (!isTerminated()) {
        if (!core::CIApplicationBase::eventQueue.postAndWait(form, &Form::tick, nullptr)) return;
        core::CISystem::getSystem()->sleep(5);
    }
}

const char* const kSkin =
    "<skin>\n"
    "  <window class=\"probe\" name=\"main\" caption=\"Tumblorix shell test\" width=\"240\" height=\"160\"\n"
    "          left=\"40\" top=\"60\" stencilBits=\"8\" color=\"ff000080\">\n"
    "    <panel class=\"swatch\" name=\"swatch\" left=\"20\" top=\"20\" width=\"100\" height=\"80\" color=\"ffff0000\"/>\n"
    "  </window>\n"
    "</skin>\n";

// The program under test: this binary with the child variable set.
TEST(ShellProgram, Child) {
    const char* folder = std::getenv(kChildVariable);
    if (!folder) GTEST_SKIP() << "runs as the program of the other tests";
    std::string self = "program";
    char* argv[] = {&self[0], nullptr};
    int code = 0;
    {
        core::CIApplication app(1, argv);
        core::CISystem::getSystem()->setApplicationDir(String(folder) + "/");
        core::UI::registerUIClass(String("window"), String("probe"), &Form::constructor);
        core::UI::registerUIClass(String("panel"), String("swatch"), &Swatch::constructor);
        core::UI::buildUIFromXML(nullptr, String("./skin.xml"));
        code = app.exec();
        report("exec " + std::to_string(code));
    }
    // As main returns: static objects die now.
    std::exit(code);
}

std::string selfPath() {
    std::vector<char> buffer(PATH_MAX + 1, 0);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), PATH_MAX);
    return n > 0 ? std::string(buffer.data(), (size_t)n) : std::string();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

bool hasLine(const std::vector<std::string>& all, const std::string& line) {
    return std::find(all.begin(), all.end(), line) != all.end();
}

struct Rgb {
    int r = -1, g = -1, b = -1;
};

// One pixel of a window's screenshot (binary PPM from ImageMagick's import).
Rgb screenPixel(const std::string& window, const std::string& file, int x, int y) {
    const testsupport::RunResult shot = testsupport::run({kImport, "-window", window, "-depth", "8", "ppm:" + file});
    if (shot.exitCode != 0) return Rgb();
    const std::string data = testsupport::readFile(file);
    std::istringstream in(data);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    if (magic != "P6" || max != 255 || x >= w || y >= h) return Rgb();
    const size_t start = (size_t)in.tellg() + 1;
    const size_t at = start + ((size_t)y * w + x) * 3;
    if (at + 3 > data.size()) return Rgb();
    return Rgb{(unsigned char)data[at], (unsigned char)data[at + 1], (unsigned char)data[at + 2]};
}

// Takes screenshots (0.1 s apart, at most 200) until the pixel is the colour.
bool waitForPixel(const std::string& window, const std::string& file, int x, int y, Rgb want, Rgb& seen) {
    for (int i = 0; i < 200; ++i) {
        seen = screenPixel(window, file, x, y);
        if (seen.r == want.r && seen.g == want.g && seen.b == want.b) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

std::string describe(const Rgb& p) {
    return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")";
}

}  // namespace

// Runs on a display of its own (the driver below under a private xvfb-run):
// windows of tests running in parallel cannot cover it or take its keys.
TEST(ShellProgram, ShowsTheSkinTakesClicksAndTextAndQuitsWithControlQ) {
    if (std::getenv(kChildVariable) || std::getenv(kDriverVariable)) GTEST_SKIP();
    const testsupport::RunResult driver =
        testsupport::run({kXvfbRun, "-a", "-s", "-screen 0 1280x800x24", selfPath(),
                          "--gtest_filter=ShellProgram.Driver", "--gtest_brief=1"},
                         "", {std::string(kDriverVariable) + "=1"}, 180);
    EXPECT_EQ(driver.exitCode, 0) << driver.out << driver.err;
    EXPECT_EQ(driver.out.find("[  SKIPPED ]"), std::string::npos) << driver.out;
}

TEST(ShellProgram, Driver) {
    if (!std::getenv(kDriverVariable)) GTEST_SKIP() << "runs on its own display for the test above";
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::writeFile(dir.file("skin.xml"), kSkin));
    testsupport::RunResult program;
    std::thread child([&] {
        program = testsupport::run({selfPath(), "--gtest_filter=ShellProgram.Child", "--gtest_brief=1"}, "",
                                   {std::string(kChildVariable) + "=" + dir.path()}, 90);
    });
    std::string window;
    // On an early failure the program is still asked to quit before the wait.
    struct Join {
        std::thread& t;
        const std::string& window;
        ~Join() {
            if (!window.empty()) testsupport::run({kXdotool, "windowfocus", "--sync", window, "key", "ctrl+q"}, "", {}, 20);
            t.join();
        }
    } join{child, window};

    const testsupport::RunResult search =
        testsupport::run({kXdotool, "search", "--sync", "--onlyvisible", "--name", std::string("^") + kCaption + "$"},
                         "", {}, 30);
    ASSERT_EQ(search.exitCode, 0) << search.err;
    const std::vector<std::string> found = lines(search.out);
    ASSERT_FALSE(found.empty());
    window = found.front();
    const std::string shot = dir.file("shot.ppm");

    // The first frames: the window's colour around the red swatch.
    Rgb seen;
    EXPECT_TRUE(waitForPixel(window, shot, 60, 50, Rgb{255, 0, 0}, seen)) << describe(seen);
    EXPECT_TRUE(waitForPixel(window, shot, 200, 140, Rgb{0, 0, 128}, seen)) << describe(seen);

    // A click on the swatch turns it green; its client point is (40, 30).
    EXPECT_EQ(testsupport::run({kXdotool, "mousemove", "--window", window, "60", "50", "click", "1"}).exitCode, 0);
    EXPECT_TRUE(waitForPixel(window, shot, 60, 50, Rgb{0, 255, 0}, seen)) << describe(seen);

    // Typed text: "ü" is off the US keyboard map and arrives as text alone.
    EXPECT_EQ(testsupport::run({kXdotool, "windowfocus", "--sync", window}).exitCode, 0);
    EXPECT_EQ(testsupport::run({kXdotool, "type", "--delay", "50", "Hi \xc3\xbc"}).exitCode, 0);
    EXPECT_EQ(testsupport::run({kXdotool, "key", "--delay", "50", "Left", "ctrl+q"}).exitCode, 0);
    child.join();
    child = std::thread([] {});
    window.clear();

    const std::vector<std::string> out = lines(program.out);
    EXPECT_EQ(program.exitCode, 0) << program.out << program.err;
    for (const char* expected :
         {"down 1 40 30", "key 72", "key 73", "key 32", "key 28", "text H", "text i", "text  ", "text \xc3\xbc",
          "capture Hi \xc3\xbc", "exec 0", "worker stopped after hand-offs: some"})
        EXPECT_TRUE(hasLine(out, expected)) << expected << "\n" << program.out;
    // Only the keys the map has arrive as keys (the shift is a modifier, "ü" is off the map).
    int keys = 0;
    for (const std::string& l : out) keys += l.compare(0, 4, "key ") == 0;
    EXPECT_EQ(keys, 4) << program.out;
}

TEST(ShellProgram, WithoutADisplayTheProgramSaysWhyAndEndsWithStatusOne) {
    if (std::getenv(kChildVariable) || std::getenv(kDriverVariable)) GTEST_SKIP();
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::writeFile(dir.file("skin.xml"), kSkin));
    const testsupport::RunResult program =
        testsupport::run({kEnv, "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", selfPath(), "--gtest_filter=ShellProgram.Child",
                          "--gtest_brief=1"},
                         "", {std::string(kChildVariable) + "=" + dir.path()}, 60);
    EXPECT_EQ(program.exitCode, 1) << program.out << program.err;
    const std::vector<std::string> out = lines(program.out + program.err);
    for (const char* expected : {"[Core] No display: DISPLAY is not set",
                                 "[Core] The program ends: there is no display to show it on.", "exec 1",
                                 "worker stopped after hand-offs: none"})
        EXPECT_TRUE(hasLine(out, expected)) << expected << "\n" << program.out << program.err;
}
