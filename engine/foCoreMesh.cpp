// coremesh reader: every count is checked against the bytes left before it is used.
#include "foCoreMesh.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "ciLog.h"
#include "ciMesh.h"
#include "ciStream.h"

namespace core {

namespace {

// Cursor over a caller-owned buffer, which must outlive it. No read or skip checks bounds, so
// callers test left() first. That keeps pos at or below size; past it, the unsigned subtraction in
// left() would wrap to a huge value.
class Reader {
public:
    Reader(const unsigned char* data, size_t size) : data(data), size(size), pos(0) {}
    size_t left() const { return size - pos; }
    bool atEnd() const { return pos >= size; }
    uint32_t u32() {
        const unsigned char* p = data + pos;
        pos += 4;
        // Assembles the value low byte first whatever the host's byte order: 01 02 00 00 gives
        // 513.
        return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
    }
    float f32() {
        const uint32_t bits = u32();
        // memcpy reinterprets the bits without breaking the aliasing rules a pointer cast would.
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    void skip(size_t n) { pos += n; }
    const unsigned char* here() const { return data + pos; }

private:
    const unsigned char* data;
    size_t size;
    size_t pos;
};

// Returns false so that a caller can log and fail in one return statement.
bool refuse(const String& name, const String& reason) {
    CILog::getDefaultLog()->info() << "[Mesh] Refused mesh file " << name << ": " << reason
                                   << CILog::endl;
    return false;
}

// Holds the whole decoded file until it is known to be good. The flags tell an absent chunk from
// one that is present but has zero elements.
struct Parsed {
    bool hasPositions = false, hasNormals = false, hasTangents = false, hasIndices = false;
    std::vector<CIVertex<float> > positions, normals, tangents;
    std::vector<std::vector<CIPoint<float> > > uvs;
    std::vector<unsigned int> indices;
};

// Reads 12 bytes per element, so the caller must have checked count * 12 against left(). A
// repeated chunk overwrites the earlier one's values.
void readVectors(Reader& r, uint32_t count, std::vector<CIVertex<float> >& out) {
    out.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const float x = r.f32(), y = r.f32(), z = r.f32();
        out[i] = CIVertex<float>(x, y, z);
    }
}

}  // namespace

// Parses everything into Parsed first and touches the mesh only afterwards, so a refused file
// leaves it unchanged.
bool loadMeshFromMemory(CIMesh* mesh, const unsigned char* data, size_t size, const String& name) {
    if (!mesh) return false;
    Reader r(data, size);
    // The size test must come first, as it stops memcmp from reading a short or empty buffer.
    if (size < 4 || std::memcmp(data, "MESH", 4) != 0) return refuse(name, "no MESH magic");
    r.skip(4);
    if (r.left() < 4) return refuse(name, "no vertex count");
    const uint32_t count = r.u32();
    Parsed p;
    while (!r.atEnd()) {
        // A header is a 3-byte tag plus a 4-byte size, so one to six trailing bytes are refused.
        if (r.left() < 7) return refuse(name, "truncated chunk header");
        // The fourth byte stays zero to terminate the tag string.
        char tagBytes[4] = {0, 0, 0, 0};
        std::memcpy(tagBytes, r.here(), 3);
        r.skip(3);
        const uint32_t chunkSize = r.u32();
        const String tag(tagBytes);
        // Widened so the products below cannot wrap: 357913942 * 12 is 4294967304, which would be
        // just 8 in 32 bits.
        const uint64_t n = count;
        if (tag.compare("VTX") || tag.compare("NRM") || tag.compare("TAN")) {
            if (n * 12 > r.left()) return refuse(name, "chunk " + tag + " runs past the end of the file");
            if (tag.compare("VTX")) { p.hasPositions = true; readVectors(r, count, p.positions); }
            else if (tag.compare("NRM")) { p.hasNormals = true; readVectors(r, count, p.normals); }
            else { p.hasTangents = true; readVectors(r, count, p.tangents); }
        } else if (tag.compare("TEX")) {
            if (n * 8 > r.left()) return refuse(name, "chunk TEX runs past the end of the file");
            // Each TEX chunk adds another UV set, whereas a repeated VTX or IDX replaces the last.
            p.uvs.emplace_back(count);
            for (uint32_t i = 0; i < count; ++i) {
                const float u = r.f32(), v = r.f32();
                p.uvs.back()[i] = CIPoint<float>(u, v);
            }
        } else if (tag.compare("IDX")) {
            if (r.left() < 4) return refuse(name, "chunk IDX has no index count");
            const uint64_t indexCount = r.u32();
            if (indexCount * 4 > r.left()) return refuse(name, "chunk IDX runs past the end of the file");
            p.hasIndices = true;
            p.indices.resize((size_t)indexCount);
            for (uint64_t i = 0; i < indexCount; ++i) {
                const uint32_t index = r.u32();
                // With a vertex count of 3, indices 0 to 2 pass and 3 refuses the file.
                if (index >= count)
                    return refuse(name, String("index ") + String::number(index) +
                                            " is not below the vertex count " + String::number(count));
                p.indices[(size_t)i] = index;
            }
        } else {
            // Only unknown tags are skipped by their stated size; known chunks advance by their
            // element counts.
            if (chunkSize > r.left()) return refuse(name, "chunk " + tag + " runs past the end of the file");
            r.skip(chunkSize);
        }
    }

    const CIVertexbuffer::UpdateMode mode = CIVertexbuffer::StaticDraw;
    if (p.hasPositions) {
        mesh->createVertexArray(mode);
        for (const CIVertex<float>& v : p.positions) mesh->appendVertex(v);
    }
    if (p.hasNormals) {
        mesh->createNormalArray(mode);
        for (const CIVertex<float>& v : p.normals) mesh->appendNormal(v);
    }
    for (const std::vector<CIPoint<float> >& uv : p.uvs) {
        mesh->appendUVArray(mode);
        const int array = mesh->numUVArrays() - 1;   // each chunk fills the array it added
        for (const CIPoint<float>& t : uv) mesh->appendUV(array, t);
    }
    if (p.hasTangents) {
        CIVertexbufferTemplate<CIVertex<float> >* t =
            new CIVertexbufferTemplate<CIVertex<float> >(String("tangents"), CIDataTypeNotSet, 3);
        // Fills the array in one go, then hands the pointer to the mesh; it is not deleted here.
        t->getElements().assign(p.tangents.begin(), p.tangents.end());
        mesh->appendAttributeArray(t);
    }
    if (p.hasIndices) {
        mesh->createIndexArray(mode);
        for (unsigned int i : p.indices) mesh->appendIndex(i);
    }
    return true;
}

bool loadMeshFromFile(CIMesh* mesh, const String& path) {
    CIFileStream file(path, CIFileStream::READ, CIFileStream::BINARY);
    if (!file.isOpen()) return refuse(path, "cannot open it");
    const unsigned int size = file.getSize();
    std::vector<unsigned char> bytes(size);
    // An empty file skips the read, passes the length check as 0 == 0, and is then refused for
    // lacking the magic.
    const unsigned int got = size ? file.read((char*)bytes.data(), size) : 0;
    file.close();
    if (got != size) return refuse(path, "cannot read it");
    return loadMeshFromMemory(mesh, bytes.data(), bytes.size(), path);
}

}  // namespace core
