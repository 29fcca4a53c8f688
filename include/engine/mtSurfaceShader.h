// The three materials: MTSurfaceShader (unlit texture and colour, optional opacity),
// MTLambert (diffuse lighting from CILight::lights, normal map; ambient and light
// maps are bound on the card only) and MTPhong (Lambert plus specular highlights and
// shadow rays through the renderer's triangle buffer). Colours multiply per channel.
#pragma once

#include "mtMaterial.h"

namespace core {

class MTSurfaceShader : public CIMaterial {
public:
    MTSurfaceShader();
    ~MTSurfaceShader() override;

    void setup() override;
    void getShaderPasses(CIArray<String>& passes) override;
    void shadePixel(CIColor4f& out, MTVarying* varying) override;
    void shadeVertex(CIVertexInfo& info, MTVarying* varying) override;
    bool needBlending() override { return blending; }
    using CIMaterial::setParam;
    // "diffuse" and "opacity" as file names.
    void setParam(const String& key, const String& value) override;
    // "diffuse" and "opacity" as colours.
    void setParam(const String& key, float a, float b, float c) override;

    // Blending is on with an opacity texture or any channel other than 1 (NaN too).
    void setOpacity(float r, float g, float b, float a);
    // With blending, c times the opacity sample per channel.
    void applyAlpha(CIColor4f& c, const CIPoint<float>& uv);

    CIColor4f getDiffuseColor() const { return diffuseColor; }
    CIColor4f getOpacityColor() const { return opacityColor; }
    CITexture* getDiffuseTexture() const { return diffuseTexture; }
    CITexture* getOpacityTexture() const { return opacityTexture; }

protected:
    bool blending;
    CIColor4f diffuseColor;
    CIColor4f opacityColor;
    CITexture* diffuseTexture;   // owned
    CITexture* opacityTexture;   // owned
};

class MTLambert : public MTSurfaceShader {
public:
    // Adds the tangent frame for normal mapping.
    class MTNormalMapVarying : public MTVarying {
    public:
        MTVarying* getInterpolated(const CIVertex<float>& weights) override;
        void interpolate(const CIVertex<float>& weights) override;
        void reset() override;

        MTVaryingVertex tangent;
        MTVaryingVertex bitangent;
    };

    MTLambert();
    ~MTLambert() override;

    void setup() override;
    void getShaderPasses(CIArray<String>& passes) override;
    void shadePixel(CIColor4f& out, MTVarying* varying) override;
    void shadeVertex(CIVertexInfo& info, MTVarying* varying) override;
    MTVarying* getShaderVarying() override;
    using MTSurfaceShader::setParam;
    // "ambient", "normal" and "light" as file names.
    void setParam(const String& key, const String& value) override;
    // "ambient" as a colour.
    void setParam(const String& key, float a, float b, float c) override;

    // With a normal map and a normal-map varying: N = n.r T + n.g B + n.b N, n the
    // map's sample scaled to -1..1.
    void applyNormalMap(CIVertex<float>& normal, MTVarying* varying);

    CIColor4f getAmbientColor() const { return ambientColor; }
    CITexture* getNormalMap() const { return normalMap; }

protected:
    // The camera-space corner, clip-space position and the normal frame.
    void shadeLitVertex(CIVertexInfo& info, MTVarying* varying);

    CIColor4f ambientColor;
    CITexture* ambientTexture;   // owned
    CITexture* normalMap;        // owned
    CITexture* lightMap;         // owned
};

class MTPhong : public MTLambert {
public:
    MTPhong();
    ~MTPhong() override;

    void setup() override;
    void getShaderPasses(CIArray<String>& passes) override;
    void shadePixel(CIColor4f& out, MTVarying* varying) override;
    void shadeVertex(CIVertexInfo& info, MTVarying* varying) override;
    MTVarying* getShaderVarying() override;
    // "shininess": above 0; anything else is refused with a log line.
    void setParam(const String& key, float value) override;
    // "specular" as a file name.
    void setParam(const String& key, const String& value) override;
    // "specular" as a colour.
    void setParam(const String& key, float a, float b, float c) override;

    CIColor4f getSpecularColor() const { return specularColor; }
    float getShininess() const { return shininess; }
    float getSpecularExponent() const { return exponent; }

protected:
    CIColor4f specularColor;
    float shininess;
    float exponent;                // 1 / shininess
    CITexture* specularTexture;    // owned
};

}  // namespace core
