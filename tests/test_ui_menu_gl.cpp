// Menu rows on real GL (Xvfb): the shortcut text is drawn right-aligned in the
// row, in the item's font colour, and a row without shortcut leaves the column
// empty. Pixels are read in window coordinates (origin top-left).
#include <gtest/gtest.h>

#include <algorithm>

#include "glContext.h"
#include "testSupport.h"
#include "uiMenu.h"
#include "uiPanel.h"

using namespace core;
using testsupport::GLTest;

namespace {

String t(const char* s) { return String(s); }

class MenuPixels : public GLTest {
protected:
    static UIMenuItem* entry(UIBase* menu, const char* caption, const char* shortcut) {
        UIMenuItem* i = new UIMenuItem();
        menu->addChild(i);
        i->setFontName(t("DejaVuSans"));   // fonts-dejavu-core
        i->setFontSize(10);
        i->setFontColor(1, 1, 0, 1);
        i->setCaption(t(caption));
        if (shortcut) i->setShortcut(UIShortcut(t(shortcut)));
        EXPECT_NE(i->getCIFont(), nullptr) << "DejaVuSans.ttf not in the font folders";
        return i;
    }
    // The box of the yellow (text) pixels inside r; empty when there are none.
    static CIRect textBox(CIRect r) {
        return boxWhere(r, [](const testsupport::Rgba& p) { return p.r > 64 && p.g > 64 && p.b < 32; });
    }
};

TEST_F(MenuPixels, ShortcutTextRightAlignedInTheRow) {
    UIPanel root;
    root.setRect(0, 0, width(), height());
    root.setColor(0, 0, 0, 1);
    UIPopupMenu* menu = new UIPopupMenu();
    menu->setColor(0, 0, 0, 1);
    UIMenuItem* quit = entry(menu, "A", "ctrl+q");
    UIMenuItem* rename = entry(menu, "B", "f2");
    UIMenuItem* plain = entry(menu, "C", nullptr);
    menu->popup(CIPoint<int>(4, 4), &root);
    ASSERT_TRUE(menu->isVisible());
    ASSERT_LE(menu->getBoundingBox().right, width());
    root.draw();

    // The shortcut column: right of the mark column and the one-letter caption.
    auto column = [](UIMenuItem* i) {
        const CIRect b = i->getBoundingBox();
        return CIRect(b.left + 20 + 12, b.top, b.right, b.bottom);
    };
    const CIRect a = textBox(column(quit));
    const CIRect b = textBox(column(rename));
    ASSERT_GT(a.right, a.left) << "no shortcut text drawn";
    ASSERT_GT(b.right, b.left) << "no shortcut text drawn";
    EXPECT_EQ(textBox(column(plain)).right, -1);   // no shortcut: nothing in the column

    // Both end at the row's right margin; the shorter text starts further right.
    const int end = quit->getBoundingBox().right - UIMenuItem::kRightMargin;
    EXPECT_LE(a.right, end + 2);   // anti-aliased ink may pass the pen by a pixel
    EXPECT_GE(a.right, end - 3);
    EXPECT_LE(std::abs(a.right - b.right), 2);
    EXPECT_GT(b.left, a.left + 15);
    // Inside their own rows.
    EXPECT_GE(a.top, quit->getBoundingBox().top);
    EXPECT_LE(a.bottom, quit->getBoundingBox().bottom);
    EXPECT_GE(b.top, rename->getBoundingBox().top);

    // The caption is drawn as before: after the mark column.
    const CIRect q = quit->getBoundingBox();
    const CIRect caption = textBox(CIRect(q.left, q.top, q.left + 20 + 12, q.bottom));
    ASSERT_GT(caption.right, caption.left);
    EXPECT_GE(caption.left, q.left + 20);
    for (UIMenuItem* i : {quit, rename, plain}) delete i;
    delete menu;
}

}  // namespace
