// Axis-aligned box CIBox<T> given by its minimum and maximum corners.
#pragma once

#include "ciVertex.h"

namespace core {

template <class T>
class CIBox {
public:
    CIVertex<T> minimum, maximum;

    CIBox() {}
    CIBox(const CIVertex<T>& minimum, const CIVertex<T>& maximum)
        : minimum(minimum), maximum(maximum) {}

    CIVertex<T> getCenter() const { return minimum + (maximum - minimum) / (T)2; }
};

}  // namespace core
