// CITCPClient: the network client over IPv4 TCP on BSD sockets. Every wait is
// CIThread::waitForDescriptor, so a worker blocked here is stopped by terminate();
// a client that goes out of scope while a stop unwinds closes its socket.
#pragma once

#include <atomic>

#include "ciNetworkClient.h"

namespace core {

class CITCPClient : public CINetworkClient {
public:
    CITCPClient();                                    // not connected
    // Takes over a socket that is already open (closed by this client).
    CITCPClient(int socket, const String& address);
    // Stops the listener, then closes a connected client.
    ~CITCPClient() override;

    // Looks the address up (getaddrinfo, IPv4) and connects, both within the one
    // time-out. A numeric address is converted in place; a name is looked up on a
    // thread of its own, and the wait for it is a waiting point: a stop unwinds
    // the worker and the time-out ends it, the lookup finishing on its own.
    // Fails, with a log line, for an empty address, a failed or timed-out lookup
    // and the unspecified address 0.0.0.0; a refused or timed-out connection
    // fails silently. A failed attempt leaves no socket open.
    bool connect(unsigned timeout) override;
    bool disconnect() override;
    bool isConnected() const override;
    // Sends until every byte is out (a closed peer gives false, never SIGPIPE);
    // the time-out bounds the whole write.
    bool write(const char* data, int length, unsigned timeout) override;
    int read(char* buffer, int length, unsigned timeout) override;
    bool waitForRead(unsigned timeout) override;
    bool waitForWrite(unsigned timeout) override;

    // The descriptor; -1 when not connected.
    int getSocket() const;

    // work 0: readable, 1: writable (other values: 1 at once). 0 when the wait
    // failed or the client is not connected, 1 when nothing was ready within the
    // time-out, 2 when the socket is ready.
    int waitForWork(unsigned timeout, int work);

    // Waits until the lookups whose callers stopped waiting have ended (-1: no
    // limit); true when none is left. Their threads hold the resolver's sockets.
    static bool waitForLookups(int milliseconds);

private:
    std::atomic<int> socketDescriptor;  // owned; -1: not connected
};

}  // namespace core
