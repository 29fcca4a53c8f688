// core::String: the two empty states, editing, search, shaping, the cursor walk,
// scan, format and whole-file load/save.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "ciString.h"
#include "testSupport.h"
#include "engineText.h"

using core::CIArray;
using core::String;

using testsupport::utf8;

namespace {

// Turns a list into plain UTF-8 strings, so a whole result compares with one EXPECT_EQ, order and
// count included.
std::vector<std::string> u8s(const CIArray<String>& list) {
    std::vector<std::string> out;
    for (const String& s : list) out.push_back(utf8(s));
    return out;
}

// getLength() and isEmpty() answer alike for both empty states, so the tests read the state from
// the pointer: null means no buffer.
bool hasBuffer(const String& s) { return s.asUnicode() != nullptr; }

// Every slot from the length up to `capacity` holds zero. The capacity is what the growth
// rule gives (twice the new length) or length + 1 after the content was replaced; a
// smaller array shows under AddressSanitizer.
void expectZeroUpTo(const String& s, int capacity) {
    // A failed ASSERT leaves this helper but not the test that called it. It is needed here
    // because the loop below reads through the pointer.
    ASSERT_TRUE(hasBuffer(s));
    // The loop starts at the length itself, so the terminating zero is checked too; `capacity` is
    // the slot count and is not read.
    for (int k = s.getLength(); k < capacity; ++k) EXPECT_EQ(s.asUnicode()[k].value, 0u) << "slot " << k;
}

}  // namespace

TEST(StringStates, NoBufferAndEmptyDifferOnlyInCompare) {
    String none;
    String empty("");
    String nullBytes((const char*)nullptr);
    EXPECT_EQ(none.getLength(), 0);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(hasBuffer(none));
    EXPECT_FALSE(hasBuffer(nullBytes));
    EXPECT_TRUE(hasBuffer(empty));

    // The casts choose between the pointer overloads of compare(), since a plain nullptr would fit
    // more than one. A null argument equals just the buffer-less String.
    EXPECT_TRUE(none.compare((String*)nullptr));
    EXPECT_FALSE(empty.compare((String*)nullptr));
    EXPECT_TRUE(empty.compare(""));
    EXPECT_FALSE(none.compare(""));
    EXPECT_TRUE(none.compare((const char*)nullptr));
    EXPECT_FALSE(empty.compare((const char*)nullptr));
    // compare() is not symmetric: the String it is called on decides. One with an empty buffer
    // accepts a buffer-less argument as equal, while a buffer-less one rejects an argument that
    // has a buffer.
    EXPECT_TRUE(empty.compare(&none));
    EXPECT_FALSE(none.compare(&empty));
    // Even without a buffer asChar() gives a readable empty C string, not null.
    EXPECT_STREQ(none.asChar(), "");

    // Copies keep the state; set() from a buffer-less String gives a buffer.
    EXPECT_FALSE(hasBuffer(String(none)));
    EXPECT_TRUE(hasBuffer(String(empty)));
    String s("abc");
    s.set(none);
    EXPECT_TRUE(hasBuffer(s));
    EXPECT_TRUE(s.isEmpty());
    // clear() drops the buffer altogether, whereas the set() above left an empty one behind.
    s.clear();
    EXPECT_FALSE(hasBuffer(s));
    // Assigning a buffer-less String gives "", whether copied or moved.
    String copied("x"), moved("y");
    copied = none;
    moved = String();
    // compare("") is the stricter check here: it is false for a buffer-less String, so passing
    // proves that assignment made a buffer. Copy construction, by contrast, kept the missing
    // buffer as it was.
    EXPECT_TRUE(copied.compare(""));
    EXPECT_TRUE(moved.compare(""));
    String taken(std::move(copied));
    EXPECT_TRUE(taken.compare(""));
    // Null pointers change nothing.
    String keep("x");
    keep.set((String*)nullptr);
    keep.set((const char*)nullptr);
    keep.append((const char*)nullptr);
    EXPECT_EQ(utf8(keep), "x");
}

