// CIBase: name, user data and the process-wide render state; CIViewportInfo cameras.
#include "ciBase.h"

#include "ciMesh.h"
#include "ciRenderer.h"
#include "uiBase.h"

namespace core {

// The calls that clear the screen, fetch matrices, bind shaders or set cameras use this pointer
// without a null check, so a renderer must be in place before them.
CIRenderer* CIBase::currentRenderer = nullptr;
CIViewportInfo CIBase::viewportInfo;
int CIBase::drawNumber = 0;
double CIBase::currentFrame = 0;
CIShader* CIBase::currentShader = nullptr;
CIMaterial* CIBase::currentMaterial = nullptr;
CIMesh* CIBase::currentMesh = nullptr;
CIPrimitive* CIBase::primitive = nullptr;

CIBase::CIBase() : userData(nullptr), name("unnamed") {}

void CIBase::setName(const String& name) { this->name = name; }
String CIBase::getName() const { return name; }

void CIBase::setUserData(void* data) { userData = data; }
void* CIBase::getUserData() const { return userData; }
bool CIBase::hasUserData() const { return userData != nullptr; }

CIViewportInfo* CIBase::getViewportInfo() { return &viewportInfo; }
void CIBase::clearScreen() { currentRenderer->clearScreen(); }
CIMatrix4f CIBase::getModelviewMatrix() { return currentRenderer->getModelviewMatrix(); }
CIMatrix4f CIBase::getProjectionMatrix() { return currentRenderer->getProjectionMatrix(); }
int CIBase::getDrawNumber() { return drawNumber; }
void CIBase::incDrawNumber() { ++drawNumber; }
double CIBase::getCurrentFrame() { return currentFrame; }
void CIBase::increaseCurrentFrame(double time) { currentFrame += time; }

// A null shader is recorded and passed to the renderer like any other.
void CIBase::bindShader(CIShader* shader) {
    currentShader = shader;
    currentRenderer->setShader(shader);
}
CIShader* CIBase::getCurrentShader() { return currentShader; }
// Only records the pointer, unlike bindShader, which also tells the renderer.
void CIBase::setCurrentMaterial(CIMaterial* material) { currentMaterial = material; }
CIMaterial* CIBase::getCurrentMaterial() { return currentMaterial; }
void CIBase::setCurrentMesh(CIMesh* mesh) { currentMesh = mesh; }
CIMesh* CIBase::getCurrentMesh() { return currentMesh; }

void CIBase::unbindCurrentMesh() {
    CIMesh* mesh = currentMesh;
    // Cleared before unbind() runs, so code reached from there sees no current mesh, and a nested
    // call to this method does nothing.
    currentMesh = nullptr;
    if (mesh) mesh->unbind();
}

// --- CIViewportInfo ---

CIViewportInfo::CIViewportInfo()
    : width(0), height(0), nearPlane(0.1f), farPlane(100.0f), fieldOfView(45.0f), ortho(false) {}

void CIViewportInfo::setViewportRect(CIRect rect) {
    viewportRect = rect;
    // The renderer receives the four edges, not a width and height.
    CIBase::currentRenderer->setViewport(rect.left, rect.top, rect.right, rect.bottom);
}

// Takes the aspect ratio from the stored width and height, so those must be set first; the
// overload with a rectangle does that.
void CIViewportInfo::setPerspectiveCam(float fov, float n, float f) {
    nearPlane = n;
    farPlane = f;
    fieldOfView = fov;
    CIRenderer* r = CIBase::currentRenderer;
    // The projection is reset before the new matrix is bound, so nothing of the former camera
    // carries over. The method ends in modelview mode with that matrix reset too, which discards
    // any transform set before the call.
    r->setMatrixMode(CIRenderer::MatrixModeProjection);
    r->resetMatrix();
    // A minimised window reports a zero size: keep the matrix finite.
    const float aspect = (width > 0 && height > 0) ? (float)width / (float)height : 1.0f;
    // 1920 x 1080 gives an aspect of about 1.78, a height of 0 gives 1.
    CIMatrix4f::perspectiveMatrix(fov, aspect, n, f).bind();
    r->setMatrixMode(CIRenderer::MatrixModeModelview);
    r->resetMatrix();
}

void CIViewportInfo::setPerspectiveCam(int x, int y, int w, int h, float fov, float n, float f) {
    ortho = false;
    // Stored before the inner overload is called, because that one reads them for the aspect
    // ratio.
    width = w;
    height = h;
    // The rectangle is made of edges: x 10 with w 200 has its right edge at 210.
    setViewportRect(CIRect(x, y, x + w, y + h));
    setPerspectiveCam(fov, n, f);
}

void CIViewportInfo::setOrthographicCam(int x, int y, int w, int h, float n, float f,
                                        CIOrthoOrigin origin) {
    ortho = true;
    width = w;
    height = h;
    nearPlane = n;
    farPlane = f;
    setViewportRect(CIRect(x, y, x + w, y + h));
    CIRenderer* r = CIBase::currentRenderer;
    r->setMatrixMode(CIRenderer::MatrixModeProjection);
    r->resetMatrix();
    // The matrix divides by the extents: a zero size counts as one pixel.
    const int x2 = x + (w != 0 ? w : 1);
    // With y 5 and h 0 the lower edge becomes 6. Only the matrix gets this substitute; the stored
    // height and the viewport keep the zero.
    const int y2 = y + (h != 0 ? h : 1);
    // Equal planes would make the depth range zero, so the matrix uses n + 1 while farPlane keeps
    // the value passed in.
    const float d = (f != n) ? f : n + 1.0f;
    // The named corner decides which edges change places: bottom left swaps y and y2, top right
    // swaps x and x2, bottom right swaps both.
    switch (origin) {
        case CIOrthoOriginTopLeft: CIMatrix4f::orthographicMatrix(x, y, x2, y2, n, d).bind(); break;
        case CIOrthoOriginBottomLeft: CIMatrix4f::orthographicMatrix(x, y2, x2, y, n, d).bind(); break;
        case CIOrthoOriginTopRight: CIMatrix4f::orthographicMatrix(x2, y, x, y2, n, d).bind(); break;
        case CIOrthoOriginBottomRight: CIMatrix4f::orthographicMatrix(x2, y2, x, y, n, d).bind(); break;
        // An unlisted origin binds nothing, so the projection stays as resetMatrix left it.
        default: break;
    }
    r->setMatrixMode(CIRenderer::MatrixModeModelview);
    r->resetMatrix();
}

// An element's camera: its position in its parent and its size.
void CIViewportInfo::setPerspectiveCam(UIBase* element, float fov, float n, float f) {
    // A null element leaves the current camera and viewport untouched.
    if (!element) return;
    setPerspectiveCam(element->getLeft(), element->getTop(), element->getWidth(), element->getHeight(), fov, n, f);
}

void CIViewportInfo::setOrthographicCam(UIBase* element, float n, float f, CIOrthoOrigin origin) {
    if (!element) return;
    setOrthographicCam(element->getLeft(), element->getTop(), element->getWidth(), element->getHeight(), n, f, origin);
}

}  // namespace core
