// CIApplicationBase: the process-wide identity and state of the application
// (names, arguments, system windows, the main-thread call queue).
#pragma once

#include <atomic>

#include "ciArray.h"
#include "ciEventQueue.h"
#include "ciString.h"

namespace core {

class SYSWindow;

class CIApplicationBase {
public:
    CIApplicationBase() {}
    // Runs the destroy hook (the widget builder's destroy-all) when one is set.
    virtual ~CIApplicationBase();
    CIApplicationBase(const CIApplicationBase&) = delete;
    CIApplicationBase& operator=(const CIApplicationBase&) = delete;

    // Runs the platform event loop; returns the process exit code.
    virtual int exec() = 0;

    static void setApplicationName(const String& name);
    static String getApplicationName();
    static void setCompanyName(const String& name);
    static String getCompanyName();
    static void setCompanyDomain(const String& domain);
    static String getCompanyDomain();

    // Appends the arguments (null entries skipped); names the application after
    // argument 0 when it has not been named yet.
    static void parseParameters(int argc, char** argv, String::Encoding encoding = String::UTF8);
    static int getParameterCount();
    static String getParameter(int index);      // no buffer when index is out of range
    static int getParameterIndex(const String& text);  // first exact match, or -1

    // Windows are only added; the first one is the main window. Not owned.
    static void addWindow(SYSWindow* window);
    static int getNumWindows();
    static SYSWindow* getWindow(int index);     // null when index is out of range
    static SYSWindow* getMainWindow();
    static bool hasMainWindow();

    // Drains the call queue on the calling thread.
    static void processEvents();

    static void quit();
    static bool isRunning();

    // Set by the widget builder: deletes the top-level elements. Null: nothing.
    typedef void (*DestroyHook)();
    static void setDestroyHook(DestroyHook hook);
    static DestroyHook getDestroyHook();

    static CIEventQueue eventQueue;
    static String appName;
    static String companyName;
    static String companyDomain;
    static CIArray<String> parameters;
    static CIArray<SYSWindow*> windows;
    static std::atomic<bool> running;

private:
    static DestroyHook destroyHook;
};

}  // namespace core
