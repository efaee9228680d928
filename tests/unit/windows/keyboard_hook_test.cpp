// The keyboard-hook capture against the system itself (run under wine in the cross build): keys
// typed with SendInput as the keyboard's, the capture contract's requests through the platform's
// transport, the replacements through the platform's HID port, and the program's key engine on
// top. What reaches the system is what a second low-level hook sees, one set before the capture's
// (hooks set later are asked first, so it sees only what the capture lets through).
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "contract/filter_contract.h"
#include "driverlink/filter_monitor.h"
#include "driverlink/vhidev.h"
#include "keyboard/key_assignment.h"
#include "platform/select/platform_select.h"
#include "platform/windows/keyboard_hook_capture.h"
#include "support/scratch_dir.h"

namespace tavelin {
namespace {

using Log = std::vector<std::string>;

// A key as the keyboard sends it: virtual key, scan code, extended flag.
struct Key {
    uint16_t vk;
    uint16_t scan;
    bool extended = false;
};
constexpr Key kF1{VK_F1, 0x3B}, kF2{VK_F2, 0x3C}, kA{'A', 0x1E}, kB{'B', 0x30};
constexpr Key kVolumeUp{VK_VOLUME_UP, 0x30, true};
constexpr Key kRightCtrl{VK_RCONTROL, 0x1D, true}, kLeftCtrl{VK_LCONTROL, 0x1D};
// A key of no usage: never held back nor reported, it marks where the typed keys end.
constexpr Key kMark{0xE8, 0};

std::string Hex(unsigned value) {
    char text[8];
    snprintf(text, sizeof text, "%02X", value);
    return text;
}

void Type(Key key, bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key.vk;
    input.ki.wScan = key.scan;
    input.ki.dwFlags = (down ? 0 : KEYEVENTF_KEYUP) | (key.extended ? KEYEVENTF_EXTENDEDKEY : 0);
    ASSERT_EQ(SendInput(1, &input, sizeof input), 1u);
}

// What reaches the system: the keys and mouse input a hook set before the capture's sees.
class SystemObserver {
public:
    SystemObserver() {
        std::unique_lock lock(mutex_);
        thread_ = std::thread([this] { Run(); });
        changed_.wait(lock, [&] { return threadId_ != 0; });
    }
    ~SystemObserver() {
        PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
        thread_.join();
    }
    bool Hooked() const { return hooked_; }

