// Mesh files: coremesh fixtures built byte by byte, OBJ fixtures as text; malformed
// files are refused with one log line and leave the mesh as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ciMesh.h"
#include "engineText.h"
#include "foCoreMesh.h"
#include "foOBJ.h"
#include "recordingRenderer.h"
#include "testSupport.h"

using namespace core;
using testsupport::CurrentRecordingRenderer;
using V = CIVertex<float>;

namespace {

// coremesh writer for the fixtures.
struct Bytes {
    std::string s;
    Bytes& raw(const std::string& t) { s += t; return *this; }
    Bytes& u32(uint32_t v) {
        // The low byte goes first whatever the byte order of the host, so u32(3) writes 03 00 00
        // 00.
        for (int i = 0; i < 4; ++i) s += (char)((v >> (8 * i)) & 0xFF);
        return *this;
    }
    Bytes& f32(float f) {
        uint32_t v;
        // Copying the bytes keeps the bit pattern of the float, where a cast would convert the
        // value. Going through u32 gives floats the same byte order as integers.
        std::memcpy(&v, &f, 4);
        return u32(v);
    }
    Bytes& floats(std::initializer_list<float> fs) {
        for (float f : fs) f32(f);
        return *this;
    }
    // Writes only the tag and the given size. The size is not checked against the data that
    // follows, so a fixture can state a wrong one.
    Bytes& chunk(const std::string& tag, uint32_t size) { return raw(tag).u32(size); }
};

// The count is the number of vertices and fixes how much data the vertex chunks need: 3 vertices
// take 3 * 3 * 4 = 36 bytes of positions.
Bytes header(uint32_t count) { return Bytes().raw("MESH").u32(count); }

const std::vector<float> kTriangle = {0, 0, 0, 1, 0, 0, 0, 1, 0};

// The chunk is appended to b itself and b is returned for chaining. The parameter is a non-const
// reference, so b has to be a named object and not a temporary.
Bytes& vtx(Bytes& b) {
    b.chunk("VTX", 36);
    for (float f : kTriangle) b.f32(f);
    return b;
}

std::string refusedLine(const std::string& path, const std::string& reason) {
    return "[Mesh] Refused mesh file " + path + ": " + reason + "\n";
}

// A mesh holding one marker position, to show that a refused file changes nothing.
void mark(CIMesh& m) {
    // Nothing is uploaded here; the marker exists only in the arrays of the mesh.
    m.createVertexArray(CIVertexbuffer::StaticDraw);
    m.appendVertex(V(42, 42, 42));
}

void expectMarked(CIMesh& m) {
    // A failed ASSERT leaves only this function, so the calling test carries on with its next
    // case.
    ASSERT_TRUE(m.hasVertexArray());
    ASSERT_EQ(m.getVertexCount(), 1);
    EXPECT_EQ(*m.getVertex(0), V(42, 42, 42));
    EXPECT_FALSE(m.hasIndexArray() || m.hasUVArray() || m.hasNormalArray());
}

}  // namespace

