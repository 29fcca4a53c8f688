// Decodes arbitrary bytes in every String encoding (from an exact-size buffer, so any
// read past the input shows), re-encodes and checks that the text survives the trip,
// whatever storage width the text takes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ciString.h"

using core::String;

namespace {

bool sameChars(const String& a, const String& b) {
    if (a.getLength() != b.getLength()) return false;
    for (int i = 0; i < a.getLength(); ++i)
        if (a.charAt(i) != b.charAt(i)) return false;
    return true;
}

bool allBelow(const String& s, unsigned long limit) {
    for (int i = 0; i < s.getLength(); ++i)
        if (s.charAt(i).value >= limit) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::vector<char> exact(data, data + size);
    const char* bytes = size ? exact.data() : "";
    for (int e = 0; e <= 4; ++e) {
        String s(bytes, (int)size, (String::Encoding)e);
        if (!s.asUnicode()) __builtin_trap();  // decoding always gives a buffer
        // charAt reads what the storage holds, and 0 on both sides of it.
        for (int i = -1; i <= s.getLength(); ++i) {
            const unsigned long stored = i >= 0 && i < s.getLength() ? s.get(i)->value : 0ul;
            if (s.charAt(i).value != stored) __builtin_trap();
        }

        core::CIStringBuffer<char> u8 = s.asUTF8();
        core::CIStringBuffer<unsigned short> u16 = s.asUTF16();
        core::CIStringBuffer<String::Char> u32 = s.asUTF32();
        if (u8.get()[u8.getLength()] != 0 || u16.get()[u16.getLength()] != 0 || u32.getLength() != s.getLength())
            __builtin_trap();
        if (std::strlen(s.asChar()) > (size_t)s.getLength()) __builtin_trap();

        // UTF-8 carries every value below 2^21 back unchanged.
        if (allBelow(s, 0x200000ul) && !sameChars(String(u8.get(), u8.getLength()), s)) __builtin_trap();
        // UTF-16 carries what the UTF-16 decoder makes back unchanged.
        if (e == String::UTF16LE) {
            std::vector<char> back((size_t)u16.getLength() * 2);
            for (int i = 0; i < u16.getLength(); ++i) {
                back[(size_t)i * 2] = (char)(u16.get()[i] & 0xFF);
                back[(size_t)i * 2 + 1] = (char)(u16.get()[i] >> 8);
            }
            if (!sameChars(String(back.empty() ? "" : back.data(), (int)back.size(), String::UTF16LE), s))
                __builtin_trap();
        }

        // A new String takes one byte a character exactly when every code point is below
        // 256, and decodes like one that appends.
        const String& view = s;
        const String fresh(bytes, (int)size, (String::Encoding)e);
        if ((fresh.unitWidth() == 1) != allBelow(fresh, 0x100ul)) __builtin_trap();
        if (!sameChars(fresh, s) || view.asUnicode()[s.getLength()].value != 0) __builtin_trap();
        String appended("x");
        appended.append(bytes, (int)size, (String::Encoding)e);
        appended.remove(0);
        if (!sameChars(appended, fresh) || !(appended == fresh) || !appended.compare(fresh)) __builtin_trap();

        // A few readers of the decoded text.
        String t = s.trimmed();
        s.tokenize(',');
        bool ok = false;
        s.toInt(0, String::HEXADECIMAL, &ok);
        s.toFloat(0.0f, &ok);
        t.append(s);
        t.replace(String(","), String(";;"));
    }
    return 0;
}
