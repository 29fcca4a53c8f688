// OpenAL output: device, context, streaming sources and the listener.
#include "ciOpenAL.h"

#include "ciLog.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstdint>
#include <string>

namespace core {

// Reading an OpenAL error also clears it, so isError() keeps the code here for getError() to name
// afterwards. It is shared by all sources and listeners, and atomic because decoding may run on
// another thread.
std::atomic<int> CIOpenAL::lastError{AL_NO_ERROR};

namespace {

void logLine(const String& text) { CILog::getDefaultLog()->info() << "[OpenAL] " << text << CILog::endl; }

// Logs the text with the name of a pending OpenAL error; true when there was one.
bool failed(const char* text) {
    // The check consumes the pending error, so a later call reports only what went wrong after
    // this one.
    if (!CIOpenAL::isError()) return false;
    logLine(String(text) + String(" (") + CIOpenAL::getError() + String(")"));
    return true;
}

// Drops a pending error without recording it in lastError, so that the next check blames only the
// calls made after this point.
void clearError() { alGetError(); }

ALCdevice* alcDevice(void* device) { return static_cast<ALCdevice*>(device); }
ALCcontext* alcContext(void* context) { return static_cast<ALCcontext*>(context); }

}  // namespace

// ------------------------------------------------------------------- CIOpenAL

CIOpenAL::CIOpenAL() : device(nullptr), context(nullptr), gainLimit(1.0f) {
    // A context needs an open device, so nothing more is tried when opening fails; hasContext()
    // then stays false.
    if (openDefaultDevice()) createContext();
}

// Opens the device only. Sources and listeners made before createContext() has succeeded are
// inactive.
CIOpenAL::CIOpenAL(const String& name) : device(nullptr), context(nullptr), gainLimit(1.0f) { openDevice(name); }

CIOpenAL::~CIOpenAL() {
    stopPlaybackThread();  // before the sources it decodes for go
    // Works from the end and reads the count afresh each time, since deleting a source changes the
    // list. Sources must go before closeDevice(), because their destructors still call OpenAL.
    while (sources.count() > 0) {
        CIAudioSource* last = sources[sources.count() - 1];
        delete last;                  // removes itself
        sources.removeItem(last);     // in case a source of another kind did not
    }
    closeDevice();
}

bool CIOpenAL::openDefaultDevice() {
    if (device) return true;
    device = alcOpenDevice(nullptr);
    if (!device) logLine(String("Failed to open default device!"));
    return device != nullptr;
}

bool CIOpenAL::openDevice(const String& name) {
    // An open device is kept whatever name is given; closeDevice() has to come first to switch.
    if (device) return true;
    const CIStringBuffer<char> utf8 = name.asUTF8();
    // Copying with the explicit length gives a terminated string for the C call; a missing buffer
    // becomes an empty name.
    const std::string text = utf8.get() ? std::string(utf8.get(), (size_t)utf8.getLength()) : std::string();
    device = alcOpenDevice(text.c_str());
    if (!device) logLine(String("Failed to open device: ") + name);
    return device != nullptr;
}

// Creates the context once and returns the same one afterwards. The object is returned even when
// OpenAL refused the context, so use hasContext() to tell whether it works.
CIOpenALContext* CIOpenAL::createContext() {
    if (!device) return nullptr;
    if (context) return context;
    context = new CIOpenALContext(this);
    // The context must be current before the extension and limit queries below, because al
    // functions act on the current context.
    if (context->getID() && context->makeCurrent()) {
        context->process();
        gainLimit = 1.0f;
        // Without this extension the limit stays at 1. With it, a reported limit of 4 would let a
        // volume of 2 through unclamped.
        if (alIsExtensionPresent("AL_SOFT_gain_clamp_ex")) {
            const ALfloat limit = alGetFloat(AL_GAIN_LIMIT_SOFT);
            if (limit > 1.0f) gainLimit = limit;
        }
        // An error left by the probing would otherwise be blamed on the next checked call.
        clearError();
    }
    return context;
}

void CIOpenAL::closeDevice() {
    // The context goes first, as OpenAL refuses to close a device that still has contexts.
    // Clearing both pointers makes a second call harmless and lets a device be opened again.
    delete context;
    context = nullptr;
    if (device) alcCloseDevice(alcDevice(device));
    device = nullptr;
}

bool CIOpenAL::hasContext() const { return device && context && context->getID(); }

// The listener is told whether a context exists at this moment, so create the context first.
CIAudioListener* CIOpenAL::createListener() { return new CIOpenALListener(hasContext()); }

// The source adds itself to the system's list and takes itself off when deleted. Any still listed
// are deleted by the CIOpenAL destructor.
CIAudioSource* CIOpenAL::createSource() { return new CIOpenALSource(this); }

CIArray<String> CIOpenAL::getDeviceList() {
    CIArray<String> list;
    const ALCchar* names = alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
    if (!names) return list;
    // The names lie one after another, each ended by a zero, with an empty name closing the list:
    // "A\0BC\0\0" gives A and BC. The step of size + 1 skips the name and its zero.
    while (*names) {
        const std::string name(names);
        list.append(String(name.c_str()));
        names += name.size() + 1;
    }
    return list;
}

String CIOpenAL::getDefaultDevice() {
    const ALCchar* name = alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER);
    return name ? String(name) : String("");
}

