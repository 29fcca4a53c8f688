// The log: per-thread chains, whole lines under one lock, escaped texts.
#include "ciLog.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "ciPlatform.h"
#include "ciTextCodec.h"

namespace core {

namespace {

// One lock for every log, so lines of different logs never interleave either.
// Never destroyed: static destructors may still log at exit.
CIMutex& logLock() {
    static CIMutex* lock = new CIMutex;
    return *lock;
}

// The target lists of the live logs by id (under logLock), so a thread's pending
// line is only delivered to a log that still exists.
typedef CIArray<CILogger*> Targets;
std::unordered_map<unsigned long long, Targets*>& liveLogs() {
    static auto* logs = new std::unordered_map<unsigned long long, Targets*>;
    return *logs;
}

// True while this thread's targets run, under logLock: what they log is
// deferred, and what they ask of a log is answered without taking the lock.
thread_local bool tlsDelivering = false;
// True while this thread hands out deferred lines: lines those make are dropped.
thread_local bool tlsSendingDeferred = false;

struct DeferredLine {
    unsigned long long log;
    int level;
    std::string text;  // escaped UTF-8
    bool endLine;
};
const size_t kMaxDeferred = 64;
thread_local std::vector<DeferredLine>* tlsDeferred = nullptr;

struct Flag {
    explicit Flag(bool& flag) : flag(flag) { flag = true; }
    ~Flag() { flag = false; }
    bool& flag;
};

// Takes logLock unless this thread holds it already (a target asking).
class TargetsLock {
public:
    TargetsLock() : locked(!tlsDelivering && logLock().lock()) {}
    ~TargetsLock() {
        if (locked) logLock().unlock();
    }
    TargetsLock(const TargetsLock&) = delete;
    TargetsLock& operator=(const TargetsLock&) = delete;

private:
    bool locked;
};

// Under logLock. By index: a target may add targets meanwhile.
void sendLine(const Targets& targets, int level, const String& text, bool endLine) {
    Flag delivering(tlsDelivering);
    for (size_t i = 0; i < targets.size(); ++i) {
        targets[i]->print(CILog::VerboseLevel(level), text);
        if (endLine) targets[i]->newLine(CILog::VerboseLevel(level));
    }
}

// Sends the lines this thread's targets wrote, to the logs that still exist.
void sendDeferred() {
    if (!tlsDeferred || tlsDeferred->empty() || tlsSendingDeferred) return;
    Flag sending(tlsSendingDeferred);
    std::vector<DeferredLine> lines;
    lines.swap(*tlsDeferred);
    for (const DeferredLine& line : lines) {
        String text(line.text.c_str());
        CIMutexLocker lock(logLock());
        auto it = liveLogs().find(line.log);
        if (it != liveLogs().end()) sendLine(*it->second, line.level, text, line.endLine);
    }
    tlsDeferred->clear();  // written by targets while these went out: dropped
}

// A line written by a target while it runs; false when it is not this case.
bool deferLine(unsigned long long log, int level, const std::string& text, bool endLine) {
    if (!tlsDelivering) return false;
    if (tlsSendingDeferred) return true;  // a line from a deferred line's target: dropped
    if (!tlsDeferred) tlsDeferred = new std::vector<DeferredLine>;
    if (tlsDeferred->size() < kMaxDeferred) tlsDeferred->push_back({log, level, text, endLine});
    return true;
}

std::atomic<unsigned long long> nextLogId{1};

// What one thread holds for one log: its level and the line being built.
struct Chain {
    int level = CILog::Info;
    std::string text;
    bool pending = false;
};

struct ThreadChains {
    std::unordered_map<unsigned long long, Chain> chains;
};

thread_local ThreadChains* tlsChains = nullptr;
thread_local bool tlsChainsGone = false;
thread_local int tlsGoneLevel = 0;  // the level once the thread's state is gone

// Ends the thread's unfinished lines and frees its state when the thread exits.
struct ThreadChainsGuard {
    bool used = false;
    ~ThreadChainsGuard() {
        ThreadChains* chains = tlsChains;
        tlsChains = nullptr;
        tlsChainsGone = true;
        if (!chains) return;
        for (auto& entry : chains->chains) {
            if (!entry.second.pending) continue;
            String text(entry.second.text.c_str());
            {
                // Looked up and delivered under one lock: the log cannot go in between.
                CIMutexLocker lock(logLock());
                auto it = liveLogs().find(entry.first);
                if (it != liveLogs().end()) sendLine(*it->second, entry.second.level, text, true);
            }
            sendDeferred();
        }
        delete chains;
        delete tlsDeferred;
        tlsDeferred = nullptr;
    }
};

thread_local ThreadChainsGuard tlsGuard;

// The calling thread's chain for a log; null once the thread's state is gone
// (thread-exit destructors that still log).
Chain* chainFor(unsigned long long id) {
    if (!tlsChains) {
        if (tlsChainsGone) return nullptr;
        tlsGuard.used = true;
        tlsChains = new ThreadChains;
    }
    return &tlsChains->chains[id];
}

const char* const kPrefixes[4] = {"[Info] ", "[Error] ", "[Warning] ", "[Debug] "};

bool toStderr(int level) {
    return level == CILog::Error || level == CILog::Warning;
}

void appendHex(std::string& out, unsigned value) {
    static const char digits[] = "0123456789ABCDEF";
    out += "\\x";
    out += digits[(value >> 4) & 15];
    out += digits[value & 15];
}

}  // namespace

std::string CILog::escapeText(const char* bytes, size_t length) {
    std::string out;
    if (!bytes) return out;
    out.reserve(length);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < length) {
        unsigned char b = p[i];
        if (b < 0x80) {
            if (b == '\n') out += "\\n";
            else if (b == '\r') out += "\\r";
            else if (b == '\t' || (b >= 0x20 && b != 0x7F)) out += char(b);
            else appendHex(out, b);
            ++i;
            continue;
        }
        // A multi-byte sequence: taken only when complete and well formed.
        unsigned long cp = 0;
        const size_t n = textcodec::decodeUtf8Strict(p + i, length - i, cp);
        if (n == 0) {
            appendHex(out, b);
            ++i;
            continue;
        }
        if ((cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029) {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "\\u%04lX", cp);
            out += buffer;
        } else {
            out.append(bytes + i, n);
        }
        i += n;
    }
    return out;
}

