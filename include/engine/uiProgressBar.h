// UIProgressBar ("progressBar"): an integer position between a minimum and a
// maximum, drawn as a filled bar with a caption template in which "[pos]",
// "[perc]", "[min]" and "[max]" stand for the numbers. Optionally the pointer
// sets the position and a label shows its own template.
#pragma once

#include "ciColor.h"
#include "ciEvent.h"
#include "uiBase.h"
#include "uiFont.h"

namespace core {

class UILabel;

class UIProgressBar : public UIBase, public UICaption {
public:
    static UIBase* constructor() { return new UIProgressBar(); }

    // Border, 100 x 15, 0 .. 100 at 0, caption "[perc]%".
    UIProgressBar();

    int getMin() const { return min; }
    int getMax() const { return max; }
    int getPos() const { return pos; }
    // The position is not clamped again until the next setPos.
    void setMin(int v);
    void setMax(int v);
    // Clamped to min .. max; updates the label and raises onChange every time.
    void setPos(int v);
    // (pos - min) / (max - min); 0 for an empty range.
    float getPercentage() const;
    String getParsedCaption(const String& text) const;

    bool getMouseChange() const { return mouseChange; }
    void setMouseChange(bool on) { mouseChange = on; }
    UILabel* getLabel() const { return label; }
    // Not owned; the label's caption becomes its template.
    void setLabel(UILabel* l);
    CIColor4f getBarColor() const { return barColor; }
    void setBarColor(CIColor4f c) { barColor = c; }
    void setBarColor(float r, float g, float b, float a) { barColor = CIColor4f(r, g, b, a); }

    void resize(int width, int height) override;
    void mouseDown(int button, int x, int y) override;
    void mouseMove(int button, int x, int y) override;
    void paint() override;
    // "min", "max", "pos", "barColor", "mouseChange", "label", then UIBase's
    // and UICaption's keys.
    bool setParam(const String& name, const String& value) override;

    CIEventBase<UIEventParameters> onChange;

private:
    void positionFromPointer(int x);

    String labelTemplate;
    int min, max, pos;
    bool mouseChange;
    UILabel* label;   // not owned
    CIColor4f barColor;
};

}  // namespace core
