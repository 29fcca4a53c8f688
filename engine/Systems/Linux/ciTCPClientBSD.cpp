// CITCPClient on BSD sockets: getaddrinfo lookups, non-blocking connects with a
// time-out, poll-based waits through CIThread::waitForDescriptor.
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
#include <cstring>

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

}  // namespace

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

    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    CIStringBuffer<char> host = address.asUTF8();
    int lookup = getaddrinfo(host.get(), nullptr, &hints, &found);
    if (lookup != 0 || !found) {
        CILog::getDefaultLog()->info() << "[Network] Host lookup failed for '" << address
                                       << "': " << gai_strerror(lookup) << CILog::endl;
        if (found) freeaddrinfo(found);
        return false;
    }
    sockaddr_in target;
    std::memcpy(&target, found->ai_addr, sizeof target);
    freeaddrinfo(found);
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
        int ready = CIThread::waitForDescriptor(guard.fd, POLLOUT, pollMilliseconds(timeout));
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
    typedef std::chrono::steady_clock Clock;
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
