#pragma once
// The device-notice port on Windows: a message-only window on a thread of its own, registered
// with RegisterDeviceNotificationW for the arrival and removal of device interfaces of every
// class; each WM_DEVICECHANGE broadcast about a device interface becomes one notice.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/device_monitor.h"

namespace tavelin {

class WindowsDeviceMonitor final : public DeviceMonitor {
public:
    // The window class of the monitor's window (a test finds the window by it).
    static constexpr const wchar_t* kWindowClass = L"TavelinDeviceMonitor";

    WindowsDeviceMonitor() = default;
    ~WindowsDeviceMonitor() override;
    bool Start(Callback callback, std::string* error = nullptr) override;
    void Stop() override;
    bool IsRunning() const override;

    // The notice a WM_DEVICECHANGE message carries; false for every other event or broadcast.
    static bool NoticeFromMessage(uintptr_t wParam, intptr_t lParam, DeviceChangeNotice& notice);

private:
    void Run(std::string* error, bool* started, std::mutex* startMutex, std::condition_variable* startCv);

    Callback callback_;
    std::thread thread_;
    std::atomic<void*> window_{nullptr};
    std::atomic<bool> running_{false};
};

}  // namespace tavelin
