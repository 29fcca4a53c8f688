// Application identity, arguments, windows, the destroy hook and CIBase.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ciApplicationBase.h"
#include "ciBase.h"

using core::CIApplicationBase;
using core::CIBase;
using core::String;

namespace {

// The statics are process-wide: every test starts from the initial identity.
class AppTest : public ::testing::Test {
protected:
    // Resets only the name and the arguments. A test that changes the company, the windows, the
    // destroy hook or the running flag has to put them back itself.
    void SetUp() override {
        CIApplicationBase::setApplicationName("CoreApplication");
        CIApplicationBase::parameters.clear();
    }
    // Runs the same reset afterwards, so tests outside this fixture also find the initial name.
    void TearDown() override { SetUp(); }

    // Builds a C-style argument vector whose closing null is not counted in argc. The strings die
    // on return while the tests read the arguments later, so the parser has to keep copies.
    static void parse(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(&arg[0]);
        argv.push_back(nullptr);
        CIApplicationBase::parseParameters(int(args.size()), argv.data(), String::UTF8);
    }
};

class TestApplication : public CIApplicationBase {
public:
    int exec() override { return 0; }
};

// The hook is a plain function without an object to count in, so the count is global and the test
// sets it to zero first.
int destroyCalls = 0;
void countDestroy() { ++destroyCalls; }

// Remembers the sender it was called with, which shows both that the posted call ran and that its
// argument arrived.
class Receiver {
public:
    void run(CIBase* sender) { seen = sender; }
    CIBase* seen = nullptr;
};

}  // namespace

TEST_F(AppTest, IdentityDefaultsAndSetters) {
    // compare() is true when the texts are equal, unlike strcmp() or std::string::compare(), which
    // give 0.
    EXPECT_TRUE(CIApplicationBase::getApplicationName().compare("CoreApplication"));
    EXPECT_TRUE(CIApplicationBase::getCompanyName().compare("VarneboldStudios"));
    EXPECT_TRUE(CIApplicationBase::getCompanyDomain().compare("com"));
    CIApplicationBase::setCompanyName("Acme");
    CIApplicationBase::setCompanyDomain("org");
    EXPECT_TRUE(CIApplicationBase::getCompanyName().compare("Acme"));
    EXPECT_TRUE(CIApplicationBase::getCompanyDomain().compare("org"));
    // SetUp() does not touch the company, so the defaults go back by hand.
    CIApplicationBase::setCompanyName("VarneboldStudios");
    CIApplicationBase::setCompanyDomain("com");

    // The setters take the text by reference: handing them the stored text itself keeps it.
    CIApplicationBase::setApplicationName("Tumblorix");
    // A setter that emptied its target before copying would lose the text here.
    CIApplicationBase::setApplicationName(CIApplicationBase::appName);
    CIApplicationBase::setCompanyName(CIApplicationBase::companyName);
    CIApplicationBase::setCompanyDomain(CIApplicationBase::companyDomain);
    EXPECT_TRUE(CIApplicationBase::getApplicationName().compare("Tumblorix"));
    EXPECT_TRUE(CIApplicationBase::getCompanyName().compare("VarneboldStudios"));
    EXPECT_TRUE(CIApplicationBase::getCompanyDomain().compare("com"));
}

TEST_F(AppTest, UnnamedProgramIsNamedAfterItsFileWithoutExtension) {
    struct Case {
        const char* path;
        const char* name;
    };
    // The dot in "/a.b/run" belongs to a folder and the one in "/x/.hidden" starts the name, so
    // neither begins an extension. In "./Spiel-ü.x86" the folder and ".x86" go, and the non-ASCII
    // letter has to survive.
    const Case cases[] = {
        {"/usr/games/Game", "Game"}, {"bin/Tool.bin", "Tool"}, {"Tool", "Tool"},
        {"/a.b/run", "run"},         {"/x/.hidden", ".hidden"}, {"./Spiel-ü.x86", "Spiel-ü"},
        {"", "CoreApplication"},     {"/usr/games/", "CoreApplication"},  // no file part
    };
    for (const Case& c : cases) {
        // Needed in each round: a name that is already set is kept, so without the reset "Game"
        // from the first case would remain for the following ones.
        SetUp();
        parse({c.path, "--flag"});
        EXPECT_TRUE(CIApplicationBase::getApplicationName().compare(c.name)) << c.path;
    }
    SetUp();
    // A name chosen before parsing wins over the file name.
    CIApplicationBase::setApplicationName("Tumblorix");
    parse({"/usr/games/other.bin"});
    EXPECT_TRUE(CIApplicationBase::getApplicationName().compare("Tumblorix"));
}

