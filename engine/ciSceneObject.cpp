// CIObject: transform membership and the once-per-pass draw.
#include "ciSceneObject.h"

#include "ciRenderer.h"
#include "ciTransform.h"

namespace core {

// transform starts as null because setTransform compares with it and would detach from it.
CIObject::CIObject(CITransform* t)
    : lastDrawNumber(0), visible(true), shadowCasting(true), transform(nullptr) {
    CIObject::setTransform(t);
}

CIObject::~CIObject() {
    if (transform) transform->removeObject(this);
    transform = nullptr;
}

void CIObject::performDraw() {}

// Leaves the old transform before joining the new one; the early return keeps the object from
// being added twice.
void CIObject::setTransform(CITransform* t) {
    if (t == transform) return;
    if (transform) transform->removeObject(this);
    transform = t;
    if (t) t->addObject(this);
}

// A skipped object is not marked as drawn, so it can still draw under the same number.
void CIObject::drawShape() {
    const int number = CIBase::getDrawNumber();
    if (lastDrawNumber == number || !visible) return;
    if (CIRenderer::getRenderPass() == CIRenderer::RenderPassShadowmap && !shadowCasting) return;
    performDraw();
    lastDrawNumber = number;
}

}  // namespace core