TEST(StringEdit, AppendInsertRemove) {
    String s;
    s.append("ab");
    EXPECT_TRUE(s.compare("ab"));
    s.append('\xE9');  // unsigned byte value
    // Where char is signed, '\xE9' is -23. Widening it without first going through unsigned char
    // would give a huge value in place of 0xE9.
    EXPECT_EQ(s.charAt(2).value, 0xE9u);
    s.append(String::Char(0x1F600ul));
    EXPECT_EQ(utf8(s), "ab\xC3\xA9\xF0\x9F\x98\x80");
    s << -42;
    // Indexes count code points: a, b, U+00E9 and U+1F600 fill slots 0 to 3 although they take 8
    // bytes in UTF-8, so the number written by << starts at 4.
    EXPECT_EQ(utf8(s.substr(4)), "-42");

    struct Case { const char* text; int a; int b; const char* expected; };
    // The range form of remove() includes both ends, so 1..1 takes out one character. An end past
    // the text is cut back to it, but a negative start, a start past the end or an end before the
    // start leaves the text alone.
    const Case removes[] = {
        {"abc", 1, 1, "ac"}, {"abc", 1, 99, "a"}, {"abc", 2, 1, "abc"},
        {"abc", -1, 1, "abc"}, {"abc", 0, 2, ""}, {"abc", 5, 9, "abc"},
    };
    for (const Case& c : removes) {
        String t(c.text);
        t.remove(c.a, c.b);
        EXPECT_EQ(utf8(t), c.expected) << c.text << " " << c.a << ".." << c.b;
    }
    String one("abc");
    // The one-index form clamps where the range form ignores: -3 removes the first character, and
    // 7 on the remaining "bc" removes the last.
    one.remove(-3);
    EXPECT_EQ(utf8(one), "bc");
    one.remove(7);
    EXPECT_EQ(utf8(one), "b");
    String empty("");
    // Removing from an empty text does nothing and keeps its state: the String with a buffer still
    // equals "", and the one without still has none.
    empty.remove(0);
    empty.remove(0, 3);
    empty.removeLast();
    EXPECT_TRUE(empty.compare(""));
    String none;
    none.remove(0);
    EXPECT_FALSE(hasBuffer(none));

    String ins("ace");
    // Positions outside the text are clamped to its ends. "ace" becomes "abce", then ">abce", then
    // ">abce<"; 'd' goes in before the e at index 4, and '!' lands at the end.
    ins.insert(1, String("b"));
    ins.insert(-4, String(">"));
    ins.insert(99, String("<"));
    ins.insert(4, 'd');
    ins.insert(99, '!');
    EXPECT_EQ(utf8(ins), ">abcde<!");
    // Source and target are the same object, so making room must not disturb the characters still
    // to be copied. The 8 characters go in after ">a" and give 16.
    ins.insert(2, ins);  // its own text
    EXPECT_EQ(utf8(ins), ">a>abcde<!bcde<!");

    // Growth keeps the zero after the last character.
    String grow;
    for (int i = 0; i < 1000; ++i) grow.append((char)('a' + i % 26));
    EXPECT_EQ(grow.getLength(), 1000);
    EXPECT_EQ(grow.asUnicode()[1000].value, 0u);
    // Appending a String to itself may replace the array it is reading from. The check at index
    // 1999 looks at the last copied character, which is the one from index 999, an 'l' because 999
    // % 26 is 11.
    grow.append(grow);
    EXPECT_EQ(grow.getLength(), 2000);
    EXPECT_EQ(grow.get(1999)->value, (unsigned long)('a' + 999 % 26));

    EXPECT_EQ(utf8("x" + String("y") + "z"), "xyz");
}

