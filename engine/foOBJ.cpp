// OBJ reader: one pass over the text line by line, then a fan triangulation into
// the mesh once every reference has been checked.
#include "foOBJ.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "ciLog.h"
#include "ciMesh.h"
#include "ciStream.h"

namespace core {

namespace {

// Gives back false so that a parse step can log and leave in one statement. The mesh is still
// untouched at that point, because loadMeshFromOBJMemory makes its first call on it after the last
// possible refusal.
bool refuse(const String& name, int line, const char* reason) {
    CILog::getDefaultLog()->info() << "[Mesh] Refused mesh file " << name << ": line " << line
                                   << ": " << reason << CILog::endl;
    return false;
}

// '\r' counts as a blank, so a file with CRLF line ends parses like one with plain '\n'.
inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// Cursor over one line [p, end).
struct Line {
    const char* p;
    const char* end;

    void skipBlanks() { while (p < end && isBlank(*p)) ++p; }
    // The next token, or an empty one at the end of the line.
    void token(const char*& b, const char*& e) {
        skipBlanks();
        b = p;
        while (p < end && !isBlank(*p)) ++p;
        e = p;
    }
    // Succeeds only when the token is used up to its end: "1.5x" fails, and so does a missing
    // token.
    bool number(float& out) {
        const char* b;
        const char* e;
        token(b, e);
        // std::from_chars takes a leading minus but no plus, so "+1.5" is cut to "1.5" first.
        if (b < e && *b == '+') ++b;
        if (b == e) return false;
        const std::from_chars_result r = std::from_chars(b, e, out);
        // from_chars also reads "inf" and "nan"; the isfinite test keeps those out of the mesh.
        return r.ec == std::errc() && r.ptr == e && std::isfinite(out);
    }
};

bool same(const char* b, const char* e, const char* word) {
    const size_t n = std::strlen(word);
    // The length is compared first, so "v" does not match "vn" and memcmp stays inside the token.
    return (size_t)(e - b) == n && std::memcmp(b, word, n) == 0;
}

// One part of a corner reference: blank-trimmed decimal integer, or absent when empty.
enum class Part { Absent, Value, Bad };
Part readPart(const char* b, const char* e, int& value) {
    while (b < e && isBlank(*b)) ++b;
    while (e > b && isBlank(e[-1])) --e;
    if (b == e) return Part::Absent;
    bool negative = false;
    // The sign comes off before the digits are counted. A lone "-" then leaves an empty range,
    // which from_chars rejects below, so it ends as Bad.
    if (*b == '+' || *b == '-') negative = *b++ == '-';
    // Nine digits make at most 999999999, which fits an int, so the loop further down needs no
    // overflow test. Longer text goes through from_chars, which reports overflow and still reads
    // "0000000012" as 12.
    if (b == e || e - b > 9) {   // more than nine digits: beyond any file this reader takes
        const std::from_chars_result r = std::from_chars(b, e, value);
        if (r.ec != std::errc() || r.ptr != e) return Part::Bad;
        value = negative ? -value : value;
        return b == e ? Part::Bad : Part::Value;
    }
    int v = 0;
    for (; b < e; ++b) {
        if (*b < '0' || *b > '9') return Part::Bad;
        v = v * 10 + (*b - '0');
    }
    value = negative ? -v : v;
    return Part::Value;
}

// A run inside the shared corner array: corners entries starting at index first. The line is kept
// because the range check happens after parsing and still has to name the place.
struct Face {
    size_t first;
    int corners;
    int line;
};

}  // namespace

bool loadMeshFromOBJMemory(CIMesh* mesh, const char* text, size_t size, const String& name) {
    if (!mesh) return false;
    std::vector<CIVertex<float> > positions, normals;
    std::vector<CIPoint<float> > uvs;
    std::vector<CIMeshOBJFace> corners;
    std::vector<Face> faces;

    const char* p = text;
    const char* const end = text + size;
    int lineNumber = 0;
    while (p < end) {
        ++lineNumber;
        const char* nl = (const char*)std::memchr(p, '\n', (size_t)(end - p));
        Line line{p, nl ? nl : end};
        // p moves on before the line is examined, so each continue below goes to the next line.
        p = nl ? nl + 1 : end;   // the whole line is consumed, however long

        const char* kb;
        const char* ke;
        line.token(kb, ke);
        if (kb == ke || *kb == '#') continue;
        if (same(kb, ke, "v") || same(kb, ke, "vn")) {
            // Numbers after the third are left unread, so a line with extra values is accepted.
            float x, y, z;
            if (!line.number(x) || !line.number(y) || !line.number(z))
                return refuse(name, lineNumber, "expected three numbers");
            (ke - kb == 1 ? positions : normals).push_back(CIVertex<float>(x, y, z));
        } else if (same(kb, ke, "vt")) {
            float u, v;
            if (!line.number(u) || !line.number(v))
                return refuse(name, lineNumber, "expected two numbers");
            // Flips the vertical axis: a v of 0.25 in the file is stored as 0.75.
            uvs.push_back(CIPoint<float>(u, 1.0f - v));
        } else if (same(kb, ke, "f")) {
            Face face{corners.size(), 0, lineNumber};
            for (;;) {
                const char* b;
                const char* e;
                line.token(b, e);
                if (b == e) break;
                int values[3] = {0, 0, 0};
                Part kinds[3] = {Part::Absent, Part::Absent, Part::Absent};
                int parts = 0;
                const char* s = b;
                // Splits the corner at its slashes. "7//3" gives 7, absent, 3, while "7" leaves
                // the loop after one part.
                for (;;) {
                    const char* pe = s;
                    while (pe < e && *pe != '/') ++pe;
                    const char* slash = pe < e ? pe : nullptr;
                    // Tested before the part is stored, since values and kinds have room for
                    // three.
                    if (parts == 3) return refuse(name, lineNumber, "a corner has more than three parts");
                    kinds[parts] = readPart(s, pe, values[parts]);
                    if (kinds[parts] == Part::Bad) return refuse(name, lineNumber, "a corner index is not a number");
                    ++parts;
                    if (!slash) break;
                    s = slash + 1;
                }
                if (kinds[0] != Part::Value) return refuse(name, lineNumber, "a corner has no position index");
                // References count from 1, so zero and negative ones are refused here; that also
                // keeps the later casts to size_t from wrapping.
                for (int i = 0; i < parts; ++i)
                    if (kinds[i] == Part::Value && values[i] < 1)
                        return refuse(name, lineNumber, "a face index is below 1");
                // Turns the file's count from 1 into a vector index: 7 becomes 6. An absent part
                // becomes 0, the first entry.
                auto index = [&](int i) { return kinds[i] == Part::Value ? values[i] - 1 : 0; };
                CIMeshOBJFace c{index(0), 0, 0};
                if (parts == 2) {
                    if (normals.empty()) c.texture = index(1);
                    else c.normal = index(1);
                } else if (parts == 3) {
                    c.texture = index(1);
                    c.normal = index(2);
                }
                corners.push_back(c);
                ++face.corners;
            }
            // A face with fewer than three corners is dropped. Its corners stay in the array, but
            // no Face points at them, so they are neither checked nor drawn.
            if (face.corners >= 3) faces.push_back(face);
        }
        // Anything else (mtllib, usemtl, g, o, s, ...) is skipped with its arguments.
    }

    // Every reference that will be read must lie within what the file defined.
    size_t triangles = 0;
    // Runs after the whole text is read, so a face may refer to a vertex defined further down.
    for (const Face& f : faces) {
        for (int k = 0; k < f.corners; ++k) {
            const CIMeshOBJFace& c = corners[f.first + (size_t)k];
            if ((size_t)c.position >= positions.size())
                return refuse(name, f.line, "a position index is beyond the positions read");
            // Texture and normal indices matter only when the file defined such data. Without it
            // the fill loop does not read them, so they may hold anything.
            if (!uvs.empty() && (size_t)c.texture >= uvs.size())
                return refuse(name, f.line, "a texture index is beyond the texture coordinates read");
            if (!normals.empty() && (size_t)c.normal >= normals.size())
                return refuse(name, f.line, "a normal index is beyond the normals read");
        }
        // A face with n corners fans into n - 2 triangles, for example 5 into 3. Stored faces have
        // at least three corners, so the subtraction stays positive.
        triangles += (size_t)(f.corners - 2);
    }
    // The vertex count is passed to setSize as an int, so it has to fit before the cast.
    if (triangles * 3 > 0x7FFFFFFF) return refuse(name, lineNumber, "too many triangles");

    const CIVertexbuffer::UpdateMode mode = CIVertexbuffer::StaticDraw;
    const bool hasPositions = !positions.empty(), hasNormals = !normals.empty(), hasUVs = !uvs.empty();
    if (hasPositions) mesh->createVertexArray(mode);
    if (hasNormals) mesh->createNormalArray(mode);
    int uvArray = -1;
    // The new array is appended behind those the mesh may already have, so its index is read back
    // instead of being taken as 0.
    if (hasUVs) {
        mesh->appendUVArray(mode);
        uvArray = mesh->numUVArrays() - 1;
    }
    mesh->setSize((int)(triangles * 3));
    int w = 0;
    // Writes three separate vertices per triangle, with no sharing between faces, so w ends at
    // triangles * 3, the size set above.
    for (const Face& f : faces) {
        const CIMeshOBJFace* c = &corners[f.first];
        // Corner 0 is part of each triangle: a quad 0 1 2 3 becomes (0, 1, 2) and (0, 2, 3). This
        // covers the face properly as long as it is convex.
        for (int k = 1; k + 1 < f.corners; ++k) {
            const CIMeshOBJFace* tri[3] = {&c[0], &c[k], &c[k + 1]};
            for (const CIMeshOBJFace* t : tri) {
                if (hasPositions) mesh->setVertex(w, positions[(size_t)t->position]);
                if (hasNormals) mesh->setNormal(w, normals[(size_t)t->normal]);
                if (hasUVs) mesh->setUV(uvArray, w, uvs[(size_t)t->texture]);
                ++w;
            }
        }
    }
    return true;
}

bool loadMeshFromOBJ(CIMesh* mesh, const String& path) {
    CIFileStream file(path, CIFileStream::READ, CIFileStream::ASCII);
    if (!file.isOpen()) {
        CILog::getDefaultLog()->info() << "[Mesh] Refused mesh file " << path << ": cannot open it"
                                       << CILog::endl;
        return false;
    }
    const unsigned int size = file.getSize();
    std::vector<char> bytes(size);
    // An empty file skips the read and goes on to the parser, which succeeds with a mesh of size
    // 0.
    const unsigned int got = size ? file.read(bytes.data(), size) : 0;
    file.close();
    // A short read is refused, since a text cut off in the middle could still parse as a smaller
    // mesh.
    if (got != size) {
        CILog::getDefaultLog()->info() << "[Mesh] Refused mesh file " << path << ": cannot read it"
                                       << CILog::endl;
        return false;
    }
    return loadMeshFromOBJMemory(mesh, bytes.data(), bytes.size(), path);
}

}  // namespace core
