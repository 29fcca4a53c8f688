// PNG load of a 1024 x 1024 RGBA image: through the image-format registry against
// libpng driven directly (what a user would write instead).
// bench-libs: libpng
#include <benchmark/benchmark.h>

#include "ciBitmap.h"
#include "ciBitmapIO.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Loads one generated RGBA file in two ways and reports throughput from its decoded size, 1024 *
// 1024 * 4 bytes per pass. The first call to imagePath() creates the file, and both cases make
// that call before their timed loop. One case decodes into a new CIBitmap each time; the other
// runs a complete libpng read into a malloc'ed block and frees it within the pass, so both include
// memory handling.
const int kSize = 1024;

// A photo-like test image (smooth gradients plus some noise), written once with libpng.
const std::string& imagePath() {
    // The lambda runs once, on the first call; after that only the stored path is returned.
    static const std::string path = [] {
        const std::string name = (std::filesystem::temp_directory_path() / "bench_png_1024x1024.png").string();
        std::vector<unsigned char> pixels(size_t(kSize) * kSize * 4);
        unsigned int state = 1;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                state = state * 1664525u + 1013904223u;
                // Noise lies between -8 and 7, and the masks below wrap sums outside 0 to 255.
                const int noise = int((state >> 24) & 15) - 8;
                unsigned char* p = &pixels[(size_t(y) * kSize + x) * 4];
                p[0] = (unsigned char)((x / 4 + noise) & 0xFF);
                p[1] = (unsigned char)((y / 4 + noise) & 0xFF);
                p[2] = (unsigned char)(((x + y) / 8) & 0xFF);
                // The mask keeps alpha between 192 and 255. At x = y = 512 the product shifts down
                // to 64, the mask turns that into 0, and alpha is back at 255.
                p[3] = (unsigned char)(255 - ((x * y) >> 12 & 0x3F));
            }
        FILE* f = std::fopen(name.c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // A libpng error during writing jumps back to this setjmp with a non-zero value and ends
        // in abort. The null tests come first because png_jmpbuf needs a valid png.
        if (!f || !png || !info || setjmp(png_jmpbuf(png))) std::abort();
        png_init_io(png, f);
        png_set_IHDR(png, info, kSize, kSize, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < kSize; ++y) png_write_row(png, &pixels[size_t(y) * kSize * 4]);
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        struct Remover {
            std::string file;
            ~Remover() { std::remove(file.c_str()); }
        };
        // A static object's destructor runs at program exit, which deletes the file after the
        // benchmarks are done.
        static Remover remover{name};
        return name;
    }();
    return path;
}

void BM_RegistryLoad(benchmark::State& state) {
    const core::String path(imagePath().c_str());
    for (auto _ : state) {
        core::CIBitmap bitmap;
        if (!core::CIBitmapIO::loadFromFile(&bitmap, path)) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(bitmap.getMainChannel()->getBuffer());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSize) * kSize * 4);
}
BENCHMARK(BM_RegistryLoad)->Unit(benchmark::kMillisecond);

// The usual hand-written libpng read of an 8-bit RGBA file into a malloc'ed buffer.
bool libpngLoad(const char* path, unsigned char** out) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    unsigned char sig[8];
    if (std::fread(sig, 1, 8, f) != 8 || png_sig_cmp(sig, 0, 8) != 0) {
        std::fclose(f);
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Both pointers change after setjmp and are read again after a longjmp. Without volatile on
    // the pointers themselves, their values would be indeterminate there.
    unsigned char* volatile pixels = nullptr;
    png_bytep* volatile rows = nullptr;
    // Reached again when a libpng call below fails. If that happens before the allocations, both
    // pointers are still null and free does nothing.
    if (setjmp(png_jmpbuf(png))) {
        std::free(pixels);
        std::free(rows);
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    // The 8 signature bytes are already consumed, so libpng is told not to expect them again.
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    if (png_get_bit_depth(png, info) > 8) png_set_strip_16(png);
    // Must follow the transformation request and precede png_get_rowbytes, so that the row size
    // describes the output. For this image it is 1024 * 4 = 4096 bytes.
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    pixels = static_cast<unsigned char*>(std::malloc(rowBytes * h));
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
    // Each entry points into the single pixel block, so png_read_image fills that block directly.
    // The row table can be freed afterwards while the pixels live on.
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels + y * rowBytes;
    (void)w;
    png_read_image(png, rows);
    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    *out = pixels;
    return true;
}

void BM_LibpngDirect(benchmark::State& state) {
    const std::string& path = imagePath();
    for (auto _ : state) {
        unsigned char* pixels = nullptr;
        if (!libpngLoad(path.c_str(), &pixels)) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(pixels);
        // Matches the malloc in libpngLoad and is timed, as is the bitmap's destruction in the
        // registry case.
        std::free(pixels);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSize) * kSize * 4);
}
BENCHMARK(BM_LibpngDirect)->Unit(benchmark::kMillisecond);

}  // namespace
