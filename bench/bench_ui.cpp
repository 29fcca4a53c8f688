// One frame of a 500-element default-style tree (100 clipping panels holding
// two bordered panels and two captioned panels each; the leaves clip too, or not) against the same
// rectangles, borders and texts drawn straight through the 2D primitive and
// the font map, in one context (a hidden SDL2 window; run under Xvfb).
// bench-libs: sdl2 epoxy
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ciFontManager.h"
#include "ciFontMapVBO.h"
#include "benchGL.h"
#include "ciForwardRenderer.h"
#include "ciPrimitive.h"
#include "uiFont.h"
#include "uiPanel.h"

namespace {

// Each group counts as five elements: the clipping panel and its four children. The root panel is
// drawn as well but is not counted.
constexpr int kW = 800, kH = 600, kGroups = 100, kElements = kGroups * 5;

// With the depth test off, draw order alone decides what covers what, so parents must be drawn
// before their children.
core::CIForwardRenderer* context() {
    core::CIForwardRenderer* renderer = benchsupport::glContext(kW, kH);
    renderer->disableDepthTest();
    return renderer;
}

core::String text(const char* s) { return core::String(s); }

// Both benchmarks pass this same request, so they draw their labels with the same font and size.
core::CIFontStruct fontRequest() {
    core::CIFontStruct f;
    f.name = text("DejaVuSans");
    f.size = 12;
    return f;
}

// Group g: an 80 x 60 cell on a 10 x 10 grid; its children are 36 x 24 each.
core::CIRect groupRect(int g) { return core::CIRect((g % 10) * 80, (g / 10) * 60, (g % 10) * 80 + 78, (g / 10) * 60 + 58); }
// Window coordinates: c % 2 picks the column and c / 2 the row. For g = 11, c = 3 the group starts
// at (80, 60), so the child is (120, 90) to (156, 114), inside the group's (158, 118) corner.
core::CIRect childRect(int g, int c) {
    const core::CIRect r = groupRect(g);
    const int x = r.left + 2 + (c % 2) * 38, y = r.top + 2 + (c / 2) * 28;
    return core::CIRect(x, y, x + 36, y + 24);
}

const core::CIColor4f kGroup(0.2f, 0.2f, 0.3f, 0.8f), kChild(0.4f, 0.4f, 0.4f, 0.75f);

// The tree is built once before the timed loop, so an iteration covers only the clear, the tree's
// draw and the wait for GL.
void BM_ElementTreeFrame(benchmark::State& state) {
    core::CIForwardRenderer* r = context();
    core::UIPanel root;
    root.setRect(0, 0, kW, kH);
    root.setColor(0, 0, 0, 1);
    std::vector<std::unique_ptr<core::UIPanel> > made;
    for (int g = 0; g < kGroups; ++g) {
        core::UIPanel* group = new core::UIPanel();
        made.emplace_back(group);
        root.addChild(group);
        const core::CIRect gr = groupRect(g);
        group->setRect(gr.left, gr.top, gr.getWidth(), gr.getHeight());
        group->setColor(kGroup);
        for (int c = 0; c < 4; ++c) {
            core::UIPanel* child = new core::UIPanel();
            made.emplace_back(child);
            group->addChild(child);
            const core::CIRect cr = childRect(g, c);
            // childRect is in window coordinates but a child is placed relative to its group,
            // hence the subtraction: g = 11, c = 3 gives (40, 30).
            child->setRect(cr.left - gr.left, cr.top - gr.top, cr.getWidth(), cr.getHeight());
            child->setColor(kChild);
            child->setClipChilds(state.range(0) != 0);
            if (c < 2) {
                child->setBorder(true);   // button-like
            } else {
                child->setFont(fontRequest());
                child->setCaption(text("Label"));
            }
        }
    }
    for (auto _ : state) {
        r->clearScreen();
        root.draw();
        // GL may queue commands and return early; waiting here puts the rendering itself inside
        // the measured time.
        glFinish();
    }
    // The vector owns the panels and is destroyed before root, so every panel is unlinked first
    // and none is deleted while still attached to a parent.
    for (auto& e : made) e->setParent(nullptr);
    state.SetItemsProcessed(state.iterations() * kElements);
    // The inverted rate is time divided by iterations and elements: a 1 ms frame gives 2e-6
    // seconds per element.
    state.counters["us_per_element"] =
        benchmark::Counter((double)kElements, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
                           benchmark::Counter::kIs1000);
}
// Argument 1: every element clips (the default); 0: the leaves do not.
BENCHMARK(BM_ElementTreeFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_StraightFrame(benchmark::State& state) {
    core::CIForwardRenderer* r = context();
    core::CIPrimitive* p = core::CIBase::getPrimitive();
    core::CIFont* font = core::UIFont::getFontManager()->getFont(fontRequest());
    std::vector<std::unique_ptr<core::CIFontMapVBO> > texts;
    for (int g = 0; g < kGroups; ++g)
        for (int c = 2; c < 4; ++c) {
            // Text is laid over the same child rectangles, in window coordinates, and set up ahead
            // of the loop so that only its drawing is timed.
            core::CIFontMapVBO* m = new core::CIFontMapVBO(font);
            m->setRect(childRect(g, c));
            m->setTextAlign(core::CI::CENTER, core::CI::TOP);
            m->setText(text("Label"));
            texts.emplace_back(m);
        }
    const core::CIColor4f black(0, 0, 0, 1);
    for (auto _ : state) {
        r->clearScreen();
        // The group and child colours have alpha below 1, so they need blending; it is switched on
        // once for the whole frame.
        r->enableBlending(core::CIRenderer::BlendingAlpha);
        p->setRect(core::CIRect(0, 0, kW, kH), black, 1, 1, 0, 0)->drawQuad(true);
        for (int g = 0; g < kGroups; ++g) {
            p->setRect(groupRect(g), kGroup, 1, 1, 0, 0)->drawQuad(true);
            for (int c = 0; c < 4; ++c) {
                const core::CIRect cr = childRect(g, c);
                p->setRect(cr, kChild, 1, 1, 0, 0)->drawQuad(true);
                if (c < 2) {
                    // Corners run in order round the rectangle, since the line loop joins the last
                    // to the first. The right edge is one unit further out and the top one unit
                    // higher: child (2, 2, 38, 26) gives x from 2 to 39 and y from 1 to 26.
                    p->setVertex(core::CIVertex<float>((float)cr.left, (float)cr.bottom, 0),
                                 core::CIVertex<float>((float)cr.right + 1, (float)cr.bottom, 0),
                                 core::CIVertex<float>((float)cr.right + 1, (float)cr.top - 1, 0),
                                 core::CIVertex<float>((float)cr.left, (float)cr.top - 1, 0));
                    p->setColor(black);
                    p->draw(core::CIPrimitiveLineLoop, 0, 4, true);
                } else {
                    // Two texts were stored per group, for c = 2 and 3, so g = 3 uses entries 6
                    // and 7.
                    texts[g * 2 + c - 2]->draw();
                }
            }
        }
        r->disableBlending();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kElements);
    state.counters["us_per_element"] =
        benchmark::Counter((double)kElements, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
                           benchmark::Counter::kIs1000);
}
// No argument here: this frame sets no clipping, so its one result serves as the baseline for both
// tree variants.
BENCHMARK(BM_StraightFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
