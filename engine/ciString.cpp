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
const int String::iBase[3] = {10, 8, 2};

namespace {

typedef String::Char Char;

// Character arrays are raw storage: every slot is written by whoever allocates it, so
// nothing is zero-filled only to be overwritten. Arrays made with array new (setMem's)
// are copied into raw storage and freed with array delete, never mixed with these.
static_assert(std::is_trivially_copyable<Char>::value && std::is_trivially_destructible<Char>::value,
              "characters are copied as bytes");
inline Char* allocChars(int n) { return static_cast<Char*>(::operator new[]((size_t)n * sizeof(Char))); }
inline void freeChars(Char* p) { ::operator delete[](p); }
inline void zeroChars(Char* p, int n) {
    if (n > 0) std::memset((void*)p, 0, (size_t)n * sizeof(Char));
}
inline void copyChars(Char* to, const Char* from, int n) {
    if (n > 0) std::memmove((void*)to, (const void*)from, (size_t)n * sizeof(Char));
}

// True when the 8 bytes at p are all ASCII.
inline bool asciiWord(const unsigned char* p) {
    uint64_t w;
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
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (p[k] & 0x3F);
    return cp;
}

// Characters that `n` bytes of UTF-8 decode to; a sequence cut off by the end gives none.
int utf8Count(const unsigned char* p, int n) {
    int count = 0;
    int i = 0;
    while (i < n) {
        if (n - i >= 8 && asciiWord(p + i)) {
            i += 8;
            count += 8;
            continue;
        }
        if (p[i] < 0x80) {
            ++i;
            ++count;
            continue;
        }
        int len = utf8SequenceLength(p[i]);
        if (len > n - i) break;
        i += len;
        ++count;
    }
    return count;
}

// Byte count of an AUTODETECT input: up to the first zero unit of the encoding.
int autodetectLength(const unsigned char* p, int encoding) {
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

// Writes the characters of `n` bytes into `out` (room for the upper bound); returns the count.
int decodeInto(const unsigned char* p, int n, int encoding, Char* out) {
    int count = 0;
    switch (encoding) {
        case String::UTF8: {
            int i = 0;
            while (i < n) {
                if (n - i >= 8 && asciiWord(p + i)) {
                    for (int k = 0; k < 8; ++k) out[count + k].value = p[i + k];
                    i += 8;
                    count += 8;
                    continue;
                }
                unsigned char b = p[i];
                if (b < 0x80) {
                    out[count++].value = b;
                    ++i;
                    continue;
                }
                int len = utf8SequenceLength(b);
                if (len > n - i) break;  // cut off by the end: dropped
                out[count++].value = utf8Decode(p + i, len);
                i += len;
            }
            break;
        }
        case String::UTF16LE: {
            int i = 0;
            while (n - i >= 2) {
                unsigned long u = (unsigned long)p[i] | ((unsigned long)p[i + 1] << 8);
                i += 2;
                if (u < 0xD800 || u > 0xDFFF) {
                    out[count++].value = u;
                } else if (u <= 0xDBFF && n - i >= 2) {
                    unsigned long low = (unsigned long)p[i] | ((unsigned long)p[i + 1] << 8);
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        out[count++].value = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                        i += 2;
                    }
                }
                // any other surrogate unit is skipped
            }
            break;
        }
        case String::UTF32LE:
            for (int i = 0; n - i >= 4; i += 4)
                out[count++].value = (unsigned long)p[i] | ((unsigned long)p[i + 1] << 8) |
                                     ((unsigned long)p[i + 2] << 16) | ((unsigned long)p[i + 3] << 24);
            break;
        case String::SINGLEBYTE:
            for (int i = 0; i < n; ++i) out[count++].value = p[i];
            break;
        default:
            break;
    }
    return count;
}

// Upper bound of the characters `n` bytes decode to (exact for UTF-8 and single bytes).
int decodeBound(const unsigned char* p, int n, int encoding) {
    switch (encoding) {
        case String::UTF8: return utf8Count(p, n);
        case String::UTF16LE: return n / 2;
        case String::UTF32LE: return n / 4;
        case String::SINGLEBYTE: return n;
        default: return 0;
    }
}

bool equalChars(const Char* a, const Char* b, int n) {
    for (int i = 0; i < n; ++i)
        if (a[i].value != b[i].value) return false;
    return true;
}

// Sign, '0' padding in front to `width` characters, then the digits, as one String.
String signedPadded(bool negative, const char* digits, size_t n, int width) {
    std::string t;
    size_t pad = width > 0 && (size_t)width > n ? (size_t)width - n : 0;
    t.reserve(1 + pad + n);
    if (negative) t += '-';
    t.append(pad, '0');
    t.append(digits, n);
    return String(t.data(), (int)t.size(), String::SINGLEBYTE);
}

String formatInteger(bool negative, unsigned long long m, int width, String::NumberBase base) {
    if (base == String::ROMAN && m != 0) {  // no upper limit: 4000 is "MMMM"
        static const unsigned long long romeValues[13] = {1000, 900, 500, 400, 100, 90, 50,
                                                          40,   10,  9,   5,   4,   1};
        static const char* const romeLetters[13] = {"M",  "CM", "D",  "CD", "C",  "XC", "L",
                                                    "XL", "X",  "IX", "V",  "IV", "I"};
        std::string t;
        for (int i = 0; i < 13; ++i)
            while (m >= romeValues[i]) {
                t += romeLetters[i];
                m -= romeValues[i];
            }
        return signedPadded(negative, t.data(), t.size(), width);
    }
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
    return v < 0 ? 0ull - (unsigned long long)v : (unsigned long long)v;
}

// Fraction digits that print a finite, non-negative double exactly.
int exactFractionDigits(double v) {
    if (v == 0.0) return 0;
    int e = 0;
    double m = std::frexp(v, &e);  // v = m * 2^e, 0.5 <= m < 1
    unsigned long long mant = (unsigned long long)std::ldexp(m, 53);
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
        out.assign(small, (size_t)n);
    } else {
        out.assign((size_t)n + 1, '\0');
        std::snprintf(&out[0], out.size(), "%.*f", digits, v);
        out.resize((size_t)n);
    }
}

}  // namespace

