#pragma once
// The HID port on Linux: hidraw nodes listed from sysfs, one interface per top-level collection,
// opened through /dev/hidrawN; feature reports through HIDIOCSFEATURE/HIDIOCGFEATURE, writes on
// an I/O thread with a time limit (hidraw writes block and ignore O_NONBLOCK).
#include <filesystem>
#include <linux/hidraw.h>

#include "platform/clock.h"
#include "platform/hid_port.h"

namespace tavelin {

class LinuxHidPort final : public HidPort {
public:
    explicit LinuxHidPort(std::filesystem::path sysfsRoot = "/sys", std::filesystem::path devRoot = "/dev",
                          Clock& clock = SystemClock());

    std::vector<HidInterfaceEntry> EnumerateInterfaces() override;
    // Only paths this port lists are opened: the node part must be <devRoot>/hidrawN and the whole
    // path must be one of that node's interface paths.
    std::unique_ptr<HidHandle> Open(const std::string& path, uint32_t access, std::string* error = nullptr) override;

private:
    std::filesystem::path sysfsRoot_;
    std::filesystem::path devRoot_;
    Clock& clock_;
};

// HIDIOCGRAWINFO reports the ids as signed 16-bit numbers; 0xDEED arrives negative.
HidAttributes AttributesFromRawInfo(const hidraw_devinfo& info, uint16_t versionNumber);

}  // namespace tavelin
