// Mutual-exclusion lock interface (the platform's CIMutex implements it;
// ciPlatform.h brings it) and CIMutexLocker, its scoped lock.
#pragma once

namespace core {

class CIMutexBase {
public:
    virtual bool lock() = 0;     // true when locked
    virtual bool unlock() = 0;   // true when released
    virtual bool trylock() = 0;  // false at once when held elsewhere
    virtual ~CIMutexBase() {}
};

// Holds a mutex from construction to the end of its scope (also when the scope
// is left by an exception). The mutex is not owned.
class CIMutexLocker {
public:
    explicit CIMutexLocker(CIMutexBase& mutex) : mutex(mutex), locked(mutex.lock()) {}
    ~CIMutexLocker() {
        if (locked) mutex.unlock();
    }
    CIMutexLocker(const CIMutexLocker&) = delete;
    CIMutexLocker& operator=(const CIMutexLocker&) = delete;

    bool isLocked() const { return locked; }

private:
    CIMutexBase& mutex;
    bool locked;
};

}  // namespace core
