// String number text: integer and float parsing, integer formatting in every base,
// float formatting with precision and width (exact digits checked against Python's decimal).
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "ciString.h"
#include "testSupport.h"
#include "engineText.h"

using core::String;

using testsupport::utf8;

namespace {

}  // namespace

// Each row is parsed with 77 as the value to return on failure. No row expects 77 from a
// successful parse, so a 77 in the table means that toInt gave up and handed back its default.
TEST(StringNumbers, ToIntInEveryBase) {
    struct Case { const char* text; String::NumberBase base; int expected; bool ok; };
    // An empty text counts as a valid 0, not as a failure. A minus sign is accepted in decimal and
    // binary ("-101" is -(4 + 1) = -5) but refused in hexadecimal, where negative numbers come
    // from wrapping instead: "FFFFFFFF" is 2^32 - 1, which reads as -1 in 32 bits. A base outside
    // the enumeration, here 9, fails for a text made of plain digits too.
    const Case cases[] = {
        {"-12", String::DECIMAL, -12, true},
        {"a-12", String::DECIMAL, -12, true},  // text before the '-' is ignored
        {" 12", String::DECIMAL, 77, false},
        {"12 ", String::DECIMAL, 77, false},
        {"", String::DECIMAL, 0, true},
        {"2147483647", String::DECIMAL, INT_MAX, true},
        {"-2147483648", String::DECIMAL, INT_MIN, true},
        {"4294967297", String::DECIMAL, 1, true},  // wraps in 32 bits
        {"99999999999999999999", String::DECIMAL, 1661992959, true},  // modulo 2^32
        {"\xC4\xB3", String::DECIMAL, 77, false},  // U+0133 (low byte '3') is no digit
        {"17", String::OCTAL, 15, true},
        {"8", String::OCTAL, 77, false},
        {"-101", String::BINARY, -5, true},
        {"102", String::BINARY, 77, false},
        {"0x1F", String::HEXADECIMAL, 31, true},
        {"#1f", String::HEXADECIMAL, 31, true},
        {"$ff", String::HEXADECIMAL, 255, true},
        {"FFFFFFFF", String::HEXADECIMAL, -1, true},
        {"-1F", String::HEXADECIMAL, 77, false},
        {"1G", String::HEXADECIMAL, 77, false},
        {"MCMXCIV", String::ROMAN, 1994, true},
        {"MMMM", String::ROMAN, 4000, true},
        {"XLIX", String::ROMAN, 49, true},
        {"x?V", String::ROMAN, 5, true},
        {"12", (String::NumberBase)9, 77, false},
    };
    for (const Case& c : cases) {
        // The flag starts as the opposite of the expected result, so a parse that forgets to write
        // it fails the check below.
        bool ok = !c.ok;
        EXPECT_EQ(String(c.text).toInt(77, c.base, &ok), c.expected) << c.text << " base " << c.base;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    // Without arguments the base is decimal and no flag is needed.
    EXPECT_EQ(String("42").toInt(), 42);
}

TEST(StringNumbers, ToFloat) {
    struct Case { const char* text; float expected; bool ok; };
    // The comma works as a decimal point, but a second separator makes the parse fail with the
    // default 9. "16777217" is 2^24 + 1, halfway between two floats, and goes to the even one,
    // 16777216. The long row of nines lies beyond the largest float, about 3.4e38; it becomes
    // infinity and still counts as a success.
    const Case cases[] = {
        {"12.5", 12.5f, true}, {"1,5", 1.5f, true}, {"-3", -3.0f, true},
        {"1.2.3", 9.0f, false}, {"", 0.0f, true}, {"0.1", 0.1f, true},
        {"30", 30.0f, true}, {"640", 640.0f, true}, {"480", 480.0f, true},
        {"16777217", 16777216.0f, true}, {"3.14159", 3.14159f, true},
        {".5", 0.5f, true}, {"7.", 7.0f, true}, {"x-2.5", -2.5f, true},
        {"0.000001", 0.000001f, true}, {"123456.789", 123456.789f, true},
        {"99999999999999999999999999999999999999999", INFINITY, true},
    };
    for (const Case& c : cases) {
        bool ok = !c.ok;
        // EXPECT_FLOAT_EQ would accept a result a few units in the last place away; plain equality
        // does not.
        EXPECT_EQ(String(c.text).toFloat(9.0f, &ok), c.expected) << c.text;  // exactly the nearest float
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}

TEST(StringNumbers, IntegerFormatting) {
    struct Case { std::string got; const char* expected; };
    // The width counts digits only, with the sign in front: -5 at width 3 is "-005". Hexadecimal
    // shows sign and magnitude, not the two's complement bits, so INT_MIN gives "-80000000". An
    // unknown base gives "0", and a bool gives a word rather than 1 or 0.
    const Case cases[] = {
        {utf8(String::number(255, 4, String::HEXADECIMAL)), "00FF"},
        {utf8(String::number(-5, 3)), "-005"},
        {utf8(String::number(0)), "0"},
        {utf8(String::number(0, 3, String::BINARY)), "000"},
        {utf8(String::number(1994, 0, String::ROMAN)), "MCMXCIV"},
        {utf8(String::number(4000, 0, String::ROMAN)), "MMMM"},
        {utf8(String::number(INT_MIN)), "-2147483648"},
        {utf8(String::number(INT_MIN, 0, String::HEXADECIMAL)), "-80000000"},
        {utf8(String::number(7, 0, (String::NumberBase)9)), "0"},
        {utf8(String::number(8, 0, String::OCTAL)), "10"},
        {utf8(String::number(5u, 0, String::BINARY)), "101"},
        {utf8(String::number(UINT_MAX)), "4294967295"},
        {utf8(String::number(LLONG_MIN)), "-9223372036854775808"},
        {utf8(String::number(ULLONG_MAX, 0, String::HEXADECIMAL)), "FFFFFFFFFFFFFFFF"},
        {utf8(String::number((long)-7, 2)), "-07"},
        {utf8(String::number((size_t)12)), "12"},
        {utf8(String::number(true)), "true"},
        {utf8(String::number(false)), "false"},
        {utf8(String("n=") << 12 << -3), "n=12-3"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(StringNumbers, FloatFormattingWithPrecisionAndWidth) {
    struct Case { double value; int precision; int width; const char* expected; };
    // Precision -1 asks for all digits. Unlike in integer formatting, the width covers the whole
    // text: -5.5 at width 5 is "-05.5", sign and point included. At least one decimal stays, so
    // 2.4 at precision 0 is "2.0". 0.1 at precision 2 keeps its second digit because the nearest
    // double is not exactly 0.1 and is not exhausted after one. A value that rounds to zero loses
    // its minus sign.
    const Case cases[] = {
        {2.5, -1, 0, "2.5"},
        {3.0, -1, 0, "3.0"},
        {0.0, -1, 0, "0.0"},
        {-0.0, -1, 0, "0.0"},
        {0.96, 1, 0, "1.0"},
        {123.456, 1, 0, "123.5"},
        {-5.5, -1, 5, "-05.5"},
        {-0.25, -1, 6, "-00.25"},
        {0.1, 2, 0, "0.10"},
        {0.1, 1, 0, "0.1"},
        {2.5, 3, 0, "2.5"},      // stops when the value is exhausted
        {3.14159, 2, 0, "3.14"},
        {12.345, 2, 0, "12.35"},
        {2.4, 0, 0, "2.0"},
        {0.0999, 2, 0, "0.10"},
        {0.995, 2, 0, "1.0"},
        {-0.001, 2, 0, "0.0"},
        {7.0, 2, 6, "0007.0"},
        {4294967296.0, -1, 0, "4294967296.0"},
        {-3000000000.5, -1, 0, "-3000000000.5"},
        {1e15, 2, 0, "1000000000000000.0"},
        {std::nan(""), -1, 0, "nan"},
        {INFINITY, 2, 0, "inf"},
        {-INFINITY, -1, 0, "-inf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8(String::number(c.value, c.precision, c.width)), c.expected)
            << c.value << " precision " << c.precision << " width " << c.width;
    // The float nearest 0.1 is 13421773 / 2^27, so its exact expansion ends after 27 decimals. All
    // of them appear, since no precision is given.
    EXPECT_EQ(utf8(String::number(0.1f)), "0.100000001490116119384765625");
    EXPECT_EQ(utf8(String::number(-1.5f)), "-1.5");
}

TEST(StringNumbers, ExactExpansionMatchesPythonDecimal) {
    // The values cover both ends of the range: 5e-324 is the smallest positive double and DBL_MAX
    // has 309 digits before the point. 9007199254740993 is 2^53 + 1, which no double can hold, so
    // the literal is already 9007199254740992 when both sides see it.
    const std::vector<double> values = {
        0.1, (double)0.1f, 1.0 / 3.0, (double)(1.0f / 3.0f), 123.456, 1e-7, 1e20, 2147483648.0,
        1099511627776.5, -7.25, 5e-324, DBL_MAX, (double)FLT_MIN, 1e-300, 0.5, 9007199254740993.0,
    };
    std::string input;
    for (double v : values) {
        char hex[64];
        // "%a" writes the double in hexadecimal without rounding, so Python works on the same
        // bits. The longest such text has 24 characters, which leaves ample room in the buffer.
        std::snprintf(hex, sizeof hex, "%a\n", v);
        input += hex;
    }
    // Decimal takes over a float exactly, and the 'f' format avoids exponents. The script adds
    // ".0" to whole numbers because String::number does so too.
    const char* script =
        "import sys, decimal\n"
        "for line in sys.stdin.read().split():\n"
        "    s = format(decimal.Decimal(float.fromhex(line)), 'f')\n"
        "    print(s if '.' in s else s + '.0')\n";
    testsupport::RunResult r = testsupport::run({testsupport::kPython, "-c", script}, input);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    for (double v : values) {
        std::string expected;
        // Python answers in input order, one line per value; a missing line ends the test here
        // instead of comparing with an empty text.
        ASSERT_TRUE(lines >> expected);
        EXPECT_EQ(utf8(String::number(v)), expected) << v;
    }
}
