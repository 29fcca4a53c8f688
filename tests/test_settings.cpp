// The settings store: typed values, groups and arrays in the XML tree, and the cursor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ciPList.h"
#include "ciSettings.h"
#include "testSupport.h"
#include "engineText.h"

using core::CISettings;
using core::CIXMLNode;
using core::String;

using testsupport::utf8;

namespace {

std::string attr(const CIXMLNode* node, const char* name) {
    return utf8(node->getAttribute(String(name)));
}

// Element children only (the tree has no text at these levels).
std::vector<CIXMLNode*> elements(const CIXMLNode* node) {
    // The pointers are borrowed from the tree and the vector is a snapshot, so a test that changes
    // the tree calls this again before it looks at the children.
    std::vector<CIXMLNode*> out;
    for (int i = 0; i < node->getChildCount(); ++i)
        if (node->getChild(i)->getType() == core::NODE) out.push_back(node->getChild(i));
    return out;
}

// Every test gets its own empty per-user store.
class SettingsStore : public ::testing::Test {
protected:
    // The directory must be declared before the variable that points to it: members are built in
    // declaration order and config reads dir.path() while it is being built. Destruction runs the
    // other way round, so the environment guard goes first.
    testsupport::TempDir dir;
    testsupport::ScopedEnv config{"XDG_CONFIG_HOME", dir.path().c_str()};
};

CIXMLNode* rootOf(CISettings& s) { return s.getXML()->getRootNode(); }

TEST_F(SettingsStore, FreshStoreIsEmptyAndMissingArrayKeepsLevel) {
    CISettings s("Tumblorix", "VarneboldStudios", "com");
    ASSERT_NE(rootOf(s), nullptr);
    EXPECT_EQ(utf8(rootOf(s)->getName()), "Settings");
    EXPECT_FALSE(s.hasValue("difficulty"));
    EXPECT_EQ(utf8(s.getValue("difficulty")), "");

    // A missing array reports 0 elements but still opens a level, so the endArray below is needed.
    // Without the pair, the next setValue would write into the array instead of the root.
    EXPECT_EQ(s.beginReadArray("missing"), 0);
    s.endArray();
    s.setValue("difficulty", 2);
    ASSERT_EQ(elements(rootOf(s)).size(), 1u);  // still on the root level
    EXPECT_TRUE(s.hasValue("difficulty"));
}

TEST_F(SettingsStore, TypedValuesStoreTextAndTypeName) {
    // Each setter is a small function, so the C++ type of its literal picks the setValue overload.
    // The expected type name then tells which overload ran.
    struct Case {
        std::function<void(CISettings&)> set;
        const char* text;
        const char* type;
    };
    // The values sit where a wrong conversion would show: 4000000000 is above the int maximum of
    // 2147483647, and 65535 would turn into -1 as a signed short. The float row expects the exact
    // decimal expansion of the float nearest to 0.1, so the text loses no digits.
    const Case cases[] = {
        {[](CISettings& s) { s.setValue("k", 2); }, "2", "int"},
        {[](CISettings& s) { s.setValue("k", -7); }, "-7", "int"},
        {[](CISettings& s) { s.setValue("k", 4000000000u); }, "4000000000", "uint"},
        {[](CISettings& s) { s.setValue("k", (short)-5); }, "-5", "short"},
        {[](CISettings& s) { s.setValue("k", (unsigned short)65535); }, "65535", "ushort"},
        {[](CISettings& s) { s.setValue("k", 0.1f); }, "0.100000001490116119384765625", "float"},
        {[](CISettings& s) { s.setValue("k", 2.5); }, "2.5", "double"},
        {[](CISettings& s) { s.setValue("k", true); }, "true", "bool"},
        {[](CISettings& s) { s.setValue("k", false); }, "false", "bool"},
        {[](CISettings& s) { s.setValue("k", "Menü"); }, "Menü", "string"},
        {[](CISettings& s) { s.setValue("k", String("a b")); }, "a b", "string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The cases share one directory, so from the second case on this store starts with the "k"
        // that the previous store saved on destruction. The size check of 1 below therefore also
        // proves that a value of another type is replaced and not joined by a second one.
        CISettings s("Tumblorix", "VarneboldStudios", "com");
        c.set(s);
        std::vector<CIXMLNode*> values = elements(rootOf(s));
        ASSERT_EQ(values.size(), 1u);
        EXPECT_EQ(utf8(values[0]->getName()), "value");
        EXPECT_EQ(attr(values[0], "name"), "k");
        EXPECT_EQ(attr(values[0], "type"), c.type);
        EXPECT_EQ(utf8(s.getValue("k")), c.text);
        EXPECT_EQ(CISettings::typeStringToType(String(c.type)), CISettings::typeStringToType(values[0]->getAttribute("type")));
    }
    // Type names are matched with their case, and a name that is not known falls back to
    // TYPE_STRING, as "Int" does.
    EXPECT_EQ(CISettings::typeStringToType("bool"), CISettings::TYPE_BOOL);
    EXPECT_EQ(CISettings::typeStringToType("ushort"), CISettings::TYPE_USHORT);
    EXPECT_EQ(CISettings::typeStringToType("Int"), CISettings::TYPE_STRING);
}

TEST_F(SettingsStore, SettingAKeyAgainReplacesItInPlace) {
    CISettings s("Tumblorix", "VarneboldStudios", "com");
    s.setValue("username", "");
    std::vector<CIXMLNode*> values = elements(rootOf(s));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0]->getChildCount(), 0);  // a blank text leaves no text child
    EXPECT_EQ(utf8(s.getValue("username")), "");

