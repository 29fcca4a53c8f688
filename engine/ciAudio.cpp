// Sample buffers, playlists, the source and system bases and the playback thread.
#include "ciAudio.h"

#include "ciApplicationBase.h"

#include <cstdint>

namespace core {

// ---------------------------------------------------------------- CIAudioBuffer

CIAudioBuffer::CIAudioBuffer()
    : length(0), data(nullptr), size(0), bitsPerChannel(0), channelCount(0), sampleRate(0), streamPosition(0) {}

CIAudioBuffer::~CIAudioBuffer() { release(); }

// Format fields such as the sample rate keep their values. The pointer is cleared, so a repeated
// call does nothing harmful.
void CIAudioBuffer::release() {
    delete[] data;
    data = nullptr;
    size = 0;
    length = 0;
}

void CIAudioBuffer::setBufferSize(int bytes) {
    if (bytes <= 0 || (unsigned int)bytes > maxSize) {
        release();
        return;
    }
    // A request for the current size keeps the buffer together with its old contents and length.
    if ((unsigned int)bytes == size && data) return;
    // Any other size discards the old samples and sets length to 0; the new bytes are not
    // initialised. Releasing first also leaves the object empty should the allocation throw.
    release();
    data = new unsigned char[(size_t)bytes];
    size = (unsigned int)bytes;
}

void CIAudioBuffer::setBufferSize(int seconds, int channels, int bitsPerChannel, int sampleRate) {
    // Fewer than 8 bits would come to zero bytes per sample in the division below.
    if (seconds <= 0 || channels <= 0 || bitsPerChannel < 8 || sampleRate <= 0) {
        release();
        return;
    }
    // Computed in 64 bits because the product can exceed an int. Ten seconds of 16-bit stereo at
    // 44100 Hz is 2 * 10 * 44100 * 2 = 1764000 bytes.
    const uint64_t bytes = uint64_t(channels) * uint64_t(seconds) * uint64_t(sampleRate) * uint64_t(bitsPerChannel / 8);
    // The -1 goes into the branch of the other overload that releases the buffer, so an oversized
    // request ends up empty.
    setBufferSize(bytes > maxSize ? -1 : int(bytes));
}

// ------------------------------------------------------------- CIAudioProcessor

unsigned int CIAudioProcessor::getSampleRate() { return sourceProcessor ? sourceProcessor->getSampleRate() : 0; }
// Format queries pass down the chain of processors until one answers for itself; a processor
// without a source reports 0.
unsigned int CIAudioProcessor::getChannelCount() { return sourceProcessor ? sourceProcessor->getChannelCount() : 0; }
unsigned int CIAudioProcessor::getBitsPerChannel() {
    return sourceProcessor ? sourceProcessor->getBitsPerChannel() : 0;
}

// -------------------------------------------------------------- CIAudioPlaylist

CIAudioPlaylistItem* CIAudioPlaylist::addBuffer(CIAudioProcessor* processor, int repeatCount) {
    items.append(CIAudioPlaylistItem(processor, repeatCount));
    // The pointer leads into the list's own storage, so do not keep it across later insertions or
    // removals.
    return &items[items.count() - 1];
}

CIAudioPlaylistItem* CIAudioPlaylist::insertBuffer(int index, CIAudioProcessor* processor, int repeatCount) {
    // Positions are clamped: -3 inserts at the front, anything past the end appends.
    if (index < 0) index = 0;
    if (index > items.count()) index = items.count();
    items.insert(index, CIAudioPlaylistItem(processor, repeatCount));
    return &items[index];
}

void CIAudioPlaylist::removeBuffer(CIAudioProcessor* processor) {
    // Runs from the back so that removing an entry does not shift those still to be checked. Each
    // entry that uses the processor goes.
    for (int i = items.count() - 1; i >= 0; --i)
        if (items[i].getBuffer() == processor) items.remove(i);
}

CIAudioProcessor* CIAudioPlaylist::getBuffer(int index) const {
    if (index < 0 || index >= items.count()) return nullptr;
    return items[index].getBuffer();
}

CIAudioProcessor* CIAudioPlaylist::getNextBuffer() {
    if (index < 0 || index >= items.count()) return nullptr;
    const int repeats = items[index].getRepeatCount();
    // A repeat count of zero or less never advances, so that item is returned on each call.
    if (repeats > 0) {
        // counter is the number of times the current item has been handed out. With A repeated
        // twice and B once, the calls give A, A, B; the fourth gives null under PlayOnce and A
        // otherwise.
        if (counter >= repeats) {
            ++index;
            if (index >= items.count()) {
                if (mode == PlayOnce) return nullptr;  // stays past the end until restart()
                index = 0;
            }
            counter = 0;
        }
        ++counter;
    }
    return items[index].getBuffer();
}

void CIAudioPlaylist::restart() {
    index = 0;
    counter = 0;
}

// ---------------------------------------------------------------- CIAudioSource

CIAudioSource::~CIAudioSource() {
    if (ownsPlaylist) delete playlist;
}

CIAudioPlaylist* CIAudioSource::getPlaylist() {
    // Creating the list on first use means callers never get null, and ownsPlaylist marks it for
    // deletion by this source.
    if (!playlist) {
        playlist = new CIAudioPlaylist();
        ownsPlaylist = true;
    }
    return playlist;
}

void CIAudioSource::setPlaylist(CIAudioPlaylist* playlist) {
    // Setting the present list again must return early, or an owned list would be deleted and then
    // kept as a dangling pointer.
    if (playlist == this->playlist) return;
    if (ownsPlaylist) delete this->playlist;
    this->playlist = playlist;
    // A list passed in stays the caller's: this source never deletes it, so it has to outlive its
    // use here.
    ownsPlaylist = false;
}

// ---------------------------------------------------------------- CIAudioThread

CIAudioThread::~CIAudioThread() { terminateAndWait(); }

void CIAudioThread::execute() {
    while (!isTerminated()) {
        // prefetch runs on this playback thread, update on the thread that drains the queue.
        // Because the post waits, the two take turns within a cycle.
        system->prefetch();
        // Sleeps until the main thread has run the update; a stop wakes it and
        // withdraws the call. False: the queue went away or refuses hand-offs.
        if (!CIApplicationBase::eventQueue.postAndWait(system, &CIAudioSystem::update, this)) return;
        CIThreadBase::workerSleep(cyclePause);
    }
}

// ---------------------------------------------------------------- CIAudioSystem

CIAudioSystem::~CIAudioSystem() { stopPlaybackThread(); }

// The parameter serves the queue's callback form and is not used.
void CIAudioSystem::update(CIBase*) {
    for (int i = 0; i < sources.count(); ++i) sources[i]->update();
}

void CIAudioSystem::prefetch() {
    for (int i = 0; i < sources.count(); ++i) sources[i]->prefetch();
}

int CIAudioSystem::addSource(CIAudioSource* source) {
    sources.append(source);
    return sources.count() - 1;
}

void CIAudioSystem::removeSource(CIAudioSource* source) { sources.removeItem(source); }

CIAudioSource* CIAudioSystem::getSource(int index) const {
    if (index < 0 || index >= sources.count()) return nullptr;
    return sources[index];
}

CIAudioThread* CIAudioSystem::createPlaybackThread() {
    // Repeated calls return the same thread until stopPlaybackThread clears it.
    if (!thread) thread = new CIAudioThread(this);
    return thread;
}

void CIAudioSystem::stopPlaybackThread() {
    CIAudioThread* stopping = thread;
    // The delete below blocks until execute has returned, and deleting null makes a second call
    // harmless. The destructor calls this first so that the loop has ended before sources is
    // destroyed.
    thread = nullptr;
    delete stopping;  // terminates and joins
}

}  // namespace core
