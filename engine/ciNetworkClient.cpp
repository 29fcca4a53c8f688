// The network client's shared part: addresses, text reads and writes, events and
// the listener thread.
#include "ciNetworkClient.h"

#include <vector>

#include "ciApplicationBase.h"
#include "ciPlatform.h"

namespace core {

// Waits for incoming data without a time-out (a stop wakes it) and hands each
// arrival to the main thread, until the client is closed or the queue goes away.
class CINetworkClient::ListenerThread : public CIThread {
public:
    explicit ListenerThread(CINetworkClient* client) : client(client) {}
    // The body reads `client`: it must have left before the object goes.
    ~ListenerThread() override { terminateAndWait(); }

    void execute() override {
        while (client->isConnected()) {
            // Readable, closed by the peer or failed: handleReadData finds out which.
            client->waitForRead(0);
            if (!CIApplicationBase::eventQueue.postAndWait(client, &CINetworkClient::handleReadData,
                                                           static_cast<CIBase*>(this)))
                return;
        }
    }

private:
    CINetworkClient* client;  // not owned
};

bool CINetworkClientReadEventParameters::write(const char* bytes, int count, unsigned timeout) const {
    return client && client->write(bytes, count, timeout);
}

bool CINetworkClientReadEventParameters::write(const String& text, unsigned timeout) const {
    return client && client->writeString(text, timeout);
}

CINetworkClient::CINetworkClient() : address("0.0.0.0"), port(0), listener(nullptr) {}

CINetworkClient::~CINetworkClient() { stopListener(); }

void CINetworkClient::setAddress(const String& address) { this->address = address; }

String CINetworkClient::getAddress() const { return address; }

void CINetworkClient::setPort(unsigned short port) { this->port = port; }

unsigned short CINetworkClient::getPort() const { return port; }

bool CINetworkClient::connectTo(const String& host, unsigned short port, unsigned timeout) {
    address = host;
    this->port = port;
    return connect(timeout);
}

bool CINetworkClient::writeString(const String& text, unsigned timeout) {
    CIStringBuffer<char> bytes = text.asUTF8();
    return write(bytes.get(), bytes.getLength(), timeout);
}

String CINetworkClient::readString(unsigned timeout) {
    char buffer[1024];
    int count = read(buffer, (int)sizeof buffer, timeout);
    if (count < 1) return String();
    return String(buffer, count, String::UTF8);
}

void CINetworkClient::connected() {
    CINetworkClientEventParameters parameters;
    parameters.client = this;
    onConnected(parameters);
}

void CINetworkClient::disconnected() {
    CINetworkClientEventParameters parameters;
    parameters.client = this;
    onDisconnected(parameters);
}

void CINetworkClient::didRead(char* data, int length) {
    CINetworkClientReadEventParameters parameters;
    parameters.client = this;
    parameters.data = data;
    parameters.length = length;
    onRead(parameters);
}

void CINetworkClient::startListener() {
    stopListener();
    listener = new ListenerThread(this);
    listener->onTerminated.add(this, &CINetworkClient::connectionTerminated);
    listener->start();
}

void CINetworkClient::stopListener() {
    if (!listener) return;
    ListenerThread* stopping = listener;
    listener = nullptr;
    stopping->onTerminated.clear();
    delete stopping;  // terminates it and waits until its thread has left
}

bool CINetworkClient::hasListener() const { return listener != nullptr; }

bool CINetworkClient::isListenerThread() const { return listener && listener->isCurrentThread(); }

void CINetworkClient::connectionTerminated(CIEventParameters const&) { disconnect(); }

void CINetworkClient::handleReadData(CIBase*) {
    std::vector<char> buffer(32768);
    int count = read(buffer.data(), (int)buffer.size(), 1000);
    if (count >= 1)
        didRead(buffer.data(), count);
    else
        disconnect();
}

}  // namespace core