    // Types the mark and returns what reached the system before it, as "key 41 down", with
    // " ours" for the program's own input, and "mouse 0201" for mouse messages; forgets it.
    Log Seen() {
        Type(kMark, true);
        Type(kMark, false);
        std::unique_lock lock(mutex_);
        const std::string end = "key " + Hex(kMark.vk) + " up";
        // A guard against a hang, not a timing rule: the mark comes within milliseconds.
        const bool marked = changed_.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::find(log_.begin(), log_.end(), end) != log_.end();
        });
        EXPECT_TRUE(marked) << "the mark never reached the system";
        Log seen;
        for (const std::string& entry : log_)
            if (entry.rfind("key " + Hex(kMark.vk), 0) != 0) seen.push_back(entry);
        log_.clear();
        return seen;
    }

private:
    static LRESULT CALLBACK KeyboardProc(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HC_ACTION) {
            const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
            instance_->Add("key " + Hex(key->vkCode) + ((key->flags & LLKHF_UP) ? " up" : " down") +
                           (key->dwExtraInfo == KeyboardHookCapture::kOwnInputTag ? " ours" : ""));
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static LRESULT CALLBACK MouseProc(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HC_ACTION) {
            const auto* mouse = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
            std::string entry = "mouse " + Hex(static_cast<unsigned>(wParam) >> 8) + Hex(wParam & 0xFF);
            if (wParam == WM_MOUSEWHEEL) entry += " " + std::to_string(static_cast<short>(HIWORD(mouse->mouseData)));
            if (mouse->dwExtraInfo == KeyboardHookCapture::kOwnInputTag) entry += " ours";
            instance_->Add(entry);
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    void Add(std::string entry) {
        std::lock_guard lock(mutex_);
        log_.push_back(std::move(entry));
        changed_.notify_all();
    }
    void Run() {
        MSG message;
        PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        instance_ = this;
        HHOOK keyboard = SetWindowsHookExW(WH_KEYBOARD_LL, KeyboardProc, GetModuleHandleW(nullptr), 0);
        HHOOK mouse = SetWindowsHookExW(WH_MOUSE_LL, MouseProc, GetModuleHandleW(nullptr), 0);
        hooked_ = keyboard && mouse;
        {
            std::lock_guard lock(mutex_);
            threadId_ = GetCurrentThreadId();
        }
        changed_.notify_all();
        while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
        if (keyboard) UnhookWindowsHookEx(keyboard);
        if (mouse) UnhookWindowsHookEx(mouse);
    }

    static inline SystemObserver* instance_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    Log log_;
    DWORD threadId_ = 0;
    bool hooked_ = false;
    std::thread thread_;
};

// A request the capture must leave pending and then complete: its output, or "failed".
std::string Await(const std::shared_ptr<DriverRequest>& request) {
    if (request->Done().Wait(10000) != kWaitObject0) return "never ended";
    if (!request->Succeeded()) return "failed";
    std::string text;
    for (uint8_t byte : request->Output()) text += Hex(byte);
    return text;
}

std::string Control(DriverDevice& device, uint32_t code, std::vector<uint8_t> input = {}) {
    std::shared_ptr<DriverRequest> request;
    const IssueStatus status = device.Issue(code, input, 0, request);
    if (status == IssueStatus::Failed) return "refused";
    if (status != IssueStatus::Pending) return "answered at once";
    return Await(request) == "" ? "completed" : "failed";
}

std::vector<uint8_t> Table(std::vector<HeldKey> keys) { return EncodeKeyTable(keys); }

// The key event a read returns, as its 4 bytes: usage (2, little-endian), page, pressed.
std::string Event(uint8_t page, uint16_t usage, bool pressed) {
    const auto bytes = EncodeKeyEvent({page, usage, pressed});
    std::string text;
    for (uint8_t byte : bytes) text += Hex(byte);
    return text;
}

class KeyboardHookTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(observer.Hooked());
        platform = MakePlatform("windows");
        ASSERT_NE(platform, nullptr);
    }

    std::unique_ptr<DriverDevice> Open() {
        std::string error;
        auto device = platform->driver->Open(std::string(kFilterDevicePath), FilterChannel::kAccessReadWrite, &error);
        EXPECT_NE(device, nullptr) << error;
        return device;
    }

    // The next key event of `device`, as Event() writes it.
    std::string Read(DriverDevice& device) {
        std::shared_ptr<DriverRequest> request;
        if (device.Issue(IOCTL_FLT_READ_EVENT, {}, kKeyEventBytes, request) != IssueStatus::Pending) return "refused";
        return Await(request);
    }

    // No event is waiting: a read stays pending (the mark, which is never reported, went by).
    bool NoEventWaiting(DriverDevice& device) {
        std::shared_ptr<DriverRequest> request;
        if (device.Issue(IOCTL_FLT_READ_EVENT, {}, kKeyEventBytes, request) != IssueStatus::Pending) return false;
        const bool pending = !request->Done().IsSet();
        request->Cancel();
        return pending && !request->Succeeded();
    }

    SystemObserver observer;  // first: its hook is set before the capture's
    std::unique_ptr<Platform> platform;
};

