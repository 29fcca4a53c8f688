// CIBase: the small non-polymorphic base of engine objects (a name and a user-data
// pointer) and the process-wide render state; CIViewportInfo: viewport and cameras.
#pragma once

#include "ciMatrix4.h"
#include "ciRect.h"
#include "ciString.h"

namespace core {

class CIRenderer;
class CIShader;
class CIMaterial;
class CIMesh;
class CIPrimitive;
class UIBase;

// Corner arrangement of an orthographic camera.
typedef int CIOrthoOrigin;
enum {
    CIOrthoOriginTopLeft = 0,      // y grows downward
    CIOrthoOriginBottomLeft = 1,   // y grows upward
    CIOrthoOriginTopRight = 2,     // x mirrored
    CIOrthoOriginBottomRight = 3   // both mirrored
};

// Viewport size and projection state. The plain setters only store; the camera
// set-ups also drive the current renderer, which must exist.
class CIViewportInfo {
public:
    CIViewportInfo();

    int getWidth() const { return width; }
    void setWidth(int w) { width = w; }
    int getHeight() const { return height; }
    void setHeight(int h) { height = h; }
    void setSize(int w, int h) { width = w; height = h; }
    float getNearClippingPlane() const { return nearPlane; }
    void setNearClippingPlane(float n) { nearPlane = n; }
    float getFarClippingPlane() const { return farPlane; }
    void setFarClippingPlane(float f) { farPlane = f; }
    void setClippingPlane(float n, float f) { nearPlane = n; farPlane = f; }
    float getFieldOfView() const { return fieldOfView; }
    void setFieldOfView(float fov) { fieldOfView = fov; }
    bool isOrtho() const { return ortho; }
    void setOrtho(bool o) { ortho = o; }
    CIRect getViewportRect() const { return viewportRect; }

    // Stores the rectangle (corners) and hands it to the renderer's setViewport.
    void setViewportRect(CIRect rect);

    // Perspective projection from the stored size; the orthographic flag is kept.
    // A zero width or height gives aspect 1, never a NaN matrix.
    void setPerspectiveCam(float fieldOfView, float nearPlane, float farPlane);
    // x, y is the corner and w, h the size: viewport rectangle (x, y, x + w, y + h).
    void setPerspectiveCam(int x, int y, int w, int h, float fieldOfView, float nearPlane,
                           float farPlane);
    void setPerspectiveCam(UIBase* element, float fieldOfView, float nearPlane, float farPlane);
    // Orthographic projection over (x, y, x + w, y + h); an origin outside 0..3 keeps
    // the identity projection. A zero size is taken as 1 along that axis.
    void setOrthographicCam(int x, int y, int w, int h, float nearPlane, float farPlane,
                            CIOrthoOrigin origin);
    void setOrthographicCam(UIBase* element, float nearPlane, float farPlane, CIOrthoOrigin origin);

private:
    int width;
    int height;
    float nearPlane;
    float farPlane;
    float fieldOfView;
    bool ortho;
    CIRect viewportRect;
};

class CIBase {
public:
    CIBase();   // user data null, name "unnamed"

    void setName(const String& name);
    String getName() const;

    // Stored only: never dereferenced or freed by the engine (not owned).
    void setUserData(void* data);
    void* getUserData() const;
    bool hasUserData() const;

    // Process-wide render state (main thread only). None of the pointers is owned here.
    static CIRenderer* currentRenderer;   // set by the application
    static CIViewportInfo viewportInfo;
    static int drawNumber;
    static double currentFrame;
    static CIShader* currentShader;
    static CIMaterial* currentMaterial;
    static CIMesh* currentMesh;           // the mesh whose arrays are bound on the renderer
    static CIPrimitive* primitive;        // shared 2D drawer, made on first request, never freed

    static CIViewportInfo* getViewportInfo();
    static void clearScreen();
    static CIMatrix4f getModelviewMatrix();
    static CIMatrix4f getProjectionMatrix();
    static int getDrawNumber();
    static void incDrawNumber();
    static double getCurrentFrame();
    static void increaseCurrentFrame(double time);
    // Stores the shader (null allowed) and passes it to the renderer's setShader.
    static void bindShader(CIShader* shader);
    static CIShader* getCurrentShader();
    static void setCurrentMaterial(CIMaterial* material);
    static CIMaterial* getCurrentMaterial();
    static void setCurrentMesh(CIMesh* mesh);
    static CIMesh* getCurrentMesh();
    // The current mesh (if any) unbinds its arrays; the pointer becomes null.
    static void unbindCurrentMesh();
    // Made with the 2D primitive drawer.
    static CIPrimitive* getPrimitive();
    static void drawFullscreenQuad(float u, float v);

private:
    void* userData;
    String name;
};

}  // namespace core
