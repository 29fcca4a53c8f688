// CISceneManager: scene lists, lookups by name and the draw passes.
#include "ciSceneManager.h"

#include <algorithm>
#include <cstdint>

#include "ciCamera.h"
#include "ciTransform.h"
#include "mtMaterial.h"

namespace core {

// The three lists are made on first use. A null pointer means that nothing has been registered
// yet, so the counting, searching and removing functions test for it.
CIArray<CIPolyObject*>* CISceneManager::polyObjects = nullptr;
CIArray<CITransform*>* CISceneManager::transforms = nullptr;
CIArray<CIMaterial*>* CISceneManager::materials = nullptr;
CITransform* CISceneManager::sceneTransform = nullptr;
CICamera* CISceneManager::camera = nullptr;
CIBSP* CISceneManager::drawAccelerator = nullptr;
CIBSP* CISceneManager::collisionAccelerator = nullptr;
CIShader* CISceneManager::skinShader = nullptr;
int CISceneManager::vtxCount = 0;

CIArray<CIPolyObject*>& CISceneManager::getPolyObjects() {
    if (!polyObjects) polyObjects = new CIArray<CIPolyObject*>();
    return *polyObjects;
}

CIArray<CITransform*>& CISceneManager::getTransforms() {
    if (!transforms) transforms = new CIArray<CITransform*>();
    return *transforms;
}

CIArray<CIMaterial*>& CISceneManager::getMaterials() {
    if (!materials) materials = new CIArray<CIMaterial*>();
    return *materials;
}

void CISceneManager::addPolyObject(CIPolyObject* o) {
    if (o) getPolyObjects().append(o);
}
void CISceneManager::addTransform(CITransform* t) {
    if (t) getTransforms().append(t);
}
void CISceneManager::addMaterial(CIMaterial* m) {
    if (m) getMaterials().append(m);
}

void CISceneManager::removePolyObject(CIPolyObject* o) {
    if (polyObjects) polyObjects->removeItem(o);
}

// Forgetting the scene transform here keeps getSceneTransform from handing out a removed pointer;
// its next call makes a new one.
void CISceneManager::removeTransform(CITransform* t) {
    if (transforms) transforms->removeItem(t);
    if (t == sceneTransform) sceneTransform = nullptr;
}

// Clears the pointer in each registered poly object and in the current material as well, so that
// neither still refers to m once it is gone.
void CISceneManager::removeMaterial(CIMaterial* m) {
    if (materials) materials->removeItem(m);
    if (polyObjects)
        for (CIPolyObject* o : *polyObjects)
            if (o->getMaterial() == m) o->setMaterial(nullptr);
    if (CIBase::getCurrentMaterial() == m) CIBase::setCurrentMaterial(nullptr);
}

int CISceneManager::numPolyObjects() { return polyObjects ? polyObjects->count() : 0; }
// The index is passed on as it is: callers keep it from 0 to numPolyObjects() - 1. The same holds
// for the transform and material versions below.
CIPolyObject* CISceneManager::getPolyObject(int i) { return getPolyObjects()[i]; }
int CISceneManager::numTransforms() { return transforms ? transforms->count() : 0; }
CITransform* CISceneManager::getTransform(int i) { return getTransforms()[i]; }
int CISceneManager::numMaterials() { return materials ? materials->count() : 0; }
CIMaterial* CISceneManager::getMaterial(int i) { return getMaterials()[i]; }

// Returns the first match in list order, so with duplicate names the one registered earliest wins.
// The material and poly object lookups work the same way.
CITransform* CISceneManager::getTransform(const String& name) {
    if (!transforms) return nullptr;
    for (CITransform* t : *transforms)
        if (t->getName().compare(name)) return t;
    return nullptr;
}

CIMaterial* CISceneManager::getMaterial(const String& name) {
    if (!materials) return nullptr;
    for (CIMaterial* m : *materials)
        if (m->getName().compare(name)) return m;
    return nullptr;
}

CIPolyObject* CISceneManager::getPolyObject(const String& name) {
    if (!polyObjects) return nullptr;
    for (CIPolyObject* o : *polyObjects)
        if (o->getName().compare(name)) return o;
    return nullptr;
}

CITransform* CISceneManager::getSceneTransform() {
    if (!sceneTransform) sceneTransform = new CINullTransform(nullptr);
    return sceneTransform;
}

// Brings objects with the same material together by sorting on its address, highest first.
// Addresses 0x100, null, 0x300, 0x100 become 0x300, 0x100, 0x100, null. The sort is stable, so
// objects sharing a material keep their order, but the order of the materials can differ between
// runs.
void CISceneManager::sortPolyObjects() {
    if (!polyObjects) return;
    std::stable_sort(polyObjects->begin(), polyObjects->end(), [](CIPolyObject* a, CIPolyObject* b) {
        return (std::uintptr_t)a->getMaterial() > (std::uintptr_t)b->getMaterial();
    });
}

// The pass is set first because drawShape reads it to leave out objects that cast no shadow. The
// new draw number then makes every object due again, once for this pass.
void CISceneManager::drawAll(CIRenderer::RenderPass pass) {
    CIRenderer::setRenderPass(pass);
    CIBase::incDrawNumber();
    CIBase::setCurrentMaterial(nullptr);
    if (drawAccelerator) {
        // Without a camera on a transform, the accelerator draws as seen from the origin.
        CIVertex<float> eye(0, 0, 0);
        if (camera && camera->getTransform()) eye = camera->getTransform()->getWorldPosition();
        drawAccelerator->draw(eye, CIVertex<float>(0, 0, 0));
    } else if (transforms) {
        for (int i = 0; i < transforms->count(); ++i) {
            CITransform* t = (*transforms)[i];
            // Only roots are started from here; a transform with a parent is passed over by this
            // loop.
            if (!t->hasParent()) t->draw();
        }
    }
    CIBase::unbindCurrentMesh();
}

// Fills the depth buffer alone and needs currentRenderer to be set. Afterwards the test becomes
// less-or-equal, because a later pass over the same surfaces produces equal depths, which a plain
// less would reject. The closing calls set fixed values, not the state found on entry.
void CISceneManager::drawPreDepthPass() {
    CIRenderer* r = CIBase::currentRenderer;
    r->setWriteColor(false, false, false, false);
    r->setDepthFunc(CIRenderer::CompareLess);
    drawAll(CIRenderer::RenderPassDepth);
    r->setDepthFunc(CIRenderer::CompareLessEqual);
    r->setWriteColor(true, true, true, true);
}

}  // namespace core
