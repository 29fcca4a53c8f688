// OpenGL back-end objects: textures, vertex buffers, framebuffers and shaders.
#include "ciOpenGLObjects.h"

#include <epoxy/gl.h>

#include <vector>

#include "ciLog.h"
#include "ciOpenGL.h"
#include "ciRenderer.h"

namespace core {

namespace {

// Keeps two decisions in step: upload does not send bitmap pixels into a depth image, and
// getGLDataFormat names a depth layout for it.
bool isDepthFormat(int f) {
    return f == CITexture::FormatDepth24 || f == CITexture::FormatDepth32 ||
           f == CITexture::FormatDepth24Stencil8;
}

// Size of one component in client memory, before any conversion. Types without a case count as one
// byte, which matches the GL_UNSIGNED_BYTE that convertBitmapFormat picks for them.
size_t componentBytes(CIBitmapChannel::Type t) {
    switch (t) {
        case CIBitmapChannel::Float: return 4;
        case CIBitmapChannel::Double: return 8;
        case CIBitmapChannel::Half: return 2;
        default: return 1;
    }
}

// The previous binding of a framebuffer while this one is checked or filled.
class FramebufferBinding {
public:
    // Scoped switch of the framebuffer: the constructor remembers the current binding and the
    // destructor puts it back on every way out. Attaching or checking in the middle of a pass
    // therefore does not redirect the drawing that follows.
    explicit FramebufferBinding(GLuint name) {
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        if ((GLuint)previous != name) glBindFramebuffer(GL_FRAMEBUFFER, name);
    }
    ~FramebufferBinding() { glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)previous); }

private:
    GLint previous = 0;
};

}  // namespace

// --- textures ---

CIOpenGLTextureObject::CIOpenGLTextureObject(CITexture* owner)
    : CITextureObject(owner), name(0), allocatedWidth(0), allocatedHeight(0) {}

// Runs with or without a context, since deleteTexture skips the GL calls when none is current.
CIOpenGLTextureObject::~CIOpenGLTextureObject() { deleteTexture(); }

// The value read here is the owner's target, not its pixel format. All bind, enable and parameter
// calls go through it, so they agree on one target as long as the owner keeps its setting.
unsigned int CIOpenGLTextureObject::getGLTarget() const {
    switch (owner->getTextureFormat()) {
        case CITexture::Target1D: return GL_TEXTURE_1D;
        case CITexture::Target3D: return GL_TEXTURE_3D;
        case CITexture::TargetRectangle: return GL_TEXTURE_RECTANGLE_ARB;
        default: return GL_TEXTURE_2D;
    }
}

