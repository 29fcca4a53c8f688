// core::String storage: one, four or eight bytes a character chosen by the text, the Char
// array shown by get()/asUnicode() made on demand, characters read without owning them,
// and the same observable text whatever the storage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ciString.h"
#include "engineText.h"
#include "testSupport.h"

using core::String;
using testsupport::utf8;

namespace {

const unsigned long kBig = 0x100000000ul + 0x41;  // needs all eight bytes of a Char

std::vector<unsigned long> points(const String& s) {
    std::vector<unsigned long> out;
    for (int i = 0; i < s.getLength(); ++i) out.push_back(s.charAt(i).value);
    return out;
}

}  // namespace

TEST(StringStorage, WidthFollowsTheWidestCharacter) {
    struct Case { const char* utf8; int width; };
    const Case cases[] = {
        {"", 1},
        {"plain", 1},
        {"Gr\xC3\xBC\xC3\x9F\x65 \xC3\xBF", 1},          // Latin-1 only
        {"\xD0\x9F\xD1\x80\xD0\xB8", 4},                 // Привет
        {"\xF0\x9F\x98\x80", 4},                         // U+1F600
        {"ascii then \xE2\x82\xAC", 4},
    };
    for (const Case& c : cases) {
        const String s(c.utf8);
        EXPECT_EQ(s.unitWidth(), c.width) << c.utf8;
        EXPECT_EQ(utf8(s), c.utf8);
    }
    EXPECT_EQ(String().unitWidth(), 0);
    // Units that decode to nothing or to Latin-1 leave one byte a character.
    EXPECT_EQ(String("\xD4\xDC+", 3, String::UTF16LE).unitWidth(), 1);
    EXPECT_EQ(String("\xE9\x00\x00\x00\x41\x00\x00\x01", 8, String::UTF32LE).unitWidth(), 4);
    EXPECT_EQ(String("\xE9\x00\x00\x00", 4, String::UTF32LE).unitWidth(), 1);

    // Growing past a width widens; the text stays what it was.
    String s("ab\xC3\xA9");
    s.append(String::Char(0x20ACul));
    EXPECT_EQ(s.unitWidth(), 4);
    s.append(String::Char(kBig));
    EXPECT_EQ(s.unitWidth(), 8);
    EXPECT_EQ(points(s), (std::vector<unsigned long>{'a', 'b', 0xE9, 0x20AC, kBig}));
    String t("xy");
    t.insert(1, String("\xE6\x97\xA5"));
    EXPECT_EQ(utf8(t), "x\xE6\x97\xA5y");
    EXPECT_EQ(t.unitWidth(), 4);

    // Copies of eight-byte storage whose characters fit take the fewest bytes.
    String exposed("abc");
    exposed.asUnicode();
    EXPECT_EQ(exposed.unitWidth(), 8);
    EXPECT_EQ(String(exposed).unitWidth(), 1);
}

TEST(StringStorage, SameTextComparesEqualAcrossWidths) {
    String narrow("caf\xC3\xA9");
    String wide("caf\xC3\xA9\xE2\x82\xAC");
    wide.removeLast();                               // four bytes a unit, Latin-1 text
    String chars("caf\xC3\xA9");
    chars.asUnicode();                               // eight bytes a unit
    ASSERT_EQ(wide.unitWidth(), 4);
    ASSERT_EQ(chars.unitWidth(), 8);
    const String* all[] = {&narrow, &wide, &chars};
    for (const String* a : all)
        for (const String* b : all) {
            EXPECT_TRUE(a->compare(*b));
            EXPECT_TRUE(*a == *b);
            EXPECT_FALSE(*a < *b);
            EXPECT_TRUE(a->startsWith(*b));
            EXPECT_EQ(a->indexOf(*b), 0);
        }
    EXPECT_TRUE(wide.compare("caf\xC3\xA9"));
    EXPECT_EQ(wide.indexOf('\xE9'), 3);
    EXPECT_EQ(utf8(String("a-caf\xC3\xA9-b").replaced(wide, chars)), "a-caf\xC3\xA9-b");
    EXPECT_STREQ(wide.asChar(), "caf\xE9");
}

TEST(StringStorage, WritesThroughGetAreSeenEverywhere) {
    String s("hello");
    s.get(0)->value = 'J';
    s.asUnicode()[4].value = 0x20AC;
    EXPECT_EQ(utf8(s), "Jell\xE2\x82\xAC");
    EXPECT_EQ(std::string(s.asChar()), "Jell\xAC");
    s.get(1)->value = 'E';                           // after asChar: it is written again
    EXPECT_EQ(std::string(s.asChar()), "JEll\xAC");
    EXPECT_TRUE(s.compare("JEll\xE2\x82\xAC"));

    // A const String shows a Char array of its own, zero past the text, kept until a change.
    const String c("abc");
    const String::Char* a = c.asUnicode();
    EXPECT_EQ(a, c.asUnicode());
    EXPECT_EQ(a[3].value, 0u);
    EXPECT_EQ(c.get(1), a + 1);
    EXPECT_EQ(c.get(9), a + 3);
}

