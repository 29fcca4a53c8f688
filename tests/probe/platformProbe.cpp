// Compiled by the platform-boundary tests, never linked: a platform-neutral file
// that reaches for SDL. With the core's flags it must stop at <SDL.h>; with the
// Linux layer's flags the same file builds.
#include "ciPlatform.h"
#include "ciString.h"

#include <SDL.h>

int platformProbe() { return (int)sizeof(SDL_Event) + (int)sizeof(core::CIMutex); }
