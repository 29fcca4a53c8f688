// UIWindow ("form"): a window drawn inside the scene, with an 18-pixel title bar
// by which it is dragged and eight border zones by which it is resized. Its
// client area starts below the title bar.
#pragma once

#include "uiBase.h"
#include "uiFont.h"

namespace core {

class UIWindow : public UIBase, public UICaption {
public:
    static UIBase* constructor() { return new UIWindow(); }

    static constexpr int kTitlebarHeight = 18;

    // Colour (0.15, 0.15, 0.15, 0.9), minimum size 32 x 32, border on, sizeable.
    UIWindow();
    ~UIWindow() override;

    void paint() override;
    void updateBoundingPolygon(CIArray<CIPoint<int> >& polygon) override;
    bool isWindow() override { return true; }
    // Points arrive in client coordinates (below the title bar).
    void mouseDown(int button, int x, int y) override;
    void mouseMove(int button, int x, int y) override;
    void mouseUp(int button, int x, int y) override;
    void convertToClient(CIPoint<int>& p) override;
    void convertFromClient(CIPoint<int>& p) override;
    CIRect getClientRect(bool inParent) override;
    // The front-most child of its parent (a window without parent is in front).
    bool hasFocus() override;
    // UIBase's and the caption's keys; "height" is the client height below the
    // title bar.
    bool setParam(const String& name, const String& value) override;

    int getTitlebarHeight() const { return kTitlebarHeight; }
    // In the window's own coordinates (origin at the title bar's top-left).
    CIRect getTitlebarRect();
    CIRect getScissorRect();
    // Zones 1 to 8 clockwise from the top-left corner; any other: null rectangle.
    CIRect getResizeRect(int zone);
    // The first zone 1 to 8 whose rectangle holds p (window coordinates), else 0.
    int getResizeZone(CIPoint<int> p);
    void setSizeable(bool s) { sizeable = s; }
    bool isSizeable() const { return sizeable; }
    int getActiveZone() const { return resizeZone; }
    bool isDragging() const { return dragging; }
    void close() { hide(); }

private:
    bool sizeable;
    int resizeZone;     // 0: none
    bool dragging;
    int lastX, lastY;   // last pointer, window coordinates
};

}  // namespace core
