#pragma once
// Key capture on Windows without a driver, inside the program's process: a low-level keyboard
// hook (WH_KEYBOARD_LL) on a thread of its own holds back the keys of the held-back table and
// reports them, and replacements go out with SendInput. It speaks the capture contract
// (contract/filter_contract.h) through the driver-transport port, and takes the virtual HID
// device's carriers (contract/device_identity.h) through the HID port, so the program above it is
// the same as with the capture driver.
//
// Threads: the hook thread runs the hook and its message loop and never waits for the program:
// it decides under a lock held only to look at the table and queue the event, and returns. The
// completion thread ends the requests of the connections (their RequestEnd runs there, so the
// program's listeners do, as on the transport's own thread of the other ports). Injection runs
// on the caller's thread (the program's key handler or playback).
//
// What it cannot do (README.md, "Windows"): windows of programs running elevated do not feed a
// hook of a program that is not, and the secure desktop (sign-in, UAC prompts, Ctrl+Alt+Del)
// feeds none; Windows removes a hook that keeps a key longer than LowLevelHooksTimeout; keys other
// programs inject look like any key to the hook.
#include <array>
#include <atomic>
#include <bitset>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "contract/filter_contract.h"
#include "platform/driver_transport.h"
#include "platform/hid_port.h"
#include "platform/windows/windows_key_usage.h"

namespace tavelin {

class KeyboardHookCapture final : public std::enable_shared_from_this<KeyboardHookCapture> {
public:
    // dwExtraInfo of every input this program sends: the hook passes such input untouched.
    static constexpr uintptr_t kOwnInputTag = 0x54564C4E;  // "TVLN"
    // Events queued between reads, as the daemon's queue; releases of reported presses go beyond.
    static constexpr size_t kQueueLimit = 256;
    // The path under which the HID port lists the injector, as the virtual HID device's interface.
    static constexpr const char* kInjectorPath = "hid#vid_deed&pid_feed&col05#sendinput";

    KeyboardHookCapture() = default;
    ~KeyboardHookCapture();
    KeyboardHookCapture(const KeyboardHookCapture&) = delete;
    KeyboardHookCapture& operator=(const KeyboardHookCapture&) = delete;

    // A connection, as opening the capture driver's device gives: the hook and the completion
    // thread run while at least one is open. Null (with `error`) when the hook cannot be set.
    std::unique_ptr<DriverDevice> Connect(std::string* error);
    // The virtual HID device's stand-in: takes carriers and types them with SendInput.
    std::unique_ptr<HidHandle> OpenInjector();

    // The hook's decision for one key: true when the key is held back. Runs on the hook thread.
    bool OnKey(uint32_t virtualKey, uint32_t scanCode, bool extended, bool pressed);

    // Types what carrier `report` (0x05, report id, state) changes against what was typed last;
    // false for a carrier that is not one.
    bool Inject(std::span<const uint8_t> report);
    // Releases every key, button and usage the injector holds down.
    void ReleaseInjected();

    // Whether keys are held back with the keyboards Raw Input lists now (their device names):
    // while one of them is the keyboard (its vendor and product). Where the system cannot tell
    // keyboards apart (`toldApart` false: wine brings every key of the host through one keyboard
    // of its own) the keyboard may be behind any of them, and keys are held back.
    static bool CapturesWithKeyboards(const std::vector<std::string>& deviceNames, bool toldApart);
    // Looks at the keyboards Raw Input lists; the hook thread does at its start and at each
    // arrival or removal Raw Input tells it of.
    void LookAtKeyboards();

private:
    class Connection;
    class Request;
    friend class Connection;
    friend class Request;

    struct Pending {
        std::shared_ptr<Request> request;
        uint64_t connection = 0;
        uint32_t code = 0;
        std::vector<uint8_t> input;
    };

    bool StartThreads(std::string* error);
    void StopThreads();
    void HookThread();
    void CompletionThread();
    // Refuses a request at once (`refusal` set to the errno the driver would give) or queues it
    // for the completion thread.
    void Submit(uint64_t connection, uint32_t code, std::vector<uint8_t> input, size_t outputLength,
                const std::shared_ptr<Request>& request, int* refusal);
    // Under mutex_: what a control request does. False when it is refused.
    bool ApplyLocked(const Pending& pending);
    void Disconnect(uint64_t connection);
    void CancelConnection(uint64_t connection);
    void CancelRequest(Request& request);
    void QueueLocked(const KeyEvent& event, bool always);
    bool HoldsLocked(const KeyUsage& usage) const;
    // Under injectMutex_: types the changes of carried report `id` with state `state`.
    bool InjectLocked(uint8_t id, std::span<const uint8_t> state);
    bool SendKeyboardUsage(uint16_t usage, bool pressed);
    static bool SendVirtualKey(uint16_t virtualKey, bool pressed);

    std::mutex lifecycle_;  // one connect or disconnect at a time: the threads start and stop there
    // Capture state (mutex_): the hook thread holds it only to decide and queue.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<HeldKey> table_;
    uint64_t holder_ = 0;  // the connection that sent the table, 0 none
    std::set<uint64_t> recording_;
    std::deque<KeyEvent> queue_;
    std::deque<Pending> controls_;
    std::deque<Pending> reads_;
    std::set<std::pair<uint8_t, uint16_t>> deliveredDown_;  // presses a reader had, not released yet
    // Keys down by hook key (virtual key | extended << 8): passed on, held back, press reported.
    std::bitset<512> passedDown_;
    std::bitset<512> heldDown_;
    std::bitset<512> reportedDown_;
    std::array<KeyUsage, 512> downUsage_{};
    uint64_t nextConnection_ = 1;
    size_t connections_ = 0;
    size_t dropped_ = 0;
    bool stopping_ = false;
    std::thread hookThread_;
    std::thread completionThread_;
    unsigned long hookThreadId_ = 0;
    std::atomic<bool> keyboardAttached_{true};

    // Injector state (injectMutex_): the reports as last typed.
    std::mutex injectMutex_;
    std::array<uint8_t, 32> keyboardDown_{};
    uint8_t buttonsDown_ = 0;
    uint16_t systemDown_ = 0;
    uint16_t consumerDown_ = 0;
};

// The capture driver's transport where it is installed; the hook otherwise. The driver is used
// when its device opens; when it is absent (the device does not exist), the hook is.
class WindowsCaptureTransport final : public DriverTransport {
public:
    WindowsCaptureTransport(std::shared_ptr<DriverTransport> driver, std::shared_ptr<KeyboardHookCapture> hook);
    std::unique_ptr<DriverDevice> Open(const std::string& path, uint32_t access, std::string* error = nullptr) override;

private:
    std::shared_ptr<DriverTransport> driver_;
    std::shared_ptr<KeyboardHookCapture> hook_;
};

// The HID interfaces of the system, and the injector as the virtual HID device when the system
// has no such device (its driver is not installed).
class WindowsInputHidPort final : public HidPort {
public:
    WindowsInputHidPort(std::shared_ptr<HidPort> system, std::shared_ptr<KeyboardHookCapture> hook);
    std::vector<HidInterfaceEntry> EnumerateInterfaces() override;
    std::unique_ptr<HidHandle> Open(const std::string& path, uint32_t access, std::string* error = nullptr) override;

private:
    std::shared_ptr<HidPort> system_;
    std::shared_ptr<KeyboardHookCapture> hook_;
};

}  // namespace tavelin
