// CIThread on POSIX threads.
#include "sysThreadPOSIX.h"

#include <pthread.h>

#include <cerrno>

#if defined(__SANITIZE_ADDRESS__) && !defined(__clang__)
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

// AddressSanitizer builds with GCC only. A cancelled worker leaves its body
// through a forced unwind; on the way, GCC's libasan calls sigaltstack to
// unpoison the stacks, and its sigaltstack interceptor checks its own stack_t
// against the stale poison of the frames the cancellation skipped, then aborts
// ("CHECK failed: ... kCurrentStackFrameMagic"). The plain system call, which is
// all glibc's wrapper does, skips that check; the unwind clears the poison itself.
// Still needed with GCC 12 (terminating a sleeping thread aborts without it).
extern "C" int sigaltstack(const stack_t* __restrict ss, stack_t* __restrict oss) noexcept {
    return int(syscall(SYS_sigaltstack, ss, oss));
}
#endif

namespace core {

static_assert(sizeof(pthread_t) <= sizeof(unsigned long), "pthread_t must fit the handle");

namespace {
// The CIThread whose worker is the calling thread (null elsewhere).
thread_local const CIThread* currentThread = nullptr;
// Set when the worker deleted its own CIThread object.
thread_local bool currentDeleted = false;

pthread_t toPthread(unsigned long handle) {
    return static_cast<pthread_t>(handle);
}
}  // namespace

CIThread::CIThread() : handle(0), alive(false), joinable(false), joining(false), started(false) {}

CIThread::~CIThread() {
    terminate();
    if (currentThread == this) {
        currentDeleted = true;
        std::lock_guard<std::mutex> lock(control);
        if (joinable) pthread_detach(toPthread(handle));
        joinable = false;
        return;
    }
    wait();
}

// After this the worker may be joined and its handle freed: terminate() only
// cancels under the lock while alive is set.
void CIThread::leave() {
    std::lock_guard<std::mutex> lock(control);
    alive = false;
}

// Not noexcept: a cancelled worker is unwound through here.
void* CIThread::threadFunction(void* object) {
    CIThread* thread = static_cast<CIThread*>(object);
    currentThread = thread;
    currentDeleted = false;
    // Runs when the worker leaves, on a normal end and on a cancel (unwind).
    struct Exit {
        CIThread* thread;
        ~Exit() {
            if (!currentDeleted) thread->leave();
            currentThread = nullptr;
            currentDeleted = false;
        }
    } exit{thread};
    thread->execute();
    // From here on nothing may be cancelled: the terminated handlers and the
    // thread's exit destructors run whole.
    int previous = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
    if (!currentDeleted && thread->started.exchange(false)) thread->terminated();
    return nullptr;
}

int CIThread::start() {
    if (currentThread == this || started) return EBUSY;
    wait();  // a previous run that has ended or been cancelled
    std::lock_guard<std::mutex> lock(control);
    if (started || joinable || joining) return EBUSY;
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
    // The worker's leave() waits for this lock, so alive is set before it clears it.
    handle = static_cast<unsigned long>(created);
    alive = true;
    joinable = true;
    return 0;
}

void CIThread::terminate() {
    running = false;
    terminateRequested = true;
    if (!started.exchange(false)) return;  // not started, or the run already ended
    if (currentThread != this) {
        // On the worker itself nothing is cancelled: the body returns its own way.
        std::lock_guard<std::mutex> lock(control);
        if (alive) pthread_cancel(toPthread(handle));
    }
    terminated();
}

void CIThread::wait() {
    if (currentThread == this) return;
    // Destructors wait here: a cancel of the waiting thread must not unwind
    // through them. It takes effect at the waiter's next cancellation point.
    int previous = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
    std::unique_lock<std::mutex> lock(control);
    if (joinable) {
        joinable = false;
        joining = true;
        pthread_t joined = toPthread(handle);
        lock.unlock();
        pthread_join(joined, nullptr);
        lock.lock();
        joining = false;
        joinDone.notify_all();
    } else {
        // Another thread is joining: wait until it is done.
        joinDone.wait(lock, [this] { return !joining; });
    }
    lock.unlock();
    pthread_setcancelstate(previous, nullptr);
}

void CIThread::terminateAndWait() {
    terminate();
    wait();
}

bool CIThread::isStarted() const { return started; }

bool CIThread::isCurrentThread() const { return currentThread == this; }

bool CIThread::currentThreadDeleted() { return currentDeleted; }

}  // namespace core
