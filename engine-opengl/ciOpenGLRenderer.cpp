// CIOpenGLRenderer: the renderer slots on fixed-function OpenGL.
#include "ciOpenGLRenderer.h"

#include <epoxy/gl.h>

#include <cmath>

#include "ciLight.h"
#include "ciLog.h"
#include "ciMesh.h"
#include "ciMeshStorage.h"
#include "ciOpenGL.h"
#include "ciOpenGLObjects.h"
#include "ciShader.h"

namespace core {

// Carries out the renderer's calls directly on the current OpenGL context. Nearly all state set
// here lives in the driver, and the getters ask the driver for it, so a context must be current.
// Masking follows an order: clearMask(), beginMask(), draw the shape, endMask(), then enableMask()
// with a comparison for the drawing to be limited, and disableMask() at the end. Matrix calls act
// on the stack that the driver's matrix mode selects. Lights pass through a plain CIOpenGLLight
// record before their values reach the driver.
CIOpenGLRenderer::CIOpenGLRenderer() {}
CIOpenGLRenderer::~CIOpenGLRenderer() {}

String CIOpenGLRenderer::getInformationString() { return CIOpenGL::getInformationString(); }

// The reference stands on the left of the comparison: GL_LESS with reference 1 passes where the
// stencil holds 2 or more. The mask ~0u compares every bit. The stencil operation is left as it
// was.
void CIOpenGLRenderer::enableMask(CompareFunc f, int reference) {
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(CIOpenGL::convertCompareFunction(f), reference, ~0u);
}

void CIOpenGLRenderer::disableMask() { glDisable(GL_STENCIL_TEST); }

// Draws that follow put 1 into the stencil and nothing on the screen. GL_REPLACE stands in the
// third place, so fragments that fail the depth test leave the stencil unchanged.
bool CIOpenGLRenderer::beginMask() {
    enableMask(CompareAlways, 1);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    return true;
}

// Turns depth and colour writes on outright rather than restoring earlier settings: a caller that
// had them off must switch them off again. With GL_KEEP in all three places, later draws can test
// the mask without altering it.
void CIOpenGLRenderer::endMask() {
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    disableMask();
}

void CIOpenGLRenderer::clearMask() { glClear(GL_STENCIL_BUFFER_BIT); }

void CIOpenGLRenderer::setMaskMode(MaskMode mode, CompareFunc f, int reference) {
    glStencilFunc(CIOpenGL::convertCompareFunction(f), reference, ~0u);
    static const GLenum ops[5] = {GL_REPLACE, GL_ZERO, GL_INCR, GL_DECR, GL_INVERT};
    // A mode outside 0..4 keeps the previous operation, though the comparison above has already
    // changed. Mode 2 picks GL_INCR, which stops at the stencil's maximum instead of wrapping.
    if (mode >= 0 && mode < 5) glStencilOp(GL_KEEP, GL_KEEP, ops[mode]);
}

// GL counts x and y from the lower left corner. If the read fails, for example without a stencil
// buffer, the result stays 0.
int CIOpenGLRenderer::getMaskValue(int x, int y) {
    GLint value = 0;
    glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_INT, &value);
    return value;
}

// This getter and the three after it create a new object per call and keep no pointer to it, so
// freeing it is up to the receiver.
CITextureObject* CIOpenGLRenderer::getTextureObject(CITexture* t) { return new CIOpenGLTextureObject(t); }
CIVertexbufferObject* CIOpenGLRenderer::getVertexbufferObject(CIVertexbuffer* b) {
    return new CIOpenGLVertexbufferObject(b);
}
CIFramebufferObject* CIOpenGLRenderer::getFramebufferObject(CIFramebuffer* f) {
    return new CIOpenGLFramebufferObject(f);
}
CIShaderObject* CIOpenGLRenderer::getShaderObject() { return new CIOpenGLShaderObject(); }

