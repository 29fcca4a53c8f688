// UILabel: caption, autosize and text direction.
#include "uiLabel.h"

#include "uiStyle.h"

namespace core {

// Shows a text and can fit its own width or height to it. Changes of autosize mode, size, bounding
// box or style data end in updateText, which lays the text out and then adjusts the label.
UILabel::UILabel() : autosize(AutosizeHorizontal), direction(CIFontMap::DEFAULT) {
    border = false;
    setSize(100, 16, true);
}

UILabel::~UILabel() {}

void UILabel::setAutoSize(AutosizeMode mode) {
    if (mode == autosize) return;
    autosize = mode;
    updateText();
}

void UILabel::setTextDirection(CIFontMap::TextDirection d) {
    if (d == direction) return;
    direction = d;
    updateText();
}

void UILabel::updateText() {
    // The layout has to run first, since updateAutosize reads the width and height it yields.
    UIFont::updateText();
    updateAutosize();
}

void UILabel::updateAutosize() {
    UIFontStyleData* data = dynamic_cast<UIFontStyleData*>(getStyleData());
    // Until the style data is of the font kind there is no measured text, and the label keeps its
    // size.
    if (!data) return;
    if (autosize == AutosizeHorizontal) setWidth(data->getWidth());
    else if (autosize == AutosizeVertical) setHeight(data->getHeight());
}

void UILabel::resize(int, int) { updateText(); }

void UILabel::boundingBoxChanged() { updateText(); }

void UILabel::setStyleData(UIStyleData* data) {
    // Stored first, because updateText reads the style data back.
    UIBase::setStyleData(data);
    updateText();
}

void UILabel::paint() {
    setFontHover(isHover());
    getStyle()->drawElement(this);
}

bool UILabel::setParam(const String& name, const String& value) {
    bool own = true;
    if (name.compare("autosize")) {
        // A value other than these two words turns autosizing off.
        if (value.compare("vertical")) setAutoSize(AutosizeVertical);
        else if (value.compare("horizontal")) setAutoSize(AutosizeHorizontal);
        else setAutoSize(AutosizeNone);
    } else if (name.compare("direction")) {
        if (value.compare("downside")) direction = CIFontMap::DOWNSIDE;
        else if (value.compare("leftside")) direction = CIFontMap::LEFTSIDE;
        else if (value.compare("rightside")) direction = CIFontMap::RIGHTSIDE;
        else direction = CIFontMap::DEFAULT;
        UIFont::updateText();
    } else {
        own = false;
    }
    // Both bases see every key, even one handled above.
    const bool base = UIBase::setParam(name, value);
    const bool caption = UICaption::setParam(name, value);
    return own || base || caption;
}

}  // namespace core
