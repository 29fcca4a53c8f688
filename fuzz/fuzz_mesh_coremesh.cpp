// Fuzzes the coremesh reader: any input loads or is refused cleanly, and what loads is
// consistent (normals match the positions, indices stay below their count).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ciMesh.h"
#include "ciRenderer.h"
#include "foCoreMesh.h"

namespace {

// Back-end objects that do nothing: the readers only fill client-side arrays.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NullRenderer renderer;
    core::CIBase::currentRenderer = &renderer;
    core::CIMesh mesh;
    if (!core::loadMeshFromMemory(&mesh, data, size, core::String("fuzz.coremesh"))) return 0;
    const int n = mesh.getVertexCount(true);
    core::CIMeshStorage* s = mesh.getStorage();
    if (s->hasNormalArray() && s->getNormalCount() != n && mesh.hasVertexArray()) std::abort();
    for (int i = 0; mesh.hasVertexArray() && i < s->getIndexCount(); ++i)
        if ((int)mesh.getIndex(i) >= n) std::abort();
    mesh.calculateSmoothNormals();
    mesh.calculateTangents();
    return 0;
}
