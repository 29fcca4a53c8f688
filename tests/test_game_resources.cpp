// The game's resource folder (game/Resources/): the skin and the texts parse with the engine's
// XML reader and with xmllint; every element the game looks up exists with its kind and where
// the game looks for it; every text key exists in English, German and Japanese; every caption's
// font is found in the system font folders and holds the glyphs of the texts it shows; every
// image loads through the engine at the size the skin draws it; every sound is 16-bit PCM CAF.
#include <gtest/gtest.h>

#include "ciBitmap.h"
#include "ciBitmapChannel.h"
#include "ciFontManager.h"
#include "ciLocalization.h"
#include "ciPlatform.h"
#include "ciString.h"
#include "ciTrueTypeFont.h"
#include "ciXML.h"
#include "testSupport.h"

#include <sys/stat.h>

#include <cstring>
#include <dirent.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using core::String;

// The length is passed on, so the copy doesn't depend on a closing zero byte. The named buffer
// keeps the bytes alive while they are copied; a null buffer becomes an empty string.
std::string utf8(const String& s) {
    const core::CIStringBuffer<char> b = s.asUTF8();
    return b.get() ? std::string(b.get(), (size_t)b.getLength()) : std::string();
}

// Built on the first call and kept. The path ends in a slash, so callers append names such as
// "skin.xml" or "images/" directly.
const std::string& resources() {
    static const std::string dir = testsupport::sourceDir() + "/game/Resources/";
    return dir;
}

// One skin element, as the engine's reader gives it.
struct Element {
    std::string kind;
    // A list and not a map: a repeated key would stay visible here, while attr() answers with its
    // first value.
    std::vector<std::pair<std::string, std::string>> attributes;  // in file order
    std::string content;
    // Not owned: the parent owns this element through `children`. Elements live on the heap, so
    // the pointer stays good when the parent's vector grows.
    const Element* parent = nullptr;
    std::vector<std::unique_ptr<Element>> children;

    // An absent attribute and an empty one both give an empty string; has() tells them apart.
    std::string attr(const std::string& key) const {
        for (const auto& a : attributes)
            if (a.first == key) return a.second;
        return std::string();
    }
    bool has(const std::string& key) const {
        for (const auto& a : attributes)
            if (a.first == key) return true;
        return false;
    }
    // A missing attribute or one that doesn't start with a number reads as 0, so a check against 0
    // also passes when the attribute isn't there.
    int number(const std::string& key) const { return std::atoi(attr(key).c_str()); }
    std::string name() const { return attr("name"); }
    // The walk starts at the parent, so an element is not inside itself, and any depth of nesting
    // counts. A null ancestor gives false, because the loop ends before null is compared.
    bool inside(const Element* ancestor) const {
        for (const Element* e = parent; e; e = e->parent)
            if (e == ancestor) return true;
        return false;
    }
};

// Copies a node and its subtree, depth first, into plain strings. Nothing in the result points
// back to the XML document, so the document may go away afterwards.
std::unique_ptr<Element> convert(const core::CIXMLNode* node, const Element* parent) {
    auto e = std::make_unique<Element>();
    e->kind = utf8(node->getName());
    e->parent = parent;
    for (int i = 0; i < node->getAttributeCount(); ++i) {
        core::CIXMLAttribute* a = node->getAttribute(i);
        e->attributes.emplace_back(utf8(a->getName()), utf8(*a->getValue()));
    }
    // White space around the text is cut off; otherwise indented content would not be recognised
    // by its "LOCALE:" prefix.
    if (node->hasContent()) e->content = utf8(node->getContent().trimmed());
    for (int i = 0; i < node->getChildCount(); ++i) {
        const core::CIXMLNode* c = node->getChild(i);
        // Children of other node types are skipped. The address handed down as parent stays the
        // same when `e` is returned, since only the unique_ptr moves.
        if (c->getType() == core::NODE) e->children.push_back(convert(c, e.get()));
    }
    return e;
}

// Both files, read once through core::CIXML, with every element in document order.
struct Resources {
    std::unique_ptr<Element> skin;  // the root element
    // Pointers into the tree owned by `skin`, without the root itself. A parent comes before its
    // children, and the order is that of the file, which find() and the build order test rely on.
    std::vector<const Element*> elements;
    std::string skinError, localeError;
    core::CIXML localeDocument;

