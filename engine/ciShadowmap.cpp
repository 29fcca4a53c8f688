// CIShadowmap: the light's depth camera over its back-end object.
#include "ciShadowmap.h"

#include "ciRenderer.h"
#include "ciTransform.h"

namespace core {

// The back end gets this camera at construction. Without a current renderer object stays null, and
// the forwarding methods below then do nothing.
CIShadowmap::CIShadowmap(CITransform* t) : CICamera(t, Perspective), object(nullptr) {
    if (CIBase::currentRenderer) object = CIBase::currentRenderer->getShadowmapObject(this);
}

CIShadowmap::~CIShadowmap() {
    delete object;
    object = nullptr;
}

// The map is square. Size and clipping planes are set first because the back end's init() takes no
// arguments and so cannot be told them.
void CIShadowmap::init(int size, float n, float f) {
    width = size;
    height = size;
    setNearClippingPlane(n);
    setFarClippingPlane(f);
    if (object) object->init();
}

void CIShadowmap::beginUpdate() { if (object) object->beginUpdate(); }
void CIShadowmap::endUpdate() { if (object) object->endUpdate(); }
void CIShadowmap::bindTexture(int unit) { if (object) object->bind(unit); }
void CIShadowmap::unbindTexture() { if (object) object->unbind(); }
void CIShadowmap::bindToDisplay() { if (object) object->bindAsTexture(); }

void CIShadowmap::bind() {
    CIBase::getViewportInfo()->setPerspectiveCam(0, 0, width, height, angle, nearPlane, farPlane);
    // The inverted world matrix turns world positions into the light's own space, as a view matrix
    // does.
    if (transform) CIMatrix4f(transform->getInvertedWorldMatrix()).bind();
}

}  // namespace core
