// The class registry and the skin builder on small skin files: kinds and
// classes, attribute order, localised texts, instances, event attributes,
// malformed files, outside input that is logged and skipped, destroy-all.
#include "UI.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ciApplicationBase.h"
#include "ciLocalization.h"
#include "ciXML.h"
#include "testSupport.h"
#include "test_ui_support.h"

using namespace core;
using uitest::CaptionProbe;
using uitest::Probe;
using uitest::logDuring;
using uitest::s;
using uitest::t;

namespace {

// Filled by ~Tracked() and cleared in SetUp(). It sits at file scope because the destructors run
// from inside UI::destroyAll() or an application's destructor, where no fixture pointer is at
// hand.
std::vector<std::string> destroyed;   // names, in the order elements were deleted

// Adds nothing to Probe but a distinct type, so a dynamic_cast to Special tells which registry row
// made an element.
class Special : public Probe {
public:
    static UIBase* constructor() { return new Special(); }
};

// Records its name as it is deleted. getName() still works at that point, because the base parts
// of an object are destroyed after the body of the derived destructor.
class Tracked : public Probe {
public:
    static UIBase* constructor() { return new Tracked(); }
    ~Tracked() override { destroyed.push_back(s(getName())); }
};

// A constructor function that yields no element. The builder has to accept null, log it and go on:
// in KindsAndClassesPickTheirRows 'broken' is followed by 'dupkind', which still gets built.
UIBase* makeNothing() { return nullptr; }

// The registry is static and outlives a single test, while SetUp() runs before each one. The flag
// lets the rows in once per process, whichever test happens to run first.
void registerTestKinds() {
    static bool done = false;
    if (done) return;
    done = true;
    UI::registerUI(t("box"), &Probe::constructor);
    UI::registerUIClass(t("box"), t("special"), &Special::constructor);
    UI::registerUI(t("caption"), &CaptionProbe::constructor);
    UI::registerUI(t("titled"), &uitest::TitledWindow::constructor);
    UI::registerUI(t("icons"), &uitest::ImageListProbe::constructor);
    UI::registerUI(t("menu"), &uitest::PopupProbe::constructor);
    UI::registerUI(t("scroll"), &uitest::ContainerProbe::constructor);
    UI::registerUI(t("tracked"), &Tracked::constructor);
    UI::registerUI(t("broken"), &makeNothing);
    UI::registerUI(t("dupkind"), &Probe::constructor);
    UI::registerUI(t("dupkind"), &Special::constructor);   // never used: the first row wins
}

class UIBuilder : public ::testing::Test {
protected:
    // The list is cleared here and not just at the end of a test, since the destroyAll() in the
    // previous TearDown() may have added names after that test's last check.
    void SetUp() override {
        registerTestKinds();
        destroyed.clear();
    }
    // The element list and the locale are both static state of UI. Whatever a test left in them
    // would show up in the names and captions of the next one.
    void TearDown() override {
        UI::destroyAll();
        UI::setLocale(nullptr);
    }

    // Writes the skin file and builds it; returns the log lines of the build.
    std::vector<std::string> build(const std::string& xml, UIBase* parent = nullptr) {
        // Every build of a test overwrites this one file. Elements of an earlier build are not
        // affected; they stay until UI::destroyAll() runs.
        const std::string path = dir.file("skin.xml");
        testsupport::writeFile(path, xml);
        return logDuring([&] { UI::buildUIFromXML(parent, t(path)); });
    }

    // Names in list order, which is the order of building. An element that an instance later moves
    // under another parent keeps its place here, so this is not a list of elements without a
    // parent.
    std::vector<std::string> topLevelNames() {
        std::vector<std::string> names;
        for (int i = 0; i < UI::topLevelUIs().count(); ++i) names.push_back(s(UI::topLevelUIs()[i]->getName()));
        return names;
    }

