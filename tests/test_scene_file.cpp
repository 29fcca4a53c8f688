// Scene files and skin weight files: weight files written by Python's struct
// module are read, combined per vertex and uploaded; damaged ones are refused
// whole. Scenes written here (and checked by xmllint) load into transforms,
// keyframe curves, poly objects, cameras, lights and materials; bad elements are
// logged and skipped.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ciCamera.h"
#include "ciKeyframeTransform.h"
#include "ciLight.h"
#include "ciMesh.h"
#include "ciMoveableTransform.h"
#include "ciPolyObject.h"
#include "ciSceneManager.h"
#include "ciShader.h"
#include "ciSkinCluster.h"
#include "ciTransform.h"
#include "engineText.h"
#include "mtMaterial.h"
#include "mtSurfaceShader.h"
#include "recordingRenderer.h"
#include "testSupport.h"
#include "test_scene_support.h"

using namespace core;
using namespace scenetest;
using testsupport::CurrentRecordingRenderer;
using testsupport::TempDir;

namespace {

// Packs a weight file with Python's struct module: fields ('i', int),
// ('f', float) or ('s', text), little-endian, cut to `keep` bytes when given.
const char* const kPack =
    "import struct, sys\n"
    "out = b''\n"
    "for kind, v in eval(sys.argv[2]):\n"
    "    out += struct.pack('<i', v) if kind == 'i' else struct.pack('<f', v) if kind == 'f' else v.encode()\n"
    "keep = int(sys.argv[3])\n"
    "open(sys.argv[1], 'wb').write(out if keep < 0 else out[:keep])\n"
    "print(len(out))\n";

// Each weight is a vertex number and a value. A vertex may appear twice in one joint, and the
// joint's place in the vector is its influence index.
struct Joint {
    std::string name;
    std::vector<std::pair<int, float>> weights;
};

// Writes the file's layout as a Python list: map count and entries, joint count, then for each
// joint the name length, name, weight count and vertex/weight pairs. A map {3} and no joints give
// [('i',1),('i',3),('i',0),]; Python accepts the trailing comma. Names go in unescaped, so they
// must not contain quotes.
std::string fields(const std::vector<int>& map, const std::vector<Joint>& joints) {
    std::ostringstream s;
    s << "[('i'," << map.size() << "),";
    for (int v : map) s << "('i'," << v << "),";
    s << "('i'," << joints.size() << "),";
    for (const Joint& j : joints) {
        s << "('i'," << j.name.size() << "),('s','" << j.name << "'),('i'," << j.weights.size() << "),";
        for (const auto& w : j.weights) s << "('i'," << w.first << "),('f'," << w.second << "),";
    }
    s << "]";
    return s.str();
}

// Writes the file; returns the full length in bytes.
int pack(const std::string& path, const std::string& fieldList, int keep = -1) {
    // The script sees path, field list and keep as argv[1] to argv[3]. It prints the length before
    // cutting, so the return value is the full length even when the file written is shorter.
    const testsupport::RunResult r =
        testsupport::run({testsupport::kPython, "-c", kPack, path, fieldList, std::to_string(keep)}, "", {}, 30);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return std::atoi(r.out.c_str());
}

// Needs update() to have run, since that is what builds the buffer.
std::vector<float> entry(CIMayaSkinCluster& skin, int k) {
    const CIColorChannels4f& c = skin.getWeightsBuffer()->getElements()[k];
    return {c.c[0], c.c[1], c.c[2], c.c[3]};
}

// A slot packs the influence index and its weight into one float: 5.25 is joint 5 with weight
// 0.25. The tolerance allows for values such as 0.1 that floats cannot hold exactly.
void expectEntry(CIMayaSkinCluster& skin, int k, const std::vector<float>& want, const std::string& what) {
    const std::vector<float> got = entry(skin, k);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << what << ", slot " << i;
}

// One case per vertex, 0 to 5. Joint 0 has no weights of its own, so whatever it receives in the
// buffer is the rest of a vertex's weight, and vertex 5 is not named at all.
std::vector<Joint> sixJoints() {
    std::vector<Joint> joints;
    for (int i = 0; i < 6; ++i) joints.push_back({"joint" + std::to_string(i), {}});
    joints[2].weights = {{0, 0.25f}, {2, 0.2f}, {3, 0.7f}};
    joints[5].weights = {{0, 0.25f}, {4, 0.5f}};
    joints[3].weights = {{1, 1.0f}, {2, 0.3f}, {4, 0.5f}};
    joints[1].weights = {{2, 0.1f}, {3, 0.6f}, {4, 0.5f}};
    // Joint 4 names vertex 2 twice. With joints 1, 2 and 3 that makes five weights for four slots.
    joints[4].weights = {{2, 0.3f}, {2, 0.1f}, {4, 0.5f}};
    return joints;
}

TEST(SkinCluster, WeightsCombinePerVertex) {
    CurrentRecordingRenderer renderer;
    TempDir dir;
    const std::string path = dir.file("skin.weights");
    // An empty map is written as a count of 0, so the vertex numbers in the weights are used
    // directly.
    pack(path, fields({}, sixJoints()));
    CIMesh mesh;
    fillMesh(mesh, {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 1, 0), V(2, 0, 0), V(2, 1, 0)});
    CIPolyObject object;
    object.setMesh(&mesh);
    CIMayaSkinCluster skin;
    ASSERT_TRUE(skin.loadFromFile(testsupport::text(path)));
    ASSERT_EQ(skin.numInfluences(), 6);
    // compare() returns true when the strings are equal, unlike strcmp.
    EXPECT_TRUE(skin.getInfluence(3).name.compare("joint3"));
    skin.update(&object);
    ASSERT_NE(skin.getWeightsBuffer(), nullptr);
    ASSERT_EQ(skin.getWeightsBuffer()->getElements().count(), 6);
    // Joints in influence order: 1, 2, 3, 4, 5 on each vertex.
    expectEntry(skin, 0, {2.25f, 5.25f, 0.5f, 0}, "rest to joint 0");
    // Joint 3 with weight 1 would be stored as 4.0, which is the same number as joint 4 with
    // weight 0. Splitting it into 3.5 and 3.5 keeps the index readable and still adds up to 1.
    expectEntry(skin, 1, {3.5f, 3.5f, 0, 0}, "full weight in two halves");
    // The first three weights are 0.1, 0.2 and 0.3, so the fourth slot takes the remaining 0.4 and
    // the fifth weight is dropped: 4 + 0.4 = 4.4.
    expectEntry(skin, 2, {1.1f, 2.2f, 3.3f, 4.4f}, "five weights: the fourth renormalised");
    // 0.6 and 0.7 add up to 1.3. They are stored unscaled, and no slot is filled with 1 - 1.3.
    expectEntry(skin, 3, {1.6f, 2.7f, 0, 0}, "weights above 1: no negative rest");
    // Three weights of 0.5 already reach 1.5, so the fourth is clamped to 0 and only its index,
    // 5.0, remains.
    expectEntry(skin, 4, {1.5f, 3.5f, 4.5f, 5.0f}, "four over 1: the fourth gets 0");
    expectEntry(skin, 5, {1.0f, 0, 0, 0}, "no weights");
    // The pass name does not depend on the index: 7 lies beyond the single pass counted below.
    EXPECT_TRUE(skin.getMaterialPass(7).compare("skinCluster"));
    EXPECT_EQ(skin.getMaterialPassCount(), 1);
}