    // A second key behind "username" makes the position visible: if a new value were appended
    // instead of replaced, "username" would move to index 1.
    s.setValue("other", 1);
    // Passing through an int checks that the type attribute follows the last write: it must read
    // "string" at the end, with no "int" left over.
    s.setValue("username", 5);
    s.setValue("username", "Ann");
    // Fetched again, because the pointers from before the writes may no longer belong to the tree.
    values = elements(rootOf(s));
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(attr(values[0], "name"), "username");
    EXPECT_EQ(attr(values[0], "type"), "string");
    EXPECT_EQ(utf8(s.getValue("username")), "Ann");
    // Emptying a key that has text must drop the old text "Ann", which the blank first write above
    // could not show.
    s.setValue("username", "");
    EXPECT_EQ(utf8(s.getValue("username")), "");
}

TEST_F(SettingsStore, ArraysAndGroupsBuildTheTreeAndReturnToTheRoot) {
    CISettings s("Tumblorix", "VarneboldStudios", "com");
    s.beginWriteArray("a");
    s.setArrayIndex(0);
    s.setValue("x", 1);
    s.setArrayIndex(1);
    s.setValue("x", 2);
    s.endArray();
    s.beginGroup("g");
    s.setValue("v", "in g");
    // Nothing is written into "h", yet the group has to exist afterwards: opening a group in a
    // level that is there is enough to create it.
    s.beginGroup("h");
    s.endGroup();
    s.endGroup();
    s.setValue("top", true);

    // The children stand in the order in which they were first written: array, group, value. The
    // nested group "h" must not show up here, which proves that both endGroup calls were matched
    // to their levels.
    std::vector<CIXMLNode*> top = elements(rootOf(s));
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(utf8(top[0]->getName()), "array");
    EXPECT_EQ(attr(top[0], "name"), "a");
    std::vector<CIXMLNode*> items = elements(top[0]);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(attr(items[0], "index"), "0");
    EXPECT_EQ(attr(items[1], "index"), "1");
    EXPECT_EQ(utf8(top[1]->getName()), "group");
    EXPECT_EQ(utf8(top[2]->getName()), "value");

    // Both lists cover just the current level and one kind of node: the array "a" is in neither,
    // and "h" appears only once the cursor is inside "g".
    EXPECT_EQ(s.getChildGroups(), core::CIArray<String>({String("g")}));
    EXPECT_EQ(s.getChildValues(), core::CIArray<String>({String("top")}));

    ASSERT_EQ(s.beginReadArray("a"), 2);
    // Elements are visited backwards on purpose. Choosing an index moves to a sibling element, and
    // must not descend from the element chosen before.
    s.setArrayIndex(1);
    EXPECT_EQ(utf8(s.getValue("x")), "2");
    s.setArrayIndex(0);
    EXPECT_EQ(utf8(s.getValue("x")), "1");
    s.endArray();
    s.beginGroup("g");
    EXPECT_EQ(utf8(s.getValue("v")), "in g");
    EXPECT_EQ(s.getChildGroups(), core::CIArray<String>({String("h")}));
    s.endGroup();
    EXPECT_TRUE(s.hasValue("top"));
}

