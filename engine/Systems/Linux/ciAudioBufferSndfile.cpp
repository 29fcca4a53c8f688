// Sound files through libsndfile.
#include "ciAudioBufferSndfile.h"

#include "apSampleCache.h"
#include "ciLog.h"
#include "ciStream.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace core {

namespace {

// Prefix that logLine() puts before a message, so the log shows which class it came from.
const char* const kPrefix = "CISndfileAudioStream: ";
// open() refuses a file with a higher rate, so sampleRate stays within 1..768000 once a file is
// open.
const int kMaxSampleRate = 768000;

void logLine(const String& text) { CILog::getDefaultLog()->info() << kPrefix << text << CILog::endl; }

SNDFILE* file(void* handle) { return static_cast<SNDFILE*>(handle); }

// libsndfile hands back the user pointer given to sf_open_virtual(), which is the stream itself.
// The callbacks therefore share the stream's memoryPosition, and one memory stream must not be
// read from two places at once.
sf_count_t vioLength(void* user) { return static_cast<CISndfileAudioStream*>(user)->memorySize(); }
sf_count_t vioSeek(sf_count_t offset, int whence, void* user) {
    return static_cast<CISndfileAudioStream*>(user)->memorySeek(offset, whence);
}
sf_count_t vioRead(void* to, sf_count_t count, void* user) {
    return static_cast<CISndfileAudioStream*>(user)->memoryRead(to, count);
}
// A memory source is opened with SFM_READ, so writing reports zero bytes taken.
sf_count_t vioWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t vioTell(void* user) { return static_cast<CISndfileAudioStream*>(user)->memoryTell(); }

}  // namespace

// Nothing is opened here: 44100 Hz and two channels are placeholders until open() succeeds and
// stores the file's own values.
CISndfileAudioStream::CISndfileAudioStream(const String& file)
    : sampleRate(44100), channels(2), fileName(CIFileSystem::parseFilename(file)), handle(nullptr),
      memory(nullptr), memoryLength(0), memoryPosition(0), packetBuffer(new unsigned char[packetBufferSize]),
      packetLength(0) {}

// The bytes are borrowed, not copied, so they must stay valid for as long as the stream reads
// them. Null bytes count as length 0.
CISndfileAudioStream::CISndfileAudioStream(const unsigned char* bytes, unsigned int length)
    : sampleRate(44100), channels(2), fileName("<memory>"), handle(nullptr), memory(bytes),
      memoryLength(bytes ? length : 0), memoryPosition(0), packetBuffer(new unsigned char[packetBufferSize]),
      packetLength(0) {}

CISndfileAudioStream::~CISndfileAudioStream() { close(); }

// A target exactly at the end is allowed, one beyond it is not. With 100 bytes, SEEK_END and -10
// give 90, while SEEK_END and 1 return -1 and leave the position as it was.
long long CISndfileAudioStream::memorySeek(long long offset, int whence) {
    long long base = whence == SEEK_CUR ? memoryPosition : whence == SEEK_END ? (long long)memoryLength : 0;
    const long long target = base + offset;
    if (target < 0 || target > (long long)memoryLength) return -1;
    memoryPosition = target;
    return memoryPosition;
}

long long CISndfileAudioStream::memoryRead(void* to, long long count) {
    if (count <= 0 || memoryPosition >= (long long)memoryLength) return 0;
    // The count is cut to what is left: with 100 bytes, position 90 and a request for 64, ten
    // bytes are copied.
    const long long n = count < (long long)memoryLength - memoryPosition ? count : (long long)memoryLength - memoryPosition;
    std::copy(memory + memoryPosition, memory + memoryPosition + n, static_cast<unsigned char*>(to));
    memoryPosition += n;
    return n;
}