unsigned int CIOpenGLTextureObject::getGLInternalFormat() const {
    // Compression is decided first and the plain internal format is ignored for a compressed
    // owner. The driver does the compressing, as upload still passes ordinary pixels to
    // glTexImage.
    if (owner->isCompressed()) {
        // Without S3TC the driver would refuse the format: keep the texture uncompressed.
        if (!epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc")) return GL_RGBA8;
        switch (owner->getCompression()) {
            case CITexture::CompressionDXT1: return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
            case CITexture::CompressionDXT3: return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
            case CITexture::CompressionDXT5: return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
            default: return GL_RGBA8;
        }
    }
    switch (owner->getInternalFormat()) {
        case CITexture::FormatRGB8: return GL_RGB8;
        case CITexture::FormatDepth24: return GL_DEPTH_COMPONENT24;
        case CITexture::FormatDepth32: return GL_DEPTH_COMPONENT32;
        case CITexture::FormatDepth24Stencil8: return GL_DEPTH24_STENCIL8;
        case CITexture::FormatRGBA32F: return GL_RGBA32F;
        case CITexture::FormatAlpha: return GL_ALPHA;
        default: return GL_RGBA8;
    }
}

// Used when there are no pixels to send. GL checks format against internal format even for a null
// pointer, so a depth image described as GL_RGBA would be refused.
unsigned int CIOpenGLTextureObject::getGLDataFormat() const {
    const int f = owner->getInternalFormat();
    if (owner->isCompressed()) return GL_RGBA;
    if (f == CITexture::FormatDepth24Stencil8) return GL_DEPTH_STENCIL;
    return isDepthFormat(f) ? GL_DEPTH_COMPONENT : GL_RGBA;
}

// Minification keeps the mipmap part of the filter, magnification drops it.
// FilterLinearMipmapLinear gives GL_LINEAR_MIPMAP_LINEAR in the first case and GL_LINEAR in the
// second. Values without a case become GL_LINEAR.
unsigned int CIOpenGLTextureObject::convertFilter(int filter, bool magnification) {
    if (magnification) {
        // Magnification has no mipmaps: the base filter of each mipmap value.
        switch (filter) {
            case CITexture::FilterNearest:
            case CITexture::FilterNearestMipmapNearest:
            case CITexture::FilterNearestMipmapLinear: return GL_NEAREST;
            default: return GL_LINEAR;
        }
    }
    switch (filter) {
        case CITexture::FilterNearest: return GL_NEAREST;
        case CITexture::FilterNearestMipmapNearest: return GL_NEAREST_MIPMAP_NEAREST;
        case CITexture::FilterLinearMipmapNearest: return GL_LINEAR_MIPMAP_NEAREST;
        case CITexture::FilterNearestMipmapLinear: return GL_NEAREST_MIPMAP_LINEAR;
        case CITexture::FilterLinearMipmapLinear: return GL_LINEAR_MIPMAP_LINEAR;
        default: return GL_LINEAR;
    }
}

bool CIOpenGLTextureObject::isTexture() {
    // glIsTexture is false for a name that was generated but not yet bound, which is why
    // createTexture binds straight after glGenTextures.
    return name != 0 && CIOpenGL::hasCurrentContext() && glIsTexture(name);
}

void CIOpenGLTextureObject::createTexture() {
    // A GL texture name keeps the target of its first bind, so a fresh name is needed in case the
    // owner's target has changed. This also resets the allocated size.
    deleteTexture();
    const GLenum target = getGLTarget();
    glGenTextures(1, &name);
    // The parameter calls below act on the bound texture, so this must come before them.
    bind();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (target != GL_TEXTURE_3D) {
        // Rectangle textures allow neither repeat nor mipmaps.
        const bool rect = target == GL_TEXTURE_RECTANGLE_ARB;
        const GLint s = (rect || owner->getWrapS() == CITexture::WrapClamp) ? GL_CLAMP_TO_EDGE : GL_REPEAT;
        const GLint t = (rect || owner->getWrapT() == CITexture::WrapClamp) ? GL_CLAMP_TO_EDGE : GL_REPEAT;
        glTexParameteri(target, GL_TEXTURE_WRAP_S, s);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, t);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, (GLint)convertFilter(owner->getMagFilter(), true));
        // Passing rect as the magnification flag strips the mipmap part for rectangle textures:
        // FilterNearestMipmapLinear becomes GL_NEAREST. A mipmap filter is not allowed on that
        // target.
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, (GLint)convertFilter(owner->getMinFilter(), rect));
    }
    initTexture();
}

// Gives the existing name a new image, even when the size is unchanged. The filters and wrap modes
// set by createTexture stay, since they belong to the name.
void CIOpenGLTextureObject::initTexture() {
    if (name == 0) return;
    bind();
    upload(true);
}

// Replaces the pixels in place where it can. Without a created texture it does nothing, so
// createTexture has to come first.
void CIOpenGLTextureObject::updateTexture() {
    if (name == 0) return;
    bind();
    upload(false);
}

// Common path of initTexture and updateTexture; the texture must already be bound. It first looks
// for usable pixels, then either overwrites the present image or defines a new one. With allocate
// set, an image is made even without pixels, which is how render targets and depth maps get their
// storage.
void CIOpenGLTextureObject::upload(bool allocate) {
    const GLenum target = getGLTarget();
    if (target == GL_TEXTURE_3D) return;
    const int w = owner->getWidth();
    // A 1D image counts as one row, so the size check and the stored height work the same for both
    // targets.
    const int h = target == GL_TEXTURE_1D ? 1 : owner->getHeight();
    const GLint internal = (GLint)getGLInternalFormat();

    // The pixels, when the main channel holds exactly this size.
    const void* data = nullptr;
    GLenum order = GL_RGBA, type = GL_UNSIGNED_BYTE;
    // Declared at this level because data may point into it, and it has to live until the
    // glTexImage or glTexSubImage call has read it.
    std::vector<float> converted;
    CIBitmap* bitmap = owner->hasBitmap() ? owner->getBitmap() : nullptr;
    CIBitmapChannel* channel = bitmap ? bitmap->getMainChannel() : nullptr;
    if (channel && channel->getBuffer() && !isDepthFormat(owner->getInternalFormat())) {
        const size_t pixels = (size_t)w * (size_t)h;
        const size_t components = (size_t)channel->getComponentCount();
        // GL reads as many bytes as width, height, format and type imply, so a buffer of another
        // size could be read past its end. A 4 by 4 image with three float components must hold 16
        // * 3 * 4 = 192 bytes; otherwise the pixels are ignored.
        if (channel->getBufferSize() == pixels * components * componentBytes(channel->getType())) {
            order = CIOpenGL::convertColorOrder(channel->getName());
            type = CIOpenGL::convertBitmapFormat(channel->getType());
            data = channel->getBuffer();
            if (channel->getType() == CIBitmapChannel::Double) {
                const double* d = static_cast<const double*>(data);
                // The type was already set to GL_FLOAT for doubles, so the values are narrowed
                // into a float copy and data is moved over to it.
                converted.assign(d, d + pixels * components);
                data = converted.data();
            }
        }
    }
    // Rows are tightly packed. A row of 5 RGB byte pixels takes 15 bytes, and with GL's default
    // alignment of 4 the driver would step 16 and skew the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (!allocate) {
        // An update with no usable pixels leaves the present image as it is.
        if (!data) return;
        // glTexSubImage cannot grow or shrink an image. If 64 by 64 was allocated and the owner is
        // now 128 by 64, control falls through to the full definition below.
        if (w != allocatedWidth || h != allocatedHeight) {
            allocate = true;   // the bitmap changed size: a new image, not a partial one
        } else if (target == GL_TEXTURE_1D) {
            glTexSubImage1D(target, 0, 0, w, order, type, data);
            return;
        } else {
            glTexSubImage2D(target, 0, 0, 0, w, h, order, type, data);
            return;
        }
    }
    if (!data) {
        order = getGLDataFormat();
        // A packed depth-stencil image accepts only packed types, so GL_UNSIGNED_BYTE would be an
        // error there even with a null pointer.
        type = order == GL_DEPTH_STENCIL ? GL_UNSIGNED_INT_24_8
                                         : order == GL_DEPTH_COMPONENT ? GL_UNSIGNED_INT : GL_UNSIGNED_BYTE;
    }
    if (target == GL_TEXTURE_1D)
        glTexImage1D(target, 0, internal, w, 0, order, type, data);
    else
        glTexImage2D(target, 0, internal, w, h, 0, order, type, data);
    // Remembered for the next update, which compares against it, and for copyFromScreen, which
    // clips to it.
    allocatedWidth = w;
    allocatedHeight = h;
}

