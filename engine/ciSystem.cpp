// The platform-neutral part of the system services: what every platform inherits.
#include "ciSystem.h"

namespace core {

// Gives the system services defaults that need no platform code: bitmap, file and settings calls
// do nothing or return false, and composed answers come from other methods of the class.
// Orientation and application directory are stored state. The font search list is built on first
// request and then kept.
CISystemBase::CISystemBase() : deviceOrientation(3) {}

unsigned long long CISystemBase::getMilliseconds() {
    // Whole ticks per millisecond: at 10,000,000 ticks a second this is 10,000, so a count of
    // 50,000 gives 5. Below 1,000 ticks a second it truncates to 0, and the raw count is returned
    // to avoid dividing by zero.
    const unsigned long long perMillisecond = highPerformanceFrequency() / 1000;
    if (perMillisecond == 0) return highPerformanceCounter();
    return highPerformanceCounter() / perMillisecond;
}

String CISystemBase::getApplicationDir() { return applicationDir; }

void CISystemBase::setApplicationDir(const String& dir) { applicationDir = dir; }

CIPoint<int> CISystemBase::getCursorPos() { return CIPoint<int>(0, 0); }

void CISystemBase::hideCursor() {}

void CISystemBase::showCursor() {}

String CISystemBase::getRealName() { return getUsername(); }

String CISystemBase::getOperatingSystem() { return getSystemName() + " " + getSystemVersion(); }

void CISystemBase::listDirectory(CIDirectory*, const String&, const String&, bool) {}

bool CISystemBase::loadBitmapFromFile(CIBitmap*, const String&) { return false; }

bool CISystemBase::saveBitmapToFile(CIBitmap*, const String&) { return false; }

bool CISystemBase::moveFile(const String&, const String&) { return false; }

bool CISystemBase::createDirectory(const String&) { return false; }

bool CISystemBase::openURL(const String&) { return false; }

CIDeviceOrientation CISystemBase::getDeviceOrientation() { return deviceOrientation; }

void CISystemBase::setDeviceOrientation(CIDeviceOrientation orientation) {
    // Stored before the event goes out, so a handler that calls getDeviceOrientation gets the new
    // value.
    deviceOrientation = orientation;
    CIDeviceOrientationEventParameters parameters;
    parameters.sender = nullptr;
    parameters.orientation = orientation;
    orientationEvent(parameters);
}

CIVertex<float> CISystemBase::getDeviceOrientationAngles() { return orientationAngles; }

CILocalization::Language CISystemBase::getLanguage() { return CILocalization::ENGLISH; }

void CISystemBase::saveSettings(CISettings&, const String&) {}

void CISystemBase::loadSettings(CISettings&, const String&) {}

CIArray<String> CISystemBase::getFontSearchDirectorys() {
    // Never empty once built: the application directory comes last.
    if (fontSearchDirectories.empty()) {
        buildFontSearchDirectoryList(fontSearchDirectories);
        // Cached with the directory as it is now, so setApplicationDir has to come before the
        // first request.
        fontSearchDirectories.append(getApplicationDir());
    }
    return fontSearchDirectories;
}

}  // namespace core
