// Keyframe transforms: an Euler transform whose translation, rotation and scaling
// come from nine curves evaluated at the current animation frame.
#pragma once

#include "ciAnimationCurve.h"
#include "ciString.h"
#include "ciTransform.h"

namespace core {

// A frame range: without one the animation frame is the current frame.
class CIKeyableTransform {
public:
    void setStartFrame(float f) { startFrame = f; hasRange = true; }
    void setEndFrame(float f) { endFrame = f; hasRange = true; }
    float getStartFrame() const { return startFrame; }
    float getEndFrame() const { return endFrame; }
    float getFrameCount() const { return endFrame - startFrame; }
    float getFrame() const;

protected:
    float startFrame = 0;
    float endFrame = 0;
    bool hasRange = false;
};

class CIKeyframeTransform : public CIEulerTransform, public CIKeyableTransform {
public:
    enum : int {
        TranslateX = 65536, TranslateY, TranslateZ,
        RotateX, RotateY, RotateZ,
        ScaleX, ScaleY, ScaleZ
    };

    CIKeyframeTransform();

    void frameChanged() override;
    CIVertex<float> getTranslation() override;
    CIVertex<float> getRotation() override;
    CIVertex<float> getScaling() override;
    // Any other identifier gives the translate-X curve.
    virtual CIAnimationCurvef& getAnimationCurve(int id);

    void keyTranslate(double frame, float x, float y, float z);
    void keyRotate(double frame, float x, float y, float z);
    void keyScale(double frame, float x, float y, float z);
    void keyTranslateX(double frame, float v);
    void keyTranslateY(double frame, float v);
    void keyTranslateZ(double frame, float v);
    void keyRotateX(double frame, float v);
    void keyRotateY(double frame, float v);
    void keyRotateZ(double frame, float v);
    void keyScaleX(double frame, float v);
    void keyScaleY(double frame, float v);
    void keyScaleZ(double frame, float v);
    // Channel names "translateX" ... "scaleZ" (case-sensitive); others are ignored.
    void addKey(const String& name, double frame, float value);

    bool hasTranslationKeys() const { return translationKeys; }
    bool hasRotationKeys() const { return rotationKeys; }
    bool hasScalingKeys() const { return scalingKeys; }

protected:
    bool translationKeys = false;
    bool rotationKeys = false;
    bool scalingKeys = false;
    CIAnimationCurvef translateX, translateY, translateZ;
    CIAnimationCurvef rotateX, rotateY, rotateZ;
    CIAnimationCurvef scaleX, scaleY, scaleZ;
};

}  // namespace core
