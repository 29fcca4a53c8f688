// CITCPClient and the network client against servers on 127.0.0.1 that the
// tests run: connecting and refusals, whole writes, closed peers, time-outs,
// stoppable waits, and the listener that hands data to the main thread.
// ctest-labels: threads
#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ciApplicationBase.h"
#include "ciPlatform.h"
#include "engineText.h"
#include "testSupport.h"
#include "test_net_server.h"

using core::CITCPClient;
using core::String;
using testsupport::utf8;

namespace {

// Counts the client's events and where they ran.
struct EventLog {
    std::thread::id mainThread = std::this_thread::get_id();
    int connects = 0;
    int disconnects = 0;
    bool allOnMainThread = true;
    std::string received;

    void attach(CITCPClient& client) {
        client.onConnected.add(this, &EventLog::onConnected);
        client.onDisconnected.add(this, &EventLog::onDisconnected);
    }
    void onConnected(core::CINetworkClientEventParameters const&) { note(++connects); }
    void onDisconnected(core::CINetworkClientEventParameters const&) { note(++disconnects); }
    void onRead(core::CINetworkClientReadEventParameters const& read) {
        note(0);
        received.append(read.data, (size_t)read.length);
        if (received == "ping") read.write(String("pong"), 0);
    }
    void note(int) {
        if (std::this_thread::get_id() != mainThread) allOnMainThread = false;
    }
};

// A one-shot signal between the test and a server thread.
struct Signal {
    std::mutex lock;
    std::condition_variable changed;
    bool raised = false;
    void raise() {
        std::lock_guard<std::mutex> hold(lock);
        raised = true;
        changed.notify_all();
    }
    bool wait() {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::milliseconds(nettest::kPeerPatience), [this] { return raised; });
    }
};

std::string longLabelHost() { return std::string(64, 'a') + ".test"; }

}  // namespace

// Connect by address and by name, exchange bytes, see the end of the stream.
TEST(TCPClient, ConnectsExchangesAndSeesThePeerClose) {
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        std::string request;
        nettest::LoopbackServer server([&](int& fd) {
            request = nettest::readHttpRequest(fd);  // up to the empty line
            nettest::sendAll(fd, "world");
        });
        CITCPClient client;
        EventLog events;
        events.attach(client);
        EXPECT_EQ(client.getSocket(), -1);
        ASSERT_TRUE(client.connectTo(String(host), server.port(), 0));
        EXPECT_TRUE(client.isConnected());
        EXPECT_EQ(events.connects, 1);
        EXPECT_EQ(utf8(client.getAddress()), host);
        EXPECT_EQ(client.getPort(), server.port());
        ASSERT_TRUE(client.writeString(String("hello\n\n"), 0));
        std::string answer;
        for (String piece = client.readString(0); !piece.isEmpty(); piece = client.readString(0)) answer += utf8(piece);
        EXPECT_EQ(answer, "world");
        // After the peer closed, a read gives an empty text again.
        EXPECT_TRUE(client.readString(0).isEmpty());
        server.join();
        EXPECT_EQ(request, "hello\n\n");
        EXPECT_TRUE(client.disconnect());
        EXPECT_EQ(client.getSocket(), -1);
        EXPECT_TRUE(client.disconnect());
        EXPECT_EQ(events.disconnects, 1);  // one per closed connection
    }
}

// Every refused attempt says why in one line, opens nothing and raises nothing;
// a lookup that fails never falls back to 0.0.0.0 (this machine).
TEST(TCPClient, RefusedAttemptsLeaveNoSocket) {
    const std::string longHost = longLabelHost();
    const unsigned short closed = nettest::closedPort();
    struct Case {
        std::string host;
        unsigned short port;
        unsigned timeout;
        std::string log;
    } cases[] = {
        {"", 80, 0, "[Network] No address to connect to\n"},
        {"0.0.0.0", closed, 0, "[Network] Refusing to connect to 0.0.0.0 (host '0.0.0.0')\n"},
        {longHost, 80, 0, "[Network] Host lookup failed for '" + longHost + "': Name or service not known\n"},
        {"127.0.0.1\nx", 80, 0, "[Network] Invalid host name: '127.0.0.1\\nx'\n"},
        {"127.0.0.1", closed, 0, ""},          // refused: no line
        {"127.0.0.1", closed, 2000000, ""},    // refused, timed variant
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        const int before = nettest::openDescriptors();
        CITCPClient client;
        EventLog events;
        events.attach(client);
        bool ok = true;
        testsupport::Captured out =
            testsupport::captureOutput([&] { ok = client.connectTo(testsupport::text(c.host), c.port, c.timeout); });
        EXPECT_FALSE(ok);
        EXPECT_EQ(out.out, c.log);
        EXPECT_FALSE(client.isConnected());
        EXPECT_EQ(client.getSocket(), -1);
        EXPECT_EQ(events.connects, 0);
        EXPECT_EQ(nettest::openDescriptors(), before);
    }
    // The default address is 0.0.0.0: connect() without one is refused the same way.
    CITCPClient unset;
    testsupport::Captured out = testsupport::captureOutput([&] { EXPECT_FALSE(unset.connect(0)); });
    EXPECT_EQ(out.out, "[Network] Refusing to connect to 0.0.0.0 (host '0.0.0.0')\n");
}

