// Lights: positions and directions, software shading, spot-light shadow maps.
#include "ciLight.h"

#include "ciCamera.h"
#include "ciRenderer.h"
#include "ciSceneManager.h"
#include "ciShadowmap.h"
#include "ciTransform.h"
#include "mtMaterial.h"

namespace core {

// Each light enters itself on construction and leaves on destruction; the list does not own the
// lights.
CIArray<CILight*> CILight::lights;

CILight::CILight(CITransform* t)
    : CIObject(t), color(1, 1, 1, 1), secondColor(0, 0, 0, 1), shadowType(NoShadow), intensity(1) {
    lights.append(this);
}

CILight::~CILight() { lights.removeItem(this); }

void CILight::bindLight(int i) {
    if (CIBase::currentRenderer) CIBase::currentRenderer->setupLight(i, this);
}

void CILight::drawBoundingVolume() {
    CIRenderer* r = CIBase::currentRenderer;
    if (!r) return;
    // Pushed and popped around the light's world matrix, so that it does not stay in force for
    // later drawing.
    r->pushMatrix();
    if (transform) CIMatrix4f(transform->getWorldMatrix()).bind();
    if (isVisible()) CIBase::drawFullscreenQuad(1, 1);
    r->popMatrix();
}

void CILight::drawBoundingVolumeShape() { CIBase::drawFullscreenQuad(1, 1); }

CIColor4f CILight::shadePixel(MTVarying*) { return CIColor4f::black; }
bool CILight::hasShadowmap() { return getShadowmap() != nullptr; }
CIShadowmap* CILight::getShadowmap() { return nullptr; }
void CILight::prepareShadowmap() {}
void CILight::initShadowmaps(int, float, float) {}

CIVertex<float> CILight::getWorldPosition() {
    return transform ? transform->getWorldPosition() : CIVertex<float>(0, 0, 0);
}

// Without a camera the result stays in world space.
CIVertex<float> CILight::getCameraSpacePosition(CICamera* c) {
    CIVertex<float> p = getWorldPosition();
    if (c) c->getMatrix().transformAffine(p);
    return p;
}

CIVertex<float> CILight::getCameraSpacePosition() { return getCameraSpacePosition(CISceneManager::getCamera()); }

// The light position is in the space of the current camera, so p must be too.
CIVertex<float> CILight::getDirectionTo(const CIVertex<float>& p) { return getCameraSpacePosition() - p; }

// n must have unit length for the result to be the cosine. It is negative for surfaces facing away
// and is not clamped.
float CILight::getDotNL(const CIVertex<float>& p, const CIVertex<float>& n) {
    return n.dot(getDirectionTo(p).getNormalized());
}

CIPointLight::CIPointLight(CITransform* t, float r, float g, float b, float i) : CILight(t) {
    color = CIColor4f(r, g, b, 1);
    intensity = i;
}

CIColor4f CIPointLight::shadePixel(MTVarying* varying) {
    // Written as !(x > 0) so that a NaN intensity gives black as well.
    if (!varying || !(intensity > 0)) return CIColor4f::black;
    float distance = getDirectionTo(varying->position.value).length();
    // The lower bound keeps the division finite; the negated test also catches NaN.
    if (!(distance > MinDistance)) distance = MinDistance;
    // Falls off with the distance, not its square: intensity 2 at distance 4 gives 0.5, provided 4
    // is above MinDistance. Alpha is scaled too.
    const float f = intensity / distance;
    return CIColor4f(color[0] * f, color[1] * f, color[2] * f, color[3] * f);
}

CISpotLight::CISpotLight(CITransform* t, float r, float g, float b, float i)
    : CILight(t), shadowmap(nullptr), shadowTransform(nullptr), exponent(0.5f), coneAngle(45.0f) {
    color = CIColor4f(r, g, b, 1);
    intensity = i;
    setConeAngle(45.0f);
}

CISpotLight::~CISpotLight() {
    // The shadow map was built on shadowTransform, so it goes first.
    delete shadowmap;
    delete shadowTransform;
}

// Can be called before initShadowmaps: the angle is stored and handed to the map once it exists.
void CISpotLight::setConeAngle(float degrees) {
    coneAngle = degrees;
    if (shadowmap) shadowmap->setAngle(degrees);
}

CIVertex<float> CISpotLight::getDirection() {
    if (!transform) return CIVertex<float>(0, 0, -1);
    const CIMatrix4f& m = transform->getWorldMatrix();
    // The negated z axis of the world matrix; an identity matrix gives (0, 0, -1), the same as
    // without a transform. Scaling in the matrix also changes the length.
    return CIVertex<float>(-m.m[8], -m.m[9], -m.m[10]);
}

void CISpotLight::initShadowmaps(int size, float nearPlane, float farPlane) {
    shadowType = ShadowMap;
    // May be called again: the old pair is released first. Both pointers start as null, which
    // delete accepts.
    delete shadowmap;
    delete shadowTransform;
    shadowTransform = new CITransform();
    // As a child of the light's transform, the shadow map's view follows the light.
    if (transform) shadowTransform->setParent(transform);
    shadowmap = new CIShadowmap(shadowTransform);
    shadowmap->init(size, nearPlane, farPlane);
    shadowmap->setAngle(coneAngle);
}

}  // namespace core
