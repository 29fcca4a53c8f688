// CIThread on POSIX threads.
#include "sysThreadPOSIX.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <exception>

namespace core {

static_assert(sizeof(pthread_t) <= sizeof(unsigned long), "pthread_t must fit the handle");

namespace {
// Set when the worker deleted its own CIThread object.
thread_local bool currentDeleted = false;

pthread_t toPthread(unsigned long handle) {
    return static_cast<pthread_t>(handle);
}
}  // namespace

CIThread::CIThread()
    : handle(0), joinable(false), joining(false), wakeFd(-1), started(false) {}

CIThread::~CIThread() {
    terminate();
    if (isCurrentThread()) {
        currentDeleted = true;
        setCurrent(nullptr);  // later waits of the body are plain waits
        std::lock_guard<std::mutex> lock(control);
        if (joinable) pthread_detach(toPthread(handle));
        joinable = false;
    } else {
        wait();
    }
    std::lock_guard<std::mutex> lock(control);
    if (wakeFd >= 0) close(wakeFd);
}

void* CIThread::threadFunction(void* object) {
    CIThread* thread = static_cast<CIThread*>(object);
    setCurrent(thread);
    currentDeleted = false;
    // Runs when the worker leaves, however the body ended.
    struct Exit {
        ~Exit() {
            setCurrent(nullptr);
            currentDeleted = false;
        }
    } exit;
    try {
        thread->execute();
        if (!currentDeleted && thread->started.exchange(false)) thread->terminated();
    } catch (const Termination&) {
        // Stopped at a waiting point: the stopping thread raised the event.
    }
    return nullptr;
}

int CIThread::start() {
    if (isCurrentThread() || started) return EBUSY;
    wait();  // a previous run that has ended or been stopped
    std::lock_guard<std::mutex> lock(control);
    if (started || joinable || joining) return EBUSY;
    running = true;
    terminateRequested = false;
    clearStop();
    if (wakeFd >= 0) {
        close(wakeFd);  // written by the previous run's stop
        wakeFd = -1;
    }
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
    if (!started.exchange(false)) return;  // not started, or the run already ended
    if (!isCurrentThread()) {
        requestStop();
        std::lock_guard<std::mutex> lock(control);
        if (wakeFd >= 0) {
            const uint64_t one = 1;
            ssize_t written = ::write(wakeFd, &one, sizeof one);
            (void)written;  // an eventfd counter this small cannot overflow
        }
    }
    terminated();
}

void CIThread::wait() {
    if (isCurrentThread()) return;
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
}

void CIThread::terminateAndWait() {
    terminate();
    wait();
}

bool CIThread::isStarted() const { return started; }

bool CIThread::isCurrentThread() const { return current() == this; }

bool CIThread::currentThreadDeleted() { return currentDeleted; }

int CIThread::stopDescriptor() {
    std::lock_guard<std::mutex> lock(control);
    if (wakeFd < 0) wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return wakeFd;
}

int CIThread::waitForDescriptor(int fd, short events, int milliseconds) {
    // Only CIThread::threadFunction marks workers, so the cast holds.
    CIThread* self = static_cast<CIThread*>(current());
    pollfd watched[2] = {{fd, events, 0}, {-1, POLLIN, 0}};
    nfds_t count = 1;
    if (self) {
        watched[1].fd = self->stopDescriptor();  // made before the flag is read
        if (watched[1].fd >= 0) count = 2;
    }
    for (;;) {
        if (self && self->isStopRequested()) {
            if (std::uncaught_exceptions() == 0) throw Termination();
            errno = ECANCELED;
            return -1;
        }
        int result = poll(watched, count, milliseconds);
        if (result < 0 && errno == EINTR) continue;  // the time-out starts again
        if (result <= 0) return result;
        if (watched[0].revents) return watched[0].revents;
        // Only the stop descriptor woke: the flag check above ends the wait.
    }
}

}  // namespace core
