// bench-libs: tinyobjloader
// Loading a 100k-triangle OBJ file (positions, texture coordinates and normals, quads
// of v/vt/vn corners) into a CIMesh, against tinyobjloader reading the same file.
#include <benchmark/benchmark.h>

#include <tiny_obj_loader.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "ciMesh.h"
#include "ciRenderer.h"
#include "foOBJ.h"
#include "nullRenderer.h"

namespace {

// A 224 x 224 grid of quads: 100352 triangles.
class GridFile {
public:
    // Builds the whole OBJ text in memory and writes it in one call. The grid has 225 x 225 =
    // 50625 positions and as many texture coordinates, joined by 224 x 224 = 50176 quads. Any
    // failure to create or write the file aborts, since both cases depend on it.
    GridFile() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_mesh_XXXXXX";
        dir = pattern;
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer that ends
        // with them.
        if (!mkdtemp(&dir[0])) std::abort();
        path = dir + "/grid.obj";
        std::string s = "# grid\nmtllib grid.mtl\no grid\n";
        const int n = 224;
        char line[128];
        for (int y = 0; y <= n; ++y)
            for (int x = 0; x <= n; ++x) {
                // Height steps between 0 and 0.5: x = 1, y = 1 gives 10 % 11 = 10, so z = 0.5.
                std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", x / (double)n, y / (double)n,
                              0.05 * ((x * 7 + y * 3) % 11));
                s += line;
            }
        for (int y = 0; y <= n; ++y)
            for (int x = 0; x <= n; ++x) {
                std::snprintf(line, sizeof line, "vt %.6f %.6f\n", x / (double)n, y / (double)n);
                s += line;
            }
        s += "vn 0 0 1\nvn 0 0.707107 0.707107\nusemtl stone\ns 1\n";
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // OBJ indices start at 1 and a row holds n + 1 = 225 points. The first quad is
                // therefore 1, 2, 227, 226, which walks around the square.
                const int a = y * (n + 1) + x + 1, b = a + 1, c = a + n + 2, d = a + n + 1;
                // Normals alternate around each quad, so an inner position is used with normal 1
                // by one quad and normal 2 by its neighbour. The position index alone does not
                // identify a corner.
                std::snprintf(line, sizeof line, "f %d/%d/1 %d/%d/2 %d/%d/1 %d/%d/2\n", a, a, b, b, c, c, d, d);
                s += line;
            }
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(s.data(), 1, s.size(), f) != s.size()) std::abort();
        std::fclose(f);
    }
    // The file goes first because rmdir removes only empty folders.
    ~GridFile() {
        std::remove(path.c_str());
        rmdir(dir.c_str());
    }
    std::string dir, path;
};

GridFile& grid() {
    // Created on the first call and removed at program exit, so both cases read the same file.
    static GridFile file;
    return file;
}

void BM_CIMesh_LoadOBJ(benchmark::State& state) {
    testsupport::NullRenderer renderer;
    // The renderer is installed before the first mesh is made and stays until the last one is
    // destroyed at the end of its pass.
    core::CIBase::currentRenderer = &renderer;
    const core::String path(grid().path.c_str());
    for (auto _ : state) {
        core::CIMesh mesh;
        if (!core::loadMeshFromOBJ(&mesh, path)) state.SkipWithError("refused");
        benchmark::DoNotOptimize(mesh.getVertexCount());
    }
    // The renderer is a local object, so the global pointer would dangle after return if it were
    // not cleared.
    core::CIBase::currentRenderer = nullptr;
}
BENCHMARK(BM_CIMesh_LoadOBJ)->Unit(benchmark::kMillisecond);

void BM_TinyObjLoader_LoadObj(benchmark::State& state) {
    const std::string path = grid().path;
    for (auto _ : state) {
        // Declared inside the loop so every load starts from empty containers, and freeing them
        // counts towards the time.
        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warn, err;
        if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, path.c_str(), grid().dir.c_str()))
            state.SkipWithError("refused");
        benchmark::DoNotOptimize(shapes.data());
    }
}
BENCHMARK(BM_TinyObjLoader_LoadObj)->Unit(benchmark::kMillisecond);

}  // namespace
