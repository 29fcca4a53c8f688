// The shared 2D primitive and the stencil masks on real GL, checked pixel by pixel
// in the back buffer (window coordinates, origin top-left).
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include "ciBitmap.h"
#include "ciMeshStorage.h"
#include "ciPrimitive.h"
#include "ciTexture.h"
#include "glContext.h"

using core::CIArray;
using core::CIBase;
using core::CIColor4f;
using core::CIPoint;
using core::CIPrimitive;
using core::CIRenderer;
using testsupport::GLTest;
using testsupport::Rgba;
using testsupport::kGreen;
using testsupport::kRed;
using testsupport::kWhite;

namespace {

// Alpha is 0 as well, so this matches a pixel left as cleared and not one painted opaque black.
const Rgba kBlack{0, 0, 0, 0};

class Primitive : public GLTest {
protected:
    // The primitive is shared, so its capacity, vertices and mesh binding carry over from one use
    // to the next.
    CIPrimitive* p() { return CIBase::getPrimitive(); }
};

// The right and bottom edges are exclusive: x runs from 10 to 49 and y from 20 to 39, so (49, 39)
// is red while (50, 20) and (10, 40) stay untouched.
TEST_F(Primitive, RectCoversExactlyItsPixels) {
    p()->setRect(10, 20, 50, 40, CIColor4f(1, 0, 0, 1), 1, 1, 0, 0)->drawQuad(true);
    struct Probe {
        int x, y;
        bool inside;
    } probes[] = {{10, 20, true}, {49, 39, true}, {30, 30, true}, {9, 20, false},
                  {50, 20, false}, {10, 19, false}, {10, 40, false}, {100, 80, false}};
    for (const Probe& pr : probes)
        EXPECT_EQ(pixel(pr.x, pr.y), pr.inside ? kRed : kBlack) << pr.x << "," << pr.y;
}

// With 1, 1, 0, 0 the texture stands upright: bitmap pixel (0, 0) at the top-left.
TEST_F(Primitive, TexturedRectMapsTheWholeTextureUpright) {
    core::CIBitmap* b = new core::CIBitmap();
    b->addChannel(core::CIBitmapChannel::UnsignedByte, core::CIBitmapChannel::RGBA);
    b->setSize(2, 2);
    core::CIColor4ub c[4] = {core::CIColor4ub(255, 0, 0, 255), core::CIColor4ub(0, 255, 0, 255),
                             core::CIColor4ub(0, 0, 255, 255), core::CIColor4ub(255, 255, 255, 255)};
    // i % 2 is the column and i / 2 the row: i = 1 puts green at (1, 0) and i = 2 puts blue at (0,
    // 1).
    for (int i = 0; i < 4; ++i) b->getMainChannel()->set(i % 2, i / 2, &c[i]);
    // Nearest filtering keeps the four texels unmixed. Stretched over 64 pixels, each covers a
    // 32x32 block, so the probes at 10 and 50 fall into different texels.
    core::CITexture t(b, core::CITexture::CompressionNone, core::CITexture::FilterNearest,
                      core::CITexture::FilterNearest, core::CITexture::WrapClamp, core::CITexture::WrapClamp);
    renderer->enableState(CIRenderer::StateTexture2D);
    t.bind();
    // White vertex colour lets the texture colours through unchanged under the default modulate
    // mode.
    p()->setRect(0, 0, 64, 64, CIColor4f(1, 1, 1, 1), 1, 1, 0, 0)->drawQuad(true);
    renderer->disableState(CIRenderer::StateTexture2D);
    EXPECT_EQ(pixel(10, 10), kRed);
    EXPECT_EQ(pixel(50, 10), kGreen);
    EXPECT_EQ(pixel(10, 50), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(pixel(50, 50), kWhite);
    EXPECT_EQ(pixel(70, 10), kBlack);
}

// Growing the polygon while the primitive's mesh is bound must not leave the driver
// reading the old arrays.
TEST_F(Primitive, GrowingPolygonRebindsTheNewArrays) {
    // This first draw makes the primitive's mesh the current one, which the assertion confirms;
    // without it the growth below would not happen under a bound mesh.
    p()->setRect(0, 0, 4, 4, CIColor4f(0, 0, 0, 1), 1, 1, 0, 0)->drawQuad(true);
    ASSERT_EQ(CIBase::getCurrentMesh(), p()->getMesh());

    CIArray<CIPoint<int> > circle;
    // Both ends are included, so 0 to 360 in steps of 10 gives 37 points. The shared primitive
    // must still have a smaller capacity, or nothing would grow.
    CIPrimitive::getCircle(circle, 64, 48, 30, 0, 360, 10);
    ASSERT_GT(circle.count(), p()->getCapacity());
    p()->setPolygon(circle, CIColor4f(0, 1, 0, 1))->draw(core::CIPrimitivePolygon, -1, true);
    EXPECT_EQ(p()->getCapacity(), circle.count());

    void* pointer = nullptr;
    // The address the driver holds must be that of the array now in the storage. An address from
    // before the growth would mean the mesh was taken as already bound and not loaded again.
    glGetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer);
    auto* storage = dynamic_cast<core::CIDefaultMeshStorage*>(p()->getMesh()->getStorage());
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(pointer, storage->getVertexArray()->getElementArray());
    EXPECT_EQ(pixel(64, 48), kGreen);
    // The centre is at row 48 with radius 30: row 30 is 18 pixels away and inside, row 10 is 38
    // away and outside.
    EXPECT_EQ(pixel(64, 30), kGreen);
    EXPECT_EQ(pixel(64, 10), kBlack);

    // A smaller polygon keeps the capacity and loads its own count.
    CIArray<CIPoint<int> > tri;
    tri.append(CIPoint<int>(0, 0));
    tri.append(CIPoint<int>(0, 10));
    tri.append(CIPoint<int>(10, 0));
    p()->setPolygon(tri, CIColor4f(1, 0, 0, 1));
    EXPECT_EQ(p()->getCapacity(), circle.count());
    EXPECT_EQ(p()->getVertexCount(), 3);
}

TEST_F(Primitive, LinesAndElementRanges) {
    CIArray<CIPoint<int> > pts;
    // getLine appends to the array without clearing it. Each call adds two points, so the second
    // line starts at index 2 and the array ends with six.
    CIPrimitive::getLine(pts, 5, 10, 120, 10);
    CIPrimitive::getLine(pts, 5, 60, 120, 60);
    CIPrimitive::getLine(pts, 5, 80, 120, 80);
    p()->setPolygon(pts, CIColor4f(1, 1, 1, 1));
    // Elements 2 to 5: the second and third lines only.
    p()->draw(core::CIPrimitiveLines, 2, 6, false);
    EXPECT_EQ(pixel(60, 10), kBlack);
    EXPECT_EQ(pixel(60, 60), kWhite);
    EXPECT_EQ(pixel(60, 80), kWhite);
    renderer->clearScreen();
    // Here -1 stands for all loaded vertices, so the first line, skipped by the range above, now
    // appears.
    p()->draw(core::CIPrimitiveLines, -1, false);
    EXPECT_EQ(pixel(60, 10), kWhite);
}

TEST_F(Primitive, CirclePoints) {
    // Angle 0 points along +y and 90 along +x, with coordinates rounded: 30 degrees at radius 10
    // gives (5, 8.66), stored as (5, 9). Both ends are included, a start above the end walks
    // downwards, and equal ends give one point.
    struct Case {
        int start, end, step;
        std::vector<std::pair<int, int> > points;
    } cases[] = {
        {0, 90, 45, {{0, 10}, {7, 7}, {10, 0}}},
        {90, 0, 45, {{10, 0}, {7, 7}, {0, 10}}},
        {30, 30, 45, {{5, 9}}},
        {0, 20, 0, {}},   // a zero step counts as 1: 21 points, no endless loop
    };
    for (const Case& c : cases) {
        CIArray<CIPoint<int> > pts;
        CIPrimitive::getCircle(pts, 0, 0, 10, c.start, c.end, c.step);
        if (c.step == 0) {
            EXPECT_EQ(pts.count(), 21);
            continue;
        }
        // This has to stop the test on a mismatch, because the loop below indexes the expected
        // points by the actual count.
        ASSERT_EQ(pts.count(), (int)c.points.size()) << c.start << ".." << c.end;
        for (int i = 0; i < pts.count(); ++i) {
            EXPECT_EQ(pts[i].x, c.points[i].first);
            EXPECT_EQ(pts[i].y, c.points[i].second);
        }
    }
}

TEST_F(Primitive, FullscreenQuadOverTheOrthographicViewport) {
    CIBase::drawFullscreenQuad(1, 1);
    // Opposite corners are probed, so a quad that is shifted or one pixel short on either side
    // fails.
    EXPECT_EQ(pixel(0, 0), kWhite);
    EXPECT_EQ(pixel(width() - 1, height() - 1), kWhite);
}

// Two nested masks: the outer one writes 1, the inner one increments where the outer
// one is set; drawing then passes only where the stencil equals 2.
TEST_F(Primitive, NestedStencilMasks) {
    GLint bits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &bits);
    // The exact values checked below need a real stencil buffer in the window, so the test stops
    // here without one.
    ASSERT_EQ(bits, 8);

