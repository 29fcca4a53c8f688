// Linux system services: CISystem on POSIX, SDL2 (screen, cursor, URLs) and fontconfig.
// Reached only through the never-destroyed singleton CISystem::getSystem().
#pragma once

#include "ciSystem.h"

namespace core {

class CISystem : public CISystemBase {
public:
    static CISystem* getSystem();

    // The application directory starts as the executable's folder followed by "Resources/".
    CISystem();

    void buildFontSearchDirectoryList(CIArray<String>& list) override;
    char getDirectorySeparator() const override { return '/'; }
    int getTimezone() override;
    void sleep(int milliseconds) override;
    int getScreenWidth() override;
    int getScreenHeight() override;
    CIPoint<int> getCursorPos() override;
    void hideCursor() override;
    void showCursor() override;
    String getUsername() override;
    String getDeviceName() override;
    // A digest of /etc/machine-id (never the raw id); "Unknown" without one.
    String getDeviceIdentifier() override;
    String getSystemName() override;
    String getSystemVersion() override;
    // The machine type (uname -m, e.g. "x86_64"); "PC" when unknown.
    String getDeviceModel() override;
    unsigned long long highPerformanceCounter() override;
    unsigned long long highPerformanceFrequency() override;
    // Paths here go through CIFileSystem::parseFilename ("./" is the application directory).
    void listDirectory(CIDirectory* directory, const String& path, const String& pattern,
                       bool skipDots) override;
    // Across file systems: a copy, then the source is removed.
    bool moveFile(const String& from, const String& to) override;
    // Every missing level; a relative path stays relative.
    bool createDirectory(const String& path) override;
    // The command and the arguments are split at blanks (single or double quotes group)
    // and passed as an argument vector; no shell sees them. -1 when nothing could start.
    int executeCommand(const String& command, const String& arguments) override;
    // Through SDL_OpenURL (xdg-open with the URL as one argument); false when it fails
    // or the URL is empty, holds a NUL or starts with '-'.
    bool openURL(const String& url) override;
    CILocalization::Language getLanguage() override;
    void saveSettings(CISettings& settings, const String& file) override;
    void loadSettings(CISettings& settings, const String& file) override;

private:
    bool initVideo();  // lazily starts SDL's video subsystem; false without a display

    int videoState;  // 0 not tried, 1 running, -1 failed
};

}  // namespace core
