// X11 visuals for the SDL windows; kept apart so Xlib's macros stay out of other files.
#pragma once

namespace core {

// The id of a 32-bit TrueColor visual of the default screen, through which the desktop
// shows where a window's alpha is below one; 0 when the server has none or cannot be reached.
unsigned long x11ArgbVisual();

}  // namespace core
