// Element test helpers: a log recorder, probe elements that record what reached
// their handlers, and the stand-ins for classes the toolkit builds elsewhere
// (an in-scene window with a title bar, an image list, a popup menu).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ciLog.h"
#include "engineText.h"
#include "uiBase.h"
#include "uiFont.h"
#include "logRecorder.h"

namespace uitest {

using core::String;
using core::UIBase;

inline std::string s(const String& t) { return testsupport::utf8(t); }
inline String t(const std::string& u) { return testsupport::text(u); }

using testsupport::LogRecorder;

using testsupport::logDuring;

// Records its handler calls as text, e.g. "mouseDown 1 5 6".
class Probe : public UIBase {
public:
    static UIBase* constructor() { return new Probe(); }

    std::vector<std::string> calls;
    std::vector<std::pair<std::string, std::string> > params;   // every pair setParam saw

    void mouseDown(int b, int x, int y) override { add("mouseDown", b, x, y); }
    void mouseMove(int b, int x, int y) override { add("mouseMove", b, x, y); }
    void passiveMouseMove(int b, int x, int y) override { add("passiveMove", b, x, y); }
    void mouseUp(int b, int x, int y) override { add("mouseUp", b, x, y); }
    void mouseEnter(int x, int y) override { calls.push_back("mouseEnter " + std::to_string(x) + " " + std::to_string(y)); }
    void mouseLeave(int x, int y) override { calls.push_back("mouseLeave " + std::to_string(x) + " " + std::to_string(y)); }
    void mouseWheel(int dx, int dy) override {
        calls.push_back("wheel " + std::to_string(dx) + " " + std::to_string(dy));
        UIBase::mouseWheel(dx, dy);
    }
    void keyDown(core::UIModifierKeys m, int key) override { calls.push_back("keyDown " + mods(m) + std::to_string(key)); }
    void keyUp(core::UIModifierKeys m, int key) override { calls.push_back("keyUp " + mods(m) + std::to_string(key)); }
    void keyTranslated(String text) override { calls.push_back("text " + s(text)); }
    void resize(int w, int h) override { calls.push_back("resize " + std::to_string(w) + " " + std::to_string(h)); }
    void gotFocus() override {
        calls.push_back("gotFocus");
        UIBase::gotFocus();
    }
    void lostFocus() override {
        calls.push_back("lostFocus");
        UIBase::lostFocus();
    }
    void focusChanged(UIBase* e) override { calls.push_back("focusChanged " + (e ? s(e->getName()) : std::string("null"))); }
    void click() override {
        calls.push_back("click");
        UIBase::click();
    }
    void gotDeselected() override { calls.push_back("deselected"); }
    bool setParam(const String& name, const String& value) override {
        params.emplace_back(s(name), s(value));
        return UIBase::setParam(name, value);
    }
    void postConstructor() override { calls.push_back("postConstructor"); }
    void postConstructorChildsDone() override {
        calls.push_back("childsDone " + std::to_string(numChilds()));
        UIBase::postConstructorChildsDone();
    }

private:
    void add(const char* what, int b, int x, int y) {
        calls.push_back(std::string(what) + " " + std::to_string(b) + " " + std::to_string(x) + " " + std::to_string(y));
    }
    static std::string mods(core::UIModifierKeys m) {
        return std::string(m.alt ? "alt " : "") + (m.control ? "control " : "") + (m.shift ? "shift " : "") +
               (m.command ? "command " : "");
    }
};

// An element with a caption, as text-showing widgets are made.
class CaptionProbe : public Probe, public core::UICaption {
public:
    static UIBase* constructor() { return new CaptionProbe(); }
    bool setParam(const String& name, const String& value) override {
        const bool base = Probe::setParam(name, value);
        const bool caption = core::UICaption::setParam(name, value);
        return base || caption;
    }
};

// An in-scene window: its client area starts below an 18-pixel title bar.
class TitledWindow : public Probe {
public:
    static UIBase* constructor() { return new TitledWindow(); }
    static constexpr int kTitle = 18;
    bool isWindow() override { return true; }
    core::CIRect getClientRect(bool inParent) override {
        core::CIRect r = UIBase::getClientRect(inParent);
        r.top += kTitle;
        return r;
    }
    void convertToClient(core::CIPoint<int>& p) override {
        p.x -= left;
        p.y -= top + kTitle;
    }
    void convertFromClient(core::CIPoint<int>& p) override {
        p.x += left;
        p.y += top + kTitle;
    }
};

// Answers as an image list (only the pointer's identity is used).
class ImageListProbe : public Probe {
public:
    static UIBase* constructor() { return new ImageListProbe(); }
    core::UIImageList* asImageList() override { return reinterpret_cast<core::UIImageList*>(this); }
};

// A popup menu that records where it was asked to pop up.
class PopupProbe : public Probe {
public:
    static UIBase* constructor() { return new PopupProbe(); }
    bool isPopupMenu() override { return true; }
    void popupAt(core::CIPoint<int> p, UIBase* window) override {
        calls.push_back("popup " + std::to_string(p.x) + " " + std::to_string(p.y) + " " +
                        (window ? s(window->getName()) : std::string("null")));
    }
};

// Keeps its children in an inner content element, as a scroll box does.
class ContainerProbe : public Probe {
public:
    static UIBase* constructor() { return new ContainerProbe(); }
    ContainerProbe() : content(new Probe()) {
        content->setName("content");
        addChild(content);
    }
    ~ContainerProbe() override { delete content; }
    UIBase* getChildContainer() override { return content; }
    Probe* content;   // owned
};

// Owns the elements a test makes by hand and deletes them, last made first.
class Elements {
public:
    ~Elements() {
        for (size_t i = made.size(); i-- > 0;) delete made[i];
    }
    template <class T = Probe>
    T* make(const char* name, UIBase* parent = nullptr) {
        T* e = new T();
        e->setName(String(name));
        if (parent) parent->addChild(e);
        made.push_back(e);
        return e;
    }

private:
    std::vector<UIBase*> made;
};

}  // namespace uitest
