// CIPostFilter: the pool of full-size framebuffers and its current entry.
#include "ciPostFilter.h"

#include "ciFramebuffer.h"
#include "ciRenderer.h"

namespace core {

// Keeps a pool of equally sized framebuffers for passes that read one image while drawing another.
// One entry is current; drawing and texture binding go to it, and toggleFramebuffer moves on to an
// entry that is not locked or adds one. A lock keeps an image from being chosen until it is
// unlocked. The size and texture base should be set through init before the first framebuffer is
// made.
int CIPostFilter::width = 0;
int CIPostFilter::height = 0;
int CIPostFilter::texBase = 0;
int CIPostFilter::currentFramebufferIndex = -1;
CIArray<CIPostFilter::FramebufferData> CIPostFilter::framebuffers;

void CIPostFilter::init(int w, int h, int base) {
    // Framebuffers already in the pool keep the base they were made with.
    texBase = base;
    setSize(w, h);
}

void CIPostFilter::initFullscreen(int base) {
    init(CIBase::getViewportInfo()->getWidth(), CIBase::getViewportInfo()->getHeight(), base);
}

void CIPostFilter::setSize(int w, int h) {
    if (w == width && h == height) return;
    width = w;
    height = h;
    for (FramebufferData& d : framebuffers) d.framebuffer->setSize(w, h);
}

void CIPostFilter::updateFullscreenSize() {
    setSize(CIBase::getViewportInfo()->getWidth(), CIBase::getViewportInfo()->getHeight());
}

int CIPostFilter::getNextUnlockedFramebufferIndex() {
    const int n = framebuffers.count();
    if (n == 0) return -1;
    // Without a current entry the scan starts as if the last were current, so entry 0 is tried
    // first.
    const int current = currentFramebufferIndex < 0 ? n - 1 : currentFramebufferIndex;
    // The current entry is left out, so its image stays readable while the next is drawn. With 3
    // entries and current 2 the order is 0, 1; with a single current entry the result is -1.
    for (int k = 1; k < n; ++k) {
        const int i = (current + k) % n;
        if (!framebuffers[i].locked) return i;
    }
    // With no current entry yet, the one entry examined last is a candidate too.
    if (currentFramebufferIndex < 0 && !framebuffers[current].locked) return current;
    return -1;
}

CIFramebuffer* CIPostFilter::makeFramebuffer() {
    CIFramebuffer* f = new CIFramebuffer(width, height);
    f->appendColorBuffer(String("image"), 0, texBase);
    f->appendDepthStencilBuffer(texBase + 4);
    f->unbind();
    // Appending does not make it current; toggleFramebuffer does that itself.
    framebuffers.append(FramebufferData{f, false});
    return f;
}

void CIPostFilter::toggleFramebuffer() {
    const int next = getNextUnlockedFramebufferIndex();
    if (next >= 0) {
        currentFramebufferIndex = next;
        return;
    }
    makeFramebuffer();
    currentFramebufferIndex = framebuffers.count() - 1;
}

// Neither selects nor locks the result, so a repeated call can return the same framebuffer.
CIFramebuffer* CIPostFilter::getNextFramebuffer() {
    const int next = getNextUnlockedFramebufferIndex();
    if (next >= 0) return framebuffers[next].framebuffer;
    return makeFramebuffer();
}

CIFramebuffer* CIPostFilter::getFramebuffer() {
    if (currentFramebufferIndex < 0) toggleFramebuffer();
    return framebuffers[currentFramebufferIndex].framebuffer;
}

CIFramebuffer* CIPostFilter::getFramebuffer(int i) {
    return (i >= 0 && i < framebuffers.count()) ? framebuffers[i].framebuffer : nullptr;
}

// The returned index is what unlock expects later.
int CIPostFilter::lockCurrent() {
    if (currentFramebufferIndex < 0) toggleFramebuffer();
    framebuffers[currentFramebufferIndex].locked = true;
    return currentFramebufferIndex;
}

void CIPostFilter::unlock(int i) {
    if (i >= 0 && i < framebuffers.count()) framebuffers[i].locked = false;
}

void CIPostFilter::unlockAll() {
    for (FramebufferData& d : framebuffers) d.locked = false;
}

void CIPostFilter::beginDraw() {
    if (currentFramebufferIndex < 0) toggleFramebuffer();
    // A locked image must not be cleared, so drawing moves to another entry. An unlocked current
    // entry is reused and loses its content.
    if (framebuffers[currentFramebufferIndex].locked) toggleFramebuffer();
    framebuffers[currentFramebufferIndex].framebuffer->beginUpdate();
    CIBase::clearScreen();
}

// Has to come before any toggle, or the update would be ended on a different framebuffer.
void CIPostFilter::endDraw() { getFramebuffer()->endUpdate(); }

void CIPostFilter::bindTexture(const String& name, int unit, bool mipmaps) {
    getFramebuffer()->bindTexture(0, name, unit, mipmaps);
}

void CIPostFilter::bindTexture(bool mipmaps) { bindTexture(String("image"), texBase, mipmaps); }

void CIPostFilter::unbindTexture(int unit) { getFramebuffer()->unbindTexture(0, unit); }

void CIPostFilter::unbindTexture() { unbindTexture(texBase); }

void CIPostFilter::releasePool() {
    for (FramebufferData& d : framebuffers) delete d.framebuffer;
    framebuffers.clear();
    // Size and base survive, so the next use builds a new pool with them. Indices and pointers
    // handed out earlier are no longer valid.
    currentFramebufferIndex = -1;
}

}  // namespace core