// --- storage

void String::initData() {
    length = 0;
    capacity = 0;
    oneByte = nullptr;
    oneByteSize = 0;
    data = nullptr;
    cursor = 0;
    endMark = -1;
}

void String::clearMem() {
    delete[] oneByte;
    freeChars(data);
    initData();
}

void String::adopt(Char* fresh, int len, int cap) {
    freeChars(data);
    data = fresh;
    length = len;
    capacity = cap;
}

void String::initMem(int n) {
    if (n < 0) n = 0;
    Char* fresh = allocChars(n + 1);
    zeroChars(fresh, n + 1);
    adopt(fresh, n, n + 1);
}

void String::setCapacity(int newCapacity) {
    if (newCapacity < 1) newCapacity = 1;
    Char* fresh = allocChars(newCapacity);
    int keep = data ? (length < newCapacity - 1 ? length : newCapacity - 1) : 0;
    copyChars(fresh, data, keep);
    zeroChars(fresh + keep, newCapacity - keep);
    adopt(fresh, keep, newCapacity);
}

String::Char* String::room(int more) {
    int old = getLength();
    int n = old + (more > 0 ? more : 0);
    if (!data || n + 1 > capacity) {
        int cap = n < 1 ? 1 : 2 * n;
        Char* fresh = allocChars(cap);
        copyChars(fresh, data, old);
        zeroChars(fresh + n, cap - n);
        adopt(fresh, old, cap);
    }
    return data + old;
}

void String::setLength(int n) {
    if (n < 0) n = 0;
    if (!data || n + 1 > capacity) setCapacity(n < 1 ? 1 : 2 * n);
    for (int i = n; i < length; ++i) data[i].value = 0;
    length = n;
}

bool String::isTrimChar(Char c) { return textcodec::isTrimBlank(c.value); }

void String::decode(const char* bytes, int byteCount, Encoding encoding, bool appending) {
    if (!bytes) return;
    const unsigned char* p = (const unsigned char*)bytes;
    int n = byteCount == AUTODETECT ? autodetectLength(p, encoding) : (byteCount < 0 ? 0 : byteCount);
    int bound = decodeBound(p, n, encoding);
    if (appending && data) {
        Char* out = room(bound);
        int got = decodeInto(p, n, encoding, out);
        zeroChars(out + got, bound - got);
        length += got;
        return;
    }
    // Built aside first: the bytes may be this String's own one-byte copy.
    Char* fresh = allocChars(bound + 1);
    int got = decodeInto(p, n, encoding, fresh);
    zeroChars(fresh + got, bound + 1 - got);
    adopt(fresh, got, bound + 1);
    resetCursor();
}

