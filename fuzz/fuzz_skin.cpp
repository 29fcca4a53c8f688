// Fuzzes the skin builder: arbitrary skin text builds element trees from a
// few registered element classes (plain, captioned, a titled in-scene window,
// an image list, a popup menu, a container with an inner content element),
// the trees are resized and receive mouse and key messages, and destroy-all
// deletes everything again.
#include <cstddef>
#include <cstdint>

#include "UI.h"
#include "ciLocalization.h"
#include "uiFont.h"

using namespace core;

namespace {

class Plain : public UIBase {
public:
    static UIBase* constructor() { return new Plain(); }
};

class Captioned : public UIBase, public UICaption {
public:
    static UIBase* constructor() { return new Captioned(); }
    // Both bases get every parameter because each result is stored before the two are combined.
    // Writing the calls directly into the || would skip UICaption whenever UIBase had accepted the
    // name.
    bool setParam(const String& name, const String& value) override {
        const bool a = UIBase::setParam(name, value);
        const bool b = UICaption::setParam(name, value);
        return a || b;
    }
};

class Titled : public UIBase {
public:
    static UIBase* constructor() { return new Titled(); }
    bool isWindow() override { return true; }
    // Moves only the top edge down, by the same 18 that the two conversions below use for the
    // title strip. The three must change together, or points and the client area no longer agree.
    CIRect getClientRect(bool inParent) override {
        CIRect r = UIBase::getClientRect(inParent);
        r.top += 18;
        return r;
    }
    // With left 10 and top 20, the parent point (15, 50) becomes (5, 12) here, and
    // convertFromClient turns it back into (15, 50).
    void convertToClient(CIPoint<int>& p) override {
        p.x -= left;
        p.y -= top + 18;
    }
    void convertFromClient(CIPoint<int>& p) override {
        p.x += left;
        p.y += top + 18;
    }
};

class Icons : public UIBase {
public:
    static UIBase* constructor() { return new Icons(); }
    UIImageList* asImageList() override { return reinterpret_cast<UIImageList*>(this); }
};

class Menu : public UIBase {
public:
    static UIBase* constructor() { return new Menu(); }
    bool isPopupMenu() override { return true; }
};

class Box : public UIBase {
public:
    static UIBase* constructor() { return new Box(); }
    Box() : content(new Plain()) { addChild(content); }
    // This destructor body runs before the one of UIBase, so the content goes while the base part
    // of the box is still whole.
    ~Box() override { delete content; }
    UIBase* getChildContainer() override { return content; }
    UIBase* content;   // owned
};

class Clicked : public CIEventBase<UIEventParameters>::CIEventHandler {
public:
    void operator()(UIEventParameters const&) override { ++count; }
    int count = 0;
};

void registerKinds() {
    UI::registerUI(String("panel"), &Plain::constructor);
    UI::registerUIClass(String("panel"), String("caption"), &Captioned::constructor);
    UI::registerUI(String("label"), &Captioned::constructor);
    UI::registerUI(String("form"), &Titled::constructor);
    UI::registerUI(String("imageList"), &Icons::constructor);
    UI::registerUI(String("popup"), &Menu::constructor);
    UI::registerUI(String("scrollbox"), &Box::constructor);
}

CILocalization* makeLocale() {
    CILocalization* l = new CILocalization(CILocalization::GERMAN);
    l->setString(String("Hello"), String("Hallo"));
    return l;
}

// Presses, drags and releases at a few points of each top-level tree.
void poke(UIBase* root, int seed) {
    for (int i = 0; i < 4; ++i) {
        // For the non-negative seeds used here x runs from -20 to 379 and y from -20 to 279, so
        // some points fall left of or above the origin. Seed 3 with i = 1 gives (144, 42).
        CIPoint<int> p((seed * 37 + i * 53) % 400 - 20, (seed * 11 + i * 29) % 300 - 20);
        UIBase* hit = root->elementAt(p, false);
        if (!hit) continue;
        UIMouseMessage m;
        m.button = 1 + (i % 2);
        m.x = p.x;
        m.y = p.y;
        // A handler may delete the element that was hit, so the guard is set up before the first
        // message and asked before each later one.
        UIBase::DestroyGuard guard(hit);
        hit->sendMessage(UIMessageCode::MouseEnter, &m);
        if (!guard.destroyed()) hit->sendMessage(UIMessageCode::MouseDown, &m);
        if (!guard.destroyed()) hit->sendMessage(UIMessageCode::MouseDrag, &m);
        if (!guard.destroyed()) hit->sendMessage(UIMessageCode::MouseUp, &m);
        UIKeyMessage k;
        k.key = 65 + i;
        if (!guard.destroyed()) hit->sendMessage(UIMessageCode::KeyDown, &k);
        m.wheelY = -1;
        if (!guard.destroyed()) hit->sendMessage(UIMessageCode::Wheel, &m);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool registered = false;
    static CILocalization* locale = makeLocale();
    if (!registered) {
        registerKinds();
        registered = true;
    }
    if (size > (1u << 16)) return 0;
    // The parity of the input length picks the mode: odd sizes build with the German table, even
    // sizes with no locale. It is set before the build so that it already holds while elements are
    // created.
    UI::setLocale(size % 2 ? locale : nullptr);
    UI::registerEvent(String("clicked"), new Clicked());
    const String text((const char*)data, (int)size, String::UTF8);
    UI::buildUIFromText(nullptr, text);

    CIArray<UIBase*> top = UI::topLevelUIs();   // a copy: handlers may change the list
    for (int i = 0; i < top.count(); ++i) {
        // The copy may hold pointers to elements that are already deleted, so the live list is
        // compared before the pointer is used. If handling A in [A, B, C] removes B, the live list
        // is [A, C], slot 1 no longer matches and the loop ends.
        if (UI::topLevelUIs().count() <= i || UI::topLevelUIs()[i] != top[i]) break;
        UIBase* e = top[i];
        e->setSize(e->getWidth() + 17, e->getHeight() + 9);
        poke(e, i + (int)size);
        UI::findUI(e->getName(), true);
    }
    // Focus is dropped first, so it does not point to an element that destroyAll deletes.
    UIBase::setFocus(nullptr);
    UI::destroyAll();
    return 0;
}