bool CISndfileAudioStream::open() {
    // Opening again starts over, so the earlier handle is closed first or it would leak.
    if (handle) {
        sf_close(file(handle));
        handle = nullptr;
    }
    // close() frees the buffer, so a stream opened again after it needs a new one.
    if (!packetBuffer) packetBuffer = new unsigned char[packetBufferSize];
    packetLength = 0;
    SF_INFO info = SF_INFO();
    SNDFILE* opened = nullptr;
    if (memory) {
        SF_VIRTUAL_IO io = {vioLength, vioSeek, vioRead, vioWrite, vioTell};
        // The position survives an earlier open(), and libsndfile must find the header at the
        // start.
        memoryPosition = 0;
        opened = sf_open_virtual(&io, SFM_READ, &info, this);
    } else {
        std::string native;
        if (CIFileSystem::getNativePath(fileName, native) && !native.empty())
            opened = sf_open(native.c_str(), SFM_READ, &info);
    }
    if (!opened) {
        logLine(String("Cannot open file: ") + fileName);
        return false;
    }
    // The values are checked while they are still local, so a refused file leaves handle null and
    // the old channels and sampleRate in place.
    if (info.channels < 1 || info.samplerate < 1 || info.samplerate > kMaxSampleRate || info.frames < 0) {
        sf_close(opened);
        logLine(String("Failed to read propertys!"));
        return false;
    }
    if (info.channels > 2) {
        sf_close(opened);
        logLine(String("Unsupported Format! Number of channels > 2 (") + String::number(info.channels) + String(")"));
        return false;
    }
    // Float files are scaled to the full 16-bit range instead of clipped to -1..1.
    sf_command(opened, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
    // From here a non-null handle implies one or two channels, which the frame sizes in
    // getNextPacket() and seek() build on.
    handle = opened;
    channels = info.channels;
    sampleRate = info.samplerate;
    return true;
}

void CISndfileAudioStream::close() {
    if (handle) sf_close(file(handle));
    handle = nullptr;
    delete[] packetBuffer;
    packetBuffer = nullptr;
    packetLength = 0;
}

// The packet points into packetBuffer, which the stream owns: the data holds until the next call
// overwrites it or close() frees it. An end of file, a read error and a closed stream all give an
// unfilled packet.
CIMediaPacket CISndfileAudioStream::getNextPacket() {
    CIMediaPacket packet;
    packetLength = 0;
    if (!handle || !packetBuffer || channels < 1) return packet;
    // Samples are 16 bits, so a frame takes 2 bytes in mono and 4 in stereo. Dividing the buffer
    // size by it asks for whole frames, and a remainder of the buffer stays unused.
    const unsigned int bytesPerFrame = (unsigned int)channels * 2;
    const sf_count_t frames = sf_readf_short(file(handle), reinterpret_cast<short*>(packetBuffer),
                                             sf_count_t(packetBufferSize / bytesPerFrame));
    // Zero frames can mean the end or a failure; sf_error() tells them apart, and the log gets a
    // line just for the failure.
    if (frames <= 0) {
        if (sf_error(file(handle)) != SF_ERR_NO_ERROR) logLine(String("Failed to read audio data!"));
        return packet;
    }
    packetLength = (unsigned int)frames * bytesPerFrame;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    // libsndfile delivers shorts in the host's byte order; the swap makes packets little-endian on
    // big-endian machines too.
    for (unsigned int i = 0; i + 1 < packetLength; i += 2) std::swap(packetBuffer[i], packetBuffer[i + 1]);
#endif
    packet.data = packetBuffer;
    packet.length = packetLength;
    return packet;
}

bool CISndfileAudioStream::seek(int bytePosition) {
    if (!handle || channels < 1 || bytePosition < 0) return false;
    // The position counts bytes of 16-bit output, not of the file, and is rounded down to a frame:
    // byte 10 in stereo becomes frame 2, which starts at byte 8.
    const sf_count_t frame = sf_count_t(bytePosition / (channels * 2));
    if (sf_seek(file(handle), frame, SEEK_SET) < 0) {
        logLine(String("Failed to seek audio data!"));
        return false;
    }
    return true;
}

String CISndfileAudioStream::getInfo() {
    return String("Sndfile Audio Source\n") + String("  SampleRate:     ") + String::number(sampleRate) +
           String("\n") + String("  Channels:       ") + String::number(channels) + String("\n") +
           String("  BitsPerChannel: ") + String::number(16);
}

CIAudioProcessor* CISndfileAudioStream::getDecoder(const String& file, bool cached) {
    // Kept reachable for the rest of the process: sources may read them until exit.
    struct Chain {
        CISndfileAudioStream* stream;
        CIRAWAudioDecoder* decoder;
        APCache* cache;
    };
    static std::mutex guard;
    // The list is allocated and not freed, so no static destructor takes it down at exit while a
    // source is still playing.
    static std::vector<Chain>* const chains = new std::vector<Chain>();
    Chain chain;
    chain.stream = new CISndfileAudioStream(file);
    chain.decoder = new CIRAWAudioDecoder(chain.stream);
    chain.cache = cached ? new APCache(chain.decoder, 10) : nullptr;
    // The objects above belong to this call alone until now; the lock is needed just for the
    // shared list.
    std::lock_guard<std::mutex> lock(guard);
    chains->push_back(chain);
    return chain.cache ? static_cast<CIAudioProcessor*>(chain.cache) : chain.decoder;
}

}  // namespace core
