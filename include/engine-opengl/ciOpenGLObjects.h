// OpenGL back-end objects of textures, vertex buffers, framebuffers and shaders;
// each is owned by the resource that asked the renderer for it. Deletes are skipped
// when no context is current any more (the context took the names with it).
#pragma once

#include "ciFramebuffer.h"
#include "ciShader.h"
#include "ciTexture.h"
#include "ciVertexbuffer.h"

namespace core {

class CIOpenGLTextureObject : public CITextureObject {
public:
    explicit CIOpenGLTextureObject(CITexture* owner);
    ~CIOpenGLTextureObject() override;

    bool isTexture() override;
    void createTexture() override;
    void initTexture() override;
    void updateTexture() override;
    void createMipmaps() override;
    void deleteTexture() override;
    void bind() override;
    void bind(int unit) override;
    void unbind() override;
    void enable() override;
    bool isEnabled() override;
    void disable() override;
    void setCurrentTMU(int unit) override;
    void setShadowMap(CIRenderer::CompareFunc func) override;
    void unsetShadowMap() override;
    void copyFromScreen(CIRect rect) override;

    unsigned int getName() const { return name; }
    unsigned int getGLTarget() const;
    unsigned int getGLInternalFormat() const;
    unsigned int getGLDataFormat() const;
    // The filter table; as a magnification filter, mipmap values become NEAREST or LINEAR.
    static unsigned int convertFilter(int filter, bool magnification);

private:
    void upload(bool allocate);

    unsigned int name;        // 0: none
    int allocatedWidth;       // size of the image last allocated
    int allocatedHeight;
};

class CIOpenGLVertexbufferObject : public CIVertexbufferObject {
public:
    explicit CIOpenGLVertexbufferObject(CIVertexbuffer* owner);
    ~CIOpenGLVertexbufferObject() override;

    void createBuffer() override;
    void updateBuffer(bool sizeChanged) override;
    void deleteBuffer() override;
    void bind(int unit) override;
    void unbind(int unit) override;

    unsigned int getName() const { return name; }
    unsigned int getUploadedCount() const { return uploaded; }

private:
    unsigned int target() const;

    unsigned int uploaded;   // elements in the device buffer
    unsigned int name;       // 0: none
    int location;            // attribute location of the last bind, -1: none
};

class CIOpenGLFramebufferObject : public CIFramebufferObject {
public:
    static constexpr int MaxBuffers = 16;

    // Generates the framebuffer name at once.
    explicit CIOpenGLFramebufferObject(CIFramebuffer* owner);
    ~CIOpenGLFramebufferObject() override;

    void appendBuffer(int type, int index, int unit, CITexture* texture) override;
    void bind() override;
    void unbind() override;
    void beginUpdate() override;
    void endUpdate() override;
    void appendRenderbuffer(int i) override;
    void bindRenderbuffer(int i) override;
    CIPoint<int> getRenderbufferSize(int i) override;
    bool hasError() override;
    String getError() override;

    unsigned int getName() const { return name; }
    int getDrawBufferCount() const { return drawBufferCount; }
    // The text of a framebuffer status value.
    static String statusText(unsigned int status);

private:
    unsigned int status();   // checked on this framebuffer; the binding is restored
    void addDrawBuffer(unsigned int attachment);

    unsigned int name;
    int drawBufferCount;
    unsigned int renderbuffers[MaxBuffers];
    unsigned int drawBuffers[MaxBuffers];
};

class CIOpenGLShaderObject : public CIShaderObject {
public:
    CIOpenGLShaderObject();
    ~CIOpenGLShaderObject() override;

    bool hasError() override;
    String getError() override;
    void deleteShader() override;
    void compile(int type, const String& source) override;
    void combine(CIShader* shader) override;
    void link(CIShader* shader) override;
    bool validate() override;
    int* getUniformLocation(const String& name) override;
    int* getAttributeLocation(const String& name) override;
    void bindAttributeLocation(const String& name, int location) override;
    void bind() override;
    void bindUniformi(const String& name, int a) override;
    void bindUniformi(const String& name, int a, int b) override;
    void bindUniformi(const String& name, int a, int b, int c) override;
    void bindUniformi(const String& name, int a, int b, int c, int d) override;
    void bindUniformf(const String& name, float a) override;
    void bindUniformf(const String& name, float a, float b) override;
    void bindUniformf(const String& name, float a, float b, float c) override;
    void bindUniformf(const String& name, float a, float b, float c, float d) override;
    void bindUniformMatrixf(const String& name, CIMatrix4f* matrices, int count) override;

    bool isProgram() const { return program; }
    unsigned int getName() const { return name; }

private:
    bool linked();
    // Runs `set` with the uniform's location while this program is in use, then puts
    // the previous program back. Nothing happens for an unknown name.
    template <class F> void withUniform(const String& uniform, F set);

    bool program;
    unsigned int name;
};

}  // namespace core
