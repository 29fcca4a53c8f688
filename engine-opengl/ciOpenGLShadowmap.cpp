// OpenGL shadow maps: depth rendering from the light and projective application.
#include "ciOpenGLShadowmap.h"

#include <epoxy/gl.h>

#include "ciFramebuffer.h"
#include "ciLog.h"
#include "ciShader.h"
#include "ciTexture.h"

namespace core {

namespace {

// Renders depth as seen from a light into a texture, then projects that texture onto the scene.
// init() builds texture and framebuffer; beginUpdate() saves the GL state, prepares the target and
// records the light's matrices; the casters are drawn; endUpdate() puts the state back. Later
// bind() joins the recorded matrices with a bias to find shadow coordinates: the forward variant
// feeds them to fixed-function texture generation and blending, the deferred one to the current
// shader. Without a framebuffer, updating and binding do nothing.
bool enabled(GLenum cap) { return glIsEnabled(cap) == GL_TRUE; }
void setEnabled(GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); }
GLint geti(GLenum which) {
    GLint v = 0;
    glGetIntegerv(which, &v);
    return v;
}

}  // namespace

CIOpenGLShadowmapObject::CIOpenGLShadowmapObject(CIShadowmap* owner)
    : CIShadowmapObject(owner), updating(false), boundAsTexture(false), texture(nullptr), framebuffer(nullptr) {}

// The texture is not deleted here because the framebuffer's layer frees it; a second delete would
// free it twice.
CIOpenGLShadowmapObject::~CIOpenGLShadowmapObject() { delete framebuffer; }

const CIMatrix4f& CIOpenGLShadowmapObject::biasMatrix() {
    // Halves x, y and z and adds 0.5, the last four numbers being the translation column: clip
    // coordinates -1, 0 and 1 become 0, 0.5 and 1, the range of texture coordinates and stored
    // depth.
    static const CIMatrix4f bias(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1);
    return bias;
}

void CIOpenGLShadowmapObject::init() {
    delete framebuffer;   // its layer frees the old texture
    // Both pointers are cleared before the size check, so a refused size leaves the object empty
    // instead of pointing at freed memory.
    framebuffer = nullptr;
    texture = nullptr;
    const int w = owner->getWidth(), h = owner->getHeight();
    if (w < 1 || h < 1) {
        CILog::getDefaultLog()->info() << "[Core] Shadow map size " << w << " x " << h
                                       << " refused: no depth map" << CILog::endl;
        return;
    }
    texture = new CITexture(CITexture::Target2D, CITexture::FormatDepth24, w, h, CITexture::FilterLinear,
                            CITexture::FilterLinear, CITexture::WrapClamp, CITexture::WrapClamp, true);
    // The lookup reports lit where the fragment's depth is at most the stored one. The unbind
    // functions return to this comparison.
    texture->setShadowMap(CIRenderer::CompareLessEqual);
    texture->unbind();
    framebuffer = new CIFramebuffer(w, h);
    framebuffer->appendBuffer(CIFramebuffer::Depth, 0, 0, texture, true)->setName(String("shadowMap"));
    framebuffer->unbind();
}