bool CIOpenAL::isError() {
    // Fetching the error resets it, so a second call straight after a failure returns false and
    // overwrites the recorded code.
    lastError = alGetError();
    return lastError != AL_NO_ERROR;
}

bool CIOpenAL::isOkay() { return !isError(); }

// Names the code recorded by the latest isError() call, not an error still pending in OpenAL.
String CIOpenAL::getError() { return getErrorName(lastError); }

String CIOpenAL::getErrorName(int code) {
    switch (code) {
        case AL_NO_ERROR: return String("AL_NO_ERROR");
        case AL_INVALID_NAME: return String("AL_INVALID_NAME");
        case AL_INVALID_ENUM: return String("AL_INVALID_ENUM");
        case AL_INVALID_VALUE: return String("AL_INVALID_VALUE");
        case AL_INVALID_OPERATION: return String("AL_INVALID_OPERATION");
        case AL_OUT_OF_MEMORY: return String("AL_OUT_OF_MEMORY");
        default: return String("Unknown error");
    }
}

// ------------------------------------------------------------ CIOpenALContext

CIOpenALContext::CIOpenALContext(CIOpenAL* system) : context(nullptr) {
    // Only creates the context; makeCurrent() must follow before al calls can use it. A null
    // system or a system without a device ends in the logged failure.
    if (system && system->getID()) context = alcCreateContext(alcDevice(system->getID()), nullptr);
    if (!context) logLine(String("Failed to create context!"));
}

CIOpenALContext::~CIOpenALContext() {
    if (!context) return;
    // A current context cannot be destroyed, so it is released first; another context that is
    // current is left alone.
    if (alcGetCurrentContext() == alcContext(context)) alcMakeContextCurrent(nullptr);
    alcDestroyContext(alcContext(context));
}

bool CIOpenALContext::makeCurrent() {
    if (context && alcMakeContextCurrent(alcContext(context))) return true;
    logLine(String("Failed to make context current!"));
    return false;
}

bool CIOpenALContext::process() {
    if (context) {
        alcProcessContext(alcContext(context));
        // alcProcessContext returns no result, so success is read from the error state of the
        // device that owns the context.
        ALCdevice* device = alcGetContextsDevice(alcContext(context));
        if (device && alcGetError(device) == ALC_NO_ERROR) return true;
    }
    logLine(String("Failed to process context!"));
    return false;
}

