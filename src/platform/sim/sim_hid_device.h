#pragma once
// A simulated HID device as the sim world sees it: the interfaces (top-level collections) it
// presents and what it does with the reports handed to them. The world's HidPort lists the
// interfaces of every plugged device and forwards each exchange on an open handle here.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/hid_port.h"

namespace tavelin {

struct SimHidInterface {
    std::string path;               // canonical path, "hid#vid_xxxx&pid_xxxx[&mi_NN][&colNN]#sim/..."
    HidAttributes attributes;
    HidCapabilities capabilities;
    // Held by the system (keyboard and mouse collections): an open asking for read or write
    // access fails; an open with access 0 still reads attributes and capabilities.
    bool exclusive = false;
    // The device takes a write at once and never holds the writer (a device of the user-space
    // HID driver, as the daemon's virtual device is): the write runs on the caller's thread.
    bool writesAtOnce = false;
};

class SimHidDevice {
public:
    virtual ~SimHidDevice() = default;
    // The device's interfaces in enumeration order; fixed for the device's lifetime.
    virtual std::vector<SimHidInterface> Interfaces() const = 0;
    // The exchanges, by index into Interfaces(). They may be called from several threads at once
    // (Write runs on the handle's I/O thread, or the caller's for an interface that writesAtOnce) and must be thread-safe. Write returns the byte
    // count or -errno; it may block (a test device that hangs) and the caller's time limit still
    // holds.
    virtual long Write(size_t interfaceIndex, std::span<const uint8_t> report) = 0;
    virtual bool SetFeature(size_t interfaceIndex, std::span<const uint8_t> report) = 0;
    virtual bool GetFeature(size_t interfaceIndex, std::span<uint8_t> report) = 0;
};

}  // namespace tavelin
