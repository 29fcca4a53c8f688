// The player's name typed with real X input: a main form in a real window on a
// private Xvfb display, its name field clicked, text typed with `xdotool type`
// (letters beyond ASCII included) while the event loop runs, Return ends the
// entry; backspace on the way.
// ctest-labels: threads
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "UI.h"
#include "ciApplication.h"
#include "engineText.h"
#include "formMain.h"
#include "testSupport.h"
#include "uiGameBoard.h"

extern char** environ;

using namespace core;

namespace {

const char* const kXvfb = "/usr/bin/Xvfb";
const char* const kXdotool = "/usr/bin/xdotool";

// A private X server on a free display number; killed when it goes.
class PrivateDisplay {
public:
    explicit PrivateDisplay(const std::string& log) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {kXvfb, "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid, kXvfb, &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        char c;
        while (pid > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') name += c;
        ::close(fds[0]);
        if (!name.empty()) name = ":" + name;
    }
    ~PrivateDisplay() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    std::string name;

private:
    pid_t pid = -1;
};

const char* const kSkin = R"XML(<skinfile>
  <window class="main" name="nameWindow" width="400" height="200" left="0" top="0" caption="NameEntryTest" defaultDraw="false">
    <panel class="gameBoard" name="gameBoard" width="400" height="200" left="0" top="0" stonearea="0,0,400,200">
      <button name="scoreInputName" width="300" height="40" left="50" top="20" caption="x"/>
      <button name="scoreInputSubmit" width="300" height="40" left="50" top="80" caption="submit"/>
      <label name="scoreInputScore" width="300" height="40" left="50" top="140" caption=""/>
    </panel>
  </window>
</skinfile>)XML";

TEST(GameName, TypedThroughTheKeyboardCapture) {
    testsupport::TempDir dir;
    PrivateDisplay display(dir.file("xvfb.log"));
    ASSERT_FALSE(display.name.empty()) << testsupport::readFile(dir.file("xvfb.log"));
    testsupport::ScopedEnv env("DISPLAY", display.name.c_str());
    const std::vector<std::string> xenv = {"DISPLAY=" + display.name};

    char arg0[] = "test_game_name";
    char* argv[] = {arg0, nullptr};
    CIApplicationBase::setApplicationName(String("Tumblorix"));
    CIApplication app(1, argv);
    ASSERT_TRUE(app.hasDisplay());
    UI::registerUIClass(String("window"), String("main"), &MainForm::constructor);
    UI::registerUIClass(String("panel"), String("gameBoard"), &TumblorixGameBoard::constructor);
    ASSERT_TRUE(UI::buildUIFromText(nullptr, String(kSkin)));
    MainForm* form = dynamic_cast<MainForm*>(CIApplicationBase::getMainWindow());
    ASSERT_NE(form, nullptr);
    TumblorixGameBoard* board = form->getBoard();
    ASSERT_NE(board, nullptr);
    board->setUsername(String("Jo"));

    // Runs the event loop (asleep between passes) while `work` runs beside it.
    auto pumpWhile = [&](const std::vector<std::string>& command) {
        std::atomic<bool> done(false);
        testsupport::RunResult result;
        std::thread t([&] {
            result = testsupport::run(command, "", xenv, 30);
            done = true;
        });
        while (!done) {
            CIApplication::iterate();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        t.join();
        for (int i = 0; i < 40; ++i) {   // what arrived last is handled too
            CIApplication::iterate();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return result;
    };

    testsupport::RunResult found = pumpWhile({kXdotool, "search", "--sync", "--onlyvisible", "--name", "^NameEntryTest$"});
    ASSERT_EQ(found.exitCode, 0) << found.err;
    const std::string window = found.out.substr(0, found.out.find('\n'));
    // A click on the name field starts the entry.
    ASSERT_EQ(pumpWhile({kXdotool, "mousemove", "--window", window, "200", "40", "click", "1"}).exitCode, 0);
    ASSERT_TRUE(form->isCapturingKeyboard());
    // Letters off the keyboard map are bound to a spare key only for the moment
    // xdotool types them: a long delay lets a slow frame still read that binding.
    ASSERT_EQ(pumpWhile({kXdotool, "type", "--delay", "250", "hänna Ō"}).exitCode, 0);
    EXPECT_EQ(testsupport::utf8(board->getUsername()), "Johänna Ō");
    ASSERT_EQ(pumpWhile({kXdotool, "key", "--delay", "50", "BackSpace", "BackSpace", "Return"}).exitCode, 0);
    EXPECT_FALSE(form->isCapturingKeyboard());
    EXPECT_EQ(testsupport::utf8(board->getUsername()), "Johänna");
}

}  // namespace
