// Lights: scene objects that feed the renderer's fixed-function lights, shade pixels
// in the software path and, as spot lights, own a shadow map. Every light joins
// CILight::lights when made and leaves it when destroyed.
#pragma once

#include "ciArray.h"
#include "ciColor.h"
#include "ciSceneObject.h"
#include "ciVertex.h"

namespace core {

class CICamera;
class CIShadowmap;
class MTVarying;

typedef int CILightType;
enum { CILightTypePoint = 0, CILightTypeSpot = 1 };

class CILight : public CIObject {
public:
    enum ShadowType : int { NoShadow = 0, ShadowMap = 1 };

    explicit CILight(CITransform* transform = nullptr);
    ~CILight() override;

    // The current renderer's setupLight(i, this).
    virtual void bindLight(int i);
    virtual void drawBoundingVolume();
    virtual CILightType getLightType() = 0;
    // What the light adds at the varying's position (before the angle term).
    virtual CIColor4f shadePixel(MTVarying* varying);
    virtual bool hasShadowmap();
    virtual CIShadowmap* getShadowmap();
    virtual void prepareShadowmap();
    virtual void initShadowmaps(int size, float nearPlane, float farPlane);

    // The transform's world position; the origin without one.
    CIVertex<float> getWorldPosition();
    // Through c's view matrix (the world position for null); the scene camera's.
    CIVertex<float> getCameraSpacePosition(CICamera* c);
    CIVertex<float> getCameraSpacePosition();
    // Camera-space light position minus p, not normalised.
    CIVertex<float> getDirectionTo(const CIVertex<float>& p);
    // n . normalise(light - p); 0 at the light's own position.
    float getDotNL(const CIVertex<float>& p, const CIVertex<float>& n);
    void drawBoundingVolumeShape();

    void setColor(const CIColor4f& c) { color = c; }
    CIColor4f getColor() const { return color; }
    void setSecondColor(const CIColor4f& c) { secondColor = c; }
    CIColor4f getSecondColor() const { return secondColor; }
    void setShadowType(int t) { shadowType = t; }
    int getShadowType() const { return shadowType; }
    void setIntensity(float i) { intensity = i; }
    float getIntensity() const { return intensity; }

    static CIArray<CILight*> lights;

protected:
    CIColor4f color;
    CIColor4f secondColor;
    int shadowType;
    float intensity;
};

class CIPointLight : public CILight {
public:
    CIPointLight(CITransform* transform, float r, float g, float b, float intensity);

    CILightType getLightType() override { return CILightTypePoint; }
    // The colour times intensity / distance (all four channels); black for an
    // intensity that is not above 0. The distance is at least MinDistance.
    CIColor4f shadePixel(MTVarying* varying) override;

    static constexpr float MinDistance = 1e-3f;
};

class CISpotLight : public CILight {
public:
    CISpotLight(CITransform* transform, float r, float g, float b, float intensity);
    // Deletes its shadow map and shadow transform.
    ~CISpotLight() override;

    // The transform given to the constructor stays.
    void setTransform(CITransform*) override {}
    CILightType getLightType() override { return CILightTypeSpot; }
    CIShadowmap* getShadowmap() override { return shadowmap; }
    void prepareShadowmap() override {}
    // A shadow camera on a child transform of the light; a second call replaces the
    // first map and transform.
    void initShadowmaps(int size, float nearPlane, float farPlane) override;

    void setExponent(float e) { exponent = e; }
    float getExponent() const { return exponent; }
    // Also the shadow map's angle.
    void setConeAngle(float degrees);
    float getConeAngle() const { return coneAngle; }
    // World -z of the light's transform, not normalised; (0, 0, -1) without one.
    CIVertex<float> getDirection();
    CITransform* getShadowTransform() const { return shadowTransform; }

protected:
    CIShadowmap* shadowmap;        // owned
    CITransform* shadowTransform;  // owned
    float exponent;
    float coneAngle;
};

}  // namespace core