    template <class T = Probe>
    T* find(const char* name) {
        // Passing true also reaches nested elements. The result is null both for an unknown name
        // and for an element that is not a T, so a test that goes on to use the pointer relies on
        // both being right.
        return dynamic_cast<T*>(UI::findUI(t(name), true));
    }

    // The framework makes a new fixture object for each test, so each test also gets its own
    // directory.
    testsupport::TempDir dir;
};

}  // namespace

TEST_F(UIBuilder, KindsAndClassesPickTheirRows) {
    const std::vector<std::string> lines = build(
        "<skin>\n"
        "  <box name=\"plain\"/>\n"
        "  <box name=\"special\" class=\"special\"/>\n"
        "  <box name=\"fallback\" class=\"nosuch\"/>\n"
        "  <nosuch name=\"gone\"><box name=\"goneChild\"/></nosuch>\n"
        "  <!-- a comment -->\n"
        "  <broken name=\"x\"/>\n"
        "  <dupkind name=\"dup\"/>\n"
        "</skin>\n");
    // Lines come in document order. An unknown class falls back to the plain kind, but an unknown
    // kind drops the whole subtree: 'goneChild' is a valid box and still is not built. The XML
    // comment leaves no line.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "[UI] Unknown class 'nosuch' of element kind 'box': the plain kind is built",
                         "[UI] Unknown element kind 'nosuch' skipped with its children",
                         "[UI] No element of kind 'broken' and class '' could be made; skipped",
                     }));
    EXPECT_EQ(topLevelNames(), (std::vector<std::string>{"plain", "special", "fallback", "dup"}));
    // A null cast alone could also mean that the element does not exist. The name list checked
    // just before rules that out, so null here means a plain Probe.
    EXPECT_EQ(dynamic_cast<Special*>(UI::findUI(t("plain"), false)), nullptr);
    EXPECT_NE(dynamic_cast<Special*>(UI::findUI(t("special"), false)), nullptr);
    EXPECT_EQ(dynamic_cast<Special*>(UI::findUI(t("fallback"), false)), nullptr);
    EXPECT_EQ(dynamic_cast<Special*>(UI::findUI(t("dup"), false)), nullptr);
    EXPECT_EQ(UI::findUI(t("goneChild"), true), nullptr);

    // An element from createUI() is deleted by its caller, here the test itself.
    UIBase* made = UI::createUI(t("box"), t("special"));
    EXPECT_NE(dynamic_cast<Special*>(made), nullptr);
    delete made;
    EXPECT_EQ(UI::createUI(t("nosuch"), t("")), nullptr);
}

TEST_F(UIBuilder, BuildStepsAndAttributeOrder) {
    build("<skin>\n"
          "  <box name=\"parent\" width=\"300\" height=\"200\">\n"
          "    <box name=\"rightFirst\" right=\"10\" width=\"100\"/>\n"
          "    <box name=\"widthFirst\" class=\"\" width=\"100\" right=\"10\"/>\n"
          "  </box>\n"
          "</skin>\n");
    // Attributes act one by one in the order they are written, each on the geometry left by the
    // one before. The two children have the same values in opposite order and end up in different
    // places.
    Probe* rightFirst = find("rightFirst");
    Probe* widthFirst = find("widthFirst");
    ASSERT_TRUE(rightFirst && widthFirst);
    EXPECT_EQ(rightFirst->getLeft(), 300 - 10 - 32);   // placed with the default width, then grown
    // left is 258 from the step before, and the later width of 100 grows the box to the right: 258
    // + 100 = 358, beyond the parent's 300.
    EXPECT_EQ(rightFirst->getRight(), 358);
    // With the width known first, right="10" puts the left edge at 300 - 10 - 100 = 190, so the
    // right edge is 290.
    EXPECT_EQ(widthFirst->getRight(), 290);
    // The element is handed every attribute, name and an empty class included, in document order.
    EXPECT_EQ(widthFirst->params, (std::vector<std::pair<std::string, std::string>>{
                                      {"name", "widthFirst"}, {"class", ""}, {"width", "100"}, {"right", "10"}}));
    Probe* parent = find("parent");
    // Width and height arrive as two resizes, the first still with the default height of 32.
    // postConstructor follows the attributes, and childsDone comes last with the number of
    // children. The parent has its size before a child is placed, or right="10" could not be
    // measured from 300.
    EXPECT_EQ(parent->calls, (std::vector<std::string>{"resize 300 32", "resize 300 200", "postConstructor",
                                                       "childsDone 2"}));
    EXPECT_EQ(rightFirst->getParent(), parent);
    EXPECT_EQ(topLevelNames(), (std::vector<std::string>{"parent"}));
}

