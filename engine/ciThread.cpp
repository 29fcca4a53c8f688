// CIThreadBase: flags and the terminated event.
#include "ciThread.h"

namespace core {

CIThreadBase::CIThreadBase() : running(true), terminateRequested(false), raisingAlive(nullptr) {}

CIThreadBase::~CIThreadBase() {
    if (raisingAlive) *raisingAlive = false;
}

void CIThreadBase::terminate() { terminateRequested = true; }

bool CIThreadBase::isRunning() const { return running; }
bool CIThreadBase::isTerminated() const { return terminateRequested; }
void CIThreadBase::setRunning(bool running) { this->running = running; }

void CIThreadBase::terminated() {
    running = false;
    CIEventParameters parameters;
    parameters.sender = this;
    bool alive = true;
    bool* outer = raisingAlive;
    raisingAlive = &alive;
    // Raised by hand so that a handler deleting this thread ends the loop.
    for (int i = 0; i < onTerminated.handlers.count(); ++i) {
        (*onTerminated.handlers[i])(parameters);
        if (!alive) {
            if (outer) *outer = false;
            return;
        }
    }
    raisingAlive = outer;
}

}  // namespace core
