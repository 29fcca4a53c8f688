// TGA and BMP loading of a 2048 x 2048 image, and TGA writing, against stb_image and
// stb_image_write (what a user would pick instead) in the same binary. Both sides read the
// file from disk each time and produce the same 8-bit interleaved pixels.
// bench-libs: stb
#include <benchmark/benchmark.h>

#include "bioBMP.h"
#include "bioTGA.h"
#include "ciBitmap.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Times image loads and writes, with one shared synthetic picture as the source of every pixel.
// The first call to files() builds that picture and writes three input files from it, and this
// happens before a timed loop starts. The load cases then go through two helpers, one templated on
// the engine's reader class and one for stb_image, and each pair gets the same path and component
// count. Throughput is counted in decoded bytes rather than file bytes, so packed and unpacked
// files can be compared.
const int kSize = 2048;

// A photo-like picture: gradients with noise, and flat bands that run-length coding packs.
const std::vector<unsigned char>& picture() {
    // The static is filled once, on the first call, and later calls return the same vector.
    static const std::vector<unsigned char> pixels = [] {
        std::vector<unsigned char> p(size_t(kSize) * kSize * 4);
        unsigned int state = 1;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                // Unsigned arithmetic wraps, and the fixed start value gives the same picture on
                // every run. The noise comes from higher bits, since the low bits of such a
                // generator repeat quickly.
                state = state * 1664525u + 1013904223u;
                // Bands are 64 rows high and every third one is flat: rows 0 to 63 are flat, rows
                // 64 to 191 are noisy, and row 192 starts the next flat band.
                const bool flat = (y / 64) % 3 == 0;
                const int noise = flat ? 0 : int((state >> 24) & 15) - 8;
                unsigned char* q = &p[(size_t(y) * kSize + x) * 4];
                // Noise runs from -8 to 7, so a sum can be negative, and the mask wraps it: 0 - 8
                // becomes 248. In a flat band red and green depend on y alone, and blue changes
                // every 16 pixels, which leaves runs of equal pixels.
                q[0] = (unsigned char)(((flat ? y : x) / 8 + noise) & 0xFF);
                q[1] = (unsigned char)((y / 8 + noise) & 0xFF);
                q[2] = (unsigned char)(((x + y) / 16) & 0xFF);
                // The shift binds tighter than the mask. The largest product, 2047 * 2047, shifts
                // down to 63, so alpha stays between 192 and 255.
                q[3] = (unsigned char)(flat ? 255 : 255 - ((x * y) >> 16 & 0x3F));
            }
        return p;
    }();
    return pixels;
}

// The picture without alpha.
std::vector<unsigned char> rgbPicture() {
    const std::vector<unsigned char>& rgba = picture();
    std::vector<unsigned char> rgb(size_t(kSize) * kSize * 3);
    for (size_t i = 0, n = size_t(kSize) * kSize; i < n; ++i) std::memcpy(&rgb[i * 3], &rgba[i * 4], 3);
    return rgb;
}

// Files written once by stb_image_write into the temporary folder, removed at exit.
struct Files {
    std::string tga24, tgaRle32, bmp24, out;
    Files() {
        const std::filesystem::path dir = std::filesystem::temp_directory_path();
        tga24 = (dir / "bench_image_formats_24.tga").string();
        tgaRle32 = (dir / "bench_image_formats_rle32.tga").string();
        bmp24 = (dir / "bench_image_formats_24.bmp").string();
        out = (dir / "bench_image_formats_out.tga").string();
        const std::vector<unsigned char> rgb = rgbPicture();
        // This flag is a global of stb_image_write that the TGA writer reads on each call, so it
        // is set before each of the two TGA writes.
        stbi_write_tga_with_rle = 0;
        bool ok = stbi_write_tga(tga24.c_str(), kSize, kSize, 3, rgb.data()) != 0;
        stbi_write_tga_with_rle = 1;
        ok = ok && stbi_write_tga(tgaRle32.c_str(), kSize, kSize, 4, picture().data()) != 0;
        ok = ok && stbi_write_bmp(bmp24.c_str(), kSize, kSize, 3, rgb.data()) != 0;
        // Without all three inputs the load cases have nothing to read, so the program stops here.
        if (!ok) std::abort();
    }
    ~Files() {
        // A path that was never written, such as out when no write case ran, only makes remove
        // return an error, which is ignored.
        for (const std::string* f : {&tga24, &tgaRle32, &bmp24, &out}) std::remove(f->c_str());
    }
};

