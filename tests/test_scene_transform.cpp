// Transforms: Euler matrices and world chains against glm, the update flags as a
// table, null transforms drawing and reporting their parent's matrix, tree edits
// and what a destroyed transform leaves behind. Drawing goes through the recording
// renderer.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <functional>
#include <string>
#include <vector>

#include "ciBase.h"
#include "ciLog.h"
#include "ciRenderer.h"
#include "ciSceneManager.h"
#include "ciSceneObject.h"
#include "ciTransform.h"
#include "recordingRenderer.h"
#include "testSupport.h"
#include "test_scene_support.h"

using namespace core;
using namespace scenetest;
using testsupport::CurrentRecordingRenderer;

namespace {

// The eight update flags as "0"/"1" characters, flag 0 first.
std::string flags(CITransform& t) {
    std::string s;
    for (int i = 0; i < CITransform::UpdateFlagCount; ++i) s += t.needUpdate(i) ? '1' : '0';
    return s;
}

// Rotation by Euler angles (degrees) multiplied on in the order's axis sequence.
glm::mat4 glmRotation(const V& deg, const char* axes) {
    glm::mat4 m(1.0f);
    for (const char* a = axes; *a; ++a) {
        switch (*a) {
            case 'X': m = glm::rotate(m, glm::radians(deg.x), glm::vec3(1, 0, 0)); break;
            case 'Y': m = glm::rotate(m, glm::radians(deg.y), glm::vec3(0, 1, 0)); break;
            default: m = glm::rotate(m, glm::radians(deg.z), glm::vec3(0, 0, 1)); break;
        }
    }
    return m;
}

struct EulerValues {
    V translation, rotation, scaling, orientation;
    bool oriented = false;
    CIRotationOrder order = 0;
};

EulerValues randomValues(Random& rnd, CIRotationOrder order) {
    EulerValues e;
    e.translation = rnd.point(10);
    e.rotation = rnd.point(180);
    e.scaling = V(rnd.uniform(0.3f, 3), rnd.uniform(0.3f, 3), rnd.uniform(0.3f, 3));
    e.orientation = rnd.point(90);
    e.oriented = rnd.below(2) == 1;
    e.order = order;
    return e;
}

const char* axesOf(CIRotationOrder order) {
    static const char* const axes[6] = {"XYZ", "YZX", "ZXY", "XZY", "YXZ", "ZYX"};
    return (order >= 0 && order < 6) ? axes[order] : "XYZ";
}

void apply(CIEulerTransform& t, const EulerValues& e) {
    t.setTranslation(e.translation.x, e.translation.y, e.translation.z, false);
    t.setRotation(e.rotation.x, e.rotation.y, e.rotation.z);
    t.setScaling(e.scaling.x, e.scaling.y, e.scaling.z);
    t.setRotationOrder(e.order);
    if (e.oriented) t.setOrientation(e.orientation.x, e.orientation.y, e.orientation.z);
}

// T * S * O * R, O in order Z Y X.
glm::mat4 glmLocal(const EulerValues& e) {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), toGlm(e.translation));
    m = glm::scale(m, toGlm(e.scaling));
    if (e.oriented) m = m * glmRotation(e.orientation, "ZYX");
    return m * glmRotation(e.rotation, axesOf(e.order));
}

// Records the modelview matrix it is drawn with.
class Probe : public CIObject {
public:
    explicit Probe(CITransform* t) : CIObject(t) {}
    void performDraw() override { drawn.push_back(CIBase::getModelviewMatrix()); }
    std::vector<CIMatrix4f> drawn;
};

}  // namespace

TEST(EulerTransform, LocalMatrixMatchesGlmInEveryRotationOrder) {
    CIEulerTransform fresh;
    EXPECT_TRUE(fresh.getMatrix().isIdentity());
    EXPECT_TRUE(fresh.getWorldMatrix().isIdentity());

    // Orders above 5 multiply as order 0.
    const CIRotationOrder orders[] = {0, 1, 2, 3, 4, 5, 6, 11};
    Random rnd(11);
    for (CIRotationOrder order : orders) {
        for (int n = 0; n < 40; ++n) {
            const EulerValues e = randomValues(rnd, order);
            CIEulerTransform t;
            apply(t, e);
            const std::string what = "order " + std::to_string(order) + " case " + std::to_string(n);
            const glm::mat4 want = glmLocal(e);
            expectMatrixNear(t.getMatrix(), want, 2e-4f, what);
            expectMatrixNear(t.getWorldMatrix(), want, 2e-4f, what + " world");
            expectMatrixNear(t.getInvertedMatrix(), glm::inverse(want), 2e-3f, what + " inverse");
            expectMatrixNear(t.getInvertedWorldMatrix(), glm::inverse(want), 2e-3f, what + " inverse world");
            // The origin lands on the translation; the pivot leaves the matrix alone.
            expectNear(t.getWorldPosition(), e.translation, 1e-4f, what);
            t.setPivot(3, -2, 7);
            expectMatrixNear(t.getMatrix(), want, 2e-4f, what + " with pivot");
        }
    }
}

