// Progress bar: position, caption template, pointer input and its label.
#include "uiProgressBar.h"

#include <cmath>

#include "UI.h"
#include "ciLog.h"
#include "uiLabel.h"
#include "uiStyle.h"

namespace core {

namespace {

// Holds an integer position in a range and fills it into caption templates. The pointer and the
// pos key both go through setPos, which clamps the value, refreshes the bar's text and an optional
// label, and then raises onChange. The label is a separate element; the bar keeps a pointer to it
// and a copy of its template.
int number(const String& value, int def, String::NumberBase base = String::DECIMAL) {
    const String t = value.trimmed();
    bool ok = false;
    const int v = t.toInt(def, base, &ok);
    return ok ? v : def;
}

}  // namespace

UIProgressBar::UIProgressBar()
    : min(0), max(100), pos(0), mouseChange(false), label(nullptr), barColor(0.3f, 0.3f, 0.3f, 0.75f) {
    setBorder(true);
    setSize(100, 15, false);
    setPos(0);
    setCaption(String("[perc]%"));
}

void UIProgressBar::setMin(int v) {
    min = v;
    updateText();
}

void UIProgressBar::setMax(int v) {
    max = v;
    updateText();
}

void UIProgressBar::setPos(int v) {
    if (v > max) v = max;
    // Tested last, so min wins if it lies above max.
    if (v < min) v = min;
    pos = v;
    updateText();
    if (label) label->setCaption(getParsedCaption(labelTemplate));
    // Raised after the text and label are up to date, and also when the value did not change.
    onChange(UIEventParameters(this));
}

float UIProgressBar::getPercentage() const {
    // Doubles, since max - min can exceed int. An empty or reversed range gives 0 instead of a
    // division by zero.
    const double range = (double)max - (double)min;
    if (range <= 0) return 0.0f;
    return (float)(((double)pos - (double)min) / range);
}

String UIProgressBar::getParsedCaption(const String& text) const {
    // Rounds to the nearest percent: position 2 in 0 to 3 gives 67.
    const int percent = (int)std::floor(getPercentage() * 100.0f + 0.5f);
    return text.replaced(String("[pos]"), String::number(pos))
        .replaced(String("[perc]"), String::number(percent))
        .replaced(String("[min]"), String::number(min))
        .replaced(String("[max]"), String::number(max));
}

void UIProgressBar::setLabel(UILabel* l) {
    label = l;
    if (!label) return;
    // The label's caption is overwritten with the filled-in text, so its placeholders have to be
    // kept here for later updates.
    labelTemplate = label->getCaption();
    label->setCaption(getParsedCaption(labelTemplate));
}

void UIProgressBar::resize(int, int) { updateText(); }

void UIProgressBar::positionFromPointer(int x) {
    if (!mouseChange || width <= 0) return;
    const double range = (double)max - (double)min;
    // In a bar 200 wide with range 0 to 100, x = 50 gives 25. A pointer outside the bar can give a
    // value beyond int, so it is limited before the cast; setPos then clamps it to the range.
    setPos((int)std::max<double>(-2147483648.0, std::min<double>(2147483647.0,
                                                                  min + std::floor(range * x / width + 0.5))));
}

void UIProgressBar::mouseDown(int, int x, int) { positionFromPointer(x); }

void UIProgressBar::mouseMove(int button, int x, int) {
    // Moves count only while a button is held.
    if (button) positionFromPointer(x);
}

void UIProgressBar::paint() {
    if (UIStyle* s = getStyle()) s->drawElement(this);
}

bool UIProgressBar::setParam(const String& name, const String& value) {
    const bool base = UIBase::setParam(name, value);
    const bool caption = UICaption::setParam(name, value);
    bool own = true;
    if (name.compare("min")) {
        setMin(number(value, 0));
    } else if (name.compare("max")) {
        setMax(number(value, 100));
    } else if (name.compare("pos")) {
        // Clamped to the range as it stands, so min and max have to be set before pos.
        setPos(number(value, 0));
    } else if (name.compare("barColor")) {
        barColor = CIColor4f(number(value, 0, String::HEXADECIMAL));
    } else if (name.compare("mouseChange")) {
        mouseChange = value.trimmed().toBool();
    } else if (name.compare("label")) {
        UIBase* e = UI::findUI(value, true);
        UILabel* l = dynamic_cast<UILabel*>(e);
        // An element of another type leaves the current label in place, while a name that is not
        // found clears it.
        if (e && !l)
            CILog::getDefaultLog()->info() << "[UI] '" << value << "' is not a label: key 'label' of '" << getName()
                                           << "' ignored" << CILog::endl;
        else
            setLabel(l);
    } else {
        own = false;
    }
    return base || caption || own;
}

}  // namespace core
