// RecordingRenderer: call log and GL-like reads of the bound arrays.
#include "recordingRenderer.h"

#include <cstring>

#include "engineText.h"

namespace testsupport {

using core::CIVertexbuffer;

// Takes the place of a GL back end: the buffer and shader objects it hands out append their calls
// to the renderer's one list, so tests can check the order across all of them. Buffers also leave
// data behind. updateBuffer() copies the elements, bind() notes the object or client pointer in
// the renderer's bound table, and drawMesh() reads the vertices back through that table, so a
// missing upload or bind shows up in the recorded positions. The objects keep a plain pointer to
// the renderer, which must outlive them. CurrentRecordingRenderer installs such a renderer
// globally for its own lifetime.
const char* bufferKind(int type) {
    static const char* const names[7] = {"positions", "uvs", "normals", "colors",
                                         "indices", "tangents", "attribute"};
    return (type >= 0 && type < 7) ? names[type] : "unknown";
}

// --- vertex buffer objects ---

RecordingVertexbufferObject::RecordingVertexbufferObject(RecordingRenderer* renderer,
                                                         CIVertexbuffer* owner)
    : core::CIVertexbufferObject(owner), renderer(renderer) {}

RecordingVertexbufferObject::~RecordingVertexbufferObject() {}

// A named attribute adds its own name, since the type alone would not tell two of them apart in
// the log.
std::string RecordingVertexbufferObject::label() const {
    std::string s = bufferKind(owner->getType());
    if (owner->getType() == CIVertexbuffer::NamedAttribute) s += " " + utf8(owner->getName());
    return s;
}

// A created buffer starts without data, so a draw has nothing to read from it until updateBuffer()
// runs.
void RecordingVertexbufferObject::createBuffer() {
    renderer->calls.push_back("create " + label());
    uploaded.clear();
    uploadedCount = 0;
}

void RecordingVertexbufferObject::updateBuffer(bool sizeChanged) {
    // Three position elements after a size change are logged as "update positions changed 3".
    const int n = owner->getElementCount();
    renderer->calls.push_back("update " + label() + (sizeChanged ? " changed " : " same ") +
                              std::to_string(n));
    // Client memory is not copied; bind() takes the address of the owner's array instead.
    if (owner->getUpdateMode() == CIVertexbuffer::ClientMemory) return;
    // Like a GL buffer object: the data is copied at upload.
    const size_t bytes = (size_t)n * (size_t)owner->getElementSize();
    uploaded.resize(bytes);
    // With no elements the copy is skipped, as the array pointer may then be null. Otherwise 3
    // elements of 12 bytes copy 36 bytes.
    if (bytes) std::memcpy(uploaded.data(), owner->getElementArray(), bytes);
    uploadedCount = n;
}

// Only logs: the copied bytes and an entry in the bound table stay as they are.
void RecordingVertexbufferObject::deleteBuffer() { renderer->calls.push_back("delete " + label()); }

void RecordingVertexbufferObject::bind(int unit) {
    renderer->calls.push_back("bind " + label() + " " + std::to_string(unit));
    const int t = owner->getType();
    // The bound table has slots 0 to 6. Other types are logged but not tracked.
    if (t < 0 || t > 6) return;
    RecordingRenderer::Binding& b = renderer->bound[t];
    b.object = this;
    // Client memory is read at draw time through this address, so elements changed in place after
    // the bind are seen. For buffer objects client stays null, which sends the draw to the
    // uploaded copy.
    b.client = owner->getUpdateMode() == CIVertexbuffer::ClientMemory ? owner->getElementArray() : nullptr;
}

void RecordingVertexbufferObject::unbind(int unit) {
    renderer->calls.push_back("unbind " + label() + " " + std::to_string(unit));
    const int t = owner->getType();
    if (t < 0 || t > 6) return;
    // Clears the slot only if this object still holds it: after bind A, bind B, unbind A, the slot
    // keeps B.
    if (renderer->bound[t].object == this) renderer->bound[t] = RecordingRenderer::Binding();
}

// --- shader objects ---

core::String RecordingShaderObject::getError() { return text(errorText); }
void RecordingShaderObject::deleteShader() { renderer->calls.push_back("shader delete"); }
void RecordingShaderObject::compile(int type, const core::String& source) {
    renderer->calls.push_back("shader compile " + std::to_string(type) + " " + utf8(source));
}
// Lists the stages present in a fixed order, for example "shader combine pixel vertex".
void RecordingShaderObject::combine(core::CIShader* shader) {
    std::string s = "shader combine";
    if (shader->hasPixelShader()) s += " pixel";
    if (shader->hasVertexShader()) s += " vertex";
    if (shader->hasGeometryShader()) s += " geometry";
    renderer->calls.push_back(s);
}
void RecordingShaderObject::link(core::CIShader*) { renderer->calls.push_back("shader link"); }
// The answer is the flag the test has set, so a failing validation can be played through.
bool RecordingShaderObject::validate() {
    renderer->calls.push_back("shader validate");
    return validates;
}
// Gives location 7 for whatever name is asked, in a newly allocated int that nothing here keeps or
// frees.
int* RecordingShaderObject::getUniformLocation(const core::String& name) {
    renderer->calls.push_back("shader uniform location " + utf8(name));
    return new int(7);
}
// Answers -1, which in GL means that the program has no such active attribute.
int* RecordingShaderObject::getAttributeLocation(const core::String& name) {
    renderer->calls.push_back("shader attribute location " + utf8(name));
    return new int(-1);
}
void RecordingShaderObject::bindAttributeLocation(const core::String& name, int location) {
    renderer->calls.push_back("shader bind attribute " + utf8(name) + " " + std::to_string(location));
}
void RecordingShaderObject::bind() { renderer->calls.push_back("shader bind"); }

// Each number brings its own leading space, so callers append the result directly: 1 and 0.5 give
// " 1 0.5". %g keeps six significant digits, so 1234567 is logged as 1.23457e+06.
static std::string nums(std::initializer_list<double> v) {
    std::string s;
    for (double d : v) {
        char b[32];
        snprintf(b, sizeof b, " %g", d);
        s += b;
    }
    return s;
}
// The casts are needed because int to double counts as narrowing inside braces; the float versions
// below do without them.
void RecordingShaderObject::bindUniformi(const core::String& n, int a) { renderer->calls.push_back("uniformi " + utf8(n) + nums({(double)a})); }
void RecordingShaderObject::bindUniformi(const core::String& n, int a, int b) { renderer->calls.push_back("uniformi " + utf8(n) + nums({(double)a, (double)b})); }
void RecordingShaderObject::bindUniformi(const core::String& n, int a, int b, int c) { renderer->calls.push_back("uniformi " + utf8(n) + nums({(double)a, (double)b, (double)c})); }
void RecordingShaderObject::bindUniformi(const core::String& n, int a, int b, int c, int d) { renderer->calls.push_back("uniformi " + utf8(n) + nums({(double)a, (double)b, (double)c, (double)d})); }
void RecordingShaderObject::bindUniformf(const core::String& n, float a) { renderer->calls.push_back("uniformf " + utf8(n) + nums({a})); }
void RecordingShaderObject::bindUniformf(const core::String& n, float a, float b) { renderer->calls.push_back("uniformf " + utf8(n) + nums({a, b})); }
void RecordingShaderObject::bindUniformf(const core::String& n, float a, float b, float c) { renderer->calls.push_back("uniformf " + utf8(n) + nums({a, b, c})); }
void RecordingShaderObject::bindUniformf(const core::String& n, float a, float b, float c, float d) { renderer->calls.push_back("uniformf " + utf8(n) + nums({a, b, c, d})); }
// Logs the name and the count only; the matrix values are not recorded.
void RecordingShaderObject::bindUniformMatrixf(const core::String& n, core::CIMatrix4f*, int count) {
    renderer->calls.push_back("uniformMatrix " + utf8(n) + " " + std::to_string(count));
}

// --- renderer ---

RecordingRenderer::RecordingRenderer() { setName(core::String("Recording Renderer")); }
RecordingRenderer::~RecordingRenderer() {}

// Keeps the log order. "bind" finds "bind positions 0" but not "unbind positions 0", and an empty
// prefix returns the whole log.
std::vector<std::string> RecordingRenderer::callsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& c : calls)
        if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
}

