// CITexture: settings, the owned bitmap and the device operations over the back end.
#include "ciTexture.h"

#include "ciLog.h"
#include "ciShader.h"

namespace core {

// Keeps a texture's settings and its bitmap, and passes device work to a CITextureObject obtained
// from the current renderer on first need. While there is no such object, device operations do
// nothing and queries return false. Loading fills the bitmap, takes over its size and creates the
// device texture, either at once or, when delayed, at the first bind. The bitmap belongs to the
// texture, which deletes it on replacement, on clearing and on destruction.
int CITexture::nextTMU = 0;

CITexture::CITexture()
    : width(0), height(0), object(nullptr), minFilter(FilterLinear), magFilter(FilterLinear),
      wrapS(WrapRepeat), wrapT(WrapRepeat), internalFormat(FormatRGBA8), target(Target2D),
      flipVertical(false), flipHorizontal(false), bitmap(nullptr), updatePending(false),
      clearAfterUpdate(false), compression(CompressionNone), delayed(false) {}

CITexture::CITexture(const String& path, Compression c) : CITexture() {
    // Set before loading, because loadFromFile creates the device texture straight away here.
    compression = c;
    loadFromFile(path, false);
}

CITexture::CITexture(Target t, InternalFormat format, int w, int h, Filter minF, Filter magF,
                     Wrap s, Wrap tw, bool create)
    : CITexture() {
    setFilter(minF, magF);
    setWrap(s, tw);
    internalFormat = format;
    setSize(w, h);
    target = t;
    if (create) createTexture();
}

CITexture::CITexture(CIBitmap* b, Compression c, Filter minF, Filter magF, Wrap s, Wrap t)
    : CITexture() {
    compression = c;
    setFilter(minF, magF);
    setWrap(s, t);
    // Ownership passes to the texture; the caller must not delete the bitmap afterwards.
    // createTexture then takes width and height from it.
    bitmap = b;
    createTexture();
}

CITexture::~CITexture() {
    // Tests the member rather than calling getObject, which could create a back-end object merely
    // to destroy it.
    if (object) {
        object->deleteTexture();
        delete object;
        object = nullptr;
    }
    clearBitmap();
}

CITextureObject* CITexture::getObject() {
    // Without a renderer the result stays null and nothing is remembered, so a later call tries
    // again.
    if (!object && CIBase::currentRenderer) object = CIBase::currentRenderer->getTextureObject(this);
    return object;
}

void CITexture::setBitmap(CIBitmap* b) {
    // Setting the same bitmap again must change nothing: the delete below would leave the member
    // pointing at freed memory.
    if (b == bitmap) return;
    delete bitmap;
    bitmap = b;
}

CIBitmap* CITexture::getBitmap() {
    if (!bitmap) bitmap = new CIBitmap();
    return bitmap;
}

void CITexture::clearBitmap() {
    delete bitmap;
    bitmap = nullptr;
    // The request to drop the bitmap holds for one upload; it has to be set again for the next
    // bitmap.
    clearAfterUpdate = false;
}

void CITexture::updateBitmapInfo() {
    // Without a bitmap, the size given through setSize stays in force.
    if (!bitmap) return;
    width = bitmap->getWidth();
    height = bitmap->getHeight();
}

bool CITexture::loadFromFile(const String& path, bool delay) {
    delayed = delay;
    if (!getBitmap()->loadFromFile(path)) {
        CILog::getDefaultLog()->info() << "[Core] Failed to load bitmap (" << path << ")" << CILog::endl;
        return false;
    }
    updateBitmapInfo();
    // A delayed texture already knows its size here; bind creates the device side later.
    if (!delay) createTexture();
    return true;
}

void CITexture::createTexture() {
    CITextureObject* o = getObject();
    if (!o) return;
    delayed = false;
    // The old device texture goes first, and the size is refreshed before the back end creates the
    // new one. The bitmap may be cleared only after that call.
    o->deleteTexture();
    updateBitmapInfo();
    o->createTexture();
    if (clearAfterUpdate) clearBitmap();
}

void CITexture::initTexture() {
    if (CITextureObject* o = getObject()) o->initTexture();
}

void CITexture::updateFromBuffer() {
    CITextureObject* o = getObject();
    if (!o) return;
    // Cleared only once an object exists, so an update requested without a renderer stays pending
    // for a later bind.
    updatePending = false;
    updateBitmapInfo();
    o->updateTexture();
    if (clearAfterUpdate) clearBitmap();
}

void CITexture::deleteTexture() {
    if (CITextureObject* o = getObject()) o->deleteTexture();
}

bool CITexture::isTexture() {
    CITextureObject* o = getObject();
    return o && o->isTexture();
}

void CITexture::bind() {
    CITextureObject* o = getObject();
    if (!o) return;
    // Creation comes before the pending update, and both before the actual bind, so the device
    // texture exists and is current when it is used.
    if (delayed && !o->isTexture()) createTexture();
    if (updatePending) updateFromBuffer();
    o->bind();
    if (CIShader* shader = CIBase::getCurrentShader()) shader->bindUniformi(String("texture"), 0);
}

void CITexture::unbind() {
    if (CITextureObject* o = getObject()) o->unbind();
}

void CITexture::bindToTMU(int unit, CIShader* shader, const String& name) {
    CITextureObject* o = getObject();
    if (!o) return;
    o->bind(unit);
    if (shader) shader->bindUniformi(name, unit);
}

void CITexture::bindToNextTMU(CIShader* shader, const String& name) {
    bindToTMU(getNextTMU(), shader, name);
}

void CITexture::setCurrentTMU(int unit) {
    if (CITextureObject* o = getObject()) o->setCurrentTMU(unit);
}
void CITexture::enable() {
    if (CITextureObject* o = getObject()) o->enable();
}
void CITexture::disable() {
    if (CITextureObject* o = getObject()) o->disable();
}
bool CITexture::isEnabled() {
    CITextureObject* o = getObject();
    return o && o->isEnabled();
}
void CITexture::createMipmaps() {
    if (CITextureObject* o = getObject()) o->createMipmaps();
}
void CITexture::copyFromScreen(CIRect rect) {
    if (CITextureObject* o = getObject()) o->copyFromScreen(rect);
}
void CITexture::setShadowMap(CIRenderer::CompareFunc func) {
    if (CITextureObject* o = getObject()) o->setShadowMap(func);
}
void CITexture::unsetShadowMap() {
    if (CITextureObject* o = getObject()) o->unsetShadowMap();
}

void CITexture::compress(Compression c) {
    compression = c;
    initTexture();
}

void CITexture::setSize(int w, int h) {
    if (w < 0) w = 0;
    if (h < 0) h = 0;
    // Done before the early return below, since the bitmap's size can differ from the texture's
    // even when the latter is unchanged.
    if (bitmap) bitmap->setSize(w, h);
    if (w == width && h == height) return;
    width = w;
    height = h;
    // Reinitialises an existing device texture but does not create one as a side effect of setting
    // a size.
    if (isTexture()) initTexture();
}

void CITexture::resize(int w, int h) {
    if (w < 0) w = 0;
    if (h < 0) h = 0;
    if (bitmap) bitmap->resize(w, h);
    if (w == width && h == height) return;
    width = w;
    height = h;
    if (isTexture()) initTexture();
}

CIPoint<float> CITexture::getTexCoord(float u, float v) const {
    // Flips work on the 0 to 1 range, before scaling to pixels. With flipHorizontal and width 200,
    // u = 0.25 becomes 0.75, returned as it is for Target2D and as 150 for other targets.
    if (flipHorizontal) u = 1.0f - u;
    if (flipVertical) v = 1.0f - v;
    if (target == Target2D) return CIPoint<float>(u, v);
    return CIPoint<float>(u * (float)width, v * (float)height);
}

CIPoint<float> CITexture::getTexCoordRect(int x, int y) const {
    // The pixel counterpart of getTexCoord: with flipHorizontal and width 200, x = 50 becomes 150,
    // which is 0.75 for Target2D and stays 150 otherwise.
    if (flipHorizontal) x = width - x;
    if (flipVertical) y = height - y;
    if (target != Target2D) return CIPoint<float>((float)x, (float)y);
    // An empty texture has no extent to normalise by.
    return CIPoint<float>(width > 0 ? (float)x / (float)width : 0.0f,
                          height > 0 ? (float)y / (float)height : 0.0f);
}

}  // namespace core
