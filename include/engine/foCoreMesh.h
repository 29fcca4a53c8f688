// Reader of the engine's binary "coremesh" files: "MESH", the vertex count, then
// tagged chunks (VTX, NRM, TEX, TAN, IDX; others skipped by their size).
#pragma once

#include <cstddef>

#include "ciString.h"

namespace core {

class CIMesh;

// Reads the file into the mesh's arrays (static draw); no buffers are created.
// A file that is missing, lacks the magic, is truncated, or holds an index not below
// the vertex count is refused: false, one log line, the mesh unchanged.
bool loadMeshFromFile(CIMesh* mesh, const String& path);
// The same over bytes in memory; `name` is used in the log line.
bool loadMeshFromMemory(CIMesh* mesh, const unsigned char* data, size_t size, const String& name);

}  // namespace core
