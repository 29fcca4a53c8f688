// CIRenderer: the abstract drawing interface every part of the engine draws through,
// with software matrix stacks, state flags and the factories of back-end objects.
#pragma once

#include "ciArray.h"
#include "ciBase.h"
#include "ciBitmap.h"
#include "ciColor.h"
#include "ciColorChannels.h"
#include "ciEvent.h"
#include "ciMatrix4.h"
#include "ciRect.h"
#include "ciString.h"

namespace core {

class CICamera;
class CIFramebuffer;
class CIFramebufferObject;
class CILight;
class CIMaterial;
class CIMesh;
class CIMeshStorage;
class CIRay;
class CIShader;
class CIShaderObject;
class CIShadowmap;
class CIShadowmapObject;
class CITexture;
class CITextureObject;
class CIVertexbuffer;
class CIVertexbufferObject;
class MTVarying;

// Light and shadow kinds asked of the light shaders (values come with the lights).
typedef int CILightType;
typedef int CIShadowType;

// One triangle of the software triangle buffer.
struct CITriangleBufferRecord {
    MTVarying* varying;     // owned by the buffer (made per triangle by its material)
    float vertex[3][3];     // camera-space corners, last first (vertex 0 is corner 2)
    CIMaterial* material;   // not owned
};

// Triangles of the scene as shaded by their materials, for ray casting. Deleting
// the buffer deletes each record's varying.
class CITriangleBuffer {
public:
    explicit CITriangleBuffer(int count);   // `count` zero-filled records
    ~CITriangleBuffer();
    CITriangleBuffer(const CITriangleBuffer&) = delete;
    CITriangleBuffer& operator=(const CITriangleBuffer&) = delete;

    CITriangleBufferRecord* triangles;   // owned
    int count;
};

// Walks a triangle buffer for the hits of one ray. A record is tested as the
// triangle (vertex 2, vertex 1, vertex 0), i.e. its corners in their own order;
// with cull only its front face (counter-clockwise as the ray sees it) is hit.
class CIRaytraceIterator {
public:
    CIRaytraceIterator(CIRay* ray, CITriangleBuffer* buffer, bool cull = true);
    // From `next` on, the first record the ray hits; found tells.
    void findNextCollision();

    CIRay* ray;                          // not owned
    CITriangleBufferRecord* record;      // the record being tested
    CITriangleBufferRecord* triangles;   // the buffer's array, not owned
    CITriangleBufferRecord* current;
    int count;
    int next;
    float distance;
    float weights[3];   // weights[k]: of the record's vertex k
    bool found;
    bool cull;
};

class CIRenderer : public CIBase {
public:
    enum MatrixMode : int { MatrixModeProjection = 0, MatrixModeModelview = 1 };
    enum RenderPass : int { RenderPassColor = 0, RenderPassShadowmap = 1, RenderPassDepth = 2 };
    enum States : int {
        StateLineSmooth = 0,
        StatePointSmooth = 1,
        StateTexture1D = 2,
        StateTexture2D = 3,
        StateTexture3D = 4
    };
    enum CompareFunc : int {
        CompareNever = 0,
        CompareLess = 1,
        CompareEqual = 2,
        CompareLessEqual = 3,
        CompareGreater = 4,
        CompareNotEqual = 5,
        CompareGreaterEqual = 6,
        CompareAlways = 7
    };
    enum Blending : int { BlendingAdditive = 0, BlendingAlpha = 1 };
    // What a mask pixel that passes the test becomes.
    enum MaskMode : int { MaskReplace = 0, MaskZero = 1, MaskIncrement = 2, MaskDecrement = 3, MaskInvert = 4 };

    static constexpr int MatrixStackSize = 128;
    static constexpr int StateCount = 5;

    CIRenderer();
    // Virtual: renderers are deleted through this base.
    virtual ~CIRenderer();
    CIRenderer(const CIRenderer&) = delete;
    CIRenderer& operator=(const CIRenderer&) = delete;