TEST(CoreMesh, ChunksFillTheirArrays) {
    CurrentRecordingRenderer r;
    testsupport::TempDir dir;
    // Positions, an unknown chunk skipped by its size, indices.
    Bytes b = header(3);
    // The unknown chunk carries 12 bytes, which are three floats. IDX states size 0 and has its
    // own count of 3 ahead of the indices, so the reader must go by that count and not by the
    // size.
    vtx(b).chunk("XYZ", 12).floats({7, 7, 7}).chunk("IDX", 0).u32(3).u32(0).u32(1).u32(2);
    const std::string path = dir.file("tri.coremesh");
    ASSERT_TRUE(testsupport::writeFile(path, b.s));
    CIMesh m;
    ASSERT_TRUE(m.loadFromFile(testsupport::text(path), true));
    EXPECT_EQ(m.getVertexCount(true), 3);
    EXPECT_EQ(m.getStorage()->getIndexCount(), 3);
    EXPECT_EQ(*m.getVertex(1, true), V(1, 0, 0));
    EXPECT_EQ(m.getIndex(2), 2u);
    EXPECT_FALSE(m.hasTangentArray());   // indexed: no tangents computed
    // Loading does not stop at filling the arrays; it also creates the renderer's buffers.
    EXPECT_FALSE(r->callsStartingWith("create positions").empty());

    // Two texture chunks each fill the array they add; TAN becomes the "tangents" attribute.
    Bytes t = header(3);
    // Three vertices need 3 * 2 * 4 = 24 bytes of texture coordinates per chunk. The second chunk
    // holds different values, so data landing in the wrong array is noticed.
    vtx(t).chunk("TEX", 24).floats({0, 0, 1, 0, 0, 1}).chunk("TEX", 24).floats({5, 5, 6, 6, 7, 7});
    t.chunk("TAN", 36).floats({1, 0, 0, 1, 0, 0, 1, 0, 0});
    CIMesh u;
    ASSERT_TRUE(loadMeshFromMemory(&u, (const unsigned char*)t.s.data(), t.s.size(), String("mem")));
    ASSERT_EQ(u.numUVArrays(), 2);
    // The count is 3 and not 6, so the second chunk was not appended to the first array.
    EXPECT_EQ(u.getStorage()->getUVCount(), 3);
    EXPECT_EQ(u.getUV(0, 1, true)->x, 1);
    EXPECT_EQ(u.getUV(1, 2, true)->x, 7);
    EXPECT_TRUE(u.hasAttributeArray(String("tangents")));

    // Positions and texture coordinates only: loadFromFile computes tangents.
    Bytes p = header(3);
    vtx(p).chunk("TEX", 24).floats({0, 0, 0, 0, 0, 1});
    // The upper-case extension shows that the file type is recognised without regard to case.
    const std::string plain = dir.file("plain.COREMESH");
    ASSERT_TRUE(testsupport::writeFile(plain, p.s));
    CIMesh q;
    ASSERT_TRUE(q.loadFromFile(testsupport::text(plain), false));
    EXPECT_TRUE(q.hasTangentArray());
    // Computed tangents go into the built-in tangent array, one for each of the three vertices,
    // while those read from a TAN chunk above became a named attribute.
    EXPECT_EQ(q.getStorage()->getTangentCount(), 3);
}

TEST(CoreMesh, MalformedFilesAreRefused) {
    CurrentRecordingRenderer r;
    testsupport::TempDir dir;
    struct Case { const char* name; std::string bytes; std::string reason; };
    Bytes goodIndices = header(3);
    // The table rows append to copies made with Bytes(goodIndices), so this valid start stays the
    // same for each of them.
    vtx(goodIndices);
    // The vertex count decides how much data a known chunk needs: "vtx" has a matching size of 36,
    // but 1000 vertices need 12000 bytes. In "idxcount", 0x40000001 * 4 would wrap to 4 in 32 bits
    // and seem to fit the one value present, so the check must not overflow. For an unknown tag
    // the stated size counts, 100 against 4 bytes there. Index 3 is refused with 3 vertices
    // because 0..2 are valid, and "tail" ends inside the 8 bytes of a chunk header.
    const Case cases[] = {
        {"magic", "MESS" + header(3).s.substr(4), "no MESH magic"},
        {"short", "ME", "no MESH magic"},
        {"nocount", "MESH\x01", "no vertex count"},
        {"vtx", header(1000).chunk("VTX", 36).floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).s,
         "chunk VTX runs past the end of the file"},
        {"huge", header(0xFFFFFFFFu).chunk("NRM", 0).floats({1, 2, 3}).s,
         "chunk NRM runs past the end of the file"},
        {"tex", header(4).chunk("TEX", 0).floats({1, 2, 3}).s, "chunk TEX runs past the end of the file"},
        {"idxcount", header(3).chunk("IDX", 0).u32(0x40000001u).u32(0).s,
         "chunk IDX runs past the end of the file"},
        {"idxnone", header(3).chunk("IDX", 0).s, "chunk IDX has no index count"},
        {"index", Bytes(goodIndices).chunk("IDX", 0).u32(3).u32(0).u32(1).u32(3).s,
         "index 3 is not below the vertex count 3"},
        {"unknown", header(3).chunk("ABC", 100).u32(1).s, "chunk ABC runs past the end of the file"},
        {"tail", Bytes(goodIndices).raw("VT").s, "truncated chunk header"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(std::string(c.name) + ".coremesh");
        ASSERT_TRUE(testsupport::writeFile(path, c.bytes));
        CIMesh m;
        mark(m);
        // ok starts as true, so only a real false from the loader passes the check.
        bool ok = true;
        testsupport::Captured log = testsupport::captureOutput([&] { ok = m.loadFromFile(testsupport::text(path), true); });
        EXPECT_FALSE(ok) << c.name;
        EXPECT_EQ(log.out, refusedLine(path, c.reason)) << c.name;
        // The "index" and "tail" cases hold a complete VTX chunk before the fault, so the mesh may
        // be changed only after the whole file has been accepted.
        expectMarked(m);
    }
    CIMesh m;
    const std::string missing = dir.file("missing.coremesh");
    testsupport::Captured log = testsupport::captureOutput([&] { EXPECT_FALSE(loadMeshFromFile(&m, testsupport::text(missing))); });
    EXPECT_EQ(log.out, refusedLine(missing, "cannot open it"));
    // This file is never written. The message still names the type, so the extension is checked
    // before the file is opened.
    const std::string other = dir.file("mesh.txt");
    log = testsupport::captureOutput([&] { EXPECT_FALSE(m.loadFromFile(testsupport::text(other), true)); });
    EXPECT_EQ(log.out, "[Mesh] Unknown mesh file type: " + other + "\n");
}

