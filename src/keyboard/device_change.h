#pragma once
// Device arrival and removal as the main window handles them: from the interface path alone it
// decides whether a notice concerns one of the device table's interfaces; if so the link is closed
// and opened again from that entry, or, when that fails, from the first entry of the whole table
// that opens, so that pulling one interface never loses a keyboard still plugged in. Then, with the
// keyboard open, the window refreshes itself (and a pending factory restore ends when this notice
// reopened the link, and a reopened link is given the assigned keys and the lighting again);
// without it the firmware version becomes unknown and, after a removal with no restore pending,
// the window shows that the keyboard is not connected. The program goes on: it waits, in the tray,
// for the keyboard to come back. Every arrival reopens the filter channel. Runs on the
// user-interface thread, one notice at a time, in the order they came.
#include <cstdint>

#include "keyboard/keyboard_link.h"
#include "platform/device_monitor.h"

namespace tavelin {

// What the handling needs of the rest of the main window.
class IDeviceChangeTarget {
public:
    virtual ~IDeviceChangeTarget() = default;
    // The reconnect refresh: firmware version read and shown, lighting lists and assigned keys
    // shown again.
    virtual void RefreshAfterReconnect() = 0;
    // Whether a factory restore waits for the keyboard to come back after its restart: losing
    // the keyboard then is that restart, not a disconnection.
    virtual bool RestorePending() const = 0;
    // The keyboard came back after the restore (a notice reopened the link): the wait is over.
    virtual void RestoreEnded() = 0;
    // Shows the link's firmware version (left as it is when unknown).
    virtual void ShowFirmwareVersion() = 0;
    // The keyboard is gone: the window disables what needs it and says so; the program stays.
    virtual void ShowDisconnected() = 0;
    // A notice opened the link again: the assigned-key table and the current lighting are sent,
    // and the window's controls work again.
    virtual void Reconnected() = 0;
    // Opens the filter-driver channel again.
    virtual void ReopenFilterChannel() = 0;
};

// What a notice led to, for the caller's diagnostics and for tests.
enum class DeviceChangeOutcome {
    Ignored,        // another interface class, or a path that does not parse
    Refreshed,      // the keyboard is open: the window refreshed
    KeyboardLost,   // no keyboard open; the window stays (arrival, or a restore is pending)
    Disconnected,   // no keyboard open after a removal and no restore pending: shown as such
};

class DeviceChangeHandler {
public:
    // `link` and `target` must outlive the handler.
    DeviceChangeHandler(KeyboardLink& link, IDeviceChangeTarget& target);

    DeviceChangeOutcome OnDeviceChange(const DeviceChangeNotice& notice);

private:
    KeyboardLink& link_;
    IDeviceChangeTarget& target_;
};

}  // namespace tavelin
