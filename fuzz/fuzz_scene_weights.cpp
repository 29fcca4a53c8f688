// Fuzzes the skin weight reader: any file is read whole or refused, and a read
// cluster builds a weights buffer for a small mesh whose entries are finite and
// name joints below 64.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "ciMesh.h"
#include "ciPolyObject.h"
#include "ciSkinCluster.h"
#include "nullRenderer.h"

using namespace core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static testsupport::NullRenderer renderer;
    CIBase::currentRenderer = &renderer;
    // One scratch file for the whole run, removed at exit.
    static struct Scratch {
        std::string path;
        ~Scratch() { if (!path.empty()) unlink(path.c_str()); }
    } scratch;
    std::string& path = scratch.path;
    if (path.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-weights-XXXXXX";
        const int fd = mkstemp(&pattern[0]);
        if (fd < 0) std::abort();
        close(fd);
        path = pattern;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    CIMayaSkinCluster skin;
    if (!skin.loadFromFile(String(path.c_str()))) return 0;
    if (skin.numInfluences() > CIMayaSkinCluster::kMaxJoints) std::abort();
    CIMesh mesh;
    mesh.createVertexArray(CIVertexbuffer::ClientMemory);
    for (int i = 0; i < 5; ++i) mesh.appendVertex(CIVertex<float>((float)i, 0, 0));
    CIPolyObject object;
    object.setMesh(&mesh);
    skin.update(&object);
    for (const CIColorChannels4f& e : skin.getWeightsBuffer()->getElements())
        for (float v : e.c)
            if (!std::isfinite(v) || v < 0 || v >= CIMayaSkinCluster::kMaxJoints + 1) std::abort();
    return 0;
}