TEST_F(UIBuilder, LocaleTextsInThreeLanguages) {
    CIXML texts(t("<localization>"
                  "<string name=\"Hello\"><english>Hello</english><german>Hallo</german>"
                  "<japanese>\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF</japanese></string>"
                  "</localization>"));
    // The same key is given once as an attribute and once as element text. The third caption lacks
    // the colon, so it is no key and must come through unchanged.
    const std::string skin =
        "<skin>\n"
        "  <caption name=\"byKey\" text=\"LOCALE:Hello\"/>\n"
        "  <caption name=\"byText\">LOCALE:Hello</caption>\n"
        "  <caption name=\"plain\" caption=\"LOCALE\"/>\n"
        "</skin>\n";
    struct Case {
        CILocalization::Language language;
        const char* expected;
    };
    const Case cases[] = {
        {CILocalization::ENGLISH, "Hello"},
        {CILocalization::GERMAN, "Hallo"},
        {CILocalization::JAPANESE, "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF"},
    };
    for (const Case& c : cases) {
        // The locale lives for one pass of the loop, and UI keeps a pointer to it. That is why the
        // pass ends with setLocale(nullptr), before the object goes out of scope. destroyAll() is
        // needed as well, so that find() cannot return a caption of the previous language.
        CILocalization locale(texts, c.language);
        UI::setLocale(&locale);
        build(skin);
        EXPECT_EQ(s(find<CaptionProbe>("byKey")->getCaption()), c.expected);
        EXPECT_EQ(s(find<CaptionProbe>("byText")->getCaption()), c.expected);
        EXPECT_EQ(s(find<CaptionProbe>("plain")->getCaption()), "LOCALE");
        UI::destroyAll();
        UI::setLocale(nullptr);
    }
    // Without a locale nothing is looked up and the text stays as written, prefix included.
    build(skin);
    EXPECT_EQ(s(find<CaptionProbe>("byKey")->getCaption()), "LOCALE:Hello");
    EXPECT_EQ(s(find<CaptionProbe>("byText")->getCaption()), "LOCALE:Hello");
}

