// Mesh storage: the per-vertex arrays of a mesh behind CIMeshStorage, and the one
// implementation CIDefaultMeshStorage, which owns all its arrays.
#pragma once

#include "ciArray.h"
#include "ciColorChannels.h"
#include "ciPoint.h"
#include "ciString.h"
#include "ciVertex.h"
#include "ciVertexbuffer.h"

namespace core {

// Keeps the arrays behind one mesh, some of them optional, and leaves their memory and upload to
// the implementation. A caller creates an array, fills it with set or append calls, uploads it
// with createBuffers or updateBuffers, and binds the storage to draw. The storage has no link back
// to its mesh, so it cannot tell whether that mesh is the current one; CIMesh unbinds before it
// moves or replaces arrays, and code that works on the storage directly must do the same.
class CIMeshStorage {
public:
    typedef CIVertexbuffer::UpdateMode UpdateMode;

    CIMeshStorage() {}
    // Virtual: meshes delete their storage through this interface.
    virtual ~CIMeshStorage() {}
    // Not copyable, because an implementation owns its arrays through plain pointers and a copy
    // would delete them a second time.
    CIMeshStorage(const CIMeshStorage&) = delete;
    CIMeshStorage& operator=(const CIMeshStorage&) = delete;

    virtual void createVertexArray(UpdateMode mode) = 0;
    virtual void createNormalArray(UpdateMode mode) = 0;
    virtual void createTangentArray(UpdateMode mode) = 0;
    virtual void createIndexArray(UpdateMode mode) = 0;
    virtual void createColorArray(UpdateMode mode) = 0;
    // Texture coordinates can have several arrays, so they are appended and then addressed by
    // number, starting at 0.
    virtual void appendUVArray(UpdateMode mode) = 0;
    // Takes the buffer into the attribute list; the storage owns it from then on.
    virtual void appendAttributeArray(CIVertexbuffer* buffer) = 0;
    virtual void deleteVertexArray() = 0;
    virtual void deleteNormalArray() = 0;
    virtual void deleteTangentArray() = 0;
    virtual void deleteUVArray(int i) = 0;
    virtual void deleteIndexArray() = 0;
    virtual void deleteColorArray() = 0;
    virtual void setSize(int n) = 0;
    // Element writes and reads are unchecked: i must lie within the array.
    virtual void setVertex(int i, CIVertex<float> v) = 0;
    virtual void setNormal(int i, CIVertex<float> v) = 0;
    virtual void setTangent(int i, CIVertex<float> v) = 0;
    virtual void setUV(int array, int i, CIPoint<float> uv) = 0;
    // i is a slot of the index array and index the number of the vertex it refers to.
    virtual void setIndex(int i, unsigned int index) = 0;
    virtual void setColor(int i, CIColorChannels4f color) = 0;
    virtual void appendVertex(CIVertex<float> v) = 0;
    virtual void appendNormal(CIVertex<float> v) = 0;
    virtual void appendTangent(CIVertex<float> v) = 0;
    virtual void appendUV(int array, CIPoint<float> uv) = 0;
    virtual void appendIndex(unsigned int index) = 0;
    virtual void appendColor(CIColorChannels4f color) = 0;
    // raw false maps i through the index array when there is one.
    virtual CIVertex<float>* getVertex(int i, bool raw) = 0;
    // With the indices 4, 7, 9, element 1 is element 7 when raw is false and element 1 itself when
    // raw is true. Don't keep the pointer across calls that delete or move the array.
    virtual CIVertex<float>* getNormal(int i, bool raw) = 0;
    virtual CIVertex<float>* getTangent(int i, bool raw) = 0;
    virtual CIPoint<float>* getUV(int array, int i, bool raw) = 0;
    // Returned by value, unlike the vertex data, so a change has to go through setIndex.
    virtual unsigned int getIndex(int i) = 0;
    virtual CIColorChannels4f* getColor(int i) = 0;
    virtual int convertIndex(int i) = 0;
    virtual bool hasVertexArray() = 0;
    virtual bool hasNormalArray() = 0;
    virtual bool hasTangentArray() = 0;
    virtual bool hasUVArray() = 0;
    virtual bool hasIndexArray() = 0;
    virtual bool hasColorArray() = 0;
    virtual bool hasAttributeArray(const String& name) = 0;
    virtual int numUVArrays() = 0;
    virtual int numAttributeArrays() = 0;
    virtual int getVertexCount() = 0;
    virtual int getNormalCount() = 0;
    virtual int getTangentCount() = 0;
    virtual int getUVCount() = 0;
    // Separate from the vertex count because indexed vertices are shared: a quad of 4 positions
    // and 6 indices gives 6 from CIMesh::getVertexCount, or 4 when raw.
    virtual int getIndexCount() = 0;
    virtual int getColorCount() = 0;
    virtual void bind() = 0;
    virtual void unbind() = 0;
    virtual void createBuffers() = 0;
    // Bits: 1 positions, 2 normals, 4 tangents, 8 indices, 16 colours, 32 all texture
    // coordinates; attribute arrays are re-uploaded on every call.
    virtual void updateBuffers(unsigned int mask) = 0;
    virtual void deleteBuffers() = 0;
    virtual void updateVertexBuffer() = 0;
    virtual void updateNormalBuffer() = 0;
};

// Each array sits behind a pointer that is null while the array is missing; texture coordinates
// and attributes are lists instead.
class CIDefaultMeshStorage : public CIMeshStorage {
public:
    // Positions, normals and tangents share this type, so the compiler does not notice when one is
    // passed for another.
    typedef CIVertexbufferTemplate<CIVertex<float> > VertexArray;
    typedef CIVertexbufferTemplate<CIPoint<float> > UVArray;
    typedef CIVertexbufferTemplate<CIColorChannels4f> ColorArray;
    typedef CIVertexbufferTemplate<unsigned int> IndexArray;

