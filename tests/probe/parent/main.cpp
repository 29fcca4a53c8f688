// Links the whole engine from a parent project and calls into both layers.
#include "ciPlatform.h"
#include "ciString.h"

int main() {
    const core::String separator(core::CISystem::getSystem()->getDirectorySeparator());
    core::CIMutex mutex;
    return mutex.lock() && mutex.unlock() && separator.compare("/") ? 0 : 1;
}
