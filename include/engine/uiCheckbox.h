// UICheckbox ("checkbox"): a captioned box that toggles its check on each click.
#pragma once

#include "uiBase.h"
#include "uiFont.h"

namespace core {

class UICheckbox : public UIBase, public UICaption {
public:
    static UIBase* constructor() { return new UICheckbox(); }

    // 100 x 12, border on.
    UICheckbox();
    ~UICheckbox() override;

    bool isChecked() const { return checked; }
    void setChecked(bool c) { checked = c; }

    // Toggles the check, then raises onClick.
    void click() override;
    void paint() override;
    // UIBase's and UICaption's keys, then "checked".
    bool setParam(const String& name, const String& value) override;

protected:
    bool checked;
};

}  // namespace core