namespace {

bool loadOBJ(CIMesh& m, const std::string& text) {
    // The name does not refer to a file on disk; the text comes straight from memory.
    return loadMeshFromOBJMemory(&m, text.data(), text.size(), String("fixture.obj"));
}

// Without raw, getVertex follows the drawing order, so the list shows which position each corner
// uses.
std::vector<float> xs(CIMesh& m) {
    std::vector<float> out;
    for (int i = 0; i < m.getVertexCount(); ++i) out.push_back(m.getVertex(i)->x);
    return out;
}

}  // namespace

TEST(OBJ, FacesCornersAndSkippedLines) {
    CurrentRecordingRenderer r;
    CIMesh quad;
    ASSERT_TRUE(loadOBJ(quad, "# a quad\nmtllib x.mtl\no thing\ng group\ns 1\nusemtl stone extra words\n"
                              "v 1 0 0\nv 2 0 0\nv 3 0 0\nv 4 0 0\nf 1 2 3 4\n"));
    // A polygon becomes a fan around its first corner: 1 2 3 4 turns into 1 2 3 and 1 3 4. The
    // corners are written out in full, so no index array is needed.
    EXPECT_EQ(xs(quad), (std::vector<float>{1, 2, 3, 1, 3, 4}));
    EXPECT_FALSE(quad.hasIndexArray());
    EXPECT_FALSE(quad.hasNormalArray() || quad.hasUVArray());

    // v/vt/vn, v//vn and two-part references before and after the first normal.
    CIMesh full;
    ASSERT_TRUE(loadOBJ(full, "v 1 0 0\r\nv 2 0 0\r\nv 3 0 0\r\n"
                              "vt 0.25 0.25\nvt 0.5 1\nvt 1 0\n"
                              "f 1/3 2/2 3/1\n"             // before any normal: texture indices
                              "vn 0 0 1\nvn 0 1 0\n"
                              "f 1/1/2 2/2/1 3/3/2\n"
                              "f 3//1 2//2 1//1\n"
                              "f 1/2 2/1 3/2\n"));          // after a normal: normal indices
    // Four faces with three corners each. Corners 0..2 belong to the first face, 3..5 to the
    // second, 6..8 to the third and 9..11 to the last.
    ASSERT_EQ(full.getVertexCount(), 12);
    // Corner 0 is "1/3" and no normal has been read yet, so the 3 selects the third texture line,
    // (1, 0).
    EXPECT_EQ(full.getUV(0, 0, true)->x, 1);
    EXPECT_EQ(full.getUV(0, 2, true)->y, 0.75f);               // vt 0.25 0.25 -> (0.25, 0.75)
    EXPECT_EQ(full.getUV(0, 2, true)->x, 0.25f);
    // Corner 3 is "1/1/2", and its last part selects the second normal. Indices in the file start
    // at 1.
    EXPECT_EQ(*full.getNormal(3, true), V(0, 1, 0));
    EXPECT_EQ(*full.getNormal(4, true), V(0, 0, 1));
    EXPECT_EQ(full.getVertex(6)->x, 3);
    // Corner 7 is "2//2": it has a normal but an empty texture part, which falls back to the first
    // texture coordinate.
    EXPECT_EQ(*full.getNormal(7, true), V(0, 1, 0));
    EXPECT_EQ(*full.getUV(0, 7, true), CIPoint<float>(0.25f, 0.75f));   // empty part: index 0
    // Corner 9 is "1/2" after normals were read, so the 2 now means the second normal, and the
    // texture coordinate falls back to the first one.
    EXPECT_EQ(*full.getNormal(9, true), V(0, 1, 0));
    EXPECT_EQ(*full.getUV(0, 9, true), CIPoint<float>(0.25f, 0.75f));

    // Lines longer than any buffer are consumed whole: a comment hiding a face, and a
    // face with 300 corners.
    std::string longText = "v 0 0 0\nv 1 0 0\nv 2 0 0\n# " + std::string(600, 'x') + " f 1 2 3\nf";
    // The corners cycle through 1, 2 and 3, so each index is valid whatever the length of the
    // line.
    for (int i = 0; i < 300; ++i) longText += " " + std::to_string(1 + i % 3);
    longText += "\n";
    CIMesh big;
    ASSERT_TRUE(loadOBJ(big, longText));
    // A fan of 300 corners gives 298 triangles. If the long comment were split, its tail " f 1 2
    // 3" would be read as a face and add 3 vertices.
    EXPECT_EQ(big.getVertexCount(), 298 * 3);

    CIMesh none;
    ASSERT_TRUE(loadOBJ(none, "v 0 0 0\nf 1 1\n"));   // fewer than three corners: no face
    EXPECT_EQ(none.getVertexCount(), 0);
}

