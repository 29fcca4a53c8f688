// Text drawn on real GL: the atlas page becomes an alpha texture, the laid-out glyphs
// land inside their rectangle, and glyphs added after the first draw reach the texture.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include "ciFont.h"
#include "ciFontManager.h"
#include "ciFontMapVBO.h"
#include "ciRect.h"
#include "ciTexture.h"
#include "glContext.h"

using core::CIColor4f;
using core::CIFont;
using core::CIFontMapVBO;
using core::CIRect;
using core::String;
using testsupport::GLTest;
using testsupport::Rgba;

namespace {

class GLText : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        face = core::CIFontManager::getDefaultManager()->getFont(String("DejaVuSans"), 16, false, false, false);
        ASSERT_NE(face, nullptr);
    }

    // Lit pixels inside and outside the rectangle (red above half).
    void count(const CIRect& r, int& inside, int& outside) {
        inside = outside = 0;
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x) {
                if (pixel(x, y).r < 128) continue;
                const bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                (in ? inside : outside)++;
            }
    }

    void draw(CIFontMapVBO& map) {
        glClear(GL_COLOR_BUFFER_BIT);
        map.draw();
    }

    CIFont* face = nullptr;  // the manager's
};

TEST_F(GLText, GlyphsLandInsideTheirRectangle) {
    const CIRect rect(8, 10, 120, 40);
    CIFontMapVBO map(face);
    map.setColor(CIColor4f(1, 1, 1, 1));
    map.setRect(rect);
    map.setText(String("Hello"));
    draw(map);
    int inside = 0, outside = 0;
    count(rect, inside, outside);
    EXPECT_GT(inside, 40) << "the text left no ink";
    EXPECT_EQ(outside, 0);

    // The page that holds the glyphs is an alpha texture of its own size.
    CIFont::Bitmap* page = map.getEntryCount() > 0 ? const_cast<core::CIArray<CIFontMapVBO::Entry>&>(map.getEntries())[0].glyph->getBitmap() : nullptr;
    ASSERT_NE(page, nullptr);
    core::CITexture* texture = page->getTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getWidth(), page->getWidth());
    EXPECT_EQ(texture->getInternalFormat(), core::CITexture::FormatAlpha);
    EXPECT_FALSE(texture->isUpdatePending());
}

TEST_F(GLText, GlyphsAddedAfterTheFirstDrawAreUploaded) {
    const CIRect rect(4, 4, 124, 92);
    CIFontMapVBO map(face);
    map.setColor(CIColor4f(1, 1, 1, 1));
    map.setRect(rect);
    map.setText(String("ab"));
    draw(map);
    int before = 0, outside = 0;
    count(rect, before, outside);

    // New glyphs go into the same page after its texture exists: a stale texture would
    // draw them as empty cells.
    map.setText(String("ab WXYZ"));
    draw(map);
    int after = 0;
    count(rect, after, outside);
    EXPECT_GT(after, before + 60);
    EXPECT_EQ(outside, 0);
}

}  // namespace
