// core::String conversions: numbers, bools and pointers never turn into a text by
// accident (checked when this file compiles), the explicit forms still work, and
// operator<< appends integers of every width as their decimal number.
//
// ciString.h comes first, before anything that could bring the same standard
// headers: it must not pull in <functional>.
#include "ciString.h"
#if defined(__GLIBCXX__) && defined(_GLIBCXX_FUNCTIONAL)
#error "ciString.h includes <functional>, which its declarations do not need"
#endif

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "engineText.h"

using core::String;
using testsupport::utf8;

namespace {

// Detection of the expressions a caller might write.
template <class T, class = void>
struct CanAdd : std::false_type {};
template <class T>
struct CanAdd<T, std::void_t<decltype(std::declval<const String&>() + std::declval<T>())>> : std::true_type {};

template <class T, class = void>
struct CanAddAssign : std::false_type {};
template <class T>
struct CanAddAssign<T, std::void_t<decltype(std::declval<String&>() += std::declval<T>())>> : std::true_type {};

template <class T, class = void>
struct CanAssign : std::false_type {};
template <class T>
struct CanAssign<T, std::void_t<decltype(std::declval<String&>() = std::declval<T>())>> : std::true_type {};

template <class T, class = void>
struct CanAppend : std::false_type {};
template <class T>
struct CanAppend<T, std::void_t<decltype(std::declval<String&>().append(std::declval<T>()))>> : std::true_type {};

template <class T, class = void>
struct CanSet : std::false_type {};
template <class T>
struct CanSet<T, std::void_t<decltype(std::declval<String&>().set(std::declval<T>()))>> : std::true_type {};

template <class T, class = void>
struct CanInsert : std::false_type {};
template <class T>
struct CanInsert<T, std::void_t<decltype(std::declval<String&>().insert(0, std::declval<T>()))>> : std::true_type {};

template <class T, class = void>
struct CanShift : std::false_type {};
template <class T>
struct CanShift<T, std::void_t<decltype(std::declval<String&>() << std::declval<T>())>> : std::true_type {};

enum Plain { PLAIN_VALUE = 42 };

// Nothing that is a number passes for a String: not as an argument (String s = 3.7,
// f(true)), not through + or +=, not as the one character of set, append or insert.
template <class T>
constexpr bool neverAText() {
    return !std::is_convertible<T, String>::value && !std::is_constructible<String, T>::value &&
           !CanAdd<T>::value && !CanAddAssign<T>::value && !CanAssign<T>::value && !CanAppend<T>::value &&
           !CanSet<T>::value && !CanInsert<T>::value;
}
static_assert(neverAText<int>(), "int");
static_assert(neverAText<double>(), "double");
static_assert(neverAText<float>(), "float");
static_assert(neverAText<bool>(), "bool");
static_assert(neverAText<long long>(), "long long");
static_assert(neverAText<unsigned int>(), "unsigned int");
static_assert(neverAText<unsigned char>(), "unsigned char");
static_assert(neverAText<short>(), "short");
static_assert(neverAText<char32_t>(), "char32_t");
static_assert(neverAText<Plain>(), "enumerator");
static_assert(neverAText<String::Encoding>(), "String's own enumeration");

// A char and a String* make a String only when asked for by name.
static_assert(!std::is_convertible<char, String>::value, "String s = 'a'");
static_assert(!std::is_convertible<String*, String>::value, "String s = &other");
static_assert(std::is_constructible<String, char>::value, "String('a')");
static_assert(std::is_constructible<String, String*>::value, "String(&other)");
static_assert(!CanAdd<char>::value && !CanAddAssign<char>::value && !CanAssign<char>::value,
              "String(\"x\") + 'c' would build a String from the char implicitly");
static_assert(CanAppend<char>::value && CanSet<char>::value && CanInsert<char>::value,
              "the char forms of append, set and insert stay");
static_assert(CanAppend<String::Char>::value, "a code point is appended as a Char");

// Texts still convert as they always did.
static_assert(std::is_convertible<const char*, String>::value, "String s = \"abc\"");
static_assert(CanAdd<const char*>::value && CanAdd<String>::value && CanAddAssign<String>::value,
              "String + text");

// operator<<: integers append their number; for the rest there is no obvious text.
static_assert(CanShift<int>::value && CanShift<long long>::value && CanShift<unsigned long long>::value &&
                  CanShift<short>::value && CanShift<unsigned int>::value,
              "integers");
static_assert(!CanShift<double>::value && !CanShift<float>::value && !CanShift<long double>::value, "floating point");
static_assert(!CanShift<bool>::value, "bool");
static_assert(!CanShift<char>::value && !CanShift<unsigned char>::value && !CanShift<signed char>::value &&
                  !CanShift<char32_t>::value,
              "characters");

// No std::hash<String>: nothing needs it, so <functional> stays out of the header.
static_assert(!std::is_default_constructible<std::hash<String>>::value, "std::hash<String> specialised");

// The format and scan formats stay by value (va_start after a reference is undefined).
static_assert(std::is_same<decltype(static_cast<String (*)(int, String, ...)>(&String::format)),
                           String (*)(int, String, ...)>::value,
              "format(int, String, ...)");
static_assert(std::is_same<decltype(static_cast<bool (String::*)(String, ...) const>(&String::scan)),
                           bool (String::*)(String, ...) const>::value,
              "scan(String, ...)");

}  // namespace

TEST(StringConversions, ExplicitFormsStillBuildTheirText) {
    const String e('\xE9');  // the unsigned byte value
    ASSERT_EQ(e.getLength(), 1);
    EXPECT_EQ(e.charAt(0).value, 0xE9u);

    String source("abc");
    const String copy(&source);
    EXPECT_TRUE(copy.compare("abc"));
    EXPECT_FALSE(String((String*)nullptr).compare(""));  // no buffer

    // The character forms that remain: append, set and insert take a char.
    String s("x");
    s.append('y');
    s.insert(0, 'w');
    EXPECT_EQ(utf8(s), "wxy");
    s.set('z');
    EXPECT_EQ(utf8(s), "z");
    EXPECT_EQ(utf8(String("Score: ") + String::number(42)), "Score: 42");
}

TEST(StringConversions, ShiftAppendsEveryIntegerAsItsDecimalNumber) {
    struct Case {
        std::function<void(String&)> shift;
        const char* expected;
    };
    const Case cases[] = {
        {[](String& s) { s << 42; }, "42"},
        {[](String& s) { s << INT_MIN; }, "-2147483648"},
        {[](String& s) { s << 5000000000LL; }, "5000000000"},  // not cut to 32 bits
        {[](String& s) { s << LLONG_MIN; }, "-9223372036854775808"},
        {[](String& s) { s << ULLONG_MAX; }, "18446744073709551615"},
        {[](String& s) { s << 4294967295u; }, "4294967295"},  // not -1
        {[](String& s) { s << (short)-7; }, "-7"},
        {[](String& s) { s << (unsigned short)65535; }, "65535"},
        {[](String& s) { s << (size_t)123; }, "123"},
    };
    for (const Case& c : cases) {
        String s("n=");
        c.shift(s);
        EXPECT_EQ(utf8(s), std::string("n=") + c.expected);
    }
    String chained;
    chained << 1 << 2LL << 3u;  // each returns the String itself
    EXPECT_EQ(utf8(chained), "123");
}
