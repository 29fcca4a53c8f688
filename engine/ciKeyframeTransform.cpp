/*
 * Animates translation, rotation and scaling of a transform from one curve per axis. Adding keys
 * marks the group as keyed; frameChanged then flags the keyed groups as out of date, and the
 * getters evaluate the curves at the current frame only when their flag is set. The values land in
 * the members of the base transform, whose own getter gives the result. A group without keys is
 * not flagged by frameChanged.
 */
#include "ciKeyframeTransform.h"

#include <cmath>

#include "ciBase.h"

namespace core {

// With a range the frame repeats: for 10 to 30, frame 45 gives 10 + fmod(45, 20) = 15. endFrame
// itself is not reached, as frame 20 gives 10 again. A range that is empty or reversed stays at
// startFrame.
float CIKeyableTransform::getFrame() const {
    const float current = (float)CIBase::getCurrentFrame();
    if (!hasRange) return current;
    const float count = endFrame - startFrame;
    if (count > 0) return startFrame + std::fmod(current, count);
    return startFrame;
}

CIKeyframeTransform::CIKeyframeTransform() {}

void CIKeyframeTransform::frameChanged() {
    const int flags[3] = {UpdateTranslation, UpdateRotation, UpdateScaling};
    const bool keyed[3] = {translationKeys, rotationKeys, scalingKeys};
    for (int i = 0; i < 3; ++i) {
        if (!keyed[i]) continue;
        // The group flag makes the getter evaluate its curves; the matrix needs its own mark
        // because it is built from these values.
        updateFlags[flags[i]] = true;
        setNeedUpdate(UpdateMatrix);
    }
}

CIVertex<float> CIKeyframeTransform::getTranslation() {
    CIAnimationCurvef* c[3] = {&translateX, &translateY, &translateZ};
    // Comes before the flag is read, so that pending updates are taken into account. The getters
    // for rotation and scaling follow the same order.
    checkForUpdates();
    if (updateFlags[UpdateTranslation]) {
        const double f = getFrame();
        // The curve is also handed the present value of the axis, and its result replaces that
        // value.
        translation.z = c[2]->getValue(f, translation.z);
        translation.y = c[1]->getValue(f, translation.y);
        translation.x = c[0]->getValue(f, translation.x);
    }
    return CIEulerTransform::getTranslation();
}

CIVertex<float> CIKeyframeTransform::getRotation() {
    CIAnimationCurvef* c[3] = {&rotateX, &rotateY, &rotateZ};
    checkForUpdates();
    if (updateFlags[UpdateRotation]) {
        const double f = getFrame();
        rotation.z = c[2]->getValue(f, rotation.z);
        rotation.y = c[1]->getValue(f, rotation.y);
        rotation.x = c[0]->getValue(f, rotation.x);
    }
    return CIEulerTransform::getRotation();
}

CIVertex<float> CIKeyframeTransform::getScaling() {
    CIAnimationCurvef* c[3] = {&scaleX, &scaleY, &scaleZ};
    checkForUpdates();
    if (updateFlags[UpdateScaling]) {
        const double f = getFrame();
        scaling.z = c[2]->getValue(f, scaling.z);
        scaling.y = c[1]->getValue(f, scaling.y);
        scaling.x = c[0]->getValue(f, scaling.x);
    }
    return CIEulerTransform::getScaling();
}

// An unknown id gives translateX. Keys added through the returned reference do not set
// translationKeys, rotationKeys or scalingKeys, on which frameChanged depends; the key methods do
// both.
CIAnimationCurvef& CIKeyframeTransform::getAnimationCurve(int id) {
    switch (id) {
    case TranslateY: return translateY;
    case TranslateZ: return translateZ;
    case RotateX: return rotateX;
    case RotateY: return rotateY;
    case RotateZ: return rotateZ;
    case ScaleX: return scaleX;
    case ScaleY: return scaleY;
    case ScaleZ: return scaleZ;
    default: return translateX;
    }
}

void CIKeyframeTransform::keyTranslate(double frame, float x, float y, float z) {
    translateX.addKey(frame, x);
    translateY.addKey(frame, y);
    translateZ.addKey(frame, z);
    // Set for the whole group, even when only one axis gets a key in the methods below. Without it
    // frameChanged would pass over the new keys.
    translationKeys = true;
}

void CIKeyframeTransform::keyRotate(double frame, float x, float y, float z) {
    rotateX.addKey(frame, x);
    rotateY.addKey(frame, y);
    rotateZ.addKey(frame, z);
    rotationKeys = true;
}

void CIKeyframeTransform::keyScale(double frame, float x, float y, float z) {
    scaleX.addKey(frame, x);
    scaleY.addKey(frame, y);
    scaleZ.addKey(frame, z);
    scalingKeys = true;
}

void CIKeyframeTransform::keyTranslateX(double f, float v) { translateX.addKey(f, v); translationKeys = true; }
void CIKeyframeTransform::keyTranslateY(double f, float v) { translateY.addKey(f, v); translationKeys = true; }
void CIKeyframeTransform::keyTranslateZ(double f, float v) { translateZ.addKey(f, v); translationKeys = true; }
void CIKeyframeTransform::keyRotateX(double f, float v) { rotateX.addKey(f, v); rotationKeys = true; }
void CIKeyframeTransform::keyRotateY(double f, float v) { rotateY.addKey(f, v); rotationKeys = true; }
void CIKeyframeTransform::keyRotateZ(double f, float v) { rotateZ.addKey(f, v); rotationKeys = true; }
void CIKeyframeTransform::keyScaleX(double f, float v) { scaleX.addKey(f, v); scalingKeys = true; }
void CIKeyframeTransform::keyScaleY(double f, float v) { scaleY.addKey(f, v); scalingKeys = true; }
void CIKeyframeTransform::keyScaleZ(double f, float v) { scaleZ.addKey(f, v); scalingKeys = true; }

// Looks up the single-axis method by name, so "rotateY" ends in keyRotateY and sets rotationKeys
// with it. An unknown name adds no key and reports nothing.
void CIKeyframeTransform::addKey(const String& name, double frame, float value) {
    typedef void (CIKeyframeTransform::*Method)(double, float);
    static const struct { const char* name; Method method; } table[] = {
        {"translateX", &CIKeyframeTransform::keyTranslateX},
        {"translateY", &CIKeyframeTransform::keyTranslateY},
        {"translateZ", &CIKeyframeTransform::keyTranslateZ},
        {"rotateX", &CIKeyframeTransform::keyRotateX},
        {"rotateY", &CIKeyframeTransform::keyRotateY},
        {"rotateZ", &CIKeyframeTransform::keyRotateZ},
        {"scaleX", &CIKeyframeTransform::keyScaleX},
        {"scaleY", &CIKeyframeTransform::keyScaleY},
        {"scaleZ", &CIKeyframeTransform::keyScaleZ},
    };
    for (const auto& e : table)
        if (name.compare(e.name)) {
            (this->*e.method)(frame, value);
            return;
        }
}

}  // namespace core
