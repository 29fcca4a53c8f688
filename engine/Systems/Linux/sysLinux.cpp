// Linux system services: clocks, identity, languages, files and directories on POSIX;
// screen, cursor and URLs through SDL2; font folders through fontconfig.
#include "sysLinux.h"

#include <SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <limits.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ciLog.h"
#include "ciMD5.h"
#include "ciPList.h"
#include "ciStream.h"
#include "ciThread.h"

// Answers the engine's questions to the operating system and carries out its file, program and URL
// requests. File methods first turn an engine path into a native one through CIFileSystem and give
// up when that fails; only then do they make system calls. Screen and cursor methods go through
// initVideo, which shares SDL's video system with the window layer and keeps the outcome of its
// own attempt in videoState. Failures come back as a return value or a fallback such as "Unknown",
// 1024 by 768 or an empty list, not as exceptions raised here on purpose. The settings methods
// only hand over to CIPList.
extern char** environ;

namespace core {

namespace {

// Screen size reported when there is no display.
const int kFallbackScreenWidth = 1024;
const int kFallbackScreenHeight = 768;

String fromNative(const char* bytes) { return String(bytes ? bytes : "", String::UTF8); }

// The folder of the running program with its trailing slash, so a file name can be appended
// directly: "/opt/game/bin" gives "/opt/game/". When the link cannot be read the result is "./",
// the current directory.
String executableDirectory() {
    std::vector<char> buffer(PATH_MAX + 1, 0);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), PATH_MAX);
    if (n <= 0) return String("./");
    // readlink writes no terminating zero, so the string is built from the returned length.
    std::string exe(buffer.data(), (size_t)n);
    const size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return String("./");
    return String(exe.data(), (int)(slash + 1));
}

// Splits at blanks; single or double quotes group and are removed. No other
// character has a meaning: nothing is expanded or substituted.
void splitWords(const std::string& text, std::vector<std::string>& words) {
    // inWord is kept apart from word because a quoted empty string is a word too: a "" b gives
    // three words, the middle one empty.
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (char c : text) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                word += c;
        } else if (c == '"' || c == '\'') {
            // A quote does not end the word it stands in, so a"b c"d becomes the single word ab
            // cd. Inside one kind of quote the other kind is an ordinary character.
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last word has no blank after it. A quote left open reaches to the end of the text and
    // its content is kept.
    if (inWord) words.push_back(word);
}

// Copies a regular file, keeping its permission bits, under a temporary name in the
// target's folder and then renames it into place: a failed copy leaves whatever was at
// the target untouched and no partial file behind.
bool copyRegularFile(const std::string& from, const std::string& to) {
    const size_t slash = to.rfind('/');
    // The same folder means the same file system, so the final rename cannot fail with EXDEV and
    // replaces the target in one step.
    std::string temp = (slash == std::string::npos ? std::string() : to.substr(0, slash + 1)) +
                       ".move-XXXXXX";
    // mkstemp writes the chosen name into temp and creates an empty file under it. That reserves
    // the name, and it is why the copy below has to allow overwriting.
    const int fd = mkstemp(&temp[0]);
    if (fd < 0) return false;
    close(fd);
    std::error_code ec;
    std::filesystem::copy_file(from, temp, std::filesystem::copy_options::overwrite_existing, ec);
    if (!ec && std::rename(temp.c_str(), to.c_str()) == 0) return true;
    // This call reuses ec, so the error of the copy is lost here; the caller learns only that the
    // copy failed.
    std::filesystem::remove(temp, ec);
    return false;
}

// The language part of a locale name: "de_AT.UTF-8@euro" gives "de".
std::string languageCode(std::string name) {
    // Cuts at whichever separator comes first. "C.UTF-8" becomes "C", which getLanguage then skips
    // as naming no language.
    const size_t cut = name.find_first_of("_.@");
    if (cut != std::string::npos) name.resize(cut);
    return name;
}

}  // namespace

CISystem* CISystem::getSystem() {
    // Built on the first call and not deleted, so it can still be used while other static objects
    // are being destroyed at exit.
    static CISystem* const system = new CISystem();
    return system;
}

CISystem::CISystem() : videoState(0) {
    applicationDir = executableDirectory() + "Resources/";
}

// ---------------------------------------------------------------- fonts