// An array inside an array element leaves exactly the levels it entered.
TEST_F(SettingsStore, NestedArraysKeepTheirLevels) {
    CISettings s("Tumblorix", "VarneboldStudios", "com");
    s.beginWriteArray("outer");
    for (int i = 0; i < 2; ++i) {
        s.setArrayIndex(i);
        s.setValue("id", i);
        // The cursor is inside outer element i here, so "inner" becomes a child of that element.
        // The setArrayIndex calls that follow count within "inner" and leave the outer index
        // alone.
        s.beginWriteArray("inner");
        for (int j = 0; j < 3; ++j) {
            s.setArrayIndex(j);
            s.setValue("v", 10 * i + j);
        }
        // This has to leave two levels, the inner element and the inner array. Leaving one would
        // put "after" into "inner"; leaving three would put it beside the outer elements.
        s.endArray();
        s.setValue("after", i);  // back in outer element i
    }
    s.endArray();
    s.setValue("top", 1);

    std::vector<CIXMLNode*> top = elements(rootOf(s));
    ASSERT_EQ(top.size(), 2u);
    std::vector<CIXMLNode*> outer = elements(top[0]);
    ASSERT_EQ(outer.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        std::vector<CIXMLNode*> parts = elements(outer[i]);
        ASSERT_EQ(parts.size(), 3u);  // id, inner, after
        EXPECT_EQ(attr(parts[1], "name"), "inner");
        EXPECT_EQ(elements(parts[1]).size(), 3u);
        EXPECT_EQ(attr(parts[2], "name"), "after");
    }

    // Reading follows the same nesting. Outer element 1 and inner element 2 hold 10 * 1 + 2, so
    // the value expected below is 12.
    ASSERT_EQ(s.beginReadArray("outer"), 2);
    s.setArrayIndex(1);
    ASSERT_EQ(s.beginReadArray("inner"), 3);
    s.setArrayIndex(2);
    EXPECT_EQ(utf8(s.getValue("v")), "12");
    s.endArray();
    // A missing array opened inside an element is closed like one that exists. The cursor must
    // return to outer element 1, whose "after" is 1.
    EXPECT_EQ(s.beginReadArray("none"), 0);
    s.endArray();
    EXPECT_EQ(utf8(s.getValue("after")), "1");
    s.endArray();
    EXPECT_TRUE(s.hasValue("top"));
}

TEST_F(SettingsStore, EndCallsNeverLeaveTheRoot) {
    CISettings s("Tumblorix", "VarneboldStudios", "com");
    // End calls without a matching begin do nothing at the root, whichever kind they are, so the
    // value written next still becomes a child of the root.
    s.endGroup();
    s.endArray();
    s.endGroup();
    s.setValue("k", 1);
    ASSERT_EQ(elements(rootOf(s)).size(), 1u);
    EXPECT_TRUE(s.hasValue("k"));
}

TEST_F(SettingsStore, RemoveDeletesEveryValueOfTheKeyAndClearEmptiesTheTree) {
    CISettings s("Tumblorix", "VarneboldStudios", "com");
    s.setValue("k", 1);
    s.setValue("keep", 2);
    // Built directly on the tree, since setValue would replace the first "k" and never make a
    // duplicate. The root is its parent and the test does not delete it.
    CIXMLNode* twin = new CIXMLNode(String("value"), rootOf(s));  // a second "k", as a loaded tree may hold
    twin->addAttribute(String("name"), String("k"));
    s.beginGroup("g");
    s.setValue("k", 3);
    s.endGroup();

    // Called on the root level, so the "k" in group "g" must survive while both root nodes named
    // "k" go.
    s.remove("k");
    EXPECT_FALSE(s.hasValue("k"));
    EXPECT_EQ(s.getChildValues(), core::CIArray<String>({String("keep")}));
    s.beginGroup("g");
    EXPECT_TRUE(s.hasValue("k"));  // other levels are untouched

    // The group "g" is still open at this point and clear removes it. The value written afterwards
    // must land on the root, so the cursor cannot stay on the removed node.
    s.clear();  // also returns to the root
    EXPECT_EQ(rootOf(s)->getChildCount(), 0);
    s.setValue("new", 1);
    EXPECT_EQ(elements(rootOf(s)).size(), 1u);
}