TEST(SkinCluster, VertexMapAndIndexArray) {
    CurrentRecordingRenderer renderer;
    TempDir dir;
    // "a" is influence 0 and "b" is 1. Vertex 3 thus becomes 1.75 with a rest of 0.25, vertex 0
    // becomes 0.5 and 0.5, and vertex 2 has no weights.
    const std::vector<Joint> joints = {{"a", {{0, 0.5f}}}, {"b", {{1, 0.25f}, {3, 0.75f}}}};
    {   // Without a map an indexed mesh goes through its indices.
        const std::string path = dir.file("indexed.weights");
        pack(path, fields({}, joints));
        CIMesh mesh;
        // The buffer gets one record per index rather than per position, and record k describes
        // vertex indices[k].
        fillIndexedMesh(mesh, {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 1, 0)}, {3, 1, 0, 2});
        CIPolyObject object;
        object.setMesh(&mesh);
        // This constructor loads the file itself, so only update() is left to call.
        CIMayaSkinCluster skin(testsupport::text(path));
        skin.update(&object);
        ASSERT_EQ(skin.getWeightsBuffer()->getElements().count(), 4);
        expectEntry(skin, 0, {1.75f, 0.25f, 0, 0}, "entry 0 is vertex 3");
        expectEntry(skin, 1, {1.25f, 0.75f, 0, 0}, "entry 1 is vertex 1");
        expectEntry(skin, 2, {0.5f, 0.5f, 0, 0}, "entry 2 is vertex 0");
    }
    {   // A map names the record of each entry; one outside the mesh is skipped.
        const std::string path = dir.file("mapped.weights");
        // Records 1 and 2 both use vertex 0, which shows that a map may repeat a vertex. The last
        // entry, 9, is beyond the four vertices of the mesh.
        pack(path, fields({3, 0, 0, 9}, joints));
        CIMesh mesh;
        fillMesh(mesh, {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 1, 0)});
        CIPolyObject object;
        object.setMesh(&mesh);
        CIMayaSkinCluster skin(testsupport::text(path));
        // Loading keeps the entry 9, as the mesh is not known yet. It is found and counted only
        // when update() sees the object.
        EXPECT_EQ(skin.getVertexMap().count(), 4);
        const testsupport::Captured log = testsupport::captureOutput([&] { skin.update(&object); });
        EXPECT_EQ(log.out, "[SkinCluster] Skin weights outside the mesh skipped: 1\n");
        ASSERT_EQ(skin.getWeightsBuffer()->getElements().count(), 4);
        expectEntry(skin, 0, {1.75f, 0.25f, 0, 0}, "map 3");
        expectEntry(skin, 2, {0.5f, 0.5f, 0, 0}, "map 0");
        expectEntry(skin, 3, {1, 0, 0, 0}, "map 9: no weights");
    }
    {   // Without an index array each vertex takes its own record.
        const std::string path = dir.file("plain.weights");
        pack(path, fields({}, joints));
        CIMesh mesh;
        fillMesh(mesh, {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 1, 0)});
        CIPolyObject object;
        object.setMesh(&mesh);
        CIMayaSkinCluster skin(testsupport::text(path));
        skin.update(&object);
        expectEntry(skin, 3, {1.75f, 0.25f, 0, 0}, "vertex 3");
    }
}

