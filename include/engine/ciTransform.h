// Scene-graph nodes: CITransform (local matrix, cached world matrix and inverses,
// attached objects, child transforms), CIEulerTransform (translation, Euler
// rotation, scaling, orientation) and CINullTransform (a matrix-free node; the
// scene root is one). Parents, children and objects are not owned; a transform
// registers with the scene manager when made and detaches from everything when
// destroyed.
#pragma once

#include "ciArray.h"
#include "ciBase.h"
#include "ciBox.h"
#include "ciEvent.h"
#include "ciMatrix4.h"
#include "ciVertex.h"

namespace core {

class CIObject;
class CITransform;

// Raised when a transform's matrices became stale.
struct CIMatrixEventParameters {
    CIBase* sender = nullptr;            // null when a transform raises the event
    CITransform* transform = nullptr;    // the transform whose matrices are stale
};

class CITransform : public CIBase {
public:
    // Update flags: what is stale while the flag is set.
    enum : int {
        UpdateMatrix = 0,               // local matrix
        UpdateWorldMatrix = 1,
        UpdateInvertedMatrix = 2,
        UpdateInvertedWorldMatrix = 3,
        UpdateWorldBindPose = 4,
        UpdateTranslation = 5,          // value changed since it was last read
        UpdateRotation = 6,
        UpdateScaling = 7
    };
    static constexpr int UpdateFlagCount = 8;

    CITransform();
    // Leaves the scene manager's list and its parent's child list; children become
    // roots and attached objects lose their transform.
    virtual ~CITransform();
    CITransform(const CITransform&) = delete;
    CITransform& operator=(const CITransform&) = delete;

    virtual bool needUpdate(int i);
    virtual void frameChanged();
    virtual bool hasMatrix();
    virtual const CIMatrix4f& getMatrix();
    // Parent's world matrix times the local matrix.
    virtual const CIMatrix4f& getWorldMatrix();
    // In place, by the world matrix (w = 1, no division); nothing for the identity.
    virtual void transformPoint(CIVertex<float>& p);
    // The box around all eight transformed corners (minimum and maximum sorted).
    virtual void transformBox(CIBox<float>& box);
    virtual void transformPoints(CIVertex<float>& a, CIVertex<float>& b, CIVertex<float>& c);

    bool hasChanged() { return needUpdate(UpdateMatrix); }
    // Flags 0 and 1 mark the local and world caches here and the world caches of
    // every descendant, raising the change event on each.
    void setNeedUpdate(int i);
    void setUpdateDone(int i);
    // Flag 1 set here or on an ancestor.
    bool worldMatrixChanged();
    // Calls frameChanged() when CIBase's current frame moved since the last check.
    void checkForUpdates();

    bool hasParent() const { return parent != nullptr; }
    CITransform* getParent() const { return parent; }
    // Moves this transform under p (null: a root). Refused with a log line when p is
    // this transform or one of its descendants.
    bool setParent(CITransform* p);
    // child->setParent(this).
    bool addChild(CITransform* child);
    int numChilds() const { return childs.count(); }
    CITransform* getChild(int i) const { return childs[i]; }   // i must be valid
    // Direct children first (exact CIBase name), then, when recursive, each child's
    // subtree in order. Null when nothing matches.
    CITransform* getChild(const String& name, bool recursive) const;

    // Objects call these from CIObject::setTransform.
    void addObject(CIObject* object);
    void removeObject(CIObject* object);   // every entry equal to the pointer
    int numObjects() const { return objects.count(); }
    CIObject* getObject(int i) const { return objects[i]; }   // i must be valid

    const CIMatrix4f& getBindPose() const { return bindPose; }
    void setBindPose(const CIMatrix4f& pose);
    bool hasBindPose() const { return bindPoseSet; }
    // World matrix times the bind pose, computed on every call.
    const CIMatrix4f& getWorldBindPose();

    const CIMatrix4f& getInvertedMatrix();
    const CIMatrix4f& getInvertedWorldMatrix();
    CIVertex<float> getWorldPosition();

    // Pushes the local matrix, draws the attached objects, then the children.
    void draw();

    CIEventBase<CIMatrixEventParameters> changeEvent;

protected:
    // Marks the world caches of this transform's descendants.
    void markDescendantsStale();
    void raiseChange();
    bool isAncestorOrSelf(const CITransform* t) const;

    double lastFrame;
    bool updateFlags[UpdateFlagCount];
    CIMatrix4f bindPose;
    CIMatrix4f worldBindPose;
    CIMatrix4f matrix;
    CIMatrix4f invertedMatrix;
    CIMatrix4f worldMatrix;
    CIMatrix4f invertedWorldMatrix;
    CITransform* parent;                 // not owned
    CIArray<CITransform*> childs;        // not owned
    CIArray<CIObject*> objects;          // not owned
    bool bindPoseSet;
};

// Local matrix T * S * O * R: a point is rotated (rotation in the rotation order,
// then the orientation in order Z * Y * X), scaled along the parent's axes, then
// translated. Angles are in degrees. The pivot is stored; it does not move the
// matrix.
class CIEulerTransform : public CITransform {
public:
    CIEulerTransform();
    CIEulerTransform(float x, float y, float z);

    const CIMatrix4f& getMatrix() override;

    virtual void setTranslation(float x, float y, float z, bool movePivot = false);
    virtual CIVertex<float> getTranslation();   // clears flag 5
    virtual void setRotation(float x, float y, float z);
    virtual CIVertex<float> getRotation();      // clears flag 6
    virtual void setRotationOrder(CIRotationOrder order);
    virtual void setScaling(float x, float y, float z);
    virtual CIVertex<float> getScaling();       // clears flag 7
    virtual void setPivot(float x, float y, float z);
    virtual CIVertex<float> getPivot();
    virtual void setOrientation(float x, float y, float z);

    CIRotationOrder getRotationOrder() const { return rotationOrder; }
    CIVertex<float> getOrientation() const { return orientation; }
    bool hasOrientation() const { return orientationSet; }

    // Relative forms: add to the stored values (scale adds to the factors).
    void translate(float dx, float dy, float dz, bool movePivot = false);
    void rotate(float dx, float dy, float dz);
    void scale(float dx, float dy, float dz);

protected:
    CIVertex<float> pivot;
    CIVertex<float> translation;
    CIVertex<float> rotation;
    CIVertex<float> scaling;
    CIVertex<float> orientation;
    CIRotationOrder rotationOrder;
    bool orientationSet;
};

// A node without a matrix of its own: it draws with its parent's matrix, so its
// world matrix is the parent's (the identity without a parent) and its point
// operations use that.
class CINullTransform : public CITransform {
public:
    explicit CINullTransform(CITransform* parent = nullptr);

    bool needUpdate(int i) override;   // always false
    bool hasMatrix() override;         // false
    const CIMatrix4f& getMatrix() override;
    const CIMatrix4f& getWorldMatrix() override;
};

}  // namespace core