// Stored keys are top-level keys: loading from inside a group does not put them there.
TEST_F(SettingsStore, LoadAddsTheStoredKeysAtTheTopLevel) {
    {
        // The inner scope matters: the destructor saves the store, so the key is in the file
        // before the next store is built.
        CISettings s("Tumblorix", "VarneboldStudios", "com");
        s.setValue("difficulty", 2);
    }
    CISettings s("Tumblorix", "VarneboldStudios", "com");
    // The constructor has already loaded the stored key. Clearing the tree makes sure that what is
    // found below came from the load call.
    s.clear();
    s.beginGroup("g");
    s.load();
    EXPECT_EQ(utf8(s.getValue("difficulty")), "2");  // back on the root level
    s.beginGroup("g");
    EXPECT_FALSE(s.hasValue("difficulty"));
}

// CISystem hands the settings slots to CIPList: a store persists by itself.
TEST_F(SettingsStore, PersistsThroughTheSystemObject) {
    {
        CISettings s("Tumblorix", "VarneboldStudios", "com");
        s.clear();
        s.setValue("difficulty", 2);
        s.setValue("username", "Ann");
    }
    // The file name joins the constructor arguments in reverse order with dots: domain, company,
    // application.
    const std::string file = dir.file("com.VarneboldStudios.Tumblorix.plist");
    ASSERT_TRUE(testsupport::fileExists(file));
    // No load call is needed, as the constructor reads the stored file.
    CISettings s("Tumblorix", "VarneboldStudios", "com");
    EXPECT_EQ(utf8(s.getValue("difficulty")), "2");
    EXPECT_EQ(utf8(s.getValue("username")), "Ann");

    // A named file is read in the same format and added to the tree.
    const std::string other = dir.file("other.plist");
    {
        // Another application name keeps "extra" out of the main store's own file, so it can reach
        // that store only through loadFromFile.
        CISettings o("Other", "VarneboldStudios", "com");
        o.clear();
        o.setValue("extra", 7);
        ASSERT_TRUE(core::CIPList::saveSettings(o, String(other.c_str())));
    }
    s.loadFromFile(String(other.c_str()));
    EXPECT_EQ(utf8(s.getValue("extra")), "7");
    EXPECT_EQ(utf8(s.getValue("difficulty")), "2");
}

