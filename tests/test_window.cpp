// System windows in this process under Xvfb: the graphic-context list and the
// window's choice with its log lines, renderer set-up, the frame (time factor,
// frames per second, redraw requests) on a controllable clock, and drawing
// skipped without a context or a renderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ciOpenGLContext.h"
#include "testSupport.h"
#include "test_window_support.h"

using core::CIGraphicContext;
using windowtest::Form;
using windowtest::RendererKind;

namespace {

// Builds windows from small skin texts and checks what they log, draw and report. Building already
// runs initialise and, where drawing is possible, the first frame, so a test sets Form's static
// switches before it builds. Those switches and the list of desired contexts are shared by the
// whole process; the fixture therefore resets them around each test. Log checks compare the
// complete list of lines, so an extra line fails just as a missing one does. The last test needs
// no window and works on folders in a temporary directory.
class WindowTest : public ::testing::Test {
protected:
    // None ends the argument list and does not become an entry: the list holds three types
    // afterwards.
    void SetUp() override {
        Form::rendererKind = RendererKind::Forward;
        Form::fakeClock = false;
        CIGraphicContext::setDesiredContextType(CIGraphicContext::OpenGL, CIGraphicContext::OpenGLES1,
                                                CIGraphicContext::OpenGLES2, CIGraphicContext::None);
    }
    // The windows go first, so none is alive while the shared settings change back.
    void TearDown() override {
        windowtest::destroyAll();
        SetUp();
    }

    // The text goes inside the window tag, so it must consist of complete attributes or be empty.
    // Repeating one of the fixed attributes would make the XML malformed. The name "main" is the
    // one the expected log lines quote.
    static std::string skin(const std::string& attributes) {
        return "<skin><window class=\"form\" name=\"main\" caption=\"window test\" width=\"160\" height=\"120\" " +
               attributes + "/></skin>";
    }
};

// Keeps the list's own order, which is the order in which a window tries the types.
std::vector<std::string> listNames() {
    std::vector<std::string> names;
    for (int i = 0; i < CIGraphicContext::getDesiredContextTypeCount(); ++i)
        names.push_back(uitest::s(CIGraphicContext::getDesiredContextTypeName(i)));
    return names;
}

// Counts its deletions; never valid.
class InvalidContext : public CIGraphicContext {
public:
    explicit InvalidContext(int* deleted) : CIGraphicContext(nullptr), deleted(deleted) {}
    ~InvalidContext() override { ++*deleted; }
    Type getType() override { return OpenGLES2; }
    // This answer makes tryCreate refuse the context.
    bool isValid() override { return false; }
    void swapBuffers() override {}
    void makeCurrent() override {}
    void setVerticalSynchronisation(bool) override {}

private:
    // Not owned: it points to a counter in the test, which has to outlive the context.
    int* deleted;
};

}  // namespace

TEST_F(WindowTest, DesiredContextListByNameAndType) {
    EXPECT_EQ(listNames(), (std::vector<std::string>{"OpenGL", "OpenGL ES 1.0", "OpenGL ES 2.0"}));
    struct Case {
        const char* name;
        std::vector<std::string> list;
        std::vector<std::string> log;
    };
    // Names match in any case and are reported in their standard spelling. "None" given by name is
    // a real entry, although it ends the list in setDesiredContextType. An unknown or empty name
    // is logged and adds nothing.
    const Case cases[] = {
        {"opengl", {"OpenGL"}, {}},
        {"OPENGL ES 2.0", {"OpenGL ES 2.0"}, {}},
        {"None", {"None"}, {}},
        {"Vulkan", {}, {"[Core] Unknown graphic context 'Vulkan' ignored."}},
        {"", {}, {"[Core] Unknown graphic context '' ignored."}},
    };
    for (const Case& c : cases) {
        // Each row starts from an empty list, so the result comes from its one name.
        CIGraphicContext::clearDesiredContextList();
        const auto log = uitest::logDuring([&] { CIGraphicContext::addDesiredContextByName(uitest::t(c.name)); });
        EXPECT_EQ(listNames(), c.list) << c.name;
        EXPECT_EQ(log, c.log) << c.name;
    }
    // Outside the list: None, never a read past its end.
    EXPECT_EQ(CIGraphicContext::getDesiredContextType(-1), CIGraphicContext::None);
    // The last row left the list empty, so index 7 is outside it just as -1 is.
    EXPECT_EQ(uitest::s(CIGraphicContext::getDesiredContextTypeName(7)), "None");
    EXPECT_EQ(uitest::s(CIGraphicContext::getTypeName(CIGraphicContext::Type(9))), "None");

    CIGraphicContext::setDesiredContextType(CIGraphicContext::OpenGLES2, CIGraphicContext::OpenGL, CIGraphicContext::None);
    EXPECT_EQ(listNames(), (std::vector<std::string>{"OpenGL ES 2.0", "OpenGL"}));

    // An invalid context is deleted through the base.
    int deleted = 0;
    // tryCreate takes ownership: a refused context is deleted exactly once and the caller gets
    // null, so the caller must not delete it again.
    EXPECT_EQ(CIGraphicContext::tryCreate(new InvalidContext(&deleted)), nullptr);
    EXPECT_EQ(deleted, 1);
    // A null candidate is allowed and simply gives null.
    EXPECT_EQ(CIGraphicContext::tryCreate(nullptr), nullptr);
}

