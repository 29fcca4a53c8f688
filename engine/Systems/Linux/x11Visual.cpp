/*
 * Asks the X server over a connection opened just for this query and keeps only the numeric id
 * past closing.
 */
#include "x11Visual.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace core {

unsigned long x11ArgbVisual() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    XVisualInfo found;
    const unsigned long id =
        XMatchVisualInfo(display, DefaultScreen(display), 32, TrueColor, &found) ? found.visualid : 0;
    XCloseDisplay(display);
    return id;
}

}  // namespace core
