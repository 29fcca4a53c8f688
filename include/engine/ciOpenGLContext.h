// CIOpenGLContext: the OpenGL graphic context of a system window. Creating it
// makes the platform window's GL surface and installs the window's input and
// frame callbacks on it; the surface itself belongs to the platform window.
#pragma once

#include "ciGraphicContext.h"

namespace core {

class CIOpenGLContext : public CIGraphicContext {
public:
    explicit CIOpenGLContext(SYSWindow* window);
    ~CIOpenGLContext() override;

    Type getType() override { return OpenGL; }
    // True when the platform window has its GL context.
    bool isValid() override;
    void swapBuffers() override;
    void makeCurrent() override;
    // Swap interval 1 or 0; false when the driver refuses it.
    void setVerticalSynchronisation(bool on) override;
};

}  // namespace core
