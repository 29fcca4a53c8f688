// A scene file with a camera and an OBJ triangle, loaded and drawn on real GL:
// the covered pixels match the triangle projected by numpy with the camera's
// and the object's matrices.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ciCamera.h"
#include "ciMesh.h"
#include "ciPolyObject.h"
#include "ciSceneManager.h"
#include "ciTransform.h"
#include "engineText.h"
#include "glContext.h"
#include "testSupport.h"
#include "test_scene_support.h"

using namespace core;
using testsupport::GLTest;

namespace {

// Coverage of pixel centres, one character per pixel, rows from the top:
// '1' inside, '0' outside, '?' within a pixel of an edge.
const char* const kProject =
    "import sys, numpy as np\n"
    "w, h = int(sys.argv[1]), int(sys.argv[2])\n"
    "m = [np.array([float(x) for x in a.split(',')]).reshape(4, 4).T for a in sys.argv[3:6]]\n"
    "tri = np.array([[-1, -1, 0, 1], [1, -1, 0, 1], [0, 1, 0, 1]], dtype=float).T\n"
    "clip = m[0] @ m[1] @ m[2] @ tri\n"
    "ndc = clip[:2] / clip[3]\n"
    "px = np.stack([(ndc[0] + 1) / 2 * w, (1 - (ndc[1] + 1) / 2) * h])\n"
    "ys, xs = np.mgrid[0:h, 0:w] + 0.5\n"
    "d = []\n"
    "for i in range(3):\n"
    "    a, b = px[:, i], px[:, (i + 1) % 3]\n"
    "    e = b - a\n"
    "    d.append(((xs - a[0]) * e[1] - (ys - a[1]) * e[0]) / np.hypot(e[0], e[1]))\n"
    "d = np.stack(d)\n"
    "if (d.sum() > 0):\n"
    "    d = -d\n"
    "inside = (d <= 0).all(axis=0)\n"
    "near = (np.abs(d) < 1.0).any(axis=0)\n"
    "out = np.where(near, '?', np.where(inside, '1', '0'))\n"
    "print(''.join(out.ravel()))\n";

// Writes the 16 floats in storage order. The script reshapes them to 4x4 and transposes, so the
// first four values become the first column. Nine significant digits are enough for a float to
// survive the trip through text unchanged.
std::string csv(const CIMatrix4f& m) {
    std::ostringstream s;
    s.precision(9);
    for (int i = 0; i < 16; ++i) s << (i ? "," : "") << m.m[i];
    return s.str();
}

// Reads the back buffer, so it must be called before any buffer swap. Rows are packed without
// padding, which puts the pixel at column x of row r at byte (r * w + x) * 4.
std::vector<unsigned char> frame(int w, int h) {
    std::vector<unsigned char> p((size_t)w * h * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;   // rows from the bottom
}

class SceneRender : public GLTest {
protected:
    // Deletes what the test's scene load added, meaning every transform that is not in `old`. The
    // new transforms are gathered into a list first, so that no deletion happens while the manager
    // is being walked by index.
    void TearDown() override {
        std::vector<CITransform*> made;
        for (int i = 0; i < CISceneManager::numTransforms(); ++i)
            if (!old.count(CISceneManager::getTransform(i))) made.push_back(CISceneManager::getTransform(i));
        for (CITransform* t : made) {
            std::vector<CIObject*> objects;
            for (int i = 0; i < t->numObjects(); ++i) objects.push_back(t->getObject(i));
            for (CIObject* o : objects) {
                CIPolyObject* p = dynamic_cast<CIPolyObject*>(o);
                // The mesh pointer has to be fetched before its object is deleted. For a camera
                // the cast gives null, and deleting null does nothing. No two objects may share a
                // mesh here, or it would be deleted twice.
                CIMesh* mesh = p ? p->getMesh() : nullptr;
                delete o;
                delete mesh;
            }
        }
        for (CITransform* t : made) delete t;
        GLTest::TearDown();
    }
    // Filled while the fixture is constructed, before the test body loads anything, so it holds
    // just the transforms that existed beforehand.
    std::set<CITransform*> old = [] {
        std::set<CITransform*> s;
        for (int i = 0; i < CISceneManager::numTransforms(); ++i) s.insert(CISceneManager::getTransform(i));
        return s;
    }();
    testsupport::TempDir dir;
};

}  // namespace

TEST_F(SceneRender, TriangleCoversItsProjection) {
    const std::string obj = dir.file("tri.obj");
    ASSERT_TRUE(testsupport::writeFile(obj, "v -1 -1 0\nv 1 -1 0\nv 0 1 0\nf 1 2 3\n"));
    const std::string scene = dir.file("scene.xml");
    // Translation, rotation about two axes and uneven scaling are combined so that a wrong order
    // of composition would move the triangle's outline.
    ASSERT_TRUE(testsupport::writeFile(scene,
        "<?xml version=\"1.0\"?>\n<scene>\n"
        "  <transform name=\"eye\"><translation x=\"0.3\" y=\"0\" z=\"6\"/>"
        "<camera nearClippingPlane=\"0.5\" farClippingPlane=\"50\"/></transform>\n"
        "  <transform name=\"thing\"><translation x=\"0.5\" y=\"-0.25\" z=\"0\"/>"
        "<rotation x=\"0\" y=\"20\" z=\"30\"/><scaling x=\"1.5\" y=\"1\" z=\"1\"/>"
        "<mesh filename=\"" + obj + "\"/></transform>\n"
        "</scene>\n"));
    // Checks first that the XML is well formed, so a failed load after this points at the loader
    // and not at the test's own text.
    const testsupport::RunResult lint = testsupport::run({testsupport::kXmllint, "--noout", scene}, "", {}, 30);
    ASSERT_EQ(lint.exitCode, 0) << lint.err;
    ASSERT_TRUE(CISceneManager::loadScene(testsupport::text(scene), nullptr));

    CITransform* eye = CISceneManager::getTransform(String("eye"));
    CITransform* thing = CISceneManager::getTransform(String("thing"));
    ASSERT_TRUE(eye && thing && eye->numObjects() == 1 && thing->numObjects() == 1);
    CICamera* camera = dynamic_cast<CICamera*>(eye->getObject(0));
    ASSERT_NE(camera, nullptr);

    // The cleared frame is the baseline: a pixel counts as covered when its colour differs from
    // it, so the test needs no knowledge of the clear colour.
    renderer->clearScreen();
    const std::vector<unsigned char> before = frame(width(), height());
    camera->render();
    const std::vector<unsigned char> after = frame(width(), height());

    // The argument order matters: the script multiplies projection, camera matrix and world matrix
    // from left to right, then applies the result to the corners.
    const testsupport::RunResult projected = testsupport::run(
        {testsupport::kPython, "-c", kProject, std::to_string(width()), std::to_string(height()),
         csv(CIMatrix4f(camera->getProjectionMatrix(width(), height()))), csv(camera->getMatrix()),
         csv(thing->getWorldMatrix())},
        "", {}, 60);
    ASSERT_EQ(projected.exitCode, 0) << projected.err;
    // Drops the newline that print adds; the size check then catches output that is too short.
    const std::string want = projected.out.substr(0, (size_t)width() * height());
    ASSERT_EQ(want.size(), (size_t)width() * height());

    int inside = 0, mismatched = 0;
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x) {
            const char w = want[(size_t)y * width() + x];
            // Distances are taken to each edge's line extended past its corners, so some pixels
            // well away from the triangle are skipped too.
            if (w == '?') continue;
            // `want` starts at the top row and the frame at the bottom one, so y is flipped: with
            // a height of 100, y = 0 reads row 99.
            const size_t i = ((size_t)(height() - 1 - y) * width() + x) * 4;
            bool covered = false;
            for (int c = 0; c < 3; ++c) covered = covered || after[i + c] != before[i + c];
            if (w == '1') ++inside;
            if (covered != (w == '1')) {
                ++mismatched;
                ADD_FAILURE() << "pixel " << x << "," << y << " covered " << covered << ", projected " << w;
                // Gives up at the eleventh mismatch to keep the log short.
                if (mismatched > 10) return;
            }
        }
    // Without this, a triangle projected off screen and never drawn would match everywhere and
    // pass.
    EXPECT_GT(inside, 200) << "the triangle is well inside the view";
}