TEST(SkinCluster, DamagedFilesAreRefusedWhole) {
    TempDir dir;
    const std::string path = dir.file("bad.weights");
    const std::string missing = dir.file("missing.weights");
    // 63 bytes: 12 for the map, 4 for the joint count, 19 for "hip" and 28 for "knee", whose name
    // is one byte longer and which has one more weight of 8 bytes.
    const std::string good = fields({0, 1}, {{"hip", {{0, 0.5f}}}, {"knee", {{1, 0.5f}, {0, 0.25f}}}});
    const int length = pack(dir.file("good.weights"), good);
    {
        CIMayaSkinCluster skin;
        EXPECT_TRUE(skin.loadFromFile(testsupport::text(dir.file("good.weights"))));
        EXPECT_EQ(skin.numInfluences(), 2);
    }
    // Every cut short of the full file.
    for (int keep = 0; keep < length; ++keep) {
        // The last cut lacks a single byte, so even a file that ends inside its final weight must
        // be refused.
        pack(path, good, keep);
        CIMayaSkinCluster skin;
        const testsupport::Captured log =
            testsupport::captureOutput([&] { EXPECT_FALSE(skin.loadFromFile(testsupport::text(path))) << keep; });
        EXPECT_EQ(log.out, "[SkinCluster] Bad skin weight file: " + path + "\n") << keep;
        // The map and the first joint are complete in the longer cuts, yet nothing of them may
        // show up in the object.
        EXPECT_EQ(skin.numInfluences(), 0) << keep;
        EXPECT_EQ(skin.getVertexMap().count(), 0) << keep;
    }
    // Each case breaks one count, length or index. The weight count 268435456 is 2^28: at 8 bytes
    // per weight it comes to 2^31, more than a signed 32-bit int holds, so a size check done in
    // int would overflow. The joint count is the largest such int.
    const struct {
        const char* what;
        std::string fields;
    } bad[] = {
        {"negative map count", "[('i',-1),('i',0)]"},
        {"map count beyond the file", "[('i',1000000),('i',0),('i',0)]"},
        {"negative map entry", "[('i',1),('i',-3),('i',0)]"},
        {"joint count beyond the file", "[('i',0),('i',2147483647)]"},
        {"name length beyond the file", "[('i',0),('i',1),('i',999999),('s','hip'),('i',0)]"},
        {"negative name length", "[('i',0),('i',1),('i',-4),('i',0)]"},
        {"weight count beyond the file", "[('i',0),('i',1),('i',3),('s','hip'),('i',268435456),('i',0),('f',0.5)]"},
        {"negative weight vertex", "[('i',0),('i',1),('i',3),('s','hip'),('i',1),('i',-1),('f',0.5)]"},
    };
    for (const auto& b : bad) {
        pack(path, b.fields);
        CIMayaSkinCluster skin;
        // Gives the object something to lose: a refused load has to leave existing influences as
        // they were.
        skin.addInfluenceObject(String("kept"), CIArray<CIMayaSkinCluster::Weight>());
        const testsupport::Captured log =
            testsupport::captureOutput([&] { EXPECT_FALSE(skin.loadFromFile(testsupport::text(path))) << b.what; });
        EXPECT_EQ(log.out, "[SkinCluster] Bad skin weight file: " + path + "\n") << b.what;
        EXPECT_EQ(skin.numInfluences(), 1) << b.what;
    }
    // A file that cannot be opened has its own message, apart from the one for damaged content.
    CIMayaSkinCluster skin;
    const testsupport::Captured log =
        testsupport::captureOutput([&] { EXPECT_FALSE(skin.loadFromFile(testsupport::text(missing))); });
    EXPECT_EQ(log.out, "[SkinCluster] Cannot open skin weight file: " + missing + "\n");
}