// --- construction and assignment

String::String() { initData(); }

String::String(const String& other) {
    initData();
    if (other.data) set(other.data, other.length);
}

void String::take(String& other) {
    length = other.length;
    capacity = other.capacity;
    oneByte = other.oneByte;
    oneByteSize = other.oneByteSize;
    data = other.data;
    cursor = other.cursor;
    endMark = other.endMark;
    other.initData();
}

String::String(String&& other) noexcept { take(other); }

String::String(String* other) {
    initData();
    if (other && other->data) set(other->data, other->length);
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

String::~String() {
    delete[] oneByte;
    freeChars(data);
}

String& String::operator=(const String& other) {
    if (this != &other) set(other);
    return *this;
}

String& String::operator=(String&& other) noexcept {
    if (this != &other && !other.data) {
        set((const Char*)nullptr, 0);  // like copying: a buffer-less source gives ""
    } else if (this != &other) {
        clearMem();
        take(other);
    }
    return *this;
}

void String::set(String* other) {
    if (other) set(*other);
}

void String::set(const String& other) {
    if (other.data)
        set(other.data, other.length);
    else
        set((const Char*)nullptr, 0);
}

void String::set(const char* bytes, int byteCount, Encoding encoding) { decode(bytes, byteCount, encoding, false); }

void String::set(const char* bytes, Encoding encoding) { decode(bytes, AUTODETECT, encoding, false); }

void String::set(char c) {
    Char one(c);
    set(&one, 1);
}

void String::set(const Char* chars, int n) {
    if (!chars || n < 0) n = 0;
    Char* fresh = allocChars(n + 1);  // before freeing: `chars` may be this String's own
    copyChars(fresh, chars, n);
    fresh[n].value = 0;
    adopt(fresh, n, n + 1);
    resetCursor();
}

void String::setMem(Char* chars, int n) {
    if (!chars) {
        clear();
        return;
    }
    if (n < 0) n = 0;
    Char* fresh = allocChars(n + 1);
    copyChars(fresh, chars, n);
    fresh[n].value = 0;
    delete[] chars;
    adopt(fresh, n, n + 1);
    resetCursor();
}

void String::clear() { clearMem(); }

// --- appending, inserting, removing

void String::append(String* other) {
    if (other) append(*other);
}

void String::append(const String& other) {
    if (!data) {
        set(other);
        return;
    }
    if (other.data) append(other.data, other.length);
}

void String::append(char c) { append(Char(c)); }

void String::append(Char c) {
    if (!data) {
        set(&c, 1);
        return;
    }
    *room(1) = c;
    ++length;
}

void String::append(const char* bytes, int byteCount, Encoding encoding) {
    decode(bytes, byteCount, encoding, true);
}

void String::append(const char* bytes, Encoding encoding) { decode(bytes, AUTODETECT, encoding, true); }

void String::append(const Char* chars, int n) {
    if (!data) {
        set(chars, n);
        return;
    }
    if (!chars || n <= 0) return;
    if (chars >= data && chars < data + capacity) {  // own characters: copy before growing
        std::vector<Char> copy(chars, chars + n);
        append(copy.data(), n);
        return;
    }
    copyChars(room(n), chars, n);
    length += n;
}

void String::insert(int index, const String& text) {
    if (index < 0) index = 0;
    if (!data || index >= length) {
        append(text);
        return;
    }
    int n = text.getLength();
    if (n == 0) return;
    String copy(text);  // `text` may be this String
    int old = length;
    setLength(old + n);
    for (int i = old - 1; i >= index; --i) data[i + n] = data[i];
    for (int i = 0; i < n; ++i) data[index + i] = copy.data[i];
}

void String::insert(int index, char c) {
    int len = getLength();
    if (index < 0) index = 0;
    if (index > len) index = len;
    if (!data) {
        set(c);
        return;
    }
    setLength(len + 1);
    for (int i = len - 1; i >= index; --i) data[i + 1] = data[i];
    data[index] = Char(c);
}

void String::remove(int index) {
    if (getLength() == 0) return;
    if (index < 0) index = 0;
    if (index > length - 1) index = length - 1;
    remove(index, index);
}

void String::remove(int first, int last) {
    int len = getLength();
    if (len == 0 || first < 0 || first >= len) return;
    if (last >= len) last = len - 1;
    if (last < first) return;
    int n = last - first + 1;
    for (int i = last + 1; i < len; ++i) data[i - n] = data[i];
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

String::Char* String::get(int index) {
    if (data && index >= 0 && index <= length) return data + index;
    if (data) return data + length;
    static thread_local Char none;
    none.value = 0;
    return &none;
}

const String::Char* String::get(int index) const { return const_cast<String*>(this)->get(index); }

const char* String::asChar() const {
    if (!data) return "";
    if (!oneByte || oneByteSize < length + 1) {
        delete[] oneByte;
        oneByte = new char[(size_t)length + 1];
        oneByteSize = length + 1;
    }
    for (int i = 0; i < length; ++i) oneByte[i] = (char)(unsigned char)(data[i].value & 0xFF);
    oneByte[length] = 0;
    return oneByte;
}

CIStringBuffer<char> String::asUTF8() const {
    int len = getLength();
    int count = 0;
    for (int i = 0; i < len; ++i) count += textcodec::utf8Length(data[i].value);
    char* out = new char[(size_t)count + 1];
    unsigned char* o = (unsigned char*)out;
    for (int i = 0; i < len; ++i) o = textcodec::putUtf8(o, data[i].value);
    *o = 0;
    return CIStringBuffer<char>(out, count);
}

CIStringBuffer<unsigned short> String::asUTF16() const {
    int len = getLength();
    int count = 0;
    for (int i = 0; i < len; ++i) count += (data[i].value & 0xFFFF0000ul) ? 2 : 1;
    unsigned short* out = new unsigned short[(size_t)count + 1];
    int k = 0;
    for (int i = 0; i < len; ++i) {
        unsigned long v = data[i].value;
        if (v & 0xFFFF0000ul) {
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
    Char* out = allocChars(len + 1);
    copyChars(out, data, len);
    out[len].value = 0;
    return CIStringBuffer<Char>(out, len);
}

// --- comparison and search

bool String::compare(String* other) const {
    if (!data) return other == nullptr;
    if (!other) return false;
    return length == other->getLength() && equalChars(data, other->data, length);
}

bool String::compare(const String& other) const { return compare(const_cast<String*>(&other)); }

bool String::compare(const char* utf8) const {
    if (!utf8) return !data;
    if (!data) return false;
    const unsigned char* p = (const unsigned char*)utf8;
    int n = (int)std::strlen(utf8);
    int i = 0;
    int k = 0;
    while (i < n) {
        int len = utf8SequenceLength(p[i]);
        if (len > n - i) break;
        if (k >= length || data[k].value != utf8Decode(p + i, len)) return false;
        ++k;
        i += len;
    }
    return k == length;
}

bool String::contains(const String& other) const {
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
    return getLength() >= n && equalChars(data, other.data, n);
}

int String::indexOf(const String& other, int from) const {
    int len = getLength();
    int n = other.getLength();
    if (from < 0) from = 0;
    if (from >= len) return -1;
    for (int i = from; i + n <= len; ++i)
        if (equalChars(data + i, other.data, n)) return i;
    return -1;
}

int String::indexOf(char c, int from) const {
    int len = getLength();
    unsigned long v = byteValue(c);
    if (from < 0) from = 0;
    for (int i = from; i < len; ++i)
        if (data[i].value == v) return i;
    return -1;
}

int String::rightIndexOf(char c, int n) const {
    int len = getLength();
    unsigned long v = byteValue(c);
    long long from = (long long)len - 1 - n;  // n may be any int
    int start = from > len - 1 ? len - 1 : (int)(from < -1 ? -1 : from);
    for (int i = start; i >= 0; --i)
        if (data[i].value == v) return i;
    return -1;
}

bool operator==(const String& a, const String& b) {
    return a.getLength() == b.getLength() && equalChars(a.data, b.data, a.getLength());
}

bool operator!=(const String& a, const String& b) { return !(a == b); }

bool operator<(const String& a, const String& b) {
    int n = a.getLength() < b.getLength() ? a.getLength() : b.getLength();
    for (int i = 0; i < n; ++i)
        if (a.data[i].value != b.data[i].value) return a.data[i].value < b.data[i].value;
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
        for (int i = len - 1; i >= 0; --i) {
            unsigned long c = data[i].value;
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
        for (int i = len - 1; i >= 0; --i) {
            unsigned long c = data[i].value;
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
            unsigned long c = data[i].value;
            unsigned long next = i + 1 < len ? data[i + 1].value : 0;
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
        unsigned long c = data[i].value;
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
    if (!separator) before.swap(after);
    std::string text(before.rbegin(), before.rend());
    if (text.empty()) text = "0";
    text += '.';
    text.append(after.rbegin(), after.rend());
    text += '0';
    // Correctly rounded from the decimal digits.
    float value = 0.0f;
    std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), value);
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
    bool negative = value < 0;
    double v = std::fabs(value);
    // Digits of the exact value; with a precision they are cut there, rounded.
    int exact = exactFractionDigits(v);
    std::string t;
    fixedText(v, precision >= 0 && exact > precision ? precision : exact, t);
    if (t.find('.') == std::string::npos) t += ".0";
    return signedPadded(negative, t.data(), t.size(), negative ? width - 1 : width);
}

String String::number(float value, int precision, int width) { return number((double)value, precision, width); }

String String::number(bool value) { return String(value ? "true" : "false"); }

// --- shaping

String String::substr(int first, int last) const {
    if (!data) return String();
    if (length == 0) return String("");
    int end = length - 1;
    if (first < 0) first = 0;
    if (first > end) first = end;
    if (last == -1) last = end;
    if (last < first) last = first;
    if (last > end) last = end;
    return String(data + first, last - first + 1);
}

String String::trimmed() const {
    int len = getLength();
    int a = 0;
    while (a < len && isTrimChar(data[a])) ++a;
    int b = len - 1;
    while (b >= a && isTrimChar(data[b])) --b;
    if (b < a) return String("");
    return String(data + a, b - a + 1);
}

void String::trim() { set(trimmed()); }

CIArray<String> String::tokenize(char separator) const {
    CIArray<String> pieces;
    int len = getLength();
    unsigned long sep = byteValue(separator);
    int start = 0;
    for (int i = 0; i <= len; ++i) {
        if (i == len || data[i].value == sep) {
            if (i > start) pieces.push_back(String(data + start, i - start));
            start = i + 1;
        }
    }
    return pieces;
}

String String::getWithLeading(int width, char fill) const {
    if (width <= 0) return String("");
    int len = getLength();
    String r;
    r.initMem(width);
    int pad = width - len;
    if (pad > 0) {
        for (int i = 0; i < pad; ++i) r.data[i] = Char(fill);
        for (int i = 0; i < len; ++i) r.data[pad + i] = data[i];
    } else {
        for (int i = 0; i < width; ++i) r.data[i] = data[len - width + i];
    }
    r.resetCursor();
    return r;
}

String String::getWithSpaces(int width) const {
    String r(*this);
    if (!r.data) r.set("");
    while (r.getLength() < width) r.append(' ');
    return r;
}

String String::copyWith(void (String::*edit)()) const {
    String r(*this);
    (r.*edit)();
    return r;
}

String String::reversed() const { return copyWith(&String::reverse); }

void String::reverse() {
    for (int i = 0, j = getLength() - 1; i < j; ++i, --j) std::swap(data[i], data[j]);
}

String String::lowerCase() const { return copyWith(&String::toLowerCase); }

String String::upperCase() const { return copyWith(&String::toUpperCase); }

void String::toLowerCase() {
    for (int i = 0; i < getLength(); ++i)
        if (data[i].value >= 'A' && data[i].value <= 'Z') data[i].value += 32;
}

void String::toUpperCase() {
    for (int i = 0; i < getLength(); ++i)
        if (data[i].value >= 'a' && data[i].value <= 'z') data[i].value -= 32;
}

String String::replaced(const String& search, const String& replacement) const {
    int n = search.getLength();
    int len = getLength();
    if (n == 0 || !data) return *this;
    String r("");
    int kept = 0;  // characters before `kept` are in r
    int i = 0;
    while (i + n <= len) {
        if (equalChars(data + i, search.data, n)) {
            r.append(data + kept, i - kept);
            r.append(replacement);
            i += n;
            kept = i;
        } else {
            ++i;
        }
    }
    r.append(data + kept, len - kept);
    return r;
}

void String::replace(const String& search, const String& replacement) { set(replaced(search, replacement)); }

// --- cursor walk

void String::resetCursor() {
    cursor = 0;
    endMark = getLength() - 1;
}

void String::resetCursorEnd() { endMark = getLength() - 1; }

bool String::getNextWord(String& out, bool keepBlanks) {
    if (!data || length == 0 || cursor > endMark || endMark >= length) return false;
    if (cursor == endMark) {
        out = String(data + cursor, 1);
        ++cursor;
        return true;
    }
    int start = cursor;
    int i = cursor;
    while (i < endMark && isWalkBlank(data[i].value)) ++i;
    if (keepBlanks && i > start) {
        out = String(data + start, i - start);
        cursor = i;
        return true;
    }
    int j = i;
    while (j <= endMark && !isWalkBlank(data[j].value)) ++j;
    out = String(data + i, j - i);
    cursor = j;
    return j > i;
}

String String::getNextWord(bool keepBlanks) {
    String out;
    if (!getNextWord(out, keepBlanks)) return String();
    return out;
}

bool String::getNextLine(String& out) {
    if (!data || length == 0 || cursor > endMark || endMark >= length) return false;
    // A last character that is a line break ends the walk (no empty line after it).
    if (cursor == endMark && isLineBreak(data[cursor].value)) return false;
    int i = cursor;
    while (i <= endMark && isLineBreak(data[i].value)) ++i;
    int j = i;
    while (j <= endMark && !isLineBreak(data[j].value)) ++j;
    out = String(data + i, j - i);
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

bool String::scanArgs(const String& fmt, va_list args) const {
    const int flen = fmt.getLength();
    const int ilen = getLength();
    int fi = 0;
    int ii = 0;
    bool result = true;
    while (fi < flen && fmt.data[fi].value != 0) {
        unsigned long c = fmt.data[fi].value;
        if (isWalkBlank(c)) {
            ++fi;
            continue;
        }
        while (ii < ilen && isWalkBlank(data[ii].value)) ++ii;
        if (c != '%') {
            if (ii < ilen && data[ii].value == c) {
                ++ii;
                ++fi;
                continue;
            }
            return false;
        }
        ++fi;
        if (fi >= flen) return false;  // no conversion letter
        unsigned long conv = fmt.data[fi].value;
        if (conv == 'c') {
            char* target = va_arg(args, char*);
            if (target) *target = ii < ilen ? (char)(unsigned char)(data[ii].value & 0xFF) : 0;
            if (ii < ilen) ++ii;
            ++fi;
            continue;
        }
        // Cut the token: a quoted run or the run up to the next blank.
        int start = ii;
        int end = ii;
        if (ii < ilen && data[ii].value == '"') {
            start = ii + 1;
            end = start;
            while (end < ilen && data[end].value != '"') ++end;
            ii = end < ilen ? end + 1 : ilen;
        } else {
            while (end < ilen && !isWalkBlank(data[end].value)) ++end;
            ii = end;
        }
        String token(data ? data + start : nullptr, end - start);
        bool converted = false;
        bool nonEmpty = end > start;
        switch (conv) {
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
    String result("");
    CIFileStream file(path, CIFileStream::READ, CIFileStream::BINARY);
    if (!file.isOpen()) return result;
    unsigned int size = file.getSize();
    std::vector<char> buffer((size_t)size + 4, 0);
    unsigned int got = size ? file.read(buffer.data(), size) : 0;
    if (got > size) got = size;
    file.close();
    result.set(buffer.data(), (int)got, encoding);
    return result;
}

bool String::saveToFile(const String& path) const {
    CIFileStream file(path, CIFileStream::WRITE, CIFileStream::BINARY);
    if (!file.isOpen()) {
        CILog::getDefaultLog()->info() << "[Core] Cannot open file for writing: " << path << CILog::endl;
        return false;
    }
    CIStringBuffer<char> bytes = asUTF8();
    unsigned int n = (unsigned int)bytes.getLength();
    bool ok = n == 0 || file.write(bytes.get(), n) == n;
    file.close();
    return ok;
}

}  // namespace core