    virtual String getInformationString();
    virtual void renderRegion(CIRect region) = 0;
    virtual void prepareRenderRegion(CIRect region);
    virtual void updateModelviewProjectionMatrix();   // after every software matrix change
    virtual CIFramebuffer* getFramebuffer();
    virtual void enableMask(CompareFunc func, int reference);
    virtual void disableMask();
    virtual bool beginMask();
    virtual void endMask();
    virtual void clearMask();
    virtual void setMaskMode(MaskMode mode, CompareFunc func, int reference);
    virtual int getMaskValue(int x, int y);
    virtual bool supportHardwareShader();
    virtual CIShader* getMaterialShader(CIArray<String> passNames);
    virtual CIShader* getLightShader(CILightType light, CIShadowType shadow);
    // The factories return new objects that the asking resource owns and deletes.
    virtual CITextureObject* getTextureObject(CITexture* texture) = 0;
    virtual CIVertexbufferObject* getVertexbufferObject(CIVertexbuffer* buffer) = 0;
    virtual CIFramebufferObject* getFramebufferObject(CIFramebuffer* framebuffer) = 0;
    virtual CIShaderObject* getShaderObject() = 0;
    virtual CIShadowmapObject* getShadowmapObject(CIShadowmap* shadowmap);
    virtual CIMeshStorage* getMeshStorage();   // a new CIDefaultMeshStorage each call
    virtual void drawMesh(CIMesh* mesh, int start, int count) = 0;
    virtual void init();
    virtual void setClearColor(CIColor4f color);
    virtual void setClearDepth(float depth);
    virtual void clearScreen();
    virtual void clearDepth();
    virtual void setViewport(int x1, int y1, int x2, int y2);   // two corners
    virtual void setMatrixMode(MatrixMode mode);
    virtual void resetMatrix();
    virtual void multMatrix(CIMatrix4f matrix);
    virtual void loadMatrix(CIMatrix4f matrix);
    virtual void pushMatrix();
    virtual void popMatrix();
    virtual void translate(float x, float y, float z);
    virtual void rotate(float degrees, float x, float y, float z);
    virtual void scale(float x, float y, float z);
    virtual CIMatrix4f getModelviewMatrix();
    virtual CIMatrix4f getProjectionMatrix();
    virtual CIMatrix4f getModelviewProjectionMatrix();
    virtual void setShader(CIShader* shader);
    virtual void setScissorRect(CIRect rect);
    virtual CIRect getScissorRect();
    virtual void enableBlending(Blending blending);
    virtual void disableBlending();
    virtual void enableScissorTest();
    virtual void disableScissorTest();
    virtual void enableDepthTest();
    virtual void disableDepthTest();
    virtual void enableState(States state);
    virtual void disableState(States state);
    virtual bool getState(States state);
    virtual void setDepthFunc(CompareFunc func);
    virtual void setWriteDepth(bool write);
    virtual void setWriteColor(bool r, bool g, bool b, bool a);
    virtual void setLineSize(float size);
    virtual void setPointSize(float size);
    virtual void setupLight(int index, CILight* light);
    virtual void beginShadowMapping();
    virtual void endShadowMapping();
    virtual void readPixels(CIRect rect, CIColorChannels4f* destination);
    virtual void renderShadowmaps();
    virtual void renderShadowmap(CILight* light);
    virtual int getType() = 0;

    MatrixMode getMatrixMode() const { return matrixMode; }
    static CITriangleBuffer* getTriangleBuffer() { return triangleBuffer; }
    static RenderPass getRenderPass() { return currentRenderPass; }
    static void setRenderPass(RenderPass pass) { currentRenderPass = pass; }
    // Materials are not bound in the shadow-map and depth passes.
    static bool ignoreMaterials() { return currentRenderPass != RenderPassColor; }

    void enableScissorTest(CIRect rect);
    // "Renderer: " + name + "\n" + getInformationString()
    String getInformations();
    void prepareRender();
    void render();

    // Software shading over the scene's triangles: every poly object with a mesh and
    // a material, shaded by the material's vertex stage for the camera (the scene
    // camera when null) and kept in that camera's space, where the lights shade.
    // createTriangleBuffer frees the previous buffer, makes the camera the scene
    // camera and stores the new buffer; getNewTriangleBuffer's result is the caller's.
    CITriangleBuffer* createTriangleBuffer(CICamera* camera, int width, int height);
    CITriangleBuffer* getNewTriangleBuffer(CICamera* camera, int width, int height);
    // Frees the stored buffer and its records; the pointer becomes null.
    void deleteTriangleBuffer();
    // True at the first front-face hit farther than 0.1 in the stored buffer.
    bool raytrace(CIRay& ray);
    // The nearest front-face hit shaded by its material; black and false without a
    // hit or without a buffer.
    bool raytrace(CIColor4f& color, CIRay& ray);
    // True when a triangle of either face lies on the ray strictly between the
    // distances nearest and farthest (in units of the direction's length): the
    // shadow test. False without a buffer.
    static bool raytraceSegment(const CIRay& ray, float nearest, float farthest);

    static RenderPass currentRenderPass;
    static CITriangleBuffer* triangleBuffer;   // owned; made by createTriangleBuffer

    // Declared with the renderer for its bitmap hand-overs; nothing raises them yet.
    CIEventBase<CIBitmapEventParameters> onBitmapCreated;
    CIEventBase<CIBitmapEventParameters> onBitmapDestroyed;

protected:
    MatrixMode matrixMode;
    CIMatrix4f modelview;
    CIMatrix4f projection;
    CIMatrix4f matrixStack[MatrixStackSize];
    int stackDepth;
    CIMatrix4f* currentMatrix;   // points at modelview or projection
    bool states[StateCount];
};

}  // namespace core
