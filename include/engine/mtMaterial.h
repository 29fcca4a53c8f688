// Materials: how a poly object's surface is drawn. On the card a material binds the
// shader the renderer picks from its pass names; in the software path it shades
// triangle corners (shadeVertex) and pixels (shadePixel) through varyings, the values
// interpolated over a triangle. A material joins the scene manager's list when made
// and leaves it when destroyed; the textures it loads itself are its own.
#pragma once

#include "ciArray.h"
#include "ciBase.h"
#include "ciColor.h"
#include "ciMatrix3.h"
#include "ciMatrix4.h"
#include "ciPoint.h"
#include "ciString.h"
#include "ciVertex.h"

namespace core {

class CIShader;
class CITexture;

// One triangle corner handed to shadeVertex. None of the pointers is owned.
struct CIVertexInfo {
    int index = 0;                              // corner 0..2
    CIVertex4<float>* position = nullptr;       // object space on entry (w = 1)
    CIVertex<float>* normal = nullptr;
    CIVertex<float>* tangent = nullptr;
    CIPoint<float>* uv = nullptr;
    CIMatrix4f* modelview = nullptr;            // camera view x object world matrix
    CIMatrix4f* projection = nullptr;
    CIMatrix4f* modelviewProjection = nullptr;
    CIMatrix3<float>* normalMatrix = nullptr;   // inverse transpose of the modelview's 3x3
};

// A value over a triangle: three corners, and value = w.x c0 + w.y c1 + w.z c2 while
// enabled.
class MTVaryingPoint {
public:
    void interpolate(const CIVertex<float>& w);

    CIPoint<float> value;
    bool enabled = false;
    CIPoint<float> corner[3];
};

class MTVaryingVertex {
public:
    void interpolate(const CIVertex<float>& w);

    CIVertex<float> value;
    bool enabled = false;
    CIVertex<float> corner[3];
};

// The varyings every material uses: texture coordinate, normal and camera-space
// position.
class MTVarying {
public:
    MTVarying() = default;
    MTVarying(const MTVarying&) = default;
    MTVarying& operator=(const MTVarying&) = default;
    virtual ~MTVarying() {}

    // A copy interpolated at the barycentric weights; the caller deletes it.
    virtual MTVarying* getInterpolated(const CIVertex<float>& weights);
    // Subclasses interpolate their own values here.
    virtual void interpolate(const CIVertex<float>& weights);
    virtual void reset();

    // Texture coordinate, normal and position, then interpolate().
    void interpolateValues(const CIVertex<float>& weights);

    int reserved[2] = {0, 0};   // copied, read by no shader
    MTVaryingPoint uv;
    MTVaryingVertex normal;
    MTVaryingVertex position;
};

class CIMaterial : public CIBase {
public:
    CIMaterial();
    // Leaves the scene manager's list; poly objects that used it lose it.
    virtual ~CIMaterial();
    CIMaterial(const CIMaterial&) = delete;
    CIMaterial& operator=(const CIMaterial&) = delete;

    // Card set-up of the bound material.
    virtual void setup() = 0;
    // Appends the pass names of the textures the material has.
    virtual void getShaderPasses(CIArray<String>& passes) = 0;
    virtual void shadePixel(CIColor4f& out, MTVarying* varying) = 0;
    // varying may be null: only the position is shaded then.
    virtual void shadeVertex(CIVertexInfo& info, MTVarying* varying) = 0;
    // A new varying of the kind this material fills; the caller deletes it.
    virtual MTVarying* getShaderVarying();
    virtual bool needBlending();
    virtual void setParam(const String& key, float value);
    virtual void setParam(const String& key, const String& value);
    virtual void setParam(const String& key, float a, float b, float c);

    // Pass list = the appended names, then getShaderPasses; the shader is the
    // current renderer's choice for it (null without a renderer).
    void needShaderUpdate();
    // The forward renderer's bound shader, else the stored one.
    CIShader* getShader();
    void appendPassName(const String& name);
    // The full pass list of the last needShaderUpdate.
    const CIArray<String>& getPassList() const { return passList; }

    // Skipped in the shadow-map and depth passes and when already current.
    void bind();

    // Bilinear sample of the texture's bitmap; white without a texture or image.
    static CIColor4f sampleColor(CITexture* texture, const CIPoint<float>& uv);
    // The sample times c per channel; c itself without a texture.
    static CIColor4f sampleColor(CITexture* texture, const CIColor4f& c, const CIPoint<float>& uv);

protected:
    // Replaces *slot with a texture loaded from the file (the old one is deleted),
    // then needShaderUpdate().
    void loadTexture(CITexture*& slot, const String& filename);

    CIShader* shader;            // not owned: the renderer's
    CIArray<String> passNames;   // appended (skin clusters)
    CIArray<String> passList;
};

// Makes materials by type name: "phong", "lambert", "surface" (exact case).
class CIMaterialLibrary {
public:
    // Null for any other type; the caller owns the result.
    static CIMaterial* createMaterial(const String& type);
};

}  // namespace core
