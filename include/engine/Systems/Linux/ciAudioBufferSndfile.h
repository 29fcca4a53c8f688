// CISndfileAudioStream: the Linux media stream for sound files, read through
// libsndfile and delivered as signed 16-bit interleaved little-endian PCM at the
// file's own rate; getDecoder builds the decoder chains the game plays.
#pragma once

#include "ciMediaStream.h"
#include "ciString.h"

namespace core {

class CISndfileAudioStream : public CIMediaStream {
public:
    static const unsigned int packetBufferSize = 0x80000;  // bytes one packet holds at most

    // The name goes through CIFileSystem::parseFilename; the file is opened by open().
    explicit CISndfileAudioStream(const String& file);
    // Reads these bytes as the file (not copied: they must outlive the stream).
    CISndfileAudioStream(const unsigned char* bytes, unsigned int length);
    ~CISndfileAudioStream() override;
    CISndfileAudioStream(const CISndfileAudioStream&) = delete;
    CISndfileAudioStream& operator=(const CISndfileAudioStream&) = delete;

    // Opens (again from the start) and reads the format; false with a log line
    // for a file that is missing, unreadable, or has more than two channels.
    bool open() override;
    // Releases the file and the packet buffer; later reads and seeks deliver nothing.
    void close() override;
    // The next whole frames (up to packetBufferSize bytes); length 0 at the end,
    // on a read error, and when the stream is not open.
    CIMediaPacket getNextPacket() override;
    // Moves to frame bytePosition / bytes per frame; false when not open or the
    // file cannot seek there (the read position is kept).
    bool seek(int bytePosition) override;
    int getCodec() override { return 0x16000; }
    int getMediaType() override { return MediaTypeAudio; }
    String getInfo() override;
    int getAudioSampleRate() override { return sampleRate; }
    int getAudioChannelCount() override { return channels; }
    int getAudioBitsPerChannel() override { return 16; }

    bool isOpen() const { return handle != nullptr; }
    String getFileName() const { return fileName; }

    // A new stream for the file and a raw decoder on it (which opens it); with
    // `cached` a 10-second APCache around the decoder. Returns the outermost.
    // The objects live for the rest of the process.
    static CIAudioProcessor* getDecoder(const String& file, bool cached);

    // libsndfile's virtual I/O over the memory bytes (used only by the .cpp).
    long long memorySize() const { return (long long)memoryLength; }
    long long memorySeek(long long offset, int whence);
    long long memoryRead(void* to, long long count);
    long long memoryTell() const { return memoryPosition; }

private:
    int sampleRate;                  // 44100 until opened, then the file's
    int channels;                    // the file's, 2 until opened
    String fileName;                 // resolved
    void* handle;                    // the SNDFILE, null when not open
    const unsigned char* memory;     // not owned; null for a file
    unsigned int memoryLength;
    long long memoryPosition;
    unsigned char* packetBuffer;     // packetBufferSize bytes; null after close
    unsigned int packetLength;       // bytes of the last read
};

}  // namespace core