// Builds the smaller levels from level 0, so it has to run again after new pixels are uploaded. It
// also replaces the minification filter, because levels that the filter does not read would have
// no effect.
void CIOpenGLTextureObject::createMipmaps() {
    if (name == 0) return;
    const GLenum target = getGLTarget();
    bind();
    if (target == GL_TEXTURE_RECTANGLE_ARB) return;   // rectangles have no mipmaps
    const int f = owner->getMinFilter();
    const GLint min = (f == CITexture::FilterLinear || f == CITexture::FilterLinearMipmapLinear)
                          ? GL_LINEAR_MIPMAP_LINEAR
                          : GL_NEAREST_MIPMAP_NEAREST;
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, min);
    glGenerateMipmap(target);
}

void CIOpenGLTextureObject::deleteTexture() {
    // With no current context there is nothing to call; the name is then just forgotten.
    if (name != 0 && CIOpenGL::hasCurrentContext() && glIsTexture(name)) glDeleteTextures(1, &name);
    name = 0;
    // Back to zero so that no later copy or partial update relies on an image that is gone.
    allocatedWidth = allocatedHeight = 0;
}

void CIOpenGLTextureObject::bind() { glBindTexture(getGLTarget(), name); }

// Units from 1 up are made active for the bind and unit 0 is active again afterwards. A unit below
// 1 binds on whatever unit is active at the time, which is unit 0 only if nobody left another
// selected through setCurrentTMU.
void CIOpenGLTextureObject::bind(int unit) {
    if (unit < 1) {
        bind();
        return;
    }
    glActiveTexture(GL_TEXTURE0 + unit);
    bind();
    glActiveTexture(GL_TEXTURE0);
}

void CIOpenGLTextureObject::unbind() { glBindTexture(getGLTarget(), 0); }
void CIOpenGLTextureObject::enable() { glEnable(getGLTarget()); }
bool CIOpenGLTextureObject::isEnabled() { return glIsEnabled(getGLTarget()) == GL_TRUE; }
void CIOpenGLTextureObject::disable() { glDisable(getGLTarget()); }
void CIOpenGLTextureObject::setCurrentTMU(int unit) { glActiveTexture(GL_TEXTURE0 + (unit > 0 ? unit : 0)); }

// Makes lookups return the result of comparing the r coordinate with the stored depth instead of
// the depth itself. GL_INTENSITY spreads that result over all four components, so fixed-function
// blending and alpha test can use it. The texture stays bound.
void CIOpenGLTextureObject::setShadowMap(CIRenderer::CompareFunc func) {
    const GLenum target = getGLTarget();
    bind();
    glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
    glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, (GLint)CIOpenGL::convertCompareFunction(func));
    glTexParameteri(target, GL_DEPTH_TEXTURE_MODE, GL_INTENSITY);
}

// Lookups return plain depth again. Only the compare mode is reset; the function and depth mode
// have no effect on comparison while it is off.
void CIOpenGLTextureObject::unsetShadowMap() {
    bind();
    glTexParameteri(getGLTarget(), GL_TEXTURE_COMPARE_MODE, GL_NONE);
}

