// The online highscores: the service's settings (host and submission salt),
// its two requests, and the worker threads that run them. HighscoreThread
// downloads the online top ten, SubmitThread sends one won game; both hand
// their result to the main thread through the application's event queue and
// are owned by a HighscoreWorkers list, which deletes a thread only after its
// body has returned. The salt is never logged, shown or sent: only the check
// value made from it leaves the game.
#pragma once

#include <functional>

#include "ciApplicationBase.h"
#include "ciArray.h"
#include "ciHTTPClient.h"
#include "ciPlatform.h"
#include "ciString.h"
#include "ciXML.h"

class MainForm;
class TumblorixGameBoard;

// The service and what the game makes of its answers. Settings are read on the
// main thread (a settings store belongs to one thread).
class OnlineHighscores {
public:
    static const char* const kHostKey;   // "highscoreHost": host[:port]
    static const char* const kSaltKey;   // "highscoreSalt"
    static const char* const kDefaultHost;
    static const int kRows = 10;         // rows of the online table
    static const int kMaxNameLength = 15;
    static const int kMaxAnswerShown = 40;

    struct Entry {
        core::String name;
        int score = 0;
    };

    // The host setting, or the default when it is not set. A stored host that is
    // not a plain host name with an optional ":port" gives an empty text (logged).
    static core::String host();
    static bool isValidHost(const core::String& host);
    // The salt setting, or the built-in one when it is not set or empty.
    static core::String salt();

    static core::String listURL(const core::String& host);
    static core::String submitURL(const core::String& host);
    // MD5 (lower-case hex) of name + score in decimal + salt.
    static core::String checkValue(const core::String& name, int score, const core::String& salt);

    // The list of a downloaded document: the root's "entry" children in order,
    // at most kRows, each its text (cleaned, cut to kMaxNameLength) and its
    // "score" attribute as an integer (0 when missing or not a number).
    static core::CIArray<Entry> readList(const core::CIXML& document);
    // Text from the network made fit to show: control characters become blanks,
    // runs of blanks one, trimmed, at most `limit` characters ("..." marks a cut).
    static core::String cleanText(const core::String& text, int limit);
};

// Owns highscore threads (main thread only). reap() deletes those whose run has
// ended; the destructor stops the rest at their waiting points and joins them.
class HighscoreWorkers {
public:
    HighscoreWorkers() {}
    ~HighscoreWorkers();
    HighscoreWorkers(const HighscoreWorkers&) = delete;
    HighscoreWorkers& operator=(const HighscoreWorkers&) = delete;

    void add(core::CIThread* thread);           // owned from now on
    bool contains(const core::CIBase* thread) const;
    void reap();
    void stopAll();                             // stops, joins and deletes every thread
    int count() const { return threads.count(); }
    int running() const;

private:
    core::CIArray<core::CIThread*> threads;     // owned
};

// The list download. Made on the main thread (the host is read then); its body
// GETs the list and, for status 200, hands the parsed document to the receiver.
class HighscoreThread : public core::CIThread {
public:
    // For the main form: form->updateHighscoreFromThread(this), host from the settings.
    explicit HighscoreThread(MainForm* form);
    // For any receiver: receiver->*handler(this) on the main thread.
    template <class C>
    HighscoreThread(C* receiver, void (C::*handler)(core::CIBase*), const core::String& host)
        : form(nullptr), host(host), status(0) {
        handOff = [receiver, handler](core::CIBase* sender) {
            return core::CIApplicationBase::eventQueue.postAndWait(receiver, handler, sender);
        };
    }
    ~HighscoreThread() override;  // stops and joins the body first

    void execute() override;

    core::CIXML* getHighscore() { return &highscore; }
    MainForm* getForm() const { return form; }
    int getStatus() const { return status; }  // of the GET; 0 until answered or on failure

private:
    MainForm* form;                 // not owned; null for other receivers
    core::String host;
    core::CIXML highscore;
    int status;
    std::function<bool(core::CIBase*)> handOff;
};

// One score submission. Made on the main thread: the board's difficulty and game
// time, the device fields, the host and the salt are taken then. Its body POSTs
// the form and hands board->submitResult(this) to the main thread.
class SubmitThread : public core::CIThread {
public:
    SubmitThread(TumblorixGameBoard* board, int score, const core::String& name);
    ~SubmitThread() override;  // stops and joins the body first

    void execute() override;

    // The form fields in the order they are sent.
    core::CIHTTPClient::Request::PostData fields() const;

    core::String getCode() const { return code; }   // the answer body
    bool isOkay() const { return okay; }            // the answer was exactly "100"
    TumblorixGameBoard* getBoard() const { return board; }
    int getScore() const { return score; }
    core::String getName() const { return name; }
    int getDifficulty() const { return difficulty; }
    int getTime() const { return time; }

private:
    TumblorixGameBoard* board;      // not owned
    int score;
    core::String name;
    core::String code;
    bool okay;
    int difficulty;
    int time;
    core::String uid, device, system;
    core::String host;
    core::String salt;              // never logged, shown or sent
};
