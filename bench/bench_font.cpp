// Glyph rasterising: the printable ASCII set at 12, 24 and 48 px through a face's atlas
// (reader, scaling, packing, coverage) against FreeType's FT_Load_Glyph + FT_Render_Glyph.
// Text layout: a 2,000-character paragraph laid out, and laid out with its page meshes built,
// reported per character.
// bench-libs: freetype2
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <memory>
#include <string>

#include "ciFont.h"
#include "ciFontManager.h"
#include "ciFontMap.h"
#include "ciFontMapVBO.h"
#include "ciPlatform.h"
#include "ciRenderer.h"
#include "ciTrueTypeFont.h"
#include "nullRenderer.h"

namespace {

// The font search runs once, on the first call, and its result is kept for the whole process. An
// empty string means that no file was found, so callers test for it before opening anything.
const std::string& sansPath() {
    static const std::string path = [] {
        const core::String p = core::CIFontManager::findFontFile(
            "DejaVuSans", core::CISystem::getSystem()->getFontSearchDirectorys());
        // The buffer has to stay alive while std::string copies its bytes, hence the named local;
        // a null pointer becomes the empty path.
        const core::CIStringBuffer<char> b = p.asUTF8();
        return b.get() ? std::string(b.get()) : std::string();
    }();
    return path;
}

// A fresh face per round, so every glyph is rasterised again; loading it is not timed.
void BM_AtlasPrintableASCII(benchmark::State& state) {
    if (sansPath().empty()) {
        state.SkipWithError("DejaVuSans.ttf not found");
        return;
    }
    const int size = (int)state.range(0);
    const core::String path(sansPath().c_str());
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<core::CIFont> face(new core::CIFont(path, "DejaVuSans", size, false, false, false));
        state.ResumeTiming();
        // Codes 0x20 to 0x7E are the 95 printable characters, the same count that
        // SetItemsProcessed multiplies by below.
        for (int c = 0x20; c < 0x7F; ++c) benchmark::DoNotOptimize(face->getCharacter(c));
        state.PauseTiming();
        // The face is released here, with the timer paused; left to the end of the scope, its
        // destructor would run after ResumeTiming and be counted.
        face.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (0x7F - 0x20));
}

// The reader's share: decoding and scaling the outlines, nothing rasterised.
void BM_ReaderOutlinesPrintableASCII(benchmark::State& state) {
    if (sansPath().empty()) {
        state.SkipWithError("DejaVuSans.ttf not found");
        return;
    }
    // The reader is built once, outside the loop, so opening the file is not part of the measured
    // time.
    const core::CITrueTypeFont reader(core::String(sansPath().c_str()));
    const float size = (float)state.range(0);
    for (auto _ : state)
        for (int c = 0x20; c < 0x7F; ++c) delete reader.getCharacter(c, size);
    state.SetItemsProcessed(state.iterations() * (0x7F - 0x20));
}

// One face serves all rounds, yet each glyph is loaded and rendered anew, because FT_Load_Glyph
// overwrites the face's single glyph slot. The load flags are the only difference between the two
// FreeType benchmarks.
void freeTypeRound(benchmark::State& state, FT_Int32 loadFlags) {
    if (sansPath().empty()) {
        state.SkipWithError("DejaVuSans.ttf not found");
        return;
    }
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    // The || chain stops at the first failure, so a face is opened only with a working library and
    // sized only once it is open. A width of 0 makes FreeType use the height for both.
    if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, sansPath().c_str(), 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, (FT_UInt)state.range(0)) != 0) {
        state.SkipWithError("FreeType could not open the face");
        return;
    }
    for (auto _ : state) {
        for (int c = 0x20; c < 0x7F; ++c) {
            FT_Load_Glyph(face, FT_Get_Char_Index(face, (FT_ULong)c), loadFlags);
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    }
    state.SetItemsProcessed(state.iterations() * (0x7F - 0x20));
    // The face goes before its library: FT_Done_FreeType also destroys the faces still open, which
    // would leave this pointer dangling.
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}

