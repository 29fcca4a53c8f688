// Keyframe curves (repeat modes, extrapolation, degenerate curves), keyframe
// transforms driven by the current frame, and the moveable transform: its frame,
// its matrices, collide-and-slide against walls and falling onto the ground.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ciAnimationCurve.h"
#include "ciBase.h"
#include "ciKeyframeTransform.h"
#include "ciMesh.h"
#include "ciMoveableTransform.h"
#include "ciPolyObject.h"
#include "recordingRenderer.h"
#include "test_scene_support.h"

using namespace core;
using namespace scenetest;
using testsupport::CurrentRecordingRenderer;

namespace {

// Sets the process's current animation frame for a scope.
struct ScopedFrame {
    explicit ScopedFrame(double f) : saved(CIBase::currentFrame) { CIBase::currentFrame = f; }
    ~ScopedFrame() { CIBase::currentFrame = saved; }
    void set(double f) { CIBase::currentFrame = f; }
    double saved;
};

struct CurveCase {
    const char* what;
    std::vector<std::pair<double, float>> keys;
    int mode;
    double t;
    float want;
};

TEST(AnimationCurve, ValuesAcrossModesAndDegenerateCurves) {
    const std::vector<std::pair<double, float>> ramp = {{0, 0}, {10, 100}};
    const CurveCase cases[] = {
        {"inside the keys", ramp, 1, 5, 50},
        {"cycle wraps one period", ramp, 1, 15, 50},
        {"cycle with offset adds one rise", ramp, 2, 15, 150},
        {"oscillate on an odd cycle runs back", ramp, 3, 15, 50},
        {"oscillate at 12", ramp, 3, 12, 80},
        {"oscillate on an even cycle runs forward", ramp, 3, 25, 50},
        {"extrapolated before the first key", {{10, 0}, {20, 100}}, 1, 5, -50},
        {"unknown mode extrapolates after the last key", ramp, 7, 15, 150},
        {"three keys, middle segment", {{0, 0}, {10, 100}, {20, 50}}, 1, 15, 75},
        // Offset mode: wrap and offset share one cycle count, so the curve is
        // continuous at the period and before frame 0.
        {"offset mode at the period", ramp, 2, 10, 100},
        {"offset mode before frame 0", ramp, 2, -5, -50},
        {"offset mode two periods on", ramp, 2, 25, 250},
        // Degenerate curves give constants, never a division by zero.
        {"one key, before it", {{3, 7}}, 1, -5, 7},
        {"one key, on it", {{3, 7}}, 2, 3, 7},
        {"one key, after it", {{3, 7}}, 3, 100, 7},
        {"last key at frame 0", {{-10, 5}, {0, 15}}, 1, 4, 15},
        {"two keys on the last frame", {{0, 0}, {10, 100}, {10, 200}}, 1, 10, 200},
        {"two keys on the first frame", {{0, 40}, {0, 60}, {10, 100}}, 7, -1, 40},
    };
    for (const CurveCase& c : cases) {
        CIAnimationCurvef curve;
        for (const auto& k : c.keys) curve.addKey(k.first, k.second);
        curve.setRepeatMode(c.mode);
        const float got = curve.getValue(c.t, -999);
        EXPECT_TRUE(std::isfinite(got)) << c.what;
        EXPECT_NEAR(got, c.want, 1e-3) << c.what;
    }
    CIAnimationCurvef empty;
    EXPECT_EQ(empty.getValue(5, 42.5f), 42.5f);
}

TEST(KeyframeTransform, ChannelsFollowTheCurrentFrame) {
    ScopedFrame frame(5);
    CIKeyframeTransform t;
    t.setTranslation(0, 3, 4);
    t.keyTranslateX(0, 0);
    t.keyTranslateX(10, 100);
    t.keyRotate(0, 0, 0, 0);
    t.keyRotate(10, 0, 90, 0);
    t.addKey(String("TranslateX"), 20, 1000);   // names are case-sensitive
    t.addKey(String("scaleZ"), 0, 1);
    t.addKey(String("scaleZ"), 10, 3);

    expectNear(t.getTranslation(), V(50, 3, 4), 1e-4f, "unkeyed axes keep their values");
    expectNear(t.getRotation(), V(0, 45, 0), 1e-4f);
    expectNear(t.getScaling(), V(1, 1, 2), 1e-4f);
    EXPECT_EQ(t.getAnimationCurve(CIKeyframeTransform::TranslateX).numKeys(), 2);
    EXPECT_EQ(&t.getAnimationCurve(7), &t.getAnimationCurve(CIKeyframeTransform::TranslateX));
    EXPECT_EQ(t.getAnimationCurve(CIKeyframeTransform::ScaleZ).numKeys(), 2);
    EXPECT_EQ(t.getAnimationCurve(CIKeyframeTransform::ScaleY).numKeys(), 0);

    // The same values set by hand on an Euler transform give the same matrix.
    CIEulerTransform reference;
    reference.setTranslation(50, 3, 4);
    reference.setRotation(0, 45, 0);
    reference.setScaling(1, 1, 2);
    const glm::mat4 want = toGlm(reference.getMatrix());
    expectMatrixNear(t.getWorldMatrix(), want, 1e-4f, "frame 5");

    // A frame change rebuilds the cached matrices from the curves.
    frame.set(15);   // cycles back to frame 5
    expectMatrixNear(t.getWorldMatrix(), want, 1e-4f, "frame 15");
    frame.set(7.5);
    EXPECT_NEAR(t.getWorldMatrix().m[12], 75, 1e-4);
    EXPECT_NEAR(t.getMatrix().m[12], 75, 1e-4);
    expectNear(t.getRotation(), V(0, 67.5f, 0), 1e-4f);
}

TEST(KeyframeTransform, FrameRange) {
    ScopedFrame frame(25);
    CIKeyframeTransform t;
    EXPECT_FLOAT_EQ(t.getFrame(), 25);
    t.setStartFrame(10);
    t.setEndFrame(20);
    EXPECT_FLOAT_EQ(t.getFrame(), 15);
    EXPECT_FLOAT_EQ(t.getFrameCount(), 10);
    t.setEndFrame(10);
    EXPECT_FLOAT_EQ(t.getFrame(), 10);
}

TEST(MoveableTransform, FrameMovesAndMatrices) {
    CIMoveableTransform t;
    expectMatrixNear(t.getMatrix(), glm::mat4(1), 0, "fresh");
    t.move(2, false);
    expectNear(t.getPosition(), V(0, 0, -2), 1e-6f);
    EXPECT_FLOAT_EQ(t.getWalkedWay(), 2);
    t.move(-2, false);
    expectNear(t.getPosition(), V(0, 0, 0), 1e-6f);
    EXPECT_FLOAT_EQ(t.getWalkedWay(), 0);
    t.strafe(3, false);
    expectNear(t.getPosition(), V(3, 0, 0), 1e-6f);
    t.rotate(90);
    expectNear(t.getViewVector(), V(-1, 0, 0), 1e-6f);
    expectNear(t.getRightVector(), V(0, 0, -1), 1e-6f);
    t.tilt(90);
    expectNear(t.getUpVector(), V(0, 0, -1), 1e-6f, "up turned about the view vector");
    expectNear(t.getGravityVector(), V(0, 0, 1), 1e-6f);
    const CIMatrix4f& m = t.getMatrix();
    const V cols[4] = {t.getRightVector(), t.getUpVector(), -t.getViewVector(), t.getPosition()};
    for (int c = 0; c < 4; ++c)
        expectNear(V(m.m[4 * c], m.m[4 * c + 1], m.m[4 * c + 2]), cols[c], 1e-6f, "column");
}

// Every vector setter marks the cached world matrices stale, also the children's.
TEST(MoveableTransform, VectorSettersMarkTheMatricesStale) {
    struct Setter {
        const char* what;
        void (*apply)(CIMoveableTransform&);
        int element;   // a world matrix element the setter changes
        float want;
    };
    const Setter setters[] = {
        {"view", [](CIMoveableTransform& t) { t.setViewVector(V(0, 0, 1)); }, 10, -1},
        {"right", [](CIMoveableTransform& t) { t.setRightVector(V(0, 0, 5)); }, 2, 5},
        {"up", [](CIMoveableTransform& t) { t.setUpVector(V(0, 2, 0), false); }, 5, 2},
        {"position", [](CIMoveableTransform& t) { t.setPosition(1, 2, 3); }, 13, 2},
    };
    for (const Setter& s : setters) {
        CIMoveableTransform t;
        CIEulerTransform child;
        child.setParent(&t);
        EXPECT_FLOAT_EQ(t.getWorldMatrix().m[s.element], s.element % 5 == 0 ? 1 : 0) << s.what;
        child.getWorldMatrix();
        s.apply(t);
        EXPECT_FLOAT_EQ(t.getWorldMatrix().m[s.element], s.want) << s.what;
        EXPECT_FLOAT_EQ(child.getWorldMatrix().m[s.element], s.want) << s.what << " (child)";
    }
}

// Two triangles of a square with the given corners (counter-clockwise seen from
// the side the normal points to).
struct Quad {
    Quad(V a, V b, V c, V d, unsigned layer) : object(nullptr) {
        fillMesh(mesh, {a, b, c, a, c, d});
        object.setMesh(&mesh);
        object.setCollisionLayer((int)layer);
    }
    CIMesh mesh;
    CIPolyObject object;
};

struct EventCounter {
    int count = 0;
    CICollisionEventParameters last;
    void onCollision(const CICollisionEventParameters& p) {
        ++count;
        last = p;
    }
};

TEST(MoveableTransform, CollideAndSlideAgainstAWall) {
    CurrentRecordingRenderer renderer;
    // A wall at z = -5 facing the walker at the origin.
    Quad wall(V(-50, -50, -5), V(50, -50, -5), V(50, 50, -5), V(-50, 50, -5), 1);
    const float eps = 0.005f;
    {
        CIMoveableTransform t;
        t.collideAndSlide(V(0, 0, 3));   // away from the wall: the full vector
        expectNear(t.getPosition(), V(0, 0, 3), 1e-5f);
        t.setPosition(0, 0, 0);
        t.move(10, true);   // straight into it
        expectNear(t.getPosition(), V(0, 0, -4 + eps), 1e-3f, "stops short of the wall");
        EXPECT_FLOAT_EQ(t.getWalkedWay(), 10);
    }
    {
        CIMoveableTransform t;
        t.setCollisionLayer(2);   // the wall is not in this layer
        t.move(10, true);
        expectNear(t.getPosition(), V(0, 0, -10), 1e-5f);
    }
    // Invariants over many directions and radii: never through the wall, never
    // farther than asked, and the motion along the wall is kept.
    Random rnd(11);
    for (int i = 0; i < 200; ++i) {
        CIMoveableTransform t;
        const float r = rnd.uniform(0.3f, 2);
        t.setCollisionSphere(V(0, 0, 0), r);
        const V start(rnd.uniform(-5, 5), rnd.uniform(-5, 5), rnd.uniform(-5 + r + 0.1f, 3));
        t.setPosition(start);
        const V v(rnd.uniform(-6, 6), rnd.uniform(-6, 6), rnd.uniform(-12, 2));
        t.collideAndSlide(v);
        const V p = t.getPosition();
        const std::string what = "case " + std::to_string(i);
        EXPECT_GE(p.z + 5, r - 1e-3f) << what;
        EXPECT_LE((p - start).length(), v.length() + 1e-3f) << what;
        if (start.z + v.z - r >= -5 + 0.01f) {
            expectNear(p, start + v, 1e-3f, what + " (free)");
        } else {
            EXPECT_NEAR(p.z, -5 + r + eps * r, 2e-2f * r) << what << " (against the wall)";
            EXPECT_NEAR(p.x, start.x + v.x, 2e-2f) << what;
            EXPECT_NEAR(p.y, start.y + v.y, 2e-2f) << what;
        }
    }
}

TEST(MoveableTransform, GravityAndOverlap) {
    CurrentRecordingRenderer renderer;
    Quad floor(V(-50, 0, 50), V(50, 0, 50), V(50, 0, -50), V(-50, 0, -50), 1);
    struct Fall {
        const char* what;
        float height;
        float wantY;
        int events;
    };
    const Fall falls[] = {
        {"lands on ground within reach", 0.5f, 0, 1},
        {"falls by one gravity vector", 20, 19, 0},
        {"steps up onto ground above the feet", -5, 0, 1},
        {"ground beyond the step height is out of reach", -12, -13, 0},
    };
    for (const Fall& f : falls) {
        CIMoveableTransform t;
        EventCounter counter;
        t.collisionEvent.add(&counter, &EventCounter::onCollision);
        t.setPosition(2, f.height, 3);
        t.gravity(1);
        expectNear(t.getPosition(), V(2, f.wantY, 3), 1e-4f, f.what);
        EXPECT_EQ(counter.count, f.events) << f.what;
        if (f.events) {
            EXPECT_EQ(counter.last.sender, static_cast<CIBase*>(&t)) << f.what;
            EXPECT_EQ(counter.last.info.polyObject, &floor.object) << f.what;
        }
    }
    {
        CIMoveableTransform t;   // the ground layer leaves the floor out
        t.setGroundCollisionLayer(2);
        t.setPosition(0, 0.5f, 0);
        t.gravity(1);
        expectNear(t.getPosition(), V(0, -0.5f, 0), 1e-5f);
    }
    {
        CIMoveableTransform t;   // sunk into the floor: pushed out along its normal
        t.setPosition(1, 0.25f, 1);
        t.checkCollision();
        EXPECT_NEAR(t.getPosition().y, 1, 1e-4);
        expectNear(t.getLastPosition(), t.getPosition(), 0);
    }
}

}  // namespace
