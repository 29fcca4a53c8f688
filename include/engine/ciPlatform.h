// The platform's concrete CIMutex, CIThread, CISystem and CITCPClient, chosen
// here and only here. Neutral code that creates or calls them includes this
// header; the interfaces alone are in ciMutex.h, ciThread.h, ciSystem.h and
// ciNetworkClient.h.
#pragma once

#if defined(__linux__)
#include "Systems/Linux/sysMutexPOSIX.h"
#include "Systems/Linux/sysThreadPOSIX.h"
#include "Systems/Linux/sysLinux.h"
#include "Systems/Linux/ciTCPClientBSD.h"
#else
#error "No platform layer for this system: engine/Systems/ has only Linux"
#endif