void CIOpenGLTextureObject::copyFromScreen(CIRect r) {
    const GLenum target = getGLTarget();
    if (name == 0 || (target != GL_TEXTURE_2D && target != GL_TEXTURE_RECTANGLE_ARB)) return;
    // The copy must fit the image.
    int w = r.getWidth(), h = r.getHeight();
    // Clipping uses the size really allocated, not the owner's current one. A region of 800 by 600
    // copied into a 512 by 512 image becomes 512 by 512, and a texture without an image has size 0
    // and returns below.
    if (w > allocatedWidth) w = allocatedWidth;
    if (h > allocatedHeight) h = allocatedHeight;
    if (w <= 0 || h <= 0) return;
    enable();
    bind();
    glCopyTexSubImage2D(target, 0, 0, 0, r.left, r.top, w, h);
    disable();
}

// --- vertex buffers ---

CIOpenGLVertexbufferObject::CIOpenGLVertexbufferObject(CIVertexbuffer* owner)
    : CIVertexbufferObject(owner), uploaded(0), name(0), location(-1) {}

// Like the texture, drops its name without a GL call when no context is current.
CIOpenGLVertexbufferObject::~CIOpenGLVertexbufferObject() { deleteBuffer(); }

unsigned int CIOpenGLVertexbufferObject::target() const {
    return owner->getType() == CIVertexbuffer::Indices ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
}

void CIOpenGLVertexbufferObject::createBuffer() {
    // Zero forces the next updateBuffer to allocate storage with glBufferData. Client-memory
    // buffers get no GL name at all.
    uploaded = 0;
    if (owner->getUpdateMode() != CIVertexbuffer::ClientMemory && name == 0) glGenBuffers(1, &name);
}

// Sends the whole element array to the buffer. Storage is reused while the element count stays the
// same and is allocated anew otherwise: 100 elements after 100 go through glBufferSubData, 120
// after 100 through glBufferData.
void CIOpenGLVertexbufferObject::updateBuffer(bool) {
    const int mode = owner->getUpdateMode();
    if (mode == CIVertexbuffer::ClientMemory) return;
    if (name == 0) createBuffer();
    // Indexed by the owner's update mode, so the order must follow that enum. A mode outside the
    // table falls back to GL_STATIC_DRAW below.
    static const GLenum usage[9] = {GL_STREAM_DRAW, GL_STREAM_READ, GL_STREAM_COPY,
                                    GL_STATIC_DRAW, GL_STATIC_READ, GL_STATIC_COPY,
                                    GL_DYNAMIC_DRAW, GL_DYNAMIC_READ, GL_DYNAMIC_COPY};
    const GLenum t = target();
    const unsigned int count = (unsigned int)owner->getElementCount();
    // Widened before the multiplication so that the byte count is not computed in 32 bits on a
    // 64-bit platform.
    const GLsizeiptr bytes = (GLsizeiptr)count * owner->getElementSize();
    // A bound mesh keeps drawing from its own buffers: put the binding back afterwards.
    GLint previous = 0;
    // The element and array bindings are separate state, so the query must match the target being
    // changed.
    glGetIntegerv(t == GL_ELEMENT_ARRAY_BUFFER ? GL_ELEMENT_ARRAY_BUFFER_BINDING : GL_ARRAY_BUFFER_BINDING, &previous);
    glBindBuffer(t, name);
    if (count == uploaded && count > 0)
        glBufferSubData(t, 0, bytes, owner->getElementArray());
    else
        glBufferData(t, bytes, owner->getElementArray(), (mode >= 0 && mode < 9) ? usage[mode] : GL_STATIC_DRAW);
    uploaded = count;
    glBindBuffer(t, (GLuint)previous);
}

void CIOpenGLVertexbufferObject::deleteBuffer() {
    if (name != 0 && CIOpenGL::hasCurrentContext()) glDeleteBuffers(1, &name);
    name = 0;
    uploaded = 0;
}

