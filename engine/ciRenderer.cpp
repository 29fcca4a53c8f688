// CIRenderer: neutral defaults, software matrices and state flags.
#include "ciRenderer.h"

#include <cstring>

#include "ciCamera.h"
#include "ciIntersectionTest.h"
#include "ciLight.h"
#include "ciMatrix3.h"
#include "ciMeshStorage.h"
#include "ciPolyObject.h"
#include "ciSceneManager.h"
#include "ciShadowmap.h"
#include "ciTransform.h"
#include "mtMaterial.h"

namespace core {

// Supplies the renderer's neutral defaults, a software matrix stack and a ray tracer over scene
// triangles. createTriangleBuffer walks the scene's poly objects, shades their vertices and stores
// each triangle's corners in the camera's space; the raytrace methods then go through these
// records with CIRaytraceIterator. Rays must therefore be in the same camera space as the buffer.
// The buffer and render pass are static and shared by all renderers, and the buffer has to be
// rebuilt when the scene or camera changes.
CIRenderer::RenderPass CIRenderer::currentRenderPass = CIRenderer::RenderPassColor;
CITriangleBuffer* CIRenderer::triangleBuffer = nullptr;

CITriangleBuffer::CITriangleBuffer(int n) : triangles(nullptr), count(n > 0 ? n : 0) {
    // At least one record is allocated, so the pointer is valid for an empty scene too, while
    // count stays 0.
    triangles = new CITriangleBufferRecord[count > 0 ? count : 1];
    // Zeroed records have a null varying, so the destructor can delete every entry, including
    // those that were never filled.
    std::memset(triangles, 0, sizeof(CITriangleBufferRecord) * (count > 0 ? count : 1));
}

CITriangleBuffer::~CITriangleBuffer() {
    // A record owns its varying but not its material.
    for (int i = 0; i < count; ++i) delete triangles[i].varying;
    delete[] triangles;
}

CIRaytraceIterator::CIRaytraceIterator(CIRay* ray, CITriangleBuffer* buffer, bool cull)
    : ray(ray), record(nullptr), triangles(buffer ? buffer->triangles : nullptr),
      current(nullptr), count(buffer ? buffer->count : 0), next(0), distance(0),
      weights{0, 0, 0}, found(false), cull(cull) {}

// Returns one hit per call, in buffer order and not by distance, so a search for the nearest must
// run until found is false. After the last hit, record still names the last triangle tested: found
// has to be checked first.
void CIRaytraceIterator::findNextCollision() {
    found = false;
    if (!ray || !triangles) return;
    while (next < count) {
        current = &triangles[next++];
        record = current;
        const float (*v)[3] = current->vertex;
        // The corners are stored in reverse; reading them backwards restores the mesh's winding,
        // on which culling depends.
        const CIVertex<float> a(v[2][0], v[2][1], v[2][2]);
        const CIVertex<float> b(v[1][0], v[1][1], v[1][2]);
        const CIVertex<float> c(v[0][0], v[0][1], v[0][2]);
        CIIntersectionTest::CIRayTriangleIntersection hit;
        if (!CIIntersectionTest::rayTriangle(a, b, c, *ray, cull, &hit)) continue;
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
// Each call makes a new storage and leaves it to the caller.
CIMeshStorage* CIRenderer::getMeshStorage() { return new CIDefaultMeshStorage(); }
void CIRenderer::init() {}
void CIRenderer::setClearColor(CIColor4f) {}
void CIRenderer::setClearDepth(float) {}
void CIRenderer::clearScreen() {}
void CIRenderer::clearDepth() {}
void CIRenderer::setViewport(int, int, int, int) {}

void CIRenderer::setMatrixMode(MatrixMode mode) {
    // A mode other than these two is recorded, but the matrix calls go on changing the matrix
    // chosen before.
    matrixMode = mode;
    if (mode == MatrixModeProjection)
        currentMatrix = &projection;
    else if (mode == MatrixModeModelview)
        currentMatrix = &modelview;
}

void CIRenderer::resetMatrix() {
    currentMatrix->setIdentity();
    // Each change of a matrix ends with this call, which gives a renderer that overrides it the
    // chance to refresh what it derives from the matrices.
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
    // A push on a full stack is dropped, and its pop would then take an older entry, so nesting
    // has to stay within MatrixStackSize.
    if (stackDepth >= MatrixStackSize) return;
    matrixStack[stackDepth++] = *currentMatrix;
}

void CIRenderer::popMatrix() {
    // Both matrix modes share one stack, and a pop writes to whichever matrix is current: the mode
    // must be the same as at the push. An empty stack leaves the matrix alone.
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
    // The modelview matrix stands on the right, so it acts on a vertex first.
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
    // The range check keeps an unknown state from writing outside the array; getState answers
    // false for one.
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
void CIRenderer::renderShadowmaps() {
    for (int i = 0; i < CILight::lights.count(); ++i) renderShadowmap(CILight::lights[i]);
}

void CIRenderer::renderShadowmap(CILight* light) {
    if (!light || light->getShadowType() != CILight::ShadowMap || !light->hasShadowmap()) return;
    // The shadow map is prepared before it is fetched and drawn into.
    light->prepareShadowmap();
    CIShadowmap* map = light->getShadowmap();
    map->beginUpdate();
    CISceneManager::drawAll(RenderPassShadowmap);
    map->endUpdate();
}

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

// Asks only whether something lies on the ray, so it stops at the first hit beyond 0.1 instead of
// seeking the nearest. A hit at 0.05 is passed over, one at 3 answers true.
bool CIRenderer::raytrace(CIRay& ray) {
    CIRaytraceIterator it(&ray, triangleBuffer);
    for (it.findNextCollision(); it.found; it.findNextCollision())
        if (it.distance > 0.1f) return true;
    return false;
}

bool CIRenderer::raytrace(CIColor4f& color, CIRay& ray) {
    CIRaytraceIterator it(&ray, triangleBuffer);
    CITriangleBufferRecord* best = nullptr;
    float bestDistance = 0, w[3] = {0, 0, 0};
    for (it.findNextCollision(); it.found; it.findNextCollision()) {
        // Hits arrive unsorted, so all are compared; of equal distances the first stays.
        if (best && !(it.distance < bestDistance)) continue;
        best = it.record;
        bestDistance = it.distance;
        for (int k = 0; k < 3; ++k) w[k] = it.weights[k];
    }
    // The colour is defined even when the result is false, which also happens when the nearest
    // triangle lacks a material or varying.
    color = CIColor4f::black;
    if (!best || !best->material || !best->varying) return false;
    // Record vertex k is corner 2 - k.
    MTVarying* at = best->varying->getInterpolated(CIVertex<float>(w[2], w[1], w[0]));
    best->material->shadePixel(color, at);
    // The interpolated varying is made for this one pixel and belongs to this method.
    delete at;
    return true;
}

bool CIRenderer::raytraceSegment(const CIRay& ray, float nearest, float farthest) {
    // The iterator takes a pointer to a non-const ray, so it works on a copy. Culling is off:
    // triangles count from either side. Both limits are exclusive: with 1 and 5, a hit at exactly
    // 5 does not count.
    CIRay r(ray);
    CIRaytraceIterator it(&r, triangleBuffer, false);
    for (it.findNextCollision(); it.found; it.findNextCollision())
        if (it.distance > nearest && it.distance < farthest) return true;
    return false;
}

namespace {

// The inverse transpose of the matrix's upper 3x3; the plain 3x3 when singular.
CIMatrix3<float> normalMatrixOf(const CIMatrix4f& m) {
    // Only the linear part is taken: normals are directions and must not be shifted by the
    // translation.
    CIMatrix3<float> n(m.m[0], m.m[1], m.m[2], m.m[4], m.m[5], m.m[6], m.m[8], m.m[9], m.m[10]);
    if (n.invert()) n.transpose();
    return n;
}

// Both passes of getNewTriangleBuffer use this test, so the number counted and the number filled
// agree.
bool shadedInBuffer(CIPolyObject* o) { return o && o->hasMesh() && o->hasMaterial(); }

}  // namespace

// Counts the triangles first, then fills a buffer of that size. The caller owns the result.
// Without a camera the scene's current one is used, and default matrices if there is none.
CITriangleBuffer* CIRenderer::getNewTriangleBuffer(CICamera* camera, int width, int height) {
    if (!camera) camera = CISceneManager::getCamera();
    int total = 0;
    for (CIScenePolyObjectIterator it(CIVertex<float>(0, 0, 0)); !it.isDone(); it.next())
        if (shadedInBuffer(it.getObject())) total += it.getObject()->getMeshLength() / 3;
    CITriangleBuffer* buffer = new CITriangleBuffer(total);
    CIMatrix4f projection = camera ? camera->getProjectionMatrix(width, height) : CIMatrix4f();
    const CIMatrix4f view = camera ? camera->getMatrix() : CIMatrix4f();
    int filled = 0;
    for (CIScenePolyObjectIterator it(CIVertex<float>(0, 0, 0)); !it.isDone(); it.next()) {
        CIPolyObject* o = it.getObject();
        if (!shadedInBuffer(o)) continue;
        CIMaterial* material = o->getMaterial();
        CIMatrix4f modelview = o->hasTransform() ? CIMatrix4f(view * o->getTransform()->getWorldMatrix()) : view;
        CIMatrix4f mvp(projection * modelview);
        CIMatrix3<float> normalMatrix = normalMatrixOf(modelview);
        // Whole triangles only: a range of 10 vertices gives 3, and the last vertex is ignored.
        const int n = o->getMeshLength() / 3;
        o->triangleIterator();
        // The second condition keeps the fill inside the buffer whatever the second walk finds.
        for (int t = 0; t < n && filled < total; ++t, o->nextTriangle()) {
            CITriangle tri = o->getCurrentTriangle();
            CITriangleBufferRecord& rec = buffer->triangles[filled++];
            rec.material = material;
            // One varying for each triangle: the buffer deletes it with the record, so it must not
            // be shared between records.
            rec.varying = material->getShaderVarying();
            for (int k = 0; k < 3; ++k) {
                // A copy is moved to camera space, because shadeVertex below gets the
                // untransformed position together with the matrices.
                CIVertex<float> corner = tri.position[k].xyz();
                modelview.transformAffine(corner);
                CIVertexInfo info;
                info.index = k;
                // These pointers lead to locals of this loop, so a material may use them only
                // during the shadeVertex call.
                info.position = &tri.position[k];
                info.normal = &tri.normal[k];
                info.tangent = &tri.tangent[k];
                info.uv = &tri.uv[k];
                info.modelview = &modelview;
                info.projection = &projection;
                info.modelviewProjection = &mvp;
                info.normalMatrix = &normalMatrix;
                material->shadeVertex(info, rec.varying);
                // Corner 0 goes to slot 2 and corner 2 to slot 0, the reversal that
                // findNextCollision undoes. The varying keeps the original order through
                // info.index.
                float* v = rec.vertex[2 - k];
                v[0] = corner.x;
                v[1] = corner.y;
                v[2] = corner.z;
            }
        }
    }
    return buffer;
}

CITriangleBuffer* CIRenderer::createTriangleBuffer(CICamera* camera, int width, int height) {
    // The old buffer goes first, so pointers from an earlier call end here. The new one stays
    // owned by the renderer, though it is returned.
    deleteTriangleBuffer();
    // A given camera also becomes the scene's current camera and remains so afterwards.
    if (camera) CISceneManager::setCamera(camera);
    triangleBuffer = getNewTriangleBuffer(camera, width, height);
    return triangleBuffer;
}

void CIRenderer::deleteTriangleBuffer() {
    delete triangleBuffer;
    // Cleared so that a repeated call does nothing and later rays simply find no triangles.
    triangleBuffer = nullptr;
}

}  // namespace core