bool CIOpenALContext::suspend() {
    if (context) {
        alcSuspendContext(alcContext(context));
        ALCdevice* device = alcGetContextsDevice(alcContext(context));
        if (device && alcGetError(device) == ALC_NO_ERROR) return true;
    }
    logLine(String("Failed to suspend context!"));
    return false;
}

// ------------------------------------------------------------- CIOpenALSource

CIOpenALSource::CIOpenALSource(CIOpenAL* system)
    : source(0), buffers{0, 0}, valid(false), volume(1.0f), pitch(1.0f), system(system), playing(false),
      paused(false), processedCount(0), processedSeconds(0), bufferLength{0, 0}, bufferFormat{0, 0}, bufferRate{0, 0},
      queueFormat(0), queueRate(0), heldBuffer(0), sampleRate(44100),
      streamPosition(0), currentProcessor(nullptr) {
    // Without a working context the source stays invalid: setters still store their values, while
    // play() and prefetch() return false.
    if (system && system->hasContext()) {
        clearError();
        alGenSources(1, &source);
        if (failed("Failed to create OpenAL Source")) {
            source = 0;
        } else {
            alGenBuffers(2, buffers);
            if (failed("Failed to create OpenAL Buffers")) {
                // The source is useless without its buffers, so it is released and the names are
                // zeroed, leaving nothing for the destructor to free.
                alDeleteSources(1, &source);
                source = 0;
                buffers[0] = buffers[1] = 0;
            } else {
                valid = true;
                const ALfloat zero[3] = {0, 0, 0};
                alSourcefv(source, AL_POSITION, zero);
                alSourcefv(source, AL_VELOCITY, zero);
                alSourcef(source, AL_PITCH, 1.0f);
                // OpenAL caps a source at a maximum gain of 1 by default, so without this line a
                // larger gain would have no effect even where the device allows it.
                alSourcef(source, AL_MAX_GAIN, system->getGainLimit());
                alSourcef(source, AL_GAIN, 1.0f);
                failed("Failed to set Buffer settings!");
            }
        }
    } else {
        logLine(String("Failed to create OpenAL Source"));
    }
    // Invalid sources are registered too, so the system deletes them as well.
    if (system) system->addSource(this);
}

CIOpenALSource::~CIOpenALSource() {
    if (valid) {
        // The order matters: a playing source does not accept a buffer change, and a buffer still
        // attached to a source cannot be deleted.
        alSourceStop(source);
        alSourcei(source, AL_BUFFER, 0);
        alDeleteSources(1, &source);
        alDeleteBuffers(2, buffers);
        clearError();
    }
    if (system) system->removeSource(this);
}

namespace {
// Returns 0 for an unsupported layout and logs nothing, which lets prefetch() test a processor
// quietly.
int formatOf(int channels, int bitsPerChannel) {
    if (channels == 1 && bitsPerChannel == 8) return AL_FORMAT_MONO8;
    if (channels == 1 && bitsPerChannel == 16) return AL_FORMAT_MONO16;
    if (channels == 2 && bitsPerChannel == 8) return AL_FORMAT_STEREO8;
    if (channels == 2 && bitsPerChannel == 16) return AL_FORMAT_STEREO16;
    return 0;
}
}  // namespace

int CIOpenALSource::getFormat(int channels, int bitsPerChannel) {
    const int format = formatOf(channels, bitsPerChannel);
    if (format) return format;
    logLine(String("Invalid Audio Format! Channels: ") + String::number(channels) + String(" BitsPerChannel: ") +
            String::number(bitsPerChannel) + String(" (") + CIOpenAL::getError() + String(")"));
    return 0;
}

void CIOpenALSource::setPosition(CIVertex<float> position) {
    // The value is kept even when the source is invalid and nothing is sent to OpenAL.
    this->position = position;
    if (!valid) return;
    alSource3f(source, AL_POSITION, position.x, position.y, position.z);
    failed("Failed to set source position!");
}

