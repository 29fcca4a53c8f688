/*
 * Moves an object through the scene by its own view, right and up vectors, with optional collision
 * handling. Each change writes the vectors or the position and flags the matrix, which getMatrix()
 * then rebuilds from them. Walking with collision goes through collideAndSlide(), which scales the
 * move by the collision radius and lets collideWithWorld() slide it along obstacles. Falling is a
 * separate step: gravity() looks for ground with a ray and sets the object on it.
 */
#include "ciMoveableTransform.h"

#include "ciMath.h"

namespace core {

namespace {
// Measured in units of the collision radius: with a radius of 2 the gap kept is 0.01.
const float kCloseDistance = 0.005f;
// Depth counts from 0, so at most six passes run for one move.
const int kMaxSlideDepth = 5;
}  // namespace

CIMoveableTransform::CIMoveableTransform()
    : viewVector(0, 0, -1), upVector(0, 1, 0), rightVector(1, 0, 0), gravityVector(0, -1, 0),
      position(0, 0, 0), mode(0), walkedWay(0), stepHeight(10), collisionRadius(1),
      lastPosition(0, 0, 0), collisionOffset(0, 0, 0), groundCollisionLayer(0xFFFFFFFFu),
      collisionLayer(0xFFFFFFFFu) {}

// The object looks along its negative z axis, hence the negated view vector in the third column.
// The children are flagged because their world matrices build on this one.
const CIMatrix4f& CIMoveableTransform::getMatrix() {
    matrix.setIdentity();
    const CIVertex<float> cols[4] = {rightVector, upVector, -viewVector, position};
    for (int c = 0; c < 4; ++c) {
        matrix.m[c * 4 + 0] = cols[c].x;
        matrix.m[c * 4 + 1] = cols[c].y;
        matrix.m[c * 4 + 2] = cols[c].z;
        matrix.m[c * 4 + 3] = c == 3 ? 1.0f : 0.0f;
    }
    updateFlags[UpdateMatrix] = false;
    for (CITransform* child : childs) child->setNeedUpdate(UpdateWorldMatrix);
    return matrix;
}

// lastPosition follows, so a jump to a new place does not look like a movement.
void CIMoveableTransform::setPosition(const CIVertex<float>& p) {
    position = p;
    lastPosition = p;
    setNeedUpdate(UpdateMatrix);
}

// The axes are copied into the matrix as they are. Callers of the vector setters must keep them
// perpendicular and of unit length.
void CIMoveableTransform::setViewVector(const CIVertex<float>& v) {
    viewVector = v;
    setNeedUpdate(UpdateMatrix);
}

void CIMoveableTransform::setRightVector(const CIVertex<float>& v) {
    rightVector = v;
    setNeedUpdate(UpdateMatrix);
}

void CIMoveableTransform::setUpVector(const CIVertex<float>& up, bool setGravity) {
    upVector = up;
    if (setGravity) gravityVector = -up;
    setNeedUpdate(UpdateMatrix);
}

void CIMoveableTransform::setCollisionSphere(const CIVertex<float>& offset, float radius) {
    collisionOffset = offset;
    collisionRadius = radius;
}

// walkedWay takes the requested signed distance: walking back reduces it, and a blocked move still
// counts in full.
void CIMoveableTransform::move(float distance, bool collide) {
    walkedWay += distance;
    const CIVertex<float> d = viewVector * distance;
    if (collide) collideAndSlide(d);
    else position += d;
    setNeedUpdate(UpdateMatrix);
}

void CIMoveableTransform::strafe(float distance, bool collide) {
    walkedWay += distance;
    const CIVertex<float> d = rightVector * distance;
    if (collide) collideAndSlide(d);
    else position += d;
    setNeedUpdate(UpdateMatrix);
}

// Turns around the up vector, which itself stays fixed. Gravity is set against it again, replacing
// a direction that setUpVector() had left apart.
void CIMoveableTransform::rotate(float degrees) {
    const float a = degrees * CIMath::MDegToRad;
    viewVector = viewVector.getRotated(upVector, a);
    rightVector = rightVector.getRotated(upVector, a);
    gravityVector = -upVector;
    setNeedUpdate(UpdateMatrix);
}

void CIMoveableTransform::tilt(float degrees) {
    const float a = degrees * CIMath::MDegToRad;
    upVector = upVector.getRotated(viewVector, a);
    rightVector = rightVector.getRotated(viewVector, a);
    gravityVector = -upVector;
    setNeedUpdate(UpdateMatrix);
}

// The ray starts stepHeight above the position so that ground higher than the feet is found too.
// With amount 1 and stepHeight 10 it accepts ground from 10 above to 1 below, which lets the
// object climb steps. If nothing is hit, the object falls by the full amount.
void CIMoveableTransform::gravity(float amount) {
    CIVertex<float> target = position + gravityVector * amount;
    const CIVertex<float> origin = position + upVector * stepHeight;
    CICollisionDetection detection(groundCollisionLayer);
    detection.reset(origin, gravityVector);
    bool found = false;
    float best = 0;
    CICollisionInfo info;
    for (; !detection.isDone(); detection.next()) {
        const CICollisionInfo& hit = detection.getCollision();
        const float d = (hit.contactPoint - origin).length();
        if (d > amount + stepHeight) continue;
        // Hits are not assumed to arrive sorted by distance, so the nearest is kept.
        if (!found || d < best) {
            found = true;
            best = d;
            target = hit.contactPoint;
            info = hit;
        }
    }
    // Sent before the position changes, so a handler still reads the old place; a position set by
    // the handler is overwritten right after.
    if (found) collisionEvent(CICollisionEventParameters(this, info));
    position = target;
    setNeedUpdate(UpdateMatrix);
}

void CIMoveableTransform::checkCollision() {
    CICollisionDetection detection(collisionLayer);
    detection.reset(position + collisionOffset, collisionRadius);
    if (!detection.isDone()) {
        const CICollisionInfo& hit = detection.getCollision();
        // Puts the sphere's centre one radius off the surface, then takes the offset away again.
        // For a floor at y = 0, radius 1 and offset 0.5 upwards, the position ends at y = 0.5.
        position = hit.contactPoint + hit.getNormal() * collisionRadius - collisionOffset;
        setNeedUpdate(UpdateMatrix);
    }
    lastPosition = position;
}

// Dividing by the radius turns the sphere into a unit sphere, the space in which
// collideWithWorld() works. The radius must not be 0.
void CIMoveableTransform::collideAndSlide(const CIVertex<float>& v) {
    const float r = collisionRadius;
    CIEllipsoid e;
    e.radius = CIVertex<float>(r, r, r);
    e.velocity = v;
    e.position = position + collisionOffset;
    const CIVertex<float> p = e.position / e.radius;
    const CIVertex<float> w = v / e.radius;
    const CIVertex<float> q = collideWithWorld(e, p, w, 0);
    position = CIVertex<float>(q.x * r, q.y * r, q.z * r) - collisionOffset;
}

CIVertex<float> CIMoveableTransform::collideWithWorld(CIEllipsoid& e, CIVertex<float> p,
                                                      CIVertex<float> w, int depth) {
    if (depth > kMaxSlideDepth) return p;
    e.eVelocity = w;
    e.eNormalizedVelocity = w.getNormalized();
    e.eBasePoint = p;
    CICollisionInfo info;
    // Nothing in the way: the whole remaining move is made.
    if (!CICollisionDetection::getClosestCollission(e, info, collisionLayer)) return p + w;
    const float t = info.distance;
    CIVertex<float> s = info.contactPoint;
    const CIVertex<float> destination = p + w;
    CIVertex<float> base = p;
    if (t >= kCloseDistance) {
        const CIVertex<float> n = w.getNormalized();
        // Stops just short of the contact, so the next pass does not start touching the surface: a
        // distance of 0.3 advances 0.295. The contact point is drawn back by the same gap to stay
        // in line with it.
        base = p + n * (t - kCloseDistance);
        s -= (w * (t - kCloseDistance)).getNormalized() * kCloseDistance;
    }
    const CIVertex<float> normal = (base - s).getNormalized();
    // Projects the destination onto the plane through the contact point. With normal (0,1,0) and
    // contact height 0, a destination of (2,-0.5,0) becomes (2,0,0).
    const CIVertex<float> slid = destination - normal * (destination.dot(normal) - s.dot(normal));
    const CIVertex<float> velocity = slid - s;
    // A remainder smaller than the gap ends the slide, which avoids trembling in corners.
    if (velocity.length() < kCloseDistance) return base;
    return collideWithWorld(e, base, velocity, depth + 1);
}

}  // namespace core