// Reads past an array's end, or of an array that is not there, leave the tree as it
// was; a value written there makes the element (and the array) after all.
TEST_F(SettingsStore, ReadingPastTheEndOfAnArrayAddsNothing) {
    {
        CISettings s("Tumblorix", "VarneboldStudios", "com");
        s.clear();
        s.beginWriteArray("offlineScore");
        for (int i = 0; i < 2; ++i) {
            s.setArrayIndex(i);
            s.setValue("score", 10 * i);
        }
        s.endArray();
    }
    {
        CISettings s("Tumblorix", "VarneboldStudios", "com");
        ASSERT_EQ(s.beginReadArray("offlineScore"), 2);
        // The stored scores are 0 and 10, so indexes 2 to 4 give an empty text. A score of 0 stays
        // distinct from a missing one, since it reads as "0".
        for (int i = 0; i < 5; ++i) {  // a reader that expects five entries
            s.setArrayIndex(i);
            EXPECT_EQ(utf8(s.getValue("score")), i < 2 ? std::to_string(10 * i) : "");
            // For indexes 0 and 1 the element exists and just the group is missing; from 2 on both
            // are. Unlike a group opened for writing, neither may remain in the tree.
            s.beginGroup("extra");  // looks into a group of an element that is not there
            EXPECT_FALSE(s.hasValue("x"));
            s.endGroup();
        }
        s.endArray();
        EXPECT_EQ(s.beginReadArray("onlineScore"), 0);
        s.setArrayIndex(0);
        EXPECT_EQ(utf8(s.getValue("name")), "");
        s.endArray();
        s.setValue("top", 1);  // back on the root level
        std::vector<CIXMLNode*> top = elements(rootOf(s));
        ASSERT_EQ(top.size(), 2u);  // the array and "top": no stray element
        EXPECT_EQ(elements(top[0]).size(), 2u);
    }
    {
        CISettings s("Tumblorix", "VarneboldStudios", "com");
        // Still 2 after the store was saved and loaded again, so the reads past the end left
        // nothing in the file either.
        EXPECT_EQ(s.beginReadArray("offlineScore"), 2);
        // Index 3 skips 2. The write creates element 3 alone and does not fill the gap.
        s.setArrayIndex(3);
        s.setValue("score", 30);  // writing makes the element
        s.endArray();
        EXPECT_EQ(s.beginReadArray("onlineScore"), 0);
        s.setArrayIndex(1);
        // Array, element 1 and group "g" are all absent until the setValue below, which has to
        // create the whole chain at once.
        s.beginGroup("g");
        s.setValue("name", "Ann");  // and the array, when it was missing
        s.endGroup();
        s.endArray();
        EXPECT_TRUE(s.hasValue("top"));
    }
    CISettings s("Tumblorix", "VarneboldStudios", "com");
    ASSERT_EQ(s.beginReadArray("offlineScore"), 3);
    s.setArrayIndex(2);  // saved in index order: 0, 1, 3
    EXPECT_EQ(utf8(s.getValue("score")), "30");
    s.endArray();
    // The same closing of gaps applies here: the element was written at index 1, but as the only
    // one it is read back at index 0.
    ASSERT_EQ(s.beginReadArray("onlineScore"), 1);
    s.setArrayIndex(0);
    s.beginGroup("g");
    EXPECT_EQ(utf8(s.getValue("name")), "Ann");
    s.endGroup();
    s.endArray();
}