TEST_F(AppTest, ArgumentsAreStoredAppendedAndFoundExactly) {
    parse({"/opt/prog", "-v", "Menü"});
    parse({"second"});  // earlier arguments stay
    // Three arguments from the first call and one from the second; "second" therefore gets index
    // 3, although it was the first of its own call.
    ASSERT_EQ(CIApplicationBase::getParameterCount(), 4);
    EXPECT_TRUE(CIApplicationBase::getParameter(2).compare("Menü"));
    // The length counts characters, not bytes: "Menü" takes five bytes in UTF-8 but has length 4.
    EXPECT_EQ(CIApplicationBase::getParameter(2).getLength(), 4);
    EXPECT_EQ(CIApplicationBase::getParameterIndex("/opt/prog"), 0);
    EXPECT_EQ(CIApplicationBase::getParameterIndex("second"), 3);
    // The search respects case, so "-V" does not find the stored "-v".
    EXPECT_EQ(CIApplicationBase::getParameterIndex("-V"), -1);
    EXPECT_EQ(CIApplicationBase::getParameterIndex("missing"), -1);
    EXPECT_EQ(CIApplicationBase::getParameterIndex(CIApplicationBase::parameters[2]), 2);
    // Out of range gives no text rather than reading past the list.
    EXPECT_EQ(CIApplicationBase::getParameter(4).getLength(), 0);
    EXPECT_EQ(CIApplicationBase::getParameter(-1).getLength(), 0);

    // Broken argument vectors are harmless.
    char* withNull[] = {nullptr, nullptr};
    // Null entries are skipped rather than stored as empty texts, so the count stays 4 after this
    // call and the two below.
    CIApplicationBase::parseParameters(2, withNull, String::UTF8);
    CIApplicationBase::parseParameters(3, nullptr, String::UTF8);
    CIApplicationBase::parseParameters(-1, withNull, String::UTF8);
    EXPECT_EQ(CIApplicationBase::getParameterCount(), 4);
}

TEST_F(AppTest, FirstWindowIsTheMainWindow) {
    // Holds only while no earlier test leaves a window behind, as SetUp() does not clear the list.
    ASSERT_EQ(CIApplicationBase::getNumWindows(), 0);
    EXPECT_EQ(CIApplicationBase::getMainWindow(), nullptr);
    EXPECT_FALSE(CIApplicationBase::hasMainWindow());
    int a = 0, b = 0;
    // The two ints only supply distinct addresses. No window exists behind them, so addWindow()
    // and the getters must not look inside.
    auto* first = reinterpret_cast<core::SYSWindow*>(&a);
    auto* second = reinterpret_cast<core::SYSWindow*>(&b);
    CIApplicationBase::addWindow(first);
    CIApplicationBase::addWindow(second);
    EXPECT_EQ(CIApplicationBase::getMainWindow(), first);
    EXPECT_TRUE(CIApplicationBase::hasMainWindow());
    EXPECT_EQ(CIApplicationBase::getNumWindows(), 2);
    EXPECT_EQ(CIApplicationBase::getWindow(1), second);
    EXPECT_EQ(CIApplicationBase::getWindow(2), nullptr);
    // The list outlives a and b, so it must be emptied before their addresses become invalid.
    CIApplicationBase::windows.clear();
}

TEST_F(AppTest, DestroyingTheApplicationRunsTheDestroyHook) {
    destroyCalls = 0;
    delete new TestApplication();  // no hook: nothing
    CIApplicationBase::setDestroyHook(&countDestroy);
    { TestApplication app; }
    // Exactly one: the object deleted before the hook was set must not count.
    EXPECT_EQ(destroyCalls, 1);
    CIApplicationBase::setDestroyHook(nullptr);
}

TEST_F(AppTest, ProcessEventsRunsPostedCallsAndQuitClearsRunning) {
    Receiver receiver;
    CIBase sender;
    // Posting only queues the call, as isDone() shows; processEvents() runs it. The call object
    // stays readable afterwards, and this test deletes it.
    auto* call = CIApplicationBase::eventQueue.add(&receiver, &Receiver::run, &sender);
    EXPECT_FALSE(call->isDone());
    CIApplicationBase::processEvents();
    EXPECT_TRUE(call->isDone());
    EXPECT_EQ(receiver.seen, &sender);
    delete call;

    EXPECT_TRUE(CIApplicationBase::isRunning());
    CIApplicationBase::quit();
    EXPECT_FALSE(CIApplicationBase::isRunning());
    // quit() clears a process-wide flag, which is raised again for the tests that follow.
    CIApplicationBase::running = true;
}

TEST(Base, NameAndUserData) {
    CIBase base;
    EXPECT_TRUE(base.getName().compare("unnamed"));
    EXPECT_FALSE(base.hasUserData());
    EXPECT_EQ(base.getUserData(), nullptr);
    int data = 0;
    base.setUserData(&data);
    base.setName("Ab€");
    EXPECT_TRUE(base.hasUserData());
    EXPECT_EQ(base.getUserData(), &data);
    EXPECT_TRUE(base.getName().compare("Ab€"));
    // The new name is built from the current one, so the old text must be read before it is
    // replaced.
    base.setName(base.getName() + "!");
    EXPECT_TRUE(base.getName().compare("Ab€!"));
}
