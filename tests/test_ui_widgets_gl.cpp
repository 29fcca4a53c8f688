// Widgets on real GL (Xvfb): images stretched and tiled, reading colours back
// from the bitmap and from the screen, a skin area showing one quadrant of an
// ImageMagick picture, and labels sizing themselves to their text in any
// direction. Pixels are read in window coordinates (origin top-left).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UI.h"
#include "glContext.h"
#include "testSupport.h"
#include "uiDefaultStyle.h"
#include "uiImage.h"
#include "uiLabel.h"
#include "uiPanel.h"
#include "uiSkin.h"

using namespace core;
using testsupport::GLTest;
using testsupport::Rgba;
using testsupport::kBlue;
using testsupport::kClear;
using testsupport::kGreen;
using testsupport::kRed;
using testsupport::kWhite;

namespace {


String t(const std::string& s) { return String(s.c_str()); }

// Runs ImageMagick's convert with the arguments, writing `file`.
void convert(const std::vector<std::string>& args, const std::string& file) {
    std::vector<std::string> argv = {testsupport::kConvert};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("PNG32:" + file);
    const testsupport::RunResult r = testsupport::run(argv, "", {}, 60);
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

class WidgetPixels : public GLTest {
protected:
    testsupport::TempDir dir;
};

TEST_F(WidgetPixels, StretchedAndTiledImages) {
    // 4 x 4: two red columns, then two blue ones.
    const std::string file = dir.file("halves.png");
    convert({"-size", "2x4", "xc:#FF0000", "-size", "2x4", "xc:#0000FF", "+append"}, file);
    UIImage stretched, tiled;
    stretched.loadFromFile(t(file));
    ASSERT_NE(stretched.getTexture(), nullptr);
    EXPECT_EQ(stretched.getWidth(), 4);   // autosize
    stretched.setRect(0, 0, 16, 16);
    tiled.setAutoSize(false);
    tiled.setRect(20, 0, 16, 16);
    EXPECT_TRUE(tiled.setParam(t("mode"), t("Tiled")));
    tiled.loadFromFile(t(file));
    EXPECT_EQ(tiled.getWidth(), 16);   // no autosize
    stretched.draw();
    tiled.draw();
    struct Probe {
        int x, y;
        Rgba expect;
    } probes[] = {
        {4, 8, kRed},   {11, 8, kBlue},  {17, 8, kClear},   // stretched: one red half, one blue half
        {20, 3, kRed},  {21, 3, kRed},   {22, 3, kBlue},  {23, 12, kBlue},
        {24, 3, kRed},  {26, 3, kBlue},  {34, 15, kBlue}, {32, 15, kRed},   // tiled: four times across
    };
    for (const Probe& p : probes) EXPECT_EQ(pixel(p.x, p.y), p.expect) << p.x << "," << p.y;
    // From the bitmap and from the screen.
    const CIColor4f fromBitmap = tiled.getColorAt(3, 0, false);
    EXPECT_FLOAT_EQ(fromBitmap[2], 1.0f);
    EXPECT_FLOAT_EQ(fromBitmap[0], 0.0f);
}

TEST_F(WidgetPixels, ColoursFromTheScreenReadTheRowUnderThePoint) {
    // Red above row 48, green from there on.
    UIPanel top, bottom;
    top.setRect(0, 0, width(), 48);
    top.setColor(1, 0, 0, 1);
    bottom.setRect(0, 48, width(), height() - 48);
    bottom.setColor(0, 1, 0, 1);
    top.draw();
    bottom.draw();
    const std::string file = dir.file("dot.png");
    convert({"-size", "1x1", "xc:#FFFFFF"}, file);
    UIImage image;
    image.loadFromFile(t(file));
    image.setPosition(10, 40);
    struct Row {
        int y;   // element row; window row 40 + y
        float red, green;
    } rows[] = {{0, 1, 0}, {7, 1, 0}, {8, 0, 1}, {55, 0, 1}};
    for (const Row& r : rows) {
        const CIColor4f c = image.getColorAt(2, r.y, true);
        EXPECT_FLOAT_EQ(c[0], r.red) << r.y;
        EXPECT_FLOAT_EQ(c[1], r.green) << r.y;
    }
    EXPECT_FLOAT_EQ(image.getColorAt(2, 56, true)[3], 0.0f);   // below the window
}

TEST_F(WidgetPixels, ASkinAreaShowsOnlyItsRegionOfTheTexture) {
    // 64 x 64 quadrants: red, green / blue, white.
    const std::string file = dir.file("quadrants.png");
    convert({"(", "-size", "32x32", "xc:#FF0000", "xc:#00FF00", "+append", ")", "(", "-size", "32x32", "xc:#0000FF",
             "xc:#FFFFFF", "+append", ")", "-append"},
            file);
    UIPanel root;
    root.setRect(0, 0, width(), height());
    root.setColor(0, 0, 0, 0);
    const std::string skin =
        "<s><texture name=\"quads\" filename=\"" + file + "\" filter=\"nearest,nearest\" wrap=\"clamp,clamp\"/>"
        "<skinArea name=\"greenPart\" texture=\"quads\" region=\"32,0,32,32\"/>"
        "<skin name=\"twoParts\"><skinArea texture=\"quads\" region=\"0,32,32,32\" left=\"0\" top=\"0\" width=\"10\" "
        "height=\"32\" anchor=\"left,top,bottom\"/><skinArea texture=\"quads\" region=\"32,32,32,32\" left=\"10\" "
        "top=\"0\" width=\"22\" height=\"32\" anchor=\"left,right,top,bottom\"/></skin>"
        "<skinArea name=\"noTexture\" texture=\"nothing\" color=\"0xFFFF0000\"/></s>";
    ASSERT_TRUE(UI::buildUIFromText(nullptr, t(skin)));
    ASSERT_TRUE(UI::buildUIFromText(&root, t("<s>"
        "<skinButton name=\"a\" skin=\"greenPart\" left=\"4\" top=\"4\" width=\"40\" height=\"20\"/>"
        "<skinButton name=\"b\" skin=\"twoParts\" left=\"50\" top=\"4\" width=\"60\" height=\"20\"/>"
        "<skinButton name=\"c\" skin=\"noTexture\" color=\"0xFFFF0000\" left=\"4\" top=\"40\" width=\"20\" height=\"20\"/></s>")));
    root.draw();
    struct Probe {
        int x, y;
        Rgba expect;
    } probes[] = {
        {4, 4, kGreen},  {43, 23, kGreen}, {20, 12, kGreen}, {44, 12, kClear},   // the whole button, green only
        {50, 4, kBlue},  {59, 23, kBlue},  {60, 4, kWhite},  {109, 23, kWhite}, {110, 10, kClear},
        {10, 50, kRed},   // no texture: the plain colour, the button's
    };
    for (const Probe& p : probes) EXPECT_EQ(pixel(p.x, p.y), p.expect) << p.x << "," << p.y;
    UI::destroyAll();
}

class LabelPixels : public GLTest {
protected:
    static UILabel* label(UIBase* parent, const char* text) {
        UILabel* l = new UILabel();
        parent->addChild(l);
        l->setFontName(t("DejaVuSans"));   // fonts-dejavu-core
        l->setFontSize(16);
        l->setFontColor(1, 1, 1, 1);
        l->setCaption(t(text));
        EXPECT_NE(l->getCIFont(), nullptr) << "DejaVuSans.ttf not in the font folders";
        return l;
    }
    // The box of every lit pixel inside r.
    static CIRect litBox(CIRect r) {
        return boxWhere(r, [](const Rgba& p) { return p.r > 64; });
    }
};

TEST_F(LabelPixels, AutosizeFollowsTheCaptionBeforeItIsDrawn) {
    UIPanel root;
    root.setRect(0, 0, width(), height());
    root.setColor(0, 0, 0, 1);
    UILabel* horizontal = label(&root, "Hi");
    horizontal->setPosition(2, 2);
    UILabel* vertical = label(&root, "Hi");
    vertical->setAutoSize(UILabel::AutosizeVertical);
    vertical->setRect(2, 40, 60, 5);
    root.draw();
    const int shortWidth = horizontal->getWidth();
    EXPECT_GT(shortWidth, 8);
    EXPECT_LT(shortWidth, 40);
    EXPECT_EQ(vertical->getWidth(), 60);
    EXPECT_GT(vertical->getHeight(), 10);
    // The text is drawn inside the label's new box.
    const CIRect lit = litBox(CIRect(0, 0, width(), 36));
    EXPECT_GE(lit.left, 2);
    EXPECT_LE(lit.right, 2 + shortWidth + 1);
    horizontal->setCaption(t("Hi there"));
    root.draw();
    EXPECT_GT(horizontal->getWidth(), shortWidth + 20);
    delete horizontal;
    delete vertical;
}

TEST_F(LabelPixels, DirectionTurnsTheText) {
    struct Row {
        const char* direction;
        bool upright;   // wider than tall
    } rows[] = {{"default", true}, {"downside", true}, {"leftside", false}, {"rightside", false}};
    for (const Row& r : rows) {
        UIPanel root;   // opaque black over the whole window: a clean page per row
        root.setRect(0, 0, width(), height());
        root.setColor(0, 0, 0, 1);
        UILabel* l = label(&root, "Hello");
        l->setParam(t("autosize"), t("none"));
        l->setParam(t("direction"), t(r.direction));
        l->setRect(10, 4, 24, 88);
        if (r.upright) l->setRect(10, 4, 100, 24);
        root.draw();
        const CIRect lit = litBox(CIRect(0, 0, width(), height()));
        ASSERT_GT(lit.right, lit.left) << r.direction;
        EXPECT_EQ(lit.getWidth() > lit.getHeight(), r.upright) << r.direction << " " << lit.getWidth() << "x" << lit.getHeight();
        EXPECT_TRUE(l->getBoundingBox().contains(lit.left, lit.top)) << r.direction;
        delete l;
    }
}

}  // namespace