TEST(StringStorage, SlotsPastTheLengthStayZero) {
    String s("abc");
    expectZeroUpTo(s, 4);
    s.append("defgh");  // 8 characters need 9 slots: capacity 16
    expectZeroUpTo(s, 16);
    // The ninth character and its zero still fit in 16 slots, so the array stays. The two removals
    // then leave "fgh", and the slots they free, 3 to 8, have to read zero again.
    s.append(String::Char(0x1F600ul));
    s.removeLast();
    s.remove(0, 4);
    EXPECT_EQ(utf8(s), "fgh");
    expectZeroUpTo(s, 16);

    // Room made for units the decoder then drops is left zero (bound 5, 2 decoded).
    String u("ab");
    // Five 16-bit units: the lone low surrogate DC00, x, the lone high surrogate D800, and the
    // pair D83D DE00 for U+1F600. The explicit length of 10 is needed because the literal contains
    // zero bytes.
    const std::string units("\x00\xDC" "x\x00" "\x00\xD8" "\x3D\xD8\x00\xDE", 10);
    u.append(units.data(), (int)units.size(), String::UTF16LE);
    EXPECT_EQ(utf8(u), "abx\xF0\x9F\x98\x80");
    // Room is made for the bound, not for what was decoded: 2 characters plus 5 possible ones make
    // 7, and twice that is 14. The length ends at 4, so slots 4 to 13 must be zero.
    expectZeroUpTo(u, 14);
    // The first 4 bytes are DC00 and x. The bound of 2 characters gives 3 slots, of which one is
    // used.
    String replaced(units.data(), 4, String::UTF16LE);
    EXPECT_EQ(utf8(replaced), "x");
    expectZeroUpTo(replaced, 3);

    // Content taken from its own characters.
    String own("hello world");
    // The source pointer lies inside the array being replaced, so the five characters must be
    // copied out before that array is freed or overwritten.
    own.set(own.get(6), 5);
    EXPECT_EQ(utf8(own), "world");
    expectZeroUpTo(own, 6);
    // The same holds for append(): the source is the String's own array, which has 6 slots and
    // must grow for 10 characters, to 20.
    own.append(own.asUnicode(), own.getLength());
    EXPECT_EQ(utf8(own), "worldworld");
    expectZeroUpTo(own, 20);

    // A caller-made array (array new) is taken over, grown and freed.
    String::Char* mem = new String::Char[3];
    mem[0] = String::Char('o');
    mem[1] = String::Char('k');
    String taken;
    // setMem() takes ownership, so the test must not delete mem. A length of 2 in an array of 3
    // leaves one slot for the terminating zero.
    taken.setMem(mem, 2);
    // Three characters need 4 slots, one more than mem has, so the text moves to a new array of 6,
    // twice the new length.
    taken.append('!');
    EXPECT_EQ(utf8(taken), "ok!");
    expectZeroUpTo(taken, 6);
}

TEST(StringAccess, OutOfRangeIndexGivesZeroUnit) {
    String s("ab");
    EXPECT_EQ(s.get(1)->value, (unsigned long)'b');
    // get() returns a pointer that can be read for an index outside the text as well, so callers
    // may dereference without a null check. Index 2 is the terminating zero itself.
    EXPECT_EQ(s.get(2)->value, 0u);
    EXPECT_EQ(s.get(-1)->value, 0u);
    EXPECT_EQ(s.get(100000)->value, 0u);
    EXPECT_EQ(String().get(0)->value, 0u);

    // charAt gives the character by value, and 0 wherever get has no character of the
    // text: before it, at the terminating zero, past it, and without a buffer.
    const String wide("a\xD0\x9F\xF0\x9F\x98\x80");  // a, U+041F, U+1F600
    const unsigned long expected[] = {'a', 0x41Ful, 0x1F600ul};
    for (int i = 0; i < wide.getLength(); ++i) {
        EXPECT_EQ(wide.charAt(i).value, expected[i]) << i;
        EXPECT_EQ(wide.charAt(i).value, wide.get(i)->value) << i;
    }
    struct Outside { const String text; int index; };
    // INT_MAX and INT_MIN are there for the range check: arithmetic on the index, such as adding 1
    // before comparing, would overflow.
    const Outside outside[] = {{wide, -1}, {wide, 3}, {wide, INT_MAX}, {wide, INT_MIN},
                               {String(""), 0}, {String(), 0}, {String(), -1}};
    for (const Outside& o : outside) EXPECT_EQ(o.text.charAt(o.index).value, 0u) << o.index;
    String edited("abc");
    edited.removeLast();  // the released slot reads as outside, not as the old 'c'
    EXPECT_EQ(edited.charAt(2).value, 0u);

    // A character against a char compares the low byte; against other integers, the value.
    String::Char c(0x141ul);
    EXPECT_TRUE(c == 'A');
    EXPECT_TRUE('A' == c);
    EXPECT_FALSE(c == 0x41);
    EXPECT_TRUE(c == 0x141);
    EXPECT_TRUE(c != String::Char('A'));
    EXPECT_EQ((char)c, 'A');
    EXPECT_EQ(String::Char('\xE9').value, 0xE9u);
}