void CISystem::buildFontSearchDirectoryList(CIArray<String>& list) {
    // A private configuration, freed again: nothing of fontconfig stays behind.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return;
    FcStrList* dirs = FcConfigGetFontDirs(config);
    if (!dirs) {
        FcConfigDestroy(config);
        return;
    }
    // The directory strings belong to the list, so each is converted before FcStrListDone releases
    // it.
    while (FcChar8* dir = FcStrListNext(dirs)) {
        String entry = fromNative((const char*)dir);
        if (entry.isEmpty()) continue;
        // Entries end in a slash so that callers can append a file name to them.
        if (entry.charAt(entry.getLength() - 1).value != '/') entry.append('/');
        list.append(entry);
    }
    FcStrListDone(dirs);
    FcConfigDestroy(config);
}

// ---------------------------------------------------------------- clocks

int CISystem::getTimezone() {
    // localtime_r need not read the TZ setting itself, so tzset does it first.
    tzset();
    const time_t now = time(nullptr);
    struct tm local;
    if (!localtime_r(&now, &local)) return 0;
    // tm_gmtoff counts seconds east of UTC with daylight saving included: 7200 gives 120 minutes,
    // and zones west of Greenwich give negative values.
    return (int)(local.tm_gmtoff / 60);
}

void CISystem::sleep(int milliseconds) {
    if (CIThreadBase::workerSleep(milliseconds)) return;  // a worker: a stop wakes it
    if (milliseconds <= 0) return;
    struct timespec rest;
    rest.tv_sec = milliseconds / 1000;
    // 1500 ms becomes 1 s and 500000000 ns; nanosleep rejects a nanosecond part of a full second
    // or more.
    rest.tv_nsec = (long)(milliseconds % 1000) * 1000000L;
    // When a signal interrupts the sleep, nanosleep stores the time left in rest, so the loop
    // sleeps only the remainder and not the whole time again.
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

// Nanoseconds on a clock that setting the system time does not move. The start point is arbitrary,
// so only differences mean something; the window layer plans its frames on this counter.
unsigned long long CISystem::highPerformanceCounter() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (unsigned long long)now.tv_sec * 1000000000ULL + (unsigned long long)now.tv_nsec;
}

unsigned long long CISystem::highPerformanceFrequency() { return 1000000000ULL; }

// ---------------------------------------------------------------- screen and cursor

bool CISystem::initVideo() {
    // The window layer may have started SDL's video already.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
    // Failed before, or started here and stopped since by its owner: no new attempt.
    if (videoState != 0) return false;
    // videoState is 0 before the first attempt, 1 after a start made here and -1 after a failure.
    // The failure is kept so that repeated queries neither retry nor log again. SDL_WasInit is
    // asked before it, so a later start by the window layer still counts.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        videoState = 1;
        return true;
    }
    videoState = -1;
    CILog::getDefaultLog()->info() << "[Core] No display for screen and cursor queries: "
                                   << SDL_GetError() << CILog::endl;
    return false;
}

int CISystem::getScreenWidth() {
    SDL_DisplayMode mode;
    // Display 0 is the one measured, whichever display a window is on. getScreenHeight does the
    // same, so width and height belong together.
    if (initVideo() && SDL_GetDesktopDisplayMode(0, &mode) == 0) return mode.w;
    return kFallbackScreenWidth;
}

int CISystem::getScreenHeight() {
    SDL_DisplayMode mode;
    if (initVideo() && SDL_GetDesktopDisplayMode(0, &mode) == 0) return mode.h;
    return kFallbackScreenHeight;
}

CIPoint<int> CISystem::getCursorPos() {
    int x = 0;
    int y = 0;
    // Desktop coordinates, not relative to a window. Without a display the position stays 0, 0.
    if (initVideo()) SDL_GetGlobalMouseState(&x, &y);
    return CIPoint<int>(x, y);
}

void CISystem::hideCursor() {
    if (initVideo()) SDL_ShowCursor(SDL_DISABLE);
}

void CISystem::showCursor() {
    if (initVideo()) SDL_ShowCursor(SDL_ENABLE);
}

// ---------------------------------------------------------------- identity

String CISystem::getUsername() {
    // getpwuid_r places the strings of the entry in this buffer, so it has to live until the name
    // has been converted.
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    // A user without an entry is no error: the call returns 0 and leaves found null, so both are
    // tested.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name)
        return fromNative(found->pw_name);
    return String("Unknown");
}

String CISystem::getDeviceName() { return String("Unknown"); }

