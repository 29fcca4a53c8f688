// Stream-style logging: CILog (the default log and its level calls), the target
// interface CILogger and the console target CIConsoleLogger.
#pragma once

#include "ciString.h"
#include "ciArray.h"

#include <cstddef>
#include <string>

namespace core {

class CILogger;

// One chain per line: log->info() << "[Area] text " << value << CILog::endl;
// The level and the line being built belong to the calling thread; a line reaches
// the targets whole, under one process-wide lock, when CILog::endl is written.
// A target may write to a log and ask for its targets: what it writes goes out
// after the line it is receiving (what that in turn makes a target write is dropped).
// Control characters other than tab in written texts are escaped (\n, \r, \xHH),
// so one chain is exactly one output line.
class CILog {
public:
    enum VerboseLevel { Info = 0, Error = 1, Warning = 2, Debug = 3 };
    enum SpecialChars { endl = 0 };

    CILog();
    ~CILog();
    CILog(const CILog&) = delete;
    CILog& operator=(const CILog&) = delete;

    // The process-wide log with one console target; created on first use, never destroyed.
    static CILog* getDefaultLog();

    // Set the calling thread's level for this log and head a chain.
    CILog& info();
    CILog& error();
    CILog& warning();
    CILog& debug();

    void setVerboseLevel(VerboseLevel level);
    VerboseLevel getVerboseLevel() const;

    // Targets are not owned.
    void addLogger(CILogger* logger);
    int getNumLoggers() const;
    CILogger* getLogger(int index) const;  // null when index is out of range

    CILog& operator<<(char const* text);   // UTF-8, zero-terminated; null writes nothing
    CILog& operator<<(String const& text);
    CILog& operator<<(char c);              // one character, code point = unsigned byte
    CILog& operator<<(short v);
    CILog& operator<<(unsigned short v);
    CILog& operator<<(int v);
    CILog& operator<<(unsigned int v);
    CILog& operator<<(long v);
    CILog& operator<<(unsigned long v);
    CILog& operator<<(long long v);
    CILog& operator<<(unsigned long long v);
    CILog& operator<<(float v);
    CILog& operator<<(double v);
    CILog& operator<<(VerboseLevel level);  // the level's prefix text, at the current level
    CILog& operator<<(SpecialChars c);      // endl: hands the line to the targets

    // UTF-8 bytes with control characters (other than tab), DEL, C1 controls,
    // U+2028/U+2029 and invalid sequences escaped; the result holds no line break.
    static std::string escapeText(const char* bytes, size_t length);

private:
    // Hands escaped text to the targets: print(level, text), with endLine newLine(level).
    void deliverLine(int level, const std::string& escapedUtf8, bool endLine);
    void appendPiece(const std::string& escapedUtf8);

    CIArray<CILogger*>* loggers;   // owned array; the targets are not owned
    unsigned long long id;         // keys the per-thread state of this log
};

// A log target. Receives whole lines: print with the text, then newLine.
class CILogger {
public:
    // The text by value: targets outside the engine override it as it is.
    virtual void print(CILog::VerboseLevel level, String text) = 0;
    virtual void newLine(CILog::VerboseLevel level) = 0;

protected:
    ~CILogger() = default;
};

// Error and Warning go to standard error, Info and Debug to standard output, as UTF-8.
class CIConsoleLogger : public CILogger {
public:
    virtual ~CIConsoleLogger() = default;
    void print(CILog::VerboseLevel level, String text) override;
    void newLine(CILog::VerboseLevel level) override;
};

}  // namespace core
