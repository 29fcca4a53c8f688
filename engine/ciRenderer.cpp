// CIRenderer: neutral defaults, software matrices and state flags.
#include "ciRenderer.h"

#include <cstring>

#include "ciIntersectionTest.h"
#include "ciMeshStorage.h"

namespace core {

CIRenderer::RenderPass CIRenderer::currentRenderPass = CIRenderer::RenderPassColor;
CITriangleBuffer* CIRenderer::triangleBuffer = nullptr;

CITriangleBuffer::CITriangleBuffer(int n) : triangles(nullptr), count(n > 0 ? n : 0) {
    triangles = new CITriangleBufferRecord[count > 0 ? count : 1];
    std::memset(triangles, 0, sizeof(CITriangleBufferRecord) * (count > 0 ? count : 1));
}

CITriangleBuffer::~CITriangleBuffer() { delete[] triangles; }

CIRaytraceIterator::CIRaytraceIterator(CIRay* ray, CITriangleBuffer* buffer)
    : ray(ray), record(nullptr), triangles(buffer ? buffer->triangles : nullptr),
      current(nullptr), count(buffer ? buffer->count : 0), next(0), distance(0),
      weights{0, 0, 0}, found(false) {}

void CIRaytraceIterator::findNextCollision() {
    found = false;
    if (!ray || !triangles) return;
    while (next < count) {
        current = &triangles[next++];
        record = current;
        const float (*v)[3] = current->vertex;
        const CIVertex<float> a(v[2][0], v[2][1], v[2][2]);
        const CIVertex<float> b(v[1][0], v[1][1], v[1][2]);
        const CIVertex<float> c(v[0][0], v[0][1], v[0][2]);
        CIIntersectionTest::CIRayTriangleIntersection hit;
        if (!CIIntersectionTest::rayTriangle(a, b, c, *ray, true, &hit)) continue;
        distance = hit.distance;
        weights[0] = hit.weight2;   // of the record's vertex 0, passed as P2
        weights[1] = hit.weight1;
        weights[2] = hit.weight0;
        found = true;
        return;
    }
}

CIRenderer::CIRenderer()
    : matrixMode(MatrixModeModelview), stackDepth(0), currentMatrix(&modelview),
      states{false, false, false, false, false} {
    setName(String(""));
}

CIRenderer::~CIRenderer() {}

String CIRenderer::getInformationString() { return String(""); }
void CIRenderer::prepareRenderRegion(CIRect) { currentRenderPass = RenderPassColor; }
void CIRenderer::updateModelviewProjectionMatrix() {}
CIFramebuffer* CIRenderer::getFramebuffer() { return nullptr; }
void CIRenderer::enableMask(CompareFunc, int) {}
void CIRenderer::disableMask() {}
bool CIRenderer::beginMask() { return false; }
void CIRenderer::endMask() {}
void CIRenderer::clearMask() {}
void CIRenderer::setMaskMode(MaskMode, CompareFunc, int) {}
int CIRenderer::getMaskValue(int, int) { return 0; }
bool CIRenderer::supportHardwareShader() { return true; }
CIShader* CIRenderer::getMaterialShader(CIArray<String>) { return nullptr; }
CIShader* CIRenderer::getLightShader(CILightType, CIShadowType) { return nullptr; }
CIShadowmapObject* CIRenderer::getShadowmapObject(CIShadowmap*) { return nullptr; }
CIMeshStorage* CIRenderer::getMeshStorage() { return new CIDefaultMeshStorage(); }
void CIRenderer::init() {}
void CIRenderer::setClearColor(CIColor4f) {}
void CIRenderer::setClearDepth(float) {}
void CIRenderer::clearScreen() {}
void CIRenderer::clearDepth() {}
void CIRenderer::setViewport(int, int, int, int) {}

void CIRenderer::setMatrixMode(MatrixMode mode) {
    matrixMode = mode;
    if (mode == MatrixModeProjection)
        currentMatrix = &projection;
    else if (mode == MatrixModeModelview)
        currentMatrix = &modelview;
}

void CIRenderer::resetMatrix() {
    currentMatrix->setIdentity();
    updateModelviewProjectionMatrix();
}

void CIRenderer::multMatrix(CIMatrix4f matrix) {
    currentMatrix->multiply(matrix);
    updateModelviewProjectionMatrix();
}

void CIRenderer::loadMatrix(CIMatrix4f matrix) {
    *currentMatrix = matrix;
    updateModelviewProjectionMatrix();
}

void CIRenderer::pushMatrix() {
    if (stackDepth >= MatrixStackSize) return;
    matrixStack[stackDepth++] = *currentMatrix;
}

void CIRenderer::popMatrix() {
    if (stackDepth < 1) return;
    *currentMatrix = matrixStack[--stackDepth];
    updateModelviewProjectionMatrix();
}

void CIRenderer::translate(float x, float y, float z) {
    currentMatrix->translate(x, y, z, CIMatrix4<float>::SpaceLocal);
    updateModelviewProjectionMatrix();
}

void CIRenderer::rotate(float degrees, float x, float y, float z) {
    currentMatrix->rotate(degrees, x, y, z);
    updateModelviewProjectionMatrix();
}

void CIRenderer::scale(float x, float y, float z) {
    currentMatrix->scale(x, y, z);
    updateModelviewProjectionMatrix();
}

CIMatrix4f CIRenderer::getModelviewMatrix() { return modelview; }
CIMatrix4f CIRenderer::getProjectionMatrix() { return projection; }
CIMatrix4f CIRenderer::getModelviewProjectionMatrix() {
    return CIMatrix4f(getProjectionMatrix() * getModelviewMatrix());
}

void CIRenderer::setShader(CIShader*) {}
void CIRenderer::setScissorRect(CIRect) {}
CIRect CIRenderer::getScissorRect() { return CIRect(); }
void CIRenderer::enableBlending(Blending) {}
void CIRenderer::disableBlending() {}
void CIRenderer::enableScissorTest() {}
void CIRenderer::disableScissorTest() {}
void CIRenderer::enableDepthTest() {}
void CIRenderer::disableDepthTest() {}

void CIRenderer::enableState(States state) {
    if (state >= 0 && state < StateCount) states[state] = true;
}
void CIRenderer::disableState(States state) {
    if (state >= 0 && state < StateCount) states[state] = false;
}
bool CIRenderer::getState(States state) {
    return state >= 0 && state < StateCount && states[state];
}

void CIRenderer::setDepthFunc(CompareFunc) {}
void CIRenderer::setWriteDepth(bool) {}
void CIRenderer::setWriteColor(bool, bool, bool, bool) {}
void CIRenderer::setLineSize(float) {}
void CIRenderer::setPointSize(float) {}
void CIRenderer::setupLight(int, CILight*) {}
void CIRenderer::beginShadowMapping() {}
void CIRenderer::endShadowMapping() {}
void CIRenderer::readPixels(CIRect, CIColorChannels4f*) {}
// Lights and shadow maps come with the scene; until then there is nothing to render.
void CIRenderer::renderShadowmaps() {}
void CIRenderer::renderShadowmap(CILight*) {}

void CIRenderer::enableScissorTest(CIRect rect) {
    enableScissorTest();
    setScissorRect(rect);
}

String CIRenderer::getInformations() {
    return String("Renderer: ") + getName() + "\n" + getInformationString();
}

void CIRenderer::prepareRender() {
    currentRenderPass = RenderPassColor;
    prepareRenderRegion(CIBase::getViewportInfo()->getViewportRect());
}

void CIRenderer::render() {
    currentRenderPass = RenderPassColor;
    renderRegion(CIBase::getViewportInfo()->getViewportRect());
}

bool CIRenderer::raytrace(CIRay& ray) {
    CIRaytraceIterator it(&ray, triangleBuffer);
    for (it.findNextCollision(); it.found; it.findNextCollision())
        if (it.distance > 0.1f) return true;
    return false;
}

void CIRenderer::deleteTriangleBuffer() {
    delete triangleBuffer;
    triangleBuffer = nullptr;
}

}  // namespace core