TEST_F(WindowTest, ContextParameterChoosesTheFirstTypeTheWindowCanCreate) {
    struct Case {
        const char* context;
        bool hasContext;
        std::vector<std::string> log;
    };
    // These two lines follow the context's own messages whenever a window ends up without a
    // context, first for the set-up and then for the skipped frame.
    const std::string noContext = "[Core] Window 'main' has no graphic context: the renderer is not set up";
    const std::string nothingDrawn = "[Core] Window 'main' has no graphic context: nothing is drawn";
    // Spaces around the names are dropped and the types are tried from left to right: in the first
    // row ES 2.0 fails with a log line and OpenGL is taken. "metal" is no known name, so nothing
    // is tried; "None" is known, is tried and fails. Hence their different first lines.
    const Case cases[] = {
        {"  OpenGL ES 2.0 , OpenGL", true, {"[Core] Failed to initialise 'OpenGL ES 2.0' context."}},
        {"opengl", true, {}},
        {"metal", false,
         {"[Core] Unknown graphic context 'metal' ignored.", "[Core] No valid Graphic Context Found!", noContext,
          nothingDrawn}},
        {"None", false,
         {"[Core] Failed to initialise 'None' context.", "[Core] No valid Graphic Context Found!", noContext,
          nothingDrawn}},
    };
    for (const Case& c : cases) {
        Form* form = nullptr;
        // The build runs inside the capture because the context is chosen, and its messages are
        // written, during the build.
        const auto log = uitest::logDuring([&] { form = windowtest::build(skin(std::string("context=\"") + c.context + "\"")); });
        ASSERT_NE(form, nullptr) << c.context;
        EXPECT_EQ(log, c.log) << c.context;
        EXPECT_EQ(form->hasGraphicContext(), c.hasContext) << c.context;
        if (c.hasContext) {
            EXPECT_EQ(form->getGraphicContext()->getType(), CIGraphicContext::OpenGL);
            EXPECT_EQ(form->getGraphicContext()->getWindow(), form);
            EXPECT_NE(form->getSDLWindow(), nullptr);
        }
        // A missing context does not stop initialisation: initialise still runs once and the form
        // counts as initialised.
        EXPECT_EQ(form->initialiseCalls, 1);
        EXPECT_TRUE(form->isInitialised());
        // With a context the first frame ran the form's drawing; without one nothing was drawn.
        EXPECT_EQ(form->draws, c.hasContext ? 1 : 0) << c.context;
        // The next row builds another window with the same name.
        windowtest::destroyAll();
    }
}

TEST_F(WindowTest, WindowParametersAndPlacement) {
    // The position word is accepted with spaces and in any case. The colour depth is not a number
    // here and ends up as 24.
    Form* form = windowtest::build(skin("left=\" Center \" top=\"100\" colorBits=\"x\" zBits=\"24\" stencilBits=\"8\" "
                                        "multisample=\"4\" vsynch=\"true\" defaultDraw=\"false\" type=\"Tool\""));
    ASSERT_NE(form, nullptr);
    const int screenWidth = core::CISystem::getSystem()->getScreenWidth();
    // Centring uses the skin's width of 160: on a screen 1280 wide the left edge is 640 - 80 =
    // 560.
    EXPECT_EQ(form->getWinLeft(), screenWidth / 2 - 160 / 2);
    // Only a lower bound, because the window can be moved down to the top of the usable area.
    EXPECT_GE(form->getWinTop(), 100);
    EXPECT_EQ(form->getColorBits(), 24);
    EXPECT_EQ(form->getDepthBits(), 24);
    EXPECT_EQ(form->getStencilBits(), 8);
    EXPECT_TRUE(form->isMultisampling());
    EXPECT_TRUE(form->isVerticalSynchronised());
    EXPECT_FALSE(form->doDefaultDraw());
    EXPECT_EQ(form->getType(), 1);
    // The element itself stays at the origin of its window.
    EXPECT_EQ(form->getLeft(), 0);
    EXPECT_EQ(form->getTop(), 0);

    // A position above the usable area is raised to its top; screen points follow the window.
    form->setPosition(40, form->getMinTop() - 50);
    EXPECT_EQ(form->getWinTop(), form->getMinTop());
    core::CIPoint<int> p(5, 6);
    // Going to the screen and back needs no knowledge of where the window really stands.
    form->convertToScreen(p);
    form->convertFromScreen(p);
    EXPECT_EQ(p, core::CIPoint<int>(5, 6));
}