void CIOpenGLShadowmapObject::beginUpdate() {
    CIRenderer* r = CIBase::currentRenderer;
    // A nested call is refused: it would overwrite the saved state with that of the shadow pass,
    // and endUpdate() could not get back to the scene.
    if (!framebuffer || !r || updating) return;
    updating = true;
    saved.viewport = *CIBase::getViewportInfo();
    saved.matrixMode = r->getMatrixMode();
    saved.projection = r->getProjectionMatrix();
    saved.modelview = r->getModelviewMatrix();
    saved.framebuffer = geti(GL_FRAMEBUFFER_BINDING);
    saved.drawBuffer = geti(GL_DRAW_BUFFER);
    saved.readBuffer = geti(GL_READ_BUFFER);
    saved.cullFace = enabled(GL_CULL_FACE);
    saved.cullFaceMode = geti(GL_CULL_FACE_MODE);
    saved.depthTest = enabled(GL_DEPTH_TEST);
    saved.depthFunc = geti(GL_DEPTH_FUNC);
    GLboolean mask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    saved.depthMask = mask == GL_TRUE;
    GLboolean colors[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, colors);
    for (int i = 0; i < 4; ++i) saved.colorMask[i] = colors[i];
    saved.scissorTest = enabled(GL_SCISSOR_TEST);

    framebuffer->beginUpdate();
    // Scissor box and depth mask limit glClear as well, so both are set before clearScreen();
    // otherwise old depths could remain in the map.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    r->clearScreen();
    owner->bind();
    r->pushMatrix();
    // Taken after owner->bind() and before any caster applies its own transform, since bind() must
    // later repeat exactly this projection.
    lightProjection = CIBase::getProjectionMatrix();
    lightModelview = CIBase::getModelviewMatrix();
    r->setWriteColor(false, false, false, false);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    // Stores the faces turned away from the light. Lit front faces then lie clearly nearer than
    // the stored depth and do not shade themselves through rounding.
    glCullFace(GL_FRONT);
}

void CIOpenGLShadowmapObject::endUpdate() {
    CIRenderer* r = CIBase::currentRenderer;
    if (!framebuffer || !r || !updating) return;
    updating = false;
    glCullFace(GL_BACK);
    r->setWriteColor(true, true, true, true);
    r->popMatrix();
    framebuffer->endUpdate();

    // The saved framebuffer is bound again, not simply the window, so an update may run in the
    // middle of another framebuffer's pass. It comes before the next two calls because draw and
    // read buffer are settings of the bound framebuffer.
    glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)saved.framebuffer);
    glDrawBuffer((GLenum)saved.drawBuffer);
    glReadBuffer((GLenum)saved.readBuffer);
    setEnabled(GL_CULL_FACE, saved.cullFace);
    glCullFace((GLenum)saved.cullFaceMode);
    setEnabled(GL_DEPTH_TEST, saved.depthTest);
    glDepthFunc((GLenum)saved.depthFunc);
    glDepthMask(saved.depthMask ? GL_TRUE : GL_FALSE);
    r->setWriteColor(saved.colorMask[0], saved.colorMask[1], saved.colorMask[2], saved.colorMask[3]);
    setEnabled(GL_SCISSOR_TEST, saved.scissorTest);

    CIViewportInfo* info = CIBase::getViewportInfo();
    *info = saved.viewport;
    info->setViewportRect(saved.viewport.getViewportRect());
    r->setMatrixMode(CIRenderer::MatrixModeProjection);
    r->loadMatrix(saved.projection);
    r->setMatrixMode(CIRenderer::MatrixModeModelview);
    r->loadMatrix(saved.modelview);
    // Comes last, because loading the two matrices needed the mode switched twice.
    r->setMatrixMode(saved.matrixMode);
}

void CIOpenGLShadowmapObject::bindAsTexture() {
    if (!texture) return;
    texture->bind();
    // Without the comparison the texture can be shown as plain depth values. The next unbind()
    // turns it on again through restoreAfterDisplay().
    texture->unsetShadowMap();
    boundAsTexture = true;
}

bool CIOpenGLShadowmapObject::restoreAfterDisplay() {
    // The result tells unbind() whether it ended a display: true means that there is no shadow
    // pass to undo.
    if (!boundAsTexture) return false;
    if (texture) texture->setShadowMap(CIRenderer::CompareLessEqual);
    boundAsTexture = false;
    return true;
}

// --- forward ---