TEST_F(KeyboardHookTest, TheTableKeysAreHeldBackAndReportedAndEveryOtherKeyPasses) {
    auto device = Open();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(Control(*device, IOCTL_FLT_SET_KEYS, Table({{0x07, 0x3A}, {0x0C, 0xE9}, {0x07, 0xE4}})), "completed");

    for (const Key key : {kF1, kA, kVolumeUp, kLeftCtrl, kRightCtrl}) {
        Type(key, true);
        Type(key, false);
    }
    // The right control key is held back, the left one (same scan code, not extended) passes.
    EXPECT_EQ(observer.Seen(), (Log{"key 41 down", "key 41 up", "key A2 down", "key A2 up"}));
    EXPECT_EQ(Read(*device), Event(0x07, 0x3A, true));
    EXPECT_EQ(Read(*device), Event(0x07, 0x3A, false));
    EXPECT_EQ(Read(*device), Event(0x0C, 0xE9, true));
    EXPECT_EQ(Read(*device), Event(0x0C, 0xE9, false));
    EXPECT_EQ(Read(*device), Event(0x07, 0xE4, true));
    EXPECT_EQ(Read(*device), Event(0x07, 0xE4, false));
    EXPECT_TRUE(NoEventWaiting(*device));

    // A held key's repeats are not news; its release is reported once.
    Type(kF1, true);
    Type(kF1, true);
    Type(kF1, false);
    EXPECT_EQ(observer.Seen(), Log{});
    EXPECT_EQ(Read(*device), Event(0x07, 0x3A, true));
    EXPECT_EQ(Read(*device), Event(0x07, 0x3A, false));
    EXPECT_TRUE(NoEventWaiting(*device));

    // While recording every key is reported; only the table's are held back.
    ASSERT_EQ(Control(*device, IOCTL_FLT_SET_RECORD, {1, 0, 0, 0}), "completed");
    Type(kB, true);
    Type(kB, false);
    EXPECT_EQ(observer.Seen(), (Log{"key 42 down", "key 42 up"}));
    EXPECT_EQ(Read(*device), Event(0x07, 0x05, true));
    EXPECT_EQ(Read(*device), Event(0x07, 0x05, false));
    ASSERT_EQ(Control(*device, IOCTL_FLT_SET_RECORD, {0, 0, 0, 0}), "completed");
    Type(kB, true);
    Type(kB, false);
    EXPECT_EQ(observer.Seen(), (Log{"key 42 down", "key 42 up"}));
    EXPECT_TRUE(NoEventWaiting(*device));

    // The connection's end gives the keys back to the system.
    device->End();
    Type(kF1, true);
    Type(kF1, false);
    EXPECT_EQ(observer.Seen(), (Log{"key 70 down", "key 70 up"}));
}

TEST_F(KeyboardHookTest, AReleaseGoesWhereItsPressWentWhenTheTableChangedInBetween) {
    auto device = Open();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(Control(*device, IOCTL_FLT_SET_KEYS, Table({{0x07, 0x3A}})), "completed");
    Type(kF1, true);  // held back
    Type(kA, true);   // passed on
    EXPECT_EQ(observer.Seen(), Log{"key 41 down"});
    ASSERT_EQ(Control(*device, IOCTL_FLT_SET_KEYS, Table({{0x07, 0x04}})), "completed");
    Type(kF1, false);
    Type(kA, false);
    // F1's release is still held back and reported; A's reaches the system, unreported.
    EXPECT_EQ(observer.Seen(), Log{"key 41 up"});
    EXPECT_EQ(Read(*device), Event(0x07, 0x3A, true));
    EXPECT_EQ(Read(*device), Event(0x07, 0x3A, false));
    EXPECT_TRUE(NoEventWaiting(*device));
}

TEST_F(KeyboardHookTest, RequestsAreAnsweredAsTheDriverAnswersThem) {
    auto holder = Open();
    auto other = Open();
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(Read(*holder), "refused") << "no table sent yet: the keys are nobody's";
    ASSERT_EQ(Control(*holder, IOCTL_FLT_SET_KEYS, Table({{0x07, 0x3A}})), "completed");
    const struct {
        const char* name;
        DriverDevice& device;
        uint32_t code;
        std::vector<uint8_t> input;
        const char* answer;
    } cases[] = {
        {"a table of a partial entry", *holder, IOCTL_FLT_SET_KEYS, {1, 2, 3}, "refused"},
        {"an empty table", *holder, IOCTL_FLT_SET_KEYS, {}, "refused"},
        {"a table from another connection", *other, IOCTL_FLT_SET_KEYS, Table({{0x07, 0x04}}), "refused"},
        {"a record switch of 2 bytes", *holder, IOCTL_FLT_SET_RECORD, {1, 0}, "refused"},
        {"an unknown code", *holder, 0x226050, {}, "refused"},
        {"restart 1", *holder, IOCTL_FLT_RESTART_1, {}, "completed"},
        {"restart 2 from another connection", *other, IOCTL_FLT_RESTART_2, {}, "completed"},
        {"the word", *holder, IOCTL_FLT_SET_WORD, {0, 0, 0, 0}, "completed"},
    };
    for (const auto& c : cases) EXPECT_EQ(Control(c.device, c.code, c.input), c.answer) << c.name;
    EXPECT_EQ(Read(*other), "refused") << "keys are the business of the connection that holds them";

    // The other connection's table was refused: F1 is still the holder's, A still passes.
    Type(kA, true);
    Type(kA, false);
    Type(kF1, true);
    EXPECT_EQ(observer.Seen(), (Log{"key 41 down", "key 41 up"}));

    // A restart drops what a new reader has not seen, except releases of presses a reader had.
    EXPECT_EQ(Read(*holder), Event(0x07, 0x3A, true));
    Type(kF2, true);
    Type(kF1, false);
    ASSERT_EQ(Control(*holder, IOCTL_FLT_SET_KEYS, Table({{0x07, 0x3A}, {0x07, 0x3B}})), "completed");
    Type(kF2, false);  // F2 went down before it was in the table: it passes
    EXPECT_EQ(observer.Seen(), (Log{"key 71 down", "key 71 up"}));
    Type(kF2, true);
    EXPECT_EQ(observer.Seen(), Log{});
    ASSERT_EQ(Control(*holder, IOCTL_FLT_RESTART_1), "completed");
    EXPECT_EQ(Read(*holder), Event(0x07, 0x3A, false));
    EXPECT_TRUE(NoEventWaiting(*holder));
    Type(kF2, false);
    EXPECT_EQ(Read(*holder), Event(0x07, 0x3B, false)) << "a release of a press that was dropped";
}

