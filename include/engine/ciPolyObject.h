// Poly objects: a vertex range of a mesh drawn with a material (and optionally a
// skin cluster) on a transform, with its triangle cursor, bounding box, transform
// baking and ray test; the triangle iterator and the poly-object iterators that
// walk the scene manager's list. Mesh, material and skin cluster are not owned.
#pragma once

#include "ciBox.h"
#include "ciIntersectionTest.h"
#include "ciPoint.h"
#include "ciSceneObject.h"
#include "ciVertex.h"

namespace core {

class CIMaterial;
class CIMesh;
class CIPolyObject;
class CISkinCluster;
class CITriangleIterator;

// One triangle read from a mesh: positions (w = 1), normals, tangents and the
// texture coordinates of set 0.
struct CITriangle {
    CIVertex4<float> position[3] = {CIVertex4<float>(0, 0, 0, 1), CIVertex4<float>(0, 0, 0, 1),
                                    CIVertex4<float>(0, 0, 0, 1)};
    CIVertex<float> normal[3];
    CIVertex<float> tangent[3];
    CIPoint<float> uv[3];
};

class CIPolyObject : public CIObject {
public:
    explicit CIPolyObject(CITransform* transform = nullptr);
    // Leaves the scene manager's poly-object list.
    ~CIPolyObject() override;

    void performDraw() override;

    // length -1: to the end of the mesh. The range is clipped to the mesh when used.
    void setMesh(CIMesh* mesh, int start = 0, int length = -1);
    void setMeshRange(int start, int length);
    CIMesh* getMesh() const { return mesh; }
    bool hasMesh() const { return mesh != nullptr; }
    int getMeshStart() const { return meshStart; }
    // Vertices in the range as used: end minus the start clipped to the mesh.
    int getMeshLength() const;
    // start + length, or the mesh's vertex count for length -1, never past the mesh
    // (its index count for an indexed mesh); 0 without a mesh.
    int getMeshEnd() const;

    void setMaterial(CIMaterial* m) { material = m; }
    CIMaterial* getMaterial() const { return material; }
    bool hasMaterial() const { return material != nullptr; }
    // With a material, the cluster's pass names are appended to it.
    void setSkinCluster(CISkinCluster* s);
    CISkinCluster* getSkinCluster() const { return skinCluster; }
    bool hasSkinCluster() const { return skinCluster != nullptr; }
    void setCollisionLayer(int layer) { collisionLayer = layer; }
    int getCollisionLayer() const { return collisionLayer; }

    // Triangle cursor: `for (o.triangleIterator(); !o.hasMoreTriangles(); o.nextTriangle())`.
    void triangleIterator();
    void nextTriangle();
    // True once fewer than three vertices of the range remain.
    bool hasMoreTriangles() const;
    const CITriangle& getCurrentTriangle() const { return currentTriangle; }
    // A new iterator at the mesh start; the caller deletes it.
    CITriangleIterator* getTriangleIterator();

    // Positions i, i+1, i+2 of the mesh (through the index array) in mesh space;
    // false when one of them lies outside the mesh's arrays.
    bool getTrianglePositions(int i, CIVertex<float>& a, CIVertex<float>& b, CIVertex<float>& c) const;

    // Local box of the range, each axis sorted; (0, 0, 0) for an empty range.
    void updateBoundingBox();
    // The box around the local box's eight corners in world space (the local box
    // without a transform); the local box is computed on first use.
    CIBox<float> getBoundingBox();
    const CIBox<float>& getLocalBoundingBox() const { return boundingBox; }

    // Moves the range into world space and the object onto the scene root: each
    // referenced vertex once, normals by the inverse transpose, tangents by the
    // matrix (both renormalised); then the box is updated and the arrays re-uploaded.
    void bakeTransforms();

    // Nearest hit of the ray on the range in mesh space, both faces counted. The
    // normal (when asked) is interpolated from the mesh's normals, or the face normal
    // for a mesh without normals, and normalised.
    bool raytrace(const CIRay& ray, CIVertex<float>& point, CIVertex<float>* normal);
    // The hit point, or (0, 0, 0) without a hit.
    CIVertex<float> raytrace(const CIRay& ray, CIVertex<float>* normal);

private:
    void fillCurrentTriangle();
    int clippedStart() const;

    int triangleCursor;
    CITriangle currentTriangle;
    bool boxValid;              // the local box was computed
    CIBox<float> boundingBox;   // local, axes sorted
    int collisionLayer;
    int meshStart;
    int meshLength;
    CIMaterial* material;       // not owned
    CIMesh* mesh;               // not owned
    CISkinCluster* skinCluster; // not owned
};

// Walks the triangles of a poly object's range.
class CITriangleIterator {
public:
    explicit CITriangleIterator(CIPolyObject* object = nullptr);

    void reset();
    void next() { index += 3; }
    bool isDone() const { return index + 2 >= end; }
    int getIndex() const { return index; }
    int getTriangleIndex() const { return (index - start) / 3; }
    // Vertex and normal k (0..2) of the current triangle; zero outside the mesh.
    CIVertex<float> getVertex(int k) const;
    CIVertex<float> getNormal(int k) const;
    CIPolyObject* getPolyObject() const { return object; }

private:
    CIPolyObject* object;   // not owned
    int index;
    int start;
    int end;
};

// Walks poly objects; reset at a query position, then next() until isDone().
class CIPolyObjectIterator {
public:
    CIPolyObjectIterator() : current(nullptr) {}
    virtual ~CIPolyObjectIterator() {}

    virtual void reset(CIVertex<float> position) = 0;
    virtual CIPolyObject* next() = 0;
    virtual bool isDone() = 0;

    CIPolyObject* getObject() const { return current; }
    void itSetObject(CIPolyObject* o) { current = o; }

protected:
    CIPolyObject* current;   // not owned
};

// The scene manager's poly-object list in order; the position is not used.
class CIScenePolyObjectIterator : public CIPolyObjectIterator {
public:
    CIScenePolyObjectIterator() : index(0) {}
    explicit CIScenePolyObjectIterator(CIVertex<float> position);

    void reset(CIVertex<float> position) override;
    CIPolyObject* next() override;
    bool isDone() override;

private:
    int index;
};

}  // namespace core
