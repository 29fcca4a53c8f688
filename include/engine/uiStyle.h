// Drawing styles: the per-element data a style keeps (UIStyleData, owned by the
// element it was made for). The style interface itself comes with the styles.
#pragma once

namespace core {

class UIStyle;

// Data a style keeps for one element; deleted by the element through this base.
class UIStyleData {
public:
    explicit UIStyleData(UIStyle* style) : style(style) {}
    virtual ~UIStyleData() {}
    UIStyleData(const UIStyleData&) = delete;
    UIStyleData& operator=(const UIStyleData&) = delete;

    bool isDataForStyle(UIStyle* s) const { return style == s; }

protected:
    UIStyle* style;   // not owned
};

}  // namespace core