    Resources() {
        // A local document is enough for the skin, because convert() copies what it needs. The
        // texts' document is a member instead, since locale() reads it again for every table.
        core::CIXML document;
        document.load(String::loadFromFile(String((resources() + "skin.xml").c_str())));
        // getError() is a static call, not tied to one document, so the skin's error is fetched
        // before the texts are loaded.
        skinError = utf8(core::CIXMLNode::getError());
        // Without a root element `skin` stays null and `elements` empty; the tests assert on one
        // of them or on a lookup before they go on.
        if (document.getRootNode()) {
            skin = convert(document.getRootNode(), nullptr);
            collect(skin.get());
        }
        localeDocument.load(String::loadFromFile(String((resources() + "localization.xml").c_str())));
        localeError = utf8(core::CIXMLNode::getError());
    }
    void collect(const Element* e) {
        if (e != skin.get()) elements.push_back(e);
        for (const auto& c : e->children) collect(c.get());
    }
    // Gives the first match in document order, or null. An empty name matches the first element
    // that has no name, so callers should look up real names.
    const Element* find(const std::string& name) const {
        for (const Element* e : elements)
            if (e->name() == name) return e;
        return nullptr;
    }
    // A table in the given language (the file's, as the game loads it).
    std::unique_ptr<core::CILocalization> locale(core::CILocalization::Language language) const {
        // Each call fills a new table that the caller owns, so a test can hold several languages
        // side by side.
        auto table = std::make_unique<core::CILocalization>(language, core::CILocalization::ENGLISH);
        table->loadFromXML(localeDocument);
        table->setLanguage(language);
        return table;
    }
};

const Resources& files() {
    // Created on the first call and not deleted, so the Element pointers that tests take from it
    // hold until the process ends. The tests share this one copy and get it as const.
    static const Resources* const r = new Resources();
    return *r;
}

const core::CILocalization::Language kLanguages[] = {core::CILocalization::ENGLISH, core::CILocalization::GERMAN,
                                                    core::CILocalization::JAPANESE};

// The keys the game's code looks up in its table (the skin's own "LOCALE:" keys come on top).
const char* const kCodeKeys[] = {"Easy",      "Medium",      "Hard",        "BackToMainmenu",
                                 "PleaseWait", "Timebonus", "NameToShort", "SubmitError"};

// "LOCALE:Easy" passes, and callers take the key "Easy" with substr(7). A text shorter than the
// prefix simply compares unequal.
bool isLocaleKey(const std::string& v) { return v.compare(0, 7, "LOCALE:") == 0; }

// ---------------------------------------------------------------- parsing

TEST(GameResources, SkinAndTextsParseWithTheEngineAndXmllint) {
    for (const char* file : {"skin.xml", "localization.xml"}) {
        // An outside parser gives a second opinion, in case the engine's reader accepts something
        // that is not well-formed XML.
        const testsupport::RunResult r =
            testsupport::run({testsupport::kXmllint, "--noout", resources() + file}, "", {}, 60);
        EXPECT_EQ(r.exitCode, 0) << file << ": " << r.err;
    }
    EXPECT_EQ(files().skinError, "");
    EXPECT_EQ(files().localeError, "");
    ASSERT_TRUE(files().skin);
    // Guards the tests that loop over the elements: with a nearly empty list they would pass
    // without having checked much.
    EXPECT_GT(files().elements.size(), 100u);
}

// ---------------------------------------------------------------- what the game looks up

TEST(GameResources, MainWindowAndScreensInTheGamesOrder) {
    const Resources& r = files();
    ASSERT_TRUE(r.skin);
    const Element* window = nullptr;
    // Looks at the root's direct children. The first window meets a null pointer and passes; a
    // second one fails the check.
    for (const auto& top : r.skin->children)
        if (top->kind == "window") {
            EXPECT_EQ(window, nullptr) << "one window";
            window = top.get();
        }
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->attr("class"), "main");
    EXPECT_EQ(window->attr("defaultDraw"), "false");
    EXPECT_EQ(window->number("width"), 960);
    EXPECT_EQ(window->number("height"), 640);

    // The first slide panel built is the one shown at start: the menu.
    std::vector<std::string> screens;
    // Direct children of the window, in file order. The comparison below covers order, names and
    // number, so a new, missing or moved screen fails it.
    for (const auto& c : window->children)
        if (c->kind == "slidePanel") screens.push_back(c->name());
    EXPECT_EQ(screens, (std::vector<std::string>{"slideMain", "slideSettings", "slideAbout", "slideGame",
                                                 "slideHighscore"}));

    // Nothing in the game slides back to the menu but the player: every screen can be
    // dragged back, and every neighbour named is a screen.
    const std::set<std::string> known(screens.begin(), screens.end());
    for (const auto& c : window->children) {
        if (c->kind != "slidePanel") continue;
        // One direction that names "slideMain" is enough. A screen with only
        // slideRight="slideMain" passes, and one whose neighbours are other screens fails. The
        // menu itself is exempt.
        bool back = false;
        for (const char* key : {"slideLeft", "slideRight", "slideUp", "slideDown"}) {
            if (!c->has(key)) continue;
            EXPECT_TRUE(known.count(c->attr(key))) << c->name() << " " << key;
            back = back || c->attr(key) == "slideMain";
        }
        if (c->name() != "slideMain") {
            EXPECT_TRUE(back) << c->name() << " has no way back";
        }
    }
}