void CIOpenGLForwardShadowmapObject::bind(int) {
    CIRenderer* r = CIBase::currentRenderer;
    // A second bind() without unbind() is ignored, as it would save the shadow pass's own settings
    // as those to restore.
    if (!framebuffer || !r || bound) return;
    bound = true;
    glGetFloatv(GL_CURRENT_COLOR, applied.color);
    applied.blend = enabled(GL_BLEND);
    applied.blendSrc = geti(GL_BLEND_SRC);
    applied.blendDst = geti(GL_BLEND_DST);
    applied.depthFunc = geti(GL_DEPTH_FUNC);
    applied.lighting = enabled(GL_LIGHTING);
    // The texture environment belongs to a unit, so unit 0 is selected before its mode is read.
    glActiveTexture(GL_TEXTURE0);
    applied.texEnvMode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &applied.texEnvMode);

    framebuffer->getRenderbuffer(0)->setTMU(0);
    r->beginShadowMapping();
    // Black at alpha 0.5 halves what is on the screen where it is blended in fully: 0.8 becomes
    // 0.4.
    glColor4f(0, 0, 0, 0.5f);
    // The eye planes meet the current modelview (the camera's view), so the
    // coordinates come out in the light's clip space, biased to 0..1.
    const CIMatrix4f t = CIMatrix4f(biasMatrix() * lightProjection) * lightModelview;
    const GLenum coords[4] = {GL_S, GL_T, GL_R, GL_Q};
    for (int i = 0; i < 4; ++i) {
        // Gathers row i of the column-ordered matrix, one plane per coordinate: i = 1 takes
        // elements 1, 5, 9 and 13.
        const GLfloat plane[4] = {t.m[i], t.m[4 + i], t.m[8 + i], t.m[12 + i]};
        glTexGenfv(coords[i], GL_EYE_PLANE, plane);
    }
    r->enableBlending(CIRenderer::BlendingAlpha);
    glDisable(GL_LIGHTING);
    // Lets surfaces already in the depth buffer be drawn again at equal depth, which GL_LESS would
    // reject.
    glDepthFunc(GL_LEQUAL);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    framebuffer->bindTextures(false);
    // Reverses the comparison for this pass: it yields 1 where the fragment lies behind the stored
    // depth, in shadow, and 0 in light.
    texture->setShadowMap(CIRenderer::CompareGreater);
}

void CIOpenGLForwardShadowmapObject::unbind() {
    if (restoreAfterDisplay()) return;
    CIRenderer* r = CIBase::currentRenderer;
    if (!framebuffer || !r || !bound) return;
    bound = false;
    texture->setShadowMap(CIRenderer::CompareLessEqual);
    texture->unbind();
    framebuffer->unbindTextures();
    r->disableBlending();
    r->endShadowMapping();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, applied.texEnvMode);
    // Follows disableBlending(), so that the saved factors and switch have the last word.
    glBlendFunc((GLenum)applied.blendSrc, (GLenum)applied.blendDst);
    setEnabled(GL_BLEND, applied.blend);
    setEnabled(GL_LIGHTING, applied.lighting);
    glDepthFunc((GLenum)applied.depthFunc);
    glColor4f(applied.color[0], applied.color[1], applied.color[2], applied.color[3]);
}

// --- deferred ---

void CIOpenGLDeferredShadowmapObject::bind(int unit) {
    if (!framebuffer) return;
    // Unit 0 means no request: the buffer keeps the texture unit it has.
    if (unit != 0) framebuffer->getRenderbuffer(0)->setTMU(unit);
    framebuffer->bindTextures(false);
    CIMatrix4f view = CIBase::getModelviewMatrix();
    // The inverse takes eye-space positions back to the world before the light's matrices apply. A
    // matrix that cannot be inverted is replaced by the identity.
    if (!view.invert()) view.setIdentity();
    CIMatrix4f t = CIMatrix4f(CIMatrix4f(biasMatrix() * lightProjection) * lightModelview) * view;
    // The uniform goes to the shader current at this moment, so the shader must be set before
    // bind(); with none, just the textures are bound.
    if (CIShader* s = CIBase::getCurrentShader()) s->bindUniformMatrixf(String("shadowTexMatrix"), &t, 1);
}

void CIOpenGLDeferredShadowmapObject::unbind() {
    if (restoreAfterDisplay()) return;
    if (framebuffer) framebuffer->unbindTextures();
}

}  // namespace core
