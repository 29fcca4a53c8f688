// CIThread on POSIX threads.
#include "sysThreadPOSIX.h"

#include <pthread.h>
#include <sched.h>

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
// Set when the worker deleted its own CIThread object.
thread_local bool currentDeleted = false;

pthread_t toPthread(unsigned long handle) {
    return static_cast<pthread_t>(handle);
}

// Keeps the worker from leaving (and so from being joined and freed) while a
// terminator may still be cancelling it. Runs on a normal end and on a cancel.
struct ExitGate {
    explicit ExitGate(std::atomic<int>& cancelling) : cancelling(cancelling) {}
    ~ExitGate() {
        if (!currentDeleted)
            while (cancelling.load() != 0) sched_yield();
        currentThread = nullptr;
        currentDeleted = false;
    }
    std::atomic<int>& cancelling;
};
}  // namespace

CIThread::CIThread()
    : handle(0), joinable(false), joining(false), started(false), cancelling(0) {}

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

// Not noexcept: a cancelled worker is unwound through here.
void* CIThread::threadFunction(void* object) {
    CIThread* thread = static_cast<CIThread*>(object);
    currentThread = thread;
    currentDeleted = false;
    ExitGate gate(thread->cancelling);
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
    if (started || joinable) return EBUSY;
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
    if (currentThread == this) {
        // The worker ends its own run: no cancel, the body returns its own way.
        if (started.exchange(false)) terminated();
        return;
    }
    cancelling.fetch_add(1);
    bool won = started.exchange(false);
    if (won) {
        std::lock_guard<std::mutex> lock(control);  // the handle is set once start returns
        if (joinable || joining) pthread_cancel(toPthread(handle));
    }
    cancelling.fetch_sub(1);
    if (won) terminated();
}

bool CIThread::claimJoin(unsigned long& joinHandle) {
    std::lock_guard<std::mutex> lock(control);
    if (!joinable) return false;
    joinable = false;
    joining = true;
    joinHandle = handle;
    return true;
}

void CIThread::finishJoin(unsigned long joinHandle) {
    pthread_join(toPthread(joinHandle), nullptr);
    joining = false;
}

void CIThread::wait() {
    if (currentThread == this) return;
    // Destructors wait here: a cancel of the waiting thread must not unwind
    // through them. It takes effect at the waiter's next cancellation point.
    int previous = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
    unsigned long joinHandle = 0;
    if (claimJoin(joinHandle)) {
        finishJoin(joinHandle);
    } else {
        // Another thread is joining: wait until it is done.
        while (joining.load()) sched_yield();
    }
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
