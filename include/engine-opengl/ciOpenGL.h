// CIOpenGL: enumeration conversions to OpenGL constants and the driver's information
// texts. Constants are returned as plain numbers, so no GL header leaks out of here.
#pragma once

#include "ciBitmapChannel.h"
#include "ciMesh.h"
#include "ciRenderer.h"
#include "ciString.h"
#include "ciVertexbuffer.h"

namespace core {

class CIOpenGL {
public:
    // Entry points resolve lazily through libepoxy: nothing to load.
    static void initGLEW() {}

    // True when an OpenGL context is current on this thread; GL calls other than
    // these queries need one.
    static bool hasCurrentContext();

    static String getVendor();
    static String getRenderer();
    static String getVersion();
    static String getGLSLVersion();
    static String getExtensionString();
    // True when the driver's extension string holds name followed by a blank.
    static bool isExtensionSupported(const String& name);
    // The same test on a given list.
    static bool extensionListContains(const String& list, const String& name);
    // Video memory in KiB (NVX memory information); 0 without the extension.
    static int getTotalVRAM();
    static int getAvailableVRAM();
    // "OpenGL Informations\n" and the four driver lines.
    static String getInformations();
    static String getInformationString();

    static unsigned int convertCompareFunction(CIRenderer::CompareFunc func);
    static unsigned int convertState(CIRenderer::States state);   // 0 for an unknown state
    static unsigned int convertPrimitiveMode(CIPrimitiveMode mode);
    static unsigned int convertDataType(CIDataType type);         // 0 for an unknown type
    static unsigned int convertColorOrder(CIBitmapChannel::Name name);
    // Half components upload as half floats; double ones are converted to float first.
    static unsigned int convertBitmapFormat(CIBitmapChannel::Type type);
};

}  // namespace core