// A transparent window is made through the server's 32-bit visual and draws and swaps
// through it; an opaque one keeps the 24-bit default.
TEST_F(WindowTest, TransparentWindowTakesThe32BitVisual) {
    // The captions differ because xwininfo finds the window by its caption.
    struct Case {
        const char* caption;
        const char* transparent;
        const char* depth;
    } cases[] = {{"see-through window", "true", "Depth: 32"}, {"opaque window", "false", "Depth: 24"}};
    for (const Case& c : cases) {
        Form* form = windowtest::build(std::string("<skin><window class=\"form\" name=\"main\" caption=\"") +
                                       c.caption + "\" width=\"64\" height=\"48\" color=\"33669900\" transparent=\"" +
                                       c.transparent + "\"/></skin>");
        ASSERT_NE(form, nullptr) << c.caption;
        for (int i = 0; i < 3; ++i) {
            // Asks for a redraw before each update, so that several frames pass through the chosen
            // visual.
            form->refresh();
            form->update();   // draws and swaps
        }
        // A separate process asks the X server, so the depth is the one the server really uses and
        // not the one the form believes it has.
        const testsupport::RunResult r = testsupport::run({testsupport::kXwininfo, "-name", c.caption});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find(c.depth), std::string::npos) << c.caption << ":\n" << r.out;
        windowtest::destroyAll();
    }
}

TEST_F(WindowTest, FullscreenTypeKeepsTheOSWindowWhereItIs) {
    Form* form = windowtest::build(skin("type=\"fullscreen\""));
    ASSERT_NE(form, nullptr);
    // Fullscreen is a flag of its own; the type number stays 0.
    EXPECT_EQ(form->getType(), 0);
    EXPECT_TRUE(form->isFullscreen());
    form->setLeft(77);
    form->setSize(300, 200);
    EXPECT_EQ(form->getWinLeft(), 77);
    // In fullscreen the new left position is stored, but the requested width of 300 does not reach
    // the OS window.
    EXPECT_NE(form->getOSWindowSize().x, 300);
    form->exitFullscreen();
    EXPECT_FALSE(form->isFullscreen());
}

TEST_F(WindowTest, InitialiseRunsBeforeTheRendererIsSetUp) {
    // Has to come before the build, which already runs initialise.
    Form::rendererKind = RendererKind::Recording;
    Form* form = windowtest::build(skin("color=\"336699ff\""));
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->recording, nullptr);
    EXPECT_FALSE(form->rendererAtInitialise);
    // The renderer was initialised after initialise, then the first frame was drawn.
    const auto& calls = form->recording->calls;
    ASSERT_FALSE(calls.empty());
    // Exactly one clear means that the build drew one frame, no more.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "clearScreen"), 1);
}

TEST_F(WindowTest, FrameTimeFactorFramesPerSecondAndRedrawRequests) {
    // The clock is replaced before the build, so the first frame is stamped 1000 and the first
    // step below measures 100 ticks from there.
    Form::fakeClock = true;
    Form::clock = 1000;
    Form* form = windowtest::build(skin(""));
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->isRefreshRequested());

    struct Step {
        unsigned long long ticks;
        double factor;
    };
    // The factor is the frame's ticks divided by 100: 50 give 0.5 and 300 give 3.0. Two frames at
    // the same tick give 0, not an error.
    const Step steps[] = {{100, 1.0}, {50, 0.5}, {300, 3.0}, {0, 0.0}};
    for (const Step& s : steps) {
        Form::clock += s.ticks;
        form->update();
        EXPECT_DOUBLE_EQ(core::UIBase::getTimeFactor(), s.factor) << s.ticks;
        EXPECT_EQ(form->getFrameTime(), s.ticks);
    }
    // No request: no next frame.
    EXPECT_FALSE(form->isRefreshRequested());
    EXPECT_FALSE(form->isFramePending());

    // One second of frames at 60 per second: the count appears once the second is past.
    Form::clock = 10000;
    form->update();   // a frame long after the last fps update starts a new second
    const float before = form->getFPS();
    for (int i = 0; i < 60; ++i) {
        Form::clock += Form::kFrequency / 60;
        form->update();
    }
    // The 60 steps add up to one second at most, since the division rounds down, so the old figure
    // still stands. The next step goes past the second.
    EXPECT_EQ(form->getFPS(), before);
    Form::clock += Form::kFrequency / 60;
    form->update();
    // 61 updates have run since the one at 10000: the 60 of the loop and the last one.
    EXPECT_EQ(form->getFPS(), 61.0f);

    // A request made once keeps the frames coming.
    form->refresh();
    EXPECT_TRUE(form->isFramePending());
    // None of the three frames uses up the request, unlike the frames above, which ran without one
    // and left none pending.
    for (int i = 0; i < 3; ++i) {
        form->update();
        EXPECT_TRUE(form->isRefreshRequested());
        EXPECT_TRUE(form->isFramePending());
    }
}

