// Loopback peers for the network tests: a TCP server on 127.0.0.1 that a thread
// of the test runs, one scripted session per accepted connection, and a
// listening socket whose accept queue is full, so connects to it stall.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace nettest {

// How long a peer waits for the code under test before it gives up (ms).
constexpr int kPeerPatience = 30000;

inline sockaddr_in loopback(unsigned short port) {
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// A socket listening on 127.0.0.1 at a port the system picks.
inline int listenOnLoopback(int backlog, unsigned short* port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0) {
        ADD_FAILURE() << "cannot listen on 127.0.0.1: " << std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return -1;
    }
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    *port = ntohs(address.sin_port);
    return fd;
}

// A port on 127.0.0.1 where nothing listens: bound for a moment, then released.
inline unsigned short closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

inline bool sendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += (size_t)n;
    }
    return true;
}

// Waits up to kPeerPatience for something to read; false on time-out or error.
inline bool waitReadable(int fd) {
    pollfd watched = {fd, POLLIN, 0};
    return ::poll(&watched, 1, kPeerPatience) > 0;
}

// Reads what the peer sends until it closes the connection (or kPeerPatience
// passes without a byte); `closed` tells which.
inline std::string readUntilClosed(int fd, bool* closed = nullptr) {
    std::string got;
    char buffer[65536];
    if (closed) *closed = false;
    while (waitReadable(fd)) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            if (closed) *closed = true;
            break;
        }
        got.append(buffer, (size_t)n);
    }
    return got;
}

// Reads one HTTP request of the client under test: the header up to its empty
// line and, when it names a Content-Length, that many body bytes and the two
// line feeds after them.
inline std::string readHttpRequest(int fd) {
    std::string got;
    char buffer[4096];
    for (;;) {
        size_t headerEnd = got.find("\n\n");
        if (headerEnd != std::string::npos) {
            size_t need = headerEnd + 2;
            size_t field = got.find("\nContent-Length: ");
            if (field != std::string::npos && field < headerEnd)
                need += std::stoul(got.substr(field + 17)) + 2;
            if (got.size() >= need) return got;
        }
        if (!waitReadable(fd)) return got;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return got;
        got.append(buffer, (size_t)n);
    }
}

// Closes with a reset (RST) instead of an orderly end of stream.
inline void resetClose(int fd) {
    linger hard = {1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd);
}

// Accepts up to `connections` connections on 127.0.0.1, one after the other,
// and runs `session` on each on its own thread. A session that closes the
// descriptor itself sets it to -1; otherwise it is closed after the session.
// Destroying the server stops a pending accept and joins the thread.
class LoopbackServer {
public:
    typedef std::function<void(int& fd)> Session;

    explicit LoopbackServer(Session session, int connections = 1, int backlog = 4)
        : session(std::move(session)) {
        listenFd = listenOnLoopback(backlog, &portNumber);
        if (::pipe(wake) != 0) wake[0] = wake[1] = -1;
        worker = std::thread([this, connections] { run(connections); });
    }

    ~LoopbackServer() {
        if (wake[1] >= 0) {
            char one = 1;
            ssize_t written = ::write(wake[1], &one, 1);
            (void)written;
        }
        if (worker.joinable()) worker.join();
        if (listenFd >= 0) ::close(listenFd);
        if (wake[0] >= 0) ::close(wake[0]);
        if (wake[1] >= 0) ::close(wake[1]);
    }

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    unsigned short port() const { return portNumber; }
    // Connections accepted so far.
    int accepted() const { return acceptedCount.load(); }
    // Waits until every session has run (or the server gave up waiting).
    void join() {
        if (worker.joinable()) worker.join();
    }

private:
    void run(int connections) {
        for (int i = 0; i < connections && listenFd >= 0; ++i) {
            pollfd watched[2] = {{listenFd, POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (::poll(watched, 2, kPeerPatience) <= 0 || watched[1].revents) return;
            int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            acceptedCount++;
            session(fd);
            if (fd >= 0) ::close(fd);
        }
    }

    Session session;
    int listenFd = -1;
    int wake[2] = {-1, -1};
    unsigned short portNumber = 0;
    std::atomic<int> acceptedCount{0};
    std::thread worker;
};

// A listening socket whose one-place accept queue is taken by a connection of
// its own: further connects get no answer until they give up.
class StalledListener {
public:
    StalledListener() {
        listenFd = listenOnLoopback(0, &portNumber);
        filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(portNumber);
        if (::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ADD_FAILURE() << "cannot fill the accept queue: " << std::strerror(errno);
    }
    ~StalledListener() {
        if (filler >= 0) ::close(filler);
        if (listenFd >= 0) ::close(listenFd);
    }
    StalledListener(const StalledListener&) = delete;
    StalledListener& operator=(const StalledListener&) = delete;

    unsigned short port() const { return portNumber; }

private:
    int listenFd = -1;
    int filler = -1;
    unsigned short portNumber = 0;
};

// Open descriptors of this process.
inline int openDescriptors() {
    int count = 0;
    for (int fd = 0; fd < 4096; ++fd)
        if (::fcntl(fd, F_GETFD) >= 0) ++count;
    return count;
}

// Open descriptors once they are back to `count`, or after kPeerPatience: a thread that
// has ended its work may still close what glibc keeps for it (its resolver socket) as it exits.
inline int openDescriptorsSettledAt(int count) {
    for (int waited = 0; waited < kPeerPatience; waited += 10) {
        const int now = openDescriptors();
        if (now == count) return now;
        ::usleep(10000);
    }
    return openDescriptors();
}

}  // namespace nettest