    ASSERT_TRUE(renderer->beginMask());
    p()->setRect(10, 10, 60, 60, CIColor4f(1, 1, 1, 1), 1, 1, 0, 0)->drawQuad(true);
    // The inner rectangle covers 30 to 89 but counts up only where the stencil is already 1. The
    // overlap 30 to 59 becomes 2, and 60 to 89 stays 0.
    renderer->setMaskMode(CIRenderer::MaskIncrement, CIRenderer::CompareEqual, 1);
    p()->setRect(30, 30, 90, 90, CIColor4f(1, 1, 1, 1), 1, 1, 0, 0)->drawQuad(true);
    renderer->endMask();
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_EQ(pixel(40, 40), kBlack) << "masks do not reach the colour buffer";

    struct Probe {
        // (59, 59) is the last pixel of the overlap and (60, 60) the first one past the outer
        // mask, so the pair pins down its exclusive edge.
        int x, y, value;
    } probes[] = {{5, 5, 0}, {20, 20, 1}, {40, 40, 2}, {80, 80, 0}, {59, 59, 2}, {60, 60, 0}};
    for (const Probe& pr : probes) {
        EXPECT_EQ(stencil(pr.x, pr.y), pr.value) << pr.x << "," << pr.y;
        // getMaskValue counts rows from the bottom while the probes count from the top, hence the
        // flip: row 0 becomes height() - 1.
        EXPECT_EQ(renderer->getMaskValue(pr.x, height() - 1 - pr.y), pr.value);
    }

