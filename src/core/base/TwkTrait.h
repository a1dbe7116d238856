#pragma once
// The two mix-ins of objects that talk in events: a connectable owns a signal that receivers connect
// to; an event receiver is a face to which others send (event code, payload) directly.

#include <cstdint>

#include "libqz/qzSignal.h"
#include "core/base/TwkEventLock.h"

namespace twk::trait {

class TwkConnectable {
public:
    libqz::qzSignal::Handle Connect(const libqz::qzSignal::Slot& slot) { return signal_.Connect(slot); }
    void Disconnect(libqz::qzSignal::Handle handle) { signal_.Disconnect(handle); }
    libqz::qzSignal& GetSignal() { return signal_; }

protected:
    // Raises on the own signal under the global event lock. With no receiver there is nothing to
    // deliver, so the process-wide lock is not taken for nothing (a receiver connecting meanwhile
    // is no different from one connecting a moment later).
    void RaiseEvent(uint32_t code, void* payload)
    {
        if (signal_.ConnectionCount() != 0) RaiseLocked(signal_, code, payload);
    }

private:
    libqz::qzSignal signal_;
};

class TwkEventReceiver {
public:
    virtual ~TwkEventReceiver() = default;
    // Hands the event to OnEvent on the calling thread; no lock is taken here.
    void SendEvent(uint32_t code, void* payload) { OnEvent(code, payload); }

protected:
    virtual void OnEvent(uint32_t code, void* payload) {}
};

}  // namespace twk::trait
