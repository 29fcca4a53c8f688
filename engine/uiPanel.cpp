// UIPanel and UIGroup: the plain containers.
#include "uiPanel.h"

#include "uiDefaultStyle.h"
#include "uiGroup.h"

namespace core {

// A panel paints through its style and lays its centred caption out again on each resize, while a
// group only sets its border and size.
UIPanel::UIPanel() {
    border = false;
    setSize(100, 50, true);
    setTextAlign(CI::CENTER);
}

UIPanel::~UIPanel() {}

void UIPanel::paint() { getStyle()->drawElement(this); }

void UIPanel::resize(int, int) { updateText(); }

bool UIPanel::setParam(const String& name, const String& value) {
    // Both bases are called before the results are joined, so each sees every key.
    const bool base = UIBase::setParam(name, value);
    const bool caption = UICaption::setParam(name, value);
    return base || caption;
}

UIGroup::UIGroup() {
    border = false;
    setSize(100, 50, true);
}

UIGroup::~UIGroup() {}

}  // namespace core
