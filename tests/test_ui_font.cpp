// Element fonts and captions: the font and caption keys, hover colours, the
// relayout flag and resolving the request through the toolkit's font manager.
#include "uiFont.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ciFontManager.h"
#include "test_ui_support.h"

using namespace core;
using uitest::s;
using uitest::t;

// Checks the text settings of a caption: what they start as, how skin keys change them and which
// changes ask for a new layout. needUpdateText() is true on a new caption and after a change,
// until updateDone() clears it, so tests that watch for a relayout call updateDone() first. The
// last test follows a font request from name and size to the shared face that getCIFont() returns.
TEST(UIFont, Defaults) {
    UICaption c;
    EXPECT_TRUE(c.needUpdateText());
    EXPECT_EQ(c.getTextAlign(), CI::LEFT);
    EXPECT_EQ(c.getVerticalTextAlign(), CI::TOP);
    EXPECT_EQ(s(c.getFont().name), "Arial");
    EXPECT_EQ(c.getFont().size, 12);
    EXPECT_FALSE(c.getFont().bold || c.getFont().italic || c.getFont().underlined);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(c.getFontColor()[i], 1.0f);
        EXPECT_FLOAT_EQ(c.getHoverFontColor()[i], 1.0f);
    }
    EXPECT_EQ(s(c.getCaption()), "");
}

// The result of setParam tells whether the key is known, not whether the value was usable:
// textAlign "middle" returns true yet changes nothing and asks for no relayout. Sizes behave
// differently, as "big" and "-3" both become 0, "99999" is limited to 1024, and all three ask for
// a relayout. Alignment words are matched without regard to case or surrounding spaces.
TEST(UIFont, KeysAndTheRelayoutTheyAskFor) {
    struct Case {
        const char* key;
        const char* value;
        bool known;
        bool relayout;
        std::function<bool(UICaption&)> check;
    };
    // Colours are written alpha first: FF00FF00 is opaque with red 0 and green 1. A word such as
    // "green" is not looked up and ends with alpha 0.
    const Case cases[] = {
        {"textAlign", " CENTER ", true, true, [](UICaption& c) { return c.getTextAlign() == CI::CENTER; }},
        {"textAlign", "right", true, true, [](UICaption& c) { return c.getTextAlign() == CI::RIGHT; }},
        {"textAlign", "Block", true, true, [](UICaption& c) { return c.getTextAlign() == CI::BLOCK; }},
        {"textAlign", "middle", true, false, [](UICaption& c) { return c.getTextAlign() == CI::LEFT; }},
        {"verticalAlign", "bottom", true, true, [](UICaption& c) { return c.getVerticalTextAlign() == CI::BOTTOM; }},
        {"verticalAlign", "Center", true, true, [](UICaption& c) { return c.getVerticalTextAlign() == CI::CENTER; }},
        {"verticalAlign", "left", true, false, [](UICaption& c) { return c.getVerticalTextAlign() == CI::TOP; }},
        {"fontSize", "big", true, true, [](UICaption& c) { return c.getFont().size == 0; }},
        {"fontSize", "20", true, true, [](UICaption& c) { return c.getFont().size == 20; }},
        {"fontSize", "-3", true, true, [](UICaption& c) { return c.getFont().size == 0; }},
        {"fontSize", "99999", true, true, [](UICaption& c) { return c.getFont().size == 1024; }},
        {"fontName", "DejaVu Sans", true, true, [](UICaption& c) { return s(c.getFont().name) == "DejaVu Sans"; }},
        {"fontColor", "FF00FF00", true, true, [](UICaption& c) { return c.getFontColor()[1] == 1.0f && c.getFontColor()[0] == 0.0f; }},
        {"fontColor", "green", true, true, [](UICaption& c) { return c.getFontColor()[3] == 0.0f; }},
        {"caption", "Start", true, true, [](UICaption& c) { return s(c.getCaption()) == "Start"; }},
        {"text", "", true, true, [](UICaption& c) { return s(c.getCaption()) == ""; }},
        {"size", "20", false, false, [](UICaption& c) { return c.getFont().size == 12; }},
    };
    for (const Case& c : cases) {
        UICaption caption;
        // A new caption already wants a layout, so without this the relayout column would be true
        // in every row.
        caption.updateDone();
        EXPECT_EQ(caption.setParam(t(c.key), t(c.value)), c.known) << c.key << "=" << c.value;
        EXPECT_EQ(caption.needUpdateText(), c.relayout) << c.key << "=" << c.value;
        EXPECT_TRUE(c.check(caption)) << c.key << "=" << c.value;
    }
}