TEST(StringAccess, AsCharReusesItsArrayAndKeepsLowBytes) {
    String s("\xD0\x9F" "ab");  // U+041F
    const char* first = s.asChar();
    EXPECT_EQ(std::string(first), std::string("\x1F" "ab"));
    // With the text unchanged, a second call returns the same address, so the first pointer is
    // still good.
    EXPECT_EQ(s.asChar(), first);
    String copy;
    copy.set(s.asChar(), String::SINGLEBYTE);  // decoding its own one-byte copy
    // This pointer belongs to `copy` itself, so its bytes must be read before the array behind it
    // is released. The bytes 1F, a and b are below 0x80 and give three characters again.
    copy.set(copy.asChar());
    EXPECT_EQ(copy.getLength(), 3);
}

TEST(StringSearch, ContainsIndexOfByFullCodePoint) {
    // The literal is split because a hex escape swallows following hex digits, and b is one.
    // Indexes run from 0 for the first a to 5 for the last b.
    String s("a\xC5\x81" "bcab");  // a U+0141 b c a b
    struct Case { const char* needle; int from; int expected; };
    // A start below 0 counts as 0 and a start past the end finds nothing. "ab" is found at 4 and
    // not at 0, because U+0141 stands between the first a and b.
    const Case finds[] = {
        {"ab", 0, 4}, {"b", 3, 5}, {"cab", 0, 3}, {"x", 0, -1},
        {"ab", 5, -1}, {"b", 99, -1}, {"a", -3, 0}, {"bcabx", 0, -1},
    };
    for (const Case& c : finds) EXPECT_EQ(s.indexOf(String(c.needle), c.from), c.expected) << c.needle;

    EXPECT_EQ(s.indexOf('A'), -1);  // U+0141 has low byte 'A'
    EXPECT_FALSE(s.contains('A'));
    EXPECT_EQ(s.indexOf('b'), 2);
    EXPECT_EQ(s.indexOf('b', 3), 5);
    EXPECT_EQ(s.indexOf('b', 99), -1);
    EXPECT_EQ(s.rightIndexOf('a'), 4);
    EXPECT_EQ(s.rightIndexOf('a', 2), 0);
    EXPECT_EQ(s.rightIndexOf('q'), -1);
    // A negative second argument searches from the last character. The two int limits check that
    // the start position is worked out without overflow.
    EXPECT_EQ(s.rightIndexOf('b', -5), 5);
    EXPECT_EQ(s.rightIndexOf('b', INT_MIN), 5);
    EXPECT_EQ(s.rightIndexOf('b', INT_MAX), -1);
    EXPECT_EQ(String().indexOf('a'), -1);

    EXPECT_TRUE(s.contains("\xC5\x81" "b"));
    EXPECT_TRUE(s.contains(""));
    // An empty needle is found in a text that has characters but not in an empty one;
    // startsWith("") above is true for the same non-empty text.
    EXPECT_FALSE(String("").contains(""));
    EXPECT_FALSE(s.contains((const char*)nullptr));
    EXPECT_TRUE(s.startsWith("a\xC5\x81"));
    EXPECT_TRUE(s.startsWith(""));
    EXPECT_FALSE(String("a").startsWith("ab"));
}

