// Framebuffers: off-screen render targets (CIFramebuffer) whose named layers are
// textures; CIFramebufferObject is the back end's part, made by the renderer.
#pragma once

#include "ciArray.h"
#include "ciBase.h"
#include "ciPoint.h"
#include "ciString.h"

namespace core {

class CIFramebuffer;
class CITexture;

// Device state of one framebuffer.
class CIFramebufferObject {
public:
    explicit CIFramebufferObject(CIFramebuffer* owner) : owner(owner) {}
    // Virtual: the owning framebuffer deletes it through this interface.
    virtual ~CIFramebufferObject() {}
    CIFramebufferObject(const CIFramebufferObject&) = delete;
    CIFramebufferObject& operator=(const CIFramebufferObject&) = delete;

    // `type` is a CIFramebuffer::Type.
    virtual void appendBuffer(int type, int index, int unit, CITexture* texture) = 0;
    virtual void bind() = 0;
    virtual void unbind() = 0;
    virtual void beginUpdate() = 0;
    virtual void endUpdate() = 0;
    virtual void appendRenderbuffer(int i) = 0;
    virtual void bindRenderbuffer(int i) = 0;
    virtual CIPoint<int> getRenderbufferSize(int i) = 0;
    virtual bool hasError() = 0;
    virtual String getError() = 0;

    CIFramebuffer* getOwner() const { return owner; }

protected:
    CIFramebuffer* owner;   // not owned: the framebuffer owns this object
};

// One texture attached to a framebuffer, with the unit it binds on.
class CIFramebufferLayer {
public:
    CIFramebufferLayer(int unit, CITexture* texture, bool autoFree);
    ~CIFramebufferLayer();   // deletes the texture when auto-free
    CIFramebufferLayer(const CIFramebufferLayer&) = delete;
    CIFramebufferLayer& operator=(const CIFramebufferLayer&) = delete;

    void setTMU(int unit) { this->unit = unit; }
    int getTMU() const { return unit; }
    CITexture* getTexture() const { return texture; }
    void setAutoFreeTexture(bool f) { autoFree = f; }
    bool getAutoFreeTexture() const { return autoFree; }
    void setName(const String& name);
    String getName() const { return name; }
    bool isNamed() const { return named; }

    bool wasEnabled;   // the texture target's state on its unit before the last bind

private:
    int unit;
    bool named;
    String name;
    CITexture* texture;   // owned only when autoFree
    bool autoFree;
};

class CIFramebuffer : public CIBase {
public:
    enum Type : int { Color = 0, Depth = 1, Stencil = 2 };

    // Needs a current renderer. The size is the current viewport's.
    CIFramebuffer();
    CIFramebuffer(int width, int height);
    ~CIFramebuffer();
    CIFramebuffer(const CIFramebuffer&) = delete;
    CIFramebuffer& operator=(const CIFramebuffer&) = delete;

    // Without a texture a layer makes its own (the framebuffer's size, nearest
    // filters, clamped) and frees it. Stencil and depth-stencil layers are one
    // depth-24 stencil-8 texture attached as depth and stencil.
    CIFramebufferLayer* appendColorBuffer(int index, int unit, CITexture* texture = nullptr);
    CIFramebufferLayer* appendDepthBuffer(int unit, CITexture* texture = nullptr);
    CIFramebufferLayer* appendStencilBuffer(int unit, CITexture* texture = nullptr);
    CIFramebufferLayer* appendDepthStencilBuffer(int unit, CITexture* texture = nullptr);
    CIFramebufferLayer* appendColorBuffer(const String& name, int index, int unit, CITexture* texture = nullptr);
    CIFramebufferLayer* appendDepthBuffer(const String& name, int unit, CITexture* texture = nullptr);
    CIFramebufferLayer* appendStencilBuffer(const String& name, int unit, CITexture* texture = nullptr);
    CIFramebufferLayer* appendDepthStencilBuffer(const String& name, int unit, CITexture* texture = nullptr);
    CIFramebufferLayer* appendBuffer(Type type, int index, int unit, CITexture* texture, bool autoFree);

    void bind();
    void unbind();
    void beginUpdate();
    void endUpdate();
    bool hasError();
    String getError();
    void appendRenderbuffer(int i);
    void bindRenderbuffer(int i);
    CIPoint<int> getRenderbufferSize(int i);

    int getLayerCount() const { return layers.count(); }
    // Layer i, or null outside the list.
    CIFramebufferLayer* getRenderbuffer(int i) const;

    // Binds a layer's texture on `unit` and names the unit in the current shader.
    void bindTexture(int layer, const String& name, int unit, bool mipmaps);
    // Every layer on its own unit; named layers are named in the current shader.
    void bindTextures(bool mipmaps);
    void unbindTexture(int layer, int unit);
    void unbindTextures();
    // Stores the size and resizes every layer's texture.
    void setSize(int w, int h);

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    CIFramebufferObject* getFramebufferObject() const { return object; }

private:
    CIFramebufferLayer* appendTyped(Type type, int index, int unit, CITexture* texture, int format);
    void bindLayer(CIFramebufferLayer* layer, int unit, bool mipmaps);

    CIFramebufferObject* object;   // owned
    int width;
    int height;
    CIArray<CIFramebufferLayer*> layers;   // owned
};

}  // namespace core
