// Textures: a bitmap on the graphics device (CITexture) with its settings, delayed
// creation and re-upload; CITextureObject is the back end's part, made by the renderer.
#pragma once

#include "ciBitmap.h"
#include "ciPoint.h"
#include "ciRect.h"
#include "ciRenderer.h"
#include "ciString.h"

namespace core {

class CIShader;
class CITexture;

// Device state of one texture; every operation works on the owner's settings.
class CITextureObject {
public:
    explicit CITextureObject(CITexture* owner) : owner(owner) {}
    // Virtual: the owning texture deletes it through this interface.
    virtual ~CITextureObject() {}
    CITextureObject(const CITextureObject&) = delete;
    CITextureObject& operator=(const CITextureObject&) = delete;

    virtual bool isTexture() = 0;
    virtual void createTexture() = 0;
    virtual void initTexture() = 0;
    virtual void updateTexture() = 0;
    virtual void createMipmaps() = 0;
    virtual void deleteTexture() = 0;
    virtual void bind() = 0;
    virtual void bind(int unit) = 0;
    virtual void unbind() = 0;
    virtual void enable() = 0;
    virtual bool isEnabled() = 0;
    virtual void disable() = 0;
    virtual void setCurrentTMU(int unit) = 0;
    virtual void setShadowMap(CIRenderer::CompareFunc func) = 0;
    virtual void unsetShadowMap() = 0;
    virtual void copyFromScreen(CIRect rect) = 0;

    CITexture* getOwner() const { return owner; }

protected:
    CITexture* owner;   // not owned: the texture owns this object
};

class CITexture {
public:
    enum Filter : int {
        FilterLinear = 0,
        FilterNearest = 1,
        FilterNearestMipmapNearest = 2,
        FilterLinearMipmapNearest = 3,
        FilterNearestMipmapLinear = 4,
        FilterLinearMipmapLinear = 5
    };
    enum Wrap : int { WrapRepeat = 0, WrapClamp = 1 };
    enum InternalFormat : int {
        FormatRGBA8 = 0,
        FormatRGB8 = 1,
        FormatDepth24 = 2,
        FormatDepth32 = 3,
        FormatDepth24Stencil8 = 4,
        FormatRGBA32F = 5,
        FormatAlpha = 6
    };
    enum Target : int { Target1D = 0, Target2D = 1, Target3D = 2, TargetRectangle = 3 };
    enum Compression : int { CompressionNone = 0, CompressionDXT1 = 1, CompressionDXT3 = 2, CompressionDXT5 = 3 };

    CITexture();
    // The defaults and the compression, then loadFromFile(path, false).
    CITexture(const String& path, Compression compression);
    // Settings and size; create makes the device texture at once.
    CITexture(Target target, InternalFormat format, int width, int height, Filter minFilter,
              Filter magFilter, Wrap wrapS, Wrap wrapT, bool create);
    // Takes the bitmap (owned from then on) and creates the device texture.
    CITexture(CIBitmap* bitmap, Compression compression, Filter minFilter, Filter magFilter,
              Wrap wrapS, Wrap wrapT);
    // Deletes the device texture (when the object exists), the bitmap and the object.
    virtual ~CITexture();
    // One texture, one device texture: copies would share and free it twice.
    CITexture(const CITexture&) = delete;
    CITexture& operator=(const CITexture&) = delete;

    // Settings: stored, used when the device texture is next created.
    void setFilter(Filter minFilter, Filter magFilter) { this->minFilter = minFilter; this->magFilter = magFilter; }
    Filter getMinFilter() const { return minFilter; }
    Filter getMagFilter() const { return magFilter; }
    void setWrap(Wrap s, Wrap t) { wrapS = s; wrapT = t; }
    Wrap getWrapS() const { return wrapS; }
    Wrap getWrapT() const { return wrapT; }
    void setInternalFormat(InternalFormat f) { internalFormat = f; }
    InternalFormat getInternalFormat() const { return internalFormat; }
    void setTextureFormat(Target t) { target = t; }
    Target getTextureFormat() const { return target; }
    void setCompression(Compression c) { compression = c; }
    Compression getCompression() const { return compression; }
    bool isCompressed() const { return compression != CompressionNone; }
    void setFlipHorizontal(bool f) { flipHorizontal = f; }
    bool getFlipHorizontal() const { return flipHorizontal; }
    void setFlipVertical(bool f) { flipVertical = f; }
    bool getFlipVertical() const { return flipVertical; }
    void setDelayLoad(bool delay) { delayed = delay; }
    bool getDelayLoad() const { return delayed; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    CITextureObject* getTexture() const { return object; }

    // Bitmap (owned).
    void setBitmap(CIBitmap* bitmap);
    CIBitmap* getBitmap();   // an empty bitmap on the first call without one
    bool hasBitmap() const { return bitmap != nullptr; }
    void clearBitmap();
    // Gives up the bitmap without deleting it (for a bitmap that owns this texture).
    CIBitmap* releaseBitmap() {
        CIBitmap* b = bitmap;
        bitmap = nullptr;
        return b;
    }
    void clearBitmapAfterUpdate() { clearAfterUpdate = true; }
    void updateBitmapInfo();
    int getChannelCount() const { return bitmap ? bitmap->getChannelCount() : 0; }
    void updateFromBufferAtNextBind() { updatePending = true; }
    bool isUpdatePending() const { return updatePending; }

    // Device operations: each first obtains the object from the current renderer;
    // without one they do nothing (queries answer false).
    bool loadFromFile(const String& path, bool delay);
    void createTexture();
    void initTexture();
    void updateFromBuffer();
    void deleteTexture();
    bool isTexture();
    void bind();
    void unbind();
    void bindToTMU(int unit, CIShader* shader, const String& name);
    void bindToNextTMU(CIShader* shader, const String& name);
    void setCurrentTMU(int unit);
    void enable();
    void disable();
    bool isEnabled();
    void createMipmaps();
    void copyFromScreen(CIRect rect);
    void setShadowMap(CIRenderer::CompareFunc func);
    void unsetShadowMap();
    void compress(Compression c);
    void setSize(int w, int h);
    void resize(int w, int h);

    static int getNextTMU() { return nextTMU++; }
    static void resetTMU() { nextTMU = 0; }

    // Texture coordinates for (u, v) in 0..1, or for pixel (x, y): normalised on a
    // two-dimensional texture, in pixels on the others; flips applied.
    CIPoint<float> getTexCoord(float u, float v) const;
    CIPoint<float> getTexCoordRect(int x, int y) const;

    static int nextTMU;

private:
    CITextureObject* getObject();

    int width;
    int height;
    CITextureObject* object;   // owned; made on first need
    Filter minFilter;
    Filter magFilter;
    Wrap wrapS;
    Wrap wrapT;
    InternalFormat internalFormat;
    Target target;
    bool flipVertical;
    bool flipHorizontal;
    CIBitmap* bitmap;          // owned
    bool updatePending;
    bool clearAfterUpdate;
    Compression compression;
    bool delayed;
};

}  // namespace core