void RecordingRenderer::renderRegion(core::CIRect r) {
    calls.push_back("renderRegion" + nums({(double)r.left, (double)r.top, (double)r.right, (double)r.bottom}));
}

// Textures and framebuffers get their objects with the OpenGL back end's issue.
core::CITextureObject* RecordingRenderer::getTextureObject(core::CITexture*) { return nullptr; }
core::CIFramebufferObject* RecordingRenderer::getFramebufferObject(core::CIFramebuffer*) { return nullptr; }

// Makes a new object on each call, tied to this renderer's log and bound table.
core::CIVertexbufferObject* RecordingRenderer::getVertexbufferObject(core::CIVertexbuffer* buffer) {
    return new RecordingVertexbufferObject(this, buffer);
}

core::CIShaderObject* RecordingRenderer::getShaderObject() { return new RecordingShaderObject(this); }

// A client pointer wins over the uploaded copy. The result can be null when nothing is bound or
// nothing was uploaded.
const core::CIVertex<float>* RecordingRenderer::positionsData() const {
    const Binding& b = bound[CIVertexbuffer::Positions];
    if (b.client) return (const core::CIVertex<float>*)b.client;
    if (b.object) return (const core::CIVertex<float>*)b.object->uploaded.data();
    return nullptr;
}

// Same choice as positionsData(). The bytes are read as unsigned int, so the index elements must
// have that size.
const unsigned int* RecordingRenderer::indexData() const {
    const Binding& b = bound[CIVertexbuffer::Indices];
    if (b.client) return (const unsigned int*)b.client;
    if (b.object) return (const unsigned int*)b.object->uploaded.data();
    return nullptr;
}

