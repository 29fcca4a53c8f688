// CITCPClient on BSD sockets: getaddrinfo lookups on a thread of their own that
// the caller can stop waiting for, non-blocking connects with a time-out,
// poll-based waits through CIThread::waitForDescriptor.
#include "ciTCPClientBSD.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "ciLog.h"
#include "sysThreadPOSIX.h"

namespace core {

namespace {

// Microseconds (0: no limit) as a poll time-out in whole milliseconds (-1: no limit).
int pollMilliseconds(unsigned long long microseconds) {
    if (microseconds == 0) return -1;
    unsigned long long ms = (microseconds + 999) / 1000;
    return ms > 0x7FFFFFFF ? 0x7FFFFFFF : (int)ms;
}

// Closes a descriptor when it goes out of scope, also while a stop unwinds.
struct SocketGuard {
    int fd;
    explicit SocketGuard(int fd) : fd(fd) {}
    ~SocketGuard() {
        if (fd >= 0) ::close(fd);
    }
    int release() {
        int kept = fd;
        fd = -1;
        return kept;
    }
    SocketGuard(const SocketGuard&) = delete;
    SocketGuard& operator=(const SocketGuard&) = delete;
};

// A host name is handed to the resolver as a C string: no NUL, control
// character or blank may hide in it.
bool isPlainHostName(const String& host) {
    for (int i = 0; i < host.getLength(); ++i) {
        unsigned long c = host.charAt(i).value;
        if (c <= 0x20 || c == 0x7F) return false;
    }
    return true;
}

typedef std::chrono::steady_clock Clock;

// One getaddrinfo for an IPv4 stream address; 0 and the first address found, or
// the getaddrinfo status.
int lookUp(const char* host, int flags, sockaddr_in* target) {
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo* found = nullptr;
    int status = getaddrinfo(host, nullptr, &hints, &found);
    if (status == 0 && (!found || found->ai_addrlen < sizeof *target)) status = EAI_FAIL;
    if (status == 0) std::memcpy(target, found->ai_addr, sizeof *target);
    if (found) freeaddrinfo(found);
    return status;
}

// A lookup running on its own thread. The caller and that thread share the
// record; a caller that stops waiting lets go of it, and whichever lets go last
// frees it, so a lookup that ends late writes into live memory.
struct Lookup {
    std::string host;
    std::mutex lock;  // guards the rest
    std::condition_variable done;
    bool finished = false;
    int status = EAI_SYSTEM;
    sockaddr_in address;
};

// The lookup threads still running. Never destroyed: a thread abandoned by its
// caller may end after the static objects are gone.
struct PendingLookups {
    std::mutex lock;
    std::condition_variable changed;
    int count = 0;

