// APCache: decodes the first seconds of another processor once, on the first
// request, and serves every request from memory afterwards (sound effects).
#pragma once

#include "ciAudio.h"

namespace core {

class APCache : public CIAudioProcessor {
public:
    // Nothing is decoded until the first processBuffer. The processor is not owned.
    APCache(CIAudioProcessor* processor, int seconds);
    ~APCache() override;

    // The first request fills the cache (once, even when two sources ask at
    // the same time); every request copies from memory.
    unsigned int processBuffer(CIAudioBuffer& buffer) override;

    // Bytes held (0 before the first request or when nothing was delivered).
    unsigned int getCachedLength();

private:
    void fill();

    CIMutex lock;       // guards the first fill
    bool filled;        // the fill has run; the cache is not changed afterwards
    CIAudioBuffer cache;
    int seconds;
};

}  // namespace core