TEST(GameResources, EveryNameTheGameLooksUpHasItsKind) {
    const Resources& r = files();
    ASSERT_TRUE(r.skin);
    // Skin buttons are buttons too (the skinned kind of the toolkit's push button).
    const std::map<std::string, std::set<std::string>> kinds = {
        {"slide panel", {"slidePanel"}}, {"button", {"button", "skinButton"}}, {"label", {"label"}},
        {"panel", {"panel"}},            {"image", {"image"}}};
    // One expected element. `kind` must be a key of `kinds`, because kinds.at() throws for an
    // unknown one.
    struct Wanted {
        std::string name, kind, scope;  // scope: "" anywhere, else the element it must lie in
    };
    std::vector<Wanted> wanted;
    for (const char* s : {"slideMain", "slideSettings", "slideAbout", "slideGame", "slideHighscore"})
        wanted.push_back({s, "slide panel", ""});
    for (const char* b : {"newGame", "settings", "about", "difficulty", "highscore", "appStore"})
        wanted.push_back({b, "button", ""});
    // Ten rows of three labels, onlineRank1 to onlineName10, which makes 30 entries; the offline
    // list below adds three rows, 9 entries.
    for (int i = 1; i <= 10; ++i)
        for (const char* p : {"onlineRank", "onlineScore", "onlineName"})
            wanted.push_back({p + std::to_string(i), "label", "onlineList"});
    for (int i = 1; i <= 3; ++i)
        for (const char* p : {"offlineRank", "offlineScore", "offlineName"})
            wanted.push_back({p + std::to_string(i), "label", "offlineList"});
    // The board's own elements, found in its subtree.
    for (const char* side : {"Top", "Bottom", "Left", "Right"}) {
        wanted.push_back({std::string("border") + side, "image", "gameBoard"});
        wanted.push_back({std::string("border") + side + "Active", "image", "gameBoard"});
    }
    for (const char* s : {"A", "B", "C", "D"}) {
        wanted.push_back({std::string("borderArrow") + s, "image", "gameBoard"});
        // Gives names such as timeA, scoreA and multiA. One side has to be a std::string, since
        // two plain character pointers can't be added.
        for (const char* p : {"time", "score", "multi"}) wanted.push_back({p + std::string(s), "label", "gameBoard"});
    }
    wanted.push_back({"scoreInput", "panel", "gameBoard"});
    wanted.push_back({"scoreInputName", "button", "scoreInput"});
    wanted.push_back({"scoreInputSubmit", "button", "scoreInput"});
    wanted.push_back({"scoreInputTitle", "label", "scoreInput"});
    wanted.push_back({"scoreInputScore", "label", "scoreInput"});
    wanted.push_back({"scoreInputLine", "panel", "scoreInput"});
    for (const char* o : {"TL", "TM", "TR", "ML", "MM", "MR", "BL", "BM", "BR"})
        wanted.push_back({std::string("scoreInputOverlay") + o, "image", "scoreInput"});

    for (const Wanted& w : wanted) {
        // An element that is missing ends the test here, because the checks below read through the
        // pointer. A wrong kind or place is only noted, so one run can report several of them.
        const Element* e = r.find(w.name);
        ASSERT_NE(e, nullptr) << w.name;
        EXPECT_TRUE(kinds.at(w.kind).count(e->kind)) << w.name << " is a " << e->kind << ", not a " << w.kind;
        if (!w.scope.empty()) {
            // The scope is looked up by name as well, then searched for among the element's
            // ancestors, so it may lie several levels up.
            const Element* scope = r.find(w.scope);
            ASSERT_NE(scope, nullptr) << w.scope;
            EXPECT_TRUE(e->inside(scope)) << w.name << " lies outside " << w.scope;
        }
    }
    // The highscore lists clip to their boxes; the board is the game's class.
    for (const char* list : {"onlineList", "offlineList"}) {
        const Element* e = r.find(list);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->kind, "scrollbox");
        EXPECT_EQ(e->attr("class"), "scissorBox");
    }
    // No null check is needed on these lookups: "gameBoard" and "scoreInput" were asserted as
    // scopes in the loop above, and "slideGame" as a wanted element.
    const Element* board = r.find("gameBoard");
    EXPECT_EQ(board->kind, "panel");
    EXPECT_EQ(board->attr("class"), "gameBoard");
    EXPECT_TRUE(board->inside(r.find("slideGame")));
    EXPECT_EQ(r.find("scoreInput")->attr("visible"), "false");  // until a board is cleared

    // Lookups take the first element of a name: every name is given once.
    std::map<std::string, int> seen;
    // Elements without a name are left out; they would otherwise all be counted together under the
    // empty name.
    for (const Element* e : r.elements)
        if (e->has("name")) ++seen[e->name()];
    for (const auto& s : seen) EXPECT_EQ(s.second, 1) << "\"" << s.first << "\" named " << s.second << " times";
}

