// CISceneManager: the static registry of the 3D scene. Transforms, poly objects and
// materials join its lists when made and leave them when destroyed; it holds the
// scene root, the scene camera, the optional space-partition accelerators, the
// skinning shader and a vertex counter, and draws the scene. It owns nothing but
// the lists and the scene root.
#pragma once

#include "ciArray.h"
#include "ciPolyObject.h"
#include "ciRenderer.h"
#include "ciString.h"
#include "ciVertex.h"

namespace core {

class CICamera;
class CIMaterial;
class CIShader;
class CITransform;
class CIXMLNode;

// A space partition over the poly objects. Its iterator operations serve the
// collision queries (reset at the query position, next, isDone); draw() draws the
// scene as seen from a position in place of the transform walk.
class CIBSP : public CIPolyObjectIterator {
public:
    virtual void draw(CIVertex<float> cameraPosition, CIVertex<float> unused) = 0;
};

class CISceneManager {
public:
    CISceneManager() = delete;

    // Registration (the constructors and destructors of the scene classes call these).
    static void addPolyObject(CIPolyObject* object);
    static void addTransform(CITransform* transform);
    static void addMaterial(CIMaterial* material);
    static void removePolyObject(CIPolyObject* object);
    static void removeTransform(CITransform* transform);
    // Also clears the material on every poly object that uses it.
    static void removeMaterial(CIMaterial* material);

    // Made on first use.
    static CIArray<CIPolyObject*>& getPolyObjects();
    static CIArray<CITransform*>& getTransforms();
    static CIArray<CIMaterial*>& getMaterials();

    static int numPolyObjects();
    static CIPolyObject* getPolyObject(int i);   // i must be valid
    static int numTransforms();
    static CITransform* getTransform(int i);     // i must be valid
    static int numMaterials();
    static CIMaterial* getMaterial(int i);       // i must be valid

    // First in list order with that CIBase name; null when none.
    static CITransform* getTransform(const String& name);
    static CIMaterial* getMaterial(const String& name);
    // First in list order with that object name; null when none.
    static CIPolyObject* getPolyObject(const String& name);

    // The scene root, a null transform without parent made on first use.
    static CITransform* getSceneTransform();

    static void setCamera(CICamera* c) { camera = c; }
    static CICamera* getCamera() { return camera; }
    static void setDrawAccelerator(CIBSP* bsp) { drawAccelerator = bsp; }
    static CIBSP* getDrawAccelerator() { return drawAccelerator; }
    static bool hasDrawAccelerator() { return drawAccelerator != nullptr; }
    static void setCollisionAccelerator(CIBSP* bsp) { collisionAccelerator = bsp; }
    static CIBSP* getCollisionAccelerator() { return collisionAccelerator; }
    static bool hasCollisionAccelerator() { return collisionAccelerator != nullptr; }
    static void setSkinShader(CIShader* s) { skinShader = s; }
    static CIShader* getSkinShader() { return skinShader; }

    // Meshes add their vertex counts when they create their buffers.
    static int& getVertexCount() { return vtxCount; }

    // Puts poly objects with the same material next to each other (descending
    // material addresses; the order within a group is kept).
    static void sortPolyObjects();

    // One draw pass: every root transform's subtree, or the draw accelerator (which
    // gets the world position of the scene camera's transform, else the origin).
    static void drawAll(CIRenderer::RenderPass pass);
    // Depth only: colour writes off, depth test less, pass 2, back to less-or-equal.
    static void drawPreDepthPass();

    // Scene files (ciSceneLoader.cpp): the XML file's root element is parsed under
    // the parent (null: no parent). False, with a log line, when the file cannot be
    // read or holds no root element.
    static bool loadScene(const String& filename, CITransform* parent);
    static void parseSceneXML(CITransform* parent, CIXMLNode* node);
    static void parseElement(CITransform* parent, CIXMLNode* node);
    // Deepest nesting of scene elements read; deeper elements are logged and skipped.
    static constexpr int kMaxSceneDepth = 64;

private:
    static CIArray<CIPolyObject*>* polyObjects;
    static CIArray<CITransform*>* transforms;
    static CIArray<CIMaterial*>* materials;
    static CITransform* sceneTransform;   // owned, never deleted
    static CICamera* camera;              // not owned
    static CIBSP* drawAccelerator;        // not owned
    static CIBSP* collisionAccelerator;   // not owned
    static CIShader* skinShader;          // not owned
    static int vtxCount;
};

}  // namespace core
