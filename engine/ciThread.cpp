// CIThreadBase: flags and the terminated event.
#include "ciThread.h"

namespace core {

CIThreadBase::CIThreadBase() : running(true), terminateRequested(false) {}

CIThreadBase::~CIThreadBase() {}

void CIThreadBase::terminate() { terminateRequested = true; }

bool CIThreadBase::isRunning() const { return running; }
bool CIThreadBase::isTerminated() const { return terminateRequested; }
void CIThreadBase::setRunning(bool running) { this->running = running; }

void CIThreadBase::terminated() {
    running = false;
    CIEventParameters parameters;
    parameters.sender = this;
    onTerminated(parameters);
}

}  // namespace core