// Enables the array that fits the buffer's type and points it at the data. Generic attributes are
// looked up by name in the current shader, so the shader has to be current first. The unit matters
// only for texture coordinates, and unbind must be given the same one.
void CIOpenGLVertexbufferObject::bind(int unit) {
    // Cleared first so that, after a lookup that fails here, unbind does not disable an attribute
    // from an earlier bind.
    location = -1;
    const int type = owner->getType();
    if (type == CIVertexbuffer::NamedAttribute || type == CIVertexbuffer::Tangents) {
        CIShader* shader = CIBase::getCurrentShader();
        if (!shader) return;
        int* l = shader->getAttributeLocation(type == CIVertexbuffer::Tangents ? String("tangents") : owner->getName());
        location = *l;
        // getAttributeLocation hands over a heap-allocated int, so it is freed here.
        delete l;
        // The linked program has no such active attribute, so the array is not needed and nothing
        // is enabled.
        if (location < 0) return;
        glEnableVertexAttribArray((GLuint)location);
    } else if (type == CIVertexbuffer::TextureCoordinates) {
        // glTexCoordPointer and the enable call act on the selected client unit, so it stays
        // selected until the pointer is set below.
        glClientActiveTexture(GL_TEXTURE0 + unit);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    } else if (type == CIVertexbuffer::Positions) {
        glEnableClientState(GL_VERTEX_ARRAY);
    } else if (type == CIVertexbuffer::Normals) {
        glEnableClientState(GL_NORMAL_ARRAY);
    } else if (type == CIVertexbuffer::Colors) {
        glEnableClientState(GL_COLOR_ARRAY);
    }

    const bool client = owner->getUpdateMode() == CIVertexbuffer::ClientMemory;
    // With a buffer bound, GL reads the pointer argument as an offset into it. Client arrays
    // therefore need buffer 0, and buffered data uses a null pointer, meaning offset 0.
    glBindBuffer(target(), client ? 0 : name);
    // Index arrays only need their buffer bound: draws read them through the element
    // binding (or the renderer passes the client pointer).
    if (type == CIVertexbuffer::Indices) return;
    const void* pointer = client ? owner->getElementArray() : nullptr;
    const GLenum dataType = CIOpenGL::convertDataType(owner->getDataType());
    // Positions are taken as 3 components, texture coordinates as 2, normals as 3 and colours as
    // 4, whatever the owner says. Generic attributes use the owner's component count. Stride 0
    // means tightly packed elements.
    switch (type) {
        case CIVertexbuffer::Positions: glVertexPointer(3, dataType, 0, pointer); break;
        case CIVertexbuffer::TextureCoordinates:
            glTexCoordPointer(2, dataType, 0, pointer);
            glClientActiveTexture(GL_TEXTURE0);
            break;
        case CIVertexbuffer::Normals: glNormalPointer(dataType, 0, pointer); break;
        case CIVertexbuffer::Colors: glColorPointer(4, dataType, 0, pointer); break;
        default:
            glVertexAttribPointer((GLuint)location, owner->getNumComponents(), dataType, GL_FALSE, 0, pointer);
            break;
    }
    // The pointer calls have already recorded the buffer, so releasing the binding does not
    // disturb the arrays and keeps later client pointers from being read as offsets.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Mirror of bind for each type. It relies on the location kept by bind, so an attribute that was
// never found is skipped.
void CIOpenGLVertexbufferObject::unbind(int unit) {
    switch (owner->getType()) {
        case CIVertexbuffer::NamedAttribute:
        case CIVertexbuffer::Tangents:
            if (location >= 0) glDisableVertexAttribArray((GLuint)location);
            location = -1;
            break;
        case CIVertexbuffer::TextureCoordinates:
            glClientActiveTexture(GL_TEXTURE0 + unit);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glClientActiveTexture(GL_TEXTURE0);
            break;
        case CIVertexbuffer::Positions: glDisableClientState(GL_VERTEX_ARRAY); break;
        case CIVertexbuffer::Normals: glDisableClientState(GL_NORMAL_ARRAY); break;
        case CIVertexbuffer::Colors: glDisableClientState(GL_COLOR_ARRAY); break;
        // While an index buffer stays bound, an index pointer passed to a draw call would be read
        // as an offset.
        case CIVertexbuffer::Indices: glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0); break;
        default: break;
    }
}

// --- framebuffers ---

CIOpenGLFramebufferObject::CIOpenGLFramebufferObject(CIFramebuffer* owner)
    : CIFramebufferObject(owner), name(0), drawBufferCount(0), renderbuffers{}, drawBuffers{} {
    // Needs a current context, as the name is generated at once. Attachments come later through
    // appendBuffer and appendRenderbuffer.
    glGenFramebuffers(1, &name);
}

CIOpenGLFramebufferObject::~CIOpenGLFramebufferObject() {
    if (!CIOpenGL::hasCurrentContext()) return;
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    if ((GLuint)bound == name) glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The renderbuffers were created here and go with this object. Attached textures belong to
    // their own texture objects and are left alone.
    for (GLuint& rb : renderbuffers)
        if (rb) glDeleteRenderbuffers(1, &rb);
    if (name) glDeleteFramebuffers(1, &name);
}

// Records each colour attachment once, in the order of attaching; beginUpdate passes the list to
// glDrawBuffers. Order matters: attaching index 1 and then index 0 sends the first shader output
// to attachment 1. Attaching again to the same index changes nothing here.
void CIOpenGLFramebufferObject::addDrawBuffer(unsigned int attachment) {
    for (int i = 0; i < drawBufferCount; ++i)
        if (drawBuffers[i] == attachment) return;
    if (drawBufferCount < MaxBuffers) drawBuffers[drawBufferCount++] = attachment;
}

