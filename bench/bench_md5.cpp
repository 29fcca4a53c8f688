// bench-libs: libcrypto
// MD5 of 64 MB: CIMD5 against OpenSSL's MD5.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <vector>

#include "ciMD5.h"

namespace {

// Hashes one shared pseudo-random buffer with both implementations. The buffer is generated on the
// first call, before the timed loop of whichever case runs first, and its fixed start value keeps
// the input equal between runs.
const std::vector<unsigned char>& data() {
    static std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> b(64u << 20);
        unsigned int x = 12345;
        for (unsigned char& c : b) {
            x = x * 1103515245u + 12345u;
            c = (unsigned char)(x >> 24);
        }
        return b;
    }();
    return bytes;
}

void CIMD5_64MB(benchmark::State& state) {
    const std::vector<unsigned char>& bytes = data();
    for (auto _ : state) {
        // A new object per pass starts each hash from the initial state.
        core::CIMD5 md5;
        // The length, 67108864, fits in an unsigned int.
        md5.update(bytes.data(), (unsigned int)bytes.size());
        md5.finalize();
        benchmark::DoNotOptimize(md5.getDigest()[0]);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
}

void OpenSSL_MD5_64MB(benchmark::State& state) {
    const std::vector<unsigned char>& bytes = data();
    // EVP_MAX_MD_SIZE has room for any digest OpenSSL produces; MD5 fills 16 bytes of it.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
        EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(digest[0]);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
}

}  // namespace

BENCHMARK(CIMD5_64MB)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenSSL_MD5_64MB)->Unit(benchmark::kMillisecond);