TEST(SkinCluster, JointsBeyond64AreDroppedAndBindingUploads) {
    CurrentRecordingRenderer renderer;
    TempDir dir;
    std::vector<Joint> joints;
    // Joints 0 to 63 fit. The last two are dropped with a message each, and the load still
    // succeeds.
    for (int i = 0; i < 66; ++i) joints.push_back({"j" + std::to_string(i), {{0, 0.01f}}});
    const std::string path = dir.file("many.weights");
    pack(path, fields({}, joints));
    CIMayaSkinCluster skin;
    const testsupport::Captured log =
        testsupport::captureOutput([&] { EXPECT_TRUE(skin.loadFromFile(testsupport::text(path))); });
    EXPECT_EQ(log.out, "[SkinCluster] Joint dropped, more than 64 joints: j64\n"
                       "[SkinCluster] Joint dropped, more than 64 joints: j65\n");
    EXPECT_EQ(skin.numInfluences(), 64);

    // Joint matrices: the named transform's local matrix, the identity otherwise.
    CIEulerTransform joint3;
    joint3.setName(String("j3"));
    joint3.setTranslation(1, 2, 3);
    CIMesh mesh;
    fillMesh(mesh, {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)});
    CIPolyObject object;
    object.setMesh(&mesh);
    CIShader shader;
    // The skin shader is global and the one set here is a local, so the previous one is put back
    // before the function ends.
    CIShader* previousSkin = CISceneManager::getSkinShader();
    CISceneManager::setSkinShader(&shader);
    skin.update(&object);
    // Clears what building the buffer recorded, so the list below starts with the first bind.
    renderer->clearCalls();
    skin.bind();
    skin.unbind();
    skin.update(&object);   // the buffer is built once
    skin.bind();
    skin.unbind();
    CISceneManager::setSkinShader(previousSkin);
    // Two binds give two uploads of all 64 matrices: they are sent afresh on every bind, while the
    // weights are not rebuilt.
    EXPECT_EQ(renderer->callsStartingWith("uniformMatrix "),
              (std::vector<std::string>{"uniformMatrix joints 64", "uniformMatrix joints 64"}));
    // Elements 12 to 14 hold the translation. A tolerance of 0 asks for exact values.
    EXPECT_NEAR(skin.getJointMatrix(3).m[12], 1, 0);
    EXPECT_NEAR(skin.getJointMatrix(3).m[14], 3, 0);
    EXPECT_TRUE(skin.getJointMatrix(4) == CIMatrix4f());
    // unbind() must not leave the skin shader current for whatever is drawn next.
    EXPECT_EQ(CIBase::getCurrentShader(), nullptr);
}

// A poly object draws through its skin cluster: the pass name joins the
// material, the weights are built once and bound around the mesh draw.
TEST(SkinCluster, PolyObjectDrawsThroughIt) {
    CurrentRecordingRenderer renderer;
    CIMesh mesh;
    fillMesh(mesh, {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)});
    MTLambert material;
    CIPolyObject object;
    object.setMesh(&mesh);
    object.setMaterial(&material);
    CIMayaSkinCluster skin;
    CIArray<CIMayaSkinCluster::Weight> weights;
    // Vertex 1 gets half its weight from the only influence. No transform is called "nobody", so
    // only the packing matters here.
    weights.append(CIMayaSkinCluster::Weight{1, 0.5f});
    skin.addInfluenceObject(String("nobody"), weights);
    object.setSkinCluster(&skin);
    // Attaching the cluster to an object that already has a material is enough to add the pass;
    // nothing has been drawn yet.
    const CIArray<String>& passes = material.getPassList();
    bool named = false;
    for (const String& p : passes) named = named || p.compare("skinCluster");
    EXPECT_TRUE(named);
    CIShader shader;
    CIShader* previousSkin = CISceneManager::getSkinShader();
    CISceneManager::setSkinShader(&shader);
    // The first draw creates and fills the weight buffer, the second must reuse it.
    for (int pass = 0; pass < 2; ++pass) {
        renderer->clearCalls();
        object.performDraw();
        // Keeps the calls that concern skinning, shaders and the draw itself, so other calls made
        // while drawing do not affect the comparison.
        std::vector<std::string> skinCalls;
        for (const std::string& c : renderer->calls)
            if (c.find("weights") != std::string::npos || c.find("joints") != std::string::npos ||
                c.rfind("setShader", 0) == 0 || c.rfind("drawMesh", 0) == 0)
                skinCalls.push_back(c);
        // Order matters: the shader is set before its matrices are uploaded, the weights are bound
        // before the draw and released after it, and the shader goes last.
        std::vector<std::string> want = {"setShader program", "uniformMatrix joints 64", "bind attribute weights 0",
                                         "drawMesh 0 0 3", "unbind attribute weights 0", "setShader none"};
        if (pass == 0) want.insert(want.begin(), {"create attribute weights", "update attribute weights changed 3"});
        EXPECT_EQ(skinCalls, want) << "draw " << pass;
    }
    CISceneManager::setSkinShader(previousSkin);
    // The joint's own 0.5 and the rest of 0.5 both belong to joint 0, so both slots read 0.5.
    expectEntry(skin, 1, {0.5f, 0.5f, 0, 0}, "vertex 1");
}

