#include "platform/windows/windows_device_monitor.h"

// clang-format off
#include <windows.h>
#include <dbt.h>
// clang-format on

#include <condition_variable>
#include <cstring>

#include "platform/hid_port.h"
#include "platform/win_text.h"

namespace tavelin {
namespace {

bool IsHidClass(const GUID& guid) {
    return guid.Data1 == kHidInterfaceClass.data1 && guid.Data2 == kHidInterfaceClass.data2 &&
           guid.Data3 == kHidInterfaceClass.data3 &&
           std::memcmp(guid.Data4, kHidInterfaceClass.data4, sizeof guid.Data4) == 0;
}

LRESULT CALLBACK MonitorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DEVICECHANGE) {
        auto* callback = reinterpret_cast<DeviceMonitor::Callback*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        DeviceChangeNotice notice;
        if (callback && *callback && WindowsDeviceMonitor::NoticeFromMessage(wParam, lParam, notice))
            (*callback)(notice);
        return TRUE;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

bool WindowsDeviceMonitor::NoticeFromMessage(uintptr_t wParam, intptr_t lParam, DeviceChangeNotice& notice) {
    if (wParam != DBT_DEVICEARRIVAL && wParam != DBT_DEVICEREMOVECOMPLETE) return false;
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
    if (!header || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) return false;
    const auto* broadcast = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
    // The name runs to the end of the broadcast, NUL-terminated within dbch_size.
    const size_t offset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
    if (header->dbch_size < offset) return false;
    const size_t maxChars = (header->dbch_size - offset) / sizeof(wchar_t);
    size_t length = 0;
    while (length < maxChars && broadcast->dbcc_name[length] != L'\0') ++length;
    notice.kind = wParam == DBT_DEVICEARRIVAL ? DeviceChangeKind::Arrival : DeviceChangeKind::Removal;
    notice.path = Narrow(std::wstring(broadcast->dbcc_name, length));
    notice.interfaceClass = IsHidClass(broadcast->dbcc_classguid) ? DeviceInterfaceClass::Hid
                                                                  : DeviceInterfaceClass::Other;
    return true;
}

WindowsDeviceMonitor::~WindowsDeviceMonitor() { Stop(); }

bool WindowsDeviceMonitor::IsRunning() const { return running_; }

bool WindowsDeviceMonitor::Start(Callback callback, std::string* error) {
    Stop();
    callback_ = std::move(callback);
    std::mutex startMutex;
    std::condition_variable startCv;
    bool started = false;
    std::string why;
    thread_ = std::thread([&, this] { Run(&why, &started, &startMutex, &startCv); });
    {
        std::unique_lock lock(startMutex);
        startCv.wait(lock, [&] { return started || !why.empty(); });
    }
    if (!started) {
        thread_.join();
        if (error) *error = why;
        return false;
    }
    running_ = true;
    return true;
}

void WindowsDeviceMonitor::Run(std::string* error, bool* started, std::mutex* startMutex,
                               std::condition_variable* startCv) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    auto fail = [&](const char* what) {
        std::lock_guard lock(*startMutex);
        *error = std::string(what) + ": " + SystemErrorText(GetLastError());
        startCv->notify_all();
    };
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = MonitorWindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return fail("register window class");
    HWND window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (!window) return fail("create the notice window");
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&callback_));
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    std::memcpy(&filter.dbcc_classguid, &kHidInterfaceClass, sizeof filter.dbcc_classguid);
    HDEVNOTIFY registration = RegisterDeviceNotificationW(
        window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE | DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
    if (!registration) {
        DestroyWindow(window);
        return fail("register for device notices");
    }
    window_ = window;
    {
        std::lock_guard lock(*startMutex);
        *started = true;
        startCv->notify_all();
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    UnregisterDeviceNotification(registration);
}

void WindowsDeviceMonitor::Stop() {
    if (!thread_.joinable()) return;
    // Closing the window ends the monitor thread's message loop.
    if (HWND window = static_cast<HWND>(window_.exchange(nullptr))) PostMessageW(window, WM_CLOSE, 0, 0);
    thread_.join();
    running_ = false;
    callback_ = nullptr;
}

}  // namespace tavelin
