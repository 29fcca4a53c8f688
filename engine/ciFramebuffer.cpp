// CIFramebuffer: layers over the back-end object, layer textures bound as textures.
#include "ciFramebuffer.h"

#include "ciRenderer.h"
#include "ciShader.h"
#include "ciTexture.h"

namespace core {

CIFramebufferLayer::CIFramebufferLayer(int unit, CITexture* texture, bool autoFree)
    : wasEnabled(false), unit(unit), named(false), texture(texture), autoFree(autoFree) {}

// The layer owns its texture only when autoFree is set, as appendTyped does for textures it
// creates. A texture passed in by the caller outlives the layer.
CIFramebufferLayer::~CIFramebufferLayer() {
    if (autoFree) delete texture;
}

void CIFramebufferLayer::setName(const String& n) {
    name = n;
    // An empty name makes the layer unnamed again, and bindTextures then sets no uniform for it.
    named = n.getLength() > 0;
}

// Takes the viewport's size at this moment; later viewport changes do not reach it, only setSize
// does. A renderer must be current.
CIFramebuffer::CIFramebuffer()
    : object(nullptr), width(CIBase::getViewportInfo()->getWidth()),
      height(CIBase::getViewportInfo()->getHeight()) {
    object = CIBase::currentRenderer->getFramebufferObject(this);
}

CIFramebuffer::CIFramebuffer(int w, int h) : object(nullptr), width(w), height(h) {
    // Requested in the body, after width and height are set, so the back end receives a
    // framebuffer whose size is already valid.
    object = CIBase::currentRenderer->getFramebufferObject(this);
}

CIFramebuffer::~CIFramebuffer() {
    // The device framebuffer goes first, so no attachment outlives its texture.
    delete object;
    for (CIFramebufferLayer* layer : layers) delete layer;
}

// The layer is recorded even without a back-end object. Its place in layers is the order of
// appending, not the attachment index: a depth buffer appended after two colour buffers has
// attachment index 0 but is reached as layer 2.
CIFramebufferLayer* CIFramebuffer::appendBuffer(Type type, int index, int unit, CITexture* texture,
                                                bool autoFree) {
    CIFramebufferLayer* layer = new CIFramebufferLayer(unit, texture, autoFree);
    layers.append(layer);
    if (object) object->appendBuffer(type, index, unit, texture);
    return layer;
}

CIFramebufferLayer* CIFramebuffer::appendTyped(Type type, int index, int unit, CITexture* texture,
                                               int format) {
    bool autoFree = false;
    // Without a texture, one is created at the framebuffer's current size and owned by the layer.
    // A texture that is passed in is used as it is: format is ignored and its size is not
    // compared.
    if (!texture) {
        texture = new CITexture(CITexture::Target2D, (CITexture::InternalFormat)format, width, height,
                                CITexture::FilterNearest, CITexture::FilterNearest,
                                CITexture::WrapClamp, CITexture::WrapClamp, true);
        autoFree = true;
    }
    return appendBuffer(type, index, unit, texture, autoFree);
}

CIFramebufferLayer* CIFramebuffer::appendColorBuffer(int index, int unit, CITexture* t) {
    return appendTyped(Color, index, unit, t, CITexture::FormatRGBA8);
}
CIFramebufferLayer* CIFramebuffer::appendDepthBuffer(int unit, CITexture* t) {
    return appendTyped(Depth, 0, unit, t, CITexture::FormatDepth24);
}
// A stencil buffer alone is not renderable as a texture: it shares a depth-stencil texture.
CIFramebufferLayer* CIFramebuffer::appendStencilBuffer(int unit, CITexture* t) {
    return appendTyped(Stencil, 0, unit, t, CITexture::FormatDepth24Stencil8);
}
CIFramebufferLayer* CIFramebuffer::appendDepthStencilBuffer(int unit, CITexture* t) {
    // The type passed on is Depth, so only the texture's format tells that stencil bits come with
    // it.
    return appendTyped(Depth, 0, unit, t, CITexture::FormatDepth24Stencil8);
}

// The named variants differ only in the label, which bindTextures later uses as the name of the
// shader uniform.
CIFramebufferLayer* CIFramebuffer::appendColorBuffer(const String& name, int index, int unit, CITexture* t) {
    CIFramebufferLayer* l = appendColorBuffer(index, unit, t);
    l->setName(name);
    return l;
}
CIFramebufferLayer* CIFramebuffer::appendDepthBuffer(const String& name, int unit, CITexture* t) {
    CIFramebufferLayer* l = appendDepthBuffer(unit, t);
    l->setName(name);
    return l;
}
CIFramebufferLayer* CIFramebuffer::appendStencilBuffer(const String& name, int unit, CITexture* t) {
    CIFramebufferLayer* l = appendStencilBuffer(unit, t);
    l->setName(name);
    return l;
}
CIFramebufferLayer* CIFramebuffer::appendDepthStencilBuffer(const String& name, int unit, CITexture* t) {
    CIFramebufferLayer* l = appendDepthStencilBuffer(unit, t);
    l->setName(name);
    return l;
}

void CIFramebuffer::bind() { if (object) object->bind(); }
void CIFramebuffer::unbind() { if (object) object->unbind(); }
void CIFramebuffer::beginUpdate() { if (object) object->beginUpdate(); }
void CIFramebuffer::endUpdate() { if (object) object->endUpdate(); }
// A missing back-end object counts as an error, so this one check also covers a framebuffer that
// could not be created. The forwarding calls around it then do nothing.
bool CIFramebuffer::hasError() { return !object || object->hasError(); }
String CIFramebuffer::getError() { return object ? object->getError() : String("Unknown result"); }
void CIFramebuffer::appendRenderbuffer(int i) { if (object) object->appendRenderbuffer(i); }
void CIFramebuffer::bindRenderbuffer(int i) { if (object) object->bindRenderbuffer(i); }
CIPoint<int> CIFramebuffer::getRenderbufferSize(int i) {
    return object ? object->getRenderbufferSize(i) : CIPoint<int>(0, 0);
}

// Takes the position in append order and returns null outside the range, which bindTexture and
// unbindTexture rely on.
CIFramebufferLayer* CIFramebuffer::getRenderbuffer(int i) const {
    return (i >= 0 && i < layers.count()) ? layers[i] : nullptr;
}

// The order matters: the unit is selected first, then its enabled state is saved, and only then is
// the texture enabled. The unbind methods use wasEnabled to leave on what was on before. There is
// one such flag per layer, so a second bind before the unbind overwrites it.
void CIFramebuffer::bindLayer(CIFramebufferLayer* layer, int unit, bool mipmaps) {
    CITexture* t = layer->getTexture();
    t->setCurrentTMU(unit);
    layer->wasEnabled = t->isEnabled();
    t->enable();
    if (mipmaps)
        t->createMipmaps();
    else
        t->bind();
}

// The unit given here overrides the layer's own, so unbindTexture must get the same one. An
// unknown index or a layer without a texture is ignored, and the uniform stays as it was.
void CIFramebuffer::bindTexture(int index, const String& name, int unit, bool mipmaps) {
    CIFramebufferLayer* layer = getRenderbuffer(index);
    if (!layer || !layer->getTexture()) return;
    bindLayer(layer, unit, mipmaps);
    layer->getTexture()->setCurrentTMU(0);
    if (CIShader* shader = CIBase::getCurrentShader()) shader->bindUniformi(name, unit);
}

void CIFramebuffer::bindTextures(bool mipmaps) {
    CIShader* shader = CIBase::getCurrentShader();
    for (CIFramebufferLayer* layer : layers) {
        if (!layer->getTexture()) continue;
        bindLayer(layer, layer->getTMU(), mipmaps);
        // The uniform receives the unit number, not the texture. Unnamed layers are bound all the
        // same, but the shader must learn their unit in another way.
        if (shader && layer->isNamed()) shader->bindUniformi(layer->getName(), layer->getTMU());
    }
    if (layers.count() > 0 && layers[0]->getTexture()) layers[0]->getTexture()->setCurrentTMU(0);
}

void CIFramebuffer::unbindTexture(int index, int unit) {
    CIFramebufferLayer* layer = getRenderbuffer(index);
    if (!layer || !layer->getTexture()) return;
    CITexture* t = layer->getTexture();
    t->setCurrentTMU(unit);
    if (!layer->wasEnabled) t->disable();
    t->setCurrentTMU(0);
}

void CIFramebuffer::unbindTextures() {
    // The unit is switched through a texture, so the last one seen serves to select unit 0 again.
    CITexture* any = nullptr;
    for (CIFramebufferLayer* layer : layers) {
        CITexture* t = layer->getTexture();
        if (!t) continue;
        t->setCurrentTMU(layer->getTMU());
        if (!layer->wasEnabled) t->disable();
        any = t;
    }
    if (any) any->setCurrentTMU(0);
}

void CIFramebuffer::setSize(int w, int h) {
    width = w;
    height = h;
    // Textures supplied by the caller are resized too, not just those created here. Textures
    // created later take the new size from width and height.
    for (CIFramebufferLayer* layer : layers)
        if (layer->getTexture()) layer->getTexture()->setSize(w, h);
}

}  // namespace core
