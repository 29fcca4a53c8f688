// Localisation tables: loading the texts file, choosing the language from the
// environment, lookups, and the hash table underneath.
#include "ciLocalization.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ciXML.h"
#include "sysLinux.h"
#include "testSupport.h"
#include "engineText.h"

using core::CIHash;
using core::CILocalization;
using core::CIXML;
using core::String;

using testsupport::utf8;

namespace {

// Sets the language variables for one scope and puts the old ones back.
class LanguageEnv {
public:
    // LC_ALL and LC_MESSAGES are given as null in every case, so only LANGUAGE and LANG differ
    // from one test case to the next.
    LanguageEnv(const char* language, const char* lang)
        : language("LANGUAGE", language), all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr),
          lang("LANG", lang) {}

private:
    testsupport::ScopedEnv language, all, messages, lang;
};

// The entries differ on purpose. "Easy" occurs twice, and the second entry has English only, so
// English ends as "Easy again" while German stays "Leicht", read without its surrounding spaces.
// "Hard" has no Japanese, and "Menu" lists German before English and adds a French text.
const char* const kTexts =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<localization>\n"
    "  <string name=\"Easy\">\n"
    "    <english>Easy</english>\n"
    "    <german> Leicht </german>\n"
    "    <japanese>かんたん</japanese>\n"
    "  </string>\n"
    "  <!-- a comment between entries -->\n"
    "  <string name=\"Hard\"><english>Hard</english><german>Schwer</german></string>\n"
    "  <string name=\"Menu\"><german>Menü</german><english>Menu</english><french>ignored</french></string>\n"
    "  <other name=\"Skipped\"><english>no</english></other>\n"
    "  <string name=\"Easy\"><english>Easy again</english></string>\n"
    "</localization>\n";

// The texts file as the game reads it: "./localization.xml" beside the program.
CIXML* loadTextsFile(testsupport::TempDir& dir) {
    testsupport::writeFile(dir.file("localization.xml"), kTexts);
    // The load below uses a relative path, so the file must be written and the application
    // directory set before it. The path gets a trailing slash here.
    core::CISystem::getSystem()->setApplicationDir(String((dir.path() + "/").c_str()));
    // The caller owns the returned document; the test below puts it straight into a unique_ptr.
    return new CIXML(String::loadFromFile("./localization.xml"));
}

}  // namespace

TEST(Localization, LanguageFollowsTheEnvironment) {
    testsupport::TempDir dir;
    std::unique_ptr<CIXML> doc(loadTextsFile(dir));
    ASSERT_NE(doc->getRootNode(), nullptr);

    // The first row shows LANGUAGE winning over LANG: "de_DE:en" gives German although LANG says
    // en_US. With LANGUAGE null, LANG decides. French and Italian are no choices here, and neither
    // is "C", so those rows end at the default passed to the constructor.
    struct Case {
        const char* language;
        const char* lang;
        CILocalization::Language expected;
        const char* easy;
    } cases[] = {
        {"de_DE:en", "en_US.UTF-8", CILocalization::GERMAN, "Leicht"},
        {nullptr, "ja_JP.UTF-8", CILocalization::JAPANESE, "かんたん"},
        {"fr:it", "fr_FR.UTF-8", CILocalization::ENGLISH, "Easy again"},  // the default
        {nullptr, "C", CILocalization::ENGLISH, "Easy again"},
    };
    for (const Case& c : cases) {
        // The environment must be in place before the table is built, because passing NONE makes
        // the constructor choose the language from it.
        LanguageEnv env(c.language, c.lang);
        CILocalization loc(*doc, CILocalization::NONE, CILocalization::ENGLISH);
        EXPECT_EQ(loc.getLanguage(), c.expected) << c.lang;
        EXPECT_EQ(utf8(loc["Easy"]), c.easy) << c.lang;
    }

    // This setting lasts to the end of the test, so the explicit Japanese further down is also
    // shown to win over LANGUAGE.
    LanguageEnv german("de", nullptr);
    CILocalization loc(*doc, CILocalization::NONE, CILocalization::ENGLISH);
    EXPECT_EQ(utf8(loc["Menu"]), "Menü");
    EXPECT_EQ(utf8(loc.getString("Hard")), "Schwer");
    EXPECT_FALSE(loc[CILocalization::GERMAN].contains("Skipped"));
    EXPECT_FALSE(loc[CILocalization::ENGLISH].contains("comment"));

    // An explicit language is kept.
    CILocalization fixed(*doc, CILocalization::JAPANESE, CILocalization::ENGLISH);
    EXPECT_EQ(fixed.getLanguage(), CILocalization::JAPANESE);
    EXPECT_EQ(utf8(fixed["Hard"]), "");  // no Japanese text
}

