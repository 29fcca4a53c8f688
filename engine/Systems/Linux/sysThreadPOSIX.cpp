// CIThread on POSIX threads.
#include "sysThreadPOSIX.h"

#include <pthread.h>

#include <cerrno>

#if defined(__SANITIZE_ADDRESS__) && !defined(__clang__)
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

// GCC's AddressSanitizer checks the result of its own sigaltstack call while a
// cancelled worker is unwound, and trips over the stale poison of the frames the
// cancellation skipped. The plain system call (all glibc's wrapper does) avoids
// that check; the unwind then clears the stale poison itself.
extern "C" int sigaltstack(const stack_t* __restrict ss, stack_t* __restrict oss) noexcept {
    return int(syscall(SYS_sigaltstack, ss, oss));
}
#endif

namespace core {

static_assert(sizeof(pthread_t) <= sizeof(unsigned long), "pthread_t must fit the handle");

namespace {
// The CIThread whose worker is the calling thread (null elsewhere).
thread_local const CIThread* currentThread = nullptr;

pthread_t toPthread(unsigned long handle) {
    return static_cast<pthread_t>(handle);
}
}  // namespace

CIThread::CIThread() : handle(0), joinable(false), started(false) {}

CIThread::~CIThread() {
    terminate();
    wait();
}

// Not noexcept: a cancelled worker is unwound through here.
void* CIThread::threadFunction(void* object) {
    CIThread* thread = static_cast<CIThread*>(object);
    currentThread = thread;
    thread->execute();
    // From here on nothing may be cancelled: the terminated handlers and the
    // thread's exit destructors run whole.
    int previous = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
    if (thread->started.exchange(false)) thread->terminated();
    currentThread = nullptr;
    return nullptr;
}

int CIThread::start() {
    std::lock_guard<std::mutex> lock(control);
    if (currentThread == this || started) return EBUSY;
    joinLocked();  // a previous run that has ended
    running = true;
    terminateRequested = false;
    started = true;
    pthread_t created;
    int status = pthread_create(&created, nullptr, &CIThread::threadFunction, this);
    if (status != 0) {
        started = false;
        running = false;
        return status;
    }
    handle = static_cast<unsigned long>(created);
    joinable = true;
    return 0;
}

void CIThread::terminate() {
    running = false;
    terminateRequested = true;
    if (!started.exchange(false)) return;
    if (currentThread != this) {
        std::lock_guard<std::mutex> lock(control);
        if (joinable) pthread_cancel(toPthread(handle));
    }
    terminated();
}

void CIThread::joinLocked() {
    if (!joinable) return;
    pthread_join(toPthread(handle), nullptr);
    joinable = false;
}

void CIThread::wait() {
    if (currentThread == this) return;
    std::lock_guard<std::mutex> lock(control);
    joinLocked();
}

void CIThread::terminateAndWait() {
    terminate();
    wait();
}

bool CIThread::isStarted() const { return started; }

bool CIThread::isCurrentThread() const { return currentThread == this; }

}  // namespace core