TEST(EulerTransform, RelativeSettersAdd) {
    CIEulerTransform t(1, 2, 3);
    t.scale(1, 1, 1);
    EXPECT_EQ(t.getScaling(), V(2, 2, 2));
    t.translate(1, 1, 1);
    EXPECT_EQ(t.getTranslation(), V(2, 3, 4));
    t.rotate(10, 0, 0);
    t.rotate(5, 0, -5);
    EXPECT_EQ(t.getRotation(), V(15, 0, -5));
    t.setTranslation(4, 5, 6, true);
    EXPECT_EQ(t.getPivot(), V(4, 5, 6));
}

// Every level's world matrix and inverse against glm's products, also after a change
// at the top has been read through the middle level first.
TEST(TransformChain, WorldMatricesFollowEveryAncestor) {
    Random rnd(5);
    CIEulerTransform top, middle, bottom;
    CINullTransform between(&middle);
    middle.setParent(&top);
    bottom.setParent(&between);
    EulerValues et = randomValues(rnd, 1), em = randomValues(rnd, 4), eb = randomValues(rnd, 2);
    apply(top, et);
    apply(middle, em);
    apply(bottom, eb);

    auto check = [&](const std::string& what) {
        const glm::mat4 wt = glmLocal(et), wm = wt * glmLocal(em), wb = wm * glmLocal(eb);
        expectMatrixNear(top.getWorldMatrix(), wt, 2e-3f, what + " top");
        expectMatrixNear(middle.getWorldMatrix(), wm, 2e-3f, what + " middle");
        expectMatrixNear(between.getWorldMatrix(), wm, 2e-3f, what + " null");
        expectMatrixNear(bottom.getWorldMatrix(), wb, 5e-3f, what + " bottom");
        expectMatrixNear(bottom.getInvertedWorldMatrix(), glm::inverse(wb), 5e-3f, what + " bottom inverse");
        expectMatrixNear(between.getInvertedWorldMatrix(), glm::inverse(wm), 5e-3f, what + " null inverse");
    };
    check("first");
    for (int round = 0; round < 5; ++round) {
        et = randomValues(rnd, round);
        et.oriented = true;   // an orientation once set stays
        apply(top, et);
        // The middle level reads first and clears its own flags; the bottom must
        // still see the change two levels up.
        middle.getWorldMatrix();
        between.getWorldMatrix();
        check("round " + std::to_string(round));
    }
    // A translated parent carries a child whose own matrix is the identity.
    CIEulerTransform parent, child;
    child.setParent(&parent);
    parent.setTranslation(1, 2, 3, false);
    EXPECT_EQ(child.getWorldPosition(), V(1, 2, 3));
}

TEST(TransformChain, UpdateFlagsStepByStep) {
    CIEulerTransform p, c;
    c.setParent(&p);
    struct Row {
        const char* step;
        std::function<void()> action;
        const char* parentFlags;
        const char* childFlags;
    } rows[] = {
        {"fresh", [] {}, "11111111", "11111111"},
        {"parent getMatrix", [&] { p.getMatrix(); }, "01111000", "11111111"},
        {"parent getWorldMatrix", [&] { p.getWorldMatrix(); }, "00111000", "11111111"},
        {"parent getInvertedMatrix", [&] { p.getInvertedMatrix(); }, "00011000", "11111111"},
        {"parent getInvertedWorldMatrix", [&] { p.getInvertedWorldMatrix(); }, "00001000", "11111111"},
        {"child getInvertedWorldMatrix", [&] { c.getInvertedWorldMatrix(); }, "00001000", "00101000"},
        {"parent setTranslation", [&] { p.setTranslation(1, 2, 3, false); }, "11111100", "01111000"},
        {"parent getTranslation", [&] { p.getTranslation(); }, "11111000", "01111000"},
        {"child getWorldMatrix", [&] { c.getWorldMatrix(); }, "00111000", "00111000"},
        {"parent setRotationOrder", [&] { p.setRotationOrder(2); }, "11111010", "01111000"},
        {"parent getWorldMatrix", [&] { p.getWorldMatrix(); }, "00111000", "01111000"},
        {"child setPivot", [&] { c.setPivot(1, 1, 1); }, "00111000", "11111000"},
        {"child setScaling", [&] { c.setScaling(2, 2, 2); }, "00111000", "11111001"},
        {"parent setUpdateDone 4", [&] { p.setUpdateDone(4); }, "00110000", "11111001"},
        {"parent setNeedUpdate 4", [&] { p.setNeedUpdate(4); }, "00111000", "11111001"},
    };
    for (const Row& r : rows) {
        r.action();
        EXPECT_EQ(flags(p), r.parentFlags) << r.step;
        EXPECT_EQ(flags(c), r.childFlags) << r.step;
    }
    EXPECT_EQ(c.getWorldPosition(), V(1, 2, 3));

    // A null transform reports nothing stale; a plain transform keeps flag 0.
    CINullTransform n(&p);
    EXPECT_EQ(flags(n), "00000000");
    CITransform plain;
    plain.getMatrix();
    plain.getWorldMatrix();
    EXPECT_EQ(flags(plain), "10111000");
}