void CIOpenALSource::setVelocity(CIVertex<float> velocity) {
    this->velocity = velocity;
    if (!valid) return;
    alSource3f(source, AL_VELOCITY, velocity.x, velocity.y, velocity.z);
    failed("Failed to set source velocity!");
}

void CIOpenALSource::setGain() {
    if (!valid) return;
    // Only the value sent is clamped; the volume field keeps what was asked. With a limit of 1, a
    // volume of 3 is sent as 1 and one of -2 as 0.
    float gain = volume;
    if (!(gain >= 0.0f)) gain = 0.0f;  // also NaN
    const float limit = system->getGainLimit();
    if (gain > limit) gain = limit;
    alSourcef(source, AL_GAIN, gain);
    failed("Failed to set source volume!");
}

void CIOpenALSource::setVolume(float volume) {
    if (volume == this->volume) return;
    this->volume = volume;
    setGain();
}

void CIOpenALSource::setPitch(float pitch) {
    if (pitch == this->pitch) return;
    this->pitch = pitch;
    if (!valid) return;
    alSourcef(source, AL_PITCH, pitch);
    failed("Failed to set source pitch!");
}

// Decodes at most one block ahead into prefetchBuffer, moving on through the playlist when a
// processor ends or gives nothing. True means a block is waiting for updateBuffer(); false means
// the playlist had none.
bool CIOpenALSource::prefetch() {
    if (!valid) return false;
    // The lock guards prefetchBuffer, streamPosition and currentProcessor, which play() and stop()
    // reset while another thread may be decoding.
    CIMutexLocker locker(mutex);
    if (prefetchBuffer.length > 0) return true;  // not yet handed to OpenAL
    // Processors that delivered nothing from their start during this call: meeting
    // one again means a whole pass over the playlist has delivered nothing.
    CIArray<CIAudioProcessor*> silent;
    for (;;) {
        if (!currentProcessor) {
            currentProcessor = getPlaylist()->getNextBuffer();
            streamPosition = 0;
            if (!currentProcessor) return false;
            // If A and B both deliver nothing, A is met again after B and the search ends. Without
            // this check a repeating playlist of silent entries would loop forever.
            for (CIAudioProcessor* p : silent)
                if (p == currentProcessor) {
                    currentProcessor = nullptr;
                    return false;
                }
        }
        const int channels = int(currentProcessor->getChannelCount());
        const int bits = int(currentProcessor->getBitsPerChannel());
        const int rate = int(currentProcessor->getSampleRate());
        unsigned int delivered = 0;
        // An unsupported layout leaves delivered at 0, so the processor is skipped like one that
        // has ended.
        bool supported = formatOf(channels, bits) != 0;
        if (!supported) {
            // Refused with one log line per processor, not on every decoding cycle.
            bool known = false;
            for (CIAudioProcessor* p : refused) known = known || p == currentProcessor;
            if (!known) {
                refused.append(currentProcessor);
                getFormat(channels, bits);
            }
        }
        if (supported && rate > 0) {
            sampleRate = rate;
            prefetchBuffer.setBufferSize(bufferSeconds, channels, bits, rate);
            prefetchBuffer.streamPosition = streamPosition;
            if (prefetchBuffer.data) delivered = currentProcessor->processBuffer(prefetchBuffer);
            // The buffer must hold what the processor announced.
            if (delivered > prefetchBuffer.size || int(prefetchBuffer.channelCount) != channels ||
                int(prefetchBuffer.bitsPerChannel) != bits || int(prefetchBuffer.sampleRate) != rate)
                delivered = 0;
        }
        if (delivered == 0) {
            prefetchBuffer.length = 0;
            // A processor that ends exactly on a block boundary also returns 0, but its position
            // is above 0. It did deliver sound, so it does not count as silent.
            if (streamPosition == 0) silent.append(currentProcessor);
            currentProcessor = nullptr;
            continue;
        }
        // Advances by the amount delivered, so the next block of the same processor carries on
        // where this one stopped.
        streamPosition += delivered;
        prefetchBuffer.length = delivered;
        if (delivered < prefetchBuffer.size) currentProcessor = nullptr;  // it has ended
        return true;
    }
}