// Attaches level 0 of a texture as colour, depth or stencil. The index selects only the colour
// slot, but it is checked for all types. A null texture is ignored.
void CIOpenGLFramebufferObject::appendBuffer(int type, int index, int unit, CITexture* texture) {
    if (!texture) return;
    if (index < 0 || index >= MaxBuffers) {
        CILog::getDefaultLog()->info() << "[Core] Framebuffer attachment index out of range: " << index
                                       << CILog::endl;
        return;
    }
    // Attaching needs an existing GL texture, so one is created on demand.
    if (!texture->isTexture()) texture->createTexture();
    CIOpenGLTextureObject* object = static_cast<CIOpenGLTextureObject*>(texture->getTexture());
    if (!object) return;
    GLenum attachment;
    if (type == CIFramebuffer::Color) {
        attachment = GL_COLOR_ATTACHMENT0 + index;
        addDrawBuffer(attachment);
    } else if (texture->getInternalFormat() == CITexture::FormatDepth24Stencil8) {
        // One depth-stencil image serves both tests.
        attachment = GL_DEPTH_STENCIL_ATTACHMENT;
    } else if (type == CIFramebuffer::Stencil) {
        attachment = GL_STENCIL_ATTACHMENT;
    } else {
        attachment = GL_DEPTH_ATTACHMENT;
    }
    // From here to the end of the method this framebuffer is bound, since glFramebufferTexture2D
    // works on the bound one; the earlier binding returns on exit.
    FramebufferBinding binding(name);
    if (unit != 0) glActiveTexture(GL_TEXTURE0 + unit);
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, object->getGLTarget(), object->getName(), 0);
    if (unit != 0) glActiveTexture(GL_TEXTURE0);
}

void CIOpenGLFramebufferObject::bind() { glBindFramebuffer(GL_FRAMEBUFFER, name); }
void CIOpenGLFramebufferObject::unbind() { glBindFramebuffer(GL_FRAMEBUFFER, 0); }

// Starts drawing into the attachments and must be paired with endUpdate. Draw and read buffers are
// part of the framebuffer's state, so bind has to come first.
void CIOpenGLFramebufferObject::beginUpdate() {
    bind();
    // A depth-only target, such as a shadow map, has no colour image. Draw and read buffers are
    // switched off because naming a missing attachment can make the framebuffer incomplete.
    if (drawBufferCount == 0) {
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    } else {
        glDrawBuffers(drawBufferCount, drawBuffers);
        glReadBuffer(drawBuffers[0]);
    }
}

void CIOpenGLFramebufferObject::endUpdate() {
    // Back to the window first: GL_BACK names no buffer of a framebuffer object.
    unbind();
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
}

// Gives slot i a colour image of the owner's current size. The name is reused on a second call
// while its storage is defined anew, so calling again after a resize is enough.
void CIOpenGLFramebufferObject::appendRenderbuffer(int i) {
    if (i < 0 || i >= MaxBuffers) {
        CILog::getDefaultLog()->info() << "[Core] Render buffer index out of range: " << i << CILog::endl;
        return;
    }
    if (renderbuffers[i] == 0) glGenRenderbuffers(1, &renderbuffers[i]);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[i]);
    // A size of zero or less becomes 1, so that the attachment has a valid, non-empty image.
    const int w = owner->getWidth() > 0 ? owner->getWidth() : 1;
    const int h = owner->getHeight() > 0 ? owner->getHeight() : 1;
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    const GLenum attachment = GL_COLOR_ATTACHMENT0 + i;
    addDrawBuffer(attachment);
    FramebufferBinding binding(name);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, renderbuffers[i]);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
}

void CIOpenGLFramebufferObject::bindRenderbuffer(int i) {
    if (i < 0 || i >= MaxBuffers) return;
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[i]);
}

// Asks GL for the size in place, which can differ from the owner's size after a resize. Slots
// never filled give 0 by 0. The renderbuffer stays bound afterwards.
CIPoint<int> CIOpenGLFramebufferObject::getRenderbufferSize(int i) {
    if (i < 0 || i >= MaxBuffers || renderbuffers[i] == 0) return CIPoint<int>(0, 0);
    bindRenderbuffer(i);
    GLint w = 0, h = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &h);
    return CIPoint<int>(w, h);
}

// Completeness is checked on the bound framebuffer, so this one is bound for the moment of the
// query.
unsigned int CIOpenGLFramebufferObject::status() {
    FramebufferBinding binding(name);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER);
}

bool CIOpenGLFramebufferObject::hasError() { return status() != GL_FRAMEBUFFER_COMPLETE; }
String CIOpenGLFramebufferObject::getError() { return statusText(status()); }