TEST(TransformChain, ChangeEventsReachEveryDescendant) {
    struct Counter {
        std::vector<CITransform*> seen;
        void onChange(const CIMatrixEventParameters& p) {
            EXPECT_EQ(p.sender, nullptr);
            seen.push_back(p.transform);
        }
    } counter;
    CIEulerTransform top, child, grandchild;
    child.setParent(&top);
    grandchild.setParent(&child);
    top.changeEvent.add(&counter, &Counter::onChange);
    grandchild.changeEvent.add(&counter, &Counter::onChange);
    top.setRotation(0, 90, 0);
    EXPECT_EQ(counter.seen, (std::vector<CITransform*>{&top, &grandchild}));
    counter.seen.clear();
    top.getTranslation();   // reading marks nothing
    EXPECT_TRUE(counter.seen.empty());
}

// What is drawn and what the transforms report agree, null transforms included.
TEST(NullTransform, DrawsWithAndReportsItsParentsMatrix) {
    CurrentRecordingRenderer r;
    CIEulerTransform top(1, 2, 3);
    top.setRotation(10, 20, 30);
    CINullTransform n1(&top);
    CIEulerTransform inner(0, 5, 0);
    inner.setScaling(2, 1, 1);
    inner.setParent(&n1);
    CINullTransform n2(&inner);
    CINullTransform loose;   // no parent: the identity
    Probe pTop(&top), pN1(&n1), pInner(&inner), pN2(&n2), pLoose(&loose);

    CISceneManager::drawAll(CIRenderer::RenderPassColor);
    struct Row {
        const char* what;
        Probe* probe;
        CITransform* transform;
    } rows[] = {{"top", &pTop, &top}, {"null under top", &pN1, &n1}, {"inner", &pInner, &inner},
                {"null under inner", &pN2, &n2}, {"loose null", &pLoose, &loose}};
    for (const Row& row : rows) {
        ASSERT_EQ(row.probe->drawn.size(), 1u) << row.what;
        const CIMatrix4f& world = row.transform->getWorldMatrix();
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(row.probe->drawn[0].m[i], world.m[i], 1e-5f) << row.what;
    }
    // The renderer's stack is balanced again.
    EXPECT_TRUE(r->getModelviewMatrix().isIdentity());

    // Point and box operations use the same matrix.
    V p(0, 0, 0);
    n2.transformPoint(p);
    expectNear(p, inner.getWorldPosition(), 1e-5f);
    EXPECT_EQ(loose.getWorldPosition(), V(0, 0, 0));
    EXPECT_FALSE(n2.hasMatrix());
    EXPECT_TRUE(n2.getMatrix().isIdentity());
    // Moving the top moves what hangs below the null transforms.
    top.setTranslation(-4, 0, 0, false);
    expectNear(n2.getWorldPosition(), inner.getWorldPosition(), 1e-5f);
    EXPECT_NEAR(n1.getWorldPosition().x, -4, 1e-5f);
}

