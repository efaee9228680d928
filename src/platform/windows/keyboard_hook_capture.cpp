#include "platform/windows/keyboard_hook_capture.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "contract/device_identity.h"
#include "platform/diagnostics.h"
#include "platform/win_text.h"

namespace tavelin {
namespace {

// The capture whose hook is set: the hook procedure has no context of its own. One hook at a time
// per process (the program has one capture).
std::atomic<KeyboardHookCapture*> gHooked{nullptr};

LRESULT CALLBACK LowLevelKeyboardProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        KeyboardHookCapture* capture = gHooked.load();
        // What this program sends goes through: it is the replacement of a key held back.
        if (capture && key->dwExtraInfo != KeyboardHookCapture::kOwnInputTag) {
            const bool pressed = (key->flags & LLKHF_UP) == 0;
            const bool extended = (key->flags & LLKHF_EXTENDED) != 0;
            if (capture->OnKey(key->vkCode, key->scanCode, extended, pressed)) return 1;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

size_t HookKeyIndex(uint32_t virtualKey, bool extended) { return (virtualKey & 0xFF) | (extended ? 0x100u : 0u); }

}  // namespace

// One request of a connection: pending until the completion thread (or a cancel) ends it.
class KeyboardHookCapture::Request final : public DriverRequest {
public:
    Request(std::shared_ptr<KeyboardHookCapture> owner, size_t outputLength, RequestEnd onEnd)
        : owner_(std::move(owner)), outputLength_(outputLength), done_(Event::ResetMode::Manual),
          onEnd_(std::move(onEnd)) {}

    Event& Done() override { return done_; }
    bool Succeeded() const override { return succeeded_; }
    std::vector<uint8_t> Output() const override { return output_; }
    void Cancel() override {
        owner_->CancelRequest(*this);
        done_.Wait(kInfinite);
    }

    // Called once, by whoever took the request off the lists (ended_ set under the owner's lock).
    void Finish(bool ok, std::vector<uint8_t> output) {
        succeeded_ = ok;
        if (output.size() > outputLength_) output.resize(outputLength_);
        output_ = std::move(output);
        if (onEnd_) onEnd_(*this);
        onEnd_ = nullptr;
        done_.Set();
    }

    bool ended_ = false;  // the owner's mutex_

private:
    std::shared_ptr<KeyboardHookCapture> owner_;
    size_t outputLength_;
    Event done_;
    RequestEnd onEnd_;
    std::vector<uint8_t> output_;
    bool succeeded_ = false;
};

class KeyboardHookCapture::Connection final : public DriverDevice {
public:
    Connection(std::shared_ptr<KeyboardHookCapture> owner, uint64_t id) : owner_(std::move(owner)), id_(id) {}
    ~Connection() override { End(); }

