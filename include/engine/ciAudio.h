// The platform-neutral audio core: sample buffers exchanged between processors
// and outputs, playlists of processors, the source, listener and system
// interfaces an output implements, and the playback thread that decodes ahead.
// A system owns its sources and its playback thread; a playlist item does not
// own its processor.
#pragma once

#include "ciArray.h"
#include "ciPlatform.h"
#include "ciVertex.h"

namespace core {

class CIAudioSystem;

// A block of interleaved little-endian samples and the format a processor filled
// it with. Owns its data block.
class CIAudioBuffer {
public:
    // Largest block setBufferSize allocates (64 MiB); a larger request gives no block.
    static const unsigned int maxSize = 64u << 20;

    CIAudioBuffer();
    ~CIAudioBuffer();
    CIAudioBuffer(const CIAudioBuffer&) = delete;
    CIAudioBuffer& operator=(const CIAudioBuffer&) = delete;

    // A new uninitialised block of `bytes` when the size changes (contents are not
    // kept); equal size keeps the block. Zero, negative or above maxSize: no block.
    void setBufferSize(int bytes);
    // channels x seconds x sampleRate x (bitsPerChannel / 8) bytes.
    void setBufferSize(int seconds, int channels, int bitsPerChannel, int sampleRate);
    // Releases the block; length and size become 0.
    void release();

    unsigned int length;          // valid bytes, set by the processor that filled it
    unsigned char* data;          // the block, null when none
    unsigned int size;            // capacity of data
    unsigned int bitsPerChannel;
    unsigned int channelCount;
    unsigned int sampleRate;
    unsigned int streamPosition;  // byte offset in the processor's output to fill from
};

// A producer of sample data (a decoder, a cache).
class CIAudioProcessor {
public:
    explicit CIAudioProcessor(CIAudioProcessor* source = nullptr) : sourceProcessor(source) {}
    virtual ~CIAudioProcessor() {}

    // The source processor's format; 0 without one.
    virtual unsigned int getSampleRate();
    virtual unsigned int getChannelCount();
    virtual unsigned int getBitsPerChannel();
    // Fills `buffer` from its stream position up to its size; returns the bytes
    // delivered (also in buffer.length). Less than the size: the data has ended.
    virtual unsigned int processBuffer(CIAudioBuffer& buffer) = 0;

    CIAudioProcessor* getSourceProcessor() const { return sourceProcessor; }

protected:
    CIAudioProcessor* sourceProcessor;  // not owned; null unless post-processing another
};

class CIAudioPlaylistItem {
public:
    CIAudioPlaylistItem(CIAudioProcessor* processor = nullptr, int repeatCount = 0)
        : processor(processor), repeatCount(repeatCount) {}

    CIAudioProcessor* getBuffer() const { return processor; }
    void setBuffer(CIAudioProcessor* processor) { this->processor = processor; }
    int getRepeatCount() const { return repeatCount; }
    void setRepeatCount(int count) { repeatCount = count; }

    bool operator==(const CIAudioPlaylistItem& other) const {
        return processor == other.processor && repeatCount == other.repeatCount;
    }

private:
    CIAudioProcessor* processor;  // not owned
    int repeatCount;              // times in a row it is handed out; <= 0: for ever
};

// The order in which a source reads its processors. Not locked: filled before
// the playback thread starts.
class CIAudioPlaylist {
public:
    typedef int PlaylistMode;
    enum { RepeatList = 0, PlayOnce = 1 };

    CIAudioPlaylist() : mode(RepeatList), index(0), counter(0) {}

    void setMode(PlaylistMode mode) { this->mode = mode; }
    PlaylistMode getMode() const { return mode; }

    // Appends; returns the stored item (valid until the list changes).
    CIAudioPlaylistItem* addBuffer(CIAudioProcessor* processor, int repeatCount);
    // Inserts before `index` (clamped to the list); returns the item now there.
    CIAudioPlaylistItem* insertBuffer(int index, CIAudioProcessor* processor, int repeatCount);
    // Removes every item with that processor; the position is not adjusted.
    void removeBuffer(CIAudioProcessor* processor);
    // The processor of item `index`; null when out of range.
    CIAudioProcessor* getBuffer(int index) const;
    int getNumBuffers() const { return items.count(); }

