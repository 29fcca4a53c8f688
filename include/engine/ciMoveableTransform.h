// A transform for a walker or a free camera: its own orthonormal frame, a
// position and a gravity direction; it moves through the scene's poly objects as
// a sphere that collides with their triangles and slides along them.
#pragma once

#include "ciCollisionDetection.h"
#include "ciEvent.h"
#include "ciTransform.h"
#include "ciVertex.h"

namespace core {

struct CICollisionEventParameters {
    CICollisionEventParameters() {}
    CICollisionEventParameters(CIBase* s, const CICollisionInfo& i) : sender(s), info(i) {}
    CIBase* sender = nullptr;
    CICollisionInfo info;   // a copy of the ground hit
};

class CIMoveableTransform : public CITransform {
public:
    typedef int Mode;

    CIMoveableTransform();

    // Rebuilt on every call from the frame and the position.
    const CIMatrix4f& getMatrix() override;

    void setPosition(const CIVertex<float>& p);
    void setPosition(float x, float y, float z) { setPosition(CIVertex<float>(x, y, z)); }
    CIVertex<float> getPosition() const { return position; }
    // The vector setters mark the local matrix stale, like the position.
    void setViewVector(const CIVertex<float>& v);
    CIVertex<float> getViewVector() const { return viewVector; }
    void setRightVector(const CIVertex<float>& v);
    CIVertex<float> getRightVector() const { return rightVector; }
    void setUpVector(const CIVertex<float>& up, bool setGravity);
    CIVertex<float> getUpVector() const { return upVector; }
    void setGravityVector(const CIVertex<float>& g) { gravityVector = g; }
    CIVertex<float> getGravityVector() const { return gravityVector; }
    void setCollisionSphere(const CIVertex<float>& offset, float radius);
    CIVertex<float> getCollisionOffset() const { return collisionOffset; }
    float getCollisionRadius() const { return collisionRadius; }
    void setStepHeight(float h) { stepHeight = h; }
    float getStepHeight() const { return stepHeight; }
    void setMode(Mode m) { mode = m; }
    Mode getMode() const { return mode; }
    float getWalkedWay() const { return walkedWay; }
    CIVertex<float> getLastPosition() const { return lastPosition; }
    void setGroundCollisionLayer(unsigned int layer) { groundCollisionLayer = layer; }
    void setCollisionLayer(unsigned int layer) { collisionLayer = layer; }

    void move(float distance, bool collide);
    void strafe(float distance, bool collide);
    void rotate(float degrees);   // about the up vector
    void tilt(float degrees);     // about the view vector
    void gravity(float amount);
    void checkCollision();
    void collideAndSlide(const CIVertex<float>& v);
    CIVertex<float> collideWithWorld(CIEllipsoid& e, CIVertex<float> p, CIVertex<float> w, int depth);

    CIEventBase<CICollisionEventParameters> collisionEvent;

protected:
    CIVertex<float> viewVector;
    CIVertex<float> upVector;
    CIVertex<float> rightVector;
    CIVertex<float> gravityVector;
    CIVertex<float> position;
    Mode mode;
    float walkedWay;
    float stepHeight;
    float collisionRadius;
    CIVertex<float> lastPosition;
    CIVertex<float> collisionOffset;
    unsigned int groundCollisionLayer;
    unsigned int collisionLayer;
};

}  // namespace core