    // Has to leave the array pointers null, since they have no initialisers here and the has
    // methods rely on null.
    CIDefaultMeshStorage();
    ~CIDefaultMeshStorage() override;

    void createVertexArray(UpdateMode mode) override;
    void createNormalArray(UpdateMode mode) override;
    void createTangentArray(UpdateMode mode) override;
    void createIndexArray(UpdateMode mode) override;
    void createColorArray(UpdateMode mode) override;
    void appendUVArray(UpdateMode mode) override;
    // The caller must not delete the buffer afterwards or append it to a second storage, as both
    // would then free it.
    void appendAttributeArray(CIVertexbuffer* buffer) override;
    void deleteVertexArray() override;
    void deleteNormalArray() override;
    void deleteTangentArray() override;
    void deleteUVArray(int i) override;
    void deleteIndexArray() override;
    void deleteColorArray() override;
    void setSize(int n) override;
    void setVertex(int i, CIVertex<float> v) override;
    void setNormal(int i, CIVertex<float> v) override;
    void setTangent(int i, CIVertex<float> v) override;
    void setUV(int array, int i, CIPoint<float> uv) override;
    void setIndex(int i, unsigned int index) override;
    void setColor(int i, CIColorChannels4f color) override;
    void appendVertex(CIVertex<float> v) override;
    void appendNormal(CIVertex<float> v) override;
    void appendTangent(CIVertex<float> v) override;
    void appendUV(int array, CIPoint<float> uv) override;
    void appendIndex(unsigned int index) override;
    void appendColor(CIColorChannels4f color) override;
    CIVertex<float>* getVertex(int i, bool raw) override;
    CIVertex<float>* getNormal(int i, bool raw) override;
    CIVertex<float>* getTangent(int i, bool raw) override;
    CIPoint<float>* getUV(int array, int i, bool raw) override;
    unsigned int getIndex(int i) override;
    CIColorChannels4f* getColor(int i) override;
    int convertIndex(int i) override;
    // Tests existence, not content: an array that was created but is still empty counts as
    // present.
    bool hasVertexArray() override { return vertices != nullptr; }
    bool hasNormalArray() override { return normals != nullptr; }
    bool hasTangentArray() override { return tangents != nullptr; }
    bool hasUVArray() override { return uvs.count() > 0; }
    bool hasIndexArray() override { return indices != nullptr; }
    bool hasColorArray() override { return colors != nullptr; }
    bool hasAttributeArray(const String& name) override;
    int numUVArrays() override { return uvs.count(); }
    int numAttributeArrays() override { return attributes.count(); }
    int getVertexCount() override;
    int getNormalCount() override;
    int getTangentCount() override;
    int getUVCount() override;
    int getIndexCount() override;
    int getColorCount() override;
    void bind() override;
    void unbind() override;
    void createBuffers() override;
    // Bits add up: 3 uploads positions and normals, 40 indices and texture coordinates. A mask of
    // 0 still uploads the attribute arrays. The values match the CIMeshUpdate constants and must
    // change together with them.
    void updateBuffers(unsigned int mask) override;
    void deleteBuffers() override;
    void updateVertexBuffer() override;
    void updateNormalBuffer() override;

    // The first attribute array of that name, or null.
    CIVertexbuffer* getAttributeArray(const String& name);

    // Direct access for readers and the renderer; null when the array is missing.
    VertexArray* getVertexArray() { return vertices; }
    VertexArray* getNormalArray() { return normals; }
    VertexArray* getTangentArray() { return tangents; }
    ColorArray* getColorArray() { return colors; }
    IndexArray* getIndexArray() { return indices; }
    // Range-checked, unlike the element access: with two arrays, 0 and 1 return an array while -1
    // and 2 return null, so test the result.
    UVArray* getUVArray(int i) { return (i >= 0 && i < uvs.count()) ? uvs[i] : nullptr; }

private:
    // Element i here belongs to the same vertex as element i of the normals, tangents, colours and
    // texture coordinates.
    VertexArray* vertices;              // owned
    VertexArray* normals;               // owned
    VertexArray* tangents;              // owned
    ColorArray* colors;                 // owned
    // Refers to vertices by number, so removing or reordering vertices makes existing entries
    // point at the wrong ones.
    IndexArray* indices;                // owned
    // The order matters, as a position in the list is the array number callers use; CIMesh
    // computes tangents from array 0.
    CIArray<UVArray*> uvs;              // owned
    // Held by base class, so arrays of different element types fit in one list; they are looked up
    // by name.
    CIArray<CIVertexbuffer*> attributes;  // owned
};

}  // namespace core
