// Shaders: a program (CIShader) made of pixel, vertex and geometry stages, each a
// CIShaderItem with its source. Every one owns the back-end object it asked for.
#pragma once

#include "ciBase.h"
#include "ciMatrix4.h"
#include "ciString.h"

namespace core {

class CIShader;

// Back-end state of a shader stage or program, made by the current renderer.
class CIShaderObject {
public:
    CIShaderObject() {}
    // Virtual: the owning shader deletes it through this interface.
    virtual ~CIShaderObject() {}
    CIShaderObject(const CIShaderObject&) = delete;
    CIShaderObject& operator=(const CIShaderObject&) = delete;

    virtual bool hasError() = 0;
    virtual String getError() = 0;
    virtual void deleteShader() = 0;
    virtual void compile(int type, const String& source) = 0;
    virtual void combine(CIShader* shader) = 0;
    virtual void link(CIShader* shader) = 0;
    virtual bool validate() = 0;
    // New heap ints that the caller deletes.
    virtual int* getUniformLocation(const String& name) = 0;
    virtual int* getAttributeLocation(const String& name) = 0;
    virtual void bindAttributeLocation(const String& name, int location) = 0;
    virtual void bind() = 0;
    virtual void bindUniformi(const String& name, int a) = 0;
    virtual void bindUniformi(const String& name, int a, int b) = 0;
    virtual void bindUniformi(const String& name, int a, int b, int c) = 0;
    virtual void bindUniformi(const String& name, int a, int b, int c, int d) = 0;
    virtual void bindUniformf(const String& name, float a) = 0;
    virtual void bindUniformf(const String& name, float a, float b) = 0;
    virtual void bindUniformf(const String& name, float a, float b, float c) = 0;
    virtual void bindUniformf(const String& name, float a, float b, float c, float d) = 0;
    virtual void bindUniformMatrixf(const String& name, CIMatrix4f* matrices, int count) = 0;
};

class CIShaderBase : public CIBase {
public:
    CIShaderBase();    // asks the current renderer (which must exist) for the object
    ~CIShaderBase();   // the object's deleteShader(), then frees it
    CIShaderBase(const CIShaderBase&) = delete;
    CIShaderBase& operator=(const CIShaderBase&) = delete;

    CIShaderObject* getShader() const { return object; }
    void deleteShader();
    bool hasError() const;
    String getError() const;

protected:
    CIShaderObject* object;   // owned
};

class CIShaderItem : public CIShaderBase {
public:
    CIShaderItem() {}
    virtual ~CIShaderItem() {}
    virtual int getType() const = 0;

    void setShaderString(const String& source) { this->source = source; }
    String getShaderString() const { return source; }
    void compile();

protected:
    String source;
};

class CIPixelShader : public CIShaderItem {
public:
    CIPixelShader() {}
    explicit CIPixelShader(const String& source);   // stores and compiles
    int getType() const override;
};

class CIVertexShader : public CIShaderItem {
public:
    CIVertexShader() {}
    explicit CIVertexShader(const String& source);
    int getType() const override;
};

class CIGeometryShader : public CIShaderItem {
public:
    CIGeometryShader();
    explicit CIGeometryShader(const String& source);
    int getType() const override;

    // Take effect at the program's next combine(); values are CIPrimitiveMode.
    void setInputType(int mode) { inputType = mode; }
    int getInputType() const { return inputType; }
    void setOutputType(int mode) { outputType = mode; }
    int getOutputType() const { return outputType; }
    void setMaxVertices(int n) { maxVertices = n; }
    int getMaxVertices() const { return maxVertices; }

private:
    int inputType;    // 0 triangles
    int outputType;   // 4 triangle strip
    int maxVertices;  // 100
};

class CIShader : public CIShaderBase {
public:
    enum Type : int { Pixel = 0, Vertex = 1, Geometry = 2 };

    CIShader();

    // The stages are not owned.
    void setPixelShader(CIPixelShader* s) { pixel = s; }
    void setVertexShader(CIVertexShader* s) { vertex = s; }
    void setGeometryShader(CIGeometryShader* s) { geometry = s; }
    bool hasPixelShader() const { return pixel != nullptr; }
    bool hasVertexShader() const { return vertex != nullptr; }
    bool hasGeometryShader() const { return geometry != nullptr; }
    CIPixelShader* getPixelShader() const { return pixel; }
    CIVertexShader* getVertexShader() const { return vertex; }
    CIGeometryShader* getGeometryShader() const { return geometry; }

    void combine();
    // Links, logging stage and program errors, then validates.
    void link();
    void combineAndLink();
    bool compiledSuccessfully() const { return !hasError(); }
    void bind();
    void unbind();

    void bindUniformi(const String& name, int a);
    void bindUniformi(const String& name, int a, int b);
    void bindUniformi(const String& name, int a, int b, int c);
    void bindUniformi(const String& name, int a, int b, int c, int d);
    void bindUniformf(const String& name, float a);
    void bindUniformf(const String& name, float a, float b);
    void bindUniformf(const String& name, float a, float b, float c);
    void bindUniformf(const String& name, float a, float b, float c, float d);
    void bindUniformMatrixf(const String& name, CIMatrix4f* matrices, int count);
    void bindAttributeLocation(const String& name, int location);
    // New heap ints that the caller deletes.
    int* getUniformLocation(const String& name);
    int* getAttributeLocation(const String& name);

private:
    CIPixelShader* pixel;        // not owned
    CIVertexShader* vertex;      // not owned
    CIGeometryShader* geometry;  // not owned
};

}  // namespace core
