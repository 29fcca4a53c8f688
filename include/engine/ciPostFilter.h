// CIPostFilter: the process-wide pool of full-size framebuffers (colour layer "image",
// depth-stencil layer) that post filters draw through; pooled framebuffers live on.
#pragma once

#include "ciArray.h"
#include "ciBase.h"
#include "ciString.h"

namespace core {

class CIFramebuffer;

class CIPostFilter : public CIBase {
public:
    struct FramebufferData {
        CIFramebuffer* framebuffer;   // owned by the pool, never freed
        bool locked;
    };

    CIPostFilter() {}
    virtual ~CIPostFilter() {}
    // The filter's own drawing.
    virtual void draw() = 0;

    static void init(int width, int height, int texBase);
    static void initFullscreen(int texBase);
    static int getWidth() { return width; }
    static int getHeight() { return height; }
    static int getTexBase() { return texBase; }
    static void setSize(int w, int h);
    static void updateFullscreenSize();

    // The next index after the current one that is not locked; -1 when none.
    static int getNextUnlockedFramebufferIndex();
    static void toggleFramebuffer();
    static CIFramebuffer* getNextFramebuffer();
    static CIFramebuffer* getFramebuffer();
    // Framebuffer i of the pool, or null outside it.
    static CIFramebuffer* getFramebuffer(int i);
    static int getCurrentIndex() { return currentFramebufferIndex; }
    static int getFramebufferCount() { return framebuffers.count(); }
    static int lockCurrent();
    static void unlock(int i);
    static void unlockAll();
    static void beginDraw();
    static void endDraw();
    static void bindTexture(const String& name, int unit, bool mipmaps);
    static void bindTexture(bool mipmaps);
    static void unbindTexture(int unit);
    static void unbindTexture();

    // Drops the pool (for tests and for a lost context): the framebuffers are freed.
    static void releasePool();

    static int width;
    static int height;
    static int texBase;
    static int currentFramebufferIndex;
    static CIArray<FramebufferData> framebuffers;

private:
    static CIFramebuffer* makeFramebuffer();
};

}  // namespace core
