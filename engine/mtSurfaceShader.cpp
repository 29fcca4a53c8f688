// The surface, Lambert and Phong materials: parameters, card set-up, vertex and
// pixel shading.
#include "mtSurfaceShader.h"

#include <cmath>

#include "ciIntersectionTest.h"
#include "ciLight.h"
#include "ciLog.h"
#include "ciMath.h"
#include "ciRenderer.h"
#include "ciShader.h"
#include "ciTexture.h"

namespace core {

namespace {

// out += f * (a x b), per channel.
void addProduct(CIColor4f& out, float f, const CIColor4f& a, const CIColor4f& b) {
    // Adds to what is already there, so a loop over lights can sum into one colour. With f 0.5, a
    // 0.8 and b 0.5 a channel grows by 0.2.
    for (int i = 0; i < 4; ++i) out[i] += f * a[i] * b[i];
}

// The matrix is stored column by column: the first row is made of entries 0, 3 and 6.
CIVertex<float> mul3(const CIMatrix3<float>& m, const CIVertex<float>& v) {
    return CIVertex<float>(m.m[0] * v.x + m.m[3] * v.y + m.m[6] * v.z,
                           m.m[1] * v.x + m.m[4] * v.y + m.m[7] * v.z,
                           m.m[2] * v.x + m.m[5] * v.y + m.m[8] * v.z);
}

bool hardwareShaders() {
    return CIBase::currentRenderer && CIBase::currentRenderer->supportHardwareShader();
}

// Distance from a shaded point that no longer counts as the point's own surface.
constexpr float ShadowRayBias = 1e-3f;

}  // namespace

// --- MTSurfaceShader ---

MTSurfaceShader::MTSurfaceShader()
    : blending(false), diffuseColor(1, 1, 1, 1), opacityColor(1, 1, 1, 1), diffuseTexture(nullptr),
      opacityTexture(nullptr) {
    // Called again in each derived constructor. During construction a virtual call reaches the
    // class being built, so the base constructor's call cannot see the passes a derived material
    // adds.
    needShaderUpdate();
}

MTSurfaceShader::~MTSurfaceShader() {
    delete diffuseTexture;
    delete opacityTexture;
}

void MTSurfaceShader::setup() {
    // Takes the next free texture unit, so the units follow the order of the calls made since
    // CIMaterial::bind() reset them.
    if (diffuseTexture) diffuseTexture->bindToNextTMU(getShader(), String("diffuseTexture"));
}

void MTSurfaceShader::getShaderPasses(CIArray<String>& passes) {
    if (diffuseTexture) passes.append(String("diffuseMap"));
}

// Unlit: texture times colour, then opacity. Without a varying, a default texture coordinate is
// used.
void MTSurfaceShader::shadePixel(CIColor4f& out, MTVarying* varying) {
    const CIPoint<float> uv = varying ? varying->uv.value : CIPoint<float>();
    out = sampleColor(diffuseTexture, diffuseColor, uv);
    applyAlpha(out, uv);
}

void MTSurfaceShader::shadeVertex(CIVertexInfo& info, MTVarying* varying) {
    const int k = info.index;
    // The index selects one of the three triangle corners in the varying, so values outside 0 to 2
    // are turned away before anything is written.
    if (k < 0 || k > 2 || !info.position || !info.modelviewProjection) return;
    // Overwrites the caller's position with the projected one.
    info.modelviewProjection->transform(*info.position);
    if (varying && info.uv) {
        varying->uv.corner[k] = *info.uv;
        varying->uv.enabled = true;
    }
}

void MTSurfaceShader::setParam(const String& key, const String& value) {
    CIMaterial::setParam(key, value);
    if (key.compare("diffuse")) {
        loadTexture(diffuseTexture, value);
    } else if (key.compare("opacity")) {
        // An opacity texture turns blending on whatever the opacity colour is, and setOpacity()
        // keeps it on while the texture exists.
        blending = true;
        loadTexture(opacityTexture, value);
    }
}

void MTSurfaceShader::setParam(const String& key, float a, float b, float c) {
    CIMaterial::setParam(key, a, b, c);
    if (key.compare("diffuse"))
        diffuseColor = CIColor4f(a, b, c, 1);
    else if (key.compare("opacity"))
        setOpacity(a, b, c, 1);
}

// Plain white with alpha 1 changes nothing when multiplied, so blending goes off for it unless a
// texture is set. An alpha of 0.5 turns it on.
void MTSurfaceShader::setOpacity(float r, float g, float b, float a) {
    opacityColor = CIColor4f(r, g, b, a);
    blending = opacityTexture != nullptr || !(r == 1 && g == 1 && b == 1 && a == 1);
}

// Scales the four channels, colour as well as alpha, by opacity colour times opacity texture. An
// opacity of (1, 1, 1, 0.5) leaves the colour and halves the alpha.
void MTSurfaceShader::applyAlpha(CIColor4f& c, const CIPoint<float>& uv) {
    if (!blending) return;
    const CIColor4f o = sampleColor(opacityTexture, opacityColor, uv);
    for (int i = 0; i < 4; ++i) c[i] *= o[i];
}

// --- MTLambert ---

MTVarying* MTLambert::MTNormalMapVarying::getInterpolated(const CIVertex<float>& weights) {
    MTNormalMapVarying* v = new MTNormalMapVarying(*this);
    v->interpolateValues(weights);
    return v;
}

void MTLambert::MTNormalMapVarying::interpolate(const CIVertex<float>& weights) {
    tangent.interpolate(weights);
    bitangent.interpolate(weights);
}

// Clears the flags but not the corner values; interpolate() skips both vectors until
// shadeLitVertex enables them again.
void MTLambert::MTNormalMapVarying::reset() {
    tangent.enabled = false;
    bitangent.enabled = false;
}

MTLambert::MTLambert()
    : ambientColor(0, 0, 0, 1), ambientTexture(nullptr), normalMap(nullptr), lightMap(nullptr) {
    needShaderUpdate();
}

MTLambert::~MTLambert() {
    delete ambientTexture;
    delete normalMap;
    delete lightMap;
}

void MTLambert::setup() {
    // The base goes first, so the diffuse texture gets its unit before the ones below.
    MTSurfaceShader::setup();
    if (!hardwareShaders()) return;
    CIShader* s = getShader();
    if (s) s->bindUniformf(String("ambientColor"), ambientColor[0], ambientColor[1], ambientColor[2]);
    if (ambientTexture) ambientTexture->bindToNextTMU(s, String("ambientTexture"));
    if (normalMap) normalMap->bindToNextTMU(s, String("normalMap"));
    if (lightMap) lightMap->bindToNextTMU(s, String("lightMap"));
}

// The conditions mirror the texture slots bound in setup(): a texture bound there has its pass
// named here. Change both together.
void MTLambert::getShaderPasses(CIArray<String>& passes) {
    MTSurfaceShader::getShaderPasses(passes);
    if (normalMap) passes.append(String("normalMap"));
    if (lightMap) passes.append(String("lightMap"));
    if (ambientTexture) passes.append(String("ambientMap"));
}

// Lit materials need the larger varying, since shadeLitVertex and applyNormalMap look for it with
// a dynamic_cast. The caller receives a new object.
MTVarying* MTLambert::getShaderVarying() { return new MTNormalMapVarying(); }

void MTLambert::setParam(const String& key, const String& value) {
    MTSurfaceShader::setParam(key, value);
    if (key.compare("ambient"))
        loadTexture(ambientTexture, value);
    else if (key.compare("normal"))
        loadTexture(normalMap, value);
    else if (key.compare("light"))
        loadTexture(lightMap, value);
}

void MTLambert::setParam(const String& key, float a, float b, float c) {
    MTSurfaceShader::setParam(key, a, b, c);
    if (key.compare("ambient")) ambientColor = CIColor4f(a, b, c, 1);
}

// The vertex stage shared by Lambert and Phong. It projects the position in place and fills corner
// k of the varying with the camera-space position, the normal and, with a normal map, the tangent
// frame.
void MTLambert::shadeLitVertex(CIVertexInfo& info, MTVarying* varying) {
    const int k = info.index;
    if (k < 0 || k > 2 || !info.position || !info.modelviewProjection || !info.modelview) return;
    // Copied before the next line projects the position in place; lighting needs the camera-space
    // point, which can no longer be taken from the projected one.
    CIVertex<float> cameraSpace = info.position->xyz();
    info.modelviewProjection->transform(*info.position);
    CIVertex<float> n;
    if (info.normal) {
        // The normal is replaced in the caller's data even when there is no varying to fill.
        if (info.normalMatrix) *info.normal = mul3(*info.normalMatrix, *info.normal);
        n = *info.normal;
    }
    if (!varying) return;
    info.modelview->transformAffine(cameraSpace);
    varying->position.corner[k] = cameraSpace;
    varying->position.enabled = true;
    if (info.uv) varying->uv.corner[k] = *info.uv;
    varying->uv.enabled = true;
    varying->normal.corner[k] = n;
    varying->normal.enabled = true;
    MTNormalMapVarying* nm = dynamic_cast<MTNormalMapVarying*>(varying);
    // The tangent frame is needed only for normal mapping, so it is skipped without a map, without
    // the matching varying type or without a tangent.
    if (!normalMap || !nm || !info.tangent) return;
    if (info.normalMatrix) *info.tangent = mul3(*info.normalMatrix, *info.tangent);
    nm->tangent.corner[k] = *info.tangent;
    nm->tangent.enabled = true;
    // Both vectors have been through the normal matrix by now, so the cross product is in the same
    // space as the lighting.
    nm->bitangent.corner[k] = info.tangent->cross(n);
    nm->bitangent.enabled = true;
}

void MTLambert::shadeVertex(CIVertexInfo& info, MTVarying* varying) { shadeLitVertex(info, varying); }

void MTLambert::applyNormalMap(CIVertex<float>& normal, MTVarying* varying) {
    MTNormalMapVarying* nm = dynamic_cast<MTNormalMapVarying*>(varying);
    if (!normalMap || !nm) return;
    const CIColor4f s = sampleColor(normalMap, nm->uv.value);
    // Expands colour channels from 0..1 to -1..1. A sample of (0.5, 0.5, 1) becomes (0, 0, 1),
    // which leaves the interpolated normal as it was.
    const float r = 2 * s[0] - 1, g = 2 * s[1] - 1, b = 2 * s[2] - 1;
    // The sum is not of unit length in general, so both shadePixel methods normalize after this
    // call.
    normal = nm->tangent.value * r + nm->bitangent.value * g + normal * b;
}

// Sums the diffuse light per pixel from the interpolated camera-space point and normal. Starting
// from zero, a pixel that no light reaches stays black.
void MTLambert::shadePixel(CIColor4f& out, MTVarying* varying) {
    out = CIColor4f(0, 0, 0, 0);
    if (!varying) return;
    CIVertex<float> n = varying->normal.value;
    applyNormalMap(n, varying);
    n.normalize();
    const CIVertex<float> p = varying->position.value;
    const CIColor4f d = sampleColor(diffuseTexture, diffuseColor, varying->uv.value);
    for (CILight* light : CILight::lights) {
        const float dot = light->getDotNL(p, n);
        // A dot product of zero or less means the light is behind the surface; adding it would
        // darken what other lights gave.
        if (dot > 0) addProduct(out, dot, light->shadePixel(varying), d);
    }
    // Applied once after the loop, so opacity scales the sum and not each light separately.
    applyAlpha(out, varying->uv.value);
}

// --- MTPhong ---

MTPhong::MTPhong() : specularColor(0.2f, 0.2f, 0.2f, 1), shininess(0.2f), exponent(5), specularTexture(nullptr) {
    needShaderUpdate();
}

MTPhong::~MTPhong() { delete specularTexture; }

void MTPhong::setup() {
    MTLambert::setup();
    if (!hardwareShaders()) return;
    CIShader* s = getShader();
    // The rest needs a shader to receive uniforms, so without one the specular texture takes no
    // unit either.
    if (!s) return;
    s->bindUniformf(String("specularColor"), specularColor[0], specularColor[1], specularColor[2]);
    s->bindUniformf(String("shininess"), shininess);
    if (specularTexture) specularTexture->bindToNextTMU(s, String("specularTexture"));
}

void MTPhong::getShaderPasses(CIArray<String>& passes) {
    MTLambert::getShaderPasses(passes);
    if (specularTexture) passes.append(String("specularMap"));
}

void MTPhong::shadeVertex(CIVertexInfo& info, MTVarying* varying) { shadeLitVertex(info, varying); }
MTVarying* MTPhong::getShaderVarying() { return new MTNormalMapVarying(); }

void MTPhong::setParam(const String& key, float value) {
    MTLambert::setParam(key, value);
    if (!key.compare("shininess")) return;
    // Written as !(value > 0) so that NaN is refused along with zero and negative values. A
    // refused value leaves shininess and exponent as they were.
    if (!(value > 0) || std::isinf(value)) {
        CILog::getDefaultLog()->info() << "[MTPhong] Shininess " << value
                                       << " refused: it must be above 0" << CILog::endl;
        return;
    }
    shininess = value;
    // Lower shininess gives a higher exponent and a tighter highlight: 0.1 gives 10, 0.5 gives 2.
    exponent = 1.0f / value;
}

void MTPhong::setParam(const String& key, const String& value) {
    MTLambert::setParam(key, value);
    if (key.compare("specular")) loadTexture(specularTexture, value);
}

void MTPhong::setParam(const String& key, float a, float b, float c) {
    MTLambert::setParam(key, a, b, c);
    if (key.compare("specular")) specularColor = CIColor4f(a, b, c, 1);
}

// Diffuse light as in Lambert, plus a mirrored highlight and a shadow ray for each light facing
// the surface.
void MTPhong::shadePixel(CIColor4f& out, MTVarying* varying) {
    out = CIColor4f(0, 0, 0, 0);
    if (!varying) return;
    CIVertex<float> n = varying->normal.value;
    applyNormalMap(n, varying);
    n.normalize();
    const CIVertex<float> p = varying->position.value;
    const CIPoint<float> uv = varying->uv.value;
    const CIColor4f d = sampleColor(diffuseTexture, diffuseColor, uv);
    const CIColor4f spec = sampleColor(specularTexture, specularColor, uv);
    for (CILight* light : CILight::lights) {
        const float dot = light->getDotNL(p, n);
        // A light behind the surface gives neither diffuse light nor highlight, and the costly
        // shadow ray is saved.
        if (!(dot > 0)) continue;
        // Shadow: anything between the point and the light, in the same camera space
        // as the triangle buffer.
        const CIVertex<float> toLight = light->getDirectionTo(p);
        // The length is taken before the direction is normalized, because the shadow segment has
        // to stop at the light.
        const float distance = toLight.length();
        CIRay ray(p, toLight.getNormalized());
        // The segment is shortened at both ends: for a light 2 units away it runs from 0.001 to
        // 1.999. Without the near margin the surface could shadow itself through rounding.
        if (CIRenderer::raytraceSegment(ray, ShadowRayBias, distance - ShadowRayBias)) continue;
        CIVertex<float> incoming = -toLight.getNormalized();
        const CIVertex<float> r = CIMath::reflect(incoming, n);
        // In camera space the eye is at the origin, so the direction to it is the negated point.
        const CIVertex<float> eye = -p.getNormalized();
        // Clamped at 0, because std::pow of a negative base gives NaN for a fractional exponent.
        const float base = eye.dot(r) > 0 ? eye.dot(r) : 0.0f;
        // With the default exponent of 5, a base of 0.8 gives about 0.33 and a base of 0.5 about
        // 0.03.
        const float s = std::pow(base, exponent);
        const CIColor4f l = light->shadePixel(varying);
        // The specular part is not scaled by the dot product, but both parts take the light's
        // colour.
        for (int i = 0; i < 4; ++i) out[i] += (s * spec[i] + dot * d[i]) * l[i];
    }
    applyAlpha(out, uv);
}

}  // namespace core
