// CIDefaultMeshStorage: typed arrays of a mesh and their uploads.
#include "ciMeshStorage.h"

namespace core {

// A null pointer means that the mesh lacks that array. Counts, binding and uploads test for it and
// skip the array.
CIDefaultMeshStorage::CIDefaultMeshStorage()
    : vertices(nullptr), normals(nullptr), tangents(nullptr), colors(nullptr), indices(nullptr) {}

CIDefaultMeshStorage::~CIDefaultMeshStorage() {
    deleteVertexArray();
    deleteNormalArray();
    deleteTangentArray();
    deleteColorArray();
    deleteIndexArray();
    for (UVArray* a : uvs) delete a;
    uvs.clear();
    // Attribute buffers come from outside through appendAttributeArray() but are deleted here.
    for (CIVertexbuffer* a : attributes) delete a;
    attributes.clear();
}

// Replaces any existing array by an empty one, so its old elements are lost. The other create
// calls for single arrays work the same way.
void CIDefaultMeshStorage::createVertexArray(UpdateMode mode) {
    deleteVertexArray();
    vertices = new VertexArray(CIVertexbuffer::Positions, mode);
}
void CIDefaultMeshStorage::createNormalArray(UpdateMode mode) {
    deleteNormalArray();
    normals = new VertexArray(CIVertexbuffer::Normals, mode);
}
void CIDefaultMeshStorage::createTangentArray(UpdateMode mode) {
    deleteTangentArray();
    tangents = new VertexArray(CIVertexbuffer::Tangents, mode);
}
void CIDefaultMeshStorage::createIndexArray(UpdateMode mode) {
    deleteIndexArray();
    indices = new IndexArray(CIVertexbuffer::Indices, mode);
}
void CIDefaultMeshStorage::createColorArray(UpdateMode mode) {
    deleteColorArray();
    colors = new ColorArray(CIVertexbuffer::Colors, mode);
}
// UV arrays accumulate instead of replacing each other. The place in the list is the number that
// setUV(), getUV() and bind() use.
void CIDefaultMeshStorage::appendUVArray(UpdateMode mode) {
    uvs.append(new UVArray(CIVertexbuffer::TextureCoordinates, mode));
}
// Takes ownership of the buffer: the caller must not delete it, nor append it twice. Null is
// ignored.
void CIDefaultMeshStorage::appendAttributeArray(CIVertexbuffer* buffer) {
    if (buffer) attributes.append(buffer);
}

// Deleting null is harmless, and the reset to null makes repeated deletes and later presence tests
// work.
void CIDefaultMeshStorage::deleteVertexArray() { delete vertices; vertices = nullptr; }
void CIDefaultMeshStorage::deleteNormalArray() { delete normals; normals = nullptr; }
void CIDefaultMeshStorage::deleteTangentArray() { delete tangents; tangents = nullptr; }
void CIDefaultMeshStorage::deleteIndexArray() { delete indices; indices = nullptr; }
void CIDefaultMeshStorage::deleteColorArray() { delete colors; colors = nullptr; }

// An index out of range is ignored, so callers need no test of their own.
void CIDefaultMeshStorage::deleteUVArray(int i) {
    if (i < 0 || i >= uvs.count() || !uvs[i]) return;
    delete uvs[i];
    uvs.remove(i);
}

// Sizes only the arrays that exist at the time of the call; one created later starts empty.
// Indices are left alone because their number does not depend on the number of vertices, and
// attribute arrays keep their own length. A negative size counts as 0.
void CIDefaultMeshStorage::setSize(int n) {
    if (n < 0) n = 0;
    if (vertices) vertices->getElements().setLength(n, CIVertex<float>());
    if (normals) normals->getElements().setLength(n, CIVertex<float>());
    if (tangents) tangents->getElements().setLength(n, CIVertex<float>());
    if (colors) colors->getElements().setLength(n, CIColorChannels4f());
    for (UVArray* a : uvs)
        if (a) a->getElements().setLength(n, CIPoint<float>());
}

// The setters and appenders use their array without a test, so it must have been created first.
// The index is the place in the stored array and is not passed through convertIndex().
void CIDefaultMeshStorage::setVertex(int i, CIVertex<float> v) { vertices->getElements()[i] = v; }
void CIDefaultMeshStorage::setNormal(int i, CIVertex<float> v) { normals->getElements()[i] = v; }
void CIDefaultMeshStorage::setTangent(int i, CIVertex<float> v) { tangents->getElements()[i] = v; }
void CIDefaultMeshStorage::setUV(int array, int i, CIPoint<float> uv) { uvs[array]->getElements()[i] = uv; }
void CIDefaultMeshStorage::setIndex(int i, unsigned int index) { indices->getElements()[i] = index; }
void CIDefaultMeshStorage::setColor(int i, CIColorChannels4f c) { colors->getElements()[i] = c; }
void CIDefaultMeshStorage::appendVertex(CIVertex<float> v) { vertices->getElements().append(v); }
void CIDefaultMeshStorage::appendNormal(CIVertex<float> v) { normals->getElements().append(v); }
void CIDefaultMeshStorage::appendTangent(CIVertex<float> v) { tangents->getElements().append(v); }
void CIDefaultMeshStorage::appendUV(int array, CIPoint<float> uv) { uvs[array]->getElements().append(uv); }
void CIDefaultMeshStorage::appendIndex(unsigned int index) { indices->getElements().append(index); }
void CIDefaultMeshStorage::appendColor(CIColorChannels4f c) { colors->getElements().append(c); }

// Turns the number of a drawn vertex into its stored position. With indices 0, 1, 2, 2, 3, 0,
// drawn vertex 4 is stored position 3. Without an index array the two numbers are the same.
int CIDefaultMeshStorage::convertIndex(int i) {
    return indices ? (int)indices->getElements()[i] : i;
}

// The pointer leads into the array itself, so writing through it changes the mesh. It must not be
// kept across an append or a resize, which may move the elements.
CIVertex<float>* CIDefaultMeshStorage::getVertex(int i, bool raw) {
    return &vertices->getElements()[raw ? i : convertIndex(i)];
}
CIVertex<float>* CIDefaultMeshStorage::getNormal(int i, bool raw) {
    return &normals->getElements()[raw ? i : convertIndex(i)];
}
CIVertex<float>* CIDefaultMeshStorage::getTangent(int i, bool raw) {
    return &tangents->getElements()[raw ? i : convertIndex(i)];
}
CIPoint<float>* CIDefaultMeshStorage::getUV(int array, int i, bool raw) {
    return &uvs[array]->getElements()[raw ? i : convertIndex(i)];
}
// Without an index array the answer is 0 for each i, while convertIndex() returns i itself.
unsigned int CIDefaultMeshStorage::getIndex(int i) {
    return indices ? indices->getElements()[i] : 0;
}
// Here i is the stored position even on an indexed mesh; use convertIndex() first for a drawn
// vertex.
CIColorChannels4f* CIDefaultMeshStorage::getColor(int i) { return &colors->getElements()[i]; }

bool CIDefaultMeshStorage::hasAttributeArray(const String& name) {
    return getAttributeArray(name) != nullptr;
}

// The first buffer with an equal name wins, and compare() is true on equality. The storage remains
// the owner of the returned buffer.
CIVertexbuffer* CIDefaultMeshStorage::getAttributeArray(const String& name) {
    for (CIVertexbuffer* a : attributes)
        if (a && a->getName().compare(name)) return a;
    return nullptr;
}

int CIDefaultMeshStorage::getVertexCount() { return vertices ? vertices->getElementCount() : 0; }
int CIDefaultMeshStorage::getNormalCount() { return normals ? normals->getElementCount() : 0; }
int CIDefaultMeshStorage::getTangentCount() { return tangents ? tangents->getElementCount() : 0; }
// The first UV array speaks for all of them; the others may differ in length.
int CIDefaultMeshStorage::getUVCount() { return uvs.count() > 0 ? uvs[0]->getElementCount() : 0; }
int CIDefaultMeshStorage::getIndexCount() { return indices ? indices->getElementCount() : 0; }
int CIDefaultMeshStorage::getColorCount() { return colors ? colors->getElementCount() : 0; }

void CIDefaultMeshStorage::bind() {
    if (normals) normals->bind(0);
    if (tangents) tangents->bind(0);
    if (colors) colors->bind(0);
    // The number of the UV array is passed on to tell several sets apart, while the other arrays
    // pass 0. unbind() has to use the same numbers to undo this.
    for (int i = 0; i < uvs.count(); ++i) uvs[i]->bind(i);
    for (CIVertexbuffer* a : attributes) a->bind(0);
    if (vertices) vertices->bind(0);
    if (indices) indices->bind(0);
}

void CIDefaultMeshStorage::unbind() {
    if (vertices) vertices->unbind(0);
    if (normals) normals->unbind(0);
    if (tangents) tangents->unbind(0);
    if (colors) colors->unbind(0);
    for (int i = 0; i < uvs.count(); ++i) uvs[i]->unbind(i);
    for (CIVertexbuffer* a : attributes) a->unbind(0);
    if (indices) indices->unbind(0);
}

// Covers the arrays present at this moment. An array created afterwards has no buffer until this
// is called again.
void CIDefaultMeshStorage::createBuffers() {
    if (vertices) vertices->createBuffer();
    if (normals) normals->createBuffer();
    if (tangents) tangents->createBuffer();
    if (colors) colors->createBuffer();
    for (UVArray* a : uvs) a->createBuffer();
    for (CIVertexbuffer* a : attributes) a->createBuffer();
    if (indices) indices->createBuffer();
}

// The bits are 1 for positions, 2 normals, 4 tangents, 8 indices, 16 colors and 32 for all UV
// arrays. A mask of 5 updates positions and tangents. Attribute arrays have no bit and are updated
// on each call, even with a mask of 0.
void CIDefaultMeshStorage::updateBuffers(unsigned int mask) {
    if ((mask & 1) && vertices) vertices->updateBuffer();
    if ((mask & 2) && normals) normals->updateBuffer();
    if ((mask & 4) && tangents) tangents->updateBuffer();
    if ((mask & 8) && indices) indices->updateBuffer();
    if ((mask & 16) && colors) colors->updateBuffer();
    if (mask & 32)
        for (UVArray* a : uvs) a->updateBuffer();
    for (CIVertexbuffer* a : attributes) a->updateBuffer();
}

// Only the buffers go; the arrays and their elements stay, so createBuffers() can be called again.
void CIDefaultMeshStorage::deleteBuffers() {
    if (vertices) vertices->deleteBuffer();
    if (normals) normals->deleteBuffer();
    if (tangents) tangents->deleteBuffer();
    if (colors) colors->deleteBuffer();
    for (UVArray* a : uvs) a->deleteBuffer();
    for (CIVertexbuffer* a : attributes) a->deleteBuffer();
    if (indices) indices->deleteBuffer();
}

// These two shortcuts update one array and, unlike updateBuffers(), leave the attribute arrays
// alone.
void CIDefaultMeshStorage::updateVertexBuffer() { if (vertices) vertices->updateBuffer(); }
void CIDefaultMeshStorage::updateNormalBuffer() { if (normals) normals->updateBuffer(); }

}  // namespace core
