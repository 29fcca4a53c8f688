// core::String against the standard library: UTF-8 decode (mixed and ASCII text) and encode
// of a 1 MB text (std::mbrtowc / std::wcrtomb), copying it and building short pieces
// (std::u32string), reading every character by value (charAt against std::u32string indexing),
// and number formatting (std::snprintf). Bytes per second for the text cases.
// Against std::u32string on the same ASCII and mixed texts, 1 MB and name-sized: construct
// from UTF-8 (a plain decoding loop for std::u32string), copy, compare two equal texts and
// append pieces. The allocator settings are pinned (benchMalloc.h).
#include <benchmark/benchmark.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "benchMalloc.h"
#include "ciString.h"

namespace {

// About 1 MB of mixed text: ASCII, Cyrillic, Japanese and emoji.
const std::string& sampleText() {
    static const std::string text = [] {
        const std::string piece =
            "The quick brown fox 0123456789 "
            "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 "
            "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88 "
            "\xF0\x9F\x98\x80\xF0\x9F\x91\x8D\n";
        std::string t;
        while (t.size() < (1u << 20)) t += piece;
        return t;
    }();
    return text;
}

// The same text, all ASCII (markup, names and numbers are mostly that).
const std::string& asciiText() {
    static const std::string text = [] {
        const std::string piece = "<node name=\"item\" value=\"0123456789\">The quick brown fox</node>\n";
        std::string t;
        while (t.size() < (1u << 20)) t += piece;
        return t;
    }();
    return text;
}

void useUtf8Locale() {
    static bool done = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    (void)done;
}

// UTF-8 to wide characters with std::mbrtowc, as a user of the C++ library would.
std::wstring widen(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    std::mbstate_t st{};
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        wchar_t wc;
        size_t n = std::mbrtowc(&wc, p, left, &st);
        if (n == (size_t)-1 || n == (size_t)-2) break;
        if (n == 0) n = 1;
        out.push_back(wc);
        p += n;
        left -= n;
    }
    return out;
}

const std::string& benchText(int which) { return which ? asciiText() : sampleText(); }

// Arg 0: mixed text, 1: ASCII.
void BM_StringDecodeUtf8(benchmark::State& state) {
    const std::string& text = benchText((int)state.range(0));
    for (auto _ : state) {
        core::String s(text.data(), (int)text.size());
        benchmark::DoNotOptimize(s.asUnicode());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_StringDecodeUtf8)->Arg(0)->Arg(1);

void BM_StdMbrtowcDecodeUtf8(benchmark::State& state) {
    useUtf8Locale();
    const std::string& text = benchText((int)state.range(0));
    for (auto _ : state) {
        std::wstring out = widen(text);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_StdMbrtowcDecodeUtf8)->Arg(0)->Arg(1);

// Copying the decoded 1 MB text, against std::u32string (bytes: those of its UTF-8 form).
template <class T>
void copyEach(benchmark::State& state, const T& text) {
    for (auto _ : state) {
        T copy(text);
        benchmark::DoNotOptimize(copy);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)sampleText().size());
}

void BM_StringCopy(benchmark::State& state) {
    copyEach(state, core::String(sampleText().data(), (int)sampleText().size()));
}
BENCHMARK(BM_StringCopy);

void BM_StdU32StringCopy(benchmark::State& state) {
    useUtf8Locale();
    const std::wstring w = widen(sampleText());
    copyEach(state, std::u32string(w.begin(), w.end()));
}
BENCHMARK(BM_StdU32StringCopy);

// Many short pieces, as a parser makes names and values: set from characters, then append.
void BM_StringShortPieces(benchmark::State& state) {
    const core::String src("attribute-name=\"some value\"");
    const core::String::Char* c = src.asUnicode();
    for (auto _ : state) {
        core::String name;
        name.set(c, 14);
        name.append(c + 15, 12);
        benchmark::DoNotOptimize(name.asUnicode());
    }
}
BENCHMARK(BM_StringShortPieces);

void BM_StdU32StringShortPieces(benchmark::State& state) {
    const std::u32string src(U"attribute-name=\"some value\"");
    for (auto _ : state) {
        std::u32string name;
        name.assign(src.data(), 14);
        name.append(src.data() + 15, 12);
        benchmark::DoNotOptimize(name.data());
    }
}
BENCHMARK(BM_StdU32StringShortPieces);

// Reading every character by value, as the file-name and hash code do: counts the '/'.
void BM_StringCharAtScan(benchmark::State& state) {
    const core::String text(sampleText().data(), (int)sampleText().size());
    for (auto _ : state) {
        int slashes = 0;
        for (int i = 0, n = text.getLength(); i < n; ++i) slashes += text.charAt(i).value == '/';
        benchmark::DoNotOptimize(slashes);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)sampleText().size());
}
BENCHMARK(BM_StringCharAtScan);

