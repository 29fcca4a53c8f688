// Internal to the engine, not for the game: the one UTF-8 encoder and strict decoder,
// XML character tests and escaping, and the blank tests of String, the log, XML and plists.
#pragma once

#include <cstddef>
#include <string>

namespace core {
namespace textcodec {

const unsigned long kMaxCodePoint = 0x10FFFF;
const unsigned long kReplacement = 0xFFFD;  // stands for what a text cannot hold

// Blank of trimming (String::trimmed, the XML reader): below 16, or a space.
inline bool isTrimBlank(unsigned long c) { return c < 16 || c == 32; }

// XML white space, also the blanks of String's word walk: space, tab, line feed, CR.
inline bool isXMLSpace(unsigned long c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

inline bool isSurrogate(unsigned long c) { return c >= 0xD800 && c <= 0xDFFF; }

// A Unicode scalar value: at most U+10FFFF and no surrogate.
inline bool isScalarValue(unsigned long c) { return c <= kMaxCodePoint && !isSurrogate(c); }

// A character an XML 1.0 document may hold.
inline bool isXMLChar(unsigned long c) {
    if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
    return isScalarValue(c) && c != 0xFFFE && c != 0xFFFF;
}

// ---------------------------------------------------------------- UTF-8

// Bytes of the UTF-8 form of a code point: 1 below U+0080, 2 below U+0800, 3 below
// U+10000, 4 for everything above.
inline int utf8Length(unsigned long c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// Writes the utf8Length(c) bytes of c at out and returns the end. A value above
// U+1FFFFF keeps its low 21 bits.
inline unsigned char* putUtf8(unsigned char* out, unsigned long c) {
    if (c < 0x80) {
        *out++ = (unsigned char)c;
    } else if (c < 0x800) {
        *out++ = (unsigned char)(0xC0 | ((c >> 6) & 0x1F));
        *out++ = (unsigned char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = (unsigned char)(0xE0 | ((c >> 12) & 0x0F));
        *out++ = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
        *out++ = (unsigned char)(0x80 | (c & 0x3F));
    } else {
        *out++ = (unsigned char)(0xF0 | ((c >> 18) & 0x07));
        *out++ = (unsigned char)(0x80 | ((c >> 12) & 0x3F));
        *out++ = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
        *out++ = (unsigned char)(0x80 | (c & 0x3F));
    }
    return out;
}

inline void appendUtf8(std::string& out, unsigned long c) {
    unsigned char bytes[4];
    out.append((const char*)bytes, (size_t)(putUtf8(bytes, c) - bytes));
}

// The well-formed UTF-8 sequence at p (n bytes there): its length, with its code point
// in c. 0, c unchanged, for anything else: a stray continuation byte, a lead byte C0, C1
// or F5..FF, a byte that does not continue the sequence, an overlong form, a surrogate,
// a value above U+10FFFF, or a sequence cut off by the end.
inline size_t decodeUtf8Strict(const unsigned char* p, size_t n, unsigned long& c) {
    if (n == 0) return 0;
    const unsigned char b = p[0];
    if (b < 0x80) {
        c = b;
        return 1;
    }
    size_t len;
    unsigned long v, least;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2, v = b & 0x1F, least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3, v = b & 0x0F, least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4, v = b & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (n < len) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
        v = (v << 6) | (p[k] & 0x3F);
    }
    if (v < least || !isScalarValue(v)) return 0;
    c = v;
    return len;
}

// ---------------------------------------------------------------- XML escaping

// Where a writer puts a text, and so what it escapes.
enum class XMLContext {
    Entities,   // the five entities: &amp; &lt; &gt; &quot; &apos;
    Text,       // XML character data: the five entities, CR as &#13; (readers turn a raw CR into LF)
    Attribute,  // XML attribute values: the five entities, every control below U+0020 as a
                // reference (readers turn raw ones into spaces), NUL as U+FFFD
    PListText,  // property-list character data: &, < and > only, CR as &#13;, characters
                // XML cannot hold as U+FFFD
};

// The decimal character reference of c ("&#13;") into out; returns its length.
inline int xmlCharRef(unsigned long c, char (&out)[24]) {
    char digits[20];
    int n = 0;
    do {
        digits[n++] = (char)('0' + c % 10);
        c /= 10;
    } while (c);
    int k = 0;
    out[k++] = '&';
    out[k++] = '#';
    while (n) out[k++] = digits[--n];
    out[k++] = ';';
    out[k] = 0;
    return k;
}

// How c is written in a context: 0 when as it is; else the length of the UTF-8 text that
// stands for it, put into out (zero-terminated).
inline int xmlEscape(unsigned long c, XMLContext context, char (&out)[24]) {
    const char* entity = nullptr;
    switch (c) {
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '"': entity = context == XMLContext::PListText ? nullptr : "&quot;"; break;
        case '\'': entity = context == XMLContext::PListText ? nullptr : "&apos;"; break;
        default: break;
    }
    if (entity) {
        int k = 0;
        while (entity[k]) out[k] = entity[k], ++k;
        out[k] = 0;
        return k;
    }
    unsigned long replacement = c;
    switch (context) {
        case XMLContext::Entities: return 0;
        case XMLContext::Text:
            if (c == '\r') return xmlCharRef(c, out);
            return 0;
        case XMLContext::Attribute:
            if (c == 0) replacement = kReplacement;  // no reference can stand for NUL
            else if (c < 0x20) return xmlCharRef(c, out);
            else return 0;
            break;
        case XMLContext::PListText:
            if (c == '\r') return xmlCharRef(c, out);
            if (isXMLChar(c)) return 0;
            replacement = kReplacement;
            break;
    }
    unsigned char* end = putUtf8((unsigned char*)out, replacement);
    *end = 0;
    return (int)(end - (unsigned char*)out);
}

}  // namespace textcodec
}  // namespace core
