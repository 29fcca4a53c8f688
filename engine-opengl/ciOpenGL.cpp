// CIOpenGL: conversions and driver information.
#include "ciOpenGL.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <epoxy/glx.h>

namespace core {

// Asks GLX first and EGL second, so a context made through either one counts. epoxy_has_egl comes
// before the EGL call because a system may have no EGL library to call into. The queries below and
// the delete paths of the GL objects ask this before they touch the driver.
bool CIOpenGL::hasCurrentContext() {
    if (glXGetCurrentContext() != nullptr) return true;
    return epoxy_has_egl() && eglGetCurrentContext() != EGL_NO_CONTEXT;
}

namespace {
// Turns both a missing context and a null from glGetString into an empty string, so callers never
// handle a null pointer. In a core profile GL_EXTENSIONS gives such a null, and the extension list
// is then empty.
String driverString(GLenum which) {
    if (!CIOpenGL::hasCurrentContext()) return String("");
    const GLubyte* s = glGetString(which);
    return s ? String(reinterpret_cast<const char*>(s)) : String("");
}
}  // namespace

String CIOpenGL::getVendor() { return driverString(GL_VENDOR); }
String CIOpenGL::getRenderer() { return driverString(GL_RENDERER); }
String CIOpenGL::getVersion() { return driverString(GL_VERSION); }
String CIOpenGL::getGLSLVersion() { return driverString(GL_SHADING_LANGUAGE_VERSION); }
String CIOpenGL::getExtensionString() { return driverString(GL_EXTENSIONS); }

bool CIOpenGL::extensionListContains(const String& list, const String& name) {
    // An empty name would leave a lone space to search for, which the gap between two extensions
    // would match.
    if (name.getLength() == 0) return false;
    return list.contains(name + " ");
}

bool CIOpenGL::isExtensionSupported(const String& name) {
    return extensionListContains(getExtensionString(), name);
}

namespace {
int memoryQuery(GLenum which) {
    // A result of 0 therefore also means that the driver could not be asked, not only that no
    // memory is left.
    if (!CIOpenGL::hasCurrentContext() || !epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) return 0;
    GLint v = 0;
    glGetIntegerv(which, &v);
    return v;
}
}  // namespace

int CIOpenGL::getTotalVRAM() { return memoryQuery(0x9048); }
int CIOpenGL::getAvailableVRAM() { return memoryQuery(0x9049); }

String CIOpenGL::getInformationString() {
    return String("  Vendor:   ") + getVendor() + "\n" + "  Renderer: " + getRenderer() + "\n" +
           "  Version:  " + getVersion() + "\n" + "  GLSL:     " + getGLSLVersion();
}

String CIOpenGL::getInformations() { return String("OpenGL Informations\n") + getInformationString(); }

// The enum value is the table index, so the table order must follow CompareFunc: 1 gives GL_LESS,
// while 8 is out of range and gives GL_LEQUAL.
unsigned int CIOpenGL::convertCompareFunction(CIRenderer::CompareFunc f) {
    static const GLenum table[8] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL,
                                    GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return (f >= 0 && f < 8) ? table[f] : GL_LEQUAL;
}

unsigned int CIOpenGL::convertState(CIRenderer::States s) {
    static const GLenum table[5] = {GL_LINE_SMOOTH, GL_POINT_SMOOTH, GL_TEXTURE_1D, GL_TEXTURE_2D,
                                    GL_TEXTURE_3D};
    // Out-of-range states give 0, which is no GL capability.
    return (s >= 0 && s < 5) ? table[s] : 0;
}

unsigned int CIOpenGL::convertPrimitiveMode(CIPrimitiveMode m) {
    switch (m) {
        case CIPrimitiveTriangles: return GL_TRIANGLES;
        case CIPrimitiveQuads: return GL_QUADS;
        case CIPrimitiveQuadStrip: return GL_QUAD_STRIP;
        case CIPrimitiveTriangleFan: return GL_TRIANGLE_FAN;
        case CIPrimitiveTriangleStrip: return GL_TRIANGLE_STRIP;
        case CIPrimitiveLines: return GL_LINES;
        case CIPrimitiveLineLoop: return GL_LINE_LOOP;
        case CIPrimitiveLineStrip: return GL_LINE_STRIP;
        case CIPrimitivePolygon: return GL_POLYGON;
        case CIPrimitiveLinesAdjacency: return GL_LINES_ADJACENCY;
        case CIPrimitiveTrianglesAdjacency: return GL_TRIANGLES_ADJACENCY;
        // A mode without a case is drawn as points.
        default: return GL_POINTS;
    }
}

unsigned int CIOpenGL::convertDataType(CIDataType t) {
    static const GLenum table[9] = {0, GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT,
                                    GL_INT, GL_UNSIGNED_INT, GL_FLOAT, GL_DOUBLE};
    // Entry 0 and values outside the table both give 0, so a caller sees one result for no usable
    // type.
    return (t >= 0 && t < 9) ? table[t] : 0;
}

unsigned int CIOpenGL::convertColorOrder(CIBitmapChannel::Name n) {
    if (n == CIBitmapChannel::RGB) return GL_RGB;
    if (n == CIBitmapChannel::Single) return GL_ALPHA;
    // Every channel name other than RGB and Single is taken as four components.
    return GL_RGBA;
}

unsigned int CIOpenGL::convertBitmapFormat(CIBitmapChannel::Type t) {
    switch (t) {
        case CIBitmapChannel::Float:
        case CIBitmapChannel::Double: return GL_FLOAT;   // doubles are converted on upload
        case CIBitmapChannel::Half: return GL_HALF_FLOAT;
        default: return GL_UNSIGNED_BYTE;
    }
}

}  // namespace core
