// String decoding and encoding: UTF-8, UTF-16 LE, UTF-32 LE and single bytes, checked
// against Python's codecs and iconv; broken and cut-off input from exact-size buffers.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ciString.h"
#include "testSupport.h"

using core::String;

namespace {

// unsigned long has at least 32 bits, enough for the unit 0xFFFFFFFF that one UTF-32 case expects.
typedef std::vector<unsigned long> Points;

// The code points of a text of bytes below 0x100, each byte one character.
Points bytePoints(const char* text, Points tail = {}) {
    Points p;
    // Reading as unsigned char keeps 0xE9 from turning negative. The loop stops at a zero byte, so
    // cases with an embedded zero list their points by hand.
    for (const unsigned char* c = (const unsigned char*)text; *c; ++c) p.push_back(*c);
    p.insert(p.end(), tail.begin(), tail.end());
    return p;
}

// Texts as UTF-8: surrogate pairs, emoji sequences, Japanese, Cyrillic, boundaries.
const char* const kTexts[] = {
    "",
    "plain ASCII ~!@#",
    "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",                  // Привет
    "\xE2\x82\xAC 5",                                                     // € 5
    "\xF0\x9F\x98\x80",                                                   // U+1F600
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x80\x82",       // 日本語の。
    "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9",  // 👍🏽 👨‍👩
    "Gr\xC3\xBC\xC3\x9F\x65 \xC3\xA9\xC3\xB1\xC3\xBF",                    // Latin-1 only
    "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",  // range edges
    "tab\tnew\nline\r",
    // Multi-byte characters around the 8-byte boundaries of ASCII runs.
    "0123456\xC3\xA9" "01234567\xE2\x82\xAC" "89abcdefghijklmn\xF0\x9F\x98\x80" "0123456789abcdef",
};

// Some texts contain newlines, and the Python script takes one text per line, so the bytes travel
// as hex. The unsigned loop variable keeps both digit indexes within 0 to 15.
std::string toHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string fromHex(const std::string& hex) {
    std::string out;
    // Two digits make one byte, so "e9" gives 233. A single digit left at the end would be
    // ignored.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += (char)std::stoi(hex.substr(i, 2), nullptr, 16);
    return out;
}

Points points(const String& s) {
    Points p;
    for (int i = 0; i < s.getLength(); ++i) p.push_back(s.charAt(i).value);
    return p;
}

// Decodes from a heap buffer of exactly `bytes.size()` bytes (no terminator), so a
// read past the input shows under AddressSanitizer.
String decodeExact(const std::string& bytes, String::Encoding encoding) {
    std::vector<char> exact(bytes.begin(), bytes.end());
    // data() of an empty vector may be null, which would test the null-pointer case instead of a
    // decode of zero bytes.
    char* p = exact.empty() ? new char[1] : nullptr;  // empty: a valid pointer, no bytes readable
    String s(p ? p : exact.data(), (int)bytes.size(), encoding);
    // Deleting null does nothing, so this needs no branch. The input is gone once the function
    // returns, so the String must hold its own copy of the text.
    delete[] p;
    return s;
}

std::string utf16Bytes(const String& s) {
    core::CIStringBuffer<unsigned short> u = s.asUTF16();
    std::string out;
    // The units are written low byte first whatever the machine's own order, to match UTF-16LE:
    // 0x20AC becomes AC 20.
    for (int i = 0; i < u.getLength(); ++i) {
        out += (char)(u.get()[i] & 0xFF);
        out += (char)(u.get()[i] >> 8);
    }
    EXPECT_EQ(u.get()[u.getLength()], 0u);
    return out;
}

std::string utf32Bytes(const String& s) {
    core::CIStringBuffer<String::Char> u = s.asUTF32();
    std::string out;
    for (int i = 0; i < u.getLength(); ++i)
        for (int b = 0; b < 4; ++b) out += (char)((u.get()[i].value >> (8 * b)) & 0xFF);
    // The terminator is one whole unit of zero just past the length, and the length does not count
    // it.
    EXPECT_EQ(u.get()[u.getLength()].value, 0u);
    return out;
}

std::string utf8Bytes(const String& s) {
    core::CIStringBuffer<char> u = s.asUTF8();
    EXPECT_EQ(u.get()[u.getLength()], 0);
    // Building from a byte count keeps zero characters inside the text, which a plain C string
    // would cut off.
    return std::string(u.get(), u.getByteCount());
}

std::string iconv(const std::string& bytes, const char* from, const char* to) {
    testsupport::RunResult r = testsupport::run({testsupport::kIconv, "-f", from, "-t", to}, bytes);
    // This has to be EXPECT: ASSERT returns without a value and does not compile in a function
    // that returns one.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

}  // namespace

TEST(StringCodecs, RoundTripAgainstPythonCodecs) {
    // Per line: code points, then the text in utf-16-le, utf-32-le and latin-1 ("-" when
    // it has no latin-1 form), each in hex.
    const char* script =
        "import sys\n"
        "for line in sys.stdin.read().split('\\n'):\n"
        "    t = bytes.fromhex(line).decode('utf-8')\n"
        "    try: l1 = t.encode('latin-1').hex()\n"
        "    except UnicodeEncodeError: l1 = '-'\n"
        "    print(','.join('%x' % ord(c) for c in t) or '.', t.encode('utf-16-le').hex() or '.',\n"
        "          t.encode('utf-32-le').hex() or '.', l1 or '.')\n";
    std::string input;
    // The newline goes between texts, not after the last, since the script would answer a trailing
    // one with an extra row. The pointer comparison picks out the first entry, whose own line is
    // empty.
    for (const char* t : kTexts) input += (t == kTexts[0] ? "" : "\n") + toHex(t);
    testsupport::RunResult r = testsupport::run({testsupport::kPython, "-c", script}, input);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    std::istringstream lines(r.out);
    for (const char* text : kTexts) {
        std::string cps, u16, u32, l1;
        // Reading with >> skips blanks, so an empty field would shift the later ones. The script
        // therefore prints "." for empty, which is turned back below.
        ASSERT_TRUE(lines >> cps >> u16 >> u32 >> l1) << text;
        Points expected;
        if (cps != ".") {
            std::istringstream list(cps);
            std::string item;
            while (std::getline(list, item, ',')) expected.push_back(std::stoul(item, nullptr, 16));
        }
        u16 = u16 == "." ? "" : fromHex(u16);
        u32 = u32 == "." ? "" : fromHex(u32);
        SCOPED_TRACE(text);

        // The text is decoded once and encoded in three ways, then Python's output is decoded
        // back, so a mistake made alike in both directions still shows.
        String s = decodeExact(text, String::UTF8);
        EXPECT_EQ(points(s), expected);
        EXPECT_EQ(utf8Bytes(s), text);
        EXPECT_EQ(utf16Bytes(s), u16);
        EXPECT_EQ(utf32Bytes(s), u32);
        EXPECT_EQ(points(decodeExact(u16, String::UTF16LE)), expected);
        EXPECT_EQ(points(decodeExact(u32, String::UTF32LE)), expected);
        if (l1 != "-") {
            std::string latin = l1 == "." ? "" : fromHex(l1);
            EXPECT_EQ(points(decodeExact(latin, String::SINGLEBYTE)), expected);
            // asChar() keeps low bytes, which is exactly latin-1 when the code points are all
            // below 0x100. None of the texts has a zero byte that would end this string early.
            EXPECT_EQ(std::string(s.asChar()), latin);
        }
    }
}

TEST(StringCodecs, AgreesWithIconv) {
    std::string joined;
    // Joining the texts keeps it to a few iconv runs and also puts characters of different widths
    // side by side.
    for (const char* t : kTexts) joined += std::string(t) + "|";
    String s(joined.c_str());
    // Naming the byte order makes iconv leave out the byte order mark, which would otherwise be an
    // extra unit at the front.
    EXPECT_EQ(utf16Bytes(s), iconv(joined, "UTF-8", "UTF-16LE"));
    EXPECT_EQ(utf32Bytes(s), iconv(joined, "UTF-8", "UTF-32LE"));
    EXPECT_EQ(iconv(utf16Bytes(s), "UTF-16LE", "UTF-8"), joined);
    EXPECT_EQ(utf8Bytes(decodeExact(iconv(joined, "UTF-8", "UTF-16LE"), String::UTF16LE)), joined);
}

TEST(StringCodecs, BrokenInputStaysInsideTheBuffer) {
    struct Case { std::string bytes; String::Encoding encoding; Points expected; };
    // C3 28 is read as a two-byte sequence: 3 shifted left by 6 is C0, and with 28 that makes E8.
    // F8 88 80 80 is read as four bytes, where F8 adds nothing and 88 gives 8 shifted left by 12,
    // or 0x8000. The runs of 8, 15 and 16 letters put the cut-off sequence at different distances
    // from an 8-byte step. In UTF-16, a unit that follows a lone high surrogate is kept: D83D 0041
    // gives A.
    const Case cases[] = {
        // UTF-8 cut off by the end: the unfinished sequence is dropped.
        {"\xE2\x82", String::UTF8, {}},
        {"a\xF0\x9F\x98", String::UTF8, {'a'}},
        {"ab\xC3", String::UTF8, {'a', 'b'}},
        {"abcdefgh\xE2\x82", String::UTF8, bytePoints("abcdefgh")},
        {"abcdefghijklmno\xC3", String::UTF8, bytePoints("abcdefghijklmno")},
        {"abcdefghijklmnop\xF0\x9F\x98", String::UTF8, bytePoints("abcdefghijklmnop")},
        {"abcdefgh\xC3\xA9ijklmnopq", String::UTF8, bytePoints("abcdefgh", bytePoints("\xE9ijklmnopq"))},
        {"\xFF", String::UTF8, {}},
        // Stray continuation bytes give their low 4 bits; following bytes are taken as
        // continuations whatever they are.
        {"\x80", String::UTF8, {0x0}},
        {"\xBFx", String::UTF8, {0xF, 'x'}},
        {"\xC3\x28", String::UTF8, {0xE8}},
        {"\xF8\x88\x80\x80", String::UTF8, {0x8000}},
        {std::string("a\0b", 3), String::UTF8, {'a', 0, 'b'}},
        // UTF-16 LE: pairs combine; unpaired surrogates and an odd last byte give nothing.
        {std::string("\x3D\xD8\x00\xDE", 4), String::UTF16LE, {0x1F600}},
        {"\x80\xDC", String::UTF16LE, {}},
        {std::string("\x41\x00\x3D\xD8", 4), String::UTF16LE, {'A'}},
        {std::string("\x3D\xD8\x41\x00", 4), String::UTF16LE, {'A'}},
        {std::string("\x41\x00\x42", 3), String::UTF16LE, {'A'}},
        // UTF-32 LE: complete units only.
        {std::string("\xE9\0\0\0\x01\0", 6), String::UTF32LE, {0xE9}},
        {"\xFF\xFF\xFF\xFF", String::UTF32LE, {0xFFFFFFFFul}},
        {"\xE9", String::SINGLEBYTE, {0xE9}},
        {"abc", (String::Encoding)7, {}},
    };
    for (const Case& c : cases) {
        String s = decodeExact(c.bytes, c.encoding);
        EXPECT_EQ(points(s), c.expected) << toHex(c.bytes) << " encoding " << c.encoding;
        // Decoding to nothing, even with an unknown encoding, still leaves a String with an empty
        // buffer.
        EXPECT_TRUE(s.asUnicode() != nullptr);
        utf8Bytes(s);  // re-encoding is well-formed in size and terminator
        utf16Bytes(s);
    }
}

TEST(StringCodecs, AutodetectStopsAtTheEncodingsZeroUnit) {
    struct Case { std::string bytes; String::Encoding encoding; Points expected; };
    // The zero is looked for in whole units. In the UTF-16 row, bytes 1 and 2 are both zero but
    // belong to 0041 and 0100, so the text goes on to the unit 0000 after B. In the same way, 01
    // 00 00 01 is one UTF-32 unit.
    const Case cases[] = {
        {std::string("ab\0cd", 6), String::UTF8, {'a', 'b'}},
        {std::string("A\0\0\x01" "B\0\0\0", 8), String::UTF16LE, {'A', 0x100, 'B'}},
        {std::string("\xE9\0\0\0\0\0\0\0", 8), String::UTF32LE, {0xE9}},
        {std::string("\x01\0\0\x01\0\0\0\0", 8), String::UTF32LE, {0x01000001}},
        {std::string("\xE9\0", 2), String::SINGLEBYTE, {0xE9}},
    };
    for (const Case& c : cases) {
        // In all rows but the first, the input ends with its zero unit, so a search that runs past
        // it reads outside the array.
        std::vector<char> exact(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(points(String(exact.data(), String::AUTODETECT, c.encoding)), c.expected) << toHex(c.bytes);
    }
}

TEST(StringCodecs, AppendDecodesInTheGivenEncoding) {
    String s("x");
    // The count is needed because the last unit, DE00, contains a zero byte. The six bytes are
    // 20AC and the pair D83D DE00.
    s.append("\xAC\x20\x3D\xD8\x00\xDE", 6, String::UTF16LE);
    s.append("\xE9", String::SINGLEBYTE);
    s.append("\xC3", 1, String::UTF8);  // cut off: nothing
    EXPECT_EQ(points(s), (Points{'x', 0x20AC, 0x1F600, 0xE9}));
    String none;
    none.append("\xE9\0\0\0", 4, String::UTF32LE);
    EXPECT_EQ(points(none), (Points{0xE9}));
    String unknown;
    unknown.append("abc", (String::Encoding)9);
    // The unknown encoding adds no characters, but the append still gives the String a buffer;
    // without one, compare("") would be false.
    EXPECT_TRUE(unknown.compare(""));
}