void BM_StdU32StringIndexScan(benchmark::State& state) {
    useUtf8Locale();
    const std::wstring w = widen(sampleText());
    const std::u32string text(w.begin(), w.end());
    for (auto _ : state) {
        int slashes = 0;
        for (size_t i = 0, n = text.size(); i < n; ++i) slashes += text[i] == U'/';
        benchmark::DoNotOptimize(slashes);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)sampleText().size());
}
BENCHMARK(BM_StdU32StringIndexScan);

void BM_StringEncodeUtf8(benchmark::State& state) {
    const std::string& text = sampleText();
    core::String s(text.data(), (int)text.size());
    for (auto _ : state) {
        core::CIStringBuffer<char> u = s.asUTF8();
        benchmark::DoNotOptimize(u.get());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_StringEncodeUtf8);

void BM_StdWcrtombEncodeUtf8(benchmark::State& state) {
    useUtf8Locale();
    const std::string& text = sampleText();
    const std::wstring wide = widen(text);
    for (auto _ : state) {
        std::string out;
        out.reserve(wide.size() * 4);
        std::mbstate_t st{};
        char buf[MB_LEN_MAX];
        for (wchar_t wc : wide) {
            size_t n = std::wcrtomb(buf, wc, &st);
            if (n == (size_t)-1) break;
            out.append(buf, n);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_StdWcrtombEncodeUtf8);

// Formats v, v + step, v + 2 step, ... with `text` and keeps each result.
template <class T, class F>
void formatEach(benchmark::State& state, T v, T step, F text) {
    for (auto _ : state) {
        auto s = text(v);
        v += step;
        benchmark::DoNotOptimize(s);
    }
}

template <class T>
std::string printfText(const char* format, T v) {
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, format, v);
    return std::string(buf, (size_t)n);
}

void BM_StringNumberInt(benchmark::State& state) {
    formatEach(state, -123456, 1, [](int v) { return core::String::number(v); });
}
BENCHMARK(BM_StringNumberInt);

void BM_SnprintfInt(benchmark::State& state) {
    formatEach(state, -123456, 1, [](int v) { return printfText("%d", v); });
}
BENCHMARK(BM_SnprintfInt);

void BM_StringNumberDouble2(benchmark::State& state) {
    formatEach(state, 3.14159, 0.37, [](double v) { return core::String::number(v, 2); });
}
BENCHMARK(BM_StringNumberDouble2);

void BM_SnprintfDouble2(benchmark::State& state) {
    formatEach(state, 3.14159, 0.37, [](double v) { return printfText("%.2f", v); });
}
BENCHMARK(BM_SnprintfDouble2);

// Every digit of the binary value, against printf's shortest round-trip "%.17g".
void BM_StringNumberFloatExact(benchmark::State& state) {
    formatEach(state, 0.1f, 0.37f, [](float v) { return core::String::number(v); });
}
BENCHMARK(BM_StringNumberFloatExact);

void BM_SnprintfFloat17g(benchmark::State& state) {
    formatEach(state, 0.1f, 0.37f, [](float v) { return printfText("%.17g", (double)v); });
}
BENCHMARK(BM_SnprintfFloat17g);

// ---------------------------------------------------------------- against std::u32string

// Arg 0: mixed 1 MB, 1: ASCII 1 MB, 2: mixed name-sized, 3: ASCII name-sized.
const std::string& pairText(int which) {
    static const std::string shortMixed = "Men\xC3\xBC \xD0\x9F\xD1\x80\xD0\xB8 \xE6\x97\xA5\xE6\x9C\xAC "
                                          "\xF0\x9F\x98\x80 name";
    static const std::string shortAscii = "window.button.caption";
    switch (which) {
        case 0: return sampleText();
        case 1: return asciiText();
        case 2: return shortMixed;
        default: return shortAscii;
    }
}

// The plain loop a user of std::u32string writes (well-formed input).
std::u32string decodeU32(const std::string& text) {
    std::u32string out;
    out.reserve(text.size());
    const unsigned char* p = (const unsigned char*)text.data();
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        unsigned char b = p[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
        } else if (b < 0xE0 && i + 1 < n) {
            out.push_back(((char32_t)(b & 0x1F) << 6) | (p[i + 1] & 0x3F));
            i += 2;
        } else if (b < 0xF0 && i + 2 < n) {
            out.push_back(((char32_t)(b & 0x0F) << 12) | ((char32_t)(p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F));
            i += 3;
        } else if (i + 3 < n) {
            out.push_back(((char32_t)(b & 0x07) << 18) | ((char32_t)(p[i + 1] & 0x3F) << 12) |
                          ((char32_t)(p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F));
            i += 4;
        } else {
            break;
        }
    }
    return out;
}

void textBytes(benchmark::State& state, const std::string& text) {
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}

void BM_PairConstructString(benchmark::State& state) {
    const std::string& text = pairText((int)state.range(0));
    for (auto _ : state) {
        core::String s(text.data(), (int)text.size());
        benchmark::DoNotOptimize(s);
    }
    textBytes(state, text);
}
void BM_PairConstructU32(benchmark::State& state) {
    const std::string& text = pairText((int)state.range(0));
    for (auto _ : state) {
        std::u32string s = decodeU32(text);
        benchmark::DoNotOptimize(s.data());
    }
    textBytes(state, text);
}

void BM_PairCopyString(benchmark::State& state) {
    const std::string& text = pairText((int)state.range(0));
    const core::String s(text.data(), (int)text.size());
    for (auto _ : state) {
        core::String copy(s);
        benchmark::DoNotOptimize(copy);
    }
    textBytes(state, text);
}
void BM_PairCopyU32(benchmark::State& state) {
    const std::string& text = pairText((int)state.range(0));
    const std::u32string s = decodeU32(text);
    for (auto _ : state) {
        std::u32string copy(s);
        benchmark::DoNotOptimize(copy.data());
    }
    textBytes(state, text);
}

void BM_PairCompareString(benchmark::State& state) {
    const std::string& text = pairText((int)state.range(0));
    const core::String a(text.data(), (int)text.size()), b(text.data(), (int)text.size());
    for (auto _ : state) benchmark::DoNotOptimize(a.compare(b));
    textBytes(state, text);
}
void BM_PairCompareU32(benchmark::State& state) {
    const std::string& text = pairText((int)state.range(0));
    const std::u32string a = decodeU32(text), b = decodeU32(text);
    for (auto _ : state) benchmark::DoNotOptimize(a == b);
    textBytes(state, text);
}

// Appends the name-sized text of the same kind until the result is about as long as the
// text (at least 64 pieces), as writers build their output. The number of pieces steps
// through one doubling (n to 2n in sixteen steps), so no growth rule is favoured by where
// its last reallocation happens to fall.
template <class Piece, class Append>
void appendPieces(benchmark::State& state, const Piece& piece, Append append) {
    const std::string& text = pairText((int)state.range(0));
    const std::string& bytes = pairText((int)state.range(0) | 2);
    const size_t base = text.size() / bytes.size() > 64 ? text.size() / bytes.size() : 64;
    size_t pieces = 0;
    size_t step = 0;
    for (auto _ : state) {
        const size_t rounds = base + base * (step++ % 16) / 16;
        append(piece, rounds);
        pieces += rounds;
    }
    state.SetBytesProcessed((int64_t)(pieces * bytes.size()));
}

void BM_PairAppendString(benchmark::State& state) {
    const std::string& bytes = pairText((int)state.range(0) | 2);
    appendPieces(state, core::String(bytes.data(), (int)bytes.size()), [](const core::String& piece, size_t rounds) {
        core::String out;  // empty without storage, as an empty std::u32string
        for (size_t i = 0; i < rounds; ++i) out.append(piece);
        benchmark::DoNotOptimize(out);
    });
}
void BM_PairAppendU32(benchmark::State& state) {
    const std::string& bytes = pairText((int)state.range(0) | 2);
    appendPieces(state, decodeU32(bytes), [](const std::u32string& piece, size_t rounds) {
        std::u32string out;
        for (size_t i = 0; i < rounds; ++i) out.append(piece);
        benchmark::DoNotOptimize(out.data());
    });
}

BENCHMARK(BM_PairConstructString)->DenseRange(0, 3);
BENCHMARK(BM_PairConstructU32)->DenseRange(0, 3);
BENCHMARK(BM_PairCopyString)->DenseRange(0, 3);
BENCHMARK(BM_PairCopyU32)->DenseRange(0, 3);
BENCHMARK(BM_PairCompareString)->DenseRange(0, 3);
BENCHMARK(BM_PairCompareU32)->DenseRange(0, 3);
BENCHMARK(BM_PairAppendString)->DenseRange(0, 3);
BENCHMARK(BM_PairAppendU32)->DenseRange(0, 3);

}  // namespace
