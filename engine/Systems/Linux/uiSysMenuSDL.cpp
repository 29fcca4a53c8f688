// The platform's native-menu back end on Linux.
#include "uiSysMenuSDL.h"

namespace core {

UISysMenuBackend* UISystem::platformBackend() {
    static UISysMenuSDL* const backend = new UISysMenuSDL();
    return backend;
}

}  // namespace core