TEST(GameResources, BoardParametersDescribeTheStoneTextureAndArea) {
    const Resources& r = files();
    const Element* board = r.find("gameBoard");
    ASSERT_NE(board, nullptr);
    // Clicks compare the stone area with window coordinates, drawing adds the board's
    // position: the board lies at the window origin.
    EXPECT_EQ(board->number("left"), 0);
    EXPECT_EQ(board->number("top"), 0);
    // The parent can't be null: the root is the one element without a parent, and it is not in the
    // list that find() searches.
    EXPECT_EQ(board->parent->name(), "slideGame");

    const Element* texture = r.find(board->attr("stonetex"));
    ASSERT_NE(texture, nullptr) << board->attr("stonetex");
    EXPECT_EQ(texture->kind, "texture");
    core::CIBitmap stone;
    // substr(2) drops the leading "./" of the file name, as resources() already ends in a slash:
    // "./images/a.png" becomes "images/a.png" below the folder.
    ASSERT_TRUE(stone.loadFromFile(String((resources() + texture->attr("filename").substr(2)).c_str())));
    ASSERT_NE(stone.getMainChannel(), nullptr);
    EXPECT_EQ(stone.getMainChannel()->getComponentCount(), 4) << "stones need their transparent corners";

    // u, v, w, h, s: the stone's rectangle in pixels of a texture s pixels wide.
    std::vector<float> uv;
    for (const String& t : String(board->attr("stoneuv").c_str()).tokenize(',')) uv.push_back(t.trimmed().toFloat());
    // Stops the test before the values are read by index; a missing or additional number would
    // otherwise shift their meaning or run past the end.
    ASSERT_EQ(uv.size(), 5u);
    EXPECT_EQ(uv[4], (float)stone.getWidth());
    // A single size s stands for both directions, which only works for a square image.
    EXPECT_EQ(stone.getWidth(), stone.getHeight());
    EXPECT_GE(uv[0], 0.0f);
    EXPECT_GE(uv[1], 0.0f);
    // Left edge plus width may reach the texture's edge but not cross it. The next line does the
    // same for the height.
    EXPECT_LE(uv[0] + uv[2], uv[4]);
    EXPECT_LE(uv[1] + uv[3], uv[4]);

    // The area inside the board, and near-square cells at every difficulty.
    std::vector<int> area;
    for (const String& t : String(board->attr("stonearea").c_str()).tokenize(',')) area.push_back(t.trimmed().toInt());
    ASSERT_EQ(area.size(), 4u);
    EXPECT_GE(area[0], 0);
    EXPECT_GE(area[1], 0);
    // With the area 112, 90, 736, 460 that the game process test uses, the right edge is 112 + 736
    // = 848 and the lower edge 90 + 460 = 550; the board must be at least that large.
    EXPECT_LE(area[0] + area[2], board->number("width"));
    EXPECT_LE(area[1] + area[3], board->number("height"));
    const struct {
        int columns, rows;
    } grids[] = {{10, 6}, {12, 7}, {16, 10}};
    for (const auto& g : grids) {
        // For an area of 736 x 460, 12 x 7 gives cells of 61.3 x 65.7, a ratio of 0.93; 16 x 10
        // gives 46 x 46, a ratio of 1 and still above the 40 pixel minimum. The casts keep the
        // division from dropping the fraction.
        const float cw = (float)area[2] / g.columns, ch = (float)area[3] / g.rows;
        EXPECT_GT(cw / ch, 0.85f) << g.columns << " x " << g.rows;
        EXPECT_LT(cw / ch, 1.15f) << g.columns << " x " << g.rows;
        EXPECT_GE(ch, 40.0f) << "stones big enough to click";
    }
}

