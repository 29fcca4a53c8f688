// CIApplicationBase: identity, arguments, windows and the call queue.
#include "ciApplicationBase.h"

#include "ciStream.h"

namespace core {

// Being static, the queue can be reached without an application object; the audio playback thread
// posts its updates to it.
CIEventQueue CIApplicationBase::eventQueue;
String CIApplicationBase::appName("CoreApplication");
String CIApplicationBase::companyName("VarneboldStudios");
String CIApplicationBase::companyDomain("com");
CIArray<String> CIApplicationBase::parameters;
CIArray<SYSWindow*> CIApplicationBase::windows;
// Atomic, so quit() may be called on a different thread from the one that polls isRunning().
std::atomic<bool> CIApplicationBase::running{true};
CIApplicationBase::DestroyHook CIApplicationBase::destroyHook = nullptr;

CIApplicationBase::~CIApplicationBase() {
    if (destroyHook) destroyHook();
}

void CIApplicationBase::setApplicationName(const String& name) { appName = name; }
String CIApplicationBase::getApplicationName() { return appName; }
void CIApplicationBase::setCompanyName(const String& name) { companyName = name; }
String CIApplicationBase::getCompanyName() { return companyName; }
void CIApplicationBase::setCompanyDomain(const String& domain) { companyDomain = domain; }
String CIApplicationBase::getCompanyDomain() { return companyDomain; }

void CIApplicationBase::parseParameters(int argc, char** argv, String::Encoding encoding) {
    if (!argv) return;
    for (int i = 0; i < argc; ++i) {
        // Null entries are left out, so an index into parameters can be lower than the matching
        // index into argv.
        if (!argv[i]) continue;
        parameters.append(String(argv[i], encoding));
    }
    // compare() is true on a match, as getParameterIndex also relies on. A name that was set
    // before this call therefore wins over the one taken from the program path.
    if (parameters.empty() || !appName.compare("CoreApplication")) return;
    // A path without a file part ("", "dir/") keeps the default name: an empty
    // name would leave the settings domain without its application part.
    String name = CIFileSystem::withoutFileExt(CIFileSystem::extractFileName(parameters[0]));
    if (name.getLength() > 0) appName = name;
}

int CIApplicationBase::getParameterCount() { return int(parameters.size()); }

String CIApplicationBase::getParameter(int index) {
    // An index out of range gives the same empty string as an empty argument; getParameterCount
    // tells the two apart.
    if (index < 0 || index >= int(parameters.size())) return String();
    return parameters[index];
}

int CIApplicationBase::getParameterIndex(const String& text) {
    for (int i = 0; i < int(parameters.size()); ++i)
        if (parameters[i].compare(text)) return i;
    return -1;
}

// Order matters: the window added first is the one getMainWindow returns.
void CIApplicationBase::addWindow(SYSWindow* window) { windows.append(window); }
int CIApplicationBase::getNumWindows() { return int(windows.size()); }

SYSWindow* CIApplicationBase::getWindow(int index) {
    if (index < 0 || index >= int(windows.size())) return nullptr;
    return windows[index];
}

SYSWindow* CIApplicationBase::getMainWindow() { return windows.empty() ? nullptr : windows[0]; }
bool CIApplicationBase::hasMainWindow() { return !windows.empty(); }

// The playback thread sleeps until its posted update has run, so audio stalls while nobody calls
// this.
void CIApplicationBase::processEvents() { eventQueue(); }

// Only clears the flag; the main loop has to poll isRunning() to end.
void CIApplicationBase::quit() { running = false; }
bool CIApplicationBase::isRunning() { return running; }

void CIApplicationBase::setDestroyHook(DestroyHook hook) { destroyHook = hook; }
CIApplicationBase::DestroyHook CIApplicationBase::getDestroyHook() { return destroyHook; }

}  // namespace core
