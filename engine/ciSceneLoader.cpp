// The scene loader of CISceneManager: an XML file read into transforms, poly
// objects, cameras, lights, materials, keyframe curves and skin clusters.
#include <cmath>

#include "ciCamera.h"
#include "ciKeyframeTransform.h"
#include "ciLight.h"
#include "ciLog.h"
#include "ciMesh.h"
#include "ciMoveableTransform.h"
#include "ciPolyObject.h"
#include "ciSceneManager.h"
#include "ciSkinCluster.h"
#include "ciStream.h"
#include "ciTransform.h"
#include "ciXML.h"
#include "mtMaterial.h"

namespace core {

namespace {

// Counts the parseSceneXML calls now on the stack, so that the recursion through parseElement can
// stop at kMaxSceneDepth. Each call has to give back what it added.
int sceneDepth = 0;   // nesting of parseSceneXML calls (main thread only)

void logScene(const String& text) {
    CILog::getDefaultLog()->info() << "[Scene] " << text << CILog::endl;
}

// String::compare is an equality test, true on a match, unlike strcmp. A null node gives false, so
// the result of getParent() can be passed in unchecked.
bool named(const CIXMLNode* node, const char* name) {
    return node && node->getNameRef().compare(name);
}

// A missing attribute reads as empty text, which is 0; the fallback stands in
// only for text that does not parse.
float number(const CIXMLNode* node, const char* name, float fallback) {
    const String text = node->getAttribute(String(name));
    // For a light's intensity, read with fallback 10, a missing attribute gives 0 here while text
    // such as "abc" gives 10 below.
    if (text.getLength() == 0) return 0;
    return text.toFloat(fallback);
}

bool has(const CIXMLNode* node, const char* name) { return node->hasAttribute(String(name)); }

// The cast goes by the real type of the transform and gives null for any other kind. The caller
// then drops the element, and the log line is the only trace of it.
CIKeyframeTransform* keyframeParent(CITransform* parent, const CIXMLNode* node) {
    CIKeyframeTransform* k = dynamic_cast<CIKeyframeTransform*>(parent);
    if (!k) logScene(String("Keyframe element outside a keyframe transform skipped: ") + node->getName());
    return k;
}

CIEulerTransform* eulerParent(CITransform* parent, const CIXMLNode* node) {
    CIEulerTransform* e = dynamic_cast<CIEulerTransform*>(parent);
    if (!e) logScene(String("Element needs an Euler transform, skipped: ") + node->getName());
    return e;
}

// "floor" and "walls" share layer 1. Other text is read as a number, so "3" gives 3, and
// unreadable text gives 0, the same as "none".
int collisionLayerOf(const String& text) {
    if (text.compare("none")) return 0;
    if (text.compare("floor") || text.compare("walls")) return 1;
    return text.toInt(0);
}

void parseLight(CITransform* parent, CIXMLNode* node, bool spot) {
    const float r = number(node, "r", 0), g = number(node, "g", 0), b = number(node, "b", 0);
    const float intensity = number(node, "intensity", 10);
    CILight* light;
    if (spot) {
        CISpotLight* s = new CISpotLight(parent, r, g, b, intensity);
        // Set only when the attribute is there: number() turns a missing one into 0, which would
        // overwrite the value the light was constructed with.
        if (has(node, "exponent")) s->setExponent(number(node, "exponent", 0));
        if (has(node, "coneAngle")) s->setConeAngle(number(node, "coneAngle", 0));
        light = s;
    } else {
        light = new CIPointLight(parent, r, g, b, intensity);
    }
    // The qualified call picks CIObject's setName, whatever other setName the light classes
    // declare or inherit.
    light->CIObject::setName(node->getAttribute(String("name")));
    if (node->getAttribute(String("shadow")).compare("map")) light->setShadowType(1);
}

void parseMaterial(CIXMLNode* node) {
    const String type = node->getAttribute(String("type"));
    // The type is checked against this list before the library is asked, so a new material type
    // must be added here too or its elements are skipped.
    if (!type.compare("phong") && !type.compare("lambert") && !type.compare("surface")) {
        logScene(String("Unknown material type skipped: ") + type);
        return;
    }
    CIMaterial* m = CIMaterialLibrary::createMaterial(type);
    if (!m) {
        logScene(String("Material not made: ") + type);
        return;
    }
    m->CIBase::setName(node->getAttribute(String("name")));
    for (int i = 0; i < node->getChildCount(); ++i) {
        CIXMLNode* c = node->getChild(i);
        if (c->getType() != 0) continue;
        // "target" names the parameter to set, and the element name picks the overload: map passes
        // text, color three numbers, value one. A color with only r="1" sets 1, 0, 0.
        const String target = c->getAttribute(String("target"));
        if (named(c, "map"))
            m->setParam(target, c->getAttribute(String("filename")));
        else if (named(c, "color"))
            m->setParam(target, number(c, "r", 0), number(c, "g", 0), number(c, "b", 0));
        else if (named(c, "value"))
            m->setParam(target, number(c, "value", 0));
    }
}

void parseBindPose(CITransform* parent, CIXMLNode* node) {
    const CIArray<String> parts = node->getContent().trimmed().tokenize(' ');
    // Any other count leaves the bind pose as it was, without a log line.
    if (parts.count() != 16) return;
    CIMatrix4f pose;
    for (int i = 0; i < 16; ++i) pose.m[i] = parts[i].toFloat(0);
    // Tested before the inversion, because one NaN or infinity would spread through the whole
    // inverse.
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(pose.m[i])) {
            logScene(String("Bind pose with a non-finite number skipped"));
            return;
        }
    // invert() works in place, so setBindPose receives the inverse of the matrix in the file: a
    // pose that moves by 5 along x arrives as one that moves by -5.
    if (!pose.invert()) {
        logScene(String("Singular bind pose skipped"));
        return;
    }
    parent->setBindPose(pose);
}

// Optional parts are touched only when their attribute is present. The material is looked up by
// name among those registered so far, so its element has to come before the mesh; an unknown name
// passes null to setMaterial.
void parseMesh(CITransform* parent, CIXMLNode* node) {
    CIPolyObject* object = new CIPolyObject(parent);
    if (has(node, "filename"))
        object->setMesh(new CIMesh(node->getAttribute(String("filename"))), 0, -1);
    if (has(node, "material"))
        object->setMaterial(CISceneManager::getMaterial(node->getAttribute(String("material"))));
    if (has(node, "skinCluster"))
        object->setSkinCluster(new CIMayaSkinCluster(node->getAttribute(String("skinCluster"))));
    object->setCollisionLayer(collisionLayerOf(node->getAttribute(String("collisionLayer"))));
}

}  // namespace

