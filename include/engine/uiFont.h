// Text mixins of elements: UIFont holds the font request, the text colours and
// the alignment and says when the text must be laid out again; UICaption adds
// the caption text. Elements derive from UIBase first and one of these second.
#pragma once

#include "ciColor.h"
#include "ciFont.h"
#include "ciFontMap.h"
#include "ciString.h"

namespace core {

class CIFontManager;

class UIFont {
public:
    UIFont();
    virtual ~UIFont() {}

    // Marks the text for a new layout; every setter ends with it.
    virtual void updateText() { updateNeeded = true; }
    virtual void updateDone() { updateNeeded = false; }
    // The keys "fontColor", "fontHoverColor", "textAlign", "verticalAlign",
    // "fontName" and "fontSize"; true for those.
    virtual bool setParam(const String& name, const String& value);

    bool needUpdateText() const { return updateNeeded; }

    void setFontColor(CIColor4f c);
    void setFontColor(float r, float g, float b, float a);
    CIColor4f getFontColor() const { return fontColor; }
    // The colour overload also turns the hover colour on; the float one only stores.
    void setHoverFontColor(CIColor4f c);
    void setHoverFontColor(float r, float g, float b, float a);
    CIColor4f getHoverFontColor() const { return hoverFontColor; }
    void setFontHover(bool h);
    bool isFontHover() const { return fontHover; }
    bool hasHoverFontColor() const { return hoverColorSet; }
    // The hover colour while hovered (when one was given), else the font colour.
    CIColor4f getCurrentFontColor() const;

    void setTextAlign(CI::TextAlign a);
    CI::TextAlign getTextAlign() const { return textAlign; }
    void setVerticalTextAlign(CI::TextAlign a);
    CI::TextAlign getVerticalTextAlign() const { return verticalTextAlign; }

    // Change the request and forget the resolved face.
    void setFontName(const String& name);
    void setFontSize(int size);
    CIFontStruct getFont() const { return font; }
    // Copies the request and resolves it at once.
    void setFont(const CIFontStruct& request);
    // The resolved face, looked up on first use after a change; null when the
    // font is not found. Faces belong to the font manager.
    CIFont* getCIFont();

    // The toolkit's font manager, built on first use and never destroyed.
    static CIFontManager* getFontManager();

private:
    bool updateNeeded;
    bool fontHover;
    bool hoverColorSet;
    CI::TextAlign textAlign;
    CI::TextAlign verticalTextAlign;
    CIColor4f fontColor;
    CIColor4f hoverFontColor;
    CIFontStruct font;
    CIFont* resolvedFont;   // not owned
};

class UICaption : public UIFont {
public:
    UICaption() {}

    // UIFont's keys, then "caption" and "text".
    bool setParam(const String& name, const String& value) override;

    String getCaption() const { return caption; }
    virtual void setCaption(const String& text);

private:
    String caption;
};

}  // namespace core
