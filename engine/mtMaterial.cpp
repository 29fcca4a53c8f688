// CIMaterial: registration, pass lists and shaders, binding, texture sampling;
// the varyings; the material library.
#include "mtMaterial.h"

#include "ciBitmap.h"
#include "ciLog.h"
#include "ciRenderer.h"
#include "ciSceneManager.h"
#include "ciShader.h"
#include "ciTexture.h"
#include "mtSurfaceShader.h"

namespace core {

// Weighs the three corner values by x, y and z. With weights (0.5, 0.25, 0.25), corner 0 counts
// for half. A varying that no vertex stage enabled keeps its old value.
void MTVaryingPoint::interpolate(const CIVertex<float>& w) {
    if (!enabled) return;
    value = corner[0] * w.x + corner[1] * w.y + corner[2] * w.z;
}

void MTVaryingVertex::interpolate(const CIVertex<float>& w) {
    if (!enabled) return;
    value = corner[0] * w.x + corner[1] * w.y + corner[2] * w.z;
}

// Works on a copy, so the corner values stay usable for the next pixel. The caller owns the
// result. A derived varying needs its own version, because copying through this type would slice
// off its added members.
MTVarying* MTVarying::getInterpolated(const CIVertex<float>& weights) {
    MTVarying* v = new MTVarying(*this);
    v->interpolateValues(weights);
    return v;
}

void MTVarying::interpolate(const CIVertex<float>&) {}
void MTVarying::reset() {}

// The shared values come first, then the interpolate() hook lets a derived varying add its own.
void MTVarying::interpolateValues(const CIVertex<float>& weights) {
    uv.interpolate(weights);
    normal.interpolate(weights);
    position.interpolate(weights);
    interpolate(weights);
}

CIMaterial::CIMaterial() : shader(nullptr) { CISceneManager::addMaterial(this); }

CIMaterial::~CIMaterial() { CISceneManager::removeMaterial(this); }

MTVarying* CIMaterial::getShaderVarying() { return new MTVarying(); }
bool CIMaterial::needBlending() { return false; }
void CIMaterial::setParam(const String&, float) {}
void CIMaterial::setParam(const String&, const String&) {}
void CIMaterial::setParam(const String&, float, float, float) {}

// Starts again from passNames, so repeated calls do not pile up passes, then lets the material add
// those its textures need. Without a renderer the shader stays null, and getShader() tries again
// on its next call.
void CIMaterial::needShaderUpdate() {
    passList = passNames;
    getShaderPasses(passList);
    CIRenderer* r = CIBase::currentRenderer;
    shader = r ? r->getMaterialShader(passList) : nullptr;
}

CIShader* CIMaterial::getShader() {
    CIRenderer* r = CIBase::currentRenderer;
    // With this renderer type the material's own shader is not looked up; whatever shader is
    // current is used.
    if (r && r->getType() == 1) return CIBase::getCurrentShader();
    if (!shader) needShaderUpdate();
    return shader;
}

void CIMaterial::appendPassName(const String& name) {
    passNames.append(name);
    needShaderUpdate();
}

// The order matters: the texture units are reset before setup() hands them out with bindToNextTMU,
// and the shader is bound before setup() sends its uniforms. Nothing is sent when this material is
// already the current one.
void CIMaterial::bind() {
    if (CIRenderer::ignoreMaterials()) return;
    if (CIBase::getCurrentMaterial() == this) return;
    CIBase::setCurrentMaterial(this);
    CITexture::resetTMU();
    if (CIShader* s = getShader()) s->bind();
    setup();
}

CIColor4f CIMaterial::sampleColor(CITexture* t, const CIPoint<float>& uv) {
    // A texture without an image leaves the colour it multiplies alone.
    if (!t || !t->hasBitmap() || t->getBitmap()->getWidth() <= 0) return CIColor4f(1, 1, 1, 1);
    return t->getBitmap()->atUVLinear(uv.x, uv.y);
}

// Multiplies per channel: a sample of 0.5 and a colour of 0.4 give 0.2. Without a texture the
// colour passes through unchanged.
CIColor4f CIMaterial::sampleColor(CITexture* t, const CIColor4f& c, const CIPoint<float>& uv) {
    if (!t) return c;
    CIColor4f s = sampleColor(t, uv);
    for (int i = 0; i < 4; ++i) s[i] *= c[i];
    return s;
}

// The slot owns its texture, so the old one is deleted first. The shader is looked up again
// because a newly filled slot can add a pass.
void CIMaterial::loadTexture(CITexture*& slot, const String& filename) {
    delete slot;
    slot = new CITexture(filename, CITexture::CompressionNone);
    needShaderUpdate();
}

// The type has to match exactly; an unknown one is logged and gives null, which the caller must
// expect.
CIMaterial* CIMaterialLibrary::createMaterial(const String& type) {
    if (type.compare("phong")) return new MTPhong();
    if (type.compare("lambert")) return new MTLambert();
    if (type.compare("surface")) return new MTSurfaceShader();
    CILog::getDefaultLog()->info() << "[CIMaterialLibrary] Unknown material type: " << type << CILog::endl;
    return nullptr;
}

}  // namespace core
