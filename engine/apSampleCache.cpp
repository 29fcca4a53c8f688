// The decoded-sample cache.
#include "apSampleCache.h"

#include <cstring>

namespace core {

APCache::APCache(CIAudioProcessor* processor, int seconds)
    : CIAudioProcessor(processor), filled(false), seconds(seconds) {}

APCache::~APCache() {}

void APCache::fill() {
    // With no source the cache stays unfilled, yet processBuffer still marks the fill as done, so
    // there is no second try.
    if (!sourceProcessor) return;
    CIAudioBuffer temporary;
    temporary.setBufferSize(seconds, int(sourceProcessor->getChannelCount()),
                            int(sourceProcessor->getBitsPerChannel()), int(sourceProcessor->getSampleRate()));
    temporary.streamPosition = 0;
    // One call: a sound longer than the cache is cut at its length.
    const unsigned int delivered = temporary.data ? sourceProcessor->processBuffer(temporary) : 0;
    // A source that reports more bytes than the buffer holds, such as -1 turned unsigned, counts
    // as having delivered nothing.
    cache.setBufferSize(int(delivered <= temporary.size ? delivered : 0));
    if (cache.data) std::memcpy(cache.data, temporary.data, cache.size);
    cache.length = cache.size;
    cache.sampleRate = temporary.sampleRate;
    cache.channelCount = temporary.channelCount;
    cache.bitsPerChannel = temporary.bitsPerChannel;
}

unsigned int APCache::processBuffer(CIAudioBuffer& buffer) {
    {
        // The lock covers the test and the fill together, so two threads arriving at once cannot
        // both decode. The copy below runs outside it.
        CIMutexLocker locker(lock);
        if (!filled) {
            fill();
            filled = true;
        }
    }
    buffer.length = 0;
    buffer.sampleRate = cache.data ? cache.sampleRate : getSampleRate();
    buffer.channelCount = cache.data ? cache.channelCount : getChannelCount();
    buffer.bitsPerChannel = cache.data ? cache.bitsPerChannel : getBitsPerChannel();
    if (!buffer.data || cache.length <= buffer.streamPosition) return 0;
    // The test above keeps this from wrapping. With 1000 bytes cached, position 900 and a buffer
    // of 256, n is 100.
    unsigned int n = cache.length - buffer.streamPosition;
    if (n > buffer.size) n = buffer.size;
    std::memcpy(buffer.data, cache.data + buffer.streamPosition, n);
    buffer.length = n;
    return n;
}

unsigned int APCache::getCachedLength() {
    CIMutexLocker locker(lock);
    return cache.length;
}

}  // namespace core
