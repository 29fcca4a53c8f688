// Media streams (a source of decoded packets, e.g. a sound file) and the
// decoders that read them; CIRAWAudioDecoder copies an audio stream's packets
// into sample buffers. A decoder does not own its stream.
#pragma once

#include "ciAudio.h"
#include "ciBitmap.h"
#include "ciString.h"

namespace core {

// A run of bytes a stream delivered: valid until its stream's next getNextPacket,
// seek or close. Length 0: no more data.
struct CIMediaPacket {
    unsigned char* data = nullptr;
    unsigned int length = 0;
};

class CIMediaStream {
public:
    enum { MediaTypeAudio = 2 };

    CIMediaStream() : bufferStreamFlag(false) {}
    virtual ~CIMediaStream() {}

    virtual bool open() = 0;
    virtual void close() = 0;
    virtual CIMediaPacket getNextPacket() = 0;
    virtual bool seek(int bytePosition) = 0;
    virtual int getCodec() = 0;
    virtual int getCodecData(unsigned char** data) {
        (void)data;
        return 0;
    }
    virtual int getMediaType() = 0;
    virtual String getInfo() = 0;
    virtual int getVideoWidth() { return 0; }
    virtual int getVideoHeight() { return 0; }
    virtual int getAudioSampleRate() { return 44100; }
    virtual int getAudioChannelCount() { return 2; }
    virtual int getAudioBitsPerChannel() { return 16; }

    void setBufferStream(bool flag) { bufferStreamFlag = flag; }
    bool bufferStream() const { return bufferStreamFlag; }

private:
    bool bufferStreamFlag;
};

class CIMediaDecoder {
public:
    virtual ~CIMediaDecoder() {}
    virtual bool open(CIMediaStream* stream) = 0;
    virtual void close() = 0;
    virtual bool isOpen() = 0;
};

class CIAudioDecoder : public CIAudioProcessor, public CIMediaDecoder {};

class CIVideoDecoder : public CIMediaDecoder {
public:
    virtual CIBitmap* getBitmap() { return &bitmap; }

protected:
    CIBitmap bitmap;  // the current frame
};

// Copies the packets of an audio stream into buffers. Holds one packet: a request
// at the position where the last one ended continues from it; a request at any
// other position drops it and seeks. Requests are serialised by the decoder's own
// lock, so two sources may share one decoder (each gets its own positions).
class CIRAWAudioDecoder : public CIAudioDecoder {
public:
    // Opens the stream (see open).
    explicit CIRAWAudioDecoder(CIMediaStream* stream);
    ~CIRAWAudioDecoder() override;

    // Keeps the stream and opens it when it is an audio stream; true when open.
    bool open(CIMediaStream* stream) override;
    // Closes the stream when open; afterwards nothing is delivered.
    void close() override;
    bool isOpen() override;

    unsigned int getSampleRate() override;
    unsigned int getChannelCount() override;
    unsigned int getBitsPerChannel() override;
    // Nothing (0 bytes) unless open.
    unsigned int processBuffer(CIAudioBuffer& buffer) override;

private:
    void nextPacket();  // seeks to position and reads; empty packet when the seek fails

    CIMutex lock;
    bool opened;
    unsigned int packetOffset;  // bytes of the packet already copied
    unsigned int position;      // output position of the next byte to copy
    CIMediaStream* stream;      // not owned
    CIMediaPacket packet;
};

}  // namespace core
