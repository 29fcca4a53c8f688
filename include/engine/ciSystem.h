// System services: the interface through which the engine reaches the operating system.
// The singleton CISystem (platform layer) is created on first use and never destroyed.
#pragma once

#include "ciArray.h"
#include "ciEvent.h"
#include "ciLocalization.h"
#include "ciPoint.h"
#include "ciString.h"
#include "ciVertex.h"

namespace core {

class CIBitmap;
class CIDirectory;
class CISettings;

class CISystemBase {
public:
    CISystemBase();
    virtual ~CISystemBase() {}

    virtual void buildFontSearchDirectoryList(CIArray<String>& list) = 0;
    virtual char getDirectorySeparator() const = 0;
    virtual unsigned long long getMilliseconds();
    virtual int getTimezone() = 0;  // minutes east of GMT
    virtual void sleep(int milliseconds) = 0;
    virtual String getApplicationDir();
    virtual void setApplicationDir(const String& dir);
    virtual int getScreenWidth() = 0;
    virtual int getScreenHeight() = 0;
    virtual CIPoint<int> getCursorPos();  // origin at the top left
    virtual void hideCursor();
    virtual void showCursor();
    virtual String getUsername() = 0;
    virtual String getRealName();
    virtual String getOperatingSystem();
    virtual String getDeviceName() = 0;
    virtual String getDeviceIdentifier() = 0;
    virtual String getSystemName() = 0;
    virtual String getSystemVersion() = 0;
    virtual String getDeviceModel() = 0;
    virtual unsigned long long highPerformanceCounter() = 0;
    virtual unsigned long long highPerformanceFrequency() = 0;
    virtual void listDirectory(CIDirectory* directory, const String& path, const String& pattern,
                               bool skipDots);
    virtual bool loadBitmapFromFile(CIBitmap* bitmap, const String& file);
    virtual bool saveBitmapToFile(CIBitmap* bitmap, const String& file);
    virtual bool moveFile(const String& from, const String& to);
    virtual bool createDirectory(const String& path);
    // Runs the command with the arguments; returns its exit status.
    virtual int executeCommand(const String& command, const String& arguments) = 0;
    virtual bool openURL(const String& url);
    virtual CIDeviceOrientation getDeviceOrientation();
    // Raises orientationEvent on every call.
    virtual void setDeviceOrientation(CIDeviceOrientation orientation);
    virtual CIVertex<float> getDeviceOrientationAngles();
    virtual CILocalization::Language getLanguage();
    virtual void saveSettings(CISettings& settings, const String& file);
    virtual void loadSettings(CISettings& settings, const String& file);

    // Font folders in search order; filled on the first call, then fixed.
    CIArray<String> getFontSearchDirectorys();

    CIEventBase<CIDeviceOrientationEventParameters> orientationEvent;

protected:
    String applicationDir;
    CIArray<String> fontSearchDirectories;  // empty until the first request
    CIDeviceOrientation deviceOrientation;
    CIVertex<float> orientationAngles;
};

}  // namespace core
