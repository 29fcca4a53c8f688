// UIGroup ("group"): an invisible container; only its children draw.
#pragma once

#include "uiBase.h"

namespace core {

class UIGroup : public UIBase {
public:
    static UIBase* constructor() { return new UIGroup(); }

    // 100 x 50, no border.
    UIGroup();
    ~UIGroup() override;

    void paint() override {}
};

}  // namespace core