    // The processor to read next: an item with repeat count r is handed out r
    // times in a row, then the next; past the end mode 0 starts over and mode 1
    // gives null until restart().
    CIAudioProcessor* getNextBuffer();
    void restart();

private:
    PlaylistMode mode;
    CIArray<CIAudioPlaylistItem> items;
    int index;    // current item
    int counter;  // times the current item has been handed out
};

class CIAudioSource {
public:
    CIAudioSource() : playlist(nullptr), ownsPlaylist(false) {}
    virtual ~CIAudioSource();

    virtual void setPosition(CIVertex<float> position) = 0;
    virtual CIVertex<float> getPosition() = 0;
    virtual void setVelocity(CIVertex<float> velocity) = 0;
    virtual CIVertex<float> getVelocity() = 0;
    virtual void setVolume(float volume) = 0;
    virtual float getVolume() = 0;
    virtual void setPitch(float pitch) = 0;
    virtual float getPitch() = 0;
    virtual bool play() = 0;
    virtual void stop() = 0;
    virtual void pause() = 0;
    virtual bool isPlaying() = 0;
    virtual double getCurrentTimecode() = 0;  // seconds
    virtual bool update() = 0;                // main thread: hand decoded data to the output
    virtual bool prefetch() = 0;              // playback thread: decode ahead

    // Made on first use (mode 0, empty) and owned by the source.
    CIAudioPlaylist* getPlaylist();
    // Replaces the playlist; the caller keeps ownership of the new one.
    void setPlaylist(CIAudioPlaylist* playlist);

protected:
    CIAudioPlaylist* playlist;
    bool ownsPlaylist;
};

class CIAudioListener {
public:
    virtual ~CIAudioListener() {}
    virtual void setPosition(CIVertex<float> position) = 0;
    virtual CIVertex<float> getPosition() = 0;
    virtual void setVelocity(CIVertex<float> velocity) = 0;
    virtual CIVertex<float> getVelocity() = 0;
    virtual void setOrientation(CIVertex<float> at) = 0;  // the direction faced
    virtual CIVertex<float> getOrientation() = 0;
    virtual void setUpVector(CIVertex<float> up) = 0;
    virtual CIVertex<float> getUpVector() = 0;
    virtual void setVolume(float volume) = 0;
    virtual float getVolume() = 0;
};

// Decodes ahead for every source of its system, then hands the system's update
// to the main thread's call queue and waits (asleep) until it has run. Stopped
// by terminate() at those waits; deleting it stops it and waits for it.
class CIAudioThread : public CIThread {
public:
    // Pause after each hand-off, so a cycle takes about this long.
    static const int cyclePause = 10;

    explicit CIAudioThread(CIAudioSystem* system) : system(system) {}
    ~CIAudioThread() override;

    void execute() override;
    CIAudioSystem* getSystem() const { return system; }

private:
    CIAudioSystem* system;  // not owned
};

class CIAudioSystem {
public:
    CIAudioSystem() : thread(nullptr) {}
    // Stops the playback thread. A concrete system stops it before deleting its sources.
    virtual ~CIAudioSystem();
    CIAudioSystem(const CIAudioSystem&) = delete;
    CIAudioSystem& operator=(const CIAudioSystem&) = delete;

    virtual CIAudioListener* createListener() = 0;  // the caller owns it
    virtual CIAudioSource* createSource() = 0;      // owned by the system
    virtual bool isValid() = 0;
    // Main thread: update() of every source in list order (sender unused).
    virtual void update(CIBase* sender);
    // Playback thread: prefetch() of every source in list order.
    virtual void prefetch();

    int addSource(CIAudioSource* source);  // returns the new index
    void removeSource(CIAudioSource* source);
    CIAudioSource* getSource(int index) const;  // null when out of range
    int getNumSources() const { return sources.count(); }

    // Makes (once) and returns the playback thread; the caller starts it.
    CIAudioThread* createPlaybackThread();
    CIAudioThread* getPlaybackThread() const { return thread; }
    // Stops the playback thread, waits until it has left (a posted update is
    // withdrawn, never run later) and deletes it.
    void stopPlaybackThread();

protected:
    CIAudioThread* thread;            // owned
    CIArray<CIAudioSource*> sources;  // added and removed by the sources themselves
};

}  // namespace core
