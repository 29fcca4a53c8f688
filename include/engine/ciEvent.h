// Typed synchronous multicast events: an event owns its handlers and calls them
// in the order they were added. Also the parameter records of the foundation.
#pragma once

#include "ciArray.h"
#include "ciString.h"

namespace core {

class CIBase;

template <class P>
class CIEventBase {
public:
    // A bound call; deleted through this base by the event that owns it.
    class CIEventHandler {
    public:
        CIEventHandler() {}
        virtual ~CIEventHandler() {}
        virtual void operator()(P const& parameters) = 0;

        void setName(String name) { this->name = name; }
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
    ~CIEventBase() { clear(); }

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
    void operator()(P const& parameters) {
        for (int i = 0; i < handlers.count(); ++i) (*handlers[i])(parameters);
    }

    // Deletes every handler.
    void clear() {
        for (int i = 0; i < handlers.count(); ++i) delete handlers[i];
        handlers.clear();
    }

    bool hasHandlers() const { return !handlers.empty(); }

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