TEST_F(UIBuilder, InstancesMoveEarlierElementsAndAreListedOnce) {
    const std::vector<std::string> lines = build(
        "<skin>\n"
        "  <tracked name=\"shared\"><tracked name=\"sharedChild\"/></tracked>\n"
        "  <tracked name=\"host\" width=\"300\">\n"
        "    <instance of=\"shared\" left=\"5\"/>\n"
        "  </tracked>\n"
        "  <instance of=\"host\"/>\n"
        "  <instance of=\"nobody\"/>\n"
        "  <tracked name=\"loop\"><instance of=\"loop\"/></tracked>\n"
        "  <tracked name=\"outer\"><tracked name=\"inner\"><instance of=\"outer\"/></tracked></tracked>\n"
        "  <scroll name=\"holder\"/>\n"
        "  <instance of=\"content\"/>\n"
        "</skin>\n");
    // The instances of 'shared', 'host' and 'content' succeed and log nothing. 'loop' names its
    // own parent and 'outer' its grandparent, so the check for self-containment has to follow the
    // whole chain of parents.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "[UI] Instance of 'nobody' skipped: no element of that name was built before",
                         "[UI] Instance of 'loop' skipped: it would contain itself",
                         "[UI] Instance of 'outer' skipped: it would contain itself",
                     }));
    Probe* shared = find("shared");
    Probe* host = find("host");
    ASSERT_TRUE(shared && host);
    // An instance makes no copy: the element built earlier gets a new parent, and the attributes
    // of the instance, such as left="5", are then applied to it.
    EXPECT_EQ(shared->getParent(), host);
    EXPECT_EQ(shared->getLeft(), 5);
    // 'host' was already in the list when the last instance named it, and it appears once.
    // 'shared' stays listed although it now has a parent. 'content' was made by its holder and
    // enters the list through the instance.
    EXPECT_EQ(topLevelNames(), (std::vector<std::string>{"shared", "host", "loop", "outer", "holder", "content"}));

    // The moved element is top-level and a child of a later top-level one:
    // each element is deleted once, the last-built top-level one first. The
    // holder's own content element, listed by the last instance, is left to
    // its owner.
    UI::destroyAll();
    // The nested 'inner' and 'sharedChild' follow after all four top-level names, so deleting a
    // parent does not delete its children on the spot. 'holder' is missing because its type does
    // not record names.
    EXPECT_EQ(destroyed,
              (std::vector<std::string>{"outer", "loop", "host", "shared", "inner", "sharedChild"}));
    EXPECT_TRUE(UI::topLevelUIs().empty());
    EXPECT_EQ(UI::findUI(t("shared"), true), nullptr);
}

TEST_F(UIBuilder, EventAttributesShareNamedHandlers) {
    // The handlers keep a pointer to this local object and write to it when they are deleted. They
    // must therefore be gone before the test returns, which the destroyAll() near the end sees to.
    struct Record {
        std::vector<std::string> calls;
        int deleted = 0;
    } record;
    class Named : public CIEventBase<UIEventParameters>::CIEventHandler {
    public:
        explicit Named(Record* r) : r(r) {}
        ~Named() override { ++r->deleted; }
        // Nothing in this class sets name; it comes from the base and carries the name used for
        // registration, which the expected calls below confirm.
        void operator()(UIEventParameters const& p) override { r->calls.push_back(s(name) + " " + s(p.sender->getName())); }
        Record* r;
    };
    class NamedMouse : public CIEventBase<UIMouseEventParameters>::CIEventHandler {
    public:
        explicit NamedMouse(Record* r) : r(r) {}
        ~NamedMouse() override { ++r->deleted; }
        void operator()(UIMouseEventParameters const& p) override {
            r->calls.push_back(s(name) + " " + s(p.sender->getName()) + " " + std::to_string(p.x));
        }
        Record* r;
    };
    UI::registerEvent(t("clicked"), new Named(&record));
    // Registering a name again adds a handler and replaces none, so one onClick="clicked" binds
    // both.
    UI::registerEvent(t("clicked"), new Named(&record));   // a second handler of the same name
    UI::registerEvent(t("pressed"), new NamedMouse(&record));

    const std::vector<std::string> lines = build(
        "<skin>\n"
        "  <box name=\"a\" onClick=\"clicked\" onMouseDown=\"pressed\"/>\n"
        "  <box name=\"b\" onClick=\"clicked\"/>\n"
        "  <box name=\"c\" onKeyDown=\"nothing\"/>\n"
        "</skin>\n");
    // An unknown handler name is logged with the attribute and the element, so the line in the
    // skin can be found.
    EXPECT_EQ(lines, (std::vector<std::string>{"[UI] No handler named 'nothing' for 'onKeyDown' of 'c'"}));
    UIMouseMessage m;
    m.button = 1;
    m.x = 7;
    find("a")->sendMessage(UIMessageCode::MouseDown, &m);
    find("b")->click();
    // The one MouseDown sent to 'a' fires the press first and then the click, which both "clicked"
    // handlers receive. Calling click() on 'b' sends no press and gives two lines.
    EXPECT_EQ(record.calls, (std::vector<std::string>{"pressed a 7", "clicked a", "clicked a", "clicked b", "clicked b"}));

    delete find("a");   // its events let go of their references; the handlers live on
    EXPECT_EQ(record.deleted, 0);
    UI::destroyAll();
    EXPECT_EQ(record.deleted, 3);   // each handler once
}