TEST_F(KeyboardHookTest, CarriersAreTypedAsTheProgramsOwnInputAndReleasedWhenTheConnectionEnds) {
    auto device = Open();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(Control(*device, IOCTL_FLT_SET_KEYS, Table({{0x07, 0x3A}})), "completed");
    VHidev vhidev;
    vhidev.UsePort(platform->hid);
    ASSERT_TRUE(vhidev.OpenVirtualDevice()) << "the injector stands in for the virtual device";

    // A combination, a consumer key, a mouse button, a move and the wheel: each passes the
    // capture's own hook (F1 is held back, but not when the program types it).
    EXPECT_EQ(vhidev.InjectKey(0x07, 0xE0, true), 1);
    EXPECT_EQ(vhidev.InjectKey(0x07, 0x3A, true), 1);
    EXPECT_EQ(vhidev.InjectKey(0x07, 0x3A, false), 1);
    EXPECT_EQ(vhidev.InjectKey(0x0C, 0xE9, true), 1);
    EXPECT_EQ(vhidev.InjectKey(0x0C, 0xE9, false), 1);
    EXPECT_EQ(vhidev.InjectKey(0x01, 1, true), 1);
    EXPECT_EQ(vhidev.InjectKey(0x01, 1, false), 1);
    EXPECT_EQ(observer.Seen(), (Log{"key A2 down ours", "key 70 down ours", "key 70 up ours", "key AF down ours",
                                    "key AF up ours", "mouse 0201 ours", "mouse 0202 ours"}));
    EXPECT_TRUE(NoEventWaiting(*device)) << "the program's own input is not reported";

    // What the program still holds down goes up with the connection that held the table.
    EXPECT_EQ(vhidev.InjectKey(0x07, 0x04, true), 1);
    EXPECT_EQ(vhidev.InjectKey(0x01, 3, true), 1);
    EXPECT_EQ(observer.Seen(), (Log{"key 41 down ours", "mouse 0204 ours"}));
    device->End();
    EXPECT_EQ(observer.Seen(), (Log{"key 41 up ours", "key A2 up ours", "mouse 0205 ours"}));

    // With no program holding the table a carrier's press is let go at once (as a key typed
    // from the command line, by a writer of its own).
    VHidev commandLine;
    commandLine.UsePort(platform->hid);
    EXPECT_EQ(commandLine.InjectKey(0x07, 0x05, true), 1);
    EXPECT_EQ(observer.Seen(), (Log{"key 42 down ours", "key 42 up ours"}));
}