// Two stores alive at once: each save writes the keys its store changed or removed
// and keeps what the other one saved meanwhile.
TEST_F(SettingsStore, TwoStoresAliveAtOnceKeepEachOthersChanges) {
    typedef std::function<void(CISettings&)> Edit;
    // Puts the array into one comparable text, such as "1,2,3,". A dash stands for an array that
    // is absent or empty, while a missing score would leave a bare comma.
    const auto score = [](CISettings& s) {
        // The explicit std::string is required, because both return statements of the lambda must
        // deduce the same type.
        if (s.beginReadArray("offlineScore") == 0) return std::string("-");
        std::string out;
        for (int i = 0; i < 3; ++i) {
            s.setArrayIndex(i);
            out += utf8(s.getValue("score")) + ",";
        }
        s.endArray();
        return out;
    };
    // The last six fields are the texts a third store reads after both saves, with an empty text
    // for a key that is gone. Changes are merged key by key. A removal gives way if the other
    // store changed that key meanwhile, so "Cy" survives, whereas a change is written even if the
    // other store removed the key, so "Di" is there.
    const struct {
        const char* what;
        Edit first;   // the store destroyed first
        Edit second;  // the store destroyed last
        const char* difficulty;
        const char* username;
        const char* sound;
        const char* volume;
        const char* music;
        const char* scores;
    } cases[] = {
        {"different keys", [](CISettings& s) { s.setValue("difficulty", 2); },
         [](CISettings& s) { s.setValue("username", "Bo"); }, "2", "Bo", "true", "0.5", "", "1,2,3,"},
        {"the same key: the later save wins", [](CISettings& s) { s.setValue("difficulty", 2); },
         [](CISettings& s) { s.setValue("difficulty", 0); }, "0", "Ann", "true", "0.5", "", "1,2,3,"},
        {"a removal", [](CISettings& s) { s.remove("sound"); }, [](CISettings& s) { s.setValue("difficulty", 3); },
         "3", "Ann", "", "0.5", "", "1,2,3,"},
        {"a removal after the other changed the key", [](CISettings& s) { s.setValue("username", "Cy"); },
         [](CISettings& s) { s.remove("username"); }, "1", "Cy", "true", "0.5", "", "1,2,3,"},
        {"a change after the other removed the key", [](CISettings& s) { s.remove("username"); },
         [](CISettings& s) { s.setValue("username", "Di"); }, "1", "Di", "true", "0.5", "", "1,2,3,"},
        {"a cleared store", [](CISettings& s) { s.setValue("difficulty", 2); },
         [](CISettings& s) {
             // Clearing counts as removing the keys this store had loaded. "difficulty" still ends
             // as 2, because the first store changed it, while "sound", "volume" and the scores
             // were untouched there and disappear.
             s.clear();
             s.setValue("username", "Ed");
         },
         "2", "Ed", "", "", "", "-"},
        {"keys of one group",
         [](CISettings& s) {
             s.beginGroup("audio");
             s.setValue("volume", 0.25);
             s.endGroup();
         },
         [](CISettings& s) {
             s.beginGroup("audio");
             // The first store changes "volume" in the same group. Both edits must survive, so
             // groups are merged by their keys and not replaced as a whole.
             s.setValue("music", false);
             s.endGroup();
         },
         "1", "Ann", "true", "0.25", "false", "1,2,3,"},
        {"an array is one value",
         [](CISettings& s) {
             // Reopening an existing array for writing keeps its other elements: only the second
             // score changes, from 2 to 20. The other store never touched the array, so its save
             // must not bring the old scores back.
             s.beginWriteArray("offlineScore");
             s.setArrayIndex(1);
             s.setValue("score", 20);
             s.endArray();
         },
         [](CISettings& s) { s.setValue("difficulty", 2); }, "2", "Ann", "true", "0.5", "", "1,20,3,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // Resets the file to a known baseline, since the stores of the previous case saved
            // into the same directory.
            CISettings s("Tumblorix", "VarneboldStudios", "com");
            s.clear();
            s.setValue("difficulty", 1);
            s.setValue("username", "Ann");
            s.setValue("sound", true);
            s.beginGroup("audio");
            s.setValue("volume", 0.5);
            s.endGroup();
            s.beginWriteArray("offlineScore");
            for (int i = 0; i < 3; ++i) {
                s.setArrayIndex(i);
                s.setValue("score", i + 1);
            }
            s.endArray();
        }
        // Both stores are built before either edit, so they load the same baseline and neither
        // sees the other's change in memory.
        auto first = std::make_unique<CISettings>("Tumblorix", "VarneboldStudios", "com");
        auto second = std::make_unique<CISettings>("Tumblorix", "VarneboldStudios", "com");
        c.first(*first);
        c.second(*second);
        // Destruction is what saves, so the order of these two resets decides which store writes
        // last. Pointers are used to control that order.
        first.reset();
        second.reset();

        CISettings s("Tumblorix", "VarneboldStudios", "com");
        EXPECT_EQ(utf8(s.getValue("difficulty")), c.difficulty);
        EXPECT_EQ(utf8(s.getValue("username")), c.username);
        EXPECT_EQ(utf8(s.getValue("sound")), c.sound);
        s.beginGroup("audio");
        EXPECT_EQ(utf8(s.getValue("volume")), c.volume);
        EXPECT_EQ(utf8(s.getValue("music")), c.music);
        s.endGroup();
        EXPECT_EQ(score(s), c.scores);
    }
}

// A store that saves twice does not undo, with its second save, what another store
// saved in between.
TEST_F(SettingsStore, ASecondSaveKeepsWhatAnotherStoreSavedBetween) {
    auto a = std::make_unique<CISettings>("Tumblorix", "VarneboldStudios", "com");
    a->setValue("difficulty", 1);
    // From here on "difficulty" counts as saved and no longer as a pending change of this store.
    a->save();
    {
        CISettings b("Tumblorix", "VarneboldStudios", "com");
        b.setValue("difficulty", 2);
    }
    // This store still holds the old difficulty of 1 in memory. Its second save may write
    // "username" alone; writing its whole tree would put 1 back over the 2.
    a->setValue("username", "Ann");
    a.reset();
    CISettings s("Tumblorix", "VarneboldStudios", "com");
    EXPECT_EQ(utf8(s.getValue("difficulty")), "2");
    EXPECT_EQ(utf8(s.getValue("username")), "Ann");
}

}  // namespace
