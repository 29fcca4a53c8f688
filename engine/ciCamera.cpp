// CICamera: view and projection matrices, binding and rendering.
#include "ciCamera.h"

#include "ciPostFilter.h"
#include "ciRenderer.h"
#include "ciSceneManager.h"
#include "ciTransform.h"

namespace core {

CIArray<CICamera*> CICamera::cameras;
CICamera* CICamera::currentCamera = nullptr;

// A zero width or height means "use the current viewport"; effectiveSize resolves that at each
// use, so the camera follows later viewport changes.
CICamera::CICamera(CITransform* t, Mode m)
    : CIObject(t), mode(m), width(0), height(0), nearPlane(0.1f), farPlane(500.0f), angle(45.0f),
      postFilter(nullptr), preDraw(nullptr) {
    cameras.append(this);
}

// Takes the camera out of the list and clears the current and scene camera if they are this one,
// so no later lookup there reaches a deleted object.
CICamera::~CICamera() {
    cameras.removeItem(this);
    if (currentCamera == this) currentCamera = nullptr;
    if (CISceneManager::getCamera() == this) CISceneManager::setCamera(nullptr);
}

void CICamera::setAngle(float degrees) { angle = degrees; }
void CICamera::setNearClippingPlane(float n) { nearPlane = n; }
void CICamera::setFarClippingPlane(float f) { farPlane = f; }
void CICamera::setFocalLength(float) { setAngle(45.0f); }

CIMatrix4f CICamera::getMatrix() {
    return transform ? CIMatrix4f(transform->getInvertedWorldMatrix()) : CIMatrix4f();
}

// Replaces the pair as a whole unless both are positive: 640 by 0 under an 800 by 600 viewport
// becomes 800 by 600, not 640 by 600.
void CICamera::effectiveSize(int& w, int& h) const {
    if (w > 0 && h > 0) return;
    const CIViewportInfo* info = CIBase::getViewportInfo();
    w = info->getWidth();
    h = info->getHeight();
}

CIMatrix4f CICamera::getProjectionMatrix(int w, int h) {
    effectiveSize(w, h);
    if (mode == Orthographic) {
        // An empty size spans one unit, like the viewport's orthographic camera.
        return CIMatrix4f::orthographicMatrix(0, 0, w > 0 ? w : 1, h > 0 ? h : 1, nearPlane, farPlane);
    }
    // The casts keep the fraction: 800 by 600 gives 1.33, where integer division would give 1. An
    // empty size falls back to 1 and avoids dividing by zero.
    const float aspect = (w > 0 && h > 0) ? (float)w / (float)h : 1.0f;
    return CIMatrix4f::perspectiveMatrix(angle, aspect, nearPlane, farPlane);
}

CIMatrix4f CICamera::getProjectionMatrix() { return getProjectionMatrix(width, height); }

CIRect CICamera::getViewport() {
    int w = width, h = height;
    effectiveSize(w, h);
    return CIRect(0, 0, w, h);
}

CIVertex<float> CICamera::getViewVector() {
    // The rows of the view matrix are the camera's axes in world space, here the third, negated
    // because the camera looks down its negative z axis. The result is not normalised, so scale in
    // the matrix shows in its length.
    const CIMatrix4f m = getMatrix();
    return CIVertex<float>(-m.m[2], -m.m[6], -m.m[10]);
}

CIVertex<float> CICamera::getUpVector() {
    const CIMatrix4f m = getMatrix();
    return CIVertex<float>(m.m[1], m.m[5], m.m[9]);
}

CIVertex<float> CICamera::getRightVector() {
    const CIMatrix4f m = getMatrix();
    return CIVertex<float>(m.m[0], m.m[4], m.m[8]);
}

CICamera* CICamera::getCamera(const String& name) {
    for (CICamera* c : cameras)
        if (c->getName().compare(name)) return c;
    return nullptr;
}

void CICamera::bind() {
    currentCamera = this;
    CIViewportInfo* info = CIBase::getViewportInfo();
    if (mode == Orthographic) {
        int w = width, h = height;
        effectiveSize(w, h);
        info->setOrthographicCam(0, 0, w, h, nearPlane, farPlane, CIOrthoOriginTopLeft);
    } else {
        info->setPerspectiveCam(angle, nearPlane, farPlane);
    }
    // Without a transform no view matrix is bound here, so the one bound before stays in force.
    if (transform) CIMatrix4f(transform->getInvertedWorldMatrix()).bind();
}

void CICamera::render() {
    CIRenderer* r = CIBase::currentRenderer;
    if (!r) return;
    // Binding comes first so that preparation and drawing both run under this camera; without a
    // renderer the current camera is left unchanged.
    bind();
    r->prepareRender();
    if (postFilter) CIPostFilter::beginDraw();
    r->render();
    if (postFilter) {
        CIPostFilter::endDraw();
        postFilter->draw();
    }
}

}  // namespace core
