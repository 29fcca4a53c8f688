// Mutual-exclusion lock interface; the platform's CIMutex implements it
// (ciPlatform.h brings it).
#pragma once

namespace core {

class CIMutexBase {
public:
    virtual bool lock() = 0;     // true when locked
    virtual bool unlock() = 0;   // true when released
    virtual bool trylock() = 0;  // false at once when held elsewhere
    virtual ~CIMutexBase() {}
};

}  // namespace core