TEST(Localization, FallsBackToTheFirstLanguageInTheFile) {
    // The environment asks for Japanese and the default is English, but the document holds only
    // German, so German is the result.
    LanguageEnv env(nullptr, "ja_JP.UTF-8");
    CIXML doc("<l><string name=\"Easy\"><german>Leicht</german></string></l>");
    CILocalization loc(doc, CILocalization::NONE, CILocalization::ENGLISH);
    EXPECT_EQ(loc.getLanguage(), CILocalization::GERMAN);

    CIXML empty("<l/>");
    CILocalization none(empty, CILocalization::NONE, CILocalization::GERMAN);
    // With no texts at all the result is English, even though the default passed in was German.
    EXPECT_EQ(none.getLanguage(), CILocalization::ENGLISH);

    CIXML noRoot("");
    CILocalization untouched(CILocalization::NONE, CILocalization::ENGLISH);
    // A document without a root node makes loading fail, and the language stays at NONE as
    // constructed.
    EXPECT_FALSE(untouched.loadFromXML(noRoot));
    EXPECT_EQ(untouched.getLanguage(), CILocalization::NONE);
}

TEST(Localization, ParseAndMissingKeys) {
    CILocalization loc(CILocalization::ENGLISH, CILocalization::ENGLISH);
    loc.setString("Easy", "Easy!");
    // Parsing changes the string in place. Text after "LOCALE:" is looked up as a key, so an empty
    // or unknown key gives an empty text. Without the whole prefix the string stays as it is, even
    // when it equals a key, like "Easy", or is shorter than the prefix, like "LOCAL".
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"LOCALE:Easy", "Easy!"}, {"Easy", "Easy"}, {"LOCALE:", ""}, {"LOCALE:Nope", ""}, {"LOCAL", "LOCAL"}};
    for (const Case& c : cases) {
        String text(c.in);
        loc.parse(text);
        EXPECT_EQ(utf8(text), c.out) << c.in;
    }
    EXPECT_TRUE(loc[CILocalization::ENGLISH].contains("Nope"));  // inserted by the lookup
    EXPECT_EQ(utf8(loc["X"]), "");
    EXPECT_TRUE(loc[CILocalization::ENGLISH].contains("X"));
}

TEST(Localization, TablesHoldMoreKeysThanTheirSlots) {
    // 300 keys in one language and a lookup of a missing one: nothing loops, nothing is lost,
    // and a reference handed out before the table grew still reads its text.
    CILocalization loc(CILocalization::GERMAN, CILocalization::ENGLISH);
    // This reference is kept across all the inserts below, so growing the table must not move
    // stored texts.
    String& first = loc["key0"];
    first = "text0";
    for (int i = 1; i < 300; ++i) loc.setString(String("key") + String::number(i), String("text") + String::number(i));
    EXPECT_EQ(utf8(first), "text0");
    for (int i = 0; i < 300; ++i) EXPECT_EQ(utf8(loc[String("key") + String::number(i)]), "text" + std::to_string(i));
    EXPECT_EQ(utf8(loc["missing"]), "");
    // The 300 keys plus "missing", which the lookup just above inserted.
    EXPECT_EQ(loc[CILocalization::GERMAN].getCount(), 301);

    // Also 100 languages.
    for (int i = 5; i < 105; ++i) loc[(CILocalization::Language)i]["k"] = String::number(i);
    EXPECT_EQ(utf8(loc[(CILocalization::Language)99]["k"]), "99");
    EXPECT_EQ(utf8(first), "text0");
}

