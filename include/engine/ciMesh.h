// CIMesh: batched geometry with a primitive mode and per-vertex arrays kept in a
// storage from the current renderer; normals, tangents, welding and subdivision.
#pragma once

#include "ciArray.h"
#include "ciBase.h"
#include "ciColorChannels.h"
#include "ciMeshStorage.h"
#include "ciPoint.h"
#include "ciString.h"
#include "ciVertex.h"
#include "ciVertexbuffer.h"

namespace core {

typedef int CIPrimitiveMode;
enum {
    CIPrimitiveTriangles = 0,
    CIPrimitiveQuads = 1,
    CIPrimitiveQuadStrip = 2,
    CIPrimitiveTriangleFan = 3,
    CIPrimitiveTriangleStrip = 4,
    CIPrimitiveLines = 5,
    CIPrimitiveLineLoop = 6,
    CIPrimitiveLineStrip = 7,
    CIPrimitivePoints = 8,
    CIPrimitivePolygon = 9,
    CIPrimitiveLinesAdjacency = 10,      // geometry-shader input and output only
    CIPrimitiveTrianglesAdjacency = 11   // geometry-shader input and output only
};

// Bits of updateBuffers().
enum : unsigned int {
    CIMeshUpdatePositions = 1,
    CIMeshUpdateNormals = 2,
    CIMeshUpdateTangents = 4,
    CIMeshUpdateIndices = 8,
    CIMeshUpdateColors = 16,
    CIMeshUpdateUVs = 32,
    CIMeshUpdateAll = 0xFFFFFFFFu
};

// Storage operations need a current renderer (the storage comes from it on first use).
// While a mesh is CIBase's current mesh, operations that move or replace its arrays
// unbind it first, so the renderer never keeps pointers into freed memory.
class CIMesh : public CIBase {
public:
    typedef CIVertexbuffer::UpdateMode UpdateMode;

    explicit CIMesh(CIPrimitiveMode mode = CIPrimitiveTriangles);
    // Triangles, then loadFromFile(path, true).
    explicit CIMesh(const String& path);
    // Virtual: meshes are deleted through this base. Clears CIBase's current mesh
    // when it is this one.
    virtual ~CIMesh();
    CIMesh(const CIMesh&) = delete;
    CIMesh& operator=(const CIMesh&) = delete;

    virtual void bind();
    // Reads a "coremesh" or "obj" file by extension; false (and a log line) when the
    // file is refused or the extension is neither.
    virtual bool loadFromFile(const String& path, bool createBuffers);

    // Frees the arrays and storage; triangles.
    void init();
    CIMesh* createIndexedMesh(float unused);

    CIPrimitiveMode getPrimitiveMode() const { return mode; }
    void setPrimitiveMode(CIPrimitiveMode m) { mode = m; }
    CIMeshStorage* getStorage();
    const CIArray<int>& getSharedIndices() const { return sharedIndices; }

    void createVertexArray(UpdateMode mode);
    void createNormalArray(UpdateMode mode);
    void createTangentArray(UpdateMode mode);
    void createIndexArray(UpdateMode mode);
    void createColorArray(UpdateMode mode);
    void appendUVArray(UpdateMode mode);
    void appendAttributeArray(CIVertexbuffer* buffer);   // the storage owns it then
    void deleteVertexArray();
    void deleteNormalArray();
    void deleteTangentArray();
    void deleteUVArray(int i);
    void deleteIndexArray();
    void deleteColorArray();
    void setSize(int n);
    void setVertex(int i, CIVertex<float> v);
    void setNormal(int i, CIVertex<float> v);
    void setTangent(int i, CIVertex<float> v);
    void setUV(int array, int i, CIPoint<float> uv);
    void setIndex(int i, unsigned int index);
    void setColor(int i, CIColorChannels4f color);
    void appendVertex(CIVertex<float> v);
    void appendNormal(CIVertex<float> v);
    void appendTangent(CIVertex<float> v);
    void appendUV(int array, CIPoint<float> uv);
    void appendIndex(unsigned int index);
    void appendColor(CIColorChannels4f color);
    CIVertex<float>* getVertex(int i, bool raw = false);
    CIVertex<float>* getNormal(int i, bool raw = false);
    CIVertex<float>* getTangent(int i, bool raw = false);
    CIPoint<float>* getUV(int array, int i, bool raw = false);
    unsigned int getIndex(int i);
    CIColorChannels4f* getColor(int i);
    int convertIndex(int i);
    bool hasVertexArray();
    bool hasNormalArray();
    bool hasTangentArray();
    bool hasUVArray();
    bool hasIndexArray();
    bool hasColorArray();
    bool hasAttributeArray(const String& name);
    int numUVArrays();
    int numAttributeArrays();
    void unbind();
    void updateBuffers(unsigned int mask);
    void deleteBuffers();

    // Index count for an indexed mesh unless raw; else the position count.
    int getVertexCount(bool raw = false);
    // Uploads every array; returns getVertexCount(true).
    int createBuffers();

    // Binds unless this is already the current mesh, then drawElements.
    void draw(int start = 0, int count = -1);
    // A negative count draws getVertexCount(false) elements.
    void drawElements(int start, int count);
    // draw, then unbind; CIBase's current mesh is cleared.
    void drawAndUnbind(int start = 0, int count = -1);

    // Deletes positions, normals, tangents, colours, indices and texture coordinates.
    void clearData();

    // Flat normals per triangle. Refused (false, a log line) for an indexed mesh,
    // whose shared positions cannot hold one normal per face.
    bool calculateNormals();
    // Welds positions closer than 0.0001 on every axis into the shared-index list.
    void calculateSharedNormals();
    // Averaged normals per welded position; an indexed mesh gets them per position.
    bool calculateSmoothNormals();
    // Tangents from positions and the v coordinates of texture array 0; refused for an
    // indexed mesh. A degenerate triangle gets the zero tangent.
    bool calculateTangents();
    // Catmull-Clark step over the triangles: a new triangle mesh the caller owns.
    CIMesh* subdivide(int unused = 0);

private:
    // Unbinds this mesh when it is CIBase's current mesh.
    void releaseBinding();

    CIPrimitiveMode mode;
    CIArray<int> sharedIndices;   // per drawn vertex: the number of its welded position
    CIMeshStorage* storage;       // owned; null until first use
};

}  // namespace core
