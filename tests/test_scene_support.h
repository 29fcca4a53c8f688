// Shared pieces of the scene tests: glm conversions, matrix comparison, a seeded
// random source and mesh builders (a renderer must be current for meshes).
#pragma once

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <random>
#include <vector>

#include "ciMatrix4.h"
#include "ciMesh.h"
#include "ciPolyObject.h"
#include "ciSceneManager.h"
#include "ciVertex.h"

namespace scenetest {

using V = core::CIVertex<float>;

inline glm::mat4 toGlm(const core::CIMatrix4f& m) { return glm::make_mat4(m.m); }
inline glm::vec3 toGlm(const V& v) { return glm::vec3(v.x, v.y, v.z); }
inline V fromGlm(const glm::vec3& v) { return V(v.x, v.y, v.z); }

inline void expectMatrixNear(const core::CIMatrix4f& got, const glm::mat4& want, float tol,
                             const std::string& what) {
    const float* w = glm::value_ptr(want);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got.m[i], w[i], tol) << what << ", element " << i;
}

inline void expectNear(const V& got, const V& want, float tol, const std::string& what = "") {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

struct Random {
    explicit Random(unsigned seed = 7u) : engine(seed) {}
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); }
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(engine); }
    V point(float r) { return V(uniform(-r, r), uniform(-r, r), uniform(-r, r)); }
    std::mt19937 engine;
};

// A triangle list of the given corners (client-memory arrays).
inline void fillMesh(core::CIMesh& mesh, const std::vector<V>& corners) {
    mesh.createVertexArray(core::CIVertexbuffer::ClientMemory);
    for (const V& v : corners) mesh.appendVertex(v);
}

// Positions and an index array.
inline void fillIndexedMesh(core::CIMesh& mesh, const std::vector<V>& positions,
                            const std::vector<unsigned>& indices) {
    fillMesh(mesh, positions);
    mesh.createIndexArray(core::CIVertexbuffer::ClientMemory);
    for (unsigned i : indices) mesh.appendIndex(i);
}

// A space partition that draws a fixed list of objects and walks it for queries.
class ListBSP : public core::CIBSP {
public:
    std::vector<core::CIPolyObject*> objects;
    std::vector<V> drawnFrom;
    std::vector<V> resetAt;
    size_t index = 0;

    void reset(V position) override {
        resetAt.push_back(position);
        index = 0;
        current = objects.empty() ? nullptr : objects[0];
    }
    core::CIPolyObject* next() override {
        ++index;
        current = index < objects.size() ? objects[index] : nullptr;
        return current;
    }
    bool isDone() override { return index >= objects.size(); }
    void draw(V cameraPosition, V) override {
        drawnFrom.push_back(cameraPosition);
        for (core::CIPolyObject* o : objects) o->drawShape();
    }
};

}  // namespace scenetest
