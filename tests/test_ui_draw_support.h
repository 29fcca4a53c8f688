// Drawing test helpers: a recording renderer that also logs the mask, blending,
// line and point calls the element drawing makes and keeps each draw's vertex
// colours and texture coordinates; one per test binary (the shared primitive
// keeps the buffer objects of the renderer it was first used with).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "ciBase.h"
#include "ciMesh.h"
#include "recordingRenderer.h"

namespace drawtest {

// Turns what elements draw into data that a test can compare. Drawing code reaches the log through
// core::CIBase::currentRenderer, which current() points at one shared instance. The state and mask
// overrides append a line of text to the inherited calls list, while drawMesh stores the drawn
// range as a Shape. Since the instance outlives a single test, reset() has to run before the
// drawing under test; afterwards drawing() gives the order of calls and shapes the geometry.
class DrawLog : public testsupport::RecordingRenderer {
public:
    // Setting this to false lets a test follow the path an element takes when no mask is
    // available; reset() puts it back to true.
    bool masks = true;   // what beginMask answers
    struct Shape {
        int mode = 0;
        std::vector<core::CIVertex<float> > points;
        std::vector<std::array<float, 4> > colors;
        std::vector<core::CIPoint<float> > uvs;
    };
    std::vector<Shape> shapes;

    static DrawLog& current() {
        static DrawLog* const log = new DrawLog();
        // Installed again on every call, so the log takes over even if another renderer was made
        // current in between.
        core::CIBase::currentRenderer = log;
        return *log;
    }
    void reset() {
        clearCalls();
        shapes.clear();
        masks = true;
    }
    // The logged calls except the buffer traffic of the primitive.
    std::vector<std::string> drawing() const {
        std::vector<std::string> out;
        // rfind with position 0 matches a prefix only, so a call that merely contains "bind "
        // further on is kept.
        for (const std::string& c : calls)
            if (c.rfind("bind ", 0) != 0 && c.rfind("unbind ", 0) != 0 && c.rfind("update ", 0) != 0 &&
                c.rfind("create ", 0) != 0)
                out.push_back(c);
        return out;
    }

    void enableMask(CompareFunc f, int reference) override {
        calls.push_back("enableMask " + std::to_string((int)f) + " " + std::to_string(reference));
    }
    void disableMask() override { calls.push_back("disableMask"); }
    bool beginMask() override {
        calls.push_back("beginMask");
        return masks;
    }
    void endMask() override { calls.push_back("endMask"); }
    void clearMask() override { calls.push_back("clearMask"); }
    void setMaskMode(MaskMode mode, CompareFunc f, int reference) override {
        calls.push_back("setMaskMode " + std::to_string((int)mode) + " " + std::to_string((int)f) + " " +
                        std::to_string(reference));
    }
    void enableBlending(Blending b) override { calls.push_back("enableBlending " + std::to_string((int)b)); }
    void disableBlending() override { calls.push_back("disableBlending"); }
    // The cast drops the fraction: a size of 1.5 is logged as 1.
    void setLineSize(float s) override { calls.push_back("setLineSize " + std::to_string((int)s)); }
    void setPointSize(float s) override { calls.push_back("setPointSize " + std::to_string((int)s)); }
    void enableState(States s) override {
        calls.push_back("enableState " + std::to_string((int)s));
        // Logging alone would cut the base class off from the change, so the call is also passed
        // on to CIRenderer.
        CIRenderer::enableState(s);
    }
    void disableState(States s) override {
        calls.push_back("disableState " + std::to_string((int)s));
        CIRenderer::disableState(s);
    }
    void drawMesh(core::CIMesh* mesh, int start, int count) override {
        RecordingRenderer::drawMesh(mesh, start, count);
        Shape s;
        s.mode = mesh->getPrimitiveMode();
        // The base call has to come first, because draws.back() must be the entry of this very
        // draw.
        s.points = draws.back().positions;
        if (mesh->hasColorArray())
            for (int i = start; i < start + count; ++i) {
                const core::CIColorChannels4f* c = mesh->getColor(i);
                s.colors.push_back({c->c[0], c->c[1], c->c[2], c->c[3]});
            }
        if (mesh->hasUVArray())
            for (int i = start; i < start + count; ++i) s.uvs.push_back(*mesh->getUV(0, i));
        shapes.push_back(s);
    }

private:
    DrawLog() {}
};

// Gives "1,2 3,4" for the points (1,2) and (3,4). Coordinates are cut toward zero, so 2.9 reads as
// 2, and z is left out.
inline std::string pointsText(const std::vector<core::CIVertex<float> >& v) {
    std::string s;
    for (const core::CIVertex<float>& p : v) {
        if (!s.empty()) s += " ";
        s += std::to_string((int)p.x) + "," + std::to_string((int)p.y);
    }
    return s;
}

}  // namespace drawtest
