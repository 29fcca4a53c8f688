// CIOpenGLRenderer: the renderer interface on compatibility-profile OpenGL (driver
// matrix stacks, stencil masks, vertex arrays, GLSL programs, framebuffer objects).
#pragma once

#include "ciColor.h"
#include "ciRenderer.h"
#include "ciVertex.h"

namespace core {

// What a fixed-function light is set up from.
struct CIOpenGLLight {
    enum Kind : int { Point = 0, Spot = 1, Directional = 2, Omni = 3 };
    CIColor4f color = CIColor4f(1, 1, 1, 1);
    CIVertex<float> position = CIVertex<float>(0, 0, 0);
    CIVertex<float> direction = CIVertex<float>(0, 0, -1);
    float intensity = 1;   // linear attenuation is 1 / intensity
    int kind = Point;
    float exponent = 0;    // spot exponent 0..1 (times 128 on the driver)
    float cone = 45;       // spot cut-off in degrees, 0..90
};

class CIOpenGLRenderer : public CIRenderer {
public:
    CIOpenGLRenderer();
    ~CIOpenGLRenderer() override;

    String getInformationString() override;
    void enableMask(CompareFunc func, int reference) override;
    void disableMask() override;
    bool beginMask() override;
    void endMask() override;
    void clearMask() override;
    void setMaskMode(MaskMode mode, CompareFunc func, int reference) override;
    int getMaskValue(int x, int y) override;
    CITextureObject* getTextureObject(CITexture* texture) override;
    CIVertexbufferObject* getVertexbufferObject(CIVertexbuffer* buffer) override;
    CIFramebufferObject* getFramebufferObject(CIFramebuffer* framebuffer) override;
    CIShaderObject* getShaderObject() override;
    void drawMesh(CIMesh* mesh, int start, int count) override;
    void init() override;
    void setClearColor(CIColor4f color) override;
    void setClearDepth(float depth) override;
    void clearScreen() override;
    void clearDepth() override;
    void setViewport(int x1, int y1, int x2, int y2) override;
    void setMatrixMode(MatrixMode mode) override;
    void resetMatrix() override;
    void multMatrix(CIMatrix4f matrix) override;
    void loadMatrix(CIMatrix4f matrix) override;
    // A push on a full driver stack and a pop of its last entry are ignored.
    void pushMatrix() override;
    void popMatrix() override;
    void translate(float x, float y, float z) override;
    void rotate(float degrees, float x, float y, float z) override;
    void scale(float x, float y, float z) override;
    CIMatrix4f getModelviewMatrix() override;
    CIMatrix4f getProjectionMatrix() override;
    void setShader(CIShader* shader) override;
    // rect in top-left window coordinates (the viewport's height flips it).
    void setScissorRect(CIRect rect) override;
    // The driver's box as (x, y from the bottom, width, height).
    CIRect getScissorRect() override;
    void enableBlending(Blending blending) override;
    void disableBlending() override;
    using CIRenderer::enableScissorTest;   // the rectangle form
    void enableScissorTest() override;
    void disableScissorTest() override;
    void enableDepthTest() override;
    void disableDepthTest() override;
    void enableState(States state) override;
    void disableState(States state) override;
    bool getState(States state) override;
    void setDepthFunc(CompareFunc func) override;
    void setWriteDepth(bool write) override;
    void setWriteColor(bool r, bool g, bool b, bool a) override;
    void setLineSize(float size) override;
    void setPointSize(float size) override;
    // The scene light read into a CIOpenGLLight (world position, colour, intensity;
    // direction, exponent and cone of a spot light); null does nothing.
    void setupLight(int index, CILight* light) override;
    void beginShadowMapping() override;
    void endShadowMapping() override;
    void readPixels(CIRect rect, CIColorChannels4f* destination) override;

    // Light number `index` from the values; out-of-range values are clamped and an
    // index beyond the driver's lights is refused with a log line.
    void setupLight(int index, const CIOpenGLLight& light);
};

}  // namespace core
