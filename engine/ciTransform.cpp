// Transforms: lazy world matrices and inverses, the node tree, drawing, Euler and
// null transforms.
#include "ciTransform.h"

#include <algorithm>

#include "ciLog.h"
#include "ciRenderer.h"
#include "ciSceneManager.h"
#include "ciSceneObject.h"

namespace core {

// Maintains a tree of transforms whose world matrices and inverses are computed on demand. Setters
// store a value and call setNeedUpdate, which raises stale flags here, marks the descendants and
// fires change events; getters recompute what is flagged and clear the flag. World matrices are
// pulled from the parent upwards, while draw walks downwards and lets the renderer's matrix stack
// combine the levels. setParent keeps both ends of each link in step and refuses loops, on which
// these recursions rely.
CITransform::CITransform()
    : lastFrame(0), updateFlags{false, false, false, false, false, false, false, false},
      parent(nullptr), bindPoseSet(false) {
    for (int i = UpdateMatrix; i <= UpdateWorldBindPose; ++i) updateFlags[i] = true;
    raiseChange();
    CISceneManager::addTransform(this);
}

CITransform::~CITransform() {
    CISceneManager::removeTransform(this);
    if (parent) parent->childs.removeItem(this);
    parent = nullptr;
    // Iterates a copy with the member already emptied, because setNeedUpdate runs change handlers
    // that may look at this node.
    const CIArray<CITransform*> children = childs;
    childs.clear();
    for (CITransform* child : children) {
        child->parent = nullptr;
        // The child becomes a root, so its world matrix no longer includes this transform.
        child->setNeedUpdate(UpdateWorldMatrix);
    }
    // A copy keeps the loop valid even if setTransform removes entries from the list. Objects that
    // meanwhile point to another transform are left alone.
    const CIArray<CIObject*> attached = objects;
    for (CIObject* object : attached)
        if (object->getTransform() == this) object->setTransform(nullptr);
    objects.clear();
}

bool CITransform::needUpdate(int i) {
    return i >= 0 && i < UpdateFlagCount && updateFlags[i];
}

void CITransform::frameChanged() {}
bool CITransform::hasMatrix() { return true; }
const CIMatrix4f& CITransform::getMatrix() { return matrix; }

const CIMatrix4f& CITransform::getWorldMatrix() {
    // Must precede the flag test, since frameChanged may make the matrix stale.
    checkForUpdates();
    if (updateFlags[UpdateWorldMatrix]) {
        if (parent) {
            // The recursion brings stale ancestors up to date first. Parent on the left: a parent
            // moved by 10 in x and a child moved by 2 put the child at 12.
            const CIMatrix4f& parentWorld = parent->getWorldMatrix();
            worldMatrix = CIMatrix4f(parentWorld * getMatrix());
        } else {
            worldMatrix = getMatrix();
        }
        updateFlags[UpdateWorldMatrix] = false;
    }
    return worldMatrix;
}

void CITransform::transformPoint(CIVertex<float>& p) {
    const CIMatrix4f& w = getWorldMatrix();
    if (!w.isIdentity()) w.transformAffine(p);
}

void CITransform::transformBox(CIBox<float>& box) {
    const CIMatrix4f& w = getWorldMatrix();
    if (w.isIdentity()) return;
    // Copied because the first pass of the loop overwrites the box.
    const CIVertex<float> lo = box.minimum, hi = box.maximum;
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i choose the high or low x, y and z: i = 5 gives hi.x, lo.y, hi.z.
        CIVertex<float> c((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
        w.transformAffine(c);
        // The first corner seeds the bounds, so nothing of the old box survives. All corners are
        // needed because a transform can swap or mix the axes: x from 1 to 2 scaled by -1 gives -1
        // and -2, hence a minimum of -2.
        if (i == 0) {
            box.minimum = box.maximum = c;
            continue;
        }
        box.minimum = CIVertex<float>(std::min(box.minimum.x, c.x), std::min(box.minimum.y, c.y),
                                      std::min(box.minimum.z, c.z));
        box.maximum = CIVertex<float>(std::max(box.maximum.x, c.x), std::max(box.maximum.y, c.y),
                                      std::max(box.maximum.z, c.z));
    }
}

void CITransform::transformPoints(CIVertex<float>& a, CIVertex<float>& b, CIVertex<float>& c) {
    const CIMatrix4f& w = getWorldMatrix();
    if (!w.isIdentity()) w.transform(a, b, c);
}

void CITransform::raiseChange() {
    if (!changeEvent.hasHandlers()) return;
    CIMatrixEventParameters p;
    p.sender = nullptr;
    p.transform = this;
    changeEvent(p);
}

void CITransform::setNeedUpdate(int i) {
    if (i < 0 || i >= UpdateFlagCount) return;
    updateFlags[i] = true;
    // The other flags concern one value and touch neither the dependent matrices nor the
    // descendants.
    if (i != UpdateMatrix && i != UpdateWorldMatrix) return;
    for (int k = UpdateMatrix; k <= UpdateWorldBindPose; ++k) updateFlags[k] = true;
    raiseChange();
    markDescendantsStale();
}

// A descendant's local matrix does not depend on its ancestors, so just the world-related flags
// are raised. The walk goes on through children that are already stale, so that their handlers are
// told as well.
void CITransform::markDescendantsStale() {
    for (CITransform* child : childs) {
        child->updateFlags[UpdateWorldMatrix] = true;
        child->updateFlags[UpdateInvertedWorldMatrix] = true;
        child->updateFlags[UpdateWorldBindPose] = true;
        child->raiseChange();
        child->markDescendantsStale();
    }
}

void CITransform::setUpdateDone(int i) {
    if (i >= 0 && i < UpdateFlagCount) updateFlags[i] = false;
}

bool CITransform::worldMatrixChanged() {
    if (needUpdate(UpdateWorldMatrix)) return true;
    // Looks up the chain without recomputing anything: a stale ancestor means this world matrix is
    // due to change too.
    return parent && parent->worldMatrixChanged();
}

void CITransform::checkForUpdates() {
    const double frame = CIBase::getCurrentFrame();
    if (frame != lastFrame) {
        // Stored before the call, so a frameChanged that asks for the world matrix does not call
        // itself again. Further queries in the same frame skip the hook.
        lastFrame = frame;
        frameChanged();
    }
}

bool CITransform::isAncestorOrSelf(const CITransform* t) const {
    for (; t; t = t->parent)
        if (t == this) return true;
    return false;
}

bool CITransform::setParent(CITransform* p) {
    if (p == parent) return true;
    // If A is the parent of B, A->setParent(B) walks up from B, meets A and is refused. With such
    // a loop getWorldMatrix and draw would recurse without end.
    if (p && isAncestorOrSelf(p)) {
        CILog::getDefaultLog()->info() << "[CITransform] Refused parent \"" << p->getName()
                                       << "\" for \"" << getName() << "\": it would close a loop"
                                       << CILog::endl;
        return false;
    }
    // Leaving the old list before joining the new one keeps the node from being drawn under two
    // parents.
    if (parent) parent->childs.removeItem(this);
    parent = p;
    if (p) p->childs.append(this);
    setNeedUpdate(UpdateWorldMatrix);
    return true;
}

bool CITransform::addChild(CITransform* child) {
    if (!child) return false;
    return child->setParent(this);
}

CITransform* CITransform::getChild(const String& name, bool recursive) const {
    // Direct children are tried first, so a near match wins over a deeper one. As used here,
    // compare returns true on equality, unlike std::string::compare.
    for (CITransform* c : childs)
        if (c->getName().compare(name)) return c;
    if (!recursive) return nullptr;
    for (CITransform* c : childs)
        if (CITransform* found = c->getChild(name, true)) return found;
    return nullptr;
}

void CITransform::addObject(CIObject* object) {
    // Changes the list alone; the object's own transform pointer is not set here.
    if (object) objects.append(object);
}

void CITransform::removeObject(CIObject* object) { objects.removeItem(object); }

void CITransform::setBindPose(const CIMatrix4f& pose) {
    bindPose = pose;
    bindPoseSet = true;
    updateFlags[UpdateWorldBindPose] = true;
}

const CIMatrix4f& CITransform::getWorldBindPose() {
    // Computed afresh on every call, so no flag is consulted. The returned reference shows the new
    // value after the next call.
    worldBindPose = CIMatrix4f(getWorldMatrix() * bindPose);
    return worldBindPose;
}

const CIMatrix4f& CITransform::getInvertedMatrix() {
    if (updateFlags[UpdateInvertedMatrix] || !hasMatrix()) {
        // Inverts a copy in place, leaving the matrix itself intact.
        invertedMatrix = getMatrix();
        invertedMatrix.invert();
        updateFlags[UpdateInvertedMatrix] = false;
    }
    return invertedMatrix;
}

const CIMatrix4f& CITransform::getInvertedWorldMatrix() {
    // Fetched before the flag is tested, because the fetch may run frameChanged and so make the
    // inverse stale.
    const CIMatrix4f& w = getWorldMatrix();
    if (updateFlags[UpdateInvertedWorldMatrix] || !hasMatrix()) {
        invertedWorldMatrix = w;
        invertedWorldMatrix.invert();
        updateFlags[UpdateInvertedWorldMatrix] = false;
    }
    return invertedWorldMatrix;
}

CIVertex<float> CITransform::getWorldPosition() {
    // The world position is where the local origin lands.
    CIVertex<float> p(0, 0, 0);
    transformPoint(p);
    return p;
}

void CITransform::draw() {
    checkForUpdates();
    const bool pushes = hasMatrix();
    CIRenderer* r = CIBase::currentRenderer;
    // A node without a matrix of its own pushes nothing, so its objects and children draw under
    // the matrix already in force. A current renderer must exist when a matrix is pushed.
    if (pushes) {
        r->pushMatrix();
        getMatrix().bind();
    }
    for (int i = 0; i < objects.count(); ++i) {
        CIObject* o = objects[i];
        // An invisible object skips just its own shape; child transforms are still drawn.
        if (o->isVisible()) o->drawShape();
    }
    // Before the pop, so the children's matrices build on this one.
    for (int i = 0; i < childs.count(); ++i) childs[i]->draw();
    if (pushes) r->popMatrix();
}

// --- CIEulerTransform ---

CIEulerTransform::CIEulerTransform() : CIEulerTransform(0, 0, 0) {}

CIEulerTransform::CIEulerTransform(float x, float y, float z)
    : translation(x, y, z), scaling(1, 1, 1), rotationOrder(CIRotationOrderXYZ),
      orientationSet(false) {
    // Also raises the flags for the single components, beyond the range the base constructor
    // covers. Scaling starts at 1, as 0 would flatten the matrix and leave it without an inverse.
    for (int i = 0; i < UpdateFlagCount; ++i) updateFlags[i] = true;
}

const CIMatrix4f& CIEulerTransform::getMatrix() {
    if (updateFlags[UpdateMatrix]) {
        matrix.setIdentity();
        // The getters also clear the component flags, so those go down together with UpdateMatrix.
        const CIVertex<float> s = getScaling();
        matrix.scale(s.x, s.y, s.z);
        const CIVertex<float> t = getTranslation();
        // Added straight to the elements, so scaling does not affect it: scale 2 with translation
        // 5 gives m[12] = 5, not 10.
        matrix.m[12] += t.x;
        matrix.m[13] += t.y;
        matrix.m[14] += t.z;
        // Applied ahead of the rotation and in a fixed order; rotationOrder governs the rotation
        // alone.
        if (orientationSet) matrix.rotate(orientation, CIRotationOrderZYX);
        matrix.rotate(getRotation(), rotationOrder);
        updateFlags[UpdateMatrix] = false;
    }
    return matrix;
}

void CIEulerTransform::setTranslation(float x, float y, float z, bool movePivot) {
    translation = CIVertex<float>(x, y, z);
    if (movePivot) setPivot(x, y, z);
    updateFlags[UpdateTranslation] = true;
    // Comes last because it runs the change handlers, which should find the new values in place.
    setNeedUpdate(UpdateMatrix);
}

CIVertex<float> CIEulerTransform::getTranslation() {
    updateFlags[UpdateTranslation] = false;
    return translation;
}

void CIEulerTransform::setRotation(float x, float y, float z) {
    rotation = CIVertex<float>(x, y, z);
    updateFlags[UpdateRotation] = true;
    setNeedUpdate(UpdateMatrix);
}

CIVertex<float> CIEulerTransform::getRotation() {
    updateFlags[UpdateRotation] = false;
    return rotation;
}

void CIEulerTransform::setRotationOrder(CIRotationOrder order) {
    rotationOrder = order;
    updateFlags[UpdateRotation] = true;
    setNeedUpdate(UpdateMatrix);
}

void CIEulerTransform::setScaling(float x, float y, float z) {
    scaling = CIVertex<float>(x, y, z);
    updateFlags[UpdateScaling] = true;
    setNeedUpdate(UpdateMatrix);
}

CIVertex<float> CIEulerTransform::getScaling() {
    updateFlags[UpdateScaling] = false;
    return scaling;
}

void CIEulerTransform::setPivot(float x, float y, float z) {
    pivot = CIVertex<float>(x, y, z);
    setNeedUpdate(UpdateMatrix);
}

CIVertex<float> CIEulerTransform::getPivot() { return pivot; }

void CIEulerTransform::setOrientation(float x, float y, float z) {
    orientation = CIVertex<float>(x, y, z);
    orientationSet = true;
    setNeedUpdate(UpdateMatrix);
}

void CIEulerTransform::translate(float dx, float dy, float dz, bool movePivot) {
    // With movePivot the pivot is placed at the new translation, not shifted by the same amount:
    // from x = 1, a dx of 2 puts both at 3, wherever the pivot was.
    setTranslation(translation.x + dx, translation.y + dy, translation.z + dz, movePivot);
}

void CIEulerTransform::rotate(float dx, float dy, float dz) {
    setRotation(rotation.x + dx, rotation.y + dy, rotation.z + dz);
}

void CIEulerTransform::scale(float dx, float dy, float dz) {
    // The amounts are added, not multiplied: a scaling of 1 with dx = 0.5 becomes 1.5, and dx = 0
    // leaves the axis unchanged.
    setScaling(scaling.x + dx, scaling.y + dy, scaling.z + dz);
}

// --- CINullTransform ---

CINullTransform::CINullTransform(CITransform* p) {
    // Goes through setParent so that the parent's child list is kept too; without a parent the
    // node is a root.
    if (p) setParent(p);
}

bool CINullTransform::needUpdate(int) { return false; }
bool CINullTransform::hasMatrix() { return false; }
const CIMatrix4f& CINullTransform::getMatrix() { return matrix; }

const CIMatrix4f& CINullTransform::getWorldMatrix() {
    checkForUpdates();
    // Adds nothing of its own: the parent's world matrix is copied on each call whatever the flags
    // say, and a root yields the identity.
    if (parent)
        worldMatrix = parent->getWorldMatrix();
    else
        worldMatrix.setIdentity();
    updateFlags[UpdateWorldMatrix] = false;
    return worldMatrix;
}

}  // namespace core