void CIOpenGLRenderer::drawMesh(CIMesh* mesh, int start, int count) {
    const CIPrimitiveMode m = mesh->getPrimitiveMode();
    const GLenum mode = (m >= 0 && m <= 9) ? CIOpenGL::convertPrimitiveMode(m) : GL_TRIANGLES;
    if (start < 0) start = 0;
    if (!mesh->hasIndexArray()) {
        // Without indices a negative count draws nothing; it stands for the whole mesh in the
        // indexed branch alone.
        if (count > 0) glDrawArrays(mode, start, count);
        return;
    }
    if (count < 0) {
        start = 0;
        count = mesh->getVertexCount(false);
    }
    if (count <= 0) return;
    // `count` 32-bit indices from index position `start`: an offset into the bound
    // element buffer, or a pointer into a client-memory index array.
    const GLvoid* indices = reinterpret_cast<const GLvoid*>((size_t)start * sizeof(GLuint));
    // The byte offset above (start 6 gives 24) stays in use unless the storage proves to hold its
    // indices in client memory.
    CIDefaultMeshStorage* storage = dynamic_cast<CIDefaultMeshStorage*>(mesh->getStorage());
    CIDefaultMeshStorage::IndexArray* array = storage ? storage->getIndexArray() : nullptr;
    if (array && array->getUpdateMode() == CIVertexbuffer::ClientMemory) {
        // The driver would read beyond a client array without noticing, so a range that does not
        // fit is dropped whole: of 12 indices, start 6 with count 6 draws, start 6 with count 7
        // does not.
        if (start + count > array->getElementCount()) return;
        indices = static_cast<const GLuint*>(array->getElementArray()) + start;
    }
    glDrawElements(mode, count, GL_UNSIGNED_INT, indices);
}

void CIOpenGLRenderer::init() {
    CIOpenGL::initGLEW();
    glShadeModel(GL_SMOOTH);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    // Value written by clearMask() and clearScreen(); it differs from the 1 that beginMask()
    // draws.
    glClearStencil(0);
}

void CIOpenGLRenderer::setClearColor(CIColor4f c) { glClearColor(c[0], c[1], c[2], c[3]); }
void CIOpenGLRenderer::setClearDepth(float d) { glClearDepth(d); }
// glClear obeys the write masks and the scissor box: between beginMask() and endMask() colour and
// depth would survive this call.
void CIOpenGLRenderer::clearScreen() { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT); }
void CIOpenGLRenderer::clearDepth() { glClear(GL_DEPTH_BUFFER_BIT); }

void CIOpenGLRenderer::setViewport(int x1, int y1, int x2, int y2) {
    int w = x2 - x1, h = y2 - y1;
    // glViewport rejects a negative size and would keep the old viewport, so such a side becomes 0
    // after the log line. Corners 10, 20 and 110, 70 give 100 x 50.
    if (w < 0 || h < 0) {
        CILog::getDefaultLog()->info() << "[Core] Viewport corners out of order: " << x1 << ", " << y1
                                       << ", " << x2 << ", " << y2 << CILog::endl;
        if (w < 0) w = 0;
        if (h < 0) h = 0;
    }
    glViewport(x1, y1, w, h);
}

void CIOpenGLRenderer::setMatrixMode(MatrixMode mode) {
    // The base class receives every mode, the driver just the two below. After any other mode,
    // loadMatrix() and its relatives still act on the stack selected before.
    CIRenderer::setMatrixMode(mode);
    if (mode == MatrixModeProjection)
        glMatrixMode(GL_PROJECTION);
    else if (mode == MatrixModeModelview)
        glMatrixMode(GL_MODELVIEW);
}

void CIOpenGLRenderer::resetMatrix() { glLoadIdentity(); }
void CIOpenGLRenderer::multMatrix(CIMatrix4f m) { glMultMatrixf(m.m); }
void CIOpenGLRenderer::loadMatrix(CIMatrix4f m) { glLoadMatrixf(m.m); }

namespace {
// Depth and capacity of the driver stack of the current matrix mode.
void stackState(GLint& depth, GLint& capacity) {
    // The stacks have separate limits, so the queries must match the active mode. Modes other than
    // projection and texture are answered with the modelview numbers.
    GLint mode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    GLenum depthQuery = GL_MODELVIEW_STACK_DEPTH, maxQuery = GL_MAX_MODELVIEW_STACK_DEPTH;
    if (mode == GL_PROJECTION) {
        depthQuery = GL_PROJECTION_STACK_DEPTH;
        maxQuery = GL_MAX_PROJECTION_STACK_DEPTH;
    } else if (mode == GL_TEXTURE) {
        depthQuery = GL_TEXTURE_STACK_DEPTH;
        maxQuery = GL_MAX_TEXTURE_STACK_DEPTH;
    }
    glGetIntegerv(depthQuery, &depth);
    glGetIntegerv(maxQuery, &capacity);
}
}  // namespace

void CIOpenGLRenderer::pushMatrix() {
    GLint depth = 0, capacity = 0;
    stackState(depth, capacity);
    if (depth < capacity) glPushMatrix();
}