TEST(OBJ, MalformedFilesAreRefused) {
    CurrentRecordingRenderer r;
    testsupport::TempDir dir;
    const std::string three = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    struct Case { std::string text; std::string reason; };
    // Indices start at 1, so 0 is refused, and so are negative ones. The case "v 1 2" followed by
    // a face shows that the missing number is not taken from the next line, and "nan" does not
    // count as a number. In the last case no position exists yet, so even index 1 is beyond the
    // end.
    const Case cases[] = {
        {three + "f 0 1 2\n", "line 4: a face index is below 1"},
        {three + "f -1 -2 -3\n", "line 4: a face index is below 1"},
        {three + "f 1 2 4\n", "line 4: a position index is beyond the positions read"},
        {three + "vt 0 0\nf 1/2 2/1 3/1\n", "line 5: a texture index is beyond the texture coordinates read"},
        {three + "vn 0 0 1\nf 1//1 2//2 3//1\n", "line 5: a normal index is beyond the normals read"},
        {three + "f 1/1/1/1 2 3\n", "line 4: a corner has more than three parts"},
        {three + "f /1 2 3\n", "line 4: a corner has no position index"},
        {three + "f 1/a 2 3\n", "line 4: a corner index is not a number"},
        {"v 1 x 3\n", "line 1: expected three numbers"},
        {"v 1 2\nf 1 1 1\n", "line 1: expected three numbers"},
        {"v nan 0 0\n", "line 1: expected three numbers"},
        {"vt 0.5\n", "line 1: expected two numbers"},
        {"f 1 2 3\n", "line 1: a position index is beyond the positions read"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The running number gives each case a file of its own, and the name also appears in the
        // expected log line.
        const std::string path = dir.file("bad" + std::to_string(n++) + ".obj");
        ASSERT_TRUE(testsupport::writeFile(path, c.text));
        CIMesh m;
        mark(m);
        bool ok = true;
        testsupport::Captured log = testsupport::captureOutput([&] { ok = m.loadFromFile(testsupport::text(path), true); });
        EXPECT_FALSE(ok) << c.text;
        EXPECT_EQ(log.out, refusedLine(path, c.reason)) << c.text;
        // Several cases read valid positions before the bad line, and none of them may show up in
        // the mesh.
        expectMarked(m);
    }
}

TEST(OBJ, FileLoadComputesTangentsAndCreatesBuffers) {
    CurrentRecordingRenderer r;
    testsupport::TempDir dir;
    const std::string path = dir.file("tri.obj");
    // The first two texture coordinates are equal and the third differs in v, which gives the
    // triangle a usable tangent. There are no normals in the file.
    ASSERT_TRUE(testsupport::writeFile(path, "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 0 0\nvt 0 1\nf 1/1 2/2 3/3\n"));
    // This constructor takes a path and loads the file at once, so no separate load call follows.
    CIMesh m(testsupport::text(path));
    ASSERT_EQ(m.getVertexCount(), 3);
    ASSERT_TRUE(m.hasTangentArray());
    // Buffers are created just for arrays that exist, in a fixed order. The file has no normals
    // and gets no index array, so neither appears in the list.
    EXPECT_EQ(r->callsStartingWith("create"),
              (std::vector<std::string>{"create positions", "create tangents", "create uvs"}));
}