// --- scene files ---

// Deletes whatever a scene load made: the transforms and poly objects that
// joined the manager's lists, the objects on those transforms, meshes, skin
// clusters and materials.
class SceneFile : public ::testing::Test {
protected:
    // Records what exists before the test, so that the cleanup leaves it alone.
    void SetUp() override {
        for (int i = 0; i < CISceneManager::numTransforms(); ++i) oldTransforms.insert(CISceneManager::getTransform(i));
        for (int i = 0; i < CISceneManager::numPolyObjects(); ++i) oldObjects.insert(CISceneManager::getPolyObject(i));
        for (int i = 0; i < CISceneManager::numMaterials(); ++i) oldMaterials.insert(CISceneManager::getMaterial(i));
    }
    // Runs while the fixture's members still exist, so the renderer is present when the meshes go.
    // Objects are deleted before the transforms they sit on and before the materials they use.
    void TearDown() override {
        std::vector<CITransform*> transforms = newTransforms();
        // A poly object can be reached both through its transform and through the manager's list.
        // The set keeps one pointer for it, so it is deleted once.
        std::set<CIObject*> objects;
        for (CITransform* t : transforms)
            for (int i = 0; i < t->numObjects(); ++i) objects.insert(t->getObject(i));
        for (int i = 0; i < CISceneManager::numPolyObjects(); ++i)
            if (!oldObjects.count(CISceneManager::getPolyObject(i))) objects.insert(CISceneManager::getPolyObject(i));
        for (CIObject* o : objects) {
            // Null for cameras and lights, which then have no mesh or skin to delete. Both
            // pointers are read before the object goes. Each mesh and skin must belong to one
            // object only, or it would be deleted twice.
            CIPolyObject* p = dynamic_cast<CIPolyObject*>(o);
            CIMesh* mesh = p ? p->getMesh() : nullptr;
            CISkinCluster* skin = p ? p->getSkinCluster() : nullptr;
            delete o;
            delete mesh;
            delete skin;
        }
        for (CITransform* t : transforms) delete t;
        // Gathered first and deleted afterwards, because a deletion may change the list being
        // indexed.
        std::vector<CIMaterial*> materials;
        for (int i = 0; i < CISceneManager::numMaterials(); ++i)
            if (!oldMaterials.count(CISceneManager::getMaterial(i))) materials.push_back(CISceneManager::getMaterial(i));
        for (CIMaterial* m : materials) delete m;
    }
    std::vector<CITransform*> newTransforms() const {
        std::vector<CITransform*> out;
        for (int i = 0; i < CISceneManager::numTransforms(); ++i)
            if (!oldTransforms.count(CISceneManager::getTransform(i))) out.push_back(CISceneManager::getTransform(i));
        return out;
    }
    // Writes the scene, checks it is well-formed XML and loads it; the log.
    std::string load(const std::string& xml, CITransform* parent = nullptr, bool expectOk = true) {
        // Every call gets its own file name, so one test can load several scenes.
        const std::string path = dir.file("scene" + std::to_string(++files) + ".xml");
        EXPECT_TRUE(testsupport::writeFile(path, xml));
        // Shows that the XML in the test is well formed, so a refused or skipped element is the
        // loader's decision and not a typing slip.
        const testsupport::RunResult lint = testsupport::run({testsupport::kXmllint, "--noout", path}, "", {}, 30);
        EXPECT_EQ(lint.exitCode, 0) << lint.err;
        bool ok = false;
        const testsupport::Captured log =
            testsupport::captureOutput([&] { ok = CISceneManager::loadScene(testsupport::text(path), parent); });
        EXPECT_EQ(ok, expectOk);
        return log.out;
    }
    template <class T>
    T* objectOn(const char* transform, int i = 0) {
        // Null when the name is unknown, the index is past the last object or the object has
        // another type; callers check the pointer before using it.
        CITransform* t = CISceneManager::getTransform(String(transform));
        if (!t || i >= t->numObjects()) return nullptr;
        return dynamic_cast<T*>(t->getObject(i));
    }

