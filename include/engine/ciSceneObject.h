// CIObject: the base of everything that hangs on a transform and is drawn with it
// (poly objects, cameras, lights). The transform is not owned; an object leaves
// its transform's object list when it moves or is destroyed.
#pragma once

#include "ciBase.h"
#include "ciString.h"

namespace core {

class CITransform;

class CIObject : public CIBase {
public:
    explicit CIObject(CITransform* transform = nullptr);
    virtual ~CIObject();
    CIObject(const CIObject&) = delete;
    CIObject& operator=(const CIObject&) = delete;

    // Empty here; what drawShape() runs.
    virtual void performDraw();
    // Leaves the old transform's list and joins t's (once).
    virtual void setTransform(CITransform* t);

    CITransform* getTransform() const { return transform; }
    bool hasTransform() const { return transform != nullptr; }

    // The object's own name (the CIBase name stays separate).
    void setName(const String& name) { objectName = name; }
    String getName() const { return objectName; }

    bool isVisible() const { return visible; }
    void setVisible(bool v) { visible = v; }
    bool castsShadow() const { return shadowCasting; }
    void setCastsShadow(bool c) { shadowCasting = c; }
    int getLastDrawNumber() const { return lastDrawNumber; }

    // performDraw() at most once per draw number; skipped when invisible and, in the
    // shadow-map pass, when the object casts no shadow.
    void drawShape();

protected:
    int lastDrawNumber;
    String objectName;
    bool visible;
    bool shadowCasting;
    CITransform* transform;   // not owned
};

}  // namespace core
