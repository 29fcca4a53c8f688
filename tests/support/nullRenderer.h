// A renderer whose back-end objects do nothing: meshes, vertex buffers and text fill
// their client-side arrays only. For benchmarks and fuzz targets that need a current
// renderer but draw nothing (header-only: they do not link the test library).
#pragma once

#include "ciRenderer.h"
#include "ciVertexbuffer.h"

namespace testsupport {

class NullBufferObject : public core::CIVertexbufferObject {
public:
    explicit NullBufferObject(core::CIVertexbuffer* owner) : core::CIVertexbufferObject(owner) {}
    void createBuffer() override {}
    void updateBuffer(bool) override {}
    void deleteBuffer() override {}
    void bind(int) override {}
    void unbind(int) override {}
};

class NullRenderer : public core::CIRenderer {
public:
    void renderRegion(core::CIRect) override {}
    core::CITextureObject* getTextureObject(core::CITexture*) override { return nullptr; }
    core::CIVertexbufferObject* getVertexbufferObject(core::CIVertexbuffer* b) override {
        return new NullBufferObject(b);
    }
    core::CIFramebufferObject* getFramebufferObject(core::CIFramebuffer*) override { return nullptr; }
    core::CIShaderObject* getShaderObject() override { return nullptr; }
    void drawMesh(core::CIMesh*, int, int) override {}
    int getType() override { return 0; }
};

}  // namespace testsupport