// Moves the prefetched block into the given OpenAL buffer, decoding one first if none is waiting.
// False means no data or an OpenAL error. second marks the optional second buffer at the start of
// play(), where missing data is no reason to stop.
bool CIOpenALSource::updateBuffer(unsigned int buffer, bool second) {
    if (!valid) return false;
    // The result is not needed: the length is tested again under the lock, as another thread may
    // change the block in between.
    prefetch();
    bool handed = false;
    bool dataFailed = false;
    {
        CIMutexLocker locker(mutex);
        if (prefetchBuffer.length > 0) {
            const unsigned int frame = prefetchBuffer.channelCount * (prefetchBuffer.bitsPerChannel / 8);
            // Cuts the block to whole frames, since OpenAL rejects a partial one. For 16-bit
            // stereo a frame is 2 * 2 = 4 bytes, so 1026 bytes become 1024.
            const unsigned int length = prefetchBuffer.length - prefetchBuffer.length % frame;
            clearError();
            alBufferData(buffer, getFormat(int(prefetchBuffer.channelCount), int(prefetchBuffer.bitsPerChannel)),
                         prefetchBuffer.data, ALsizei(length), ALsizei(prefetchBuffer.sampleRate));
            if (CIOpenAL::isError()) {
                dataFailed = true;
                logLine(String("Failed to update buffer data! Prefetched buffer: 0x") +
                        String::number((unsigned long long)(uintptr_t)prefetchBuffer.data, 0, String::HEXADECIMAL) +
                        String(" size: ") + String::number(prefetchBuffer.length) + String(" numChannels: ") +
                        String::number(prefetchBuffer.channelCount) + String(" sampleRate: ") +
                        String::number(prefetchBuffer.sampleRate) + String(" bitsPerChannel: ") +
                        String::number(prefetchBuffer.bitsPerChannel) + String(" (") + CIOpenAL::getError() +
                        String(")"));
            }
            const int slot = bufferSlot(buffer);
            // Playing time in seconds: 176400 bytes of 16-bit stereo at 44100 Hz give 176400 / (4
            // * 44100) = 1. update() adds it to the timecode once the buffer has played.
            bufferLength[slot] = double(length) / (double(frame) * prefetchBuffer.sampleRate);
            bufferFormat[slot] = getFormat(int(prefetchBuffer.channelCount), int(prefetchBuffer.bitsPerChannel));
            bufferRate[slot] = int(prefetchBuffer.sampleRate);
            // The block counts as consumed even when OpenAL refused it, so the same data is not
            // offered again.
            prefetchBuffer.length = 0;  // handed over
            handed = true;
        }
    }
    if (!handed) {
        if (second) return false;
        // While another buffer is still queued it may play to its end; the source is stopped only
        // once nothing is left.
        if (queuedBuffers() == 0) stop();  // the playlist has run out
        return false;
    }
    if (failed("Failed to update Buffers!")) return false;
    return !dataFailed;
}