TEST(GameResources, SkinsAndTexturesAreBuiltBeforeTheirUsers) {
    // Skin buttons and skin areas look skins and textures up while they are built.
    const Resources& r = files();
    // Filled while the elements are walked in document order, so at any point they hold just the
    // names defined further up. A skin or texture that comes after its user is not found and
    // fails.
    std::set<std::string> skins, textures;
    int users = 0;
    for (const Element* e : r.elements) {
        if (e->kind == "skinButton")
            for (const char* key : {"skin", "skinOver", "skinDown", "skinFocus"})
                if (e->has(key)) {
                    EXPECT_TRUE(skins.count(e->attr(key))) << e->name() << " " << key << "=" << e->attr(key);
                    ++users;
                }
        if (e->kind == "skinArea") {
            EXPECT_TRUE(textures.count(e->attr("texture"))) << e->name();
            // The region lies inside the texture's image.
            const Element* t = r.find(e->attr("texture"));
            ASSERT_NE(t, nullptr);
            core::CIBitmap image;
            ASSERT_TRUE(image.loadFromFile(String((resources() + t->attr("filename").substr(2)).c_str())));
            int v[4] = {0, 0, 0, 0}, n = 0;
            // Splits "x,y,width,height". The bound keeps the writes inside the array, and with
            // fewer than four numbers `n` stays short and the next check fails.
            for (const String& s : String(e->attr("region").c_str()).tokenize(','))
                if (n < 4) v[n++] = s.trimmed().toInt();
            EXPECT_EQ(n, 4) << e->name();
            // Width and height must be positive, and the region may touch the right and lower
            // edges of the image: in an image 64 wide, x = 32 with width 32 passes and width 33
            // fails.
            EXPECT_TRUE(v[0] >= 0 && v[1] >= 0 && v[2] > 0 && v[3] > 0 && v[0] + v[2] <= image.getWidth() &&
                        v[1] + v[3] <= image.getHeight())
                << e->name() << " region " << e->attr("region");
        }
        // Names are added after the element's own checks, so an element can't satisfy its own
        // reference. A skinArea counts as a skin too, as buttons may name it directly.
        if (e->kind == "skin" || e->kind == "skinArea") skins.insert(e->name());
        if (e->kind == "texture") textures.insert(e->name());
    }
    // Fails when no button refers to a skin, since the loop would then have proved nothing about
    // them.
    EXPECT_GT(users, 0);
}

// ---------------------------------------------------------------- texts

TEST(GameResources, EveryKeyHasItsTextInAllThreeLanguages) {
    const Resources& r = files();
    ASSERT_TRUE(r.skin);
    // Starts with the keys from the code and adds those the skin uses, whether in an attribute,
    // font names included, or as an element's content. The set removes repeats.
    std::set<std::string> keys(std::begin(kCodeKeys), std::end(kCodeKeys));
    for (const Element* e : r.elements) {
        for (const auto& a : e->attributes)
            if (isLocaleKey(a.second)) keys.insert(a.second.substr(7));
        if (isLocaleKey(e->content)) keys.insert(e->content.substr(7));
    }
    // Every "string" of the file carries all three languages, once each.
    const core::CIXMLNode* root = r.localeDocument.getRootNode();
    ASSERT_NE(root, nullptr);
    std::set<std::string> defined;
    for (int i = 0; i < root->getChildCount(); ++i) {
        const core::CIXMLNode* s = root->getChild(i);
        if (s->getType() != core::NODE) continue;
        ASSERT_EQ(utf8(s->getName()), "string");
        const std::string key = utf8(s->getAttribute(String("name")));
        // insert() reports false for a key that is already there, which is how a second definition
        // shows.
        EXPECT_TRUE(defined.insert(key).second) << key << " defined twice";
        std::map<std::string, int> languages;
        for (int j = 0; j < s->getChildCount(); ++j)
            if (s->getChild(j)->getType() == core::NODE) ++languages[utf8(s->getChild(j)->getName())];
        // Comparing the whole map catches a language that is missing, given twice or not expected:
        // two "english" entries give a count of 2 and fail.
        EXPECT_EQ(languages, (std::map<std::string, int>{{"english", 1}, {"german", 1}, {"japanese", 1}})) << key;
        // The opposite direction of the lookups below: a text in the file that neither the skin
        // nor kCodeKeys names is reported as left over.
        EXPECT_TRUE(keys.count(key)) << key << " is used nowhere";
    }
    // A table sized like the original one (64 keys a language) holds the whole file.
    EXPECT_LE(defined.size(), 64u);

    for (core::CILocalization::Language language : kLanguages) {
        std::unique_ptr<core::CILocalization> table = r.locale(language);
        for (const std::string& key : keys) {
            // Asked separately from the text itself, so a missing key and an empty text give
            // different failures.
            ASSERT_TRUE((*table)[language].contains(String(key.c_str()))) << key << " in language " << (int)language;
            const std::string text = utf8(table->getString(String(key.c_str())));
            EXPECT_FALSE(text.empty()) << key << " in language " << (int)language;
        }
    }
    // Real translations: the visible texts differ from the English ones in German and Japanese
    // (names and fonts aside), and Japanese texts are written in Japanese.
    std::unique_ptr<core::CILocalization> en = r.locale(core::CILocalization::ENGLISH);
    std::unique_ptr<core::CILocalization> ja = r.locale(core::CILocalization::JAPANESE);
    std::unique_ptr<core::CILocalization> de = r.locale(core::CILocalization::GERMAN);
    int germanSame = 0, japaneseWithKana = 0;
    for (const std::string& key : keys) {
        const String k(key.c_str());
        // Equal texts are counted and not failed at once, because names and fonts may be the same
        // in both languages. Up to five are accepted.
        if (utf8(de->getString(k)) == utf8(en->getString(k))) ++germanSame;
        const String j = ja->getString(k);
        // One character from U+3040 to U+9FFF, a range that holds hiragana, katakana and the
        // common kanji, is enough; the break makes sure a key is counted once.
        for (int i = 0; i < j.getLength(); ++i)
            if (j.charAt(i).value >= 0x3040 && j.charAt(i).value <= 0x9FFF) {
                ++japaneseWithKana;
                break;
            }
    }
    EXPECT_LT(germanSame, 6) << "German texts equal to the English ones";
    // Up to seven keys may lack such characters: with 40 keys, at least 33 must have them. The
    // cast keeps the subtraction signed when there are few keys.
    EXPECT_GT(japaneseWithKana, (int)keys.size() - 8) << "Japanese texts without kana or kanji";
}