CILog::CILog() : loggers(new CIArray<CILogger*>()), id(nextLogId++) {
    TargetsLock lock;
    liveLogs()[id] = loggers;
}

CILog::~CILog() {
    {
        TargetsLock lock;
        liveLogs().erase(id);
    }
    if (tlsChains) tlsChains->chains.erase(id);
    delete loggers;
}

CILog* CILog::getDefaultLog() {
    static CILog* log = [] {
        CILog* made = new CILog();
        made->addLogger(new CIConsoleLogger());
        return made;
    }();
    return log;
}

void CILog::setVerboseLevel(VerboseLevel level) {
    Chain* chain = chainFor(id);
    if (!chain) {
        tlsGoneLevel = int(level);
        return;
    }
    // An unfinished chain keeps the level it was written with.
    if (chain->pending && chain->level != int(level)) {
        deliverLine(chain->level, chain->text, false);
        chain->text.clear();
        chain->pending = false;
    }
    chain->level = int(level);
}

CILog::VerboseLevel CILog::getVerboseLevel() const {
    Chain* chain = chainFor(id);
    return VerboseLevel(chain ? chain->level : tlsGoneLevel);
}

CILog& CILog::info() { setVerboseLevel(Info); return *this; }
CILog& CILog::error() { setVerboseLevel(Error); return *this; }
CILog& CILog::warning() { setVerboseLevel(Warning); return *this; }
CILog& CILog::debug() { setVerboseLevel(Debug); return *this; }