// A connect that gets no answer ends at its time-out, closes its socket, and
// leaves the client usable; the timed connect hands over a blocking socket.
TEST(TCPClient, TimedConnectEndsAndRestoresBlockingMode) {
    {
        nettest::StalledListener stalled;
        const int before = nettest::openDescriptors();
        CITCPClient client;
        EXPECT_FALSE(client.connectTo(String("127.0.0.1"), stalled.port(), 200000));
        EXPECT_EQ(client.getSocket(), -1);
        EXPECT_EQ(nettest::openDescriptors(), before);
    }
    nettest::LoopbackServer server([](int& fd) { nettest::readUntilClosed(fd); });
    CITCPClient client;
    ASSERT_TRUE(client.connectTo(String("127.0.0.1"), server.port(), 5000000));
    const int flags = fcntl(client.getSocket(), F_GETFL);
    ASSERT_GE(flags, 0);
    EXPECT_EQ(flags & O_NONBLOCK, 0);
}

// Descriptor 0 is a real socket when standard input is closed.
TEST(TCPClient, DescriptorZeroIsAConnection) {
    nettest::LoopbackServer server([](int& fd) { nettest::sendAll(fd, nettest::readUntilClosed(fd)); });
    const int savedInput = ::dup(0);
    ASSERT_GE(savedInput, 0);
    ::close(0);
    {
        CITCPClient client;
        EventLog events;
        events.attach(client);
        const bool ok = client.connectTo(String("127.0.0.1"), server.port(), 0);
        EXPECT_TRUE(ok);
        EXPECT_EQ(client.getSocket(), 0);
        EXPECT_TRUE(client.isConnected());
        EXPECT_TRUE(client.writeString(String("zero"), 0));
        client.disconnect();
        EXPECT_EQ(events.disconnects, 1);
        EXPECT_EQ(::fcntl(0, F_GETFD), -1);  // closed by disconnect
    }
    server.join();
    // Linux's dup2 says EBUSY while another thread is opening a descriptor.
    int restored;
    do restored = ::dup2(savedInput, 0);
    while (restored < 0 && (errno == EBUSY || errno == EINTR));
    ASSERT_EQ(restored, 0) << std::strerror(errno);
    ::close(savedInput);
}

