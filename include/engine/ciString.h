// core::String, the engine's one text type (code points; UTF-8/16/32 and single-byte
// codecs, number text, shaping, a word/line cursor).
#pragma once

#include <atomic>
#include <new>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "ciArray.h"

namespace core {

// One character: its code point in `value`. Compared with another character by
// value; compared with or converted to a `char` by the low 8 bits.
template <class T, int N>
class CIUnicodeCharTemplate {
public:
    T value;

    CIUnicodeCharTemplate() : value(0) {}
    CIUnicodeCharTemplate(char c) : value((T)(unsigned char)c) {}
    CIUnicodeCharTemplate(unsigned char c) : value((T)c) {}
    CIUnicodeCharTemplate(int v) : value((T)v) {}
    CIUnicodeCharTemplate(unsigned int v) : value((T)v) {}
    CIUnicodeCharTemplate(long v) : value((T)v) {}
    CIUnicodeCharTemplate(unsigned long v) : value((T)v) {}
    CIUnicodeCharTemplate(long long v) : value((T)v) {}
    CIUnicodeCharTemplate(unsigned long long v) : value((T)v) {}
    CIUnicodeCharTemplate(char32_t v) : value((T)v) {}

    // The low byte.
    explicit operator char() const { return (char)(unsigned char)(value & 0xFF); }
    unsigned char lowByte() const { return (unsigned char)(value & 0xFF); }

    // By value.
    bool operator==(const CIUnicodeCharTemplate& o) const { return value == o.value; }
    bool operator!=(const CIUnicodeCharTemplate& o) const { return value != o.value; }
    bool operator<(const CIUnicodeCharTemplate& o) const { return value < o.value; }
    bool operator>(const CIUnicodeCharTemplate& o) const { return value > o.value; }
    bool operator<=(const CIUnicodeCharTemplate& o) const { return value <= o.value; }
    bool operator>=(const CIUnicodeCharTemplate& o) const { return value >= o.value; }

    // By low byte.
    bool operator==(char c) const { return lowByte() == (unsigned char)c; }
    bool operator!=(char c) const { return lowByte() != (unsigned char)c; }
    friend bool operator==(char c, const CIUnicodeCharTemplate& u) { return u == c; }
    friend bool operator!=(char c, const CIUnicodeCharTemplate& u) { return u != c; }

    // Other integers by value (so `ch == 0x41F` never falls back to the low byte).
    template <class I, class = typename std::enable_if<std::is_integral<I>::value &&
                                                       !std::is_same<I, char>::value>::type>
    bool operator==(I v) const { return value == (T)v; }
    template <class I, class = typename std::enable_if<std::is_integral<I>::value &&
                                                       !std::is_same<I, char>::value>::type>
    bool operator!=(I v) const { return value != (T)v; }
};

typedef CIUnicodeCharTemplate<unsigned long, 4> CIUnicodeChar;

// Owning handle of a zero-terminated array made by String::asUTF8/asUTF16/asUTF32.
// Move-only; frees the array with array delete.
template <class T>
class CIStringBuffer {
public:
    CIStringBuffer() : data_(nullptr), length_(0) {}
    CIStringBuffer(T* data, int length) : data_(data), length_(length) {}  // takes ownership
    ~CIStringBuffer() { delete[] data_; }
    CIStringBuffer(CIStringBuffer&& o) noexcept : data_(o.data_), length_(o.length_) {
        o.data_ = nullptr;
        o.length_ = 0;
    }
    CIStringBuffer& operator=(CIStringBuffer&& o) noexcept {
        if (this != &o) {
            delete[] data_;
            data_ = o.data_;
            length_ = o.length_;
            o.data_ = nullptr;
            o.length_ = 0;
        }
        return *this;
    }
    CIStringBuffer(const CIStringBuffer&) = delete;
    CIStringBuffer& operator=(const CIStringBuffer&) = delete;

