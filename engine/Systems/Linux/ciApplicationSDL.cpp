// CIApplication on SDL2: video start-up, resource folder, the event loop and
// the orderly end (elements first, with a GL context current; then the windows).
#include "ciApplicationSDL.h"

#include <SDL.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ciLog.h"
#include "ciPlatform.h"
#include "ciStream.h"
#include "sdlSysWindow.h"
#include "uiSysWindowSDL.h"

namespace core {

namespace {

bool isDirectory(const String& path) {
    const CIStringBuffer<char> native = path.asUTF8();
    struct stat info;
    return native.get() && stat(native.get(), &info) == 0 && S_ISDIR(info.st_mode);
}

String withSlash(const String& folder) {
    if (folder.isEmpty() || folder.charAt(folder.getLength() - 1) == '/') return folder;
    return folder + "/";
}

}  // namespace

String CIApplication::executableFolder() {
    std::vector<char> buffer(PATH_MAX + 1, 0);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), PATH_MAX);
    if (n <= 0) return String("./");
    const std::string exe(buffer.data(), (size_t)n);
    const size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return String("./");
    return String(exe.data(), (int)(slash + 1), String::UTF8);
}

String CIApplication::resourceFolder(const String& executableFolder, const String& applicationName) {
    const String folder = withSlash(executableFolder);
    const String built = folder + "Resources/";
    if (isDirectory(built)) return built;
    // <prefix>/bin/ next to <prefix>/share/<name>/
    const int length = folder.getLength();
    if (length >= 5 && folder.substr(length - 5).compare("/bin/") && !applicationName.isEmpty()) {
        // substr takes an inclusive end: the prefix without the slash before "bin".
        const String prefix = length > 5 ? folder.substr(0, length - 6) : String("");
        const String installed = prefix + "/share/" + applicationName + "/";
        if (isDirectory(installed)) return installed;
    }
    return built;
}

CIApplication::CIApplication(int argc, char** argv) : display(false) {
    Initialize();
    parseParameters(argc, argv, String::UTF8);
    if (getParameterCount() > 0)
        CISystem::getSystem()->setApplicationDir(resourceFolder(executableFolder(), getApplicationName()));
}

void CIApplication::Initialize() {
    running = true;
    std::string why;
    display = SDLSysWindow::startVideo(why);
    if (display) return;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x || !*x) && (!wayland || !*wayland))
        CILog::getDefaultLog()->error() << "[Core] No display: DISPLAY is not set" << CILog::endl;
    else
        CILog::getDefaultLog()->error() << "[Core] No display: " << why.c_str() << CILog::endl;
}

CIApplication::~CIApplication() {
    quit();
    // The elements and their GL objects go while a context is still current.
    if (SYSWindow* main = getMainWindow())
        if (CIGraphicContext* c = main->getGraphicContext()) c->makeCurrent();
    if (DestroyHook hook = getDestroyHook()) {
        setDestroyHook(nullptr);
        hook();
    }
    SYSWindow::releasePlatformWindows();
}

bool CIApplication::iterate() {
    SDL_Event event;
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        while (SDL_PollEvent(&event)) SDLSysWindow::dispatch(event);
    processEvents();
    if (!isRunning()) return false;
    if (SDLSysWindow::drawPending()) return isRunning();
    // Nothing drawn: sleep until an event, at most 1 ms, so calls posted by
    // workers are served within a millisecond.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        SDL_WaitEventTimeout(nullptr, 1);
    else
        CISystem::getSystem()->sleep(1);
    return isRunning();
}

int CIApplication::MainLoop() {
    while (iterate()) {
    }
    return 0;
}

int CIApplication::exec() {
    if (!display) {
        CILog::getDefaultLog()->error() << "[Core] The program ends: there is no display to show it on."
                                        << CILog::endl;
        return 1;
    }
    return MainLoop();
}

}  // namespace core
