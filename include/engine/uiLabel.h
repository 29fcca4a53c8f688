// UILabel ("label"): a caption that can size itself to its text, laid out in
// any of the four text directions.
#pragma once

#include "ciFontMap.h"
#include "uiBase.h"
#include "uiFont.h"

namespace core {

class UILabel : public UIBase, public UICaption {
public:
    enum AutosizeMode : int { AutosizeNone = 0, AutosizeHorizontal = 1, AutosizeVertical = 2 };

    static UIBase* constructor() { return new UILabel(); }

    // 100 x 16, no border, horizontal autosize.
    UILabel();
    ~UILabel() override;

    // The setters lay the text out again when the value changes.
    void setAutoSize(AutosizeMode mode);
    AutosizeMode getAutoSize() const { return autosize; }
    void setTextDirection(CIFontMap::TextDirection d);
    CIFontMap::TextDirection getTextDirection() const { return direction; }

    // The caption's relayout mark, then updateAutosize().
    void updateText() override;
    // With laid-out text (style data): horizontal takes its width, vertical its height.
    void updateAutosize();

    void resize(int width, int height) override;
    void boundingBoxChanged() override;
    void setStyleData(UIStyleData* data) override;
    void paint() override;
    void postConstructor() override {}
    // "autosize" and "direction", then UIBase's and UICaption's keys.
    bool setParam(const String& name, const String& value) override;

protected:
    AutosizeMode autosize;
    CIFontMap::TextDirection direction;
};

}  // namespace core
