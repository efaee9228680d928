#pragma once
// The HID port on Windows: the present interfaces of the HID class (SetupAPI, class GUID from
// HidD_GetHidGuid) with their paths exactly as Windows gives them, opened with CreateFileW for
// overlapped I/O; attributes and capabilities from hid.dll, feature reports with
// HidD_SetFeature/HidD_GetFeature, and output reports with an overlapped WriteFile that is
// cancelled (CancelIoEx) and waited for when it does not finish in time.
#include "platform/hid_port.h"

namespace tavelin {

class WindowsHidPort final : public HidPort {
public:
    std::vector<HidInterfaceEntry> EnumerateInterfaces() override;
    std::unique_ptr<HidHandle> Open(const std::string& path, uint32_t access, std::string* error = nullptr) override;
};

}  // namespace tavelin