// One write sends every byte, however many sends it takes.
TEST(TCPClient, WriteSendsEveryByte) {
    std::string received;
    nettest::LoopbackServer server([&](int& fd) { received = nettest::readUntilClosed(fd); });
    std::string data(8 << 20, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = (char)(i * 7 + i / 4096);
    CITCPClient client;
    ASSERT_TRUE(client.connectTo(String("127.0.0.1"), server.port(), 0));
    EXPECT_TRUE(client.write(data.data(), (int)data.size(), 0));
    client.disconnect();
    server.join();
    EXPECT_TRUE(received == data) << received.size() << " of " << data.size() << " bytes arrived";
}

// A peer that reset the connection makes writes fail; no SIGPIPE ends the process.
TEST(TCPClient, WriteToAClosedPeerFails) {
    nettest::LoopbackServer server([](int& fd) {
        char first;
        if (nettest::waitReadable(fd)) (void)::recv(fd, &first, 1, 0);  // the client is connected
        nettest::resetClose(fd);
        fd = -1;
    });
    CITCPClient client;
    ASSERT_TRUE(client.connectTo(String("127.0.0.1"), server.port(), 0));
    ASSERT_TRUE(client.write("!", 1, 0));
    server.join();
    EXPECT_TRUE(client.waitForRead(0));  // the reset makes the socket readable
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(client.write("x", 1, 0)) << i;
    char buffer[4];
    EXPECT_LT(client.read(buffer, (int)sizeof buffer, 0), 1);
}

// Time-outs: a write the peer never takes and a read on an idle connection end;
// data that arrives later is still read.
TEST(TCPClient, WaitsEndAtTheirTimeOut) {
    Signal go;
    nettest::LoopbackServer server([&](int& fd) {
        go.wait();  // reads nothing until the test says so
        nettest::sendAll(fd, "late");
        nettest::readUntilClosed(fd);
    });
    CITCPClient client;
    ASSERT_TRUE(client.connectTo(String("127.0.0.1"), server.port(), 0));
    EXPECT_FALSE(client.waitForRead(100));
    char buffer[16];
    EXPECT_EQ(client.read(buffer, (int)sizeof buffer, 1000), 0);
    EXPECT_TRUE(client.waitForWrite(1000));
    const std::string flood(64 << 20, 'f');
    EXPECT_FALSE(client.write(flood.data(), (int)flood.size(), 200000));
    go.raise();
    EXPECT_TRUE(client.waitForRead(0));
    EXPECT_EQ(utf8(client.readString(5000000)), "late");
    client.disconnect();
}

// A socket opened elsewhere is taken over and closed by the client.
TEST(TCPClient, TakesOverAnOpenSocket) {
    unsigned short port = 0;
    const int listener = nettest::listenOnLoopback(1, &port);
    ASSERT_GE(listener, 0);
    CITCPClient peer;
    ASSERT_TRUE(peer.connectTo(String("127.0.0.1"), port, 0));
    const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(accepted, 0);
    {
        CITCPClient wrapped(accepted, String("127.0.0.1"));
        EXPECT_TRUE(wrapped.isConnected());
        EXPECT_EQ(wrapped.getSocket(), accepted);
        EXPECT_TRUE(wrapped.writeString(String("hi"), 0));
        EXPECT_EQ(utf8(peer.readString(5000000)), "hi");
    }
    EXPECT_EQ(::fcntl(accepted, F_GETFD), -1);
    EXPECT_TRUE(peer.readString(5000000).isEmpty());  // end of stream
    ::close(listener);

    // A client that never connected closes nothing when it goes.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    { CITCPClient unused; }
    EXPECT_GE(::fcntl(pipeEnds[0], F_GETFD), 0);
    EXPECT_GE(::fcntl(pipeEnds[1], F_GETFD), 0);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

// A worker blocked in a connect or a read is stopped by terminate(); the stop
// closes its socket.
TEST(TCPClient, StoppedWorkersLeaveTheirWaits) {
    class Worker : public core::CIThread {
    public:
        Worker(unsigned short port, bool readAfterConnect) : port(port), readAfterConnect(readAfterConnect) {}
        ~Worker() override { terminateAndWait(); }
        void execute() override {
            CITCPClient client;
            if (!client.connectTo(String("127.0.0.1"), port, 0)) return;
            connected = true;
            if (readAfterConnect) {
                connectedSignal.raise();
                client.readString(0);  // no limit: only a stop ends it
            }
            returned = true;
        }
        unsigned short port;
        bool readAfterConnect;
        std::atomic<bool> connected{false};
        std::atomic<bool> returned{false};
        Signal connectedSignal;
    };

    {
        nettest::StalledListener stalled;
        const int before = nettest::openDescriptors();
        {
            Worker worker(stalled.port(), false);
            ASSERT_EQ(worker.start(), 0);
            // The worker's connect gets no answer; stop it wherever it is.
            worker.terminateAndWait();
            EXPECT_FALSE(worker.connected);
            EXPECT_FALSE(worker.returned);
        }
        EXPECT_EQ(nettest::openDescriptors(), before);
    }
    bool peerSawClose = false;
    nettest::LoopbackServer server([&](int& fd) { nettest::readUntilClosed(fd, &peerSawClose); });
    Worker worker(server.port(), true);
    ASSERT_EQ(worker.start(), 0);
    ASSERT_TRUE(worker.connectedSignal.wait());
    worker.terminateAndWait();
    EXPECT_TRUE(worker.connected);
    EXPECT_FALSE(worker.returned);
    server.join();
    EXPECT_TRUE(peerSawClose);
}

// The listener hands arrivals to the main thread, where the read event answers
// and the peer's close disconnects; stopping an idle listener ends its wait.
TEST(NetworkClient, ListenerHandsDataToTheMainThread) {
    std::string reply;
    nettest::LoopbackServer server([&](int& fd) {
        nettest::sendAll(fd, "ping");
        char buffer[4];
        size_t got = 0;
        while (got < 4 && nettest::waitReadable(fd)) {
            ssize_t n = ::recv(fd, buffer + got, 4 - got, 0);
            if (n <= 0) break;
            got += (size_t)n;
        }
        reply.assign(buffer, got);
    });
    CITCPClient client;
    EventLog events;
    events.attach(client);
    client.onRead.add(&events, &EventLog::onRead);
    ASSERT_TRUE(client.connectTo(String("127.0.0.1"), server.port(), 0));
    client.startListener();
    EXPECT_TRUE(client.hasListener());
    // The main loop: drain the queue as the window timer would, until the close.
    for (int i = 0; i < 20000 && events.disconnects == 0; ++i) {
        core::CIApplicationBase::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    server.join();
    EXPECT_EQ(events.received, "ping");
    EXPECT_EQ(reply, "pong");
    EXPECT_EQ(events.disconnects, 1);
    EXPECT_TRUE(events.allOnMainThread);
    EXPECT_FALSE(client.isConnected());
    EXPECT_FALSE(client.hasListener());

    // Idle connections: stopListener, disconnect and the destructor each end the wait.
    nettest::LoopbackServer idle([](int& fd) { nettest::readUntilClosed(fd); }, 3);
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        CITCPClient* quiet = new CITCPClient;
        ASSERT_TRUE(quiet->connectTo(String("127.0.0.1"), idle.port(), 0));
        quiet->startListener();
        if (way == 0) {
            quiet->stopListener();
            EXPECT_TRUE(quiet->isConnected());
        } else if (way == 1) {
            quiet->disconnect();
        }
        EXPECT_EQ(way == 2, quiet->hasListener());
        delete quiet;
    }
}
