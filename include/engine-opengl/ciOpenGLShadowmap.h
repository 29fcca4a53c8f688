// OpenGL shadow-map objects: a depth texture in a framebuffer, rendered from the
// light between beginUpdate and endUpdate (which puts the viewport information, both
// matrices, the framebuffer binding and the raster state it changes back), then
// applied by the forward variant with eye-linear texture coordinates and a
// half-transparent black, or by the deferred variant through "shadowTexMatrix".
#pragma once

#include "ciBase.h"
#include "ciRenderer.h"
#include "ciShadowmap.h"

namespace core {

class CIFramebuffer;
class CITexture;

class CIOpenGLShadowmapObject : public CIShadowmapObject {
public:
    explicit CIOpenGLShadowmapObject(CIShadowmap* owner);
    ~CIOpenGLShadowmapObject() override;

    // A depth texture of the map's size (comparing, linear, clamped) as the depth
    // layer "shadowMap" of a new framebuffer; a size below 1 is refused with a log line.
    void init() override;
    void beginUpdate() override;
    void endUpdate() override;
    void bindAsTexture() override;

    CITexture* getDepthTexture() const { return texture; }
    CIFramebuffer* getFramebuffer() const { return framebuffer; }
    const CIMatrix4f& getLightProjection() const { return lightProjection; }
    const CIMatrix4f& getLightModelview() const { return lightModelview; }
    // Scale by one half, then move by one half: clip space to texture space.
    static const CIMatrix4f& biasMatrix();

protected:
    // Restores what bindAsTexture changed; true when it had been called.
    bool restoreAfterDisplay();

    // What beginUpdate saved.
    struct Saved {
        CIViewportInfo viewport;
        CIMatrix4f projection;
        CIMatrix4f modelview;
        CIRenderer::MatrixMode matrixMode = CIRenderer::MatrixModeModelview;
        int framebuffer = 0;
        int drawBuffer = 0;
        int readBuffer = 0;
        int cullFaceMode = 0;
        int depthFunc = 0;
        unsigned char colorMask[4] = {1, 1, 1, 1};
        bool cullFace = false;
        bool depthTest = false;
        bool depthMask = true;
        bool scissorTest = false;
    } saved;
    bool updating;
    bool boundAsTexture;
    CIMatrix4f lightProjection;
    CIMatrix4f lightModelview;
    CITexture* texture;           // owned by the framebuffer's layer
    CIFramebuffer* framebuffer;   // owned
};

// Made by the forward renderer: texture unit 0 always.
class CIOpenGLForwardShadowmapObject : public CIOpenGLShadowmapObject {
public:
    explicit CIOpenGLForwardShadowmapObject(CIShadowmap* owner) : CIOpenGLShadowmapObject(owner) {}

    // Shadowed fragments of what is drawn next become half-transparent black; the
    // state it changes is put back by unbind. The unit argument is not used.
    void bind(int unit) override;
    void unbind() override;

private:
    struct Applied {
        float color[4] = {1, 1, 1, 1};
        int blendSrc = 0;
        int blendDst = 0;
        int depthFunc = 0;
        int texEnvMode = 0;
        bool blend = false;
        bool lighting = false;
    } applied;
    bool bound = false;
};

// Applies the map through the current shader's "shadowTexMatrix".
class CIOpenGLDeferredShadowmapObject : public CIOpenGLShadowmapObject {
public:
    explicit CIOpenGLDeferredShadowmapObject(CIShadowmap* owner) : CIOpenGLShadowmapObject(owner) {}

    void bind(int unit) override;
    void unbind() override;
};

}  // namespace core