void BM_FreeTypePrintableASCII(benchmark::State& state) { freeTypeRound(state, FT_LOAD_DEFAULT); }
// Without hinting, like the atlas path.
void BM_FreeTypeUnhintedPrintableASCII(benchmark::State& state) { freeTypeRound(state, FT_LOAD_NO_HINTING); }

// ---------------------------------------------------------------- layout

const int PARAGRAPH = 2000;

// 2,000 characters of words of 1 to 9 letters; `seed` varies the words.
core::String paragraph(unsigned seed) {
    std::string s;
    // A linear congruential generator on unsigned arithmetic, whose wrap-around is well defined,
    // so a seed gives the same text on each run.
    unsigned x = seed * 2654435761u + 1;
    while ((int)s.size() < PARAGRAPH) {
        x = x * 1103515245u + 12345u;
        const int n = 1 + (int)((x >> 16) % 9);
        // The letters of a word come from overlapping bit windows of the same x, shifted by 3 to
        // 11 bits, so the generator steps once a word.
        for (int i = 0; i < n; ++i) s += (char)('a' + (int)((x >> (i + 3)) % 26));
        // The top four bits are zero for one value in 16, so about one word in 16 ends a sentence.
        s += (x >> 28) == 0 ? ". " : " ";
    }
    // The last word can run past the limit; cutting to exactly PARAGRAPH characters keeps the
    // per-character figures right.
    s.resize(PARAGRAPH);
    return core::String(s.c_str());
}

// Two paragraphs in turn, so every round lays out anew; the glyphs are in the atlas already.
template <class Map>
void paragraphRounds(benchmark::State& state, bool meshes) {
    core::CIFont* face = core::CIFontManager::getDefaultManager()->getFont("DejaVuSans", 12, false, false, false);
    if (!face) {
        state.SkipWithError("DejaVuSans.ttf not found");
        return;
    }
    testsupport::NullRenderer renderer;
    core::CIRenderer* previous = core::CIBase::currentRenderer;
    // The global renderer points at a local object from here on, so it must be put back before
    // returning. The inner block ends the map's life while the null renderer is still current and
    // alive.
    core::CIBase::currentRenderer = &renderer;
    {
        const core::String texts[2] = {paragraph(1), paragraph(2)};
        Map map(face);
        map.setRect(core::CIRect(0, 0, 400, 2000));
        map.setHorizontalTextAlign(core::CI::BLOCK);
        int i = 0;
        for (auto _ : state) {
            map.setText(texts[i++ & 1]);
            if (meshes) static_cast<core::CIFontMapVBO&>(map).updateDraw();
            else map.update();
            benchmark::DoNotOptimize(map.getEntryCount());
        }
        // kIsRate divides the character count by the elapsed seconds and kInvert takes the
        // reciprocal, giving seconds per character: 1,000 rounds in 0.5 s are 2,000,000
        // characters, or 250 ns each.
        state.counters["per_char"] =
            benchmark::Counter((double)state.iterations() * PARAGRAPH, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.SetItemsProcessed(state.iterations() * PARAGRAPH);
    }
    // The map is gone by now, so the global current mesh is cleared before the earlier renderer
    // returns, leaving no reference to a mesh of these rounds.
    core::CIBase::setCurrentMesh(nullptr);
    core::CIBase::currentRenderer = previous;
}

void BM_ParagraphLayout(benchmark::State& state) { paragraphRounds<core::CIFontMap>(state, false); }
void BM_ParagraphLayoutAndMesh(benchmark::State& state) { paragraphRounds<core::CIFontMapVBO>(state, true); }

}  // namespace

BENCHMARK(BM_ParagraphLayout)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParagraphLayoutAndMesh)->Unit(benchmark::kMicrosecond);
// Each Arg is a pixel size, read through state.range(0) and run as its own case; the two layout
// benchmarks take none, because their font size is fixed at 12.
BENCHMARK(BM_AtlasPrintableASCII)->Arg(12)->Arg(24)->Arg(48)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReaderOutlinesPrintableASCII)->Arg(12)->Arg(48)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTypePrintableASCII)->Arg(12)->Arg(24)->Arg(48)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTypeUnhintedPrintableASCII)->Arg(12)->Arg(24)->Arg(48)->Unit(benchmark::kMicrosecond);