TEST(TransformTree, ParentsChildrenAndLookups) {
    CIEulerTransform a, b, c, d, e;
    a.CIBase::setName("a");
    b.CIBase::setName("b");
    c.CIBase::setName("c");
    d.CIBase::setName("d");
    e.CIBase::setName("x");
    b.setParent(&a);
    c.setParent(&a);
    d.setParent(&b);
    EXPECT_EQ(a.getChild("d", false), nullptr);
    EXPECT_EQ(a.getChild("d", true), &d);
    // A direct child is found before a deeper one of the same name.
    e.setParent(&b);
    CIEulerTransform f;
    f.CIBase::setName("x");
    f.setParent(&a);
    EXPECT_EQ(a.getChild("x", true), &f);
    EXPECT_EQ(a.getChild("X", true), nullptr);

    // A second parent takes the transform out of the first one's list.
    c.setParent(&b);
    EXPECT_EQ(a.numChilds(), 2);   // b, f
    EXPECT_EQ(b.numChilds(), 3);   // d, x, c
    EXPECT_EQ(c.getParent(), &b);
    EXPECT_TRUE(b.addChild(&f));
    EXPECT_EQ(f.getParent(), &b);
    EXPECT_EQ(a.numChilds(), 1);

    // Loops are refused with one log line and change nothing.
    std::string out = testsupport::captureOutput([&] { EXPECT_FALSE(a.setParent(&d)); }).out;
    EXPECT_EQ(out, "[CITransform] Refused parent \"d\" for \"a\": it would close a loop\n");
    out = testsupport::captureOutput([&] { EXPECT_FALSE(a.setParent(&a)); }).out;
    EXPECT_EQ(out, "[CITransform] Refused parent \"a\" for \"a\": it would close a loop\n");
    EXPECT_EQ(a.getParent(), nullptr);
    EXPECT_TRUE(c.setParent(nullptr));
    EXPECT_EQ(b.numChilds(), 3);   // d, x, f

    // Lookups in the scene list: the first made wins.
    EXPECT_EQ(CISceneManager::getTransform("x"), &e);
    EXPECT_EQ(CISceneManager::getTransform("nothing"), nullptr);
}

TEST(TransformTree, DestroyedTransformsLeaveNoPointerBehind) {
    CurrentRecordingRenderer r;
    const int before = CISceneManager::numTransforms();
    CIEulerTransform top(5, 0, 0);
    Probe kept(&top);
    {
        CIEulerTransform* middle = new CIEulerTransform(0, 1, 0);
        middle->setParent(&top);
        CIEulerTransform* child = new CIEulerTransform(0, 0, 2);
        child->setParent(middle);
        Probe onMiddle(middle);
        Probe* onChild = new Probe(child);
        EXPECT_EQ(CISceneManager::numTransforms(), before + 3);

        delete onChild;   // an object leaves its transform's list
        EXPECT_EQ(child->numObjects(), 0);
        delete child;     // a transform leaves its parent and the scene list
        EXPECT_EQ(middle->numChilds(), 0);
        EXPECT_EQ(CISceneManager::numTransforms(), before + 2);

        CIEulerTransform* grandchild = new CIEulerTransform(0, 0, 3);
        grandchild->setParent(middle);
        Probe onGrandchild(grandchild);
        // The middle goes first: its child becomes a root, its object loses it.
        delete middle;
        EXPECT_EQ(grandchild->getParent(), nullptr);
        EXPECT_EQ(grandchild->getWorldPosition(), V(0, 0, 3));
        EXPECT_EQ(onMiddle.getTransform(), nullptr);
        EXPECT_EQ(top.numChilds(), 0);
        CISceneManager::drawAll(CIRenderer::RenderPassColor);
        EXPECT_EQ(onGrandchild.drawn.size(), 1u);
        EXPECT_EQ(onMiddle.drawn.size(), 0u);
        delete grandchild;
        EXPECT_EQ(onGrandchild.getTransform(), nullptr);
    }
    EXPECT_EQ(CISceneManager::numTransforms(), before + 1);
    EXPECT_EQ(top.numObjects(), 1);
    CISceneManager::drawAll(CIRenderer::RenderPassColor);
    EXPECT_EQ(kept.drawn.size(), 2u);
}

// A subclass sees each frame change once, at its next matrix or draw.
TEST(TransformTree, FrameChangesReachFrameChanged) {
    struct Framed : CIEulerTransform {
        int changes = 0;
        void frameChanged() override {
            ++changes;
            setTranslation((float)CIBase::getCurrentFrame(), 0, 0, false);
        }
    } t;
    const double start = CIBase::getCurrentFrame();
    t.getWorldMatrix();
    EXPECT_EQ(t.changes, start != 0 ? 1 : 0);
    CIBase::increaseCurrentFrame(2.5);
    EXPECT_NEAR(t.getWorldPosition().x, (float)(start + 2.5), 1e-5f);
    t.getWorldMatrix();
    EXPECT_EQ(t.changes, start != 0 ? 2 : 1);
}