TEST(StringStorage, BorrowedCharactersAreCopiedOnChangeCopyAndMove) {
    const unsigned char bytes[] = {'n', 'a', 'm', 'e', 0};
    const uint32_t wide[] = {0x65E5, 0x672C, 0};
    String b;
    b.setBorrowed(bytes, 4, 1);
    EXPECT_EQ(b.rawUnits(), (const void*)bytes);
    EXPECT_EQ(utf8(b), "name");
    EXPECT_STREQ(b.asChar(), "name");

    String copy(b);
    String moved(std::move(b));
    EXPECT_NE(copy.rawUnits(), (const void*)bytes);
    EXPECT_NE(moved.rawUnits(), (const void*)bytes);
    EXPECT_EQ(utf8(moved), "name");

    String assigned;
    String source;
    source.setBorrowed(wide, 2, 4);
    assigned = std::move(source);
    EXPECT_NE(assigned.rawUnits(), (const void*)wide);
    EXPECT_EQ(utf8(assigned), "\xE6\x97\xA5\xE6\x9C\xAC");

    String edited;
    edited.setBorrowed(bytes, 4, 1);
    edited.append('s');
    edited.toUpperCase();
    EXPECT_EQ(utf8(edited), "NAMES");
    EXPECT_EQ(std::string((const char*)bytes), "name");  // the owner's characters untouched
    String viaGet;
    viaGet.setBorrowed(bytes, 4, 1);
    viaGet.get(0)->value = 'g';
    EXPECT_EQ(utf8(viaGet), "game");
    EXPECT_EQ(std::string((const char*)bytes), "name");

    String none;
    none.setBorrowed(nullptr, 3, 1);
    EXPECT_TRUE(none.compare((String*)nullptr));
}

TEST(StringStorage, OwnTextAsInput) {
    // Bytes, characters or Strings taken from the String itself while it changes.
    String a("abc\xC3\xA9");
    a.append(a.asChar(), String::SINGLEBYTE);
    EXPECT_EQ(std::string(a.asChar()), "abc\xE9" "abc\xE9");
    String w("\xE2\x82\xAC" "x");
    const String& cw = w;
    w.append(cw.asUnicode(), 2);
    EXPECT_EQ(utf8(w), "\xE2\x82\xAC" "x\xE2\x82\xAC" "x");
    w.append(w);
    EXPECT_EQ(w.getLength(), 8);
    w.insert(1, w);
    EXPECT_EQ(w.getLength(), 16);
    String s("0123456789");
    s.set(s.asChar() + 5, 3);
    EXPECT_EQ(utf8(s), "567");
}

TEST(StringStorage, ConstructingAndAppendingDecodeAlike) {
    // Broken UTF-8 in short and long texts: the decoder of a new String (one pass) and the
    // one that appends agree on every input.
    const std::string broken[] = {
        "\x80", "\xBF" "a", "\xC3", "\xC3\xA9", "\xC0\xAF", "\xE2\x82", "\xE2\x82\xAC", "\xE2" "ab",
        "\xF0\x9F\x98", "\xF0\x9F\x98\x80", "\xF8\x88\x80\x80", "\xFF\xFF\xFF\xFF", "\xED\xA0\x80",
        "a\xC3\xA9\xD0\x9F", std::string("nul\0inside", 10),
    };
    const std::string longAscii(70, 'x');
    for (const std::string& b : broken)
        for (const std::string& text : {b, longAscii + b, b + longAscii, longAscii + b + longAscii}) {
            const String made(text.data(), (int)text.size());
            String appended("x");
            appended.append(text.data(), (int)text.size());
            ASSERT_EQ(appended.getLength(), made.getLength() + 1) << text;
            for (int i = 0; i < made.getLength(); ++i)
                EXPECT_EQ(made.charAt(i).value, appended.charAt(i + 1).value) << text << " at " << i;
            EXPECT_EQ(made.asUnicode()[made.getLength()].value, 0u);
        }
}

// Appending a String, with and without room left, at each width, onto itself and onto
// copies: the text doubles, the zero follows it, and a Char array shown before is renewed.
// `self` never shows a Char array (the plain path), `other` shows one every round.
TEST(StringStorage, AppendingAStringAtEveryWidth) {
    std::vector<String> samples = {String("ab"), String("Gr\xC3\xBC\xC3\x9F"), String("\xE6\x97\xA5\xF0\x9F\x98\x80")};
    String big("x");
    big.append(String::Char(kBig));
    samples.push_back(big);
    for (const String& sample : samples) {
        String self(sample);
        String other(sample);
        std::vector<unsigned long> expected = points(sample);
        for (int round = 0; round < 6; ++round) {
            const String& shown = other;
            ASSERT_NE(shown.asUnicode(), nullptr);  // a Char array made now, for the old text
            self.append(self);
            const String piece(other);
            other.append(piece);
            std::vector<unsigned long> twice = expected;
            twice.insert(twice.end(), expected.begin(), expected.end());
            expected = twice;
            ASSERT_EQ(points(self), expected) << "round " << round;
            ASSERT_EQ(points(other), expected) << "round " << round;
            const unsigned char* end = (const unsigned char*)self.rawUnits() + (size_t)self.getLength() * self.unitWidth();
            EXPECT_EQ(std::vector<unsigned char>(end, end + self.unitWidth()),
                      std::vector<unsigned char>((size_t)self.unitWidth(), 0));
            EXPECT_EQ(shown.asUnicode()[other.getLength()].value, 0u);
            EXPECT_EQ(shown.asUnicode()[other.getLength() - 1].value, expected.back());
        }
        EXPECT_EQ(self.unitWidth(), sample.unitWidth());
    }
    // Borrowed characters become the String's own on the first append.
    static const unsigned char kept[] = "kept";
    String borrowed;
    borrowed.setBorrowed(kept, 4, 1);
    borrowed.append(String("!"));
    EXPECT_EQ(utf8(borrowed), "kept!");
    EXPECT_NE(borrowed.rawUnits(), (const void*)kept);
}