// ---------------------------------------------------------------- fonts

// The texts the game itself writes into named elements (beside what the skin gives them).
std::vector<std::string> codeTexts(const std::string& name, core::CILocalization& table) {
    // Looks a key up in the table passed in, so the same element yields other texts, and needs
    // other glyphs, in another language.
    auto t = [&](const char* key) { return utf8(table.getString(String(key))); };
    if (name == "difficulty") return {t("Easy"), t("Medium"), t("Hard")};
    if (name == "scoreInputScore")
        return {"Score: 1234567890 + " + t("Timebonus") + ": 0 = 9", t("NameToShort"), t("SubmitError") + " ()"};
    if (name == "scoreInputSubmit") return {t("BackToMainmenu"), t("PleaseWait")};
    if (name == "scoreInputName") return {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-."};
    const std::string digits = "0123456789";
    if (name.compare(0, 4, "time") == 0) return {digits + ":"};
    // The length of 6 picks scoreA to scoreD and leaves out longer names that begin the same way,
    // such as "scoreInput".
    if (name.compare(0, 5, "score") == 0 && name.size() == 6) return {"Score: " + digits};
    if (name.compare(0, 5, "multi") == 0) return {"x3 2.5 2 1.5 1"};
    if (name.compare(0, 11, "onlineScore") == 0 || name.compare(0, 12, "offlineScore") == 0) return {digits};
    if (name.compare(0, 10, "onlineName") == 0 || name.compare(0, 11, "offlineName") == 0)
        return {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-."};
    // For other names there is nothing to add; the caller then checks just what the skin gives the
    // element.
    return {};
}

TEST(GameResources, EveryCaptionsFontIsFoundAndHoldsItsGlyphs) {
    const Resources& r = files();
    ASSERT_TRUE(r.skin);
    const core::CIArray<String> folders = core::CISystem::getSystem()->getFontSearchDirectorys();
    // Faces by file path, kept over all languages: a font used by many captions is loaded once,
    // and the number of entries tells how many different files were needed.
    std::map<std::string, std::unique_ptr<core::CITrueTypeFont>> faces;
    int checked = 0;
    for (core::CILocalization::Language language : kLanguages) {
        std::unique_ptr<core::CILocalization> table = r.locale(language);
        for (const Element* e : r.elements) {
            if (e->kind == "window") continue;  // its caption is the title bar's, drawn by the system
            std::vector<std::string> texts;
            for (const char* key : {"caption", "text"})
                if (e->has(key)) texts.push_back(e->attr(key));
            if (!e->content.empty()) texts.push_back(e->content);
            for (const std::string& t : codeTexts(e->name(), *table)) texts.push_back(t);
            // An element that shows no text needs no font, so the font attributes are demanded
            // after this point only.
            if (texts.empty()) continue;
            const std::string where = e->kind + " \"" + e->name() + "\" in language " + std::to_string((int)language);
            ASSERT_TRUE(e->has("fontName")) << where << " has no font";
            ASSERT_TRUE(e->has("fontSize")) << where;
            EXPECT_GE(e->number("fontSize"), 12) << where;

            String fontName(e->attr("fontName").c_str());
            // The font name may itself be a text key, so it is translated in place first; a
            // language can thus choose its own font. The search below uses the translated name.
            table->parse(fontName);
            const std::string font = utf8(fontName);
            const String path = core::CIFontManager::findFontFile(fontName, folders);
            ASSERT_FALSE(path.isEmpty()) << where << ": no " << font << ".ttf in the font folders";
            // The lookup creates an empty entry for a new path, and the reference lets the lines
            // below fill that entry in the map.
            std::unique_ptr<core::CITrueTypeFont>& face = faces[utf8(path)];
            if (!face) {
                face = std::make_unique<core::CITrueTypeFont>();
                ASSERT_TRUE(face->loadFromFile(path)) << utf8(path);
                ASSERT_TRUE(face->hasMapping()) << utf8(path);
            }
            for (std::string text : texts) {
                String s(text.c_str());
                // Turns keys into the texts of this language before the glyphs are checked. Texts
                // from codeTexts() have been looked up already.
                table->parse(s);
                for (int i = 0; i < s.getLength(); ++i) {
                    const core::CIUnicodeChar c = s.charAt(i);
                    // Control characters such as a line feed, 10, are not drawn and need no glyph.
                    if (c.value < 32) continue;
                    EXPECT_NE(face->getGlyphIndex(c), (unsigned int)core::CITrueTypeFont::MISSING)
                        << where << ": " << font << " has no glyph for U+" << std::hex << c.value << std::dec
                        << " of \"" << utf8(s) << "\"";
                    ++checked;
                }
            }
        }
    }
    // Shows that the loops really reached texts; the glyph checks alone would also pass with
    // nothing to check.
    EXPECT_GT(checked, 1000);
    EXPECT_GE(faces.size(), 3u) << "a regular, a bold and a Japanese face";
}

// ---------------------------------------------------------------- images

TEST(GameResources, EveryImageLoadsAtTheSizeTheSkinDrawsIt) {
    const Resources& r = files();
    ASSERT_TRUE(r.skin);
    // Plain fills, stretched over any size without loss.
    const std::set<std::string> fills = {"./images/white.png"};
    std::set<std::string> used;
    for (const Element* e : r.elements) {
        if (!e->has("filename")) continue;
        const std::string file = e->attr("filename");
        // Has to hold before substr(2) is used below, which cuts off two characters whatever they
        // are.
        ASSERT_EQ(file.compare(0, 2, "./"), 0) << file << ": names below the resource folder begin with ./";
        used.insert(file.substr(2));
        core::CIBitmap bitmap;
        ASSERT_TRUE(bitmap.loadFromFile(String((resources() + file.substr(2)).c_str()))) << file;
        ASSERT_NE(bitmap.getMainChannel(), nullptr) << file;
        // Textures and other elements with a file only have to load; the size rules below are for
        // images drawn as they are.
        if (e->kind != "image") continue;
        EXPECT_EQ(e->attr("autosize"), "false") << e->name() << ": sized by the skin, not the file";
        if (fills.count(file)) {
            // Every pixel the same: stretching it shows nothing of the file's size.
            const unsigned char* p = (const unsigned char*)bitmap.getMainChannel()->getBuffer();
            const size_t n = bitmap.getMainChannel()->getBufferSize();
            const int bpp = bitmap.getMainChannel()->getComponentCount();
            // Compares each byte with the same component of the first pixel: with 4 components,
            // byte 9 is compared with byte 1. The loop starts at the second pixel.
            for (size_t i = (size_t)bpp; i < n; ++i) ASSERT_EQ(p[i], p[i % (size_t)bpp]) << file;
            continue;
        }
        // An image that is not a plain fill must have exactly the drawn size, so that it is not
        // scaled.
        EXPECT_EQ(bitmap.getWidth(), e->number("width")) << e->name() << " " << file;
        EXPECT_EQ(bitmap.getHeight(), e->number("height")) << e->name() << " " << file;
    }
    // No image lies in the folder unused.
    DIR* dir = opendir((resources() + "images").c_str());
    ASSERT_NE(dir, nullptr);
    while (dirent* d = readdir(dir)) {
        const std::string n = d->d_name;
        if (n == "." || n == "..") continue;
        // `used` holds names without "./", which is why "images/" is put in front here. Entries
        // are not searched further down, so a subfolder would be reported as unused.
        EXPECT_TRUE(used.count("images/" + n)) << "images/" << n << " is not used by the skin";
    }
    closedir(dir);
}

TEST(GameResources, CommittedImagesAreWhatTheScriptMakes) {
    // The images are committed; the script must still make exactly those pixels.
    testsupport::TempDir out;
    // The script writes to a temporary folder, so the images in the source tree are not touched by
    // the test.
    const testsupport::RunResult run =
        testsupport::run({testsupport::kPython, testsupport::sourceDir() + "/scripts/make-resources.py", "--images",
                          "--out", out.path()},
                         "", {}, 300);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    DIR* dir = opendir((resources() + "images").c_str());
    ASSERT_NE(dir, nullptr);
    int compared = 0;
    while (dirent* d = readdir(dir)) {
        const std::string n = d->d_name;
        if (n == "." || n == "..") continue;
        // Both files are decoded and their pixels compared, so a different compression of the same
        // picture does not count as a change.
        core::CIBitmap committed, made;
        ASSERT_TRUE(committed.loadFromFile(String((resources() + "images/" + n).c_str()))) << n;
        ASSERT_TRUE(made.loadFromFile(String((out.path() + "/images/" + n).c_str()))) << n << " is not made any more";
        // Sizes are compared as well as bytes, since pictures of 4 x 2 and 2 x 4 pixels fill
        // buffers of the same length.
        ASSERT_EQ(committed.getWidth(), made.getWidth()) << n;
        ASSERT_EQ(committed.getHeight(), made.getHeight()) << n;
        const core::CIBitmapChannel* a = committed.getMainChannel();
        const core::CIBitmapChannel* b = made.getMainChannel();
        ASSERT_TRUE(a && b) << n;
        // Must come before memcmp(), which reads the same number of bytes from both buffers and
        // would run past a shorter one.
        ASSERT_EQ(a->getBufferSize(), b->getBufferSize()) << n;
        EXPECT_EQ(std::memcmp(a->getBuffer(), b->getBuffer(), a->getBufferSize()), 0) << n << " differs";
        ++compared;
    }
    closedir(dir);
    EXPECT_GT(compared, 10);
}

// ---------------------------------------------------------------- sounds

TEST(GameResources, EverySoundIsSixteenBitPcmCaf) {
    // The length limits are in seconds. They catch a file that was cut short or mixed up with
    // another, such as a long loop in place of a click.
    const struct {
        const char* file;
        double minSeconds, maxSeconds;
    } sounds[] = {
        {"menu.caf", 20, 40.5},          {"inGame_loop_intro.caf", 3, 15}, {"inGame_loop_long.caf", 20, 40.5},
        {"gameOver.caf", 2, 10},         {"click.caf", 0.01, 0.3},         {"swosh.caf", 0.1, 1.0},
        {"falling.caf", 0.1, 1.0},
    };
    for (const auto& s : sounds) {
        const std::string path = resources() + s.file;
        // Asks sox for one property and cuts the line end off, so the answer can be compared with
        // a plain word. It returns a value, so it uses EXPECT; ASSERT works only in functions that
        // return nothing.
        auto info = [&](const char* flag) {
            const testsupport::RunResult r = testsupport::run({testsupport::kSox, "--i", flag, path}, "", {}, 60);
            EXPECT_EQ(r.exitCode, 0) << s.file << " " << flag << ": " << r.err;
            std::string out = r.out;
            while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
            return out;
        };
        EXPECT_EQ(info("-t"), "caf") << s.file;
        EXPECT_EQ(info("-e"), "Signed Integer PCM") << s.file;
        EXPECT_EQ(info("-b"), "16") << s.file;
        EXPECT_EQ(info("-r"), "22050") << s.file;
        // An empty or unreadable answer becomes 0, which is below the smallest minimum, 0.01, and
        // so fails.
        const double seconds = std::atof(info("-D").c_str());
        EXPECT_GE(seconds, s.minSeconds) << s.file;
        EXPECT_LE(seconds, s.maxSeconds) << s.file;
    }
}

TEST(GameResources, TheFolderStaysSmall) {
    // Every file below the folder, summed.
    size_t total = 0;
    // Folders still to be read. Subfolders are pushed here instead of being visited by recursion,
    // and the loop ends when none is left.
    std::vector<std::string> stack = {resources()};
    while (!stack.empty()) {
        const std::string folder = stack.back();
        stack.pop_back();
        DIR* dir = opendir(folder.c_str());
        ASSERT_NE(dir, nullptr) << folder;
        while (dirent* d = readdir(dir)) {
            const std::string n = d->d_name;
            // Without this the walk would enter the same folder or its parent again and not come
            // to an end.
            if (n == "." || n == "..") continue;
            struct stat st;
            ASSERT_EQ(stat((folder + "/" + n).c_str(), &st), 0);
            if (S_ISDIR(st.st_mode))
                stack.push_back(folder + "/" + n);
            else
                total += (size_t)st.st_size;
        }
        closedir(dir);
    }
    // The limit is 6 MiB, 6291456 bytes, of file contents; the space that blocks take on the disk
    // is not counted.
    EXPECT_LT(total, 6u * 1024 * 1024);
}

}  // namespace