const Files& files() {
    static const Files f;
    return f;
}

// IO must be default constructible and offer read(&bitmap, name) with a result that can be tested.
// The reader is reused across passes, while the bitmap is new each time, so its allocation and
// release are timed too.
template <typename IO>
void loadWithEngine(benchmark::State& state, const std::string& path, int components) {
    IO io;
    const core::String name(path.c_str());
    for (auto _ : state) {
        core::CIBitmap bitmap;
        // The component count is looked at only after a successful read. It stops a reader that
        // expands 3 components to 4 from being timed as if it did the same work.
        if (!io.read(&bitmap, name) || bitmap.getMainChannel()->getComponentCount() != components) {
            state.SkipWithError("load failed");
            // The benchmark library needs the loop to be left by hand after SkipWithError.
            break;
        }
        benchmark::DoNotOptimize(bitmap.getMainChannel()->getBuffer());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSize) * kSize * components);
}

void loadWithStb(benchmark::State& state, const std::string& path, int components) {
    for (auto _ : state) {
        int w = 0, h = 0, n = 0;
        // The last argument sets the component count of the returned pixels, while n receives the
        // count stored in the file.
        unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &n, components);
        if (!pixels || w != kSize || h != kSize) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSize) * kSize * components);
}

void BM_TgaLoad24_Engine(benchmark::State& s) { loadWithEngine<core::CITgaIO>(s, files().tga24, 3); }
void BM_TgaLoad24_Stb(benchmark::State& s) { loadWithStb(s, files().tga24, 3); }
void BM_TgaLoadRle32_Engine(benchmark::State& s) { loadWithEngine<core::CITgaIO>(s, files().tgaRle32, 4); }
void BM_TgaLoadRle32_Stb(benchmark::State& s) { loadWithStb(s, files().tgaRle32, 4); }
void BM_BmpLoad24_Engine(benchmark::State& s) { loadWithEngine<core::CIBmpIO>(s, files().bmp24, 3); }
void BM_BmpLoad24_Stb(benchmark::State& s) { loadWithStb(s, files().bmp24, 3); }
BENCHMARK(BM_TgaLoad24_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TgaLoad24_Stb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TgaLoadRle32_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TgaLoadRle32_Stb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpLoad24_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpLoad24_Stb)->Unit(benchmark::kMillisecond);

// Uncompressed writes of the RGBA picture (stb's run-length coding off, as the engine writes).
void BM_TgaWrite32_Engine(benchmark::State& state) {
    core::CIBitmap bitmap;
    bitmap.addChannel(new core::CIBitmapChannel4ub());
    bitmap.setSize(kSize, kSize);
    // The channel's buffer must hold the whole picture, 2048 * 2048 * 4 = 16777216 bytes. The copy
    // is made once, outside the timing.
    std::memcpy(bitmap.getMainChannel()->getBuffer(), picture().data(), picture().size());
    core::CITgaIO io;
    const core::String name(files().out.c_str());
    for (auto _ : state)
        if (!io.write(&bitmap, name)) {
            state.SkipWithError("write failed");
            break;
        }
    state.SetBytesProcessed(state.iterations() * int64_t(kSize) * kSize * 4);
}
void BM_TgaWrite32_Stb(benchmark::State& state) {
    stbi_write_tga_with_rle = 0;
    const std::string& name = files().out;
    // Every pass overwrites the same file. picture() only returns a reference here, as the Files
    // constructor has already built the pixels.
    for (auto _ : state)
        if (!stbi_write_tga(name.c_str(), kSize, kSize, 4, picture().data())) {
            state.SkipWithError("write failed");
            break;
        }
    state.SetBytesProcessed(state.iterations() * int64_t(kSize) * kSize * 4);
}
BENCHMARK(BM_TgaWrite32_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TgaWrite32_Stb)->Unit(benchmark::kMillisecond);

}  // namespace