void CIOpenGLRenderer::popMatrix() {
    GLint depth = 0, capacity = 0;
    stackState(depth, capacity);
    // The depth counts the current matrix, so 1 means that nothing was pushed; popping then would
    // be a stack underflow error.
    if (depth > 1) glPopMatrix();
}

void CIOpenGLRenderer::translate(float x, float y, float z) { glTranslatef(x, y, z); }
void CIOpenGLRenderer::rotate(float d, float x, float y, float z) { glRotatef(d, x, y, z); }
void CIOpenGLRenderer::scale(float x, float y, float z) { glScalef(x, y, z); }

CIMatrix4f CIOpenGLRenderer::getModelviewMatrix() {
    CIMatrix4f m;
    // Reads the modelview matrix by name, whatever the matrix mode is, as 16 floats in column
    // order with the translation in elements 12 to 14.
    glGetFloatv(GL_MODELVIEW_MATRIX, m.m);
    return m;
}

CIMatrix4f CIOpenGLRenderer::getProjectionMatrix() {
    CIMatrix4f m;
    glGetFloatv(GL_PROJECTION_MATRIX, m.m);
    return m;
}

void CIOpenGLRenderer::setShader(CIShader* shader) {
    // Program 0 returns drawing to the fixed-function pipeline; a shader that has no shader object
    // is treated like null.
    if (!shader || !shader->getShader())
        glUseProgram(0);
    else
        shader->getShader()->bind();
}

void CIOpenGLRenderer::setScissorRect(CIRect r) {
    const int vh = CIBase::getViewportInfo()->getHeight();
    // The rectangle counts y downwards and GL counts it upwards, so the box starts at the flipped
    // bottom edge: in a viewport 600 high, bottom 150 gives y = 450. Negative sizes become 0,
    // since glScissor would reject them.
    glScissor(r.left, vh - r.bottom, r.getWidth() > 0 ? r.getWidth() : 0, r.getHeight() > 0 ? r.getHeight() : 0);
}