TEST_F(UIBuilder, MalformedXmlBuildsNothing) {
    struct Case {
        std::string xml;
        std::vector<std::string> log;
    };
    // 600 open tags go past the limit of 512 levels. None of them is closed either, but the
    // nesting limit stops the parser before it can report a tag mismatch.
    std::string deep = "<skin>";
    for (int i = 0; i < 600; ++i) deep += "<box>";
    deep += "</skin>";
    const Case cases[] = {
        {"<skin><box name=\"a\"></skin>",
         {"[XML Error] Opening and ending tag missmatch at tag 'box' (Got ending tag 'skin')."}},
        {"<skin><box name=\"a\"/></box></skin>",
         {"[XML Error] Opening and ending tag missmatch at tag 'skin' (Got ending tag 'box')."}},
        {deep,
         {"[XML Error] Nesting deeper than 512 levels, the rest of the document is not read.",
          "[XML Error] Nesting deeper than 512 levels at tag 'box'."}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(build(c.xml), c.log);
        // In the second case 'a' is complete before the bad tag turns up, and still it is not
        // built: a document that fails to parse leaves no partial interface behind.
        EXPECT_TRUE(UI::topLevelUIs().empty());
    }
    // This name is never written to the directory, so reading fails and the file error is the one
    // line logged.
    const std::string missing = dir.file("no-skin.xml");
    EXPECT_EQ(logDuring([&] { UI::buildUIFromXML(nullptr, t(missing)); }),
              (std::vector<std::string>{"[CORE] File not found: '" + missing + "'"}));
    EXPECT_FALSE(UI::buildUIFromText(nullptr, t("<skin><box></skin>")));
    EXPECT_TRUE(UI::topLevelUIs().empty());
}

TEST_F(UIBuilder, OutsideInputIsLoggedAndSkipped) {
    const std::vector<std::string> lines = build(
        "<skin>\n"
        "  <box name=\"k\" colour=\"red\" width=\"wide\" height=\"12px\" left=\"\"/>\n"
        "  <box name=\"t\">some text</box>\n"
        "  <box name=\"blank\">  \n  </box>\n"
        "  <icons name=\"i\"/>\n"
        "  <menu name=\"m\"/>\n"
        "  <box name=\"withIcons\" imageList=\"i\"/>\n"
        "  <box name=\"notIcons\" imageList=\"k\"/>\n"
        "  <box name=\"withMenu\" popup=\"m\"/>\n"
        "  <box name=\"notMenu\" popup=\"k\"/>\n"
        "</skin>\n");
    // Values that are not numbers and text made of blanks leave no line. The image list and the
    // menu stand before the elements that name them, so the names can be resolved during the
    // build.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "[UI] Unknown key 'colour' of element kind 'box' ignored",
                         "[UI] Element kind 'box' takes no text; its text is ignored",
                         "[UI] 'k' is not an image list: key 'imageList' of 'notIcons' ignored",
                         "[UI] 'k' is not a popup menu: key 'popup' of 'notMenu' ignored",
                     }));
    Probe* k = find("k");
    // A value that is not entirely a number is replaced by a fallback: "wide" gives 200, "12px"
    // gives 100 and not 12, and the empty left gives 20. These are not the sizes of a fresh
    // element, which starts at 32.
    EXPECT_EQ(k->getWidth(), 200);
    EXPECT_EQ(k->getHeight(), 100);
    EXPECT_EQ(k->getLeft(), 20);
    UIBase* icons = find("i");
    UIBase* menu = find("m");
    Probe* withIcons = find("withIcons");
    Probe* withMenu = find("withMenu");
    EXPECT_EQ(withIcons->getImageList(false), icons->asImageList());
    EXPECT_EQ(find("notIcons")->getImageList(false), nullptr);
    EXPECT_EQ(withMenu->getPopupMenu(), menu);
    EXPECT_EQ(find("notMenu")->getPopupMenu(), nullptr);

    // A mismatch keeps what was there; a name that is not found clears it.
    logDuring([&] {
        // During the build the mismatched keys had nothing to lose, so null could mean kept or
        // cleared. Here both are set beforehand, which tells the two apart.
        withIcons->setParam(t("imageList"), t("k"));
        withMenu->setParam(t("popup"), t("k"));
    });
    EXPECT_EQ(withIcons->getImageList(false), icons->asImageList());
    EXPECT_EQ(withMenu->getPopupMenu(), menu);
    withIcons->setParam(t("imageList"), t("nobody"));
    withMenu->setParam(t("popup"), t("nobody"));
    EXPECT_EQ(withIcons->getImageList(false), nullptr);
    EXPECT_EQ(withMenu->getPopupMenu(), nullptr);
}

