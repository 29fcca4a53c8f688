// Half-float and byte conversions against the x86 F16C instructions and a
// plain lrintf conversion, over one buffer of mixed values.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "ciColor.h"
#include "ciHalf.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define CI_BENCH_F16C 1
#endif

namespace {

// One buffer is 65,536 elements, which is also the number of 16-bit patterns; halves() relies on
// this to cover each pattern once.
const int kCount = 1 << 16;

// The sine is scaled by 1.2, so the inputs run from about -1.2 to 1.2: the byte conversions meet
// values below 0, inside 0 to 1 and above 1. The sequence is fixed, so the compared benchmarks
// convert the same numbers.
std::vector<float> floats() {
    std::vector<float> values(kCount);
    for (int i = 0; i < kCount; ++i)
        values[i] = std::sin(static_cast<float>(i) * 0.37f) * 1.2f;
    return values;
}

// The multiplier is odd, so keeping the low 16 bits of the product permutes 0 to 65535: each half
// pattern appears exactly once, subnormals, infinities and NaNs included, in scattered order. For
// i = 2 the product 81006 wraps to 15470.
std::vector<uint16_t> halves() {
    std::vector<uint16_t> values(kCount);
    for (int i = 0; i < kCount; ++i)
        values[i] = static_cast<uint16_t>(i * 40503u);
    return values;
}

void BM_FloatToHalf_Tables(benchmark::State& state) {
    const std::vector<float> in = floats();
    std::vector<uint16_t> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i)
            out[i] = core::CIHalf::floatToBits(in[i]);
        // Without this use of the buffer the compiler could drop the whole loop, since nothing
        // else reads the results.
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_FloatToHalf_Tables);

void BM_HalfToFloat_Tables(benchmark::State& state) {
    const std::vector<uint16_t> in = halves();
    std::vector<float> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i)
            out[i] = core::CIHalf::bitsToFloat(in[i]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_HalfToFloat_Tables);

#ifdef CI_BENCH_F16C
// CPUID leaf 1 reports F16C in ECX. __get_cpuid returns 0 when the leaf does not exist, and the &&
// then keeps the unset c from being read.
bool hasF16C() {
    unsigned int a, b, c, d;
    return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_F16C);
}

// The target attribute enables the F16C intrinsics for this function alone, so the rest of the
// file still builds for the baseline CPU. Call it only after hasF16C() returned true, or the
// instruction may be illegal. The loop sits inside, so a pass costs one call and not one for each
// element.
__attribute__((target("f16c"))) void floatToHalfF16C(const float* in, uint16_t* out, int n) {
    for (int i = 0; i < n; ++i)   // truncating, like the tables
        out[i] = static_cast<uint16_t>(_cvtss_sh(in[i], _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
}
__attribute__((target("f16c"))) void halfToFloatF16C(const uint16_t* in, float* out, int n) {
    for (int i = 0; i < n; ++i)
        out[i] = _cvtsh_ss(in[i]);
}

void BM_FloatToHalf_F16C(benchmark::State& state) {
    if (!hasF16C()) {
        state.SkipWithError("no F16C");
        return;
    }
    const std::vector<float> in = floats();
    std::vector<uint16_t> out(kCount);
    for (auto _ : state) {
        floatToHalfF16C(in.data(), out.data(), kCount);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_FloatToHalf_F16C);

void BM_HalfToFloat_F16C(benchmark::State& state) {
    if (!hasF16C()) {
        state.SkipWithError("no F16C");
        return;
    }
    const std::vector<uint16_t> in = halves();
    std::vector<float> out(kCount);
    for (auto _ : state) {
        halfToFloatF16C(in.data(), out.data(), kCount);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_HalfToFloat_F16C);
#endif

void BM_FloatToByte_Engine(benchmark::State& state) {
    const std::vector<float> in = floats();
    std::vector<unsigned char> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i)
            out[i] = core::CIColor::floatToByte(in[i]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_FloatToByte_Engine);

void BM_FloatToByte_Lrintf(benchmark::State& state) {
    const std::vector<float> in = floats();
    std::vector<unsigned char> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            // Clamping has to come before the narrowing cast: 1.2 scales to 306, which would wrap
            // to 50 as a byte but is held at 255, and negative inputs become 0. In range, lrintf
            // rounds to nearest in the default rounding mode, so 0.3 gives 76.5 and then an even
            // 76 or its neighbour, depending on the float product.
            const long n = std::lrintf(std::fmin(std::fmax(in[i] * 255.0f, 0.0f), 255.0f));
            out[i] = static_cast<unsigned char>(n);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_FloatToByte_Lrintf);

} // namespace
