// core::String against the standard library: UTF-8 decode and encode of a 1 MB text
// (std::mbrtowc / std::wcrtomb into std::wstring / std::string) and number formatting
// (std::snprintf). Bytes per second are reported for the text cases.
#include <benchmark/benchmark.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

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

void useUtf8Locale() {
    static bool done = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    (void)done;
}

void BM_StringDecodeUtf8(benchmark::State& state) {
    const std::string& text = sampleText();
    for (auto _ : state) {
        core::String s(text.data(), (int)text.size());
        benchmark::DoNotOptimize(s.asUnicode());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_StringDecodeUtf8);

void BM_StdMbrtowcDecodeUtf8(benchmark::State& state) {
    useUtf8Locale();
    const std::string& text = sampleText();
    for (auto _ : state) {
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
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_StdMbrtowcDecodeUtf8);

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
    std::wstring wide;
    {
        std::mbstate_t st{};
        const char* p = text.data();
        size_t left = text.size();
        while (left > 0) {
            wchar_t wc;
            size_t n = std::mbrtowc(&wc, p, left, &st);
            if (n == (size_t)-1 || n == (size_t)-2) break;
            if (n == 0) n = 1;
            wide.push_back(wc);
            p += n;
            left -= n;
        }
    }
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

void BM_StringNumberInt(benchmark::State& state) {
    int v = -123456;
    for (auto _ : state) {
        core::String s = core::String::number(v++);
        benchmark::DoNotOptimize(s.asUnicode());
    }
}
BENCHMARK(BM_StringNumberInt);

void BM_SnprintfInt(benchmark::State& state) {
    int v = -123456;
    for (auto _ : state) {
        char buf[32];
        int n = std::snprintf(buf, sizeof buf, "%d", v++);
        std::string s(buf, (size_t)n);
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_SnprintfInt);

void BM_StringNumberDouble2(benchmark::State& state) {
    double v = 3.14159;
    for (auto _ : state) {
        core::String s = core::String::number(v, 2);
        v += 0.37;
        benchmark::DoNotOptimize(s.asUnicode());
    }
}
BENCHMARK(BM_StringNumberDouble2);

void BM_SnprintfDouble2(benchmark::State& state) {
    double v = 3.14159;
    for (auto _ : state) {
        char buf[64];
        int n = std::snprintf(buf, sizeof buf, "%.2f", v);
        v += 0.37;
        std::string s(buf, (size_t)n);
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_SnprintfDouble2);

// Every digit of the binary value, against printf's shortest round-trip "%.17g".
void BM_StringNumberFloatExact(benchmark::State& state) {
    float v = 0.1f;
    for (auto _ : state) {
        core::String s = core::String::number(v);
        v += 0.37f;
        benchmark::DoNotOptimize(s.asUnicode());
    }
}
BENCHMARK(BM_StringNumberFloatExact);

void BM_SnprintfFloat17g(benchmark::State& state) {
    float v = 0.1f;
    for (auto _ : state) {
        char buf[64];
        int n = std::snprintf(buf, sizeof buf, "%.17g", (double)v);
        v += 0.37f;
        std::string s(buf, (size_t)n);
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_SnprintfFloat17g);

}  // namespace