    IssueStatus Issue(uint32_t code, std::span<const uint8_t> input, size_t outputLength,
                      std::shared_ptr<DriverRequest>& request, RequestEnd onEnd) override {
        if (ended_.load()) return IssueStatus::Failed;
        auto pending = std::make_shared<Request>(owner_, outputLength, std::move(onEnd));
        int refusal = 0;
        owner_->Submit(id_, code, std::vector<uint8_t>(input.begin(), input.end()), outputLength, pending, &refusal);
        if (refusal != 0) return IssueStatus::Failed;
        request = std::move(pending);
        return IssueStatus::Pending;
    }
    void CancelAll() override { owner_->CancelConnection(id_); }
    bool Alive() const override { return !ended_.load(); }
    void End() override {
        if (ended_.exchange(true)) return;
        owner_->Disconnect(id_);
    }

private:
    std::shared_ptr<KeyboardHookCapture> owner_;
    uint64_t id_;
    std::atomic<bool> ended_{false};
};

// The injector's handle: the virtual HID device's identity, and carriers typed as they come.
class InjectorHandle final : public HidHandle {
public:
    explicit InjectorHandle(std::shared_ptr<KeyboardHookCapture> owner) : owner_(std::move(owner)) {}
    uint32_t Value() const override { return 0; }
    bool GetAttributes(HidAttributes& attributes) override {
        attributes = HidAttributes{kVirtualVendor, kVirtualProduct, 0x0100};
        return true;
    }
    bool GetCapabilities(HidCapabilities& capabilities) override {
        capabilities = HidCapabilities{};
        capabilities.usagePage = kVirtualUsagePage;
        capabilities.usage = kVirtualUsage;
        capabilities.outputReportByteLength = static_cast<uint16_t>(kCarrierBytes);
        return true;
    }
    HidWriteResult Write(std::span<const uint8_t> report, uint32_t) override {
        HidWriteResult result;
        if (!owner_->Inject(report)) {
            result.error = EINVAL;
            return result;
        }
        result.status = HidWriteResult::Status::Completed;
        result.written = report.size();
        result.completedAtOnce = true;
        return result;
    }
    bool SetFeature(std::span<const uint8_t>) override { return false; }
    bool GetFeature(std::span<uint8_t>) override { return false; }

private:
    std::shared_ptr<KeyboardHookCapture> owner_;
};

KeyboardHookCapture::~KeyboardHookCapture() { StopThreads(); }

std::unique_ptr<DriverDevice> KeyboardHookCapture::Connect(std::string* error) {
    std::lock_guard lifecycle(lifecycle_);
    uint64_t id;
    {
        std::lock_guard lock(mutex_);
        id = nextConnection_++;
        ++connections_;
    }
    if (!StartThreads(error)) {
        std::lock_guard lock(mutex_);
        --connections_;
        return nullptr;
    }
    return std::make_unique<Connection>(shared_from_this(), id);
}

std::unique_ptr<HidHandle> KeyboardHookCapture::OpenInjector() {
    return std::make_unique<InjectorHandle>(shared_from_this());
}

bool KeyboardHookCapture::StartThreads(std::string* error) {
    std::unique_lock lock(mutex_);
    if (hookThreadId_ != 0) return true;
    KeyboardHookCapture* expected = nullptr;
    if (!gHooked.compare_exchange_strong(expected, this)) {
        if (error) *error = "a keyboard hook of this program is set already";
        return false;
    }
    stopping_ = false;
    lock.unlock();
    // The hook thread says whether the hook was set once it has a message queue to be stopped by.
    std::mutex startMutex;
    std::condition_variable started;
    bool ready = false;
    DWORD failure = 0;
    DWORD threadId = 0;
    hookThread_ = std::thread([&] {
        MSG message;
        PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // makes the queue
        // Which keyboards are there is known before the first key comes.
        LookAtKeyboards();
        HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, LowLevelKeyboardProc, GetModuleHandleW(nullptr), 0);
        {
            std::lock_guard startLock(startMutex);
            failure = hook ? 0 : GetLastError();
            threadId = GetCurrentThreadId();
            ready = true;
        }
        started.notify_all();
        if (!hook) return;
        HookThread();
        UnhookWindowsHookEx(hook);
    });
    {
        std::unique_lock startLock(startMutex);
        started.wait(startLock, [&] { return ready; });
    }
    if (failure != 0) {
        hookThread_.join();
        gHooked.store(nullptr);
        if (error) *error = "cannot set the keyboard hook: " + SystemErrorText(failure);
        return false;
    }
    lock.lock();
    hookThreadId_ = threadId;
    lock.unlock();
    completionThread_ = std::thread(&KeyboardHookCapture::CompletionThread, this);
    return true;
}

void KeyboardHookCapture::StopThreads() {
    DWORD threadId;
    {
        std::lock_guard lock(mutex_);
        threadId = hookThreadId_;
        stopping_ = true;
    }
    wake_.notify_all();
    if (threadId != 0) PostThreadMessageW(threadId, WM_QUIT, 0, 0);
    if (hookThread_.joinable()) hookThread_.join();
    if (completionThread_.joinable()) {
        if (completionThread_.get_id() == std::this_thread::get_id()) completionThread_.detach();
        else completionThread_.join();
    }
    std::lock_guard lock(mutex_);
    if (hookThreadId_ != 0) gHooked.store(nullptr);
    hookThreadId_ = 0;
    // Keys still down when the hook went: their releases reach the system unseen, and the
    // state starts afresh with the next hook.
    passedDown_.reset();
    heldDown_.reset();
    reportedDown_.reset();
}

namespace {

// Device arrivals and removals of Raw Input's keyboards reach the hook thread on this window.
LRESULT CALLBACK KeyboardNoticeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INPUT_DEVICE_CHANGE) {
        if (auto* capture = reinterpret_cast<KeyboardHookCapture*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            capture->LookAtKeyboards();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

bool KeyboardHookCapture::CapturesWithKeyboards(const std::vector<std::string>& deviceNames, bool toldApart) {
    if (!toldApart) return true;
    for (const std::string& name : deviceNames) {
        const std::string lower = Lower(name);
        for (const char* product : {"vid_1a2c&pid_7e80", "vid_1a2c&pid_7fff"})
            if (lower.find(product) != std::string::npos) return true;
    }
    return false;
}

void KeyboardHookCapture::LookAtKeyboards() {
    UINT count = 0;
    std::vector<std::string> names;
    if (GetRawInputDeviceList(nullptr, &count, sizeof(RAWINPUTDEVICELIST)) == 0 && count > 0) {
        std::vector<RAWINPUTDEVICELIST> devices(count);
        const UINT got = GetRawInputDeviceList(devices.data(), &count, sizeof(RAWINPUTDEVICELIST));
        for (UINT i = 0; i != static_cast<UINT>(-1) && i < got; ++i) {
            if (devices[i].dwType != RIM_TYPEKEYBOARD) continue;
            UINT length = 0;
            GetRawInputDeviceInfoW(devices[i].hDevice, RIDI_DEVICENAME, nullptr, &length);
            std::wstring name(length, L'\0');
            if (length == 0 || GetRawInputDeviceInfoW(devices[i].hDevice, RIDI_DEVICENAME, name.data(), &length) ==
                                   static_cast<UINT>(-1))
                continue;
            name.resize(wcsnlen(name.c_str(), name.size()));
            names.push_back(Narrow(name));
        }
    }
    // wine (its ntdll says so) feeds the keys of every keyboard of the host through one device.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const bool toldApart = !(ntdll && GetProcAddress(ntdll, "wine_get_version"));
    keyboardAttached_.store(CapturesWithKeyboards(names, toldApart));
}

void KeyboardHookCapture::HookThread() {
    // Raw Input's keyboard arrivals and removals come to a message-only window of this thread.
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = KeyboardNoticeProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TavelinKeyboardHook";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  windowClass.hInstance, nullptr);
    if (window) {
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        RAWINPUTDEVICE keyboards{0x01, 0x06, RIDEV_DEVNOTIFY, window};
        if (!RegisterRawInputDevices(&keyboards, 1, sizeof keyboards))
            Diagnostic("keyboard hook: no keyboard notices from Raw Input: %s\n", SystemErrorText(GetLastError()).c_str());
    }
    // The hook is called from this loop: it must keep turning, and nothing that waits runs here.
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (window) {
        RAWINPUTDEVICE none{0x01, 0x06, RIDEV_REMOVE, nullptr};
        RegisterRawInputDevices(&none, 1, sizeof none);
        DestroyWindow(window);
    }
}

bool KeyboardHookCapture::HoldsLocked(const KeyUsage& usage) const {
    // The table keeps the low 8 bits of page and usage, as the driver compares them.
    return std::any_of(table_.begin(), table_.end(), [&](const HeldKey& key) {
        return key.usagePage == usage.page && (key.usage & 0xFF) == (usage.usage & 0xFF);
    });
}

void KeyboardHookCapture::QueueLocked(const KeyEvent& event, bool always) {
    if (queue_.size() >= kQueueLimit && !always) {
        if (dropped_++ % 100 == 0) Diagnostic("keyboard hook: event queue full, %lu dropped\n", static_cast<unsigned long>(dropped_));
        return;
    }
    queue_.push_back(event);
    wake_.notify_one();
}

bool KeyboardHookCapture::OnKey(uint32_t virtualKey, uint32_t scanCode, bool extended, bool pressed) {
    const size_t index = HookKeyIndex(virtualKey, extended);
    std::optional<KeyUsage> usage = UsageFromHookKey(virtualKey, scanCode, extended);
    std::lock_guard lock(mutex_);
    const bool reporting = holder_ != 0;
    const bool recording = reporting && recording_.contains(holder_);
    if (pressed) {
        // A repeat of a key that is down: a held-back key's is not news, a passed key's passes.
        if (heldDown_.test(index)) return true;
        if (passedDown_.test(index)) return false;
        const bool hold = reporting && usage && keyboardAttached_.load() && HoldsLocked(*usage);
        if (hold) {
            heldDown_.set(index);
        } else {
            passedDown_.set(index);
        }
        if (usage && (hold || recording)) {
            downUsage_[index] = *usage;
            reportedDown_.set(index);
            QueueLocked(KeyEvent{usage->page, usage->usage, true}, false);
        }
        return hold;
    }
    // A release goes where its press went, even when the table changed in between, and its
    // event names what the press named.
    const bool wasHeld = heldDown_.test(index);
    heldDown_.reset(index);
    passedDown_.reset(index);
    if (reportedDown_.test(index)) {
        reportedDown_.reset(index);
        const KeyUsage pressedAs = downUsage_[index];
        QueueLocked(KeyEvent{pressedAs.page, pressedAs.usage, false}, true);
    } else if (usage && recording) {
        QueueLocked(KeyEvent{usage->page, usage->usage, false}, false);
    }
    return wasHeld;
}

void KeyboardHookCapture::Submit(uint64_t connection, uint32_t code, std::vector<uint8_t> input, size_t outputLength,
                                 const std::shared_ptr<Request>& request, int* refusal) {
    std::lock_guard lock(mutex_);
    if (stopping_) {
        *refusal = ENODEV;
        return;
    }
    // Refused at once, like the driver: wrong sizes, unknown codes, and reads of keys that are
    // another connection's.
    switch (code) {
        case IOCTL_FLT_SET_KEYS:
            if (input.empty() || input.size() > kKeyTableBytes || input.size() % 4 != 0) *refusal = EINVAL;
            else if (holder_ != 0 && holder_ != connection) *refusal = EBUSY;
            break;
        case IOCTL_FLT_SET_RECORD:
        case IOCTL_FLT_SET_WORD:
            if (input.size() != 4) *refusal = EINVAL;
            break;
        case IOCTL_FLT_RESTART_1:
        case IOCTL_FLT_RESTART_2:
            break;
        case IOCTL_FLT_READ_EVENT:
            if (outputLength < kKeyEventBytes) *refusal = EINVAL;
            else if (holder_ != connection) *refusal = EACCES;
            break;
        default:
            *refusal = EINVAL;
    }
    if (*refusal != 0) return;
    Pending pending{request, connection, code, std::move(input)};
    if (code == IOCTL_FLT_READ_EVENT) reads_.push_back(std::move(pending));
    else controls_.push_back(std::move(pending));
    wake_.notify_one();
}

bool KeyboardHookCapture::ApplyLocked(const Pending& pending) {
    switch (pending.code) {
        case IOCTL_FLT_SET_KEYS:
            if (holder_ != 0 && holder_ != pending.connection) return false;
            holder_ = pending.connection;
            table_ = DecodeKeyTable(pending.input);
            return true;
        case IOCTL_FLT_SET_RECORD:
            if (pending.input[0] | pending.input[1] | pending.input[2] | pending.input[3])
                recording_.insert(pending.connection);
            else
                recording_.erase(pending.connection);
            return true;
        case IOCTL_FLT_RESTART_1: {
            if (pending.connection != holder_) return true;
            // A fresh reader gets no stale events, but the releases of keys whose press a reader
            // already had.
            std::deque<KeyEvent> kept;
            for (const KeyEvent& event : queue_)
                if (!event.pressed && deliveredDown_.contains({event.usagePage, event.usage})) kept.push_back(event);
            queue_.swap(kept);
            return true;
        }
        default:
            return true;  // RESTART_2 (nothing to look for again: the hook sees every keyboard), SET_WORD
    }
}

void KeyboardHookCapture::CompletionThread() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !controls_.empty() || (!reads_.empty() && !queue_.empty()); });
        if (stopping_) return;
        if (!controls_.empty()) {
            Pending pending = std::move(controls_.front());
            controls_.pop_front();
            pending.request->ended_ = true;
            const bool ok = ApplyLocked(pending);
            lock.unlock();
            pending.request->Finish(ok, {});
            lock.lock();
            continue;
        }
        Pending read = std::move(reads_.front());
        reads_.pop_front();
        const KeyEvent event = queue_.front();
        queue_.pop_front();
        if (event.pressed) deliveredDown_.insert({event.usagePage, event.usage});
        else deliveredDown_.erase({event.usagePage, event.usage});
        read.request->ended_ = true;
        lock.unlock();
        const auto bytes = EncodeKeyEvent(event);
        // The program's listeners run here, as they do on the transport thread of the other ports.
        read.request->Finish(true, std::vector<uint8_t>(bytes.begin(), bytes.end()));
        lock.lock();
    }
}

