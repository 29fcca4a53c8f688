// A renderer for tests without GL: every call it receives is written to a call log,
// and draws read the bound arrays through the pointers a GL back end would use.
#pragma once

#include <string>
#include <vector>

#include "ciMesh.h"
#include "ciRenderer.h"
#include "ciShader.h"
#include "ciVertexbuffer.h"

namespace testsupport {

class RecordingRenderer;

// Names of the buffer types in the call log ("positions", "uvs", ...).
const char* bufferKind(int type);

class RecordingVertexbufferObject : public core::CIVertexbufferObject {
public:
    RecordingVertexbufferObject(RecordingRenderer* renderer, core::CIVertexbuffer* owner);
    ~RecordingVertexbufferObject() override;

    void createBuffer() override;
    void updateBuffer(bool sizeChanged) override;
    void deleteBuffer() override;
    void bind(int unit) override;
    void unbind(int unit) override;

    std::vector<unsigned char> uploaded;   // the "device" copy of a buffer object
    int uploadedCount = 0;

private:
    std::string label() const;
    RecordingRenderer* renderer;   // not owned
};

class RecordingShaderObject : public core::CIShaderObject {
public:
    explicit RecordingShaderObject(RecordingRenderer* renderer) : renderer(renderer) {}

    // What the tests make the "driver" answer.
    bool failing = false;        // hasError()
    bool validates = true;       // validate()
    std::string errorText;       // getError()

    bool hasError() override { return failing; }
    core::String getError() override;
    void deleteShader() override;
    void compile(int type, const core::String& source) override;
    void combine(core::CIShader* shader) override;
    void link(core::CIShader* shader) override;
    bool validate() override;
    int* getUniformLocation(const core::String& name) override;
    int* getAttributeLocation(const core::String& name) override;
    void bindAttributeLocation(const core::String& name, int location) override;
    void bind() override;
    void bindUniformi(const core::String& name, int a) override;
    void bindUniformi(const core::String& name, int a, int b) override;
    void bindUniformi(const core::String& name, int a, int b, int c) override;
    void bindUniformi(const core::String& name, int a, int b, int c, int d) override;
    void bindUniformf(const core::String& name, float a) override;
    void bindUniformf(const core::String& name, float a, float b) override;
    void bindUniformf(const core::String& name, float a, float b, float c) override;
    void bindUniformf(const core::String& name, float a, float b, float c, float d) override;
    void bindUniformMatrixf(const core::String& name, core::CIMatrix4f* matrices, int count) override;

private:
    RecordingRenderer* renderer;   // not owned
};

class RecordingRenderer : public core::CIRenderer {
public:
    RecordingRenderer();
    ~RecordingRenderer() override;

    // One line per call, e.g. "bind positions 0", "drawMesh 0 0 3".
    std::vector<std::string> calls;
    // What each drawMesh read through the bound position (and index) arrays.
    struct Draw {
        int mode = 0, start = 0, count = 0;
        std::vector<core::CIVertex<float> > positions;
    };
    std::vector<Draw> draws;
    int viewport[4] = {0, 0, 0, 0};

    // The calls logged since the last clearCalls(), and a reset.
    void clearCalls() { calls.clear(); draws.clear(); }
    // Calls that start with `prefix`.
    std::vector<std::string> callsStartingWith(const std::string& prefix) const;

    // Bound array of a buffer type: the object, and the memory pointer of a
    // client-memory array as it was when it was bound.
    struct Binding {
        RecordingVertexbufferObject* object = nullptr;
        const void* client = nullptr;
    };
    Binding bound[7];

    void renderRegion(core::CIRect region) override;
    core::CITextureObject* getTextureObject(core::CITexture* texture) override;
    core::CIVertexbufferObject* getVertexbufferObject(core::CIVertexbuffer* buffer) override;
    core::CIFramebufferObject* getFramebufferObject(core::CIFramebuffer* framebuffer) override;
    core::CIShaderObject* getShaderObject() override;
    void drawMesh(core::CIMesh* mesh, int start, int count) override;
    int getType() override { return 99; }

    void clearScreen() override { calls.push_back("clearScreen"); }
    void setViewport(int x1, int y1, int x2, int y2) override;
    void setMatrixMode(MatrixMode mode) override;
    void resetMatrix() override;
    void multMatrix(core::CIMatrix4f matrix) override;
    void loadMatrix(core::CIMatrix4f matrix) override;
    void setShader(core::CIShader* shader) override;

private:
    const core::CIVertex<float>* positionsData() const;
    const unsigned int* indexData() const;
};

// Makes a RecordingRenderer current for the lifetime of the object and restores the
// previous renderer (and clears the bound mesh) afterwards.
class CurrentRecordingRenderer {
public:
    CurrentRecordingRenderer();
    ~CurrentRecordingRenderer();
    RecordingRenderer& operator*() { return renderer; }
    RecordingRenderer* operator->() { return &renderer; }
    RecordingRenderer* get() { return &renderer; }

private:
    RecordingRenderer renderer;
    core::CIRenderer* previous;
};

}  // namespace testsupport
