// CIMutex for Linux: a non-recursive POSIX mutex with default attributes.
#pragma once

#include "ciMutex.h"

namespace core {

class CIMutex : public CIMutexBase {
public:
    CIMutex();
    ~CIMutex() override;
    CIMutex(const CIMutex&) = delete;
    CIMutex& operator=(const CIMutex&) = delete;

    bool lock() override;
    bool unlock() override;
    bool trylock() override;

private:
    // Storage for the pthread_mutex_t, kept opaque so no POSIX header leaks out.
    alignas(16) unsigned char storage[64];
    bool valid;
};

}  // namespace core
