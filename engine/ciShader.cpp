// Shaders: stages, programs and their error report.
#include "ciShader.h"

#include "ciLog.h"
#include "ciRenderer.h"

namespace core {

// A renderer must be current before any shader is constructed, because the back-end object is
// requested from it here.
CIShaderBase::CIShaderBase() : object(CIBase::currentRenderer->getShaderObject()) {}

// The wrapper owns its back-end object. The shader is released through it first, while the object
// still exists, and then the object itself goes.
CIShaderBase::~CIShaderBase() {
    if (object) {
        object->deleteShader();
        delete object;
    }
}

void CIShaderBase::deleteShader() {
    if (object) object->deleteShader();
}
// With no back-end object this reports no error, and getError() gives an empty text.
bool CIShaderBase::hasError() const { return object && object->hasError(); }
String CIShaderBase::getError() const { return object ? object->getError() : String(""); }

void CIShaderItem::compile() {
    if (object) object->compile(getType(), source);
}

// compile() asks getType() for the stage. Inside this constructor body that call resolves to this
// class's own version, which is why each stage class compiles in its own constructor and not in a
// shared base.
CIPixelShader::CIPixelShader(const String& s) { source = s; compile(); }
int CIPixelShader::getType() const { return CIShader::Pixel; }
CIVertexShader::CIVertexShader(const String& s) { source = s; compile(); }
int CIVertexShader::getType() const { return CIShader::Vertex; }

// Sets the defaults but compiles nothing: source has to be filled in and compile() called
// afterwards.
CIGeometryShader::CIGeometryShader() : inputType(0), outputType(4), maxVertices(100) {}
CIGeometryShader::CIGeometryShader(const String& s) : inputType(0), outputType(4), maxVertices(100) {
    source = s;
    compile();
}
int CIGeometryShader::getType() const { return CIShader::Geometry; }

CIShader::CIShader() : pixel(nullptr), vertex(nullptr), geometry(nullptr) {}

void CIShader::combine() {
    if (!object) return;
    // The back-end's previous shader is released before the stages are combined, so combine() can
    // be called again after a stage has changed.
    object->deleteShader();
    object->combine(this);
}

// Failures go to the log and nothing is returned, so a caller that needs the outcome has to ask
// hasError() afterwards.
void CIShader::link() {
    if (!object) return;
    CILog* log = CILog::getDefaultLog();
    object->link(this);
    if (object->hasError()) {
        log->info() << "Shader Errors:" << CILog::endl;
        const CIShaderItem* stages[3] = {pixel, vertex, geometry};
        const char* titles[3] = {"PixelShader: ", "VertexShader: ", "GeometryShader: "};
        // The two arrays run in parallel, so a new stage needs an entry in both and a higher
        // bound. A stage that was not set is null and is passed over.
        for (int i = 0; i < 3; ++i) {
            if (!stages[i]) continue;
            log->error() << titles[i] << CILog::endl;
            log->error() << stages[i]->getError() << CILog::endl;
        }
        log->error() << "  " << object->getError() << CILog::endl;
    }
    // Runs whether or not linking reported errors, so one program can log both blocks.
    if (!object->validate()) {
        log->error() << "Validation Error:" << CILog::endl;
        log->error() << object->getError() << CILog::endl;
    }
}

void CIShader::combineAndLink() {
    combine();
    link();
}

// Goes through CIBase and not through the back-end object. CIMayaSkinCluster::bind() does the same
// and then asks CIBase for the current shader.
void CIShader::bind() { CIBase::bindShader(this); }
void CIShader::unbind() { CIBase::bindShader(nullptr); }

// This and the setters below do nothing when there is no back-end object.
void CIShader::bindUniformi(const String& n, int a) { if (object) object->bindUniformi(n, a); }
void CIShader::bindUniformi(const String& n, int a, int b) { if (object) object->bindUniformi(n, a, b); }
void CIShader::bindUniformi(const String& n, int a, int b, int c) { if (object) object->bindUniformi(n, a, b, c); }
void CIShader::bindUniformi(const String& n, int a, int b, int c, int d) { if (object) object->bindUniformi(n, a, b, c, d); }
void CIShader::bindUniformf(const String& n, float a) { if (object) object->bindUniformf(n, a); }
void CIShader::bindUniformf(const String& n, float a, float b) { if (object) object->bindUniformf(n, a, b); }
void CIShader::bindUniformf(const String& n, float a, float b, float c) { if (object) object->bindUniformf(n, a, b, c); }
void CIShader::bindUniformf(const String& n, float a, float b, float c, float d) { if (object) object->bindUniformf(n, a, b, c, d); }
void CIShader::bindUniformMatrixf(const String& n, CIMatrix4f* m, int count) { if (object) object->bindUniformMatrixf(n, m, count); }
void CIShader::bindAttributeLocation(const String& n, int location) { if (object) object->bindAttributeLocation(n, location); }
int* CIShader::getUniformLocation(const String& n) { return object ? object->getUniformLocation(n) : new int(-1); }
int* CIShader::getAttributeLocation(const String& n) { return object ? object->getAttributeLocation(n) : new int(-1); }

}  // namespace core