TEST(StringCompare, OperatorsOrderByCodePoint) {
    EXPECT_TRUE(String("abc") == String("abc"));
    // operator== treats the two empty states as equal, unlike compare(), which is false when a
    // buffer-less String is compared with "".
    EXPECT_TRUE(String() == String(""));
    EXPECT_TRUE(String("ab") < String("abc"));
    EXPECT_TRUE(String("\xC5\x81") > String("z"));  // U+0141 above 'z', though its low byte is 'A'
    EXPECT_FALSE(String("abc").compare("abd"));
    EXPECT_FALSE(String("abc").compare("ab"));
    EXPECT_TRUE(String("\xE2\x82\xAC").compare("\xE2\x82\xAC"));
    CIArray<String> list{String("pear"), String("apple"), String("fig")};
    list.sort(core::CIArraySortAscending, core::CISortQuicksort);
    EXPECT_EQ(u8s(list), (std::vector<std::string>{"apple", "fig", "pear"}));
}

TEST(StringShape, SubstrTrimTokenizePad) {
    struct Sub { const char* text; int a; int b; const char* expected; };
    // Both ends are included, and an end of -1 means the rest of the text. Unlike in remove(), a
    // start outside the text is clamped, so -5..1 gives "ab" and 9..9 gives the last character;
    // 2..0 still gives "c".
    const Sub subs[] = {
        {"abc", 1, -1, "bc"}, {"abc", 2, 0, "c"}, {"abc", -5, 1, "ab"},
        {"abc", 9, 9, "c"}, {"abc", 0, 99, "abc"}, {"", 0, 3, ""},
    };
    for (const Sub& c : subs) EXPECT_EQ(utf8(String(c.text).substr(c.a, c.b)), c.expected) << c.text;
    EXPECT_FALSE(hasBuffer(String().substr(0, 2)));

    struct Trim { const char* text; const char* expected; };
    // Control characters such as 0x01 and 0x0F are trimmed along with blanks. The last three rows
    // need the whole code point tested: by its low byte, U+3002 would pass for a control character
    // and be lost.
    const Trim trims[] = {
        {" ab \n", "ab"}, {" ", ""}, {"   ", ""}, {"Men\xC3\xBC", "Men\xC3\xBC"},
        {"\t\x01x\x0f", "x"},
        {"\xE4\xB8\x80", "\xE4\xB8\x80"},                // U+4E00 (low byte 0)
        {"\xE3\x80\x82 ", "\xE3\x80\x82"},               // U+3002 (low byte 2)
        {" \xE3\x80\x8C" "a", "\xE3\x80\x8C" "a"},       // U+300C (low byte 0x0C)
    };
    for (const Trim& c : trims) EXPECT_EQ(utf8(String(c.text).trimmed()), c.expected) << c.text;
    // trimmed() makes a buffer even from a buffer-less String, whereas substr() and reversed()
    // keep the missing buffer.
    EXPECT_TRUE(hasBuffer(String().trimmed()));
    String t("  x ");
    t.trim();
    EXPECT_EQ(utf8(t), "x");

    struct Tok { const char* text; std::vector<std::string> pieces; };
    // Empty pieces are dropped, so doubled, leading and trailing commas leave no entry, and ",,,"
    // gives an empty list.
    const Tok toks[] = {
        {"a,,b,", {"a", "b"}}, {",a", {"a"}}, {"", {}}, {"abc", {"abc"}}, {",,,", {}},
        {"x\xC4\xAC" "y", {"x\xC4\xAC" "y"}},  // U+012C has low byte ','
    };
    for (const Tok& c : toks) EXPECT_EQ(u8s(String(c.text).tokenize(',')), c.pieces) << c.text;

    // The width counts characters, not bytes. getWithLeading() pads on the left and cuts a longer
    // text to its last characters, 12345 to 345; getWithSpaces() pads on the right and does not
    // cut.
    EXPECT_EQ(utf8(String("7").getWithLeading(3, '0')), "007");
    EXPECT_EQ(utf8(String("12345").getWithLeading(3, '0')), "345");
    EXPECT_EQ(utf8(String("\xE4\xB8\x80").getWithLeading(2, ' ')), " \xE4\xB8\x80");
    EXPECT_EQ(utf8(String("ab").getWithSpaces(4)), "ab  ");
    EXPECT_EQ(utf8(String("abcdef").getWithSpaces(4)), "abcdef");
    EXPECT_EQ(utf8(String("a\xC3\xA9z").reversed()), "z\xC3\xA9" "a");
    EXPECT_FALSE(hasBuffer(String().reversed()));
}

