// Reader of the Wavefront OBJ subset: v, vt, vn and f (fan-triangulated); comments,
// groups, smoothing, material and any other lines are skipped whole.
#pragma once

#include <cstddef>

#include "ciString.h"

namespace core {

class CIMesh;

// One face corner, 0-based: position, texture and normal index.
struct CIMeshOBJFace {
    int position;
    int texture;
    int normal;
};

// Reads the file into the mesh as unindexed triangles (static draw); no buffers are
// created. A missing or empty texture or normal part reads as index 0, as in a
// one-part reference. Bad numbers, references with an empty position part or more
// than three parts, and indices outside the lines read (zero, negative, too large)
// refuse the file: false, one log line naming the line, the mesh unchanged.
bool loadMeshFromOBJ(CIMesh* mesh, const String& path);
// The same over text in memory; `name` is used in the log line.
bool loadMeshFromOBJMemory(CIMesh* mesh, const char* text, size_t size, const String& name);

}  // namespace core
