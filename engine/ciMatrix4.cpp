// Projection builders of CIMatrix4f and its hand-over to the current renderer.
#include "ciMatrix4.h"

#include "ciBase.h"
#include "ciRenderer.h"

#include <cmath>

namespace core {

// Both calls go through CIBase::currentRenderer without a test, so a renderer must be set first.
void CIMatrix4f::bind() const { CIBase::currentRenderer->multMatrix(*this); }
void CIMatrix4f::load() const { CIBase::currentRenderer->loadMatrix(*this); }

// With top 0 and bottom 600, h is -600, so y = 0 maps to 1 and y = 600 to -1. Equal opposite
// bounds would divide by zero.
CIMatrix4f CIMatrix4f::orthographicMatrix(int left, int top, int right, int bottom, float near,
                                          float far) {
    const float w = (float)(right - left);
    const float h = (float)(top - bottom);
    const float d = far - near;
    return CIMatrix4f(2.0f / w, 0, 0, 0,
                      0, 2.0f / h, 0, 0,
                      0, 0, -2.0f / d, 0,
                      -(float)(right + left) / w, -(float)(top + bottom) / h, -(far + near) / d, 1);
}

// The angle is in degrees and spans the vertical axis: at 90, f is 1 and only x is divided by the
// aspect.
CIMatrix4f CIMatrix4f::perspectiveMatrix(float fov, float aspect, float near, float far) {
    const float f = 1.0f / std::tan(fov * CIMath::MDegToRad / 2.0f);
    return CIMatrix4f(f / aspect, 0, 0, 0,
                      0, f, 0, 0,
                      0, 0, (near + far) / (near - far), -1,
                      0, 0, 2.0f * far * near / (near - far), 0);
}

}  // namespace core