CIRect CIOpenGLRenderer::getScissorRect() {
    GLint box[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    return CIRect(box[0], box[1], box[2], box[3]);
}

void CIOpenGLRenderer::enableBlending(Blending b) {
    if (b == BlendingAdditive)
        glBlendFunc(GL_ONE, GL_ONE);
    else if (b == BlendingAlpha)
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // A blending value other than the two above keeps the factors set earlier and just switches
    // blending on.
    glEnable(GL_BLEND);
}

void CIOpenGLRenderer::disableBlending() { glDisable(GL_BLEND); }
void CIOpenGLRenderer::enableScissorTest() { glEnable(GL_SCISSOR_TEST); }
void CIOpenGLRenderer::disableScissorTest() { glDisable(GL_SCISSOR_TEST); }
void CIOpenGLRenderer::enableDepthTest() { glEnable(GL_DEPTH_TEST); }
void CIOpenGLRenderer::disableDepthTest() { glDisable(GL_DEPTH_TEST); }

// A conversion result of 0 means there is no GL capability for the state: enabling and disabling
// then do nothing, and getState() answers false.
void CIOpenGLRenderer::enableState(States s) {
    if (GLenum cap = CIOpenGL::convertState(s)) glEnable(cap);
}
void CIOpenGLRenderer::disableState(States s) {
    if (GLenum cap = CIOpenGL::convertState(s)) glDisable(cap);
}
bool CIOpenGLRenderer::getState(States s) {
    const GLenum cap = CIOpenGL::convertState(s);
    return cap && glIsEnabled(cap) == GL_TRUE;
}

void CIOpenGLRenderer::setDepthFunc(CompareFunc f) { glDepthFunc(CIOpenGL::convertCompareFunction(f)); }
void CIOpenGLRenderer::setWriteDepth(bool b) { glDepthMask(b ? GL_TRUE : GL_FALSE); }
void CIOpenGLRenderer::setWriteColor(bool r, bool g, bool b, bool a) { glColorMask(r, g, b, a); }
// GL refuses widths of 0 or less; those, and NaN, which fails the comparison, become 1.
// setPointSize() does the same.
void CIOpenGLRenderer::setLineSize(float s) { glLineWidth(s > 0 ? s : 1.0f); }
void CIOpenGLRenderer::setPointSize(float s) { glPointSize(s > 0 ? s : 1.0f); }

void CIOpenGLRenderer::setupLight(int index, CILight* light) {
    if (!light) return;
    CIOpenGLLight l;
    l.color = light->getColor();
    l.position = light->getWorldPosition();
    l.intensity = light->getIntensity();
    const CILightType type = light->getLightType();
    l.kind = (type >= CIOpenGLLight::Point && type <= CIOpenGLLight::Omni) ? type : CIOpenGLLight::Point;
    // The object's class outranks its reported type: a CISpotLight becomes a spot whatever
    // getLightType() said, since direction, exponent and cone can be read from that class alone.
    if (CISpotLight* spot = dynamic_cast<CISpotLight*>(light)) {
        l.kind = CIOpenGLLight::Spot;
        l.direction = spot->getDirection();
        l.exponent = spot->getExponent();
        l.cone = spot->getConeAngle();
    }
    setupLight(index, l);
}

void CIOpenGLRenderer::setupLight(int index, const CIOpenGLLight& light) {
    // 8 is the number of lights GL guarantees, and it stands if the query leaves the variable
    // alone.
    GLint lights = 8;
    glGetIntegerv(GL_MAX_LIGHTS, &lights);
    if (index < 0 || index >= lights) {
        CILog::getDefaultLog()->info() << "[Core] No light number " << index << " (the driver has "
                                       << (int)lights << ")" << CILog::endl;
        return;
    }
    const GLenum id = GL_LIGHT0 + index;
    const GLfloat color[4] = {light.color[0], light.color[1], light.color[2], light.color[3]};
    glLightfv(id, GL_DIFFUSE, color);
    glLightfv(id, GL_AMBIENT, color);
    // The 1 makes this a positioned light, not a directional one. GL transforms it by the
    // modelview matrix of this moment, so for a world position the camera's view must already be
    // loaded, without any object transform.
    const GLfloat position[4] = {light.position.x, light.position.y, light.position.z, 1};
    glLightfv(id, GL_POSITION, position);
    // An intensity of 0 (or below, or NaN) would make the attenuation infinite.
    const float minIntensity = 1e-4f;
    const float intensity = (light.intensity > minIntensity) ? light.intensity : minIntensity;
    // The constant term defaults to 1 and must go to 0, so that brightness is intensity /
    // distance: intensity 5 at distance 10 gives 0.5.
    glLightf(id, GL_CONSTANT_ATTENUATION, 0);
    glLightf(id, GL_LINEAR_ATTENUATION, 1.0f / intensity);
    glLightf(id, GL_QUADRATIC_ATTENUATION, 0);
    if (light.kind == CIOpenGLLight::Spot) {
        const GLfloat direction[3] = {light.direction.x, light.direction.y, light.direction.z};
        glLightfv(id, GL_SPOT_DIRECTION, direction);
        // The driver takes exponents 0..128 and cut-offs 0..90 (or 180).
        const float e = std::isnan(light.exponent) ? 0.0f : std::fmin(std::fmax(light.exponent, 0.0f), 1.0f);
        const float c = std::isnan(light.cone) ? 90.0f : std::fmin(std::fmax(light.cone, 0.0f), 90.0f);
        // Stretches 0..1 over the driver's range: 0.25 becomes 32. Higher values gather the light
        // around the axis.
        glLightf(id, GL_SPOT_EXPONENT, e * 128.0f);
        glLightf(id, GL_SPOT_CUTOFF, c);
    } else if (light.kind == CIOpenGLLight::Point || light.kind == CIOpenGLLight::Omni) {
        // 180 means no cone. It has to be set because the same index may have served as a spot
        // before.
        glLightf(id, GL_SPOT_CUTOFF, 180);
    }
}

void CIOpenGLRenderer::beginShadowMapping() {
    const GLenum coords[4] = {GL_S, GL_T, GL_R, GL_Q};
    const GLenum gens[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
    for (int i = 0; i < 4; ++i) {
        // Coordinates will come from eye-space planes, which the caller supplies through
        // glTexGenfv. Mode and switches belong to the active texture unit, so that unit must be
        // selected first.
        glTexGeni(coords[i], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
        glEnable(gens[i]);
    }
}

void CIOpenGLRenderer::endShadowMapping() {
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
    glDisable(GL_TEXTURE_GEN_Q);
}

void CIOpenGLRenderer::readPixels(CIRect r, CIColorChannels4f* destination) {
    if (!destination || r.getWidth() <= 0 || r.getHeight() <= 0) return;
    // A pixel takes 16 bytes here, so alignment 4 adds no padding between rows. The destination
    // needs room for width x height pixels: 100 x 50 takes 80000 bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(r.left, r.top, r.getWidth(), r.getHeight(), GL_RGBA, GL_FLOAT, destination);
}

}  // namespace core
