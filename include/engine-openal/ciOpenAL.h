// The OpenAL output: CIOpenAL is the audio system for one device and context,
// CIOpenALSource streams a playlist through two queued three-second buffers that
// the main thread refills, CIOpenALListener is the listener. Every OpenAL call is
// made on the main thread; the playback thread only decodes (prefetch). Without
// a device the system is not valid and everything made from it stays silent.
#pragma once

#include <atomic>

#include "ciAudio.h"
#include "ciString.h"

namespace core {

class CIOpenAL;

class CIOpenALContext {
public:
    // Creates the context on the system's device (logs when that fails).
    explicit CIOpenALContext(CIOpenAL* system);
    ~CIOpenALContext();  // destroys the context (after releasing it when current)
    CIOpenALContext(const CIOpenALContext&) = delete;
    CIOpenALContext& operator=(const CIOpenALContext&) = delete;

    bool makeCurrent();
    bool process();
    bool suspend();
    void* getID() const { return context; }

private:
    void* context;  // the ALCcontext, null when creation failed
};

class CIOpenALSource : public CIAudioSource {
public:
    static const int bufferSeconds = 3;

    // Generates the OpenAL source and its two buffers and registers with the system.
    explicit CIOpenALSource(CIOpenAL* system);
    ~CIOpenALSource() override;

    void setPosition(CIVertex<float> position) override;
    CIVertex<float> getPosition() override { return position; }
    void setVelocity(CIVertex<float> velocity) override;
    CIVertex<float> getVelocity() override { return velocity; }
    // Sent as the gain, limited to 0 .. the device's gain limit (OpenAL's own
    // maximum gain is raised to that limit); the stored value is the one asked for.
    void setVolume(float volume) override;
    float getVolume() override { return volume; }
    void setPitch(float pitch) override;
    float getPitch() override { return pitch; }
    // From the stopped state the playlist starts at its first entry.
    bool play() override;
    void stop() override;
    void pause() override;
    bool isPlaying() override { return playing; }
    double getCurrentTimecode() override;
    bool update() override;
    bool prefetch() override;
    bool updateBuffer(unsigned int buffer, bool second);

    // The OpenAL format for a buffer; 0 (with a log line) for anything but
    // 1 or 2 channels of 8 or 16 bits.
    static int getFormat(int channels, int bitsPerChannel);

    bool isValid() const { return valid; }
    unsigned int getSourceID() const { return source; }
    unsigned int getBufferID(int index) const { return buffers[index & 1]; }

private:
    void stopLocked();  // the stop, with the mutex held
    void setGain();
    int bufferSlot(unsigned int buffer) const { return buffer == buffers[1] ? 1 : 0; }
    int queuedBuffers() const;
    // Queues a filled buffer, or holds it while buffers of another format are queued.
    bool enqueue(unsigned int buffer);
    // Queues the held buffer once the queue is empty; `queued` set when it did.
    bool queueHeldBuffer(bool& queued);

    unsigned int source;
    unsigned int buffers[2];
    bool valid;                   // the OpenAL objects exist
    CIMutex mutex;                // guards prefetchBuffer, currentProcessor, streamPosition, the playlist
    CIVertex<float> position;
    CIVertex<float> velocity;
    float volume;
    float pitch;
    CIOpenAL* system;             // not owned
    bool playing;
    bool paused;
    int processedCount;           // buffers finished since play
    double processedSeconds;      // their length
    double bufferLength[2];       // seconds handed to each buffer
    int bufferFormat[2];          // and their OpenAL format and rate
    int bufferRate[2];
    int queueFormat;              // format and rate of the buffers queued now
    int queueRate;
    unsigned int heldBuffer;      // filled, waiting for the queue to play out; 0: none
    int sampleRate;
    CIAudioBuffer prefetchBuffer;
    unsigned int streamPosition;  // bytes read so far from the current processor
    CIAudioProcessor* currentProcessor;  // not owned
    CIArray<CIAudioProcessor*> refused;  // of a format OpenAL cannot play; not owned
};

class CIOpenALListener : public CIAudioListener {
public:
    // With `active` false (no context) nothing is sent to OpenAL.
    explicit CIOpenALListener(bool active = true);

    void setPosition(CIVertex<float> position) override;
    CIVertex<float> getPosition() override { return position; }
    void setVelocity(CIVertex<float> velocity) override;
    CIVertex<float> getVelocity() override { return velocity; }
    void setOrientation(CIVertex<float> at) override;
    CIVertex<float> getOrientation() override { return at; }
    void setUpVector(CIVertex<float> up) override;
    CIVertex<float> getUpVector() override { return up; }
    void setVolume(float volume) override;
    float getVolume() override { return volume; }

private:
    void sendOrientation();

    bool active;
    CIVertex<float> position;
    CIVertex<float> velocity;
    CIVertex<float> at;
    CIVertex<float> up;
    float volume;
};

class CIOpenAL : public CIAudioSystem {
public:
    // The default device and its context.
    CIOpenAL();
    // The named device; no context (createContext makes one).
    explicit CIOpenAL(const String& device);
    // Stops the playback thread, deletes the sources (last first), the context
    // and closes the device.
    ~CIOpenAL() override;

    bool openDefaultDevice();
    bool openDevice(const String& name);
    CIOpenALContext* createContext();
    void closeDevice();

    CIAudioListener* createListener() override;
    CIAudioSource* createSource() override;
    bool isValid() override { return device != nullptr; }
    // A device and a current context: sources made now reach OpenAL.
    bool hasContext() const;

    void* getID() const { return device; }
    CIOpenALContext* getContext() const { return context; }
    // The highest gain a source may have (1 unless the device allows more).
    float getGainLimit() const { return gainLimit; }

    static CIArray<String> getDeviceList();
    static String getDefaultDevice();
    // Read OpenAL's error state into lastError.
    static bool isError();
    static bool isOkay();
    static String getError();  // the name of lastError
    static String getErrorName(int code);

    static std::atomic<int> lastError;

private:
    void* device;               // the ALCdevice, null when none is open
    CIOpenALContext* context;   // owned
    float gainLimit;
};

}  // namespace core