void KeyboardHookCapture::CancelRequest(Request& request) {
    std::unique_lock lock(mutex_);
    if (request.ended_) return;
    request.ended_ = true;
    auto same = [&](const Pending& pending) { return pending.request.get() == &request; };
    std::erase_if(controls_, same);
    std::erase_if(reads_, same);
    lock.unlock();
    request.Finish(false, {});
}

void KeyboardHookCapture::CancelConnection(uint64_t connection) {
    std::vector<std::shared_ptr<Request>> ended;
    {
        std::lock_guard lock(mutex_);
        for (auto* list : {&controls_, &reads_}) {
            std::erase_if(*list, [&](const Pending& pending) {
                if (pending.connection != connection) return false;
                pending.request->ended_ = true;
                ended.push_back(pending.request);
                return true;
            });
        }
    }
    for (auto& request : ended) request->Finish(false, {});
}

void KeyboardHookCapture::Disconnect(uint64_t connection) {
    std::lock_guard lifecycle(lifecycle_);
    CancelConnection(connection);
    bool last;
    bool wasHolder;
    {
        std::lock_guard lock(mutex_);
        recording_.erase(connection);
        wasHolder = holder_ == connection;
        if (wasHolder) {
            // The keys go back to the system, and nothing stays queued for a reader that is gone.
            holder_ = 0;
            table_.clear();
            queue_.clear();
            deliveredDown_.clear();
            // Releases of keys down now are nobody's news any more; a held key's release is still
            // held back, where its press went.
            reportedDown_.reset();
        }
        last = --connections_ == 0;
    }
    // Nobody is left to release what the connection's replacements hold down.
    if (wasHolder || last) ReleaseInjected();
    if (last) StopThreads();
}

