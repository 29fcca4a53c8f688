// UIFont and UICaption: font request, text colours, alignment and the relayout flag.
#include "uiFont.h"

#include <algorithm>

#include "ciFontManager.h"
#include "uiSkinValue.h"

namespace core {

namespace {
// Font sizes from a skin file stay within what a glyph atlas page can hold.
const int kMaxSkinFontSize = 1024;
}  // namespace

// The update flag starts true so that the first paint lays the text out, and the null font is
// looked up on first use.
UIFont::UIFont()
    : updateNeeded(true), fontHover(false), hoverColorSet(false), textAlign(CI::LEFT), verticalTextAlign(CI::TOP),
      fontColor(1.0f, 1.0f, 1.0f, 1.0f), hoverFontColor(1.0f, 1.0f, 1.0f, 1.0f), resolvedFont(nullptr) {}

// One manager, made on first use and shared by all UIFont objects for the rest of the run.
CIFontManager* UIFont::getFontManager() {
    static CIFontManager* manager = new CIFontManager();
    return manager;
}

void UIFont::setFontColor(CIColor4f c) {
    fontColor = c;
    // The colour reaches the font map during a layout, so a new one needs the update flag to
    // become visible.
    updateText();
}

void UIFont::setFontColor(float r, float g, float b, float a) { setFontColor(CIColor4f(r, g, b, a)); }

void UIFont::setHoverFontColor(CIColor4f c) {
    hoverFontColor = c;
    hoverColorSet = true;
    updateText();
}

void UIFont::setHoverFontColor(float r, float g, float b, float a) {
    hoverFontColor = CIColor4f(r, g, b, a);
    updateText();
}

void UIFont::setFontHover(bool h) {
    // Leaves early when nothing changed, which spares a new layout.
    if (h == fontHover) return;
    fontHover = h;
    updateText();
}

// Hovering changes the colour only once hoverColorSet is true; before that the normal colour
// stays.
CIColor4f UIFont::getCurrentFontColor() const { return fontHover && hoverColorSet ? hoverFontColor : fontColor; }

void UIFont::setTextAlign(CI::TextAlign a) {
    textAlign = a;
    updateText();
}

void UIFont::setVerticalTextAlign(CI::TextAlign a) {
    verticalTextAlign = a;
    updateText();
}

void UIFont::setFontName(const String& name) {
    font.name = name;
    // Drops the font found for the old request. The next getCIFont looks it up again, so changing
    // name and size together costs one lookup.
    resolvedFont = nullptr;
    updateText();
}

void UIFont::setFontSize(int size) {
    font.size = size;
    resolvedFont = nullptr;
    updateText();
}

void UIFont::setFont(const CIFontStruct& request) {
    font = request;
    resolvedFont = getFontManager()->getFont(font);
    updateText();
}

// A null result is not remembered, so the next call asks the manager again.
CIFont* UIFont::getCIFont() {
    if (!resolvedFont) resolvedFont = getFontManager()->getFont(font);
    return resolvedFont;
}

// The result says whether the name is known, not whether the value was usable: an unknown
// alignment word changes nothing and still returns true.
bool UIFont::setParam(const String& name, const String& value) {
    if (name.compare("fontColor")) {
        setFontColor(CIColor4f(skinvalue::number(value, 0, String::HEXADECIMAL)));
    } else if (name.compare("fontHoverColor")) {
        setHoverFontColor(CIColor4f(skinvalue::number(value, 0, String::HEXADECIMAL)));
    } else if (name.compare("textAlign")) {
        const String t = skinvalue::keyword(value);
        if (t.compare("left")) setTextAlign(CI::LEFT);
        else if (t.compare("center")) setTextAlign(CI::CENTER);
        else if (t.compare("right")) setTextAlign(CI::RIGHT);
        else if (t.compare("block")) setTextAlign(CI::BLOCK);
    } else if (name.compare("verticalAlign")) {
        const String t = skinvalue::keyword(value);
        if (t.compare("top")) setVerticalTextAlign(CI::TOP);
        else if (t.compare("center")) setVerticalTextAlign(CI::CENTER);
        else if (t.compare("bottom")) setVerticalTextAlign(CI::BOTTOM);
    } else if (name.compare("fontName")) {
        setFontName(value);
    } else if (name.compare("fontSize")) {
        // Values are held between 0 and the limit, so 5000 becomes 1024 and -3 becomes 0.
        setFontSize(std::max(0, std::min(skinvalue::number(value, 0), kMaxSkinFontSize)));
    } else {
        return false;
    }
    return true;
}

void UICaption::setCaption(const String& text) {
    caption = text;
    updateText();
}

bool UICaption::setParam(const String& name, const String& value) {
    // Font settings are tried first; "caption" and "text" both then set the caption.
    const bool font = UIFont::setParam(name, value);
    if (name.compare("caption") || name.compare("text")) {
        setCaption(value);
        return true;
    }
    return font;
}

}  // namespace core