    T* get() const { return data_; }
    operator const T*() const { return data_; }
    // Units before the terminating zero, and the same in bytes.
    int getLength() const { return length_; }
    size_t getByteCount() const { return (size_t)length_ * sizeof(T); }
    // Gives up ownership; the caller frees with array delete.
    T* release() {
        T* d = data_;
        data_ = nullptr;
        length_ = 0;
        return d;
    }

private:
    T* data_;  // owned
    int length_;
};

// A plain value: copies never share arrays. Changing calls are for one thread at a time;
// const calls may run on several threads at once over one unchanged String.
// Two empty states: no buffer (String(), clear()) and "" (a buffer of zero characters);
// only compare() tells them apart.
// Storage: one byte a character when the whole text is below U+0100 as it is made, else
// four (eight, a whole Char, for values from 2^32; appending may keep a wider storage);
// the Char array that get() and asUnicode() show is made on first use. A String may also
// read characters it does not own (an XML document's): its first change makes them its
// own. Decoding never reads past the byte count given; a
// UTF-8 sequence cut off by the end of the input is dropped. Blanks, case mapping and
// searches for a char compare the whole code point (U+0141 is never 'A').
class String {
    // Numbers, bools and enumerators must never pass for one character: every type
    // that converts to `char` except `char` itself.
    template <class T>
    using NotAChar = typename std::enable_if<(std::is_arithmetic<T>::value || std::is_enum<T>::value) &&
                                             !std::is_same<T, char>::value>::type;
    template <class T>
    static constexpr bool isCharacterType =
        std::is_same<T, char>::value || std::is_same<T, signed char>::value ||
        std::is_same<T, unsigned char>::value || std::is_same<T, wchar_t>::value ||
        std::is_same<T, char16_t>::value || std::is_same<T, char32_t>::value;

public:
    typedef CIUnicodeCharTemplate<unsigned long, 4> Char;

    // As a length: up to the first zero unit of the encoding.
    static const int AUTODETECT = -1;
    // Line separator that writers append.
    static const char NL = '\n';

    // Fixed underlying type: any int value is a valid (if unknown) Encoding or NumberBase.
    enum Encoding : int { UTF8 = 0, UTF16LE = 1, UTF32LE = 2, SINGLEBYTE = 3 };
    enum NumberBase : int { DECIMAL = 0, OCTAL = 1, BINARY = 2, HEXADECIMAL = 3, ROMAN = 4 };
    // Radices of DECIMAL, OCTAL and BINARY.
    static const int iBase[3];

    // --- construction, assignment, release
    String() { initData(); }                    // no buffer
    String(const String& other);
    String(String&& other) noexcept;            // leaves `other` without buffer
    explicit String(String* other);             // null: no buffer
    String(const char* bytes, int length, Encoding encoding = UTF8);  // null: no buffer
    String(const char* bytes, Encoding encoding = UTF8);              // zero-terminated
    explicit String(char c);                    // code point = unsigned byte value
    // A number is never one character: String::number makes its text.
    template <class T, class = NotAChar<T>>
    String(T) = delete;
    String(const Char* chars, int n);           // copy of n code points; null: no buffer
    ~String() {
        if (!units) return;
        if (hasCaches())
            releaseStorage();
        else if (!borrowed)
            ::operator delete(units);
    }

    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;

    void set(String* other);                    // null changes nothing
    void set(const String& other);
    void set(const char* bytes, int length, Encoding encoding = UTF8);  // null changes nothing
    void set(const char* bytes, Encoding encoding = UTF8);
    void set(char c);
    template <class T, class = NotAChar<T>>
    void set(T) = delete;
    void set(const Char* chars, int n);         // counted code points
    // Takes ownership of `chars` (n characters plus a terminating zero, array new).
    void setMem(Char* chars, int n);
    void clear();                               // frees everything: no buffer
    void initData() {                           // zeroes the fields, frees nothing
        length = 0;
        capacity = 0;
        units = nullptr;
        width = 1;
        borrowed = false;
        exposed = false;
        wide.store(nullptr, std::memory_order_relaxed);
        oneByte.store(nullptr, std::memory_order_relaxed);
        cursor = 0;
        endMark = -1;
    }

    // --- appending, inserting, removing
    void append(String* other);
    void append(const String& other) {
        if (__builtin_expect(appendInPlace(other.units, other.width, other.length), 1)) return;
        appendString(other);
    }
    void append(char c);
    void append(Char c);                        // a code point: append(Char(0x20AC))
    template <class T, class = NotAChar<T>>
    void append(T) = delete;
    void append(const char* bytes, int length, Encoding encoding = UTF8);
    void append(const char* bytes, Encoding encoding = UTF8);
    void append(const Char* chars, int n);
    void insert(int index, const String& text);
    void insert(int index, char c);
    template <class T, class = NotAChar<T>>
    void insert(int index, T) = delete;
    void remove(int index);
    void remove(int first, int last);           // both inclusive
    void removeLast();

