// System-window test helpers: a main form with a controllable frame clock and a
// choice of renderer, built from skin text through the skin builder.
#pragma once

#include <string>
#include <vector>

#include "UI.h"
#include "ciApplication.h"
#include "ciForwardRenderer.h"
#include "recordingRenderer.h"
#include "test_ui_support.h"

namespace windowtest {

using core::String;
using core::UIBase;

// What the form's initialise makes current.
enum class RendererKind { None, Forward, Recording };

class Form : public core::SYSWindow {
public:
    static UIBase* constructor() { return new Form(); }
    static RendererKind rendererKind;
    // The frame clock: kFrequency ticks per second, read from `clock`.
    static constexpr unsigned long long kFrequency = 3000;
    static unsigned long long clock;
    static bool fakeClock;

    ~Form() override {
        if (core::CIBase::currentRenderer == renderer) core::CIBase::currentRenderer = nullptr;
        delete renderer;
    }
    bool initialise() override {
        ++initialiseCalls;
        rendererAtInitialise = core::CIBase::currentRenderer != nullptr;
        if (rendererKind == RendererKind::Forward) renderer = new core::CIForwardRenderer();
        if (rendererKind == RendererKind::Recording) renderer = recording = new testsupport::RecordingRenderer();
        if (renderer) core::CIBase::currentRenderer = renderer;
        return true;
    }
    void draw() override { ++draws; }
    void mouseDown(int b, int x, int y) override { add("mouseDown", b, x, y); }
    void mouseUp(int b, int x, int y) override { add("mouseUp", b, x, y); }
    void mouseMove(int b, int x, int y) override { add("mouseMove", b, x, y); }
    void keyDown(core::UIModifierKeys, int key) override { calls.push_back("keyDown " + std::to_string(key)); }
    void keyTranslated(String text) override { calls.push_back("text " + uitest::s(text)); }

    int initialiseCalls = 0;
    bool rendererAtInitialise = false;
    int draws = 0;
    std::vector<std::string> calls;
    core::CIRenderer* renderer = nullptr;                  // owned
    testsupport::RecordingRenderer* recording = nullptr;   // the same object, when recording

protected:
    unsigned long long readCounter() override { return fakeClock ? clock : SYSWindow::readCounter(); }
    unsigned long long counterFrequency() override { return fakeClock ? kFrequency : SYSWindow::counterFrequency(); }

private:
    void add(const char* what, int b, int x, int y) {
        calls.push_back(std::string(what) + " " + std::to_string(b) + " " + std::to_string(x) + " " + std::to_string(y));
    }
};

inline RendererKind Form::rendererKind = RendererKind::Forward;
inline unsigned long long Form::clock = 0;
inline bool Form::fakeClock = false;

// Registers the form ("window" class "form") and the probe ("panel" class "probe") once.
inline void registerClasses() {
    static bool done = false;
    if (done) return;
    done = true;
    core::UI::registerUIClass(String("window"), String("form"), &Form::constructor);
    core::UI::registerUIClass(String("panel"), String("probe"), &uitest::Probe::constructor);
}

// Builds the skin text; the first "form" window built, or null.
inline Form* build(const std::string& skin) {
    registerClasses();
    core::UI::buildUIFromText(nullptr, uitest::t(skin));
    for (int i = 0; i < core::CIApplicationBase::getNumWindows(); ++i)
        if (Form* f = dynamic_cast<Form*>(core::CIApplicationBase::getWindow(i))) return f;
    return nullptr;
}

// Deletes what the builder made, then the OS windows.
inline void destroyAll() {
    core::UI::destroyAll();
    core::SYSWindow::releasePlatformWindows();
    core::CIBase::currentRenderer = nullptr;
}

}  // namespace windowtest
