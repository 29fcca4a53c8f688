// Host-name lookups of CITCPClient against a DNS server that the test runs: a
// lookup that gets no answer ends when its worker is stopped or its time-out
// passes, and the abandoned lookup finishes later without leaking; answers and
// refusals arrive through the lookup thread.
// The resolver only asks the nameservers of /etc/resolv.conf (port 53), so each
// test runs on a thread with a network and mount namespace of its own (root
// only): there a loopback interface, the test's server on 127.0.0.1:53, and a
// resolv.conf bound over /etc/resolv.conf that no other process sees. Threads
// started from that thread inherit all of it.
// ctest-labels: threads
#include <gtest/gtest.h>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ciPlatform.h"
#include "engineText.h"
#include "testSupport.h"
#include "test_net_server.h"

using core::CITCPClient;
using core::String;

namespace {

// A DNS server on 127.0.0.1:53 that holds every query until release(), then
// answers each one: names starting with "missing" do not exist, every other
// name has the address 127.0.0.1.
class DnsServer {
public:
    explicit DnsServer(bool answering) : answering(answering) {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = nettest::loopback(53);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ADD_FAILURE() << "cannot bind 127.0.0.1:53: " << std::strerror(errno);
            return;
        }
        if (::pipe2(wake, O_CLOEXEC) != 0) return;
        worker = std::thread([this] { run(); });
    }
    ~DnsServer() {
        {
            std::lock_guard<std::mutex> hold(lock);
            stopping = true;
        }
        poke();
        if (worker.joinable()) worker.join();
        for (int d : {fd, wake[0], wake[1]})
            if (d >= 0) ::close(d);
    }
    DnsServer(const DnsServer&) = delete;
    DnsServer& operator=(const DnsServer&) = delete;

    // Answers the held queries and every later one.
    void release() {
        {
            std::lock_guard<std::mutex> hold(lock);
            answering = true;
        }
        poke();
    }
    // Waits until a query has arrived; false after kPeerPatience.
    bool waitForQuery() {
        std::unique_lock<std::mutex> hold(lock);
        return arrived.wait_for(hold, std::chrono::milliseconds(nettest::kPeerPatience), [this] { return queries > 0; });
    }
    int received() {
        std::lock_guard<std::mutex> hold(lock);
        return queries;
    }

private:
    struct Query {
        std::string bytes;
        sockaddr_in from;
    };

    void poke() {
        if (wake[1] < 0) return;
        char one = 1;
        ssize_t written = ::write(wake[1], &one, 1);
        (void)written;
    }

    void run() {
        std::vector<Query> held;
        for (;;) {
            pollfd watched[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (::poll(watched, 2, nettest::kPeerPatience) <= 0) return;
            if (watched[1].revents) {
                char drained[16];
                (void)::read(wake[0], drained, sizeof drained);
            }
            if (watched[0].revents) {
                Query query;
                char buffer[512];
                socklen_t size = sizeof query.from;
                ssize_t got = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&query.from), &size);
                if (got > 0) {
                    query.bytes.assign(buffer, (size_t)got);
                    held.push_back(query);
                    std::lock_guard<std::mutex> hold(lock);
                    ++queries;
                    arrived.notify_all();
                }
            }
            std::lock_guard<std::mutex> hold(lock);
            if (stopping) return;
            if (!answering) continue;
            for (const Query& query : held) {
                const std::string answer = reply(query.bytes);
                ::sendto(fd, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&query.from),
                         sizeof query.from);
            }
            held.clear();
        }
    }

    // The answer to one query: its header and question, then for type A the
    // address 127.0.0.1, or "no such name" for the names starting with "missing".
    static std::string reply(const std::string& query) {
        size_t at = 12;
        while (at < query.size() && query[at] != 0) at += 1 + (unsigned char)query[at];
        if (at + 5 > query.size()) return std::string();
        at += 5;  // the root label, type and class
        const bool typeA = query[at - 4] == 0 && query[at - 3] == 1;
        const bool missing = query.compare(12, 8, "\x07missing") == 0;
        std::string out = query.substr(0, at);
        out[2] = (char)0x81;                   // a response to a recursive query
        out[3] = (char)(missing ? 0x83 : 0x80);  // recursion available; no such name
        const char counts[8] = {0, 1, 0, (char)(typeA && !missing ? 1 : 0), 0, 0, 0, 0};
        out.replace(4, 8, counts, 8);
        if (typeA && !missing) out += std::string("\xC0\x0C\x00\x01\x00\x01\x00\x00\x00\x3C\x00\x04\x7F\x00\x00\x01", 16);
        return out;
    }

    int fd = -1;
    int wake[2] = {-1, -1};
    std::mutex lock;  // guards the three below
    std::condition_variable arrived;
    bool answering;
    bool stopping = false;
    int queries = 0;
    std::thread worker;
};