// Index 1 is the green channel, which tells the two colours apart: 1 in the white default and 0 in
// red.
TEST(UIFont, HoverColourOnlyWhenGivenAsAColour) {
    UICaption fromSkin;
    fromSkin.setParam(t("fontHoverColor"), t("FFFF0000"));
    fromSkin.setFontHover(true);
    EXPECT_FLOAT_EQ(fromSkin.getCurrentFontColor()[1], 0.0f);   // red
    fromSkin.setFontHover(false);
    EXPECT_FLOAT_EQ(fromSkin.getCurrentFontColor()[1], 1.0f);

    UICaption fromCode;
    // The overload taking four floats leaves the hover colour inactive, so hovering still shows
    // the font colour. Passing a CIColor4f, as further down, switches it on, even while the hover
    // state is already set.
    fromCode.setHoverFontColor(1, 0, 0, 1);
    fromCode.setFontHover(true);
    EXPECT_FLOAT_EQ(fromCode.getCurrentFontColor()[1], 1.0f);   // still the font colour
    fromCode.setHoverFontColor(CIColor4f(1, 0, 0, 1));
    EXPECT_FLOAT_EQ(fromCode.getCurrentFontColor()[1], 0.0f);

    // Clears the flag left by the setters above, so what follows shows the effect of setFontHover
    // alone.
    fromCode.updateDone();
    fromCode.setFontHover(true);   // unchanged: no relayout
    EXPECT_FALSE(fromCode.needUpdateText());
    fromCode.setFontHover(false);
    EXPECT_TRUE(fromCode.needUpdateText());
}

// "caption" and "text" write the same string, so the later one wins. Element keys such as "width"
// go through the same setParam call, and a key that neither side knows returns false.
TEST(UIFont, CaptionKeysOnAnElementMixWithElementKeys) {
    uitest::CaptionProbe e;
    EXPECT_TRUE(e.setParam(t("caption"), t("first")));
    EXPECT_TRUE(e.setParam(t("text"), t("second")));
    EXPECT_TRUE(e.setParam(t("width"), t("80")));
    EXPECT_TRUE(e.setParam(t("textAlign"), t("center")));
    EXPECT_FALSE(e.setParam(t("nosuch"), t("1")));
    EXPECT_EQ(s(e.getCaption()), "second");
    EXPECT_EQ(e.getWidth(), 80);
    EXPECT_EQ(e.getTextAlign(), CI::CENTER);
}

TEST(UIFont, TheRequestResolvesThroughTheToolkitsFontManager) {
    UICaption c;
    c.setFontName(t("DejaVuSans"));
    CIFont* face = c.getCIFont();
    // Has to stop the test, because the face is dereferenced right after.
    ASSERT_NE(face, nullptr) << "DejaVuSans.ttf not in the font folders (fonts-dejavu-core)";
    EXPECT_EQ(face->getSize(), 12);
    // An unchanged request must give the same face back; the pointer comparison would fail if each
    // call loaded a new one.
    EXPECT_EQ(c.getCIFont(), face);
    c.setFontSize(20);
    CIFont* larger = c.getCIFont();
    ASSERT_NE(larger, nullptr);
    EXPECT_EQ(larger->getSize(), 20);
    EXPECT_NE(larger, face);

    UICaption other;
    CIFontStruct request;
    request.name = t("DejaVuSans");
    request.size = 12;
    // Same name and size as the first request but set as a whole struct on another caption, so a
    // match proves that faces are shared by request and not kept per element.
    other.setFont(request);
    EXPECT_EQ(other.getCIFont(), face);   // one cache for all elements
    EXPECT_EQ(UIFont::getFontManager(), UIFont::getFontManager());

    UICaption missing;
    missing.setFontName(t("No Such Font Anywhere"));
    // An unknown name gives null and no substitute face, so a caller has to check the result
    // before using it.
    uitest::logDuring([&] { EXPECT_EQ(missing.getCIFont(), nullptr); });
}