// True means that a root element was found and walked. Elements skipped on the way are logged at
// most and do not change the result.
bool CISceneManager::loadScene(const String& filename, CITransform* parent) {
    const String path = CIFileSystem::parseFilename(filename);
    if (!CIFileSystem::fileExists(path)) {
        logScene(String("Cannot read scene file: ") + filename);
        return false;
    }
    CIXML document(String::loadFromFile(path));
    // The nodes belong to the local document and die with it on return, so nothing built during
    // the parse may keep a pointer to one.
    CIXMLNode* root = document.getRootNode();
    if (!root) {
        logScene(String("Scene file without a root element: ") + filename);
        return false;
    }
    parseSceneXML(parent, root);
    return true;
}

// Handles the children of node, not node itself, so the name of the root element is not tested.
// With a limit of 2, the root's transforms and their child transforms are made, but the children
// of the latter are not read.
void CISceneManager::parseSceneXML(CITransform* parent, CIXMLNode* node) {
    if (!node) return;
    if (sceneDepth >= kMaxSceneDepth) {
        logScene(String("Scene nested too deeply, skipped below: ") + node->getName());
        return;
    }
    ++sceneDepth;
    for (int i = 0; i < node->getChildCount(); ++i) {
        CIXMLNode* child = node->getChild(i);
        if (child->getType() == 0) parseElement(parent, child);
    }
    // Has to be reached after every increment; otherwise later loads would start with part of the
    // depth limit used up.
    --sceneDepth;
}

