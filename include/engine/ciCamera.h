// CICamera: a scene object that turns its transform into a view matrix, sets the
// projection on the viewport information and renders the scene through the current
// renderer. Every camera joins CICamera::cameras when made and leaves it when
// destroyed. The post filter and the pre-draw object are not owned.
#pragma once

#include "ciArray.h"
#include "ciMatrix4.h"
#include "ciRect.h"
#include "ciSceneObject.h"
#include "ciString.h"
#include "ciVertex.h"

namespace core {

class CIPostFilter;

// Something run before the colour pass of a camera's frame.
class CICameraPreDraw {
public:
    virtual ~CICameraPreDraw() {}
    virtual void preDraw() = 0;
};

class CICamera : public CIObject {
public:
    enum Mode : int { Perspective = 0, Orthographic = 1 };

    explicit CICamera(CITransform* transform = nullptr, Mode mode = Perspective);
    ~CICamera() override;

    virtual void setAngle(float degrees);
    virtual void setNearClippingPlane(float n);
    virtual void setFarClippingPlane(float f);
    // The transform's inverted world matrix; the identity without a transform.
    virtual CIMatrix4f getMatrix();
    // For the stored size (see getProjectionMatrix(int, int)).
    virtual CIMatrix4f getProjectionMatrix();
    // Orthographic over (0, 0, w, h) or perspective with aspect w / h. A size that
    // is not positive falls back to the viewport's; aspect 1 when that is empty too.
    virtual CIMatrix4f getProjectionMatrix(int w, int h);
    // (0, 0, width, height) of the size in use.
    virtual CIRect getViewport();
    // Makes this camera current and sets its projection and view on the renderer.
    virtual void bind();
    // bind, prepare, draw (through the post filter when there is one).
    virtual void render();

    void setMode(Mode m) { mode = m; }
    Mode getMode() const { return mode; }
    bool isPerspective() const { return mode == Perspective; }
    bool isOrthogonal() const { return mode == Orthographic; }
    // Any focal length gives the default 45 degrees.
    void setFocalLength(float length);
    float getAngle() const { return angle; }
    float getNearClippingPlane() const { return nearPlane; }
    float getFarClippingPlane() const { return farPlane; }
    void setViewportSize(int w, int h) { width = w; height = h; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    void setPostFilter(CIPostFilter* f) { postFilter = f; }
    CIPostFilter* getPostFilter() const { return postFilter; }
    void setPreDraw(CICameraPreDraw* p) { preDraw = p; }
    CICameraPreDraw* getPreDraw() const { return preDraw; }

    // World-space directions of the view: the negated third row of the view matrix,
    // its second row and its first row.
    CIVertex<float> getViewVector();
    CIVertex<float> getUpVector();
    CIVertex<float> getRightVector();

    static int numCameras() { return cameras.count(); }
    static CICamera* getCamera(int i) { return cameras[i]; }   // i must be valid
    // First camera with that object name; null when none.
    static CICamera* getCamera(const String& name);
    // Appends (a constructed camera is listed already).
    static void addCamera(CICamera* camera) { cameras.append(camera); }

    static CIArray<CICamera*> cameras;
    static CICamera* currentCamera;   // the camera bound last

protected:
    // The size in use: the own one, else the viewport's.
    void effectiveSize(int& w, int& h) const;

    Mode mode;
    int width;
    int height;
    float nearPlane;
    float farPlane;
    float angle;                 // vertical field of view, degrees
    CIPostFilter* postFilter;    // not owned
    CICameraPreDraw* preDraw;    // not owned
};

}  // namespace core