// Moves the calling thread into a network and mount namespace of its own with
// loopback up and `resolvConf` bound over /etc/resolv.conf; "" when done, else
// why it cannot be.
std::string enterPrivateNetwork(const std::string& resolvConf) {
    if (::geteuid() != 0) return "a private network and mount namespace needs root";
    if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) return std::string("unshare: ") + std::strerror(errno);
    // Nothing mounted here may reach the machine's own mount table.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("private mounts: ") + std::strerror(errno);
    const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request;
    std::memset(&request, 0, sizeof request);
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = control >= 0 && ::ioctl(control, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ::ioctl(control, SIOCSIFFLAGS, &request) == 0;
    if (control >= 0) ::close(control);
    if (!up) return std::string("loopback: ") + std::strerror(errno);
    if (::mount(resolvConf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
        return std::string("binding resolv.conf: ") + std::strerror(errno);
    if (testsupport::readFile("/etc/resolv.conf") != testsupport::readFile(resolvConf))
        return "the bound resolv.conf is not what the namespace reads";
    return std::string();
}

// Runs `body` on a thread in a private network (see above) whose resolver asks
// 127.0.0.1 only; skips the test when no such network can be made.
void inPrivateNetwork(const std::function<void()>& body) {
    testsupport::TempDir dir;
    const std::string conf = dir.file("resolv.conf");
    // timeout and attempts at their highest: only release() ends a held lookup.
    ASSERT_TRUE(testsupport::writeFile(conf, "nameserver 127.0.0.1\noptions timeout:30 attempts:5\n"));
    std::string refused;
    std::thread scenario([&] {
        refused = enterPrivateNetwork(conf);
        if (refused.empty()) body();
    });
    scenario.join();
    if (!refused.empty()) GTEST_SKIP() << refused;
}

// Stops at the lookup of its connect, or returns from it.
class LookupWorker : public core::CIThread {
public:
    explicit LookupWorker(const std::string& host) : host(host) {}
    ~LookupWorker() override { terminateAndWait(); }
    void execute() override {
        CITCPClient client;
        connected = client.connectTo(testsupport::text(host), 80, 0);
        returned = true;
    }
    std::string host;
    std::atomic<bool> connected{false};
    std::atomic<bool> returned{false};
};

}  // namespace

// A lookup that gets no answer: a stopped worker unwinds out of it and a timed
// connect fails with one line; neither waits for the resolver. The lookup left
// behind ends once the server answers, and then nothing of it stays open.
TEST(HostLookup, StalledLookupEndsAtAStopOrTheTimeOut) {
    inPrivateNetwork([] {
        for (bool stopWorker : {true, false}) {
            SCOPED_TRACE(stopWorker ? "stopped worker" : "time-out");
            DnsServer dns(false);
            const int before = nettest::openDescriptors();
            if (stopWorker) {
                LookupWorker worker("stall.test");
                ASSERT_EQ(worker.start(), 0);
                ASSERT_TRUE(dns.waitForQuery());  // the lookup is under way
                worker.terminateAndWait();
                EXPECT_FALSE(worker.returned);
                EXPECT_FALSE(worker.connected);
            } else {
                CITCPClient client;
                bool ok = true;
                testsupport::Captured out =
                    testsupport::captureOutput([&] { ok = client.connectTo(String("stall.test"), 80, 200000); });
                EXPECT_FALSE(ok);
                EXPECT_EQ(out.out, "[Network] Host lookup timed out for 'stall.test'\n");
                EXPECT_FALSE(client.isConnected());
            }
            dns.release();  // the abandoned lookup gets its answer now
            EXPECT_TRUE(CITCPClient::waitForLookups(nettest::kPeerPatience));
            EXPECT_GE(dns.received(), 1);
            EXPECT_EQ(nettest::openDescriptorsSettledAt(before), before);
        }
    });
}

// What the server answers is what the client gets: an address it connects to,
// or a failure with its reason.
TEST(HostLookup, AnswersArriveThroughTheLookupThread) {
    inPrivateNetwork([] {
        DnsServer dns(true);
        std::string received;
        nettest::LoopbackServer server([&](int& fd) { received = nettest::readUntilClosed(fd); });
        const struct {
            const char* host;
            bool connects;
            const char* log;
        } cases[] = {
            {"named.test", true, ""},
            {"missing.test", false, "[Network] Host lookup failed for 'missing.test': Name or service not known\n"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.host);
            const int asked = dns.received();
            CITCPClient client;
            bool ok = !c.connects;
            testsupport::Captured out =
                testsupport::captureOutput([&] { ok = client.connectTo(String(c.host), server.port(), 5000000); });
            EXPECT_EQ(ok, c.connects);
            EXPECT_EQ(out.out, c.log);
            EXPECT_GT(dns.received(), asked);  // asked the server, not a hosts file
            if (ok) {
                EXPECT_TRUE(client.writeString(String("hi"), 0));
            }
        }
        server.join();
        EXPECT_EQ(received, "hi");
        EXPECT_TRUE(CITCPClient::waitForLookups(nettest::kPeerPatience));
    });
}
