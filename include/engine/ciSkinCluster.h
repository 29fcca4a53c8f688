// Skin clusters: a poly object's mesh deformed by up to 64 joint transforms, up
// to four per vertex, blended on the graphics card. CIMayaSkinCluster reads its
// joints and weights from a binary weight file.
#pragma once

#include "ciArray.h"
#include "ciBase.h"
#include "ciColorChannels.h"
#include "ciMatrix4.h"
#include "ciString.h"
#include "ciVertexbuffer.h"

namespace core {

class CIPolyObject;
class CITransform;

class CISkinCluster : public CIBase {
public:
    virtual ~CISkinCluster() {}
    virtual void update(CIPolyObject* object) = 0;
    virtual void bind() = 0;
    virtual void unbind() = 0;
    virtual int getMaterialPassCount() = 0;
    virtual String getMaterialPass(int i) = 0;
};

class CIMayaSkinCluster : public CISkinCluster {
public:
    static constexpr int kMaxJoints = 64;

    struct Weight {
        int vertex = 0;
        float weight = 0;
    };

    class InfluenceObject {
    public:
        InfluenceObject() {}
        InfluenceObject(const String& n, const CIArray<Weight>& w, CITransform* t)
            : name(n), weights(w), transform(t) {}
        // The joint's local matrix; the identity while no transform has that name.
        CIMatrix4f getMatrix();
        String name;
        CIArray<Weight> weights;
        CITransform* transform = nullptr;   // looked up on first use; not owned
    };

    // Four slots; a used one holds joint + weight (integer part, fraction).
    struct CombinedWeight {
        float data[4] = {0, 0, 0, 0};
        bool used[4] = {false, false, false, false};
        void addWeight(int joint, float weight);
        // The missing weight max(0, 1 - sum) goes to joint 0 in the first free
        // slot, or replaces the fourth weight when all four are used.
        CIColorChannels4f getData() const;
    };

    CIMayaSkinCluster();
    explicit CIMayaSkinCluster(const String& filename);
    ~CIMayaSkinCluster() override;
    CIMayaSkinCluster(const CIMayaSkinCluster&) = delete;
    CIMayaSkinCluster& operator=(const CIMayaSkinCluster&) = delete;

    // False (with a log line, the cluster unchanged) for a file that cannot be
    // opened or whose counts and lengths do not fit in it.
    bool loadFromFile(const String& filename);
    // Influences beyond 64 are dropped with a log line.
    void addInfluenceObject(CITransform* t, const CIArray<Weight>& w);
    void addInfluenceObject(const String& name, const CIArray<Weight>& w);
    void updateMatrixArray();

    void update(CIPolyObject* object) override;
    void bind() override;
    void unbind() override;
    int getMaterialPassCount() override { return 1; }
    String getMaterialPass(int) override { return String("skinCluster"); }
    void deleteBuffer();

    int numInfluences() const { return influences.count(); }
    InfluenceObject& getInfluence(int i) { return influences[i]; }   // i must be valid
    const CIArray<int>& getVertexMap() const { return vertexMap; }
    CIVertexbufferTemplate<CIColorChannels4f>* getWeightsBuffer() const { return weightsBuffer; }
    const CIMatrix4f& getJointMatrix(int i) const { return jointMatrices[i]; }

private:
    bool addInfluence(const InfluenceObject& influence);

    CIMatrix4f jointMatrices[kMaxJoints];
    CIVertexbufferTemplate<CIColorChannels4f>* weightsBuffer;   // owned
    CIArray<int> vertexMap;
    CIArray<InfluenceObject> influences;
};

}  // namespace core
