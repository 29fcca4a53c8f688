// UIPanel ("panel"): a captioned rectangle, the usual screen and board container.
#pragma once

#include "uiBase.h"
#include "uiFont.h"

namespace core {

class UIPanel : public UIBase, public UICaption {
public:
    static UIBase* constructor() { return new UIPanel(); }

    // 100 x 50, no border, caption centred.
    UIPanel();
    ~UIPanel() override;

    void paint() override;
    // The caption is laid out again at the new size.
    void resize(int width, int height) override;
    bool setParam(const String& name, const String& value) override;
};

}  // namespace core