String CIOpenGLFramebufferObject::statusText(unsigned int s) {
    switch (s) {
        case 0x8CD5: return String("GL_FRAMEBUFFER_COMPLETE_EXT");
        case 0x8CD6: return String("GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT");
        case 0x8CD7: return String("GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT");
        case 0x8CD9: return String("GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT");
        case 0x8CDA: return String("GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT");
        case 0x8CDB: return String("GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT");
        case 0x8CDC: return String("GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT");
        case 0x8CDD: return String("GL_FRAMEBUFFER_UNSUPPORTED_EXT");
        case 0x0506: return String("GL_INVALID_FRAMEBUFFER_OPERATION_EXT");
        case 0x84E8: return String("GL_MAX_RENDERBUFFER_SIZE_EXT");
        case 0x8CA6: return String("GL_FRAMEBUFFER_BINDING_EXT");
        case 0x8CA7: return String("GL_RENDERBUFFER_BINDING_EXT");
        case 0x8CDF: return String("GL_MAX_COLOR_ATTACHMENTS_EXT");
        // Also reached when glCheckFramebufferStatus itself fails, as it then returns 0.
        default: return String("Unknown result");
    }
}

// --- shaders ---

CIOpenGLShaderObject::CIOpenGLShaderObject() : program(false), name(0) {}

CIOpenGLShaderObject::~CIOpenGLShaderObject() { deleteShader(); }

// One class holds either a single compiled stage or a linked program, and the program flag selects
// which GL query fits. No object at all counts as an error, although getError then has no text for
// it.
bool CIOpenGLShaderObject::hasError() {
    if (name == 0) return true;
    GLint ok = GL_FALSE;
    if (program)
        glGetProgramiv(name, GL_LINK_STATUS, &ok);
    else
        glGetShaderiv(name, GL_COMPILE_STATUS, &ok);
    return ok != GL_TRUE;
}

