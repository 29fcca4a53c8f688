// UIButton, UICheckbox and UIRadio: the captioned click widgets.
#include "uiButton.h"

#include <typeinfo>

#include "uiCheckbox.h"
#include "uiRadio.h"
#include "uiStyle.h"

namespace core {

// --- button

UIButton::UIButton() : pushed(false), form(FormDefault), type(TypeClick) {
    setSize(100, 20, true);
    setBorder(true);
}

UIButton::~UIButton() {}

// A push button reports its latched state, while a click button is down only as long as the base
// class says so.
bool UIButton::isDown() { return type == TypePush ? pushed : UIBase::isDown(); }

void UIButton::click() {
    // This flips for both types, but isDown reads it only for TypePush. It comes before the base
    // call so that onClick handlers see the new state.
    pushed = !pushed;
    UIBase::click();
}

void UIButton::paint() { getStyle()->drawElement(this); }

bool UIButton::setParam(const String& name, const String& value) {
    // Both bases get the parameter, even when the first one accepts it.
    const bool base = UIBase::setParam(name, value);
    const bool caption = UICaption::setParam(name, value);
    // compare is true on a match here, unlike strcmp.
    if (name.compare("form")) {
        if (value.compare("circle")) form = FormCircle;
        else if (value.compare("rect")) form = FormRect;
        else form = FormDefault;
    } else if (name.compare("type")) {
        // An unknown type keeps the current one, whereas an unknown form resets to FormDefault;
        // both still return true.
        if (value.compare("click")) type = TypeClick;
        else if (value.compare("push")) type = TypePush;
    } else if (name.compare("pushed")) {
        pushed = value.toBool();
    } else {
        return base || caption;
    }
    return true;
}

// --- check box

UICheckbox::UICheckbox() : checked(false) {
    setSize(100, 12, true);
    setBorder(true);
}

UICheckbox::~UICheckbox() {}

void UICheckbox::click() {
    checked = !checked;
    UIBase::click();
}

void UICheckbox::paint() { getStyle()->drawElement(this); }

bool UICheckbox::setParam(const String& name, const String& value) {
    const bool base = UIBase::setParam(name, value);
    const bool caption = UICaption::setParam(name, value);
    if (!name.compare("checked")) return base || caption;
    // Set directly, so loading a parameter raises no click event.
    checked = value.toBool();
    return true;
}

// --- radio

UIRadio::UIRadio() : group(0), checked(false) {
    setSize(100, 12, true);
    setBorder(true);
}

UIRadio::~UIRadio() {}

void UIRadio::setChecked(bool on) {
    if (on && parent) {
        const int n = parent->numChilds();
        for (int i = 0; i < n; ++i) {
            UIRadio* other = dynamic_cast<UIRadio*>(parent->getChild(i));
            // Only siblings of exactly the same class and group are cleared, so a derived radio
            // class forms its own set. This radio is cleared too, and set again after the loop.
            if (other && typeid(*other) == typeid(*this) && other->group == group) other->checked = false;
        }
    }
    checked = on;
}

void UIRadio::click() {
    // Clicking a checked radio leaves it checked; only setChecked(false) or another radio turns it
    // off.
    setChecked(true);
    UIBase::click();
}

void UIRadio::paint() { getStyle()->drawElement(this); }

bool UIRadio::setParam(const String& name, const String& value) {
    const bool base = UIBase::setParam(name, value);
    const bool caption = UICaption::setParam(name, value);
    // Checking clears the group held at that moment, so "group" has to be set before "checked";
    // otherwise the radios of group 0, the default, are cleared.
    if (name.compare("checked")) setChecked(value.toBool());
    else if (name.compare("group")) group = value.toInt(0);
    else return base || caption;
    return true;
}

}  // namespace core
