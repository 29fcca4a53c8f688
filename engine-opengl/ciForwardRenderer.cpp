// CIForwardRenderer: name, type and the pass structure of a frame.
#include "ciForwardRenderer.h"

#include <epoxy/gl.h>

namespace core {

CIForwardRenderer::CIForwardRenderer() { setName(String("OpenGL Forward Renderer")); }

void CIForwardRenderer::renderRegion(CIRect) {
    CIBase::currentRenderer = this;
    glColor4f(1, 1, 1, 1);
    enableState(StateTexture2D);
    // The colour pass and the shadow passes of each shadow-casting light draw the
    // scene; they join here with the scene manager and the lights.
    disableState(StateTexture2D);
}

}  // namespace core
