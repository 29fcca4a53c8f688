// Skins: named textures (UITexture, "texture"), skin areas showing a region of
// one (UISkinArea, "skinArea"), skins grouping areas laid out by their anchors
// (UISkin, "skin") and skin buttons drawing the skin of their state
// (UISkinButton, "skinButton"). Skins, areas and textures are top-level
// elements found by name through class-wide lists, which they join when made
// and leave when destroyed; they draw only on behalf of the elements using them.
#pragma once

#include "ciArray.h"
#include "ciRect.h"
#include "ciTexture.h"
#include "uiBase.h"
#include "uiButton.h"

namespace core {

class UISkin : public UIBase {
public:
    static UIBase* constructor() { return new UISkin(); }

    // No clipping; joins the skin list.
    UISkin();
    ~UISkin() override;

    // The first skin or skin area of that name, else null.
    static UISkin* getSkin(const String& name);
    static void addSkin(UISkin* skin);
    // Every skin and skin area, in construction order.
    static CIArray<UISkin*>& skinList();

    void setOverrideColor(bool o) { overrideColor = o; }
    bool doOverrideColor() const { return overrideColor; }

    // With overrideColor the children take the colour too.
    void setColor(CIColor4f c) override;
    using UIBase::setColor;
    void paint() override;
    // UIBase's keys; "color" also switches overrideColor on.
    bool setParam(const String& name, const String& value) override;

    // Draws the skin over shape's window rectangle at target's stencil layer.
    virtual void drawTo(UIBase* target, UIBase* shape);

protected:
    void colorChildren(CIColor4f c);
    bool overrideColor;
};

class UISkinArea : public UISkin {
public:
    static UIBase* constructor() { return new UISkinArea(); }

    // White.
    UISkinArea();
    ~UISkinArea() override;

    void setTexture(CITexture* t) { texture = t; }
    CITexture* getTexture() const { return texture; }
    // A texture with pixels (a file that failed to load leaves none).
    bool hasTexture() const { return texture && texture->getWidth() > 0 && texture->getHeight() > 0; }
    void setRegion(CIRect r) { region = r; }
    CIRect getRegion() const { return region; }

    void paint() override;
    // UIBase's keys, then "texture" (a named texture) and "region" (x,y,w,h).
    bool setParam(const String& name, const String& value) override;
    // Takes shape's colour and rectangle and paints.
    void drawTo(UIBase* target, UIBase* shape) override;

protected:
    CIRect region;
    CITexture* texture;   // not owned
};

class UISkinButton : public UIButton {
public:
    enum EventType : int { Normal = 0, Down = 1, Over = 2, Focus = 3 };

    static UIBase* constructor() { return new UISkinButton(); }

    // White.
    UISkinButton();
    ~UISkinButton() override;

    void setSkin(EventType type, UIBase* skin);   // not owned
    bool hasSkin(int type) const { return type >= 0 && type < 4 && skins[type] != nullptr; }
    // The skin of the current state: down, then hovered, then focused, else normal.
    UIBase* getSkin();

    void paint() override;
    // UIButton's keys, then "skin", "skinDown", "skinOver" and "skinFocus".
    bool setParam(const String& name, const String& value) override;

protected:
    UIBase* skins[4];   // not owned
};

// A texture the skin file declares and names; the element part is how it is
// built and found.
class UITexture : public CITexture, public UIBase {
public:
    static UIBase* constructor() { return static_cast<UIBase*>(new UITexture()); }

    // Joins the texture list.
    UITexture();
    ~UITexture() override;

    // The first texture of that name, else null.
    static UITexture* getTexture(const String& name);
    // Every named texture, in construction order.
    static CIArray<UITexture*>& textureList();

    // UIBase's keys, then "filename", "wrap" and "filter".
    bool setParam(const String& name, const String& value) override;
    // Names both bases share (getWidth, enable, ...) are asked of the base meant.
};

}  // namespace core
