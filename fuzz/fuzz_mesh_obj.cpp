// Fuzzes the OBJ reader: any input loads or is refused cleanly, and what loads is
// consistent (normals match the positions, indices stay below their count).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ciMesh.h"
#include "ciRenderer.h"
#include "foOBJ.h"
#include "nullRenderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static testsupport::NullRenderer renderer;
    core::CIBase::currentRenderer = &renderer;
    core::CIMesh mesh;
    if (!core::loadMeshFromOBJMemory(&mesh, (const char*)data, size, core::String("fuzz.obj"))) return 0;
    const int n = mesh.getVertexCount(true);
    core::CIMeshStorage* s = mesh.getStorage();
    if (s->hasNormalArray() && s->getNormalCount() != n && mesh.hasVertexArray()) std::abort();
    for (int i = 0; mesh.hasVertexArray() && i < s->getIndexCount(); ++i)
        if ((int)mesh.getIndex(i) >= n) std::abort();
    mesh.calculateSmoothNormals();
    mesh.calculateTangents();
    return 0;
}