// Raw Input names each keyboard by its hardware ids: keys are held back while the keyboard is one
// of them, and always where the system cannot tell keyboards apart (wine).
TEST(KeyboardHookKeyboardsTest, KeysAreHeldBackWhileRawInputListsTheKeyboard) {
    const std::string wired = "\\\\?\\HID#VID_1A2C&PID_7E80&MI_00#7&2b6a1f&0&0000#{884b96c3-56ef-11d1-bc8c-00a0c91405dd}";
    const std::string receiver = "\\\\?\\hid#vid_1a2c&pid_7fff&mi_00#8&1c0e&0&0000#{884b96c3-56ef-11d1-bc8c-00a0c91405dd}";
    const std::string other = "\\\\?\\HID#VID_046D&PID_C31C&MI_00#7&3a1b&0&0000#{884b96c3-56ef-11d1-bc8c-00a0c91405dd}";
    const std::string builtIn = "\\\\?\\ACPI#PNP0303#4&1d401fb5&0#{884b96c3-56ef-11d1-bc8c-00a0c91405dd}";
    const struct {
        const char* name;
        std::vector<std::string> keyboards;
        bool toldApart;
        bool captures;
    } cases[] = {
        {"the wired keyboard among others", {builtIn, other, wired}, true, true},
        {"the receiver", {receiver}, true, true},
        {"only other keyboards", {builtIn, other}, true, false},
        {"no keyboard listed", {}, true, false},
        {"keyboards not told apart", {other}, false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyboardHookCapture::CapturesWithKeyboards(c.keyboards, c.toldApart), c.captures) << c.name;
}

class FakeView final : public IAssignmentView {
public:
    void SetKeyTip(int32_t, const std::string&) override {}
    void SetKeyChecked(int32_t, bool) override {}
    std::string Translate(std::string_view text) const override { return std::string(text); }
};

// The program's key engine over the platform's ports, as it runs on a PC without the driver.
TEST_F(KeyboardHookTest, AReassignedKeyAndAMacroPlayThroughTheProgramsEngine) {
    test_support::ScratchDir dir;
    VHidev vhidev;
    vhidev.UsePort(platform->hid);
    FilterMonitor monitor(*platform->driver);
    FakeView view;
    AssignmentStore assignments;
    MacroStore macros;
    DeviceConfig config;
    assignments.Load(dir.path() / "record.xml");
    macros.Load(dir.path() / "macro.xml");
    KeyAssignmentEngine engine(monitor, vhidev, view, assignments, macros, config);
    monitor.SetReopenHandler([&] { engine.SendAssignedKeys(); });
    monitor.AddListener(&engine, &KeyAssignmentEngine::OnKeyEvent);
    ASSERT_TRUE(monitor.EnsureChannel());
    ASSERT_TRUE(monitor.RestartCapture());

    // F1 types C; F2 plays A down, A up, B down, B up once.
    const auto assign = [&](int32_t code, int32_t type, int32_t play, std::vector<MacroItem> items) {
        KeyAssignment assignment;
        assignment.code = code;
        assignment.type = type;
        assignment.play = play;
        assignment.repeat = 1;
        assignment.items = std::move(items);
        assignments.Put(assignment);
    };
    assign(0x0007003A, kAssignSingleKey, kPlayPassOn, {MacroItem{0x00070006, 0, 0, {}}});
    assign(0x0007003B, kAssignMacro, kPlayOnce,
           {MacroItem{0x00070004, 1, 1, {}}, MacroItem{0x00070004, 0, 1, {}}, MacroItem{0x00070005, 1, 1, {}},
            MacroItem{0x00070005, 0, 1, {}}});
    engine.SendAssignedKeys();

    // The replacements come from the reader's side, after the keys: wait for them, not for time.
    // F1 and F2 themselves never reach the system.
    Type(kF1, true);
    Type(kF1, false);
    Type(kF2, true);
    Type(kF2, false);
    Log seen;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const Log expected{"key 43 down ours", "key 43 up ours", "key 41 down ours", "key 41 up ours", "key 42 down ours",
                       "key 42 up ours"};
    while (seen.size() < expected.size() && std::chrono::steady_clock::now() < limit) {
        const Log more = observer.Seen();
        seen.insert(seen.end(), more.begin(), more.end());
    }
    EXPECT_EQ(seen, expected);

    monitor.Shutdown();
    Type(kF1, true);
    Type(kF1, false);
    EXPECT_EQ(observer.Seen(), (Log{"key 70 down", "key 70 up"})) << "the program ended: F1 is the system's again";
}

}  // namespace
}  // namespace tavelin
