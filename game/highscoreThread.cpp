// The online highscores: settings, requests, the download and submission threads.
#include "highscoreThread.h"

#include "ciLog.h"
#include "ciMD5.h"
#include "ciSettings.h"
#include "uiGameBoard.h"

using namespace core;

// Handles the exchange with the highscore service: it builds the request addresses, turns the XML
// answer into cleaned entries and runs the download and submission threads. Host and salt are read
// from the settings when a thread is constructed, so the worker uses its own copies. Results go
// back through handOff or the event queue. HighscoreWorkers owns the threads, and its lists let
// receivers check that a sender still exists.
const char* const OnlineHighscores::kHostKey = "highscoreHost";
const char* const OnlineHighscores::kSaltKey = "highscoreSalt";
const char* const OnlineHighscores::kDefaultHost = "highscores.varnebold.com";

namespace {

CILog& log() { return CILog::getDefaultLog()->info(); }

// Shared with the highscore service; 104 characters.
const char* const kBuiltInSalt =
    "0ALBvrrzMUxgwXOX56ogv9smycTbodoOQdgcrbMhzfEEbbF5Q7hmQRdPzHYSee8GU9aeC0szeqcTukepjfczStxZqBuhGVblxGsqvrw9";

const char* const kScript = "/tumblorix.php";

// Keeps characters with a meaning in an address, such as '/', '?' and '@', out of the host part.
bool isHostChar(unsigned long c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// Characters that must not reach a label: C0 and C1 controls, DEL, line and
// paragraph separators and the bidirectional overrides.
bool isControl(unsigned long c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

String storedValue(const char* key) {
    CISettings settings;
    const String k(key);
    return settings.hasValue(k) ? settings.getValue(k) : String("");
}

}  // namespace

// --- the service

String OnlineHighscores::host() {
    // Gives the default for an empty setting, the trimmed setting if it is valid, and an empty
    // text otherwise. Both execute() methods take the empty text as an order to send nothing.
    String stored = storedValue(kHostKey).trimmed();
    if (stored.isEmpty()) return String(kDefaultHost);
    if (isValidHost(stored)) return stored;
    log() << "[Game] Online highscores: the host setting \"" << cleanText(stored, kMaxAnswerShown)
          << "\" is not a host name with an optional :port; nothing is sent" << CILog::endl;
    return String("");
}

bool OnlineHighscores::isValidHost(const String& host) {
    const int n = host.getLength();
    int colon = -1;
    for (int i = 0; i < n; ++i) {
        const unsigned long c = host.charAt(i).value;
        if (c == ':') {
            // A second colon is refused, so a bare IPv6 address is not accepted.
            if (colon >= 0) return false;
            colon = i;
        } else if (colon >= 0 ? !(c >= '0' && c <= '9') : !isHostChar(c)) {
            return false;
        }
    }
    const int nameLength = colon >= 0 ? colon : n;
    // 253 is the longest host name DNS allows.
    if (nameLength == 0 || nameLength > 253) return false;
    if (colon < 0) return true;
    // At most five digits reach toInt, so the number cannot overflow. "host:8080" has its colon at
    // 4 and a length of 9, which gives 4 digits; "host:" gives 0 and is refused.
    const int digits = n - colon - 1;
    if (digits < 1 || digits > 5) return false;
    const int port = host.substr(colon + 1).toInt(0);
    return port >= 1 && port <= 65535;
}

String OnlineHighscores::salt() {
    // Not trimmed, unlike the host: blanks in the setting become part of the hashed text.
    const String stored = storedValue(kSaltKey);
    return stored.isEmpty() ? String(kBuiltInSalt) : stored;
}

String OnlineHighscores::listURL(const String& host) {
    return String("http://") + host + String(kScript) + String("?action=request&order=desc&count=10");
}

String OnlineHighscores::submitURL(const String& host) {
    return String("http://") + host + String(kScript) + String("?action=store");
}

String OnlineHighscores::checkValue(const String& name, int score, const String& salt) {
    // The parts are joined without separators, so "Ann" with 120 hashes "Ann120" followed by the
    // salt. fields() must send the same name and score that are hashed.
    return ciMD5(name + String::number(score) + salt);
}

CIArray<OnlineHighscores::Entry> OnlineHighscores::readList(const CIXML& document) {
    CIArray<Entry> list;
    const CIXMLNode* root = document.getRootNode();
    if (!root) return list;
    // Only accepted entries count toward kRows; other nodes are skipped without using up a row.
    for (int i = 0; i < root->getChildCount() && list.count() < kRows; ++i) {
        const CIXMLNode* child = root->getChild(i);
        if (!child || child->getType() != NODE || child->getName() != String("entry")) continue;
        Entry entry;
        entry.name = cleanText(child->getContent(), -1);
        // The second argument of substr is the last index, not a length, hence the minus one.
        if (entry.name.getLength() > kMaxNameLength) entry.name = entry.name.substr(0, kMaxNameLength - 1);
        bool ok = false;
        const int score = child->getAttribute(String("score")).trimmed().toInt(0, String::DECIMAL, &ok);
        // An entry with an unreadable score stays in the list with 0.
        entry.score = ok ? score : 0;
        list.push_back(entry);
    }
    return list;
}

// Runs of blanks and control characters become one space, and those at the ends vanish, because a
// space is written only once another character follows: "  a  b " becomes "a b". A negative limit
// means no cutting.
String OnlineHighscores::cleanText(const String& text, int limit) {
    String out("");
    bool blank = false;
    for (int i = 0; i < text.getLength(); ++i) {
        const String::Char c = text.charAt(i);
        if (isControl(c.value) || c.value == ' ') {
            blank = !out.isEmpty();
            continue;
        }
        if (blank) out.append(' ');
        blank = false;
        out.append(c);
        if (limit >= 0 && out.getLength() > limit) break;
    }
    if (limit >= 0 && out.getLength() > limit) {
        // The dots count toward the limit: for 10, seven characters are kept and "..." fills it
        // up. For 3 or less only the dots remain.
        const int keep = limit > 3 ? limit - 3 : 0;
        out = (keep > 0 ? out.substr(0, keep - 1) : String("")) + String("...");
    }
    return out;
}

// --- the list of threads

HighscoreWorkers::~HighscoreWorkers() { stopAll(); }

// The list deletes its threads, so a thread entered twice would be deleted twice.
void HighscoreWorkers::add(CIThread* thread) {
    if (thread && !contains(thread)) threads.push_back(thread);
}

// Compares addresses and never reads through the argument, so it may be asked about a thread that
// is already gone.
bool HighscoreWorkers::contains(const CIBase* thread) const {
    for (int i = 0; i < threads.count(); ++i)
        if (static_cast<const CIBase*>(threads[i]) == thread) return true;
    return false;
}

void HighscoreWorkers::reap() {
    // Runs backwards because remove(i) shifts the entries behind i, which have been visited by
    // then.
    for (int i = threads.count() - 1; i >= 0; --i) {
        if (threads[i]->isStarted()) continue;
        CIThread* done = threads[i];
        threads.remove(i);
        delete done;  // joins a worker that is still leaving its thread function
    }
}

void HighscoreWorkers::stopAll() {
    // Ending all of them first lets the waits in the destructors overlap instead of adding up.
    for (int i = 0; i < threads.count(); ++i) threads[i]->terminate();  // all unwind at once
    while (threads.count() > 0) {
        CIThread* thread = threads[threads.count() - 1];
        threads.remove(threads.count() - 1);
        delete thread;
    }
}

int HighscoreWorkers::running() const {
    int n = 0;
    for (int i = 0; i < threads.count(); ++i)
        if (threads[i]->isStarted()) ++n;
    return n;
}

// --- the list download

HighscoreThread::~HighscoreThread() { terminateAndWait(); }

void HighscoreThread::execute() {
    if (host.isEmpty()) return;  // an unusable host setting, logged when it was read
    const CIHTTPClient::Response answer = CIHTTPClient::getURL(OnlineHighscores::listURL(host));
    status = answer.getCode();
    if (status != 200) {
        log() << "[Game] Online highscores: the list download failed (status " << String::number(status)
              << "); the table stays as it is" << CILog::endl;
        return;
    }
    const String body = answer.getContent().trimmed();
    if (body.charAt(0).value == '<') highscore.load(body);
    // The first test is repeated so that the error state is looked at only after a load.
    if (body.charAt(0).value != '<' || CIXMLNode::hasError() || !highscore.getRootNode()) {
        log() << "[Game] Online highscores: the downloaded list is no XML document; the table stays as it is"
              << CILog::endl;
        return;
    }
    // Reached only with a parsed document, so a failed download never touches the table.
    handOff(this);
}

// --- a submission

SubmitThread::SubmitThread(TumblorixGameBoard* board, int score, const String& name)
    : board(board), score(score), name(name), code(""), okay(false), difficulty(board ? board->getDifficulty() : 0),
      time(board ? board->getGameTime() : 0) {
    // These values are gathered in the constructor, before the thread starts, so execute() does
    // not read the settings or the board's game values while the game goes on.
    CISystem* sys = CISystem::getSystem();
    uid = sys->getDeviceIdentifier();
    device = sys->getDeviceModel();
    system = sys->getOperatingSystem();
    host = OnlineHighscores::host();
    salt = OnlineHighscores::salt();
}

// The thread must have ended before the strings it uses are destroyed with this object.
SubmitThread::~SubmitThread() { terminateAndWait(); }

CIHTTPClient::Request::PostData SubmitThread::fields() const {
    CIHTTPClient::Request::PostData f;
    f.append(String("name"), name);
    f.append(String("score"), String::number(score));
    f.append(String("difficulty"), String::number(difficulty));
    f.append(String("time"), String::number(time));
    f.append(String("uid"), uid);
    f.append(String("device"), device);
    f.append(String("system"), system);
    f.append(String("hash"), OnlineHighscores::checkValue(name, score, salt));
    return f;
}

void SubmitThread::execute() {
    if (!host.isEmpty()) {
        const CIHTTPClient::Response answer = CIHTTPClient::getURL(OnlineHighscores::submitURL(host), fields());
        code = answer.getContent();
        // The answer must be exactly "100"; unlike the list, it is not trimmed.
        okay = code == String("100");
        if (!okay)
            log() << "[Game] Online highscores: the submission was not taken (status "
                  << String::number(answer.getCode()) << ")" << CILog::endl;
    }
    // Posted even when nothing was sent: okay is then false, and the board still leaves its
    // pending state.
    if (board) CIApplicationBase::eventQueue.postAndWait(board, &TumblorixGameBoard::submitResult, this);
}