TEST(StringShape, CaseMappingTouchesAsciiLettersOnly) {
    // U+3041 has low byte 'A', U+0161 has low byte 'a'.
    String s("Ab\xE3\x81\x81\xC5\xA1z[`@{");
    EXPECT_EQ(utf8(s.lowerCase()), "ab\xE3\x81\x81\xC5\xA1z[`@{");
    EXPECT_EQ(utf8(s.upperCase()), "AB\xE3\x81\x81\xC5\xA1Z[`@{");
    s.toUpperCase();
    EXPECT_EQ(utf8(s), "AB\xE3\x81\x81\xC5\xA1Z[`@{");
    struct Bool { const char* text; bool expected; };
    // The word is matched without regard to case, but blanks are not trimmed first, so " true" is
    // false.
    const Bool bools[] = {{"true", true}, {"TRUE", true}, {"1", true}, {"yes", false}, {"", false}, {" true", false}};
    for (const Bool& c : bools) EXPECT_EQ(String(c.text).toBool(), c.expected) << c.text;
}

TEST(StringShape, ReplaceDoesNotRescanItsOutput) {
    struct Case { const char* text; const char* search; const char* repl; const char* expected; };
    // Matches are taken from the left and the search goes on behind each one. "aab" with ab
    // replaced by b gives "ab", which is not searched again, and "aaa" gives "ba". An empty search
    // text changes nothing.
    const Case cases[] = {
        {"banana", "a", "aa", "baanaanaa"}, {"aab", "ab", "b", "ab"}, {"abc", "", "x", "abc"},
        {"abc", "abc", "", ""}, {"xyx", "x", "\xE2\x82\xAC", "\xE2\x82\xAC" "y\xE2\x82\xAC"},
        {"aaa", "aa", "b", "ba"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8(String(c.text).replaced(c.search, c.repl)), c.expected) << c.text;
        String s(c.text);
        s.replace(c.search, c.repl);
        EXPECT_EQ(utf8(s), c.expected);
    }
}

TEST(StringCursor, WordsAndLines) {
    struct Words { const char* text; bool keepBlanks; std::vector<std::string> words; };
    // A tab or newline separates words just as a space does. With keepBlanks set, a run of blanks
    // comes back as a word of its own.
    const Words words[] = {
        {"one two  three", false, {"one", "two", "three"}},
        {"  lead\ttab\nnl", false, {"lead", "tab", "nl"}},
        {"a  b", true, {"a", "  ", "b"}},
        {"x", false, {"x"}},
        {"", false, {}},
    };
    for (const Words& c : words) {
        String s(c.text);
        EXPECT_EQ(u8s(s.getWordArray(c.keepBlanks)), c.words) << c.text;
        EXPECT_TRUE(s.getWordArray(c.keepBlanks).empty());  // walk done until reset
    }
    EXPECT_TRUE(String().getWordArray().empty());

    struct Lines { const char* text; std::vector<std::string> lines; };
    // Line ends in a row act as one break, so the empty line between first and third is skipped,
    // and CR LF leaves no CR behind. A text of nothing but line ends gives one empty line.
    const Lines lines[] = {
        {"a\nb\r\nc", {"a", "b", "c"}},
        {"first\n\nthird", {"first", "third"}},
        {"x", {"x"}},
        {"ab\n", {"ab"}},
        {"\n\n", {""}},
        {"", {}},
    };
    for (const Lines& c : lines) {
        String s(c.text);
        std::vector<std::string> got;
        String line;
        while (s.getNextLine(line)) got.push_back(utf8(line));
        EXPECT_EQ(got, c.lines) << c.text;
    }

    // A changed String walks again after resetCursor.
    String s("a b");
    EXPECT_EQ(utf8(s.getNextWord()), "a");
    s.append(" c");
    s.resetCursor();
    EXPECT_EQ(u8s(s.getWordArray()), (std::vector<std::string>{"a", "b", "c"}));
    // Words and lines share one cursor: getWordArray() ran it to the end, so getNextLine() has
    // nothing left either. The missing buffer marks the end of the walk.
    EXPECT_FALSE(hasBuffer(s.getNextWord()));
    EXPECT_FALSE(hasBuffer(s.getNextLine()));
}

