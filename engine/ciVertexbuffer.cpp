// CIVertexbuffer: upload bookkeeping over the back-end object.
#include "ciVertexbuffer.h"

#include "ciRenderer.h"

namespace core {

// Forwards buffer operations to a back-end object fetched from the current renderer at
// construction, so a renderer must be set by then. Each update compares the element count with the
// last one recorded and tells the back end whether it changed.
CIVertexbuffer::CIVertexbuffer(Type type, UpdateMode mode)
    : type(type), dataType(CIDataTypeNotSet), lastElementCount(-1), components(1),
      updateMode(mode), object(nullptr) {
    object = CIBase::currentRenderer->getVertexbufferObject(this);
}

CIVertexbuffer::CIVertexbuffer(const String& name, CIDataType dataType, int components)
    : type(NamedAttribute), dataType(dataType), lastElementCount(-1), components(components),
      updateMode(StaticDraw), object(nullptr) {
    setName(name);
    object = CIBase::currentRenderer->getVertexbufferObject(this);
}

// The back-end object is owned here: its buffer is released first, then the object itself.
CIVertexbuffer::~CIVertexbuffer() {
    if (object) {
        object->deleteBuffer();
        delete object;
    }
}

void CIVertexbuffer::createBuffer() {
    // Forgets the recorded count, so after an upload of 100 elements a recreated buffer with 100
    // again still reports a change.
    lastElementCount = -1;
    if (object) object->createBuffer();
    updateBuffer();
}

void CIVertexbuffer::updateBuffer() {
    const int n = getElementCount();
    const bool changed = n != lastElementCount;
    if (changed) lastElementCount = n;
    if (object) object->updateBuffer(changed);
}

void CIVertexbuffer::deleteBuffer() {
    if (object) object->deleteBuffer();
}

void CIVertexbuffer::bind(int unit) {
    if (object) object->bind(unit);
}

void CIVertexbuffer::unbind(int unit) {
    if (object) object->unbind(unit);
}

}  // namespace core