bool KeyboardHookCapture::SendVirtualKey(uint16_t virtualKey, bool pressed) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = (pressed ? 0 : KEYEVENTF_KEYUP) | KEYEVENTF_EXTENDEDKEY;
    input.ki.dwExtraInfo = kOwnInputTag;
    return SendInput(1, &input, sizeof(input)) == 1;
}

bool KeyboardHookCapture::SendKeyboardUsage(uint16_t usage, bool pressed) {
    const auto stroke = KeyStrokeForKeyboardUsage(usage);
    if (!stroke) return true;  // a usage Windows has no key for types nothing
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = stroke->virtualKey;
    input.ki.wScan = stroke->scanCode;
    input.ki.dwFlags = (pressed ? 0 : KEYEVENTF_KEYUP) | (stroke->extended ? KEYEVENTF_EXTENDEDKEY : 0);
    input.ki.dwExtraInfo = kOwnInputTag;
    return SendInput(1, &input, sizeof(input)) == 1;
}

bool KeyboardHookCapture::Inject(std::span<const uint8_t> report) {
    if (report.size() < 3 || report[0] != kCarrierReportId) return false;
    std::lock_guard lock(injectMutex_);
    const bool ok = InjectLocked(report[1], report.subspan(2));
    bool served;
    {
        std::lock_guard captureLock(mutex_);
        served = holder_ != 0;
    }
    // While no connection holds the table nobody would release what a carrier presses (a key
    // typed from the command line, with the program not running): it is let go at once.
    if (!served) {
        const std::array<uint8_t, 33> none{};
        for (uint8_t report : {kKeyboardReport.id, kMouseReport.id, kSystemControlReport.id, kConsumerReport.id})
            InjectLocked(report, none);
    }
    return ok;
}

