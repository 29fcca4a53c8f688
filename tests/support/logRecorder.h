// The lines the default log writes while a body runs, each whole and as UTF-8. One
// recorder per test binary, attached to the default log on first use; safe to use while
// other threads log.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ciLog.h"

namespace testsupport {

class LogRecorder : public core::CILogger {
public:
    static LogRecorder& get() {
        static LogRecorder* const recorder = [] {
            LogRecorder* r = new LogRecorder();
            core::CILog::getDefaultLog()->addLogger(r);
            return r;
        }();
        return *recorder;
    }

    std::vector<std::string> during(const std::function<void()>& body) {
        {
            std::lock_guard<std::mutex> lock(guard);
            lines.clear();
            current.clear();
        }
        body();
        std::lock_guard<std::mutex> lock(guard);
        return lines;
    }

    void print(core::CILog::VerboseLevel, core::String text) override {
        const core::CIStringBuffer<char> b = text.asUTF8();
        std::lock_guard<std::mutex> lock(guard);
        if (b.get()) current.append(b.get(), (size_t)b.getLength());
    }
    void newLine(core::CILog::VerboseLevel) override {
        std::lock_guard<std::mutex> lock(guard);
        lines.push_back(current);
        current.clear();
    }

private:
    std::mutex guard;
    std::vector<std::string> lines;
    std::string current;
};

// The lines the default log wrote while body ran.
inline std::vector<std::string> logDuring(const std::function<void()>& body) { return LogRecorder::get().during(body); }

}  // namespace testsupport
