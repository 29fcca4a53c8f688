// CIMutex over pthread_mutex_t.
#include "sysMutexPOSIX.h"

#include <pthread.h>

#include <new>

namespace core {

// Builds the pthread mutex inside the byte storage of CIMutex, whose limits are checked here at
// compile time. If initialisation fails, valid stays false, and lock, unlock and trylock return
// false without touching the storage.
static_assert(sizeof(pthread_mutex_t) <= 64, "mutex storage too small");
static_assert(alignof(pthread_mutex_t) <= 16, "mutex storage misaligned");

static pthread_mutex_t* handle(unsigned char* storage) {
    return std::launder(reinterpret_cast<pthread_mutex_t*>(storage));
}

CIMutex::CIMutex() {
    valid = pthread_mutex_init(new (storage) pthread_mutex_t, nullptr) == 0;
}

CIMutex::~CIMutex() {
    if (valid) pthread_mutex_destroy(handle(storage));
}

bool CIMutex::lock() {
    return valid && pthread_mutex_lock(handle(storage)) == 0;
}

bool CIMutex::unlock() {
    return valid && pthread_mutex_unlock(handle(storage)) == 0;
}

bool CIMutex::trylock() {
    return valid && pthread_mutex_trylock(handle(storage)) == 0;
}

}  // namespace core