    String operator+(const String& other) const;
    String operator+(const char* utf8) const;
    friend String operator+(const char* utf8, const String& s);
    template <class T, class = NotAChar<T>>
    String operator+(T) const = delete;         // String::number(v) says which text
    String& operator+=(const String& other);
    template <class T, class = NotAChar<T>>
    String& operator+=(T) = delete;
    String& operator<<(int value);              // appends the decimal number
    // Any other integer: its exact decimal number.
    template <class T, typename std::enable_if<std::is_integral<T>::value && !std::is_same<T, bool>::value &&
                                                   !isCharacterType<T>, int>::type = 0>
    String& operator<<(T value) {
        if (std::is_signed<T>::value)
            append(number((long long)value, 0, DECIMAL));
        else
            append(number((unsigned long long)value, 0, DECIMAL));
        return *this;
    }
    // No obvious text: append(c), number(b), number(v, precision) say which one.
    template <class T, typename std::enable_if<std::is_floating_point<T>::value || std::is_same<T, bool>::value ||
                                                   isCharacterType<T>, int>::type = 0>
    String& operator<<(T) = delete;

    // --- access and conversion out
    int getLength() const { return length; }
    bool isEmpty() const { return getLength() == 0; }
    // Address of the character at an index; an index outside 0..length-1 gives the
    // terminating zero (or a zero unit when there is no buffer).
    Char* get(int index);
    const Char* get(int index) const;
    // The character at an index by value; 0 outside 0..length-1. The way to read
    // characters: callers never depend on how the text is stored.
    Char charAt(int index) const { return (unsigned)index < (unsigned)length ? Char(unit(index)) : Char(); }
    // The characters as a Char array (null without buffer). Through a non-const String the
    // array is the storage itself and may be written; through a const one it is a copy
    // made once and kept until the next change.
    Char* asUnicode();
    const Char* asUnicode() const;
    // Low byte of every character, zero-terminated, owned by this String; valid until
    // the next change or the next asChar that reallocates it.
    const char* asChar() const;
    CIStringBuffer<char> asUTF8() const;
    CIStringBuffer<unsigned short> asUTF16() const;
    CIStringBuffer<Char> asUTF32() const;

    // --- comparison and search (true when equal)
    bool compare(String* other) const;
    bool compare(const String& other) const;
    bool compare(const char* utf8) const;
    bool contains(const String& other) const;
    bool contains(const char* utf8) const;
    bool contains(char c) const;
    bool startsWith(const String& other) const;
    int indexOf(const String& other, int from = 0) const;
    int indexOf(char c, int from = 0) const;
    int rightIndexOf(char c, int n = 0) const;

    // --- numbers
    int toInt(int def = 0, NumberBase base = DECIMAL, bool* ok = nullptr) const;
    float toFloat(float def = 0.0f, bool* ok = nullptr) const;
    bool toBool() const;
    static String number(int value, int width = 0, NumberBase base = DECIMAL);
    static String number(unsigned int value, int width = 0, NumberBase base = DECIMAL);
    static String number(long value, int width = 0, NumberBase base = DECIMAL);
    static String number(unsigned long value, int width = 0, NumberBase base = DECIMAL);
    static String number(long long value, int width = 0, NumberBase base = DECIMAL);
    static String number(unsigned long long value, int width = 0, NumberBase base = DECIMAL);
    // precision -1: every digit of the exact binary value.
    static String number(double value, int precision = -1, int width = 0);
    static String number(float value, int precision = -1, int width = 0);
    static String number(bool value);

    // --- shaping
    String substr(int first, int last = -1) const;  // both inclusive; -1 means the last
    String trimmed() const;
    void trim();
    CIArray<String> tokenize(char separator) const;
    String getWithLeading(int width, char fill = '0') const;  // keeps whole code points
    String getWithSpaces(int width) const;
    String reversed() const;
    void reverse();
    String lowerCase() const;                   // ASCII letters only
    String upperCase() const;
    void toLowerCase();
    void toUpperCase();
    String replaced(const String& search, const String& replacement) const;
    void replace(const String& search, const String& replacement);

    // --- cursor walk
    void resetCursor() {
        cursor = 0;
        endMark = length - 1;
    }
    void resetCursorEnd();
    bool getNextWord(String& out, bool keepBlanks = false);
    String getNextWord(bool keepBlanks = false);
    bool getNextLine(String& out);
    String getNextLine();
    CIArray<String> getWordArray(bool keepBlanks = false);

