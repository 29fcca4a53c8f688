// Fuzzes the scene loader on XML text: whatever the elements and attributes,
// the loader builds or skips them without crashing, and everything it made is
// deleted again. Inputs that name files (meshes, skin clusters) are left out so
// that no file outside the input is read.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "ciCamera.h"
#include "ciLight.h"
#include "ciLog.h"
#include "ciMesh.h"
#include "ciPolyObject.h"
#include "ciSceneManager.h"
#include "ciTransform.h"
#include "ciXML.h"
#include "mtMaterial.h"
#include "nullRenderer.h"

using namespace core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static testsupport::NullRenderer renderer;
    CIBase::currentRenderer = &renderer;
    const std::string text((const char*)data, size);
    if (text.find("filename") != std::string::npos || text.find("skinCluster") != std::string::npos) return 0;
    std::set<CITransform*> oldTransforms;
    std::set<CIPolyObject*> oldObjects;
    std::set<CIMaterial*> oldMaterials;
    std::set<CIObject*> oldLooseObjects;   // cameras and lights (their own lists)
    for (CICamera* c : CICamera::cameras) oldLooseObjects.insert(c);
    for (CILight* l : CILight::lights) oldLooseObjects.insert(l);
    for (int i = 0; i < CISceneManager::numTransforms(); ++i) oldTransforms.insert(CISceneManager::getTransform(i));
    for (int i = 0; i < CISceneManager::numPolyObjects(); ++i) oldObjects.insert(CISceneManager::getPolyObject(i));
    for (int i = 0; i < CISceneManager::numMaterials(); ++i) oldMaterials.insert(CISceneManager::getMaterial(i));
    {
        CIXML doc(String(text.data(), (int)text.size()));
        if (CIXMLNode* root = doc.getRootNode()) CISceneManager::parseSceneXML(nullptr, root);
    }
    // Everything made: objects on the new transforms, loose poly objects,
    // cameras and lights, the transforms themselves and the materials.
    std::vector<CITransform*> transforms;
    for (int i = 0; i < CISceneManager::numTransforms(); ++i)
        if (!oldTransforms.count(CISceneManager::getTransform(i))) transforms.push_back(CISceneManager::getTransform(i));
    std::set<CIObject*> objects;
    for (CITransform* t : transforms) {
        t->getWorldMatrix();
        for (int i = 0; i < t->numObjects(); ++i) objects.insert(t->getObject(i));
    }
    for (int i = 0; i < CISceneManager::numPolyObjects(); ++i)
        if (!oldObjects.count(CISceneManager::getPolyObject(i))) objects.insert(CISceneManager::getPolyObject(i));
    for (CICamera* c : CICamera::cameras)
        if (!oldLooseObjects.count(c)) objects.insert(c);
    for (CILight* l : CILight::lights)
        if (!oldLooseObjects.count(l)) objects.insert(l);
    for (CIObject* o : objects) delete o;
    for (CITransform* t : transforms) delete t;
    std::vector<CIMaterial*> materials;
    for (int i = 0; i < CISceneManager::numMaterials(); ++i)
        if (!oldMaterials.count(CISceneManager::getMaterial(i))) materials.push_back(CISceneManager::getMaterial(i));
    for (CIMaterial* m : materials) delete m;
    return 0;
}