// An element whose name has no branch here is ignored without a log line, together with everything
// inside it.
void CISceneManager::parseElement(CITransform* parent, CIXMLNode* node) {
    if (!node) return;
    const String& name = node->getNameRef();
    const bool inKey = named(node->getParent(), "key");
    if (name.compare("transform")) {
        const String type = node->getAttribute(String("type"));
        CITransform* t;
        // Any other type text, a missing one included, ends up as an Euler transform.
        if (type.compare("keyframe")) t = new CIKeyframeTransform();
        else if (type.compare("moveable")) t = new CIMoveableTransform();
        else if (type.compare("null")) t = new CINullTransform();
        else t = new CIEulerTransform();
        // Parent and name are set before the children are read, because a camera child copies its
        // name from this transform.
        t->setParent(parent);
        t->setName(node->getAttribute(String("name")));
        parseSceneXML(t, node);
    } else if (name.compare("translation") || name.compare("rotation") || name.compare("scaling")) {
        if (!parent) return;
        const float x = number(node, "x", 0), y = number(node, "y", 0), z = number(node, "z", 0);
        const int which = name.compare("translation") ? 0 : name.compare("rotation") ? 1 : 2;
        // Inside a key the numbers become a keyframe instead of the current pose: a translation
        // with x="2" in a key with frame="10" calls keyTranslate(10, 2, 0, 0).
        if (inKey) {
            CIKeyframeTransform* k = keyframeParent(parent, node);
            if (!k) return;
            const double frame = number(node->getParent(), "frame", 0);
            if (which == 0) k->keyTranslate(frame, x, y, z);
            else if (which == 1) k->keyRotate(frame, x, y, z);
            else k->keyScale(frame, x, y, z);
        } else if (CIEulerTransform* e = eulerParent(parent, node)) {
            if (which == 0) e->setTranslation(x, y, z, true);
            else if (which == 1) e->setRotation(x, y, z);
            else e->setScaling(x, y, z);
        }
    } else if (name.compare("orientation")) {
        if (!parent) return;
        if (CIEulerTransform* e = eulerParent(parent, node))
            e->setOrientation(number(node, "x", 0), number(node, "y", 0), number(node, "z", 0));
    } else if (name.compare("bindPose")) {
        if (parent) parseBindPose(parent, node);
    } else if (name.compare("animCurve")) {
        // The curve makes nothing itself. The same parent is passed down, so its keys reach the
        // transform that holds the curve.
        parseSceneXML(parent, node);
    } else if (name.compare("key")) {
        if (!parent) return;
        CIXMLNode* curve = node->getParent();
        // Directly in an animCurve, a key adds one number for the curve's target. Elsewhere it is
        // a container, and its translation, rotation and scaling children look back at it for the
        // frame.
        if (named(curve, "animCurve")) {
            CIKeyframeTransform* k = keyframeParent(parent, node);
            if (k)
                k->addKey(curve->getAttribute(String("target")), number(node, "frame", 0),
                          number(node, "value", 0));
        } else {
            parseSceneXML(parent, node);
        }
    } else if (name.compare("mesh")) {
        parseMesh(parent, node);
    } else if (name.compare("camera")) {
        CICamera* camera = new CICamera(parent, CICamera::Perspective);
        if (parent) camera->CIObject::setName(parent->getName());
        if (has(node, "nearClippingPlane"))
            camera->setNearClippingPlane(number(node, "nearClippingPlane", 0.1f));
        if (has(node, "farClippingPlane"))
            camera->setFarClippingPlane(number(node, "farClippingPlane", 100));
        if (has(node, "focalLength")) camera->setFocalLength(number(node, "focalLength", 35));
    } else if (name.compare("pointLight") || name.compare("spotLight")) {
        parseLight(parent, node, name.compare("spotLight"));
    } else if (name.compare("material")) {
        parseMaterial(node);
    }
}

}  // namespace core
