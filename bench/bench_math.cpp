// 4x4 matrix product: the written-out CIMatrix4 product against a plain
// triple loop over the same column-major layout.
#include <benchmark/benchmark.h>

#include <random>

#include "ciMatrix4.h"

namespace {

// Times 4x4 products and an inversion on matrices filled from fixed seeds, so both product cases
// multiply the same two inputs on every run. Inputs and results pass through DoNotOptimize, which
// keeps the compiler from dropping the work or computing it once ahead of the loop.
core::CIMatrix4f randomMatrix(unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    core::CIMatrix4f m;
    for (float& v : m.m) v = u(rng);
    return m;
}

void loopProduct(const float* a, const float* b, float* r) {
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            // Element (row, c) sits at c * 4 + row. For c = 1 and row = 2, r[6] = a[2]*b[4] +
            // a[6]*b[5] + a[10]*b[6] + a[14]*b[7]. The output must not overlap an input that is
            // still being read.
            for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[c * 4 + k];
            r[c * 4 + row] = s;
        }
}

void BM_CIMatrix4Multiply(benchmark::State& state) {
    core::CIMatrix4f a = randomMatrix(1);
    const core::CIMatrix4f b = randomMatrix(2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        core::CIMatrix4f r = a;
        r.multiply(b);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_CIMatrix4Multiply);

void BM_PlainLoopMultiply(benchmark::State& state) {
    core::CIMatrix4f a = randomMatrix(1);
    const core::CIMatrix4f b = randomMatrix(2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        core::CIMatrix4f r;
        loopProduct(a.m, b.m, r.m);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_PlainLoopMultiply);

void BM_CIMatrix4Invert(benchmark::State& state) {
    const core::CIMatrix4f base = randomMatrix(3);
    for (auto _ : state) {
        // A fresh copy makes every pass invert the same matrix instead of the previous result.
        core::CIMatrix4f m = base;
        benchmark::DoNotOptimize(m.invert());
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_CIMatrix4Invert);

}  // namespace