TEST_F(UIBuilder, ChildrenGoIntoTheChildContainerAndUnderTheGivenParent) {
    build("<skin><scroll name=\"s\"><box name=\"inside\"/></scroll></skin>");
    uitest::ContainerProbe* scroll = find<uitest::ContainerProbe>("s");
    ASSERT_NE(scroll, nullptr);
    // The builder asks the element where its children belong. For a scroll that is its content
    // element, yet childsDone is still reported to the scroll itself.
    EXPECT_EQ(find("inside")->getParent(), scroll->content);
    EXPECT_EQ(scroll->calls, (std::vector<std::string>{"postConstructor", "childsDone 1"}));

    // The host belongs to the test and not to the builder. What is built under it gets it as
    // parent and stays out of the top-level list, where 's' from the first build remains.
    Probe host;
    host.setName(t("host"));
    build("<skin><box name=\"under\"/></skin>", &host);
    ASSERT_EQ(host.numChilds(), 1);
    EXPECT_EQ(s(host.getChild(0)->getName()), "under");
    EXPECT_EQ(topLevelNames(), (std::vector<std::string>{"s"}));
    UI::destroyAll();   // deletes what it built under the host too
    EXPECT_EQ(host.numChilds(), 0);
}

TEST_F(UIBuilder, TheToolkitKindsAreRegisteredOnce) {
    build("<skin/>");
    // Counted after a build, because building may itself add the toolkit's rows. From then on
    // neither another build nor a direct registerAllUI() may add one.
    const int rows = UI::items().count();
    EXPECT_TRUE(UI::allRegistered);
    build("<skin><box/></skin>");
    UI::registerAllUI();
    EXPECT_EQ(UI::items().count(), rows);
}

TEST_F(UIBuilder, DestroyingTheApplicationDeletesTheBuiltElements) {
    // The least that can be instantiated: exec() is supplied but never called, since the test is
    // about the destructor.
    class App : public CIApplicationBase {
    public:
        int exec() override { return 0; }
    };
    build("<skin><tracked name=\"first\"><tracked name=\"child\"/></tracked><tracked name=\"second\"/></skin>");
    EXPECT_EQ(CIApplicationBase::getDestroyHook(), &UI::destroyAll);
    App* app = new App();
    // No destroyAll() is called here; it runs through the hook checked above. TearDown() calls it
    // a second time, on a list that is already empty.
    delete app;
    EXPECT_EQ(destroyed, (std::vector<std::string>{"second", "first", "child"}));
    EXPECT_TRUE(UI::topLevelUIs().empty());
}
