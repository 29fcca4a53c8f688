// Ray queries over a 10,000-triangle scene: CIIntersectionTest::rayTriangle over a
// triangle array and the CICollisionDetection walk over 100 transformed poly
// objects (and over one object holding all triangles), each against a plain
// Moller-Trumbore loop over the same world-space triangles.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "ciCollisionDetection.h"
#include "ciIntersectionTest.h"
#include "ciMesh.h"
#include "ciPolyObject.h"
#include "ciRenderer.h"
#include "ciTransform.h"
#include "nullRenderer.h"

namespace {

using V = core::CIVertex<float>;

// The peer: Moller-Trumbore with back faces culled (the same faces the engine's
// culled test refuses).
inline bool mollerTrumbore(const V& o, const V& d, const V& v0, const V& v1, const V& v2, float& t) {
    const V e1 = v1 - v0, e2 = v2 - v0;
    const V p = d.cross(e2);
    const float det = e1.dot(p);
    if (det < 1e-8f) return false;
    const V s = o - v0;
    const float u = s.dot(p);
    if (u < 0 || u > det) return false;
    const V q = s.cross(e1);
    const float v = d.dot(q);
    if (v < 0 || u + v > det) return false;
    t = e2.dot(q) / det;
    return t >= 0;
}

// 100 objects of 100 triangles on a 10 x 10 grid of cells, each on its own Euler
// transform; the same triangles in world space; 64 rays across the grid.
struct Scene {
    testsupport::NullRenderer renderer;
    std::vector<std::unique_ptr<core::CIMesh>> meshes;
    std::vector<std::unique_ptr<core::CIEulerTransform>> transforms;
    std::vector<std::unique_ptr<core::CIPolyObject>> objects;
    std::vector<V> world;   // 3 per triangle
    std::vector<core::CIRay> rays;
    unsigned layer;   // the two scenes share the scene lists: each walks its own layer

    explicit Scene(bool oneObject) : layer(oneObject ? 2u : 1u) {
        core::CIBase::currentRenderer = &renderer;
        std::mt19937 rnd(99);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        core::CIMesh* single = nullptr;
        if (oneObject) {
            single = new core::CIMesh();
            single->createVertexArray(core::CIVertexbuffer::ClientMemory);
            meshes.emplace_back(single);
        }
        for (int cell = 0; cell < 100; ++cell) {
            const V offset((float)(cell % 10) * 4.0f, (float)(cell / 10) * 4.0f, 0);
            core::CIMesh* mesh = single;
            if (!oneObject) {
                mesh = new core::CIMesh();
                mesh->createVertexArray(core::CIVertexbuffer::ClientMemory);
                meshes.emplace_back(mesh);
                auto* t = new core::CIEulerTransform(offset.x, offset.y, offset.z);
                t->setRotation(0, 0, (float)(cell * 7));
                transforms.emplace_back(t);
                auto* o = new core::CIPolyObject(t);
                o->setMesh(mesh);
                o->setCollisionLayer((int)layer);
                objects.emplace_back(o);
            }
            for (int i = 0; i < 300; ++i) {
                const V local(u(rnd) * 1.5f, u(rnd) * 1.5f, u(rnd));
                mesh->appendVertex(oneObject ? local + offset : local);
            }
        }
        if (oneObject) {
            auto* o = new core::CIPolyObject(nullptr);
            o->setMesh(single);
            o->setCollisionLayer((int)layer);
            objects.emplace_back(o);
        }
        // World-space copy through the engine's own transforms.
        for (auto& o : objects) {
            for (int i = 0; i + 2 < o->getMeshEnd(); i += 3) {
                V a, b, c;
                o->getTrianglePositions(i, a, b, c);
                if (o->getTransform()) o->getTransform()->transformPoints(a, b, c);
                world.push_back(a);
                world.push_back(b);
                world.push_back(c);
            }
        }
        for (int k = 0; k < 64; ++k) {
            const V from(u(rnd) * 20 + 18, u(rnd) * 20 + 18, 30);
            const V to(u(rnd) * 20 + 18, u(rnd) * 20 + 18, -30);
            rays.emplace_back(from, to - from);
        }
    }
    ~Scene() {
        objects.clear();
        transforms.clear();
        meshes.clear();
        core::CIBase::currentRenderer = nullptr;
    }
};

Scene& gridScene() {
    static Scene* scene = new Scene(false);
    return *scene;
}

Scene& singleScene() {
    static Scene* scene = new Scene(true);
    return *scene;
}

long bruteForce(const Scene& s) {
    long hits = 0;
    for (const core::CIRay& r : s.rays)
        for (size_t i = 0; i < s.world.size(); i += 3) {
            float t;
            hits += mollerTrumbore(r.origin, r.direction, s.world[i], s.world[i + 1], s.world[i + 2], t);
        }
    return hits;
}

void BM_RayTriangle_Engine(benchmark::State& state) {
    const Scene& s = gridScene();
    long hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const core::CIRay& r : s.rays)
            for (size_t i = 0; i < s.world.size(); i += 3)
                hits += core::CIIntersectionTest::rayTriangle(s.world[i], s.world[i + 1], s.world[i + 2], r,
                                                             true, nullptr);
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = (double)hits;
    state.SetItemsProcessed(state.iterations() * (long)s.rays.size() * (long)(s.world.size() / 3));
}
BENCHMARK(BM_RayTriangle_Engine)->Unit(benchmark::kMicrosecond);

void BM_RayTriangle_MollerTrumbore(benchmark::State& state) {
    const Scene& s = gridScene();
    long hits = 0;
    for (auto _ : state) {
        hits = bruteForce(s);
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = (double)hits;
    state.SetItemsProcessed(state.iterations() * (long)s.rays.size() * (long)(s.world.size() / 3));
}
BENCHMARK(BM_RayTriangle_MollerTrumbore)->Unit(benchmark::kMicrosecond);

void walk(benchmark::State& state, Scene& s) {
    core::CIBase::currentRenderer = &s.renderer;
    long hits = 0;
    core::CICollisionDetection d(s.layer);
    for (auto _ : state) {
        hits = 0;
        for (const core::CIRay& r : s.rays)
            for (d.reset(r.origin, r.direction); !d.isDone(); d.next()) ++hits;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = (double)hits;
    if (hits != bruteForce(s)) state.SkipWithError("the walk and the loop disagree");
}

// The walk over 100 objects: the world boxes leave most objects out.
void BM_CollisionWalk_Grid(benchmark::State& state) { walk(state, gridScene()); }
BENCHMARK(BM_CollisionWalk_Grid)->Unit(benchmark::kMicrosecond);

// One object with every triangle: nothing to leave out.
void BM_CollisionWalk_OneObject(benchmark::State& state) { walk(state, singleScene()); }
BENCHMARK(BM_CollisionWalk_OneObject)->Unit(benchmark::kMicrosecond);

// The peer loop over the one-object scene's triangles.
void BM_CollisionWalk_OneObject_MollerTrumbore(benchmark::State& state) {
    const Scene& s = singleScene();
    long hits = 0;
    for (auto _ : state) {
        hits = bruteForce(s);
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = (double)hits;
}
BENCHMARK(BM_CollisionWalk_OneObject_MollerTrumbore)->Unit(benchmark::kMicrosecond);

}  // namespace