String CISystem::getDeviceIdentifier() {
    static const char* const files[] = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
    for (const char* path : files) {
        FILE* f = std::fopen(path, "rb");
        if (!f) continue;
        char id[64] = {0};
        const size_t n = std::fread(id, 1, sizeof(id) - 1, f);
        std::fclose(f);
        std::string text(id, n);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        // A file that is empty or holds only blanks and line ends counts as absent, and the next
        // path is tried.
        if (text.empty()) continue;
        // An application-specific digest: the raw id never leaves the machine.
        const std::string salted = "VarneboldCore device " + text;
        // The prefix is part of the digest's input, so changing its text would give each machine a
        // new identifier.
        CIMD5 digest;
        digest.update((const unsigned char*)salted.data(), (unsigned int)salted.size());
        digest.finalize();
        return digest.asHEX();
    }
    return String("Unknown");
}

String CISystem::getSystemName() {
    struct utsname names;
    if (uname(&names) != 0) return String("Linux");
    return fromNative(names.sysname);
}

String CISystem::getSystemVersion() {
    struct utsname names;
    if (uname(&names) != 0) return String("");
    return fromNative(names.release);
}

String CISystem::getDeviceModel() {
    struct utsname names;
    // An empty machine name is treated like a failed call.
    if (uname(&names) != 0 || names.machine[0] == 0) return String("PC");
    return fromNative(names.machine);
}

// Builds a list of language codes in order of preference and returns the first one the engine
// knows. With LANGUAGE=fr:de and LANG=en_US.UTF-8 the list is fr, de, en and the answer is GERMAN;
// with no known code it is OTHER.
CILocalization::Language CISystem::getLanguage() {
    std::vector<std::string> preferred;
    if (const char* list = std::getenv("LANGUAGE")) {
        std::string all(list);
        size_t start = 0;
        // At start == size the rest is empty and adds nothing; start then becomes size + 1 and the
        // loop ends.
        while (start <= all.size()) {
            size_t colon = all.find(':', start);
            if (colon == std::string::npos) colon = all.size();
            // Empty items are skipped, so "de::en" gives de and en.
            if (colon > start) preferred.push_back(languageCode(all.substr(start, colon - start)));
            start = colon + 1;
        }
    }
    // The messages locale: LC_ALL over LC_MESSAGES over LANG. "C" and "POSIX" name no
    // language, so the next variable is asked.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // A variable set to nothing counts as unset.
        if (!value || !*value) continue;
        const std::string code = languageCode(value);
        if (code == "C" || code == "POSIX") continue;
        preferred.push_back(code);
        break;
    }
    for (const std::string& code : preferred) {
        if (code == "en") return CILocalization::ENGLISH;
        if (code == "de") return CILocalization::GERMAN;
        if (code == "ja") return CILocalization::JAPANESE;
    }
    return CILocalization::OTHER;
}

// ---------------------------------------------------------------- files

void CISystem::listDirectory(CIDirectory* directory, const String& path, const String& pattern,
                             bool skipDots) {
    if (!directory) return;
    std::string native;
    // A path that cannot be resolved or opened leaves the directory object as it was, with no
    // error reported.
    if (!CIFileSystem::getResolvedNativePath(path, native)) return;
    DIR* dir = opendir(native.c_str());
    if (!dir) return;
    // opendir fails on an empty path, so there is a last character to look at here.
    if (native.back() != '/') native += '/';

    while (struct dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        // Only the two directory links are dropped; other names that begin with a dot are still
        // listed.
        if (skipDots && (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)) continue;
        const String entryName = fromNative(name);
        if (!pattern.isEmpty() && !CIFileSystem::matchesWildcard(entryName, pattern)) continue;

        // stat never opens the entry, so FIFOs and devices are safe; they count as size 0.
        struct stat info;
        // stat follows symbolic links, so a link to a directory is listed as a directory. A link
        // that leads nowhere is listed as a file of size 0.
        const bool known = stat((native + name).c_str(), &info) == 0;
        const bool isDir = known && S_ISDIR(info.st_mode);
        // The size field is an int, so larger files report INT_MAX: a file of 3 GiB shows as
        // 2147483647 bytes.
        int size = 0;
        if (known && S_ISREG(info.st_mode))
            size = info.st_size > (off_t)INT_MAX ? INT_MAX : (int)info.st_size;
        directory->append(
            CIFile(entryName, path, size, isDir ? CIFILETYPE_DIRECTORY : CIFILETYPE_FILE));
    }
    closedir(dir);
}

