// The platform's CIApplication and SYSWindow, chosen here and only here.
#pragma once

#if defined(__linux__)
#include "Systems/Linux/ciApplicationSDL.h"
#include "Systems/Linux/uiSysWindowSDL.h"
#else
#error "No platform layer for this system: engine/Systems/ has only Linux"
#endif
