// UIButton ("button"): a captioned click widget; a push button stays down
// until it is clicked again. Its look comes from the style's drawElement.
#pragma once

#include "uiBase.h"
#include "uiFont.h"

namespace core {

class UIButton : public UIBase, public UICaption {
public:
    enum ButtonForm : int { FormDefault = 0, FormRect = 1, FormCircle = 2 };   // capsule, rectangle, circle
    enum ButtonType : int { TypeClick = 0, TypePush = 1 };

    static UIBase* constructor() { return new UIButton(); }

    // 100 x 20, border on.
    UIButton();
    ~UIButton() override;

    ButtonForm getForm() const { return form; }
    void setForm(ButtonForm f) { form = f; }
    ButtonType getType() const { return type; }
    void setType(ButtonType t) { type = t; }
    void setPushed(bool p) { pushed = p; }
    bool isPushed() const { return pushed; }
    // A push button: pushed; a click button: the mouse button is held on it.
    virtual bool isDown();

    // Toggles pushed (whatever the type), then raises onClick.
    void click() override;
    void paint() override;
    // UIBase's and UICaption's keys, then "form", "type" and "pushed".
    bool setParam(const String& name, const String& value) override;

protected:
    bool pushed;
    ButtonForm form;
    ButtonType type;
};

}  // namespace core