bool CIOpenALSource::play() {
    if (!valid) return false;
    if (playing) return true;
    // Resuming keeps the queue and the decoding position; a start from the stopped state below
    // rewinds the playlist.
    if (paused) {
        clearError();
        alSourcePlay(source);
        playing = CIOpenAL::isOkay();
        if (!playing) logLine(String("Failed to play source! (") + CIOpenAL::getError() + String(")"));
        // After a failed resume the source remains paused, so play() can be tried again without
        // losing its place.
        paused = !playing;
        return playing;
    }
    {
        CIMutexLocker locker(mutex);
        prefetchBuffer.length = 0;
        streamPosition = 0;
        currentProcessor = nullptr;
        getPlaylist()->restart();  // what the playback thread decoded meanwhile is dropped
    }
    processedCount = 0;
    processedSeconds = 0;
    heldBuffer = 0;
    // Stopping and detaching frees both buffers, because OpenAL does not let a queued buffer be
    // refilled.
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    clearError();
    if (!updateBuffer(buffers[0], false)) return false;
    if (!enqueue(buffers[0])) return false;
    // A short sound may fit in one buffer, so a second one without data is fine; failing to queue
    // one that was filled is not.
    if (updateBuffer(buffers[1], true) && !enqueue(buffers[1])) return false;
    alSourcePlay(source);
    playing = CIOpenAL::isOkay();
    if (!playing) logLine(String("Failed to play source! (") + CIOpenAL::getError() + String(")"));
    return playing;
}

int CIOpenALSource::queuedBuffers() const {
    // The count includes buffers that have been played but not yet unqueued.
    ALint queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    return queued;
}

bool CIOpenALSource::enqueue(unsigned int buffer) {
    const int slot = bufferSlot(buffer);
    // OpenAL queues only buffers of one format: a buffer of another waits until
    // the queue has played out.
    if (queuedBuffers() > 0) {
        // Holding back counts as success. If the queue is 44100 Hz stereo and this buffer is 22050
        // Hz mono, it waits in heldBuffer until queueHeldBuffer() finds the queue empty.
        if (bufferFormat[slot] != queueFormat || bufferRate[slot] != queueRate) {
            heldBuffer = buffer;
            return true;
        }
    } else {
        // An empty queue takes on the format of whichever buffer comes first.
        queueFormat = bufferFormat[slot];
        queueRate = bufferRate[slot];
    }
    ALuint name = buffer;
    alSourceQueueBuffers(source, 1, &name);
    return !failed("Failed to queue buffers!");
}

void CIOpenALSource::pause() {
    if (!valid || !playing) return;
    playing = false;
    paused = true;
    clearError();
    alSourcePause(source);
    failed("Failed to pause source!");
}

void CIOpenALSource::stop() {
    CIMutexLocker locker(mutex);
    stopLocked();
}

// The caller must hold the mutex, because the decoding state and the playlist are reset here.
void CIOpenALSource::stopLocked() {
    playing = false;
    paused = false;
    processedCount = 0;
    processedSeconds = 0;
    heldBuffer = 0;
    if (valid) {
        clearError();
        alSourceRewind(source);
        alSourceStop(source);
        alSourcei(source, AL_BUFFER, 0);  // unqueues every buffer
        failed("Failed to stop source!");
    }
    // Rewinds the playlist so that the next play() starts from its beginning.
    getPlaylist()->restart();
    prefetchBuffer.length = 0;
    prefetchBuffer.channelCount = 0;
    prefetchBuffer.bitsPerChannel = 0;
    prefetchBuffer.sampleRate = 0;
    streamPosition = 0;
    currentProcessor = nullptr;
}

// Has to be called regularly during playback: it takes back played buffers, refills them and
// queues them again. A source that is not playing has nothing to do and returns true.
bool CIOpenALSource::update() {
    if (!valid || !playing) return true;
    clearError();
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    bool result = true;
    bool requeued = false;
    for (ALint i = 0; i < processed; ++i) {
        if (failed("Error while processing buffers!")) {
            result = false;
            break;
        }
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
        if (failed("Failed to unqueue Buffers!")) {
            result = false;
            break;
        }
        ++processedCount;
        processedSeconds += bufferLength[bufferSlot(buffer)];
        // The held buffer was decoded before the block about to be fetched, so it must be queued
        // first to keep the order. Its format then becomes the queue's, and the refilled buffer
        // can follow it.
        if (!queueHeldBuffer(requeued)) {
            result = false;
            break;
        }
        // This is also false when the playlist has run out, so a false result from update() does
        // not have to mean an error.
        if (!updateBuffer(buffer, false)) {
            result = false;  // the buffer stays unqueued
            break;
        }
        if (!enqueue(buffer)) {
            result = false;
            break;
        }
        requeued = true;
    }
    // Covers a queue that has emptied with a buffer still held. updateBuffer() may have stopped
    // the source in the loop, hence the test of playing.
    if (playing && !queueHeldBuffer(requeued)) result = false;
    // Both buffers ran out before this update: OpenAL stopped the source.
    if (requeued && playing) {
        // Starts as playing, so a query that fails does not trigger a restart.
        ALint state = AL_PLAYING;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        if (state == AL_STOPPED || state == AL_INITIAL) {
            alSourcePlay(source);
            if (failed("Failed to play source!")) result = false;
        }
    }
    if (failed("Failed to update Source!")) return false;
    return result;
}