void CILog::addLogger(CILogger* logger) {
    TargetsLock lock;
    loggers->append(logger);
}

int CILog::getNumLoggers() const {
    TargetsLock lock;
    return int(loggers->size());
}

CILogger* CILog::getLogger(int index) const {
    TargetsLock lock;
    if (index < 0 || index >= int(loggers->size())) return nullptr;
    return (*loggers)[index];
}

void CILog::deliverLine(int level, const std::string& escapedUtf8, bool endLine) {
    if (deferLine(id, level, escapedUtf8, endLine)) return;
    String text(escapedUtf8.c_str());
    {
        CIMutexLocker lock(logLock());
        sendLine(*loggers, level, text, endLine);
    }
    sendDeferred();
}

void CILog::appendPiece(const std::string& escapedUtf8) {
    Chain* chain = chainFor(id);
    if (!chain) {
        // Thread state already gone: the piece goes out at once.
        deliverLine(tlsGoneLevel, escapedUtf8, false);
        return;
    }
    chain->text += escapedUtf8;
    chain->pending = true;
}

CILog& CILog::operator<<(char const* text) {
    if (text) appendPiece(escapeText(text, std::strlen(text)));
    return *this;
}

CILog& CILog::operator<<(String const& text) {
    auto utf8 = text.asUTF8();
    // By length: a zero character is escaped, not an end that drops the rest.
    if (utf8.get()) appendPiece(escapeText(utf8.get(), size_t(utf8.getLength())));
    return *this;
}

CILog& CILog::operator<<(char c) {
    std::string bytes;
    textcodec::appendUtf8(bytes, (unsigned char)c);
    appendPiece(escapeText(bytes.data(), bytes.size()));
    return *this;
}

CILog& CILog::operator<<(short v) { return *this << (long long)v; }
CILog& CILog::operator<<(unsigned short v) { return *this << (unsigned long long)v; }
CILog& CILog::operator<<(int v) { return *this << (long long)v; }
CILog& CILog::operator<<(unsigned int v) { return *this << (unsigned long long)v; }
CILog& CILog::operator<<(long v) { return *this << (long long)v; }
CILog& CILog::operator<<(unsigned long v) { return *this << (unsigned long long)v; }

CILog& CILog::operator<<(long long v) {
    appendPiece(std::to_string(v));
    return *this;
}

CILog& CILog::operator<<(unsigned long long v) {
    appendPiece(std::to_string(v));
    return *this;
}

CILog& CILog::operator<<(float v) {
    return *this << String::number(v);
}

CILog& CILog::operator<<(double v) {
    return *this << String::number(v);
}

CILog& CILog::operator<<(VerboseLevel level) {
    int index = int(level);
    if (index >= 0 && index < 4) appendPiece(kPrefixes[index]);
    return *this;
}

CILog& CILog::operator<<(SpecialChars c) {
    if (c != endl) return *this;
    Chain* chain = chainFor(id);
    if (!chain) {
        deliverLine(tlsGoneLevel, std::string(), true);
        return *this;
    }
    std::string line;
    line.swap(chain->text);
    chain->pending = false;
    const int level = chain->level;
    deliverLine(level, line, true);
    // A target that logged set its own level: the caller's comes back.
    chain = chainFor(id);
    if (chain && !chain->pending) chain->level = level;
    return *this;
}

void CIConsoleLogger::print(CILog::VerboseLevel level, String text) {
    auto utf8 = text.asUTF8();
    if (!utf8.get()) return;
    std::string escaped = CILog::escapeText(utf8.get(), size_t(utf8.getLength()));
    std::fwrite(escaped.data(), 1, escaped.size(), toStderr(level) ? stderr : stdout);
}

void CIConsoleLogger::newLine(CILog::VerboseLevel level) {
    int value = int(level);
    if (value < 0 || value > 3) return;
    FILE* stream = toStderr(value) ? stderr : stdout;
    std::fputc('\n', stream);
    std::fflush(stream);
}

}  // namespace core