TEST(Localization, KeysAndTextsMayLiveInTheTableItself) {
    // Keys and texts are taken by reference. Handed a text stored in the same table,
    // a lookup or a setter that inserts (and makes the table grow) still reads it whole.
    CILocalization loc(CILocalization::ENGLISH, CILocalization::ENGLISH);
    loc.setString("seed", "copied");
    // The text argument refers to an entry of the very table that the call inserts into.
    for (int i = 0; i < 200; ++i) loc.setString(String("k") + String::number(i), loc["seed"]);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(utf8(loc[String("k") + String::number(i)]), "copied") << i;

    for (int i = 0; i < 200; ++i) loc.setString(String("name") + String::number(i), String("key") + String::number(i));
    for (int i = 0; i < 200; ++i) {
        const String name = String("name") + String::number(i);
        // For i = 7 the text of "name7" is "key7", so this stores "key7" under the new key "key7".
        // Key and text both refer into the table while it inserts.
        loc[loc[name]] = loc[name];  // a new key that is the text of another
    }
    EXPECT_EQ(utf8(loc["key7"]), "key7");
    EXPECT_EQ(utf8(loc["key199"]), "key199");

    loc.setString("seed", loc["seed"]);  // itself
    // The inner lookup gives "copied", which was never set as a key, so the result is empty.
    EXPECT_EQ(utf8(loc.getString(loc["seed"])), "");
    EXPECT_EQ(utf8(loc["seed"]), "copied");
}

TEST(Hash, TextHashAndProbing) {
    EXPECT_EQ(core::ciHash(String("")), 0u);
    EXPECT_EQ(core::ciHash(String()), 0u);
    EXPECT_EQ(core::ciHash(String("A")), 65u);
    // Each step multiplies the hash so far by 65599 and adds the next character: 65 * 65599 + 66 =
    // 4264001.
    EXPECT_EQ(core::ciHash(String("AB")), 65u * 65599u + 66u);
    const String a("abcdefghijklmnoXYZ"), b("abcdefghijklmnoQ");  // same first 15 characters
    // Only the first 15 characters count, so keys that differ later collide. The probing checks
    // below depend on this.
    EXPECT_EQ(core::ciHash(a), core::ciHash(b));

    CIHash<String, String> table(64);
    table[a] = "a";
    table[b] = "b";
    ASSERT_TRUE(table.contains(a));
    // The cursor holds the slot found by the last search, so it must be read before the next one.
    const int slotA = table.getCursor();
    ASSERT_TRUE(table.contains(b));
    // The first key inserted got its home slot, and the colliding one went to the next. The modulo
    // covers a home slot of 63, where probing wraps to 0.
    EXPECT_EQ(table.getCursor(), (slotA + 1) % 64);
    EXPECT_EQ(slotA, (int)(core::ciHash(a) % 64u));
    EXPECT_EQ(utf8(table[a]), "a");
    EXPECT_EQ(utf8(table[b]), "b");

    // A key without buffer and the empty key are one key.
    table[String()] = "empty";
    EXPECT_EQ(utf8(table[String("")]), "empty");
    // The two colliding keys and the empty key; the lookup with String("") added nothing.
    EXPECT_EQ(table.getCount(), 3);
}

TEST(Hash, CopiesAreIndependentAndMovesLeaveAUsableTable) {
    // Ten keys go into a table created with 4 slots, so the copies and moves below work on one
    // that has outgrown its first size.
    CIHash<String, String> table(4);
    for (int i = 0; i < 10; ++i) table[String::number(i)] = String::number(i * i);
    CIHash<String, String> copy(table);
    copy[String("3")] = "changed";
    EXPECT_EQ(utf8(table[String("3")]), "9");
    EXPECT_EQ(utf8(copy[String("3")]), "changed");

    CIHash<String, String> moved(std::move(copy));
    EXPECT_EQ(utf8(moved[String("9")]), "81");
    // The source is used again on purpose: after the move it must be empty, answer searches and
    // accept new keys.
    EXPECT_EQ(copy.getCount(), 0);
    EXPECT_FALSE(copy.contains(String("9")));
    copy[String("new")] = "x";
    EXPECT_EQ(utf8(copy[String("new")]), "x");

    table = moved;
    EXPECT_EQ(table.getCount(), 10);
    table = std::move(moved);
    EXPECT_EQ(utf8(table[String("7")]), "49");
}
