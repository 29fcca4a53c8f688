// CIBase: the small non-polymorphic base of engine objects (a name and a
// user-data pointer); the renderer adds its process-wide
// render-state statics here.
#pragma once

#include "ciString.h"

namespace core {

class CIBase {
public:
    CIBase();   // user data null, name "unnamed"

    void setName(const String& name);
    String getName() const;

    // Stored only: never dereferenced or freed by the engine (not owned).
    void setUserData(void* data);
    void* getUserData() const;
    bool hasUserData() const;

private:
    void* userData;
    String name;
};

}  // namespace core
