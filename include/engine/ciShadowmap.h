// Shadow maps: CIShadowmap is the perspective camera at a light that renders the
// scene's depth; its back-end object (owned, made by the current renderer, null
// from renderers without shadow maps) holds the depth texture and applies it.
#pragma once

#include "ciCamera.h"

namespace core {

class CIShadowmap;

class CIShadowmapObject {
public:
    explicit CIShadowmapObject(CIShadowmap* owner) : owner(owner) {}
    // Virtual: the shadow map deletes it through this interface.
    virtual ~CIShadowmapObject() {}
    CIShadowmapObject(const CIShadowmapObject&) = delete;
    CIShadowmapObject& operator=(const CIShadowmapObject&) = delete;

    virtual void init() = 0;
    // Render into the depth map between these; everything the update changes
    // (viewport, matrices, colour writes, culling) is put back by endUpdate.
    virtual void beginUpdate() = 0;
    virtual void endUpdate() = 0;
    // Apply the map to what is drawn next, and stop.
    virtual void bind(int unit) = 0;
    virtual void unbind() = 0;
    // Bind the depth texture itself for display.
    virtual void bindAsTexture() = 0;

    CIShadowmap* getOwner() const { return owner; }

protected:
    CIShadowmap* owner;   // not owned: the shadow map owns this object
};

class CIShadowmap : public CICamera {
public:
    // A perspective camera on the transform; needs a current renderer.
    explicit CIShadowmap(CITransform* transform);
    ~CIShadowmap() override;

    // Square size, clipping planes, then the object's init.
    void init(int size, float nearPlane, float farPlane);
    void beginUpdate();
    void endUpdate();
    void bindTexture(int unit);
    void unbindTexture();
    void bindToDisplay();
    // The light's perspective camera over (0, 0, size, size).
    void bind() override;

    CIShadowmapObject* getShadowmapObject() const { return object; }

private:
    CIShadowmapObject* object;   // owned
};

}  // namespace core
