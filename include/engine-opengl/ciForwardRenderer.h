// CIForwardRenderer: the renderer the game makes current: a colour pass of the scene,
// then one shadow pass per shadow-casting light.
#pragma once

#include "ciOpenGLRenderer.h"

namespace core {

class CIForwardRenderer : public CIOpenGLRenderer {
public:
    CIForwardRenderer();   // named "OpenGL Forward Renderer"

    int getType() override { return 1; }
    bool supportHardwareShader() override { return false; }
    // Makes this renderer current and draws the passes (the scene joins them later).
    void renderRegion(CIRect region) override;
};

}  // namespace core