String CIOpenGLShaderObject::getError() {
    if (name == 0) return String("");
    GLint length = 0;
    if (program)
        glGetProgramiv(name, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(name, GL_INFO_LOG_LENGTH, &length);
    // The length includes the closing null, so a value of 1 is an empty log.
    if (length < 2) return String("");
    std::vector<char> log((size_t)length + 1, '\0');
    GLsizei written = 0;
    if (program)
        glGetProgramInfoLog(name, length, &written, log.data());
    else
        glGetShaderInfoLog(name, length, &written, log.data());
    if (written < 2) return String("");
    // The written count leaves out the closing null, so the string holds just the text.
    return String(log.data(), (int)written);
}

// The program flag must still describe the old name here, since shaders and programs have
// different delete calls. compile and combine therefore call this before they change the flag.
void CIOpenGLShaderObject::deleteShader() {
    if (name != 0 && CIOpenGL::hasCurrentContext()) {
        if (program)
            glDeleteProgram(name);
        else
            glDeleteShader(name);
    }
    name = 0;
}

void CIOpenGLShaderObject::compile(int type, const String& source) {
    GLenum kind;
    switch (type) {
        case CIShader::Pixel: kind = GL_FRAGMENT_SHADER; break;
        case CIShader::Vertex: kind = GL_VERTEX_SHADER; break;
        case CIShader::Geometry: kind = GL_GEOMETRY_SHADER; break;
        default:
            CILog::getDefaultLog()->info() << "[Core] Unknown shader type: " << type << CILog::endl;
            // Returns before anything is deleted, so an unknown type leaves the previous object in
            // place.
            return;
    }
    deleteShader();
    program = false;
    name = glCreateShader(kind);
    const char* text = source.asChar();
    // The null length array tells GL that the text ends at its null character. GL copies the
    // source, so the pointer need not outlive the call.
    glShaderSource(name, 1, &text, nullptr);
    glCompileShader(name);
}

namespace {
// GL name of a stage, or 0 when the stage or its back-end object is absent. combine skips a 0, so
// a program may lack any of the three stages.
GLuint stageName(CIShaderBase* stage) {
    if (!stage || !stage->getShader()) return 0;
    return static_cast<CIOpenGLShaderObject*>(stage->getShader())->getName();
}
}  // namespace

// Creates a new program and attaches the stages, which have to be compiled beforehand. Linking is
// a separate step because attribute locations and geometry parameters take effect only at the next
// link.
void CIOpenGLShaderObject::combine(CIShader* shader) {
    deleteShader();
    program = true;
    name = glCreateProgram();
    if (GLuint s = stageName(shader->getPixelShader())) glAttachShader(name, s);
    if (GLuint s = stageName(shader->getVertexShader())) glAttachShader(name, s);
    if (GLuint s = stageName(shader->getGeometryShader())) {
        glAttachShader(name, s);
        // Without the extension the source declares these with layout qualifiers.
        if (epoxy_has_gl_extension("GL_EXT_geometry_shader4")) {
            CIGeometryShader* g = shader->getGeometryShader();
            glProgramParameteriEXT(name, GL_GEOMETRY_VERTICES_OUT_EXT, g->getMaxVertices());
            glProgramParameteriEXT(name, GL_GEOMETRY_INPUT_TYPE_EXT,
                                   (GLint)CIOpenGL::convertPrimitiveMode(g->getInputType()));
            glProgramParameteriEXT(name, GL_GEOMETRY_OUTPUT_TYPE_EXT,
                                   (GLint)CIOpenGL::convertPrimitiveMode(g->getOutputType()));
        }
    }
}

void CIOpenGLShaderObject::link(CIShader*) {
    if (program && name) glLinkProgram(name);
}

// Asks the driver each time, so the answer follows the latest link. The location lookups and
// uniform setters depend on it, as GL reports an error for those on an unlinked program.
bool CIOpenGLShaderObject::linked() {
    if (!program || name == 0) return false;
    GLint ok = GL_FALSE;
    glGetProgramiv(name, GL_LINK_STATUS, &ok);
    return ok == GL_TRUE;
}

// Tests whether the program could run with the GL state of this moment, for example its sampler
// units, so the result can change without a new link.
bool CIOpenGLShaderObject::validate() {
    if (!program || name == 0) return false;
    glValidateProgram(name);
    GLint ok = GL_FALSE;
    glGetProgramiv(name, GL_VALIDATE_STATUS, &ok);
    return ok == GL_TRUE;
}

// Returns a new int that the caller must delete. It holds -1 when the program is not linked or has
// no such active uniform.
int* CIOpenGLShaderObject::getUniformLocation(const String& n) {
    return new int(linked() ? glGetUniformLocation(name, n.asChar()) : -1);
}

int* CIOpenGLShaderObject::getAttributeLocation(const String& n) {
    return new int(linked() ? glGetAttribLocation(name, n.asChar()) : -1);
}

void CIOpenGLShaderObject::bindAttributeLocation(const String& n, int location) {
    // Takes effect at the next link, so it belongs between combine and link.
    if (program && name && location >= 0) glBindAttribLocation(name, (GLuint)location, n.asChar());
}

void CIOpenGLShaderObject::bind() {
    // A single compiled stage cannot be made current, so the call is ignored for it.
    if (program) glUseProgram(name);
}

// Shared path of the uniform setters: find the location, make this program current, run the
// setter, restore the earlier program. An unlinked program or an unknown name is skipped silently,
// which also covers uniforms the compiler removed because they were unused.
template <class F>
void CIOpenGLShaderObject::withUniform(const String& uniform, F set) {
    if (!linked()) return;
    const GLint location = glGetUniformLocation(name, uniform.asChar());
    if (location < 0) return;
    GLint previous = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    // The glUniform calls write to the current program, not to a named one. The switch is left out
    // when this program is already current.
    if ((GLuint)previous != name) glUseProgram(name);
    set(location);
    if ((GLuint)previous != name) glUseProgram((GLuint)previous);
}

void CIOpenGLShaderObject::bindUniformi(const String& n, int a) {
    withUniform(n, [&](GLint l) { glUniform1i(l, a); });
}
void CIOpenGLShaderObject::bindUniformi(const String& n, int a, int b) {
    withUniform(n, [&](GLint l) { glUniform2i(l, a, b); });
}
void CIOpenGLShaderObject::bindUniformi(const String& n, int a, int b, int c) {
    withUniform(n, [&](GLint l) { glUniform3i(l, a, b, c); });
}
void CIOpenGLShaderObject::bindUniformi(const String& n, int a, int b, int c, int d) {
    withUniform(n, [&](GLint l) { glUniform4i(l, a, b, c, d); });
}
void CIOpenGLShaderObject::bindUniformf(const String& n, float a) {
    withUniform(n, [&](GLint l) { glUniform1f(l, a); });
}
void CIOpenGLShaderObject::bindUniformf(const String& n, float a, float b) {
    withUniform(n, [&](GLint l) { glUniform2f(l, a, b); });
}
void CIOpenGLShaderObject::bindUniformf(const String& n, float a, float b, float c) {
    withUniform(n, [&](GLint l) { glUniform3f(l, a, b, c); });
}
void CIOpenGLShaderObject::bindUniformf(const String& n, float a, float b, float c, float d) {
    withUniform(n, [&](GLint l) { glUniform4f(l, a, b, c, d); });
}
void CIOpenGLShaderObject::bindUniformMatrixf(const String& n, CIMatrix4f* m, int count) {
    // GL reads count * 16 floats from the first matrix on, so m must point to at least count
    // matrices in a row. GL_FALSE below means they are taken in column order, without transposing.
    if (!m || count < 1) return;
    withUniform(n, [&](GLint l) { glUniformMatrix4fv(l, count, GL_FALSE, m->m); });
}

}  // namespace core
