// Typed synchronous multicast events: an event owns its handlers and calls them
// in the order they were added. Also the parameter records of the foundation.
#pragma once

#include "ciArray.h"
#include "ciString.h"

namespace core {

class CIBase;

namespace detail {
// The raises running on this thread, innermost first: an event's destructor
// marks its own, so a raise whose handler destroyed the event ends at once.
struct CIEventRaise {
    const void* event;
    bool alive;
    CIEventRaise* outer;
};

inline CIEventRaise*& currentEventRaises() {
    static thread_local CIEventRaise* innermost = nullptr;
    return innermost;
}
}  // namespace detail

template <class P>
class CIEventBase {
public:
    // A bound call; deleted through this base by the event that owns it.
    class CIEventHandler {
    public:
        CIEventHandler() {}
        virtual ~CIEventHandler() {}
        virtual void operator()(P const& parameters) = 0;

        void setName(const String& name) { this->name = name; }
        String getName() const { return name; }

    protected:
        String name;
    };

    // Calls `method` on `object`; the object is not owned.
    template <class C>
    class CIClassEventHandler : public CIEventHandler {
    public:
        typedef void (C::*Method)(P const&);

        CIClassEventHandler(C* object, Method method) : object(object), method(method) {}
        void operator()(P const& parameters) override { (object->*method)(parameters); }

        C* object;
        Method method;
    };

    CIEventBase() {}
    ~CIEventBase() {
        for (detail::CIEventRaise* raise = detail::currentEventRaises(); raise; raise = raise->outer)
            if (raise->event == this) raise->alive = false;
        clear();
    }

    // A copy starts without handlers (they are owned by the original);
    // assigning leaves the handlers of the target as they are.
    CIEventBase(const CIEventBase&) {}
    CIEventBase& operator=(const CIEventBase&) { return *this; }

    // Binds object and method; the same pair may be added more than once.
    template <class C>
    void add(C* object, void (C::*method)(P const&)) {
        handlers.append(new CIClassEventHandler<C>(object, method));
    }

    // Appends a handler made elsewhere; the event takes ownership.
    void addHandler(CIEventHandler* handler) {
        if (handler) handlers.append(handler);
    }

    // Calls every handler in list order; handlers added meanwhile are called too.
    // A handler may destroy the event (for example by deleting its owner): the
    // raise then stops and returns false, and the caller must not touch the owner.
    bool operator()(P const& parameters) {
        RaiseScope scope(this);
        for (int i = 0; i < handlers.count(); ++i) {
            (*handlers[i])(parameters);
            if (!scope.frame.alive) return false;
        }
        return true;
    }

    // Deletes every handler.
    void clear() {
        for (int i = 0; i < handlers.count(); ++i) delete handlers[i];
        handlers.clear();
    }

    bool hasHandlers() const { return !handlers.empty(); }
    int getHandlerCount() const { return handlers.count(); }
    // Null when index is out of range. The event keeps ownership.
    CIEventHandler* getHandler(int index) const {
        return index >= 0 && index < handlers.count() ? handlers[index] : nullptr;
    }

private:
    // Registers a raise on this thread for its duration (also when a handler throws).
    struct RaiseScope {
        explicit RaiseScope(const CIEventBase* event) : frame{event, true, detail::currentEventRaises()} {
            detail::currentEventRaises() = &frame;
        }
        ~RaiseScope() { detail::currentEventRaises() = frame.outer; }
        RaiseScope(const RaiseScope&) = delete;
        RaiseScope& operator=(const RaiseScope&) = delete;
        detail::CIEventRaise frame;
    };

    CIArray<CIEventHandler*> handlers;  // owned
};

// Sent by a thread's terminated event and a timer's tick event.
struct CIEventParameters {
    CIBase* sender = nullptr;
};

// Device orientation, 1 to 4.
typedef int CIDeviceOrientation;

struct CIDeviceOrientationEventParameters {
    CIBase* sender = nullptr;  // always null
    CIDeviceOrientation orientation = 3;
};

}  // namespace core
