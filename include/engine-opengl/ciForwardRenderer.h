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
    // A new CIOpenGLForwardShadowmapObject for the map (owned by it); null for null.
    CIShadowmapObject* getShadowmapObject(CIShadowmap* shadowmap) override;
    // Makes this renderer current, draws the scene (the colour pass), then once more
    // per shadow-casting light with its shadow map applied.
    void renderRegion(CIRect region) override;
};

}  // namespace core