bool KeyboardHookCapture::InjectLocked(uint8_t id, std::span<const uint8_t> state) {
    bool ok = true;
    if (id == kKeyboardReport.id) {
        // The bitmap of usages 0-255 after a constant byte: releases first, then presses, the
        // modifiers (0xE0-0xE7) before the other keys so that a combination types as one.
        std::array<uint8_t, 32> wanted{};
        for (size_t i = 0; i < wanted.size() && i + 1 < state.size(); ++i) wanted[i] = state[i + 1];
        auto change = [&](unsigned usage, bool pressed) {
            const bool was = (keyboardDown_[usage / 8] >> (usage % 8)) & 1;
            const bool now = (wanted[usage / 8] >> (usage % 8)) & 1;
            if (was == now || now != pressed) return;
            ok = SendKeyboardUsage(static_cast<uint16_t>(usage), pressed) && ok;
            if (pressed) keyboardDown_[usage / 8] = static_cast<uint8_t>(keyboardDown_[usage / 8] | (1u << (usage % 8)));
            else keyboardDown_[usage / 8] = static_cast<uint8_t>(keyboardDown_[usage / 8] & ~(1u << (usage % 8)));
        };
        for (unsigned usage = 0; usage < 256; ++usage) change(usage, false);
        for (unsigned usage = 0xE0; usage <= 0xE7; ++usage) change(usage, true);
        for (unsigned usage = 0; usage < 0xE0; ++usage) change(usage, true);
        return ok;
    }
    if (id == kMouseReport.id) {
        // Buttons 1-5 (left, right, middle, side, side), then a relative move and the wheel.
        static constexpr DWORD kDown[] = {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_MIDDLEDOWN,
                                          MOUSEEVENTF_XDOWN, MOUSEEVENTF_XDOWN};
        static constexpr DWORD kUp[] = {MOUSEEVENTF_LEFTUP, MOUSEEVENTF_RIGHTUP, MOUSEEVENTF_MIDDLEUP,
                                        MOUSEEVENTF_XUP, MOUSEEVENTF_XUP};
        const uint8_t buttons = state.empty() ? 0 : state[0];
        std::vector<INPUT> inputs;
        for (unsigned bit = 0; bit < 5; ++bit) {
            const bool was = (buttonsDown_ >> bit) & 1, now = (buttons >> bit) & 1;
            if (was == now) continue;
            INPUT input{};
            input.type = INPUT_MOUSE;
            input.mi.dwFlags = now ? kDown[bit] : kUp[bit];
            if (bit >= 3) input.mi.mouseData = bit == 3 ? XBUTTON1 : XBUTTON2;
            input.mi.dwExtraInfo = kOwnInputTag;
            inputs.push_back(input);
        }
        buttonsDown_ = static_cast<uint8_t>(buttons & 0x1F);
        const int dx = state.size() > 1 ? static_cast<int8_t>(state[1]) : 0;
        const int dy = state.size() > 2 ? static_cast<int8_t>(state[2]) : 0;
        const int wheel = state.size() > 3 ? static_cast<int8_t>(state[3]) : 0;
        if (dx != 0 || dy != 0) {
            INPUT input{};
            input.type = INPUT_MOUSE;
            input.mi.dx = dx;
            input.mi.dy = dy;
            input.mi.dwFlags = MOUSEEVENTF_MOVE;
            input.mi.dwExtraInfo = kOwnInputTag;
            inputs.push_back(input);
        }
        if (wheel != 0) {
            INPUT input{};
            input.type = INPUT_MOUSE;
            input.mi.mouseData = static_cast<DWORD>(wheel * WHEEL_DELTA);
            input.mi.dwFlags = MOUSEEVENTF_WHEEL;
            input.mi.dwExtraInfo = kOwnInputTag;
            inputs.push_back(input);
        }
        if (inputs.empty()) return true;
        return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
    }
    if (id == kSystemControlReport.id || id == kConsumerReport.id) {
        // One usage at a time: the one down before goes up, the new one goes down.
        const uint16_t usage = static_cast<uint16_t>((state.size() > 0 ? state[0] : 0) | (state.size() > 1 ? state[1] << 8 : 0));
        uint16_t& down = id == kConsumerReport.id ? consumerDown_ : systemDown_;
        auto virtualKey = [&](uint16_t u) {
            return id == kConsumerReport.id ? VirtualKeyForConsumerUsage(u) : VirtualKeyForSystemUsage(u);
        };
        if (usage == down) return true;
        if (down != 0 && virtualKey(down) != 0) ok = SendVirtualKey(virtualKey(down), false) && ok;
        if (usage != 0 && virtualKey(usage) != 0) ok = SendVirtualKey(virtualKey(usage), true) && ok;
        down = usage;
        return ok;
    }
    return false;
}