    void add(int step) {
        std::lock_guard<std::mutex> hold(lock);
        count += step;
        changed.notify_all();
    }
};

PendingLookups& pendingLookups() {
    static PendingLookups* pending = new PendingLookups;
    return *pending;
}

void runLookup(std::shared_ptr<Lookup> lookup) {
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    int status = lookUp(lookup->host.c_str(), 0, &address);
    {
        std::lock_guard<std::mutex> hold(lookup->lock);
        lookup->status = status;
        lookup->address = address;
        lookup->finished = true;
        lookup->done.notify_all();
    }
    lookup.reset();  // counted as pending until its record may be gone
    pendingLookups().add(-1);
}

enum class Resolved { Found, Failed, TimedOut, Stopped };

// Resolves `host` within `deadline` (no limit when `limited` is false). A
// numeric address is converted here; a name is looked up on a thread of its own
// while the caller waits at a stoppable waiting point, so a stopped worker
// unwinds with Termination and a time-out ends the wait, the lookup finishing
// unseen. `status` is the getaddrinfo status of a failed lookup.
Resolved resolve(const std::string& host, bool limited, Clock::time_point deadline, sockaddr_in* target,
                 int* status) {
    *status = lookUp(host.c_str(), AI_NUMERICHOST, target);
    if (*status == 0) return Resolved::Found;

    std::shared_ptr<Lookup> lookup = std::make_shared<Lookup>();
    lookup->host = host;
    pendingLookups().add(1);
    try {
        std::thread(runLookup, lookup).detach();
    } catch (const std::system_error&) {
        // No thread to be had: look up here, without a way to stop.
        pendingLookups().add(-1);
        *status = lookUp(host.c_str(), 0, target);
        return *status == 0 ? Resolved::Found : Resolved::Failed;
    }

    int milliseconds = -1;
    if (limited) {
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        if (left <= 0) return Resolved::TimedOut;
        left = (left + 999) / 1000;
        milliseconds = left > 0x7FFFFFFF ? 0x7FFFFFFF : (int)left;
    }
    Lookup& record = *lookup;
    if (!CIThreadBase::waitUntil(record.lock, record.done, [&record] { return record.finished; }, milliseconds))
        return limited && Clock::now() >= deadline ? Resolved::TimedOut : Resolved::Stopped;
    std::lock_guard<std::mutex> hold(record.lock);
    *status = record.status;
    if (record.status != 0) return Resolved::Failed;
    *target = record.address;
    return Resolved::Found;
}

}  // namespace

bool CITCPClient::waitForLookups(int milliseconds) {
    PendingLookups& pending = pendingLookups();
    std::unique_lock<std::mutex> hold(pending.lock);
    auto none = [&pending] { return pending.count == 0; };
    if (milliseconds < 0) {
        pending.changed.wait(hold, none);
        return true;
    }
    return pending.changed.wait_for(hold, std::chrono::milliseconds(milliseconds), none);
}

CITCPClient::CITCPClient() : socketDescriptor(-1) {}

CITCPClient::CITCPClient(int socket, const String& address) : socketDescriptor(socket < 0 ? -1 : socket) {
    this->address = address;
}

CITCPClient::~CITCPClient() {
    stopListener();
    disconnect();
}

bool CITCPClient::connect(unsigned timeout) {
    if (isConnected()) disconnect();
    if (address.isEmpty()) {
        CILog::getDefaultLog()->info() << "[Network] No address to connect to" << CILog::endl;
        return false;
    }
    if (!isPlainHostName(address)) {
        CILog::getDefaultLog()->info() << "[Network] Invalid host name: '" << address << "'" << CILog::endl;
        return false;
    }

    // One deadline for the lookup and the connect.
    const Clock::time_point deadline = Clock::now() + std::chrono::microseconds(timeout);
    sockaddr_in target;
    std::memset(&target, 0, sizeof target);
    CIStringBuffer<char> host = address.asUTF8();
    int status = 0;
    switch (resolve(std::string(host.get(), (size_t)host.getLength()), timeout != 0, deadline, &target, &status)) {
    case Resolved::Found:
        break;
    case Resolved::Failed:
        CILog::getDefaultLog()->info() << "[Network] Host lookup failed for '" << address
                                       << "': " << gai_strerror(status) << CILog::endl;
        return false;
    case Resolved::TimedOut:
        CILog::getDefaultLog()->info() << "[Network] Host lookup timed out for '" << address << "'" << CILog::endl;
        return false;
    case Resolved::Stopped:
        return false;  // a stop is unwinding this worker
    }
    target.sin_port = htons(port);
    if (target.sin_addr.s_addr == htonl(INADDR_ANY)) {
        // As a destination it means "this machine": never reached by accident.
        CILog::getDefaultLog()->info() << "[Network] Refusing to connect to 0.0.0.0 (host '" << address << "')"
                                       << CILog::endl;
        return false;
    }

    SocketGuard guard(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (guard.fd < 0) {
        CILog::getDefaultLog()->info() << "[Network] Cannot create a socket: " << std::strerror(errno) << CILog::endl;
        return false;
    }
    int reuse = 1;
    (void)setsockopt(guard.fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);

    // Connect without blocking, so the wait is a stoppable one, then go back to
    // blocking mode.
    int flags = fcntl(guard.fd, F_GETFL, 0);
    if (flags < 0 || fcntl(guard.fd, F_SETFL, flags | O_NONBLOCK) < 0) return false;
    if (::connect(guard.fd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
        if (errno != EINPROGRESS && errno != EINTR) return false;
        unsigned long long left = 0;  // microseconds; 0 waits without limit
        if (timeout != 0) {
            auto remaining = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
            if (remaining <= 0) return false;
            left = (unsigned long long)remaining;
        }
        int ready = CIThread::waitForDescriptor(guard.fd, POLLOUT, pollMilliseconds(left));
        if (ready <= 0) return false;  // failed or timed out
        int pending = 0;
        socklen_t size = sizeof pending;
        if (getsockopt(guard.fd, SOL_SOCKET, SO_ERROR, &pending, &size) != 0 || pending != 0) return false;
    }
    if (fcntl(guard.fd, F_SETFL, flags) < 0) return false;

    socketDescriptor = guard.release();
    connected();
    return true;
}

bool CITCPClient::disconnect() {
    if (!isListenerThread()) stopListener();  // its wait must not outlive the socket
    int fd = socketDescriptor.exchange(-1);
    if (fd >= 0) {
        ::close(fd);
        disconnected();
    }
    return true;
}

bool CITCPClient::isConnected() const { return socketDescriptor.load() >= 0; }

int CITCPClient::getSocket() const { return socketDescriptor.load(); }

int CITCPClient::waitForWork(unsigned timeout, int work) {
    if (work != 0 && work != 1) return 1;
    int fd = socketDescriptor.load();
    if (fd < 0) return 0;
    int ready = CIThread::waitForDescriptor(fd, work == 0 ? POLLIN : POLLOUT, pollMilliseconds(timeout));
    if (ready < 0) return 0;
    return ready == 0 ? 1 : 2;
}

bool CITCPClient::waitForRead(unsigned timeout) { return waitForWork(timeout, 0) == 2; }

bool CITCPClient::waitForWrite(unsigned timeout) { return waitForWork(timeout, 1) == 2; }

int CITCPClient::read(char* buffer, int length, unsigned timeout) {
    int fd = socketDescriptor.load();
    if (fd < 0 || !buffer || length < 0) return -1;
    if (length == 0) return 0;
    for (;;) {
        int ready = waitForWork(timeout, 0);
        if (ready == 0) return -1;
        if (ready == 1) return 0;  // nothing within the time-out
        ssize_t got = ::recv(fd, buffer, (size_t)length, MSG_DONTWAIT);
        if (got >= 0) return (int)got;
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    }
}

bool CITCPClient::write(const char* data, int length, unsigned timeout) {
    int fd = socketDescriptor.load();
    if (fd < 0 || length < 0 || (!data && length > 0)) return false;
    const Clock::time_point deadline = Clock::now() + std::chrono::microseconds(timeout);
    int sent = 0;
    while (sent < length) {
        unsigned long long left = 0;  // microseconds; 0 waits without limit
        if (timeout != 0) {
            auto remaining = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
            if (remaining <= 0) return false;
            left = (unsigned long long)remaining;
        }
        int ready = CIThread::waitForDescriptor(fd, POLLOUT, pollMilliseconds(left));
        if (ready <= 0) return false;
        ssize_t put = ::send(fd, data + sent, (size_t)(length - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (put > 0)
            sent += (int)put;
        else if (put == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
    }
    return true;
}

}  // namespace core
