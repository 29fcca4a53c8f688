// The engine's one UTF-8 encoder and strict decoder, XML character tests and escaping and
// the blank tests: tables at every boundary, and Python's codecs and expat as peers.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ciLog.h"
#include "ciString.h"
#include "ciTextCodec.h"
#include "testSupport.h"

using core::String;
using namespace core::textcodec;

namespace {

std::string utf8Of(unsigned long c) {
    std::string out;
    appendUtf8(out, c);
    return out;
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Runs a Python snippet with `input` on its standard input; its output, exit status checked.
std::string python(const std::string& code, const std::string& input) {
    testsupport::RunResult r = testsupport::run({testsupport::kPython, "-c", code}, input, {}, 60);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

}  // namespace

TEST(TextCodec, EncodesEveryLengthBoundary) {
    struct Row {
        unsigned long c;
        const char* bytes;
    };
    const Row rows[] = {
        {0x0, "00"},
        {0x7F, "7F"},
        {0x80, "C2 80"},
        {0x7FF, "DF BF"},
        {0x800, "E0 A0 80"},
        {0xD7FF, "ED 9F BF"},
        {0xD800, "ED A0 80"},        // a String may hold a surrogate: written as it stands
        {0xFFFF, "EF BF BF"},
        {0x10000, "F0 90 80 80"},
        {0x10FFFF, "F4 8F BF BF"},
        {0x110000, "F4 90 80 80"},   // above Unicode: the 21-bit form
        {0x1FFFFF, "F7 BF BF BF"},
        {0x200041, "F0 80 81 81"},   // wider still: the low 21 bits
    };
    for (const Row& row : rows) {
        const std::string bytes = utf8Of(row.c);
        EXPECT_EQ(hex(bytes), row.bytes) << std::hex << row.c;
        EXPECT_EQ((int)bytes.size(), utf8Length(row.c)) << std::hex << row.c;
        // String::asUTF8 sizes its array by utf8Length and writes the same bytes.
        String s;
        s.append(String::Char(row.c));
        core::CIStringBuffer<char> out = s.asUTF8();
        EXPECT_EQ(std::string(out.get(), (size_t)out.getLength()), bytes) << std::hex << row.c;
    }
}

TEST(TextCodec, EncodingMatchesPythonForEveryScalarValue) {
    std::string mine;
    mine.reserve(4u << 20);
    for (unsigned long c = 0; c <= kMaxCodePoint; ++c)
        if (!isSurrogate(c)) appendUtf8(mine, c);
    const std::string theirs = python(
        "import sys\n"
        "t = ''.join(chr(c) for c in range(0x110000) if not 0xD800 <= c <= 0xDFFF)\n"
        "sys.stdout.buffer.write(t.encode('utf-8'))\n",
        "");
    ASSERT_EQ(mine.size(), theirs.size());
    EXPECT_TRUE(mine == theirs);
}

TEST(TextCodec, StrictDecodingAcceptsOnlyWellFormedSequences) {
    struct Row {
        std::vector<unsigned char> bytes;
        size_t length;      // 0: refused
        unsigned long c;
    };
    const Row rows[] = {
        {{0x41}, 1, 0x41},
        {{0x7F}, 1, 0x7F},
        {{0xC2, 0x80}, 2, 0x80},
        {{0xDF, 0xBF}, 2, 0x7FF},
        {{0xE0, 0xA0, 0x80}, 3, 0x800},
        {{0xED, 0x9F, 0xBF}, 3, 0xD7FF},
        {{0xEE, 0x80, 0x80}, 3, 0xE000},
        {{0xEF, 0xBF, 0xBF}, 3, 0xFFFF},
        {{0xF0, 0x90, 0x80, 0x80}, 4, 0x10000},
        {{0xF4, 0x8F, 0xBF, 0xBF}, 4, 0x10FFFF},
        {{0xC2, 0x80, 0x41}, 2, 0x80},          // only the first sequence is taken
        // overlong forms
        {{0xC0, 0x80}, 0, 0},
        {{0xC1, 0xBF}, 0, 0},
        {{0xE0, 0x80, 0x80}, 0, 0},
        {{0xE0, 0x9F, 0xBF}, 0, 0},
        {{0xF0, 0x80, 0x80, 0x80}, 0, 0},
        {{0xF0, 0x8F, 0xBF, 0xBF}, 0, 0},
        // surrogates
        {{0xED, 0xA0, 0x80}, 0, 0},
        {{0xED, 0xBF, 0xBF}, 0, 0},
        // above U+10FFFF
        {{0xF4, 0x90, 0x80, 0x80}, 0, 0},
        {{0xF5, 0x80, 0x80, 0x80}, 0, 0},
        {{0xF7, 0xBF, 0xBF, 0xBF}, 0, 0},
        {{0xF8, 0x88, 0x80, 0x80, 0x80}, 0, 0},
        {{0xFF}, 0, 0},
        // stray continuation bytes
        {{0x80}, 0, 0},
        {{0xBF, 0x80}, 0, 0},
        // cut off by the end
        {{0xC2}, 0, 0},
        {{0xE0, 0xA0}, 0, 0},
        {{0xF0, 0x90, 0x80}, 0, 0},
        // a byte that does not continue the sequence
        {{0xC2, 0x41}, 0, 0},
        {{0xE0, 0xA0, 0xC0}, 0, 0},
        {{0xF0, 0x90, 0x80, 0x7F}, 0, 0},
    };
    for (const Row& row : rows) {
        // Exact-size heap copies: a read past the end is an ASan report.
        std::vector<unsigned char> bytes(row.bytes);
        unsigned long c = 0xABCDEF;
        const size_t got = decodeUtf8Strict(bytes.data(), bytes.size(), c);
        const std::string what = hex(std::string(bytes.begin(), bytes.end()));
        EXPECT_EQ(got, row.length) << what;
        EXPECT_EQ(c, row.length ? row.c : 0xABCDEFul) << what;
    }
    unsigned long c = 0;
    EXPECT_EQ(decodeUtf8Strict(nullptr, 0, c), 0u);
}

TEST(TextCodec, StrictDecodingAgreesWithPythonOnTwoToFourByteSequences) {
    // Every two-byte sequence with a high lead byte; three- and four-byte ones with every
    // second byte and the continuation edges after it.
    std::vector<std::string> cases;
    for (int a = 0x80; a < 0x100; ++a)
        for (int b = 0; b < 0x100; ++b) cases.push_back({(char)a, (char)b});
    const int tails[] = {0x7F, 0x80, 0xBF, 0xC0};
    for (int a = 0xE0; a < 0xF0; ++a)
        for (int b = 0; b < 0x100; ++b)
            for (int c : tails) cases.push_back({(char)a, (char)b, (char)c});
    for (int a = 0xF0; a < 0xF8; ++a)
        for (int b = 0; b < 0x100; ++b)
            for (int c : tails)
                for (int d : tails) cases.push_back({(char)a, (char)b, (char)c, (char)d});
    std::string input, mine;
    for (const std::string& bytes : cases) {
        input += hex(bytes) + "\n";
        unsigned long c = 0;
        // One whole character, or not.
        if (decodeUtf8Strict((const unsigned char*)bytes.data(), bytes.size(), c) == bytes.size())
            mine += std::to_string(c) + "\n";
        else
            mine += "-\n";
    }
    const std::string theirs = python(
        "import sys\n"
        "out = []\n"
        "for line in sys.stdin:\n"
        "    try:\n"
        "        t = bytes.fromhex(line).decode('utf-8')\n"
        "        out.append(str(ord(t)) if len(t) == 1 else '-')\n"
        "    except UnicodeDecodeError:\n"
        "        out.append('-')\n"
        "sys.stdout.write('\\n'.join(out) + '\\n')\n",
        input);
    ASSERT_EQ(mine.size(), theirs.size());
    // The first case that differs, by its bytes.
    std::istringstream a(mine), b(theirs), in(input);
    std::string x, y, bytes;
    while (std::getline(a, x) && std::getline(b, y) && std::getline(in, bytes))
        ASSERT_EQ(x, y) << bytes;
}

TEST(TextCodec, CharacterClasses) {
    struct Row {
        unsigned long c;
        bool trimBlank, xmlSpace, xmlChar, scalar;
    };
    const Row rows[] = {
        {0x00, true, false, false, true},
        {0x08, true, false, false, true},
        {0x09, true, true, true, true},
        {0x0A, true, true, true, true},
        {0x0B, true, false, false, true},
        {0x0D, true, true, true, true},
        {0x0F, true, false, false, true},
        {0x10, false, false, false, true},   // trimming stops below 16
        {0x1F, false, false, false, true},
        {0x20, true, true, true, true},
        {0x21, false, false, true, true},
        {0x120, false, false, true, true},   // whole code points: U+0120 is no space
        {0x10A, false, false, true, true},   // nor is U+010A a line feed
        {0xD7FF, false, false, true, true},
        {0xD800, false, false, false, false},
        {0xDFFF, false, false, false, false},
        {0xE000, false, false, true, true},
        {0xFFFD, false, false, true, true},
        {0xFFFE, false, false, false, true},
        {0xFFFF, false, false, false, true},
        {0x10000, false, false, true, true},
        {0x10FFFF, false, false, true, true},
        {0x110000, false, false, false, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(isTrimBlank(row.c), row.trimBlank) << std::hex << row.c;
        EXPECT_EQ(isXMLSpace(row.c), row.xmlSpace) << std::hex << row.c;
        EXPECT_EQ(isXMLChar(row.c), row.xmlChar) << std::hex << row.c;
        EXPECT_EQ(isScalarValue(row.c), row.scalar) << std::hex << row.c;
    }
    // String's trimming uses the same blanks.
    String s;
    s.append(String::Char(0x120));
    s.append(' ');
    s.append(String::Char(0x0F));
    EXPECT_EQ(s.trimmed().getLength(), 1);
}

TEST(TextCodec, XMLCharactersAgreeWithExpat) {
    // A reference to each character, in a document expat either reads or refuses.
    const unsigned long points[] = {0x0,    0x8,    0x9,    0xA,    0xB,     0xD,      0x1F,    0x20,
                                    0xD7FF, 0xD800, 0xDFFF, 0xE000, 0xFFFD,  0xFFFE,   0xFFFF,  0x10000,
                                    0x10FFFF, 0x110000};
    std::string input, mine;
    for (unsigned long c : points) {
        input += std::to_string(c) + "\n";
        mine += isXMLChar(c) ? "1\n" : "0\n";
    }
    const std::string theirs = python(
        "import sys, xml.parsers.expat\n"
        "for line in sys.stdin:\n"
        "    p = xml.parsers.expat.ParserCreate()\n"
        "    try:\n"
        "        p.Parse('<a>&#%s;</a>' % line.strip(), True)\n"
        "        print(1)\n"
        "    except xml.parsers.expat.ExpatError:\n"
        "        print(0)\n",
        input);
    EXPECT_EQ(mine, theirs);
}

TEST(TextCodec, EscapingPerContext) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Row {
        unsigned long c;
        const char* entities;
        const char* text;
        const char* attribute;
        std::string plist;  // "" means as it is
    };
    const Row rows[] = {
        {'&', "&amp;", "&amp;", "&amp;", "&amp;"},
        {'<', "&lt;", "&lt;", "&lt;", "&lt;"},
        {'>', "&gt;", "&gt;", "&gt;", "&gt;"},
        {'"', "&quot;", "&quot;", "&quot;", ""},
        {'\'', "&apos;", "&apos;", "&apos;", ""},
        {'\r', "", "&#13;", "&#13;", "&#13;"},
        {'\n', "", "", "&#10;", ""},
        {'\t', "", "", "&#9;", ""},
        {0x0, "", "", "\xEF\xBF\xBD", fffd},
        {0x1F, "", "", "&#31;", fffd},
        {' ', "", "", "", ""},
        {'a', "", "", "", ""},
        {0xE9, "", "", "", ""},
        {0xD800, "", "", "", fffd},
        {0xFFFE, "", "", "", fffd},
        {0x1F600, "", "", "", ""},
        {0x110000, "", "", "", fffd},
    };
    for (const Row& row : rows) {
        const std::string expected[4] = {row.entities, row.text, row.attribute, row.plist};
        const XMLContext contexts[4] = {XMLContext::Entities, XMLContext::Text, XMLContext::Attribute,
                                        XMLContext::PListText};
        for (int k = 0; k < 4; ++k) {
            char out[24];
            const int n = xmlEscape(row.c, contexts[k], out);
            EXPECT_EQ(std::string(out, (size_t)n), expected[k]) << std::hex << row.c << " context " << k;
            if (n) {
                EXPECT_EQ(out[n], 0);
            }
        }
    }
    char out[24];
    EXPECT_EQ(std::string(out, (size_t)xmlCharRef(0, out)), "&#0;");
    EXPECT_EQ(std::string(out, (size_t)xmlCharRef(0x10FFFF, out)), "&#1114111;");
}

TEST(TextCodec, EscapedTextAndAttributesReadBackWithExpat) {
    // Every character that the two contexts treat specially, and some that neither does.
    const unsigned long points[] = {'a', '&', '<', '>', '"', '\'', '\r', '\n', '\t', ' ', 0xE9, 0x20AC, 0x1F600, 'z'};
    std::string original, text, attribute;
    char out[24];
    for (unsigned long c : points) {
        appendUtf8(original, c);
        int n = xmlEscape(c, XMLContext::Text, out);
        if (n) text.append(out, (size_t)n);
        else appendUtf8(text, c);
        n = xmlEscape(c, XMLContext::Attribute, out);
        if (n) attribute.append(out, (size_t)n);
        else appendUtf8(attribute, c);
    }
    // A raw CR would read as a line feed, a raw tab or line feed in a value as a space:
    // expat gives both texts back whole only because those went in as references.
    const std::string got = python(
        "import sys, xml.parsers.expat\n"
        "parts = {'v': '', 't': []}\n"
        "p = xml.parsers.expat.ParserCreate('UTF-8')\n"
        "def start(name, attrs): parts['v'] = attrs['v']\n"
        "p.StartElementHandler = start\n"
        "p.CharacterDataHandler = lambda t: parts['t'].append(t)\n"
        "p.Parse(sys.stdin.buffer.read(), True)\n"
        "sys.stdout.buffer.write((parts['v'] + '|' + ''.join(parts['t'])).encode('utf-8'))\n",
        "<a v=\"" + attribute + "\">" + text + "</a>");
    EXPECT_EQ(got, original + "|" + original);
}

TEST(TextCodec, LogEscapesByTheStrictDecoder) {
    // Well-formed sequences pass, each refused lead byte becomes \xHH and decoding goes on
    // at the next byte; C1 controls and the line separators are named.
    struct Row {
        const char* in;
        const char* out;
    };
    const Row rows[] = {
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"\xC0\x80", "\\xC0\\x80"},
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"\xE2\x82", "\\xE2\\x82"},
        {"\xC2\x85|\xE2\x80\xA8", "\\u0085|\\u2028"},
        {"a\nb\x7F", "a\\nb\\x7F"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(core::CILog::escapeText(row.in, std::string(row.in).size()), row.out) << hex(row.in);
}