void KeyboardHookCapture::ReleaseInjected() {
    std::lock_guard lock(injectMutex_);
    const std::array<uint8_t, 33> none{};
    for (uint8_t id : {kKeyboardReport.id, kMouseReport.id, kSystemControlReport.id, kConsumerReport.id})
        InjectLocked(id, none);
}

WindowsCaptureTransport::WindowsCaptureTransport(std::shared_ptr<DriverTransport> driver,
                                                 std::shared_ptr<KeyboardHookCapture> hook)
    : driver_(std::move(driver)), hook_(std::move(hook)) {}

std::unique_ptr<DriverDevice> WindowsCaptureTransport::Open(const std::string& path, uint32_t access,
                                                            std::string* error) {
    std::string driverError;
    if (auto device = driver_->Open(path, access, &driverError)) return device;
    const DWORD failure = GetLastError();
    // Only an absent driver is stood in for: one that is there but refuses this program says so.
    if (path != kFilterDevicePath || (failure != ERROR_FILE_NOT_FOUND && failure != ERROR_PATH_NOT_FOUND)) {
        if (error) *error = driverError;
        return nullptr;
    }
    return hook_->Connect(error);
}

WindowsInputHidPort::WindowsInputHidPort(std::shared_ptr<HidPort> system, std::shared_ptr<KeyboardHookCapture> hook)
    : system_(std::move(system)), hook_(std::move(hook)) {}

std::vector<HidInterfaceEntry> WindowsInputHidPort::EnumerateInterfaces() {
    std::vector<HidInterfaceEntry> entries = system_->EnumerateInterfaces();
    // The installed virtual device, when there is one, is the program's way to inject.
    const bool deviceInstalled = std::any_of(entries.begin(), entries.end(), [](const HidInterfaceEntry& entry) {
        return entry.path.find("vid_deed&pid_feed") != std::string::npos;
    });
    if (!deviceInstalled) entries.push_back(HidInterfaceEntry{KeyboardHookCapture::kInjectorPath});
    return entries;
}

std::unique_ptr<HidHandle> WindowsInputHidPort::Open(const std::string& path, uint32_t access, std::string* error) {
    if (path == KeyboardHookCapture::kInjectorPath) return hook_->OpenInjector();
    return system_->Open(path, access, error);
}

}  // namespace tavelin