bool CISystem::moveFile(const String& from, const String& to) {
    std::string source;
    std::string target;
    if (!CIFileSystem::getResolvedNativePath(from, source) ||
        !CIFileSystem::getResolvedNativePath(to, target))
        return false;
    // Within one file system the rename does the whole job and replaces an existing target file.
    // Of its failures only EXDEV is worth a copy; the others would stop the copy as well or must
    // be respected.
    if (std::rename(source.c_str(), target.c_str()) == 0) return true;
    if (errno != EXDEV) return false;

    // Another file system: copy, then remove the source.
    struct stat info;
    // lstat looks at the entry itself, so a symbolic link is moved as a link and what it points to
    // stays where it is.
    if (lstat(source.c_str(), &info) != 0) return false;
    std::error_code ec;
    if (S_ISREG(info.st_mode)) {
        if (!copyRegularFile(source, target)) return false;
    } else if (S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode)) {
        // Nothing may stand at the target, not even a dangling link. Otherwise the copy would mix
        // with what is there, and the clean-up after a failed copy would delete it.
        if (std::filesystem::symlink_status(target, ec).type() != std::filesystem::file_type::not_found)
            return false;
        std::filesystem::copy(source, target,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::copy_symlinks,
                              ec);
        if (ec) {
            std::filesystem::remove_all(target, ec);
            return false;
        }
    } else {
        return false;
    }
    // The source goes only after the copy is complete. If removing it fails the result is false
    // although the target is already in place.
    std::filesystem::remove_all(source, ec);
    return !ec;
}

bool CISystem::createDirectory(const String& path) {
    std::string native;
    if (!CIFileSystem::getResolvedNativePath(path, native)) return false;
    struct stat info;
    if (stat(native.c_str(), &info) == 0) return true;

    // Every missing level, from the first; a relative path stays relative.
    for (size_t i = 1; i <= native.size(); ++i) {
        // Stops at the end of each name. "a//b/c" makes "a", "a//b" and "a//b/c"; the next test
        // skips the doubled slash, and it also keeps a leading slash from counting as a level.
        if (i < native.size() && native[i] != '/') continue;
        if (native[i - 1] == '/') continue;
        const std::string level = native.substr(0, i);
        // EEXIST is the normal case for the levels already there, and also covers another process
        // making one at the same moment.
        if (mkdir(level.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    // EEXIST may have come from a plain file at the last level, so the result is checked once
    // more.
    return stat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// ---------------------------------------------------------------- programs and URLs

int CISystem::executeCommand(const String& command, const String& arguments) {
    std::string nativeCommand;
    std::string nativeArguments;
    if (!CIFileSystem::getNativePath(command, nativeCommand) ||
        !CIFileSystem::getNativePath(arguments, nativeArguments))
        return -1;

    std::vector<std::string> words;
    splitWords(nativeCommand, words);
    // Without a command the arguments are never run as one.
    if (words.empty()) {
        CILog::getDefaultLog()->info() << "[Core] No command to run" << CILog::endl;
        return -1;
    }
    // The command text may carry arguments of its own: the command "tar -x" with the arguments
    // "'my file'" runs tar with -x and my file.
    splitWords(nativeArguments, words);
    std::vector<char*> argv;
    // argv points into the strings of words, so words must not change until the program has been
    // started.
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);

    pid_t pid = 0;
    // No shell is involved; a name without a slash is looked up in PATH. The error is returned
    // directly and not through errno.
    const int error = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        CILog::getDefaultLog()->info() << "[Core] Could not run command: " << command << " ("
                                       << std::strerror(error) << ")" << CILog::endl;
        return -1;
    }
    int status = 0;
    // The caller is blocked until the program ends. A signal that interrupts the wait just starts
    // it again.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // The convention of the shells: a program killed by signal 9 returns 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

bool CISystem::openURL(const String& url) {
    std::string native;
    if (!CIFileSystem::getNativePath(url, native) || native.empty()) return false;
    // xdg-open would take a leading '-' as one of its options.
    if (native[0] == '-') {
        CILog::getDefaultLog()->info() << "[Core] Refused URL: " << url << CILog::endl;
        return false;
    }
    if (SDL_OpenURL(native.c_str()) != 0) {
        CILog::getDefaultLog()->info() << "[Core] Could not open URL: " << url << " ("
                                       << SDL_GetError() << ")" << CILog::endl;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- settings

// The settings store always passes the empty name: the per-user plist file.
void CISystem::saveSettings(CISettings& settings, const String& file) {
    if (file.isEmpty())
        CIPList::saveSettings(settings);
    else
        CIPList::saveSettings(settings, file);
}

void CISystem::loadSettings(CISettings& settings, const String& file) {
    if (file.isEmpty())
        CIPList::loadSettings(settings);
    else
        CIPList::loadSettings(settings, file);
}

}  // namespace core