    CurrentRecordingRenderer renderer;
    TempDir dir;
    int files = 0;
    std::set<CITransform*> oldTransforms;
    std::set<CIPolyObject*> oldObjects;
    std::set<CIMaterial*> oldMaterials;
};

// One scene covers every kind of element together with near misses: a misspelt curve target, a
// short matrix, unknown elements, and a material used before it is defined.
TEST_F(SceneFile, ElementsBuildTheScene) {
    const std::string obj = dir.file("tri.obj");
    testsupport::writeFile(obj, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const std::string weights = dir.file("tri.weights");
    // The influence has the same name as the keyframe transform in the scene below.
    pack(weights, fields({}, {{"walker", {{0, 0.5f}}}}));
    const std::string log = load(
        "<?xml version=\"1.0\"?>\n<scene>\n"
        "  <translation x=\"9\" y=\"9\" z=\"9\"/>\n"
        "  <material type=\"phong\" name=\"red\"><color target=\"diffuse\" r=\"1\" g=\"0.5\" b=\"0.25\"/>"
        "<value target=\"shininess\" value=\"0.5\"/><unknown/></material>\n"
        "  <transform type=\"keyframe\" name=\"walker\">\n"
        "    <translation x=\"1\" y=\"2\" z=\"3\"/>\n"
        "    <key frame=\"0\"><translation x=\"0\" y=\"0\" z=\"0\"/><rotation x=\"0\" y=\"0\" z=\"0\"/></key>\n"
        "    <key frame=\"10\"><translation x=\"10\" y=\"20\" z=\"30\"/><scaling x=\"2\" y=\"2\" z=\"2\"/></key>\n"
        "    <animCurve target=\"rotateY\"><key frame=\"0\" value=\"0\"/><key frame=\"4\" value=\"40\"/></animCurve>\n"
        "    <animCurve target=\"RotateY\"><key frame=\"1\" value=\"1\"/></animCurve>\n"
        "    <bindPose> 1 0 0 0  0 1 0 0 0 0 1 0 0 0 0 1 </bindPose>\n"
        "    <mesh filename=\"" + obj + "\" material=\"red\" collisionLayer=\"walls\" skinCluster=\"" + weights + "\"/>\n"
        "    <mesh material=\"blue\" collisionLayer=\"4\"/>\n"
        "    <mesh collisionLayer=\"none\"/>\n"
        "    <mesh collisionLayer=\"x\"/>\n"
        "    <mesh collisionLayer=\"floor\"/>\n"
        "  </transform>\n"
        "  <material type=\"lambert\" name=\"blue\"/>\n"
        "  <transform name=\"eye\"><rotation x=\"-90\" y=\"0\" z=\"0\"/><orientation x=\"0\" y=\"45\" z=\"0\"/>"
        "<scaling x=\"1\" y=\"2\" z=\"3\"/><bindPose>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0</bindPose>"
        "<camera nearClippingPlane=\"0.5\" farClippingPlane=\"50\"/></transform>\n"
        "  <transform type=\"null\" name=\"lamps\">"
        "<pointLight name=\"dark\" r=\"1\" g=\"1\" b=\"1\"/>"
        "<pointLight name=\"bright\" intensity=\"abc\" shadow=\"map\" r=\"0.5\"/>"
        "<spotLight name=\"spot\" intensity=\"3\" exponent=\"2\" coneAngle=\"30\"/></transform>\n"
        "  <transform type=\"moveable\" name=\"player\"/>\n"
        "  <ignored><transform name=\"hidden\"/></ignored>\n"
        "</scene>\n");
    // The near misses leave no message, and neither does the translation directly under the root,
    // which has no transform to act on because no parent was given.
    EXPECT_EQ(log, "");

    // walker, eye, lamps and player. The one inside the unknown element is not built, because the
    // whole subtree is skipped.
    EXPECT_EQ(newTransforms().size(), 4u);
    EXPECT_EQ(CISceneManager::getTransform(String("hidden")), nullptr);
    CIKeyframeTransform* walker = dynamic_cast<CIKeyframeTransform*>(CISceneManager::getTransform(String("walker")));
    ASSERT_NE(walker, nullptr);
    EXPECT_EQ(walker->getParent(), nullptr);
    // One key from each of the two key elements. The plain translation above them adds none.
    EXPECT_EQ(walker->getAnimationCurve(CIKeyframeTransform::TranslateY).numKeys(), 2);
    // Only the key element at frame 0 has a rotation, and only the one at frame 10 has a scaling,
    // so each of these curves holds a single key.
    EXPECT_EQ(walker->getAnimationCurve(CIKeyframeTransform::RotateX).numKeys(), 1);
    EXPECT_EQ(walker->getAnimationCurve(CIKeyframeTransform::ScaleZ).numKeys(), 1);
    // One key from the frame-0 rotation, two from the curve; "RotateY" is ignored.
    EXPECT_EQ(walker->getAnimationCurve(CIKeyframeTransform::RotateY).numKeys(), 3);
    // Frame 0 occurs twice and both keys are kept, which puts the key of frame 4 at index 2.
    EXPECT_FLOAT_EQ(walker->getAnimationCurve(CIKeyframeTransform::RotateY).getKey(2).value, 40);
    EXPECT_TRUE(walker->hasBindPose());
    // The text holds the identity with uneven spacing, and a default matrix is the identity.
    EXPECT_TRUE(walker->getBindPose() == CIMatrix4f());
    expectNear(walker->getPivot(), V(1, 2, 3), 0, "the pivot moves with the translation");

    ASSERT_EQ(walker->numObjects(), 5);
    // "walls" and "floor" map to 1 and "4" is read as a number, while "none" and "x" give 0.
    const int wantLayers[5] = {1, 4, 0, 0, 1};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(static_cast<CIPolyObject*>(walker->getObject(i))->getCollisionLayer(), wantLayers[i]) << i;
    CIPolyObject* first = static_cast<CIPolyObject*>(walker->getObject(0));
    ASSERT_TRUE(first->hasMesh());
    EXPECT_EQ(first->getMesh()->getVertexCount(), 3);
    // The material was defined earlier in the file, so the mesh element could find it by name.
    // Names are looked up when the element is read, so "blue" is missed by the mesh and still
    // exists afterwards.
    MTPhong* red = dynamic_cast<MTPhong*>(first->getMaterial());
    ASSERT_NE(red, nullptr);
    EXPECT_TRUE(red->getName().compare("red"));
    EXPECT_FLOAT_EQ(red->getDiffuseColor().getChannel(1), 0.5f);
    ASSERT_TRUE(first->hasSkinCluster());
    EXPECT_EQ(static_cast<CIMayaSkinCluster*>(first->getSkinCluster())->numInfluences(), 1);
    EXPECT_FALSE(static_cast<CIPolyObject*>(walker->getObject(1))->hasMaterial()) << "material defined later";
    EXPECT_NE(dynamic_cast<MTLambert*>(CISceneManager::getMaterial(String("blue"))), nullptr);

    // A transform element without a type becomes an Euler transform.
    CIEulerTransform* eye = dynamic_cast<CIEulerTransform*>(CISceneManager::getTransform(String("eye")));
    ASSERT_NE(eye, nullptr);
    expectNear(eye->getRotation(), V(-90, 0, 0), 0);
    expectNear(eye->getOrientation(), V(0, 45, 0), 0);
    expectNear(eye->getScaling(), V(1, 2, 3), 0);
    EXPECT_FALSE(eye->hasBindPose()) << "15 numbers";
    CICamera* camera = objectOn<CICamera>("eye");
    ASSERT_NE(camera, nullptr);
    // The camera element has no name, so it takes that of its transform.
    EXPECT_TRUE(camera->getName().compare("eye"));
    EXPECT_FLOAT_EQ(camera->getNearClippingPlane(), 0.5f);
    EXPECT_FLOAT_EQ(camera->getFarClippingPlane(), 50);
    EXPECT_TRUE(camera->isPerspective());

    EXPECT_NE(dynamic_cast<CINullTransform*>(CISceneManager::getTransform(String("lamps"))), nullptr);
    // Objects on a transform keep the order in which they appear in the file.
    CIPointLight* dark = objectOn<CIPointLight>("lamps", 0);
    CIPointLight* bright = objectOn<CIPointLight>("lamps", 1);
    CISpotLight* spot = objectOn<CISpotLight>("lamps", 2);
    ASSERT_TRUE(dark && bright && spot);
    EXPECT_TRUE(dark->getName().compare("dark"));
    EXPECT_FLOAT_EQ(dark->getIntensity(), 0) << "missing intensity reads 0";
    EXPECT_EQ(dark->getShadowType(), 0);
    EXPECT_FLOAT_EQ(bright->getIntensity(), 10) << "unparsable intensity takes the fallback";
    EXPECT_FLOAT_EQ(bright->getColor().getChannel(0), 0.5f);
    // The element gives no alpha; it stays at 1.
    EXPECT_FLOAT_EQ(bright->getColor().getChannel(3), 1);
    EXPECT_EQ(bright->getShadowType(), 1);
    // The attribute sets only the shadow type. Loading does not create the shadow map.
    EXPECT_FALSE(bright->hasShadowmap());
    EXPECT_FLOAT_EQ(spot->getIntensity(), 3);
    EXPECT_FLOAT_EQ(spot->getExponent(), 2);
    EXPECT_FLOAT_EQ(spot->getConeAngle(), 30);
    EXPECT_NE(dynamic_cast<CIMoveableTransform*>(CISceneManager::getTransform(String("player"))), nullptr);
}

TEST_F(SceneFile, UnderAParentAndAtItsFrames) {
    // With a parent given, elements directly under the file's root act on that parent, and
    // transforms there become its children. The name of the root element does not matter.
    CIKeyframeTransform root;
    root.setName(String("root"));
    load("<s><translation x=\"1\" y=\"2\" z=\"3\"/>"
         "<key frame=\"0\"><translation x=\"0\" y=\"0\" z=\"0\"/></key>"
         "<key frame=\"10\"><translation x=\"100\" y=\"0\" z=\"0\"/></key>"
         "<transform name=\"child\"/></s>",
         &root);
    expectNear(root.getPivot(), V(1, 2, 3), 0);
    EXPECT_EQ(root.getAnimationCurve(CIKeyframeTransform::TranslateX).numKeys(), 2);
    ASSERT_EQ(root.numChilds(), 1);
    EXPECT_TRUE(root.getChild(0)->getName().compare("child"));
    // The frame is global, so it is restored. The check between uses EXPECT, which carries on
    // after a failure and still reaches the restore.
    const double saved = CIBase::currentFrame;
    CIBase::currentFrame = 2.5;
    // A quarter of the way from frame 0 to frame 10, between 0 and 100, gives 25. It is not 26:
    // the curve replaces the plain translation's x of 1 instead of adding to it.
    EXPECT_NEAR(root.getWorldMatrix().m[12], 25, 1e-4);
    CIBase::currentFrame = saved;
}

TEST_F(SceneFile, BadInputIsLoggedAndSkipped) {
    const std::string missing = dir.file("missing.xml");
    // Calls the loader directly, since load() would write the file first. The next case does so
    // too, because xmllint rejects a document without a root element.
    testsupport::Captured log = testsupport::captureOutput(
        [&] { EXPECT_FALSE(CISceneManager::loadScene(testsupport::text(missing), nullptr)); });
    EXPECT_EQ(log.out, "[Scene] Cannot read scene file: " + missing + "\n");
    const std::string empty = dir.file("empty.xml");
    testsupport::writeFile(empty, "<?xml version=\"1.0\"?>\n<!-- no element -->\n");
    log = testsupport::captureOutput([&] { EXPECT_FALSE(CISceneManager::loadScene(testsupport::text(empty), nullptr)); });
    EXPECT_EQ(log.out, "[Scene] Scene file without a root element: " + empty + "\n");

    // The load still returns true, as load() checks by default: a bad element costs only itself.
    const std::string out = load(
        "<scene>"
        "<material type=\"toon\" name=\"odd\"/>"
        "<transform name=\"plain\">"
        "<key frame=\"1\"><translation x=\"1\" y=\"1\" z=\"1\"/></key>"
        "<animCurve target=\"rotateY\"><key frame=\"1\" value=\"2\"/></animCurve>"
        "<bindPose>0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0</bindPose>"
        "</transform>"
        "<transform type=\"moveable\" name=\"walker\"><rotation x=\"1\" y=\"2\" z=\"3\"/></transform>"
        "</scene>");
    // Messages follow document order. For keyframe data the message names the inner element that
    // could not be applied: the translation inside the key, then the key inside the curve. An
    // all-zero matrix has no inverse, so it is no bind pose.
    EXPECT_EQ(out,
              "[Scene] Unknown material type skipped: toon\n"
              "[Scene] Keyframe element outside a keyframe transform skipped: translation\n"
              "[Scene] Keyframe element outside a keyframe transform skipped: key\n"
              "[Scene] Singular bind pose skipped\n"
              "[Scene] Element needs an Euler transform, skipped: rotation\n");
    EXPECT_EQ(CISceneManager::getMaterial(String("odd")), nullptr);
    CIEulerTransform* plain = dynamic_cast<CIEulerTransform*>(CISceneManager::getTransform(String("plain")));
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->hasBindPose());
    // The skipped key must not fall back to setting the transform's own translation.
    expectNear(plain->getTranslation(), V(0, 0, 0), 0);

    // Nesting deeper than the cap stops there with one line.
    std::string deep;
    // One chain of 100 transforms, each inside the one before, which is deeper than the loader's
    // limit.
    for (int i = 0; i < 100; ++i) deep += "<transform name=\"d" + std::to_string(i) + "\">";
    for (int i = 0; i < 100; ++i) deep += "</transform>";
    // The transforms of the previous load are still in the list, so they are subtracted below.
    const size_t before = newTransforms().size();
    EXPECT_EQ(load("<scene>" + deep + "</scene>"), "[Scene] Scene nested too deeply, skipped below: transform\n");
    // The levels down to the cap are built and kept. Only what lies deeper is dropped.
    EXPECT_EQ(newTransforms().size() - before, (size_t)CISceneManager::kMaxSceneDepth);
}

}  // namespace
