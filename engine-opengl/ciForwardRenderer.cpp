// CIForwardRenderer: name, type, shadow-map objects and the passes of a frame.
#include "ciForwardRenderer.h"

#include <epoxy/gl.h>

#include "ciCamera.h"
#include "ciLight.h"
#include "ciOpenGLShadowmap.h"
#include "ciSceneManager.h"

namespace core {

CIForwardRenderer::CIForwardRenderer() { setName(String("OpenGL Forward Renderer")); }

CIShadowmapObject* CIForwardRenderer::getShadowmapObject(CIShadowmap* shadowmap) {
    // An object needs the map it serves.
    return shadowmap ? new CIOpenGLForwardShadowmapObject(shadowmap) : nullptr;
}

void CIForwardRenderer::renderRegion(CIRect) {
    CIBase::currentRenderer = this;
    glColor4f(1, 1, 1, 1);
    enableState(StateTexture2D);
    CICamera* camera = CICamera::currentCamera;
    if (camera && camera->getPreDraw()) camera->getPreDraw()->preDraw();
    CISceneManager::drawAll(RenderPassColor);
    disableState(StateTexture2D);
    // One more pass per shadow-casting light, darkening what its map hides.
    for (int i = 0; i < CILight::lights.count(); ++i) {
        CILight* light = CILight::lights[i];
        if (light->getShadowType() != CILight::ShadowMap || !light->hasShadowmap()) continue;
        CIShadowmap* map = light->getShadowmap();
        map->bindTexture(0);
        CISceneManager::drawAll(RenderPassShadowmap);
        map->unbindTexture();
    }
}

}  // namespace core
