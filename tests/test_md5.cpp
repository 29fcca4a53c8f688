// MD5 digests of texts, checked against md5sum and Python's hashlib.
#include "ciMD5.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "testSupport.h"

using core::String;

namespace {

std::string hex(const String& s) { return std::string(s.asChar()); }

// A text of n UTF-8 bytes: ASCII, then two-byte 'ä' and three-byte '€' mixed in.
std::string sampleText(int n) {
    std::string out;
    int i = 0;
    while ((int)out.size() < n) {
        // i counts characters while the loop runs on bytes, so the room left is checked before a
        // multi-byte character is added. The text is then exactly n bytes long and never ends
        // inside a character: n = 3 gives "abc", n = 4 gives "ab" and one two-byte character.
        const int left = n - (int)out.size();
        if (i % 7 == 3 && left >= 3) out += "\xE2\x82\xAC";
        else if (i % 5 == 2 && left >= 2) out += "\xC3\xA4";
        else out += (char)('a' + i % 26);
        ++i;
    }
    return out;
}

}  // namespace

TEST(Md5, KnownDigests) {
    struct Case {
        const char* utf8;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {"\xC3\xA4", "8419b71c87a225a2c70b50486fbee545"},  // the two bytes C3 A4
    };
    for (const Case& c : cases) EXPECT_EQ(hex(core::ciMD5(String(c.utf8))), c.digest) << c.utf8;
}

TEST(Md5, EveryLengthUpTo200MatchesHashlib) {
    // One hashlib run for all lengths; md5sum checks the padding boundaries on its own.
    std::string input;
    // sampleText produces no newline, so a newline can separate the 201 texts. The script drops
    // the empty piece after the last newline but keeps the empty first line, which is length 0.
    for (int n = 0; n <= 200; ++n) input += sampleText(n) + "\n";
    testsupport::RunResult py = testsupport::run(
        {testsupport::kPython, "-c",
         "import sys, hashlib\n"
         "for line in sys.stdin.buffer.read().split(b'\\n')[:-1]:\n"
         "    print(hashlib.md5(line).hexdigest())\n"},
        input);
    ASSERT_EQ(py.exitCode, 0) << py.err;
    std::istringstream expected(py.out);
    for (int n = 0; n <= 200; ++n) {
        std::string want;
        ASSERT_TRUE(std::getline(expected, want));
        const std::string text = sampleText(n);
        // The size is passed in bytes, not characters, because the two differ from n = 4 on.
        EXPECT_EQ(hex(core::ciMD5(String(text.c_str(), (int)text.size()))), want) << "length " << n;
    }
    // MD5 appends one 0x80 byte and an 8-byte length, so 55 bytes just fill a 64-byte block (55 +
    // 1 + 8) and 56 need a second one. 119 and 120 repeat that step one block later.
    for (int n : {55, 56, 63, 64, 65, 119, 120, 128}) {
        const std::string text = sampleText(n);
        testsupport::RunResult sum = testsupport::run({testsupport::kMd5sum}, text);
        ASSERT_EQ(sum.exitCode, 0);
        // md5sum prints a file name after the digest, so just the 32 hex digits are compared.
        EXPECT_EQ(hex(core::ciMD5(String(text.c_str(), (int)text.size()))), sum.out.substr(0, 32)) << n;
    }
}

TEST(Md5, PiecewiseUpdatesEqualOneUpdate) {
    const std::string text = sampleText(1000);
    core::CIMD5 whole;
    whole.update((const unsigned char*)text.data(), (unsigned int)text.size());
    whole.finalize();
    // The sizes lie below, at and above the 64-byte block, so input is carried over between
    // updates in different ways. A piece of 63 also leaves a shorter last one: 1000 - 15 * 63 = 55
    // bytes.
    for (unsigned int piece : {1u, 3u, 63u, 64u, 65u, 200u}) {
        core::CIMD5 parts;
        for (size_t i = 0; i < text.size(); i += piece) {
            const size_t n = std::min<size_t>(piece, text.size() - i);
            parts.update((const unsigned char*)text.data() + i, (unsigned int)n);
        }
        // finalize comes after the last update and before asHEX, as it does for the single-update
        // digest.
        parts.finalize();
        EXPECT_EQ(hex(parts.asHEX()), hex(whole.asHEX())) << piece;
    }
    // The digest stops at a zero code point.
    String withZero("ab");
    withZero.append(String::Char(0ul));
    withZero.append('c');
    EXPECT_EQ(hex(core::ciMD5(withZero)), hex(core::ciMD5(String("ab"))));
}