TEST(StringScan, ReadsTypedValues) {
    int i = 0, h = 0, o = 0;
    float f = 0;
    char c = 0;
    String word, quoted;
    // The targets are passed as pointers, and %s takes a String, not a char array. It reads up to
    // a blank, or up to the closing quote when the token starts with one.
    EXPECT_TRUE(String("  12 -2.5 ff 17 q word \"two words\"")
                    .scan("%d %f %x %o %c %s %s", &i, &f, &h, &o, &c, &word, &quoted));
    EXPECT_EQ(i, 12);
    EXPECT_FLOAT_EQ(f, -2.5f);
    EXPECT_EQ(h, 255);
    EXPECT_EQ(o, 15);
    EXPECT_EQ(c, 'q');
    EXPECT_EQ(utf8(word), "word");
    EXPECT_EQ(utf8(quoted), "two words");

    int x = 0, y = 0;
    EXPECT_FALSE(String("size=3,4").scan("size=%d,%d", &x, &y));  // "3,4" is one token
    // Blanks in the text before a literal character are skipped even though the format has none,
    // and they are what ends the number tokens here.
    EXPECT_TRUE(String("size = 3 , 4").scan("size=%d,%d", &x, &y));
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
    EXPECT_FALSE(String("v 1").scan("w %d", &x));
    EXPECT_FALSE(String("abc").scan("%d", &x));
    // x held 3 from the scan above, so a scan that fails can still overwrite its targets.
    EXPECT_EQ(x, 0);
    EXPECT_FALSE(String("").scan("%d", &x));  // nothing to read is a failure
    EXPECT_FALSE(String("5").scan("%q", &x));
    EXPECT_FALSE(String("5 6").scan("%d %", &x));  // a '%' without its letter
    String open;
    EXPECT_TRUE(String("\"unterminated").scan("%s", &open));
    EXPECT_EQ(utf8(open), "unterminated");
}

TEST(StringFormat, NeverTruncatesAndKeepsUtf8) {
    EXPECT_EQ(utf8(String::format(64, "%d-%s-%.2f", 7, "x", 1.5)), "7-x-1.50");
    std::string longArg(5000, 'z');
    String big = String::format(8, "<%s>", longArg.c_str());  // size is only a hint
    // 5000 characters plus the two angle brackets, far beyond the hint of 8.
    EXPECT_EQ(big.getLength(), 5002);
    EXPECT_EQ(utf8(String::format(16, String("\xE2\x82\xAC%s"), "\xC3\xA9")), "\xE2\x82\xAC\xC3\xA9");
}

TEST(StringFile, SaveAndLoadRoundTripAsUtf8) {
    testsupport::TempDir dir;
    String text("Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80\n");
    ASSERT_TRUE(text.saveToFile(dir.file("t.txt").c_str()));
    // The file holds exactly the UTF-8 bytes of the text, with no byte order mark or terminating
    // zero.
    EXPECT_EQ(testsupport::readFile(dir.file("t.txt")), utf8(text));
    String back = String::loadFromFile(dir.file("t.txt").c_str());
    EXPECT_TRUE(back.compare(text));

    ASSERT_TRUE(testsupport::writeFile(dir.file("w.txt"), std::string("a\0\xAC\x20", 4)));
    EXPECT_EQ(utf8(String::loadFromFile(dir.file("w.txt").c_str(), String::UTF16LE)), "a\xE2\x82\xAC");

    String missing = String::loadFromFile(dir.file("none.txt").c_str());
    // A file that cannot be opened gives "" with a buffer, the same result as an empty text, so
    // the return value alone does not tell the two apart.
    EXPECT_TRUE(missing.compare(""));
    testsupport::Captured log = testsupport::captureOutput(
        [&] { EXPECT_FALSE(String("x").saveToFile(dir.file("no/such/dir.txt").c_str())); });
    // The message is compared in full, path and newline included, so a change to its wording has
    // to be made here too.
    EXPECT_EQ(log.out, "[Core] Cannot open file for writing: " + dir.file("no/such/dir.txt") + "\n");
}
