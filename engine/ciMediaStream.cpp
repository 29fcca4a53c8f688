// The raw audio decoder: stream packets into sample buffers.
#include "ciMediaStream.h"

#include <cstring>

namespace core {

// The initializer clears the member, while open() receives the parameter of the same name. A
// stream that open() rejects therefore leaves the member null and the format getters at 0.
CIRAWAudioDecoder::CIRAWAudioDecoder(CIMediaStream* stream)
    : opened(false), packetOffset(0), position(0), stream(nullptr) {
    open(stream);
}

CIRAWAudioDecoder::~CIRAWAudioDecoder() {}

bool CIRAWAudioDecoder::open(CIMediaStream* stream) {
    CIMutexLocker locker(lock);
    opened = false;
    packet = CIMediaPacket();
    packetOffset = 0;
    position = 0;
    if (stream && stream->getMediaType() == CIMediaStream::MediaTypeAudio) {
        this->stream = stream;
        opened = stream->open();
    }
    return opened;
}

// The stream pointer stays set, so the format getters go on answering from it after a close.
void CIRAWAudioDecoder::close() {
    CIMutexLocker locker(lock);
    if (opened) stream->close();
    opened = false;
    packet = CIMediaPacket();
    packetOffset = 0;
}

bool CIRAWAudioDecoder::isOpen() {
    CIMutexLocker locker(lock);
    return opened;
}

unsigned int CIRAWAudioDecoder::getSampleRate() { return stream ? (unsigned int)stream->getAudioSampleRate() : 0; }
unsigned int CIRAWAudioDecoder::getChannelCount() {
    return stream ? (unsigned int)stream->getAudioChannelCount() : 0;
}
unsigned int CIRAWAudioDecoder::getBitsPerChannel() {
    return stream ? (unsigned int)stream->getAudioBitsPerChannel() : 0;
}

// Runs with the lock already held by processBuffer(). A failed seek leaves the fresh packet in
// place, which the caller takes as the end of data.
void CIRAWAudioDecoder::nextPacket() {
    packetOffset = 0;
    packet = CIMediaPacket();
    if (position > 0x7FFFFFFFu || !stream->seek(int(position))) return;  // no bytes from the wrong place
    packet = stream->getNextPacket();
    if (!packet.data) packet.length = 0;
}

unsigned int CIRAWAudioDecoder::processBuffer(CIAudioBuffer& buffer) {
    // The format fields are filled before any test, so the caller gets them even when no bytes
    // follow.
    buffer.length = 0;
    buffer.channelCount = getChannelCount();
    buffer.bitsPerChannel = getBitsPerChannel();
    buffer.sampleRate = getSampleRate();
    CIMutexLocker locker(lock);
    if (!opened || !buffer.data) return 0;
    // The held packet continues only the request that starts where the last ended.
    if (packet.length > 0 && buffer.streamPosition != position) packet = CIMediaPacket();
    // With 3000-byte packets, a 4096-byte request at 0 copies 3000 and then 1096 bytes. A
    // following request at 4096 resumes at packetOffset 1096 without a seek.
    position = buffer.streamPosition;
    while (buffer.length < buffer.size) {
        if (packet.length == 0) nextPacket();
        if (packetOffset >= packet.length) break;
        unsigned int n = packet.length - packetOffset;
        if (n > buffer.size - buffer.length) n = buffer.size - buffer.length;
        std::memcpy(buffer.data + buffer.length, packet.data + packetOffset, n);
        buffer.length += n;
        position += n;
        packetOffset += n;
        if (packetOffset >= packet.length) {
            // Fetched even when the buffer is already full, so a used-up packet is never carried
            // into the next request.
            nextPacket();
            if (packet.length == 0) break;
        }
    }
    return buffer.length;
}

}  // namespace core
