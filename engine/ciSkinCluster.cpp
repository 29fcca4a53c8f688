/*
 * Skins a mesh: reads joint influences from a binary weight file, packs up to four per vertex into
 * a four-float buffer, and passes the joint matrices to the bound shader. Loading fills the
 * influence list and vertex map, update() turns them into the "weights" buffer, and bind()
 * refreshes the matrices, sends them as "joints" and binds the buffer. Influences must be in place
 * before update(), which does nothing while a buffer exists; deleteBuffer() lets it build again. A
 * joint's position in the influence list is its number in both the packed weights and the matrix
 * array, so the two must stay in step.
 */
#include "ciSkinCluster.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "ciLog.h"
#include "ciMesh.h"
#include "ciMeshStorage.h"
#include "ciPolyObject.h"
#include "ciSceneManager.h"
#include "ciShader.h"
#include "ciStream.h"
#include "ciTransform.h"

namespace core {

namespace {

// Reads the weight file from memory; every count and length is checked
// against the bytes that are left.
struct WeightReader {
    // Held by reference, so the string must outlive the reader.
    const std::string& bytes;
    size_t pos = 0;
    explicit WeightReader(const std::string& b) : bytes(b) {}
    size_t left() const { return bytes.size() - pos; }
    bool readInt(int32_t& v) {
        if (left() < 4) return false;
        uint32_t u = 0;
        // Put together byte by byte, lowest first, so the result does not depend on the host's
        // byte order: 01 02 00 00 gives 513.
        for (int i = 0; i < 4; ++i) u |= (uint32_t)(unsigned char)bytes[pos + i] << (8 * i);
        pos += 4;
        std::memcpy(&v, &u, 4);
        return true;
    }
    bool readFloat(float& f) {
        int32_t v;
        if (!readInt(v)) return false;
        std::memcpy(&f, &v, 4);
        return true;
    }
    // A count of records of `size` bytes each that must fit in the rest.
    bool readCount(int32_t& n, size_t size) {
        if (!readInt(n)) return false;
        // Divides the rest instead of multiplying n, which could overflow. With 20 bytes left and
        // 8-byte records, a count of 2 passes and 3 fails.
        return n >= 0 && (size_t)n <= left() / size;
    }
};

void logSkin(const String& text) {
    CILog::getDefaultLog()->info() << "[SkinCluster] " << text << CILog::endl;
}

}  // namespace

CIMatrix4f CIMayaSkinCluster::InfluenceObject::getMatrix() {
    // Looked up by name on first use and then kept. While the name is not found, a default matrix
    // is returned and the next call tries again.
    if (!transform) transform = CISceneManager::getTransform(name);
    if (!transform) return CIMatrix4f();
    return transform->getMatrix();
}

void CIMayaSkinCluster::CombinedWeight::addWeight(int joint, float weight) {
    for (int i = 0; i < 4; ++i)
        if (!used[i]) {
            // Joint and weight share one float: the whole part is the joint, the fraction its
            // weight, so joint 5 with 0.25 becomes 5.25. The weight must therefore stay below 1.
            // With all four slots taken, a further influence is dropped.
            data[i] = (float)joint + weight;
            used[i] = true;
            return;
        }
}

CIColorChannels4f CIMayaSkinCluster::CombinedWeight::getData() const {
    CIColorChannels4f out;
    float d[4] = {data[0], data[1], data[2], data[3]};
    float sum = 0;
    int slot = 0;
    for (; slot < 4 && used[slot]; ++slot)
        if (slot < 3) sum += d[slot] - std::floor(d[slot]);
    // What the first three weights leave of 1 goes into the next slot. Slots 5.25 and 2.5 sum to
    // 0.75, so the third gets 0.25. With four in use, the fourth keeps its joint number and only
    // its fraction is replaced.
    const float rest = std::max(0.0f, 1.0f - sum);
    if (slot < 4) d[slot] = 0 + rest;
    else d[3] = std::floor(d[3]) + rest;
    out.set(d[0], d[1], d[2], d[3]);
    return out;
}

CIMayaSkinCluster::CIMayaSkinCluster() : weightsBuffer(nullptr) {}

CIMayaSkinCluster::CIMayaSkinCluster(const String& filename) : CIMayaSkinCluster() {
    loadFromFile(filename);
}

CIMayaSkinCluster::~CIMayaSkinCluster() { delete weightsBuffer; }

// The file is parsed into local arrays, and the members change only once all of it has been read,
// so a bad file leaves the cluster as it was. vertexMap is then replaced, while influences are
// added behind those already present.
bool CIMayaSkinCluster::loadFromFile(const String& filename) {
    CIFileStream file(filename, CIFileStream::READ, CIFileStream::BINARY);
    if (!file.isOpen()) {
        logSkin(String("Cannot open skin weight file: ") + filename);
        return false;
    }
    std::string bytes;
    char chunk[4096];
    for (;;) {
        const unsigned int n = file.read(chunk, sizeof chunk);
        if (n == 0) break;
        bytes.append(chunk, n);
    }
    WeightReader r(bytes);
    CIArray<int> map;
    CIArray<InfluenceObject> read;
    int32_t count = 0;
    bool ok = r.readCount(count, 4);
    for (int32_t i = 0; ok && i < count; ++i) {
        int32_t v = 0;
        ok = r.readInt(v) && v >= 0;
        map.append(v);
    }
    int32_t joints = 0;
    ok = ok && r.readCount(joints, 8);   // a name length and a weight count each at least
    for (int32_t j = 0; ok && j < joints; ++j) {
        int32_t length = 0;
        ok = r.readCount(length, 1);
        if (!ok) break;
        InfluenceObject influence;
        influence.name = String(bytes.data() + r.pos, length);
        r.pos += (size_t)length;
        int32_t weights = 0;
        ok = r.readCount(weights, 8);
        for (int32_t k = 0; ok && k < weights; ++k) {
            Weight w;
            int32_t v = 0;
            ok = r.readInt(v) && r.readFloat(w.weight) && v >= 0;
            w.vertex = v;
            influence.weights.append(w);
        }
        read.append(influence);
    }
    if (!ok) {
        logSkin(String("Bad skin weight file: ") + filename);
        return false;
    }
    vertexMap = map;
    for (const InfluenceObject& influence : read) addInfluence(influence);
    return true;
}

bool CIMayaSkinCluster::addInfluence(const InfluenceObject& influence) {
    // Joint numbers index jointMatrices, so the list may not outgrow it. loadFromFile() does not
    // look at the result: loading 70 joints into an empty cluster keeps the first 64 and still
    // succeeds.
    if (influences.count() >= kMaxJoints) {
        logSkin(String("Joint dropped, more than 64 joints: ") + influence.name);
        return false;
    }
    influences.append(influence);
    return true;
}

void CIMayaSkinCluster::addInfluenceObject(CITransform* t, const CIArray<Weight>& w) {
    addInfluence(InfluenceObject(t ? t->getName() : String(""), w, t));
}

void CIMayaSkinCluster::addInfluenceObject(const String& name, const CIArray<Weight>& w) {
    addInfluence(InfluenceObject(name, w, nullptr));
}

void CIMayaSkinCluster::updateMatrixArray() {
    // Fills the whole array, with default matrices past the last influence, because bind() sends
    // all kMaxJoints entries.
    for (int k = 0; k < kMaxJoints; ++k)
        jointMatrices[k] = k < influences.count() ? influences[k].getMatrix() : CIMatrix4f();
}

void CIMayaSkinCluster::update(CIPolyObject* object) {
    if (weightsBuffer || !object || !object->getMesh()) return;
    CIMesh* mesh = object->getMesh();
    const int raw = mesh->getVertexCount(true);
    CIArray<CombinedWeight> records;
    records.setLength(raw, CombinedWeight());
    int skipped = 0;
    for (int i = 0; i < influences.count(); ++i) {
        for (const Weight& w : influences[i].weights) {
            if (w.vertex < 0 || w.vertex >= records.count() || !std::isfinite(w.weight) ||
                w.weight < 0) {
                ++skipped;
                continue;
            }
            CombinedWeight& c = records[w.vertex];
            // A weight of 1 would spill into the joint number: joint 5 would pack as 6.0. It is
            // split into two halves of 0.5 instead, both for the same joint, which uses two slots.
            if (w.weight < 1) {
                c.addWeight(i, w.weight);
            } else {
                c.addWeight(i, 0.5f);
                c.addWeight(i, 0.5f);
            }
        }
    }
    weightsBuffer = new CIVertexbufferTemplate<CIColorChannels4f>(String("weights"), CIDataTypeNotSet, 1);
    CIArray<CIColorChannels4f>& out = weightsBuffer->getElements();
    const CombinedWeight none;
    // With a vertex map the buffer gets one element per map entry, each naming the record to copy:
    // a map of 3, 3, 0 gives three elements.
    if (vertexMap.count() > 0) {
        for (int k = 0; k < vertexMap.count(); ++k) {
            const int v = vertexMap[k];
            if (v < 0 || v >= records.count()) ++skipped;
            // An entry out of range still appends an element, so that the elements after it keep
            // their positions.
            out.append(v >= 0 && v < records.count() ? records[v].getData() : none.getData());
        }
    } else {
        // Through the index array when there is one, else each vertex's own record.
        const bool indexed = mesh->hasIndexArray();
        const int indexCount = indexed ? mesh->getStorage()->getIndexCount() : 0;
        for (int v = 0; v < raw; ++v) {
            const int r = !indexed ? v : v < indexCount ? (int)mesh->getIndex(v) : -1;
            if (r < 0 || r >= records.count()) ++skipped;
            out.append(r >= 0 && r < records.count() ? records[r].getData() : none.getData());
        }
    }
    if (skipped > 0)
        logSkin(String("Skin weights outside the mesh skipped: ") + String::number(skipped));
    weightsBuffer->createBuffer();
}

void CIMayaSkinCluster::bind() {
    // The shader is bound first because the uniform below goes to whichever shader is current.
    // Without a skin shader, the one already bound is used. Matrices are fetched on each bind, so
    // moved joints show up.
    if (CISceneManager::getSkinShader()) CIBase::bindShader(CISceneManager::getSkinShader());
    updateMatrixArray();
    if (CIShader* s = CIBase::getCurrentShader())
        s->bindUniformMatrixf(String("joints"), jointMatrices, kMaxJoints);
    if (weightsBuffer) weightsBuffer->bind();
}

void CIMayaSkinCluster::unbind() {
    if (weightsBuffer) weightsBuffer->unbind();
    CIBase::bindShader(nullptr);
}

// Needed before update() can take in changed influences, since it returns at once while a buffer
// exists.
void CIMayaSkinCluster::deleteBuffer() {
    delete weightsBuffer;
    weightsBuffer = nullptr;
}

}  // namespace core