    // --- formatted text
    // printf rules; `size` is a hint, the output is never cut. The format must be the
    // program's own text, never outside input. The format String of format and scan
    // stays by value: va_start on a reference parameter is undefined.
    static String format(int size, String fmt, ...);
    static String format(int size, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // scanf-like: %c (char*), %d %i %u %o %x %X (int*), %e %E %f %g %G (float*), %s (String*).
    bool scan(String fmt, ...) const;
    bool scan(const char* fmt, ...) const;

    // --- files
    // Whole file decoded in `encoding`; "" when it cannot be opened.
    static String loadFromFile(const String& path, Encoding encoding = UTF8);
    // Writes the text as UTF-8; false when the file cannot be opened.
    bool saveToFile(const String& path) const;

    // By code point value (both empty states are equal here).
    friend bool operator==(const String& a, const String& b);
    friend bool operator!=(const String& a, const String& b);
    friend bool operator<(const String& a, const String& b);
    friend bool operator>(const String& a, const String& b);

    // --- storage, for the engine's own readers (XML)
    // Bytes a character takes in the storage: 1, 4 or 8 (0 without buffer).
    int unitWidth() const { return units ? width : 0; }
    // The stored units (unitWidth() bytes each, a zero unit after the last); null without buffer.
    const void* rawUnits() const { return units; }
    // Reads n units of `unitWidth` bytes at `from` (followed by a zero unit) without
    // owning them: their owner keeps them unchanged while this String reads them. The
    // String's first change, copy or move copies them into storage of its own.
    void setBorrowed(const void* from, int n, int unitWidth) {
        if (units) releaseStorage();
        if (!from) {
            initData();
            return;
        }
        units = const_cast<void*>(from);
        borrowed = true;
        width = (unsigned char)(unitWidth == 4 || unitWidth == 8 ? unitWidth : 1);
        length = n < 0 ? 0 : n;
        capacity = length + 1;
        resetCursor();
    }

protected:
    void clearMem();
    void initMem(int n);
    void setCapacity(int capacity);
    void setLength(int n);
    void decode(const char* bytes, int length, Encoding encoding, bool appending);
    static bool isTrimChar(Char c);

private:
    // The code point at 0 <= i < length (storage read, no range test).
    unsigned long unit(int i) const {
        return width == 1 ? (unsigned long)((const unsigned char*)units)[i]
               : width == 4 ? (unsigned long)((const uint32_t*)units)[i]
                            : ((const Char*)units)[i].value;
    }
    // Owned storage of at least `minWidth` bytes a unit with room for `more` characters
    // after the current ones (growth: twice the new length and the zero), caches dropped.
    void room(int more, int minWidth);
    // Frees what this String owns (storage, caches) and takes `fresh` (owned, `cap` units
    // of `w` bytes, zero from `len` up).
    void adopt(void* fresh, int len, int cap, int w);
    // Frees the made-on-demand Char array and one-byte copy: the content changes.
    void dropCaches();
    bool hasCaches() const {
        return wide.load(std::memory_order_relaxed) || oneByte.load(std::memory_order_relaxed);
    }
    void decodeUtf8Text(const unsigned char* p, int n);
    void appendString(const String& other);
    // Appends n units of `fromWidth` bytes when the storage is owned, as wide and has room:
    // one copy, nothing freed, so `from` may be this String's own. False when the storage
    // must change first (no buffer means no capacity).
    bool appendInPlace(const void* from, int fromWidth, int n) {
        const int w = width;
        if (!(n > 0 && w == fromWidth && length + n < capacity && !borrowed && !hasCaches())) return false;
        char* to = (char*)units + (size_t)length * w;
        std::memcpy(to, from, (size_t)n * w);
        length += n;
        putZero(to + (size_t)n * w, w);
        return true;
    }
    static void putZero(void* at, int width) {
        if (width == 1)
            *(unsigned char*)at = 0;
        else if (width == 4)
            *(uint32_t*)at = 0;
        else
            *(uint64_t*)at = 0;
    }
    void releaseStorage();
    // Makes the storage owned, `w` bytes a unit (never narrower), capacity kept.
    void ownAs(int w);
    // Whole content from n units of `fromWidth` bytes (narrowed when `narrow` and they fit).
    void assignUnits(const void* from, int fromWidth, int n, bool narrow);
    void appendUnits(const void* from, int fromWidth, int n);
    void putUnit(int i, unsigned long v);   // the storage is wide enough for v
    // Whether p points into this String's storage or caches.
    bool ownsBytes(const void* p) const;
    String slice(int first, int n) const;   // n characters from `first`, same storage width
    void take(String& other);
    String copyWith(void (String::*edit)()) const;
    bool scanArgs(const String& fmt, va_list args) const;
    static String formatArgs(int size, const char* fmt, va_list args);

    int length;                      // 0 without buffer
    int capacity;                    // units the storage holds
    void* units;                     // owned unless `borrowed`; null: no buffer
    unsigned char width;             // bytes a unit: 1, 4 or 8
    bool borrowed;                   // units belong to someone else
    bool exposed;                    // a writable Char pointer went out (units are Chars)
    mutable std::atomic<Char*> wide;     // owned, the Char array of const asUnicode()
    mutable std::atomic<char*> oneByte;  // owned, the copy of asChar() (width 4 and 8)
    int cursor;
    int endMark;
};

String operator+(const char* utf8, const String& s);

}  // namespace core
