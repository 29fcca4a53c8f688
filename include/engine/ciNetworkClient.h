// CINetworkClient: the interface of a byte-stream client with connection events
// and an optional listener thread that hands incoming data to the main thread.
// The platform's CITCPClient (ciPlatform.h) implements it over TCP.
#pragma once

#include "ciBase.h"
#include "ciEvent.h"
#include "ciString.h"

namespace core {

class CINetworkClient;

struct CINetworkClientEventParameters {
    CINetworkClient* client = nullptr;  // not owned
};

struct CINetworkClientReadEventParameters {
    CINetworkClient* client = nullptr;  // not owned
    char* data = nullptr;               // the received bytes, valid while the event runs
    int length = 0;

    // Send a reply through the client; true when every byte was sent.
    bool write(const char* bytes, int count, unsigned timeout) const;
    bool write(const String& text, unsigned timeout) const;
};

// Time-outs are in microseconds; 0 waits without limit. Every wait is one of the
// engine's waiting points, so a worker blocked in one is stopped by terminate().
class CINetworkClient : public CIBase {
public:
    class ListenerThread;  // the thread behind startListener()

    CINetworkClient();     // address "0.0.0.0", port 0
    // Stops the listener. A subclass stops it in its own destructor, before its
    // connection goes away.
    virtual ~CINetworkClient();
    CINetworkClient(const CINetworkClient&) = delete;
    CINetworkClient& operator=(const CINetworkClient&) = delete;

    virtual bool connect(unsigned timeout) = 0;
    // Closes the connection (raising the disconnected event when there was one).
    virtual bool disconnect() = 0;
    virtual bool isConnected() const = 0;
    // True when all `length` bytes were sent within the time-out.
    virtual bool write(const char* data, int length, unsigned timeout) = 0;
    // At most `length` bytes: their count, 0 at the end of the stream or when nothing
    // arrived within the time-out, negative on an error.
    virtual int read(char* buffer, int length, unsigned timeout) = 0;
    virtual bool waitForRead(unsigned timeout) = 0;
    virtual bool waitForWrite(unsigned timeout) = 0;

    void setAddress(const String& address);
    String getAddress() const;
    void setPort(unsigned short port);
    unsigned short getPort() const;

    // address = host, port = port, then connect(timeout).
    bool connectTo(const String& host, unsigned short port, unsigned timeout);
    // The text's UTF-8 bytes, without a terminator.
    bool writeString(const String& text, unsigned timeout);
    // One read of at most 1024 bytes, decoded as UTF-8; empty when nothing was read.
    String readString(unsigned timeout);

    // Raise the events on the calling thread.
    void connected();
    void disconnected();
    void didRead(char* data, int length);

    // Starts (after stopping any running one) the thread that waits for incoming
    // data and posts handleReadData to the application's event queue.
    void startListener();
    // Stops the listener and waits until its thread has left. Main thread only.
    void stopListener();
    bool hasListener() const;

    // The listener's terminated event: disconnect().
    void connectionTerminated(CIEventParameters const& parameters);
    // Main thread, posted by the listener: reads what arrived and raises the read
    // event, or disconnects when the peer closed the connection or it failed.
    void handleReadData(CIBase* sender);

    CIEventBase<CINetworkClientEventParameters> onConnected;
    CIEventBase<CINetworkClientEventParameters> onDisconnected;
    CIEventBase<CINetworkClientReadEventParameters> onRead;

protected:
    // True on the listener's own thread (it cannot stop itself from there).
    bool isListenerThread() const;

    String address;
    unsigned short port;
    ListenerThread* listener;  // owned; null when none was started
};

}  // namespace core
