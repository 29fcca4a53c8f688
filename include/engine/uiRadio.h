// UIRadio ("radio"): a captioned round button. Radios of the same class and
// group under one parent exclude each other.
#pragma once

#include "uiBase.h"
#include "uiFont.h"

namespace core {

class UIRadio : public UIBase, public UICaption {
public:
    static UIBase* constructor() { return new UIRadio(); }

    // 100 x 12, border on, group 0.
    UIRadio();
    ~UIRadio() override;

    bool isChecked() const { return checked; }
    // Checking unchecks the parent's other radios of this class and group
    // first; unchecking touches no other radio.
    void setChecked(bool on);
    int getGroup() const { return group; }
    void setGroup(int g) { group = g; }

    // Checks the radio, then raises onClick.
    void click() override;
    void paint() override;
    // UIBase's and UICaption's keys, then "checked" and "group".
    bool setParam(const String& name, const String& value) override;

protected:
    int group;
    bool checked;
};

}  // namespace core