void RecordingRenderer::drawMesh(core::CIMesh* mesh, int start, int count) {
    calls.push_back("drawMesh " + std::to_string(mesh->getPrimitiveMode()) + " " +
                    std::to_string(start) + " " + std::to_string(count));
    Draw d;
    d.mode = mesh->getPrimitiveMode();
    d.start = start;
    d.count = count;
    // Read what a GL draw would read: the bound pointers, not the mesh.
    const core::CIVertex<float>* p = positionsData();
    const unsigned int* idx = mesh->hasIndexArray() ? indexData() : nullptr;
    // With an index array, start and count select indices: for indices 0, 2, 1 with start 1 and
    // count 2, vertices 2 and 1 are recorded. The range is not checked against the arrays. If a
    // needed array is missing, the draw is still recorded, with no positions.
    if (p && (!mesh->hasIndexArray() || idx))
        for (int i = start; i < start + count; ++i) d.positions.push_back(p[idx ? idx[i] : (unsigned)i]);
    draws.push_back(d);
}

void RecordingRenderer::setViewport(int x1, int y1, int x2, int y2) {
    viewport[0] = x1; viewport[1] = y1; viewport[2] = x2; viewport[3] = y2;
    calls.push_back("setViewport" + nums({(double)x1, (double)y1, (double)x2, (double)y2}));
}

// The matrix calls log first and then go on to the base class, so its matrix handling still takes
// place.
void RecordingRenderer::setMatrixMode(MatrixMode mode) {
    calls.push_back("setMatrixMode " + std::to_string((int)mode));
    CIRenderer::setMatrixMode(mode);
}
void RecordingRenderer::resetMatrix() {
    calls.push_back("resetMatrix");
    CIRenderer::resetMatrix();
}
void RecordingRenderer::multMatrix(core::CIMatrix4f m) {
    calls.push_back("multMatrix");
    CIRenderer::multMatrix(m);
}
void RecordingRenderer::loadMatrix(core::CIMatrix4f m) {
    calls.push_back("loadMatrix");
    CIRenderer::loadMatrix(m);
}
// Logs only whether a shader was given, and does not call the base class.
void RecordingRenderer::setShader(core::CIShader* shader) {
    calls.push_back(shader ? "setShader program" : "setShader none");
}

// The old renderer is saved before the global is replaced. Clearing the mesh keeps one bound by
// earlier code from counting as current here.
CurrentRecordingRenderer::CurrentRecordingRenderer() : previous(core::CIBase::currentRenderer) {
    core::CIBase::currentRenderer = &renderer;
    core::CIBase::setCurrentMesh(nullptr);
}

// Runs before the renderer member is destroyed, so the globals let go of it in time. Nested
// objects must end in reverse order, since each puts back the renderer it found.
CurrentRecordingRenderer::~CurrentRecordingRenderer() {
    core::CIBase::setCurrentMesh(nullptr);
    core::CIBase::currentShader = nullptr;
    core::CIBase::currentRenderer = previous;
}

}  // namespace testsupport