bool CIOpenALSource::queueHeldBuffer(bool& queued) {
    // Nothing held, or a queue still playing out, is not a failure; queued is then left as it was.
    if (!heldBuffer || queuedBuffers() > 0) return true;
    const unsigned int buffer = heldBuffer;
    // Cleared before enqueue(), which may set the field itself. With the queue empty the buffer is
    // now accepted whatever its format.
    heldBuffer = 0;
    if (!enqueue(buffer)) return false;
    queued = true;
    return true;
}

double CIOpenALSource::getCurrentTimecode() {
    if (!valid) return 0.0;
    ALfloat offset = 0;
    alGetSourcef(source, AL_SEC_OFFSET, &offset);
    clearError();
    // OpenAL's offset counts from the start of the current queue, so the seconds of buffers
    // already unqueued are added. After two one-second buffers, an offset of 0.25 gives 2.25.
    return double(offset) + processedSeconds;
}

// ----------------------------------------------------------- CIOpenALListener

CIOpenALListener::CIOpenALListener(bool active)
    : active(active), at(0, 0, -1), up(0, 1, 0), volume(1.0f) {
    // An inactive listener makes no OpenAL calls and just stores what its setters receive.
    if (!active) return;
    clearError();
    alListenerf(AL_GAIN, volume);
    alListener3f(AL_POSITION, position.x, position.y, position.z);
    alListener3f(AL_VELOCITY, velocity.x, velocity.y, velocity.z);
    sendOrientation();
    failed("Failed to set listener settings!");
}

void CIOpenALListener::sendOrientation() {
    // OpenAL takes the forward and up vectors together as six values, so changing one means
    // sending the other again.
    const ALfloat values[6] = {at.x, at.y, at.z, up.x, up.y, up.z};
    alListenerfv(AL_ORIENTATION, values);
}

void CIOpenALListener::setPosition(CIVertex<float> position) {
    this->position = position;
    if (!active) return;
    alListener3f(AL_POSITION, position.x, position.y, position.z);
    failed("Failed to set listener position!");
}

void CIOpenALListener::setVelocity(CIVertex<float> velocity) {
    this->velocity = velocity;
    if (!active) return;
    alListener3f(AL_VELOCITY, velocity.x, velocity.y, velocity.z);
    failed("Failed to set listener velocity!");
}

void CIOpenALListener::setOrientation(CIVertex<float> at) {
    this->at = at;
    if (!active) return;
    sendOrientation();
    failed("Failed to set listener orientation!");
}

void CIOpenALListener::setUpVector(CIVertex<float> up) {
    this->up = up;
    if (!active) return;
    sendOrientation();
    failed("Failed to set listener orientation!");
}

void CIOpenALListener::setVolume(float volume) {
    // Passed on without clamping, unlike a source's volume; a value OpenAL rejects is logged, but
    // the field keeps it.
    this->volume = volume;
    if (!active) return;
    alListenerf(AL_GAIN, volume);
    failed("Failed to set listener volume!");
}

}  // namespace core