    renderer->enableMask(CIRenderer::CompareEqual, 2);
    // The quad covers the whole window, so the stencil test alone limits the green to the overlap
    // where the value is 2.
    p()->setRect(0, 0, (float)width(), (float)height(), CIColor4f(0, 1, 0, 1), 1, 1, 0, 0)->drawQuad(true);
    renderer->disableMask();
    EXPECT_EQ(pixel(40, 40), kGreen);
    EXPECT_EQ(pixel(20, 20), kBlack);
    EXPECT_EQ(pixel(80, 80), kBlack);

    // Decrement and invert, then a mode above 4 changes only the function.
    renderer->setMaskMode(CIRenderer::MaskDecrement, CIRenderer::CompareAlways, 0);
    GLint op = 0;
    glGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &op);
    EXPECT_EQ(op, GL_DECR);
    // The GL_DECR expected below is left over from the previous call, so the order of these two
    // calls matters.
    renderer->setMaskMode((CIRenderer::MaskMode)9, CIRenderer::CompareLessEqual, 1);
    GLint func = 0, ref = 0;
    glGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &op);
    glGetIntegerv(GL_STENCIL_FUNC, &func);
    glGetIntegerv(GL_STENCIL_REF, &ref);
    EXPECT_EQ(op, GL_DECR);
    EXPECT_EQ(func, GL_LEQUAL);
    EXPECT_EQ(ref, 1);

    // Pixel (40, 40) held 2 until here, so reading 0 shows that the stencil buffer itself was
    // cleared and not just the test turned off.
    renderer->clearMask();
    EXPECT_EQ(stencil(40, 40), 0);
}

}  // namespace