TEST_F(WindowTest, WithoutDefaultDrawOnlyTheFormDraws) {
    Form::rendererKind = RendererKind::Recording;
    Form* form = windowtest::build(skin("defaultDraw=\"off\""));
    ASSERT_NE(form, nullptr);
    // Building has already used the renderer, so the record is emptied to leave only the calls of
    // the next update.
    form->recording->clearCalls();
    const int draws = form->draws;
    form->update();
    EXPECT_EQ(form->draws, draws + 1);
    // Neither the clear nor the viewport is done for the form in this mode; its own drawing has to
    // provide what it needs of them.
    EXPECT_TRUE(form->recording->callsStartingWith("clearScreen").empty());
    EXPECT_TRUE(form->recording->callsStartingWith("setViewport").empty());
}

TEST_F(WindowTest, NoRendererOrNoContextSkipsDrawing) {
    // No renderer after initialise: logged, the frame runs without drawing.
    Form::rendererKind = RendererKind::None;
    Form* form = nullptr;
    // The build includes the first frame, so both messages fall into this capture.
    auto log = uitest::logDuring([&] { form = windowtest::build(skin("")); });
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{
                       "[Core] Window 'main' has no renderer after initialise: the renderer is not set up",
                       "[Core] Window 'main' has no renderer: nothing is drawn"}));
    EXPECT_EQ(form->draws, 0);
    log = uitest::logDuring([&] { form->update(); });
    EXPECT_TRUE(log.empty());   // said once
    windowtest::destroyAll();

    // A renderer but no context: the renderer is never called.
    Form::rendererKind = RendererKind::Recording;
    form = windowtest::build(skin("context=\"None\""));
    ASSERT_NE(form, nullptr);
    form->update();
    // Called directly as well, because the renderer must stay untouched outside update too.
    form->beginDraw();
    EXPECT_TRUE(form->recording->calls.empty());
    EXPECT_EQ(form->draws, 0);
}

TEST_F(WindowTest, DeletedWindowLeavesTheWindowList) {
    Form* form = windowtest::build(skin(""));
    ASSERT_NE(form, nullptr);
    // Taken as a starting value, so the test does not depend on how many windows exist.
    const int count = core::CIApplicationBase::getNumWindows();
    // Deleted directly and not through destroyAll, so the destructor itself has to take the window
    // off the list.
    delete form;
    EXPECT_EQ(core::CIApplicationBase::getNumWindows(), count - 1);
    // The old pointer is only compared, never followed.
    for (int i = 0; i < core::CIApplicationBase::getNumWindows(); ++i)
        EXPECT_NE(core::CIApplicationBase::getWindow(i), form);
}

TEST(ApplicationFolders, ResourceFolderOfTheBuildTreeOrTheInstalledData) {
    testsupport::TempDir dir;
    // Only /build and /both/bin get a Resources folder beside the program; /usr/bin has none, and
    // /none is not created at all.
    for (const char* folder : {"/build/Resources", "/usr/bin", "/usr/share/Tumblorix", "/both/bin/Resources",
                               "/both/share/Tumblorix"})
        ASSERT_TRUE(std::filesystem::create_directories(dir.path() + folder)) << folder;
    struct Case {
        const char* executable;
        const char* name;
        const char* folder;
    };
    // A Resources folder beside the program wins, then ../share with the application's name. If
    // neither exists, the answer is still the folder beside the program, as for /none/. A missing
    // slash at the end of the program's folder makes no difference, and the result ends in one.
    const Case cases[] = {
        {"/build/", "Tumblorix", "/build/Resources/"},
        {"/build", "Tumblorix", "/build/Resources/"},
        {"/usr/bin/", "Tumblorix", "/usr/share/Tumblorix/"},
        {"/usr/bin/", "Other", "/usr/bin/Resources/"},          // nothing installed under that name
        {"/both/bin/", "Tumblorix", "/both/bin/Resources/"},   // the build tree comes first
        {"/none/", "Tumblorix", "/none/Resources/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uitest::s(core::CIApplication::resourceFolder(uitest::t(dir.path() + c.executable), uitest::t(c.name))),
                  dir.path() + c.folder)
            << c.executable << " " << c.name;
}
