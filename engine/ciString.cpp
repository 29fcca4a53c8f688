// core::String: storage, decoding and encoding, numbers, shaping, cursor walk,
// scan/format and whole-file load and save.
#include "ciString.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "ciLog.h"
#include "ciMath.h"
#include "ciStream.h"
#include "ciTextCodec.h"

namespace core {

const int String::AUTODETECT;
const char String::NL;
// Indexed by NumberBase for DECIMAL, OCTAL and BINARY. HEXADECIMAL and ROMAN have their own code
// and must not be used as an index here.
const int String::iBase[3] = {10, 8, 2};

namespace {

typedef String::Char Char;

// True when the 8 bytes at p are all ASCII.
inline bool asciiWord(const unsigned char* p) {
    uint64_t w;
    // memcpy allows any alignment of p. A byte beyond ASCII has its top bit set, and the mask
    // tests all eight of those at once.
    std::memcpy(&w, p, 8);
    return (w & 0x8080808080808080ull) == 0;
}

// Blanks of the cursor walk and of scan.
inline bool isWalkBlank(unsigned long v) { return textcodec::isXMLSpace(v); }
inline bool isLineBreak(unsigned long v) { return v == '\n' || v == '\r'; }

// A byte argument compared with a character: by its unsigned value against the whole code point.
inline unsigned long byteValue(char c) { return (unsigned long)(unsigned char)c; }

// Length of the UTF-8 sequence that starts with `b` (a stray continuation byte counts as 1).
inline int utf8SequenceLength(unsigned char b) {
    if (b < 0x80) return 1;
    // The leading one bits give the length. E2 is 1110 0010: bits 0x40 and 0x20 are set and 0x10
    // is clear, so it starts three bytes. F0 to FF all count as four.
    if ((b & 0x40) == 0) return 1;
    if ((b & 0x20) == 0) return 2;
    if ((b & 0x10) == 0) return 3;
    return 4;
}

// Decodes the sequence at p[0..len-1] (len from utf8SequenceLength, all bytes present).
inline unsigned long utf8Decode(const unsigned char* p, int len) {
    unsigned char b = p[0];
    if (b < 0x80) return b;
    unsigned long cp;
    switch (len) {
        case 2: cp = b & 0x1F; break;
        case 3: cp = b & 0x0F; break;
        case 4: cp = b & 0x07; break;
        default: return b & 0x0F;  // stray continuation byte
    }
    // Each further byte adds its low six bits: C3 A9 gives 3 shifted by 6, plus 0x29, which is
    // 0xE9.
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (p[k] & 0x3F);
    return cp;
}

// Byte count of an AUTODETECT input: up to the first zero unit of the encoding.
int autodetectLength(const unsigned char* p, int encoding) {
    // The input has to end with a zero unit of its encoding, as the scan has no other limit.
    // UTF-16 and UTF-32 move by whole units, so a zero byte inside a character does not stop it.
    size_t i = 0;
    if (encoding == String::UTF16LE) {
        while (p[i] != 0 || p[i + 1] != 0) i += 2;
    } else if (encoding == String::UTF32LE) {
        while (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 0 || p[i + 3] != 0) i += 4;
    } else {
        i = std::strlen((const char*)p);
    }
    return (int)i;
}

// Sign, '0' padding in front to `width` characters, then the digits, as one String.
String signedPadded(bool negative, const char* digits, size_t n, int width) {
    std::string t;
    // The sign is not counted in width: -7 with width 3 gives "-007". number(double) passes one
    // less for negative values to get a total width.
    size_t pad = width > 0 && (size_t)width > n ? (size_t)width - n : 0;
    t.reserve(1 + pad + n);
    if (negative) t += '-';
    t.append(pad, '0');
    t.append(digits, n);
    return String(t.data(), (int)t.size(), String::SINGLEBYTE);
}

String formatInteger(bool negative, unsigned long long m, int width, String::NumberBase base) {
    // There is no Roman zero, so 0 goes on to the branch below and prints "0".
    if (base == String::ROMAN && m != 0) {  // no upper limit: 4000 is "MMMM"
        static const unsigned long long romeValues[13] = {1000, 900, 500, 400, 100, 90, 50,
                                                          40,   10,  9,   5,   4,   1};
        static const char* const romeLetters[13] = {"M",  "CM", "D",  "CD", "C",  "XC", "L",
                                                    "XL", "X",  "IX", "V",  "IV", "I"};
        std::string t;
        // Takes the largest value that still fits, again and again. The subtractive pairs are in
        // the table, so 1994 becomes M, CM, XC, IV without special cases.
        for (int i = 0; i < 13; ++i)
            while (m >= romeValues[i]) {
                t += romeLetters[i];
                m -= romeValues[i];
            }
        return signedPadded(negative, t.data(), t.size(), width);
    }
    // Filled from the end, since digits come out lowest first. The longest case, 64 binary digits,
    // fits.
    char buf[72];
    char* end = buf + sizeof(buf);
    char* p = end;
    if (m == 0 || base < String::DECIMAL || base > String::ROMAN) {
        *--p = '0';
    } else if (base == String::HEXADECIMAL) {
        static const char digits[] = "0123456789ABCDEF";
        for (; m; m >>= 4) *--p = digits[m & 0xF];
    } else {
        const unsigned long long radix = (unsigned long long)String::iBase[base];
        for (; m; m /= radix) *--p = (char)('0' + (int)(m % radix));
    }
    return signedPadded(negative, p, (size_t)(end - p), width);
}

inline unsigned long long magnitudeOf(long long v) {
    // Negating the smallest long long would overflow. The unsigned subtraction wraps instead and
    // gives 9223372036854775808.
    return v < 0 ? 0ull - (unsigned long long)v : (unsigned long long)v;
}

// Fraction digits that print a finite, non-negative double exactly.
int exactFractionDigits(double v) {
    // Zero has no set bit to look for, and counting its trailing zeros below would be undefined.
    if (v == 0.0) return 0;
    int e = 0;
    double m = std::frexp(v, &e);  // v = m * 2^e, 0.5 <= m < 1
    unsigned long long mant = (unsigned long long)std::ldexp(m, 53);
    // A double whose lowest set bit is worth 2^-k needs exactly k decimals. For 0.75 the mantissa
    // is 3 * 2^51, so lowExp is 0 - 53 + 51 = -2 and two digits are enough.
    int lowExp = e - 53 + __builtin_ctzll(mant);
    return lowExp < 0 ? -lowExp : 0;
}

// "%.*f" of a finite, non-negative value, into `out`.
void fixedText(double v, int digits, std::string& out) {
    char small[128];
    int n = std::snprintf(small, sizeof small, "%.*f", digits, v);
    if (n < 0) {
        out = "0";
    } else if ((size_t)n < sizeof small) {
        // snprintf returns the full length even when the text was cut, so this test tells whether
        // a second pass into a larger buffer is needed.
        out.assign(small, (size_t)n);
    } else {
        out.assign((size_t)n + 1, '\0');
        std::snprintf(&out[0], out.size(), "%.*f", digits, v);
        out.resize((size_t)n);
    }
}

}  // namespace

// --- storage

namespace {

// Bytes a unit needs to hold the value.
inline int widthFor(unsigned long v) { return v < 0x100 ? 1 : v <= 0xFFFFFFFFul ? 4 : 8; }

// Capacity after growing to n characters: twice n, and the zero after them.
inline int grownCapacity(int n) { return 2 * n + 1; }

// Raw memory that must go back through freeUnits(), not delete[]. Units come uninitialized;
// callers write them and the zero behind them.
inline void* allocUnits(int n, int w) { return ::operator new((size_t)n * (size_t)w); }
inline void freeUnits(void* p) { ::operator delete(p); }
inline void zeroUnits(void* p, int w, int from, int to) {
    // from and to count units, not bytes. An empty or reversed range does nothing.
    if (to > from) std::memset((char*)p + (size_t)from * w, 0, (size_t)(to - from) * w);
}

inline unsigned long val(unsigned char u) { return u; }
inline unsigned long val(uint32_t u) { return u; }
inline unsigned long val(const Char& c) { return c.value; }

// Calls f with the units typed by their width.
template <class F>
inline auto withUnits(const void* p, int w, F&& f) {
    // The widths are 1, 4 and 8 bytes. The last case takes the rest as Char, so no other width may
    // be stored.
    switch (w) {
        case 1: return f((const unsigned char*)p);
        case 4: return f((const uint32_t*)p);
        default: return f((const Char*)p);
    }
}

template <class F>
inline auto withUnits(void* p, int w, F&& f) {
    switch (w) {
        case 1: return f((unsigned char*)p);
        case 4: return f((uint32_t*)p);
        default: return f((Char*)p);
    }
}

template <class T>
inline void put(T* to, int i, unsigned long v) { to[i] = (T)v; }
inline void put(Char* to, int i, unsigned long v) { to[i].value = v; }

// Copies n units of width fw into storage of width tw (wide enough for the values).
void convertUnits(void* to, int tw, const void* from, int fw, int n) {
    if (n <= 0) return;
    if (tw == fw) {
        // memmove allows source and target to overlap.
        std::memmove(to, from, (size_t)n * (size_t)tw);
        return;
    }
    // Nesting the two calls picks both types once, outside the loop, so the loop itself has no
    // test for width.
    withUnits(to, tw, [&](auto* t) {
        withUnits(from, fw, [&](const auto* f) {
            for (int i = 0; i < n; ++i) put(t, i, val(f[i]));
            return 0;
        });
        return 0;
    });
}

// Fewest bytes a unit that hold all n units.
int neededWidth(const void* p, int w, int n) {
    if (w == 1) return 1;
    return withUnits(p, w, [&](const auto* u) {
        // The OR has the same highest bit as the largest value, so it needs the same width as that
        // value, and the loop needs no comparisons.
        unsigned long all = 0;
        for (int i = 0; i < n; ++i) all |= val(u[i]);
        return widthFor(all);
    });
}

bool sameUnits(const void* a, int aw, const void* b, int bw, int n) {
    if (n <= 0) return true;
    // Bytes can be compared directly only at equal width. Otherwise values are compared, so the
    // same text in one-byte and four-byte storage is equal.
    if (aw == bw) return std::memcmp(a, b, (size_t)n * (size_t)aw) == 0;
    return withUnits(a, aw, [&](const auto* x) {
        return withUnits(b, bw, [&](const auto* y) {
            for (int i = 0; i < n; ++i)
                if (val(x[i]) != val(y[i])) return false;
            return true;
        });
    });
}

inline bool within(const void* p, const void* base, size_t bytes) {
    return base && (const char*)p >= (const char*)base && (const char*)p < (const char*)base + bytes;
}

}  // namespace

// Frees the copies made by the const asUnicode() and by asChar(). This must happen whenever the
// text changes, or they would go on showing the old text. Pointers handed out from them end here.
void String::dropCaches() {
    if (Char* w = wide.load(std::memory_order_relaxed)) {
        freeUnits(w);
        wide.store(nullptr, std::memory_order_relaxed);
    }
    if (char* o = oneByte.load(std::memory_order_relaxed)) {
        delete[] o;
        oneByte.store(nullptr, std::memory_order_relaxed);
    }
}

void String::releaseStorage() {
    dropCaches();
    // Borrowed units belong to someone else and are only let go of.
    if (!borrowed) freeUnits(units);
    units = nullptr;
    borrowed = false;
    exposed = false;
}

void String::clearMem() {
    releaseStorage();
    initData();
}

// Frees the old storage first, so whatever the caller still needs from it must already be in
// fresh. The block must have come from allocUnits(), with cap counted in units.
void String::adopt(void* fresh, int len, int cap, int w) {
    releaseStorage();
    units = fresh;
    length = len;
    capacity = cap;
    width = (unsigned char)w;
}

// Called before writing in place: afterwards the units belong to this String, have at least w
// bytes each, and no cached copy is left. Storage is never made narrower here.
void String::ownAs(int w) {
    if (!units) return;
    if (w < width) w = width;
    if (borrowed || w != width) {
        // A borrowed text may have no room counted for its zero, so the copy gets at least length
        // + 1.
        int cap = capacity < length + 1 ? length + 1 : capacity;
        void* fresh = allocUnits(cap, w);
        convertUnits(fresh, w, units, width, length);
        zeroUnits(fresh, w, length, cap);
        adopt(fresh, length, cap, w);
    } else {
        dropCaches();
    }
}

void String::initMem(int n) {
    if (n < 0) n = 0;
    void* fresh = allocUnits(n + 1, 1);
    zeroUnits(fresh, 1, 0, n + 1);
    adopt(fresh, n, n + 1, 1);
}

void String::setCapacity(int newCapacity) {
    if (newCapacity < 1) newCapacity = 1;
    const int w = units ? width : 1;
    void* fresh = allocUnits(newCapacity, w);
    // One unit is held back for the zero, so a small capacity cuts the text: "hello" with capacity
    // 4 keeps "hel".
    int keep = units ? (length < newCapacity - 1 ? length : newCapacity - 1) : 0;
    if (units) convertUnits(fresh, w, units, width, keep);
    zeroUnits(fresh, w, keep, newCapacity);
    adopt(fresh, keep, newCapacity, w);
}

// Makes space for more characters without changing length. The caller writes them, moves length on
// and puts the zero behind them.
void String::room(int more, int minWidth) {
    int old = length;
    int n = old + (more > 0 ? more : 0);
    int w = units && width > minWidth ? width : minWidth;
    bool grow = !units || n + 1 > capacity;
    if (grow || borrowed || w != width) {
        // Doubling keeps repeated appends cheap: a full text of 10 that gets one more has n = 11
        // and is given capacity 23.
        int cap = grow ? grownCapacity(n) : capacity;
        void* fresh = allocUnits(cap, w);
        if (units) convertUnits(fresh, w, units, width, old);
        // Only Char storage is shown as it is (get, asUnicode): narrower storage needs
        // just the zero after the text, which every writer puts there.
        zeroUnits(fresh, w, old, w == 8 ? cap : old + 1);
        adopt(fresh, old, cap, w);
    } else {
        dropCaches();
    }
}

void String::setLength(int n) {
    if (n < 0) n = 0;
    // The condition counts the zero too. For n of 1 or more, 2 * n is enough for n + 1 units.
    if (!units || n + 1 > capacity)
        setCapacity(n < 1 ? 1 : 2 * n);
    else
        ownAs(width);
    // The cut part is cleared, so the new end has its zero and no old characters stay behind it.
    // Growing fills the new part with zero characters.
    if (n < length) zeroUnits(units, width, n, length);
    if (n > length) zeroUnits(units, width, length, n + 1);
    length = n;
}

bool String::isTrimChar(Char c) { return textcodec::isTrimBlank(c.value); }

void String::assignUnits(const void* from, int fromWidth, int n, bool narrow) {
    // Bad input gives an empty text that does have a buffer, which other methods tell apart from a
    // String without one.
    if (!from || n < 0) n = 0;
    int w = n == 0 ? 1 : narrow ? neededWidth(from, fromWidth, n) : fromWidth;
    void* fresh = allocUnits(n + 1, w);  // before freeing: `from` may be this String's own
    convertUnits(fresh, w, from, fromWidth, n);
    zeroUnits(fresh, w, n, n + 1);
    adopt(fresh, n, n + 1, w);
    resetCursor();
}

// Besides the storage, the two cached copies are tested, because a pointer from asChar() or
// asUnicode() may come back as the source of an append.
bool String::ownsBytes(const void* p) const {
    if (!p) return false;
    const size_t size = (size_t)capacity * (units ? width : 0);
    return within(p, units, size) || within(p, wide.load(std::memory_order_relaxed), (size_t)capacity * sizeof(Char)) ||
           within(p, oneByte.load(std::memory_order_relaxed), (size_t)length + 1);
}

void String::appendUnits(const void* from, int fromWidth, int n) {
    if (!from || n <= 0 || appendInPlace(from, fromWidth, n)) return;
    // This path swaps the block by hand and not through adopt(), so it is limited to storage that
    // is owned and has no cached copies, which nothing here would drop.
    if (units && !borrowed && fromWidth == width && !hasCaches()) {
        // Same width, no room: `from` may be this String's own, so it is copied before the
        // old storage goes.
        const size_t w = width;
        const int grown = length + n;
        const int cap = grownCapacity(grown);
        char* fresh = (char*)allocUnits(cap, width);
        std::memcpy(fresh, units, (size_t)length * w);
        std::memcpy(fresh + (size_t)length * w, from, (size_t)n * w);
        zeroUnits(fresh, width, grown, width == 8 ? cap : grown + 1);  // Char storage is zero to the end
        freeUnits(units);
        units = fresh;
        length = grown;
        capacity = cap;
        return;
    }
    if (ownsBytes(from)) {  // own characters: copied before the storage changes
        std::vector<char> copy((const char*)from, (const char*)from + (size_t)n * fromWidth);
        // The copy lies outside this String, so the second call does not come back here.
        appendUnits(copy.data(), fromWidth, n);
        return;
    }
    // The source is measured only when its units are wider. Chars that hold plain ASCII therefore
    // leave one-byte storage at one byte.
    int need = fromWidth <= width ? fromWidth : neededWidth(from, fromWidth, n);
    room(n, need);
    convertUnits((char*)units + (size_t)length * width, width, from, fromWidth, n);
    length += n;
    zeroUnits(units, width, length, length + 1);
}

// Checks nothing: i must lie inside the capacity, and v must fit the present width, or its upper
// bits are lost.
void String::putUnit(int i, unsigned long v) {
    withUnits(units, width, [&](auto* u) {
        put(u, i, v);
        return 0;
    });
}

String String::slice(int first, int n) const {
    String r;
    // The range must lie inside the text; callers clamp it first. The piece keeps this String's
    // width, without a search for a narrower one.
    r.assignUnits((const char*)units + (size_t)first * width, width, n, false);
    return r;
}

namespace {

bool allAscii(const unsigned char* p, int n) {
    int i = 0;
    for (; n - i >= 8; i += 8)
        if (!asciiWord(p + i)) return false;
    for (; i < n; ++i)
        if (p[i] >= 0x80) return false;
    return true;
}

// Upper bound of the characters n bytes of UTF-16, UTF-32 or single bytes decode to
// (exact for single bytes), and the unit width they need. UTF-8 has its own decoder.
int decodeBound(const unsigned char* p, int n, int encoding, int& w) {
    w = 1;
    switch (encoding) {
        case String::UTF16LE:
            // Only the high bytes are looked at. If each is zero, all characters are below 0x100
            // and one byte each will do.
            for (int i = 1; i < n; i += 2)
                if (p[i]) {
                    w = 4;
                    break;
                }
            // A surrogate pair turns two units into one character, so the real count can be lower.
            return n / 2;
        case String::UTF32LE:
            for (int i = 0; i + 3 < n; i += 4)
                if (p[i + 1] | p[i + 2] | p[i + 3]) {
                    w = 4;
                    break;
                }
            return n / 4;
        case String::SINGLEBYTE: return n;
        default: return 0;
    }
}

// Writes the characters of n bytes (not UTF-8) into out (room for the bound); returns the count.
template <class T>
int decodeInto(const unsigned char* p, int n, int encoding, T* out) {
    int count = 0;
    switch (encoding) {
        case String::UTF16LE: {
            int i = 0;
            // A single byte left at the end is ignored.
            while (n - i >= 2) {
                unsigned long u = (unsigned long)p[i] | ((unsigned long)p[i + 1] << 8);
                i += 2;
                if (u < 0xD800 || u > 0xDFFF) {
                    put(out, count++, u);
                } else if (u <= 0xDBFF && n - i >= 2) {
                    unsigned long low = (unsigned long)p[i] | ((unsigned long)p[i + 1] << 8);
                    // If the second unit is no low surrogate, i stays on it: only the first is
                    // skipped, and the second is decoded on its own next.
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                        put(out, count++, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                        i += 2;
                    }
                }
                // any other surrogate unit is skipped
            }
            break;
        }
        case String::UTF32LE:
            for (int i = 0; n - i >= 4; i += 4)
                put(out, count++,
                    (unsigned long)p[i] | ((unsigned long)p[i + 1] << 8) | ((unsigned long)p[i + 2] << 16) |
                        ((unsigned long)p[i + 3] << 24));
            break;
        case String::SINGLEBYTE:
            for (int i = 0; i < n; ++i) put(out, count++, p[i]);
            break;
        default:
            break;
    }
    return count;
}

int decodeAny(const unsigned char* p, int n, int encoding, void* out, int w) {
    return withUnits(out, w, [&](auto* o) { return decodeInto(p, n, encoding, o); });
}

// Decodes n bytes of UTF-8 into out (room for n units); returns the count, with the OR
// of all code points in `all`. Words of 8 ASCII bytes go at once when `words`.
template <bool words>
int decodeUtf8Units(const unsigned char* p, int n, uint32_t* out, uint32_t& all) {
    int count = 0;
    int i = 0;
    uint32_t bits = 0;
    while (i < n) {
        const unsigned char b = p[i];
        uint32_t c;
        if (b < 0x80) {
            // Eight bytes must be left before asciiWord() may read them.
            if (words && n - i >= 8 && asciiWord(p + i)) {
                for (int k = 0; k < 8; ++k) out[count + k] = p[i + k];
                i += 8;
                count += 8;
                continue;
            }
            c = b;
            i += 1;
        } else if ((b & 0xE0) == 0xC0 && n - i >= 2) {
            // These branches do the same sums as utf8Decode(), and must keep doing so:
            // compare(const char*) decodes with that function and has to agree with text stored
            // from here.
            c = ((uint32_t)(b & 0x1F) << 6) | (p[i + 1] & 0x3F);
            i += 2;
        } else if ((b & 0xF0) == 0xE0 && n - i >= 3) {
            c = ((uint32_t)(b & 0x0F) << 12) | ((uint32_t)(p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
            i += 3;
        } else if ((b & 0xC0) == 0xC0 && n - i >= 4) {  // F0..FF: four bytes
            c = ((uint32_t)(b & 0x07) << 18) | ((uint32_t)(p[i + 1] & 0x3F) << 12) |
                ((uint32_t)(p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
            i += 4;
        } else {
            int len = utf8SequenceLength(b);
            if (len > n - i) break;  // cut off by the end: dropped
            c = (uint32_t)utf8Decode(p + i, len);
            i += len;
        }
        // Gathered on the way so that the caller can choose the width without another pass.
        bits |= c;
        out[count++] = c;
    }
    all = bits;
    return count;
}

}  // namespace

// Text with characters beyond ASCII: decoded once into four-byte units with room for
// one a byte, then narrowed to one byte (Latin-1 text) or cut to size when much was left.
void String::decodeUtf8Text(const unsigned char* p, int n) {
    // No character takes less than one byte, so n units and the zero are enough for any input.
    uint32_t* out = static_cast<uint32_t*>(allocUnits(n + 1, 4));
    uint32_t all = 0;
    // Short texts skip the test for whole ASCII words.
    const int count = n < 64 ? decodeUtf8Units<false>(p, n, out, all) : decodeUtf8Units<true>(p, n, out, all);
    out[count] = 0;
    // 300 bytes of three-byte characters give 100 units in a block for 301; 100 is less than 150,
    // so they move to a block of 101. Otherwise the first block is kept as it is.
    if (all < 0x100 || count < n / 2) {
        const int w = all < 0x100 ? 1 : 4;
        void* fresh = allocUnits(count + 1, w);
        convertUnits(fresh, w, out, 4, count + 1);
        freeUnits(out);
        adopt(fresh, count, count + 1, w);
    } else {
        adopt(out, count, n + 1, 4);
    }
    resetCursor();
}

// Shared by the constructors, set() and append(). A null pointer changes nothing, not even when
// setting. Appending to a String without a buffer works like setting, and also resets the cursor.
void String::decode(const char* bytes, int byteCount, Encoding encoding, bool appending) {
    if (!bytes) return;
    const unsigned char* p = (const unsigned char*)bytes;
    int n = byteCount == AUTODETECT ? autodetectLength(p, encoding) : (byteCount < 0 ? 0 : byteCount);
    if (appending && units && ownsBytes(bytes)) {  // own characters: copied before the storage changes
        std::vector<char> copy(bytes, bytes + n);
        decode(copy.data(), n, encoding, true);
        return;
    }
    if (encoding == UTF8 && allAscii(p, n)) {
        // The usual case: one byte a character, as they are.
        if (appending && units) {
            appendUnits(p, 1, n);
            return;
        }
        void* fresh = allocUnits(n + 1, 1);
        // Copied before adopt() frees the old storage, because bytes may point into it.
        if (n) std::memcpy(fresh, p, (size_t)n);
        ((unsigned char*)fresh)[n] = 0;
        adopt(fresh, n, n + 1, 1);
        resetCursor();
        return;
    }
    if (encoding == UTF8) {
        if (appending && units) {
            String text;  // one UTF-8 decoder for both
            text.decodeUtf8Text(p, n);
            appendUnits(text.units, text.width, text.length);
        } else {
            decodeUtf8Text(p, n);
        }
        return;
    }
    int w = 1;
    int bound = decodeBound(p, n, encoding, w);
    if (appending && units) {
        // The count is known only after decoding, so space is made for the bound and length then
        // grows by what was really written.
        room(bound, w);
        int got = decodeAny(p, n, encoding, (char*)units + (size_t)length * width, width);
        zeroUnits(units, width, length + got, width == 8 ? length + bound : length + got + 1);
        length += got;
        return;
    }
    // Built aside first: the bytes may be this String's own one-byte copy.
    void* fresh = allocUnits(bound + 1, w);
    int got = decodeAny(p, n, encoding, fresh, w);
    zeroUnits(fresh, w, got, bound + 1);
    // UTF-16 with an unpaired surrogate and an "a" has a high byte set, so four-byte units were
    // chosen, yet only "a" is left.
    if (w > 1 && neededWidth(fresh, w, got) == 1) {
        // Only units that decoded to nothing (or to Latin-1) needed the room.
        void* narrow = allocUnits(bound + 1, 1);
        convertUnits(narrow, 1, fresh, w, got);
        zeroUnits(narrow, 1, got, bound + 1);
        freeUnits(fresh);
        fresh = narrow;
        w = 1;
    }
    adopt(fresh, got, bound + 1, w);
    resetCursor();
}

// --- construction and assignment

String::String(const String& other) {
    initData();
    // A copy of a String without a buffer has none either, while set() from such a String gives
    // "".
    if (!other.units) return;
    // Char storage may hold plain text that was widened only for access, so it is narrowed on
    // copying. The other widths are copied as they stand.
    if (other.width == 8) {
        assignUnits(other.units, 8, other.length, true);
        return;
    }
    // The units and the zero after them in one piece.
    const size_t bytes = (size_t)(other.length + 1) * other.width;
    units = allocUnits(other.length + 1, other.width);
    std::memcpy(units, other.units, bytes);
    length = other.length;
    capacity = other.length + 1;
    width = other.width;
    endMark = length - 1;
}

// Moves storage, cached copies and cursor over. This String must hold no storage of its own, as
// the pointers are simply overwritten; the reset of other keeps the blocks from being freed twice.
void String::take(String& other) {
    length = other.length;
    capacity = other.capacity;
    units = other.units;
    width = other.width;
    borrowed = other.borrowed;
    exposed = other.exposed;
    wide.store(other.wide.load(std::memory_order_relaxed), std::memory_order_relaxed);
    oneByte.store(other.oneByte.load(std::memory_order_relaxed), std::memory_order_relaxed);
    cursor = other.cursor;
    endMark = other.endMark;
    other.initData();
}

String::String(String&& other) noexcept {
    initData();
    if (other.borrowed)
        set(other);  // characters it does not own are copied
    else
        take(other);
}

String::String(String* other) {
    initData();
    if (other && other->units) set(*other);
}

String::String(const char* bytes, int byteCount, Encoding encoding) {
    initData();
    decode(bytes, byteCount, encoding, false);
}

String::String(const char* bytes, Encoding encoding) {
    initData();
    decode(bytes, AUTODETECT, encoding, false);
}

String::String(char c) {
    initData();
    set(c);
}

String::String(const Char* chars, int n) {
    initData();
    if (chars) set(chars, n);
}


String& String::operator=(const String& other) {
    if (this != &other) set(other);
    return *this;
}

String& String::operator=(String&& other) noexcept {
    if (this == &other) return *this;
    if (!other.units || other.borrowed) {
        set(other);  // a buffer-less source gives "", borrowed characters are copied
    } else {
        // take() overwrites the pointers, so the old storage has to go first.
        clearMem();
        take(other);
    }
    return *this;
}

void String::set(String* other) {
    if (other) set(*other);
}

void String::set(const String& other) {
    if (other.units)
        assignUnits(other.units, other.width, other.length, other.width == 8);
    else
        assignUnits(nullptr, 1, 0, false);
}

void String::set(const char* bytes, int byteCount, Encoding encoding) { decode(bytes, byteCount, encoding, false); }

void String::set(const char* bytes, Encoding encoding) { decode(bytes, AUTODETECT, encoding, false); }

void String::set(char c) {
    unsigned char one = (unsigned char)c;
    assignUnits(&one, 1, 1, false);
}

void String::set(const Char* chars, int n) { assignUnits(chars, 8, chars ? n : 0, true); }

// Takes over the array, which must come from new[]: it is copied, in narrower units where
// possible, and then deleted.
void String::setMem(Char* chars, int n) {
    if (!chars) {
        clear();
        return;
    }
    assignUnits(chars, 8, n < 0 ? 0 : n, true);
    delete[] chars;
}

void String::clear() { clearMem(); }

// --- appending, inserting, removing

void String::append(String* other) {
    if (other) append(*other);
}

void String::appendString(const String& other) {
    if (!units) {
        set(other);
        return;
    }
    if (other.units) appendUnits(other.units, other.width, other.length);
}

void String::append(char c) {
    unsigned char one = (unsigned char)c;
    if (!units) {
        assignUnits(&one, 1, 1, false);
        return;
    }
    // room() may replace the storage and change the width, so the character is written after it,
    // with the zero behind it.
    room(1, 1);
    putUnit(length++, one);
    putUnit(length, 0);
}

void String::append(Char c) {
    if (!units) {
        set(&c, 1);
        return;
    }
    // Widens the storage first if this character does not fit the present units.
    room(1, widthFor(c.value));
    putUnit(length++, c.value);
    putUnit(length, 0);
}

void String::append(const char* bytes, int byteCount, Encoding encoding) {
    decode(bytes, byteCount, encoding, true);
}

void String::append(const char* bytes, Encoding encoding) { decode(bytes, AUTODETECT, encoding, true); }

void String::append(const Char* chars, int n) {
    if (!units) {
        set(chars, n);
        return;
    }
    appendUnits(chars, 8, n);
}

void String::insert(int index, const String& text) {
    if (index < 0) index = 0;
    // An index at or past the end appends, and a negative one means the front.
    if (!units || index >= length) {
        append(text);
        return;
    }
    int n = text.getLength();
    if (n == 0) return;
    String copy(text);  // `text` may be this String
    int old = length;
    // Widened before the text is moved, so that the inserted characters fit.
    ownAs(copy.width);
    setLength(old + n);
    // Taken only now, since ownAs() and setLength() may both replace the storage.
    char* base = (char*)units;
    // The tail moves up to open the gap: "XY" put into "abcd" at 1 moves three units from 1 to 3,
    // giving "aXYbcd".
    std::memmove(base + (size_t)(index + n) * width, base + (size_t)index * width, (size_t)(old - index) * width);
    convertUnits(base + (size_t)index * width, width, copy.units, copy.width, n);
}

void String::insert(int index, char c) {
    int len = getLength();
    if (index < 0) index = 0;
    if (index > len) index = len;
    if (!units) {
        set(c);
        return;
    }
    // The text grows first and the tail then moves by one. At the end there is no tail and the
    // move covers no bytes.
    setLength(len + 1);
    char* base = (char*)units;
    std::memmove(base + (size_t)(index + 1) * width, base + (size_t)index * width, (size_t)(len - index) * width);
    putUnit(index, (unsigned char)c);
}

// Pulls an index outside the text to the nearest end, so 9 on "abc" removes the "c". The form with
// two arguments ignores such a first index instead.
void String::remove(int index) {
    if (getLength() == 0) return;
    if (index < 0) index = 0;
    if (index > length - 1) index = length - 1;
    remove(index, index);
}

// Both ends are included: 1 and 2 on "abcd" leave "ad". A last index past the end is cut back.
void String::remove(int first, int last) {
    int len = getLength();
    if (len == 0 || first < 0 || first >= len) return;
    if (last >= len) last = len - 1;
    if (last < first) return;
    int n = last - first + 1;
    // Makes the storage its own and drops the cached copies before the units are moved in place.
    ownAs(width);
    char* base = (char*)units;
    std::memmove(base + (size_t)first * width, base + (size_t)(last + 1) * width, (size_t)(len - last - 1) * width);
    setLength(len - n);
}

void String::removeLast() {
    if (getLength() > 0) setLength(length - 1);
}

String String::operator+(const String& other) const {
    String r(*this);
    r.append(other);
    return r;
}

String String::operator+(const char* utf8) const {
    String r(*this);
    r.append(utf8);
    return r;
}

String operator+(const char* utf8, const String& s) {
    String r(utf8);
    r.append(s);
    return r;
}

String& String::operator+=(const String& other) {
    append(other);
    return *this;
}

String& String::operator<<(int value) {
    append(number(value, 0, DECIMAL));
    return *this;
}

// --- access and conversion out

namespace {
Char* noCharacter() {
    // One per thread, so threads do not write to the same character. It is set to zero again on
    // each call, as an earlier caller may have written to it.
    static thread_local Char none;
    none.value = 0;
    return &none;
}
}  // namespace

String::Char* String::asUnicode() {
    if (!units) return nullptr;
    // Turns the storage itself into Chars, so that writes through the pointer change this text.
    ownAs(8);
    exposed = true;  // may be written through: the storage stays Chars
    return (Char*)units;
}

// Leaves the storage alone and builds a Char copy beside it, kept for later calls until the text
// changes.
const String::Char* String::asUnicode() const {
    if (!units) return nullptr;
    if (width == 8) return (const Char*)units;
    Char* made = wide.load(std::memory_order_acquire);
    if (made) return made;
    // Made once and published; a thread that loses the race frees its own.
    Char* fresh = (Char*)allocUnits(capacity, 8);
    convertUnits(fresh, 8, units, width, length);
    zeroUnits(fresh, 8, length, capacity);
    // On success the copy is published. On failure made receives the pointer another thread has
    // stored, and that one is returned.
    if (wide.compare_exchange_strong(made, fresh, std::memory_order_acq_rel, std::memory_order_acquire)) return fresh;
    freeUnits(fresh);
    return made;
}

String::Char* String::get(int index) {
    Char* c = asUnicode();
    if (!c) return noCharacter();
    // An index outside the text, negative ones included, gives the zero behind the last character.
    return c + (index >= 0 && index <= length ? index : length);
}

const String::Char* String::get(int index) const {
    const Char* c = asUnicode();
    if (!c) return noCharacter();
    return c + (index >= 0 && index <= length ? index : length);
}

// Gives the low byte of each character, not UTF-8: 0x20AC becomes AC. The pointer belongs to this
// String and holds until the text changes.
const char* String::asChar() const {
    if (!units) return "";
    if (width == 1) return (const char*)units;  // the storage is that copy already
    char* made = oneByte.load(std::memory_order_acquire);
    if (made && exposed) {
        // The Chars may have been written through a pointer since: written again.
        for (int i = 0; i < length; ++i) made[i] = (char)(unsigned char)(unit(i) & 0xFF);
        return made;
    }
    if (made) return made;
    char* fresh = new char[(size_t)length + 1];
    for (int i = 0; i < length; ++i) fresh[i] = (char)(unsigned char)(unit(i) & 0xFF);
    fresh[length] = 0;
    if (oneByte.compare_exchange_strong(made, fresh, std::memory_order_acq_rel, std::memory_order_acquire))
        return fresh;
    delete[] fresh;
    return made;
}

CIStringBuffer<char> String::asUTF8() const {
    const int len = getLength();
    return withUnits(units, width, [&](const auto* u) {
        int count = 0;
        for (int i = 0; i < len; ++i) count += textcodec::utf8Length(val(u[i]));
        char* out = new char[(size_t)count + 1];
        // Equal counts mean that each character takes one byte in UTF-8, so they are all ASCII and
        // can be copied directly.
        if (count == len) {
            for (int i = 0; i < len; ++i) out[i] = (char)val(u[i]);
        } else {
            unsigned char* o = (unsigned char*)out;
            for (int i = 0; i < len; ++i) o = textcodec::putUtf8(o, val(u[i]));
        }
        out[count] = 0;
        return CIStringBuffer<char>(out, count);
    });
}

CIStringBuffer<unsigned short> String::asUTF16() const {
    int len = getLength();
    int count = 0;
    for (int i = 0; i < len; ++i) count += (unit(i) & 0xFFFF0000ul) ? 2 : 1;
    unsigned short* out = new unsigned short[(size_t)count + 1];
    int k = 0;
    for (int i = 0; i < len; ++i) {
        unsigned long v = unit(i);
        if (v & 0xFFFF0000ul) {
            // 0x1F600 leaves 0xF600. Its upper ten bits are 0x3D and its lower ten 0x200, so the
            // pair is D83D DE00.
            unsigned long w = v - 0x10000;
            out[k++] = (unsigned short)(0xD800 | ((w >> 10) & 0x3FF));
            out[k++] = (unsigned short)(0xDC00 | (w & 0x3FF));
        } else {
            out[k++] = (unsigned short)(v & 0xFFFF);
        }
    }
    out[k] = 0;
    return CIStringBuffer<unsigned short>(out, count);
}

CIStringBuffer<String::Char> String::asUTF32() const {
    int len = getLength();
    Char* out = new Char[(size_t)len + 1];
    if (len) convertUnits(out, 8, units, width, len);
    out[len].value = 0;
    return CIStringBuffer<Char>(out, len);
}

// --- comparison and search

namespace {
// Whether the n characters of b from 0 occur in a at i (both hold them).
inline bool matchAt(const void* a, int aw, int i, const void* b, int bw, int n) {
    return sameUnits((const char*)a + (size_t)i * aw, aw, b, bw, n);
}
}  // namespace

bool String::compare(String* other) const {
    if (!units) return other == nullptr;
    if (!other) return false;
    return length == other->length && sameUnits(units, width, other->units, other->width, length);
}

bool String::compare(const String& other) const { return compare(const_cast<String*>(&other)); }

bool String::compare(const char* utf8) const {
    if (!utf8) return !units;
    if (!units) return false;
    const unsigned char* p = (const unsigned char*)utf8;
    int n = (int)std::strlen(utf8);
    // Equal length in one-byte units and pure ASCII allow a plain byte comparison. Length alone is
    // not enough, as beyond ASCII the UTF-8 bytes differ from the stored ones.
    if (width == 1 && n == length && allAscii(p, n)) return std::memcmp(units, p, (size_t)n) == 0;
    int i = 0;
    int k = 0;
    while (i < n) {
        int len = utf8SequenceLength(p[i]);
        // A sequence cut off by the end is left out, just as decode() leaves it out.
        if (len > n - i) break;
        if (k >= length || unit(k) != utf8Decode(p + i, len)) return false;
        ++k;
        i += len;
    }
    return k == length;
}

bool String::contains(const String& other) const {
    // An empty text contains nothing, not even another empty one, while a text with characters
    // contains the empty one.
    if (getLength() == 0) return false;
    if (other.getLength() == 0) return true;
    return indexOf(other, 0) >= 0;
}

bool String::contains(const char* utf8) const {
    if (!utf8) return false;
    return contains(String(utf8));
}

bool String::contains(char c) const { return indexOf(c, 0) >= 0; }

bool String::startsWith(const String& other) const {
    int n = other.getLength();
    if (n == 0) return true;
    return getLength() >= n && sameUnits(units, width, other.units, other.width, n);
}

int String::indexOf(const String& other, int from) const {
    int len = getLength();
    int n = other.getLength();
    if (from < 0) from = 0;
    if (from >= len) return -1;
    if (n == 0) return from;
    // Comparing the first character here avoids a full comparison at most positions. n is not zero
    // at this point, so there is one.
    const unsigned long first = other.unit(0);
    for (int i = from; i + n <= len; ++i)
        if (unit(i) == first && matchAt(units, width, i, other.units, other.width, n)) return i;
    return -1;
}

int String::indexOf(char c, int from) const {
    int len = getLength();
    // The byte is compared as 0 to 255, so a char that is negative on this platform still finds
    // the Latin-1 character with its value.
    unsigned long v = byteValue(c);
    if (from < 0) from = 0;
    if (from >= len) return -1;
    if (width == 1) {
        const void* hit = std::memchr((const unsigned char*)units + from, (int)v, (size_t)(len - from));
        return hit ? (int)((const unsigned char*)hit - (const unsigned char*)units) : -1;
    }
    for (int i = from; i < len; ++i)
        if (unit(i) == v) return i;
    return -1;
}

// n is the number of characters to skip at the end. In "a/b/c", 0 finds the slash at 3; with 2 the
// search starts at index 2 and finds the one at 1.
int String::rightIndexOf(char c, int n) const {
    int len = getLength();
    unsigned long v = byteValue(c);
    long long from = (long long)len - 1 - n;  // n may be any int
    int start = from > len - 1 ? len - 1 : (int)(from < -1 ? -1 : from);
    for (int i = start; i >= 0; --i)
        if (unit(i) == v) return i;
    return -1;
}

bool operator==(const String& a, const String& b) {
    // Goes by length and characters only, so different unit widths can be equal, and a String
    // without a buffer equals "".
    return a.getLength() == b.getLength() && sameUnits(a.units, a.width, b.units, b.width, a.getLength());
}

bool operator!=(const String& a, const String& b) { return !(a == b); }

// Orders by code point, not by any language's rules, and a text comes after its own beginning:
// "ab" is less than "abc".
bool operator<(const String& a, const String& b) {
    int n = a.getLength() < b.getLength() ? a.getLength() : b.getLength();
    for (int i = 0; i < n; ++i)
        if (a.unit(i) != b.unit(i)) return a.unit(i) < b.unit(i);
    return a.getLength() < b.getLength();
}

bool operator>(const String& a, const String& b) { return b < a; }

// --- numbers

int String::toInt(int def, NumberBase base, bool* ok) const {
    if (ok) *ok = true;
    int len = getLength();
    // 32-bit arithmetic that wraps on overflow.
    unsigned int value = 0;
    unsigned int place = 1;
    if (base == DECIMAL || base == OCTAL || base == BINARY) {
        unsigned int radix = (unsigned int)iBase[base];
        // Digits are read from the last one forwards, each worth place: "-42" is 2 * 1 + 4 * 10,
        // then negated at the '-'. The sign ends the walk, so text in front of it is not looked
        // at. An empty text gives 0 with ok set.
        for (int i = len - 1; i >= 0; --i) {
            unsigned long c = unit(i);
            if (c >= '0' && c < '0' + radix) {
                value += (unsigned int)(c - '0') * place;
                place *= radix;
            } else if (c == '-') {
                return (int)(0u - value);
            } else {
                if (ok) *ok = false;
                return def;
            }
        }
        return (int)value;
    }
    if (base == HEXADECIMAL) {
        // '#', 'x' and '$' end the number from the left: "0x1F" is 15 + 1 * 16 = 31, and the "0"
        // before the "x" is never read.
        for (int i = len - 1; i >= 0; --i) {
            unsigned long c = unit(i);
            unsigned int d;
            if (c >= '0' && c <= '9')
                d = (unsigned int)(c - '0');
            else if (c >= 'A' && c <= 'F')
                d = (unsigned int)(c - 'A' + 10);
            else if (c >= 'a' && c <= 'f')
                d = (unsigned int)(c - 'a' + 10);
            else if (c == '#' || c == 'x' || c == '$')
                return (int)value;
            else {
                if (ok) *ok = false;
                return def;
            }
            value += d * place;
            place *= 16u;
        }
        return (int)value;
    }
    if (base == ROMAN) {
        for (int i = 0; i < len; ++i) {
            unsigned long c = unit(i);
            unsigned long next = i + 1 < len ? unit(i + 1) : 0;
            switch (c) {
                case 'M': value += 1000; break;
                case 'D': value += 500; break;
                case 'L': value += 50; break;
                case 'V': value += 5; break;
                case 'C':
                    if (next == 'M') { value += 900; ++i; }
                    else if (next == 'D') { value += 400; ++i; }
                    else value += 100;
                    break;
                case 'X':
                    if (next == 'C') { value += 90; ++i; }
                    else if (next == 'L') { value += 40; ++i; }
                    else value += 10;
                    break;
                case 'I':
                    if (next == 'X') { value += 9; ++i; }
                    else if (next == 'V') { value += 4; ++i; }
                    else value += 1;
                    break;
                default: break;
            }
        }
        return (int)value;
    }
    if (ok) *ok = false;
    return def;
}

float String::toFloat(float def, bool* ok) const {
    if (ok) *ok = true;
    // Walked from the end: digits after the separator, the separator (any one
    // non-digit), digits before it, and a '-' that ends the walk.
    std::string after;
    std::string before;
    bool separator = false;
    bool negative = false;
    for (int i = getLength() - 1; i >= 0; --i) {
        unsigned long c = unit(i);
        if (c >= '0' && c <= '9') {
            (separator ? before : after).push_back((char)c);
        } else if (c == '-') {
            negative = true;
            break;
        } else if (separator) {
            if (ok) *ok = false;
            return def;
        } else {
            separator = true;
        }
    }
    // With no separator the digits gathered as the fraction were the whole number, so they change
    // places.
    if (!separator) before.swap(after);
    // The digits were collected from the end, so they are turned round here. "-12.5" leaves "21"
    // and "5" and becomes "12.50"; the added zero makes sure that a digit follows the point.
    std::string text(before.rbegin(), before.rend());
    if (text.empty()) text = "0";
    text += '.';
    text.append(after.rbegin(), after.rend());
    text += '0';
    // Correctly rounded from the decimal digits.
    float value = 0.0f;
    std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), value);
    // The range error does not say which way it went. A digit other than zero before the point
    // means too large, otherwise the value was too small and becomes zero.
    if (r.ec == std::errc::result_out_of_range)
        value = before.find_first_not_of('0') != std::string::npos ? HUGE_VALF : 0.0f;
    return negative ? -value : value;
}

bool String::toBool() const {
    String lower = lowerCase();
    return lower.compare("true") || lower.compare("1");
}

String String::number(int value, int width, NumberBase base) {
    return formatInteger(value < 0, magnitudeOf(value), width, base);
}

String String::number(unsigned int value, int width, NumberBase base) {
    return formatInteger(false, value, width, base);
}

String String::number(long value, int width, NumberBase base) {
    return formatInteger(value < 0, magnitudeOf(value), width, base);
}

String String::number(unsigned long value, int width, NumberBase base) {
    return formatInteger(false, value, width, base);
}

String String::number(long long value, int width, NumberBase base) {
    return formatInteger(value < 0, magnitudeOf(value), width, base);
}

String String::number(unsigned long long value, int width, NumberBase base) {
    return formatInteger(false, value, width, base);
}

String String::number(double value, int precision, int width) {
    if (std::isnan(value)) return String("nan");
    if (std::isinf(value)) return String(value > 0 ? "inf" : "-inf");
    if (precision >= 0) value = CIMath::roundTo(value, precision);
    // The sign is taken after rounding, so a small negative value that rounds to zero prints
    // without a '-'.
    bool negative = value < 0;
    double v = std::fabs(value);
    // Digits of the exact value; with a precision they are cut there, rounded.
    int exact = exactFractionDigits(v);
    std::string t;
    // The precision is an upper limit, not a fixed count: 0.5 with precision 3 prints "0.5". With
    // a negative precision all digits of the exact value are written, which for 0.1 is 55
    // decimals.
    fixedText(v, precision >= 0 && exact > precision ? precision : exact, t);
    // A whole number still shows a fraction, so 3 prints "3.0".
    if (t.find('.') == std::string::npos) t += ".0";
    // signedPadded() leaves the sign out of its width, so it is taken off here: -1.5 with width 6
    // gives "-001.5".
    return signedPadded(negative, t.data(), t.size(), negative ? width - 1 : width);
}

String String::number(float value, int precision, int width) { return number((double)value, precision, width); }

String String::number(bool value) { return String(value ? "true" : "false"); }

// --- shaping

String String::substr(int first, int last) const {
    if (!units) return String();
    if (length == 0) return String("");
    int end = length - 1;
    if (first < 0) first = 0;
    if (first > end) first = end;
    // Must come before the test below, which would otherwise raise -1 to first and return a single
    // character.
    if (last == -1) last = end;
    if (last < first) last = first;
    if (last > end) last = end;
    return slice(first, last - first + 1);
}

String String::trimmed() const {
    int len = getLength();
    int a = 0;
    while (a < len && isTrimChar(Char(unit(a)))) ++a;
    int b = len - 1;
    while (b >= a && isTrimChar(Char(unit(b)))) --b;
    // Only blanks, or nothing at all: the result is "", with a buffer.
    if (b < a) return String("");
    return slice(a, b - a + 1);
}

void String::trim() { set(trimmed()); }

CIArray<String> String::tokenize(char separator) const {
    CIArray<String> pieces;
    int len = getLength();
    unsigned long sep = byteValue(separator);
    int start = 0;
    for (int i = 0; i <= len; ++i) {
        // The end of the text closes the last piece like a separator. Empty pieces are dropped, so
        // ",a,,b" gives "a" and "b".
        if (i == len || unit(i) == sep) {
            if (i > start) pieces.push_back(slice(start, i - start));
            start = i + 1;
        }
    }
    return pieces;
}

String String::getWithLeading(int width, char fill) const {
    if (width <= 0) return String("");
    int len = getLength();
    String r("");
    for (int i = len; i < width; ++i) r.append(fill);
    // A text longer than width loses its beginning: "12345" with width 3 gives "345", while "7"
    // filled with '0' gives "007".
    int from = len > width ? len - width : 0;
    if (len) r.appendUnits((const char*)units + (size_t)from * this->width, this->width, len - from);
    // The text was appended to "", and the cursor's end has to be set to the new last character.
    r.resetCursor();
    return r;
}

String String::getWithSpaces(int width) const {
    String r(*this);
    // Appending characters needs no buffer, but with width 0 or less none is appended, and the
    // result should still be "".
    if (!r.units) r.set("");
    while (r.getLength() < width) r.append(' ');
    return r;
}

// Runs an in-place edit on a copy, so that each pair, such as reverse() and reversed(), shares one
// piece of code.
String String::copyWith(void (String::*edit)()) const {
    String r(*this);
    (r.*edit)();
    return r;
}

String String::reversed() const { return copyWith(&String::reverse); }

void String::reverse() {
    ownAs(width);
    for (int i = 0, j = getLength() - 1; i < j; ++i, --j) {
        const unsigned long a = unit(i);
        putUnit(i, unit(j));
        putUnit(j, a);
    }
}

String String::lowerCase() const { return copyWith(&String::toLowerCase); }

String String::upperCase() const { return copyWith(&String::toUpperCase); }

void String::toLowerCase() {
    ownAs(width);
    // Changes the letters A to Z only; accented and other letters stay as they are.
    for (int i = 0; i < getLength(); ++i)
        if (unit(i) >= 'A' && unit(i) <= 'Z') putUnit(i, unit(i) + 32);
}

void String::toUpperCase() {
    ownAs(width);
    for (int i = 0; i < getLength(); ++i)
        if (unit(i) >= 'a' && unit(i) <= 'z') putUnit(i, unit(i) - 32);
}

String String::replaced(const String& search, const String& replacement) const {
    int n = search.getLength();
    int len = getLength();
    // An empty search text would match at each position without moving on, so the text is returned
    // unchanged.
    if (n == 0 || !units) return *this;
    String r("");
    int kept = 0;  // characters before `kept` are in r
    int i = 0;
    while (i + n <= len) {
        if (matchAt(units, width, i, search.units, search.width, n)) {
            // What lies between two matches is copied in one piece. For "aXbX" the first match
            // copies "a", the second "b". Inserted text is not searched again, so a replacement
            // may contain the search text.
            r.appendUnits((const char*)units + (size_t)kept * width, width, i - kept);
            r.append(replacement);
            i += n;
            kept = i;
        } else {
            ++i;
        }
    }
    r.appendUnits((const char*)units + (size_t)kept * width, width, len - kept);
    return r;
}

void String::replace(const String& search, const String& replacement) { set(replaced(search, replacement)); }

// --- cursor walk

void String::resetCursorEnd() { endMark = getLength() - 1; }

bool String::getNextWord(String& out, bool keepBlanks) {
    // The walk ends when the cursor has passed endMark. It also stops if the text has become
    // shorter than endMark expects, before anything outside it is read.
    if (!units || length == 0 || cursor > endMark || endMark >= length) return false;
    // The last character is handed out as it is, even when it is a blank.
    if (cursor == endMark) {
        out = slice(cursor, 1);
        ++cursor;
        return true;
    }
    int start = cursor;
    int i = cursor;
    while (i < endMark && isWalkBlank(unit(i))) ++i;
    // Runs of blanks come out as pieces of their own: "ab cd" gives "ab", " " and "cd", and
    // without keepBlanks "ab" and "cd".
    if (keepBlanks && i > start) {
        out = slice(start, i - start);
        cursor = i;
        return true;
    }
    int j = i;
    while (j <= endMark && !isWalkBlank(unit(j))) ++j;
    out = slice(i, j - i);
    cursor = j;
    return j > i;
}

String String::getNextWord(bool keepBlanks) {
    String out;
    if (!getNextWord(out, keepBlanks)) return String();
    return out;
}

bool String::getNextLine(String& out) {
    if (!units || length == 0 || cursor > endMark || endMark >= length) return false;
    // A last character that is a line break ends the walk (no empty line after it).
    if (cursor == endMark && isLineBreak(unit(cursor))) return false;
    // Skips a whole run of line breaks, so CR LF counts once and empty lines are not returned:
    // "a", two breaks and "b" give two lines.
    int i = cursor;
    while (i <= endMark && isLineBreak(unit(i))) ++i;
    int j = i;
    while (j <= endMark && !isLineBreak(unit(j))) ++j;
    out = slice(i, j - i);
    cursor = j;
    return true;
}

String String::getNextLine() {
    String out;
    if (!getNextLine(out)) return String();
    return out;
}

CIArray<String> String::getWordArray(bool keepBlanks) {
    CIArray<String> words;
    // Goes on from the present cursor, so words already fetched are not repeated, and leaves the
    // cursor where the walk stopped.
    String word;
    while (getNextWord(word, keepBlanks)) words.push_back(word);
    return words;
}

// --- formatted text

// The first pass measures the output (`size` is not needed for that); a longer
// output is written again into a buffer of exactly its size.
String String::formatArgs(int /*size*/, const char* fmt, va_list args) {
    if (!fmt) return String("");
    char small[512];
    va_list again;
    // vsnprintf uses up args, so the second pass needs its own copy. It has to be ended on each
    // way out.
    va_copy(again, args);
    int n = std::vsnprintf(small, sizeof small, fmt, args);
    if (n < 0) {
        va_end(again);
        CILog::getDefaultLog()->info() << "[Core] String::format: invalid format" << CILog::endl;
        return String("");
    }
    if ((size_t)n < sizeof small) {
        va_end(again);
        return String(small, AUTODETECT, UTF8);
    }
    // One more than n for the terminating zero, which vsnprintf counts in the size but not in its
    // result.
    std::vector<char> big((size_t)n + 1);
    std::vsnprintf(big.data(), big.size(), fmt, again);
    va_end(again);
    return String(big.data(), AUTODETECT, UTF8);
}

String String::format(int size, String fmt, ...) {
    CIStringBuffer<char> f = fmt.asUTF8();
    va_list args;
    va_start(args, fmt);
    String r = formatArgs(size, f.get(), args);
    va_end(args);
    return r;
}

String String::format(int size, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    String r = formatArgs(size, fmt, args);
    va_end(args);
    return r;
}

// Walks format and text side by side. Blanks in the format are ignored and blanks in the text are
// skipped before each item, so "%d,%d" reads "1 , 2" differently from sscanf: a number token runs
// to the next blank.
bool String::scanArgs(const String& fmt, va_list args) const {
    const int flen = fmt.getLength();
    const int ilen = getLength();
    int fi = 0;
    int ii = 0;
    bool result = true;
    while (fi < flen && fmt.unit(fi) != 0) {
        unsigned long c = fmt.unit(fi);
        if (isWalkBlank(c)) {
            ++fi;
            continue;
        }
        while (ii < ilen && isWalkBlank(unit(ii))) ++ii;
        if (c != '%') {
            if (ii < ilen && unit(ii) == c) {
                ++ii;
                ++fi;
                continue;
            }
            return false;
        }
        ++fi;
        if (fi >= flen) return false;  // no conversion letter
        unsigned long conv = fmt.unit(fi);
        if (conv == 'c') {
            // Characters come back as their low byte. At the end of the text the target is set to
            // 0, and this does not count as a failure.
            char* target = va_arg(args, char*);
            if (target) *target = ii < ilen ? (char)(unsigned char)(unit(ii) & 0xFF) : 0;
            if (ii < ilen) ++ii;
            ++fi;
            continue;
        }
        // Cut the token: a quoted run or the run up to the next blank.
        int start = ii;
        int end = ii;
        // Quotes let a token hold blanks: "a b" in quotes is read as one, without the quotes. If
        // the closing one is missing, the token runs to the end.
        if (ii < ilen && unit(ii) == '"') {
            start = ii + 1;
            end = start;
            while (end < ilen && unit(end) != '"') ++end;
            ii = end < ilen ? end + 1 : ilen;
        } else {
            while (end < ilen && !isWalkBlank(unit(end))) ++end;
            ii = end;
        }
        String token = units ? slice(start, end - start) : String();
        bool converted = false;
        // toInt() and toFloat() accept an empty text as 0, so an empty token has to be told apart
        // here.
        bool nonEmpty = end > start;
        switch (conv) {
            // Each argument is a pointer: float for these letters, int for the next group, String
            // for 's'. A wrong type cannot be detected. A null target is allowed and drops the
            // value.
            case 'e': case 'E': case 'f': case 'g': case 'G': {
                float* target = va_arg(args, float*);
                bool ok = false;
                float v = token.toFloat(0.0f, &ok);
                converted = ok && nonEmpty;
                if (target) *target = converted ? v : 0.0f;
                break;
            }
            case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': {
                int* target = va_arg(args, int*);
                NumberBase base = conv == 'o' ? OCTAL : (conv == 'x' || conv == 'X') ? HEXADECIMAL : DECIMAL;
                bool ok = false;
                int v = token.toInt(0, base, &ok);
                converted = ok && nonEmpty;
                if (target) *target = converted ? v : 0;
                break;
            }
            case 's': {
                String* target = va_arg(args, String*);
                if (target) target->set(token);  // a buffer-less token sets ""
                converted = true;
                break;
            }
            default:
                break;
        }
        if (converted)
            ++fi;
        else
            result = false;  // the letter is matched as an ordinary character next
    }
    return result;
}

bool String::scan(String fmt, ...) const {
    va_list args;
    va_start(args, fmt);
    bool r = scanArgs(fmt, args);
    va_end(args);
    return r;
}

bool String::scan(const char* fmt, ...) const {
    String f(fmt);
    va_list args;
    va_start(args, fmt);
    bool r = scanArgs(f, args);
    va_end(args);
    return r;
}

// --- files

String String::loadFromFile(const String& path, Encoding encoding) {
    // A file that cannot be opened gives "", the same as an empty file.
    String result("");
    CIFileStream file(path, CIFileStream::READ, CIFileStream::BINARY);
    if (!file.isOpen()) return result;
    unsigned int size = file.getSize();
    // The extra bytes keep the buffer from being empty, so data() can be passed on even for a file
    // of size 0.
    std::vector<char> buffer((size_t)size + 4, 0);
    unsigned int got = size ? file.read(buffer.data(), size) : 0;
    if (got > size) got = size;
    file.close();
    // The byte count is passed, so zero bytes in the file become characters and do not end the
    // text.
    result.set(buffer.data(), (int)got, encoding);
    return result;
}

// Writes UTF-8 without a mark in front or a zero behind, so the file has to be loaded again as
// UTF-8. Opening it drops any earlier contents.
bool String::saveToFile(const String& path) const {
    CIFileStream file(path, CIFileStream::WRITE, CIFileStream::BINARY);
    if (!file.isOpen()) {
        CILog::getDefaultLog()->info() << "[Core] Cannot open file for writing: " << path << CILog::endl;
        return false;
    }
    CIStringBuffer<char> bytes = asUTF8();
    unsigned int n = (unsigned int)bytes.getLength();
    // write() returns 0 for an empty text, which must not be taken for a failure.
    bool ok = n == 0 || file.write(bytes.get(), n) == n;
    file.close();
    return ok;
}

}  // namespace core
