/*
 * Simulates the capture driver by running the vhidflt daemon in-process against a
 * MemoryInputBackend, with a simulated seat as its session source. Keys pushed by tests go as
 * evdev frames into the backend's keyboard node, and what the daemon passes through comes back
 * through ToSystem into SimSystemInput. The daemon's loop runs on thread_, and calls into the
 * daemon go through OnLoop, which posts a task and blocks for its result. daemonMutex_ keeps
 * start, stop and use from interleaving. SimVirtualDevice models the device the daemon creates:
 * carriers written to it are queued to the daemon, and the input reports it gets back become
 * system events.
 */
#include "platform/sim/sim_vhidflt.h"

#include <linux/input.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>

#include "daemon.h"
#include "key_usage.h"
#include "memory_input_backend.h"
#include "session_source.h"
#include "platform/linux/vhidflt_transport.h"
#include "virtual_hid.h"

namespace tavelin {

namespace {

// The keyboard's key node as hid-input creates it: every key, scan codes, LEDs, autorepeat.
::vhidflt::EvdevCapabilities KeyboardCapabilities() {
    ::vhidflt::EvdevCapabilities capabilities;
    // Codes 1 to KEY_CNT-1. Code 0, KEY_RESERVED, is skipped.
    auto& keys = capabilities.codes[EV_KEY];
    for (unsigned code = 1; code < KEY_CNT; ++code) keys.push_back(code);
    capabilities.codes[EV_MSC] = {MSC_SCAN};
    capabilities.codes[EV_LED] = {LED_NUML, LED_CAPSL, LED_SCROLLL};
    capabilities.codes[EV_REP] = {};
    return capabilities;
}

}  // namespace

// The seat's active session as logind would report it: the program's user, or somebody else.
class SimVhidflt::Sessions final : public ::vhidflt::SessionSource {
public:
    ::vhidflt::ServedUsers Current() const override {
        std::lock_guard lock(mutex_);
        // An inactive seat serves no users. The active one serves the uid this process runs as.
        if (!active_) return {"c2", {}};
        return {"c1", {::getuid()}};
    }
    void SetOnChange(std::function<void()> onChange) override {
        std::lock_guard lock(mutex_);
        onChange_ = std::move(onChange);
    }
    std::string Describe() const override { return "the simulated seat"; }
    // On the daemon's loop, as logind's change is seen there; true when the answer changed.
    void Set(bool active) {
        // onChange_ is copied and called after the lock is released, so the callback can call
        // Current. Setting the current value returns early with no notification.
        std::function<void()> onChange;
        {
            std::lock_guard lock(mutex_);
            if (active_ == active) return;
            active_ = active;
            onChange = onChange_;
        }
        if (onChange) onChange();
    }

private:
    mutable std::mutex mutex_;
    bool active_ = true;
    std::function<void()> onChange_;
};

// Runs f on the daemon's loop and blocks until it has run, returning its value. The posted lambda
// refers to the task on this frame, which stays alive because result.get() waits for it.
template <class F>
auto SimVhidflt::OnLoop(F f) const {
    std::packaged_task<decltype(f())()> task(std::move(f));
    auto result = task.get_future();
    daemon_->loop().Post([&task] { task(); });
    return result.get();
}

SimVhidflt::SimVhidflt(std::shared_ptr<SimSystemInput> system, bool installed)
    : system_(std::move(system)),
      backend_(std::make_unique<::vhidflt::MemoryInputBackend>()),
      sessions_(std::make_shared<Sessions>()) {
    // The sink is set before any daemon can start, so pass-through events from the first start
    // onward reach ToSystem.
    backend_->SetSystemSink([this](const std::string& device, const input_event& event) { ToSystem(device, event); });
    // Makes readers of SimSystemInput wait for the backend's pending output before looking.
    if (system_) system_->SetSettle([this] { backend_->AwaitOutput(); });
    ::vhidflt::EvdevIdentity keyboard{BUS_USB, ::vhidflt::kKeyboardVendor, ::vhidflt::kWiredProduct, 0x0100, "sim keyboard"};
    backend_->AddNode(kKeyboardNode, keyboard, KeyboardCapabilities());
    if (installed) {
        std::lock_guard daemonLock(daemonMutex_);
        StartDaemon();
    }
}

// Stops the daemon while this object's hooks are still in place. Only then are the settle hook and
// sinks cleared, since they capture this.
SimVhidflt::~SimVhidflt() {
    {
        std::lock_guard daemonLock(daemonMutex_);
        StopDaemon();
    }
    if (system_) system_->SetSettle(nullptr);
    backend_->SetSystemSink(nullptr);
    backend_->SetReportSink(nullptr, nullptr);
}

// The caller holds daemonMutex_.
void SimVhidflt::StartDaemon() {
    ::vhidflt::Options options;
    // No socket path. Clients are connected by Open through socketpair and Adopt.
    options.socketPath.clear();
    options.sessions = sessions_;
    options.log = [](const std::string&) {};
    // Takes mutex_, not daemonMutex_. The loop thread runs this while another thread may hold
    // daemonMutex_ and be waiting in OnLoop.
    options.onRequest = [this](const ::vhidflt::RequestNotice& notice) {
        std::lock_guard lock(mutex_);
        requests_.push_back({notice.code, notice.input, notice.clients});
    };
    auto daemon = std::make_unique<::vhidflt::Daemon>(std::move(options), *backend_);
    std::string error;
    daemon->Start(&error);
    // The wait below is woken by every request the daemon answers and every client that comes
    // or goes.
    if (auto* server = daemon->server()) {
        server->SetObserver([this] {
            {
                std::lock_guard lock(mutex_);
                // handled_ is only compared with an earlier value by the Await methods, so any
                // increase wakes them.
                ++handled_;
            }
            changed_.notify_all();
        });
    }
    daemon_ = std::move(daemon);
    // The thread gets a raw pointer; StopDaemon joins the thread before resetting daemon_.
    thread_ = std::thread([daemon = daemon_.get()] { daemon->loop().Run(); });
    // The daemon listens now: whoever waits for it is told. Called under the watchers' lock, so
    // that a watch being destroyed waits for its call to end.
    std::lock_guard lock(watchers_->mutex);
    for (auto& [id, changed] : watchers_->changed) changed();
}

// Holds the driver by reference, so the driver must outlive the watch. Its destructor takes the
// watchers' mutex, which StartDaemon holds while calling callbacks.
class SimVhidflt::ArrivalWatch final : public DriverArrivalWatch {
public:
    ArrivalWatch(const SimVhidflt& driver, std::shared_ptr<Watchers> watchers, uint64_t id)
        : driver_(driver), watchers_(std::move(watchers)), id_(id) {}
    ~ArrivalWatch() override {
        std::lock_guard lock(watchers_->mutex);
        watchers_->changed.erase(id_);
    }
    bool Present() const override { return driver_.Installed(); }

private:
    const SimVhidflt& driver_;
    std::shared_ptr<Watchers> watchers_;
    uint64_t id_;
};

// Ids come from a counter, so each registration keeps its own key after others are erased. The
// callback runs on each later daemon start, not on a stop.
std::unique_ptr<DriverArrivalWatch> SimVhidflt::WatchArrival(std::function<void()> changed) {
    std::lock_guard lock(watchers_->mutex);
    const uint64_t id = watchers_->next++;
    watchers_->changed.emplace(id, std::move(changed));
    return std::make_unique<ArrivalWatch>(*this, watchers_, id);
}

// Stop runs on the loop, then the loop is told to quit and the thread is joined before the daemon
// is destroyed. The last handled_ bump wakes Await callers, who then see zero clients and no
// pending reads.
void SimVhidflt::StopDaemon() {
    if (!daemon_) return;
    OnLoop([this] {
        daemon_->Stop();
        return 0;
    });
    daemon_->loop().Quit();
    thread_.join();
    daemon_.reset();
    {
        std::lock_guard lock(mutex_);
        ++handled_;
    }
    changed_.notify_all();
}

// Each open makes a fresh Unix socket pair. The daemon adopts one end on its loop and the caller
// gets the other, so every open is a separate client.
std::unique_ptr<DriverDevice> SimVhidflt::Open(const std::string& path, uint32_t access, std::string* error) {
    std::lock_guard daemonLock(daemonMutex_);
    if (path != kFilterDevicePath) {
        if (error) *error = "open " + path + ": no such device";
        return nullptr;
    }
    if (!daemon_) {
        if (error) *error = "open " + path + ": the driver is not installed";
        return nullptr;
    }
    // At least one of the two top access bits must be set; an access of 0 is refused.
    if ((access & 0xC0000000u) == 0) {
        if (error) *error = "open " + path + ": no access asked for";
        return nullptr;
    }
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        if (error) *error = "open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    OnLoop([this, fd = ends[0]] {
        daemon_->Adopt(fd);
        return 0;
    });
    return MakeVhidfltDevice(ends[1]);
}

void SimVhidflt::SetInstalled(bool installed) {
    std::lock_guard daemonLock(daemonMutex_);
    // Asking for the current state does nothing, so a repeated install does not restart the
    // daemon.
    if (installed == (daemon_ != nullptr)) return;
    if (installed) StartDaemon();
    else StopDaemon();
}

bool SimVhidflt::Installed() const {
    std::lock_guard daemonLock(daemonMutex_);
    return daemon_ != nullptr;
}

// Stop and start under one lock: clients are dropped and arrival watchers are called again.
void SimVhidflt::RestartDaemon() {
    std::lock_guard daemonLock(daemonMutex_);
    StopDaemon();
    StartDaemon();
}

void SimVhidflt::SetUserSessionActive(bool active) {
    std::lock_guard daemonLock(daemonMutex_);
    // With no daemon the seat is changed directly. Otherwise it changes on the loop, so the daemon
    // sees onChange on its own thread.
    if (!daemon_) return sessions_->Set(active);
    OnLoop([this, active] {
        sessions_->Set(active);
        return 0;
    });
}

void SimVhidflt::PushKey(const KeyEvent& event) {
    // The page goes in the high 16 bits: page 0x07, usage 0x04 gives 0x00070004.
    const uint32_t scan = uint32_t(event.usagePage) << 16 | event.usage;
    uint16_t code = 0;
    {
        std::lock_guard lock(mutex_);
        auto known = codeOfScan_.find(scan);
        if (known != codeOfScan_.end()) {
            code = known->second;
        } else {
            // Searches every key code for one whose usage matches. The result is cached in
            // codeOfScan_, so the search runs once per scan.
            for (unsigned candidate = 1; candidate < KEY_CNT && !code; ++candidate) {
                auto usage = ::vhidflt::UsageForKeyCode(static_cast<uint16_t>(candidate));
                if (usage && usage->page == event.usagePage && usage->usage == event.usage)
                    code = static_cast<uint16_t>(candidate);
            }
            // A usage without a key code of its own gets one of the spare codes.
            if (!code) code = static_cast<uint16_t>(KEY_MACRO1 + codeOfScan_.size() % (KEY_MAX - KEY_MACRO1));
            codeOfScan_[scan] = code;
        }
    }
    using ::vhidflt::MakeInputEvent;
    // Scan, key, then sync. ToSystem reads the usage from the scan that comes before the key.
    const input_event frame[] = {MakeInputEvent(EV_MSC, MSC_SCAN, static_cast<int32_t>(scan)),
                                 MakeInputEvent(EV_KEY, code, event.pressed ? 1 : 0),
                                 MakeInputEvent(EV_SYN, SYN_REPORT, 0)};
    // What the program wrote before the key reaches the system before it, as when a user types.
    backend_->AwaitOutput();
    backend_->Produce(kKeyboardNode, frame);
}

// Rebuilds a HID usage from the evdev stream. An MSC_SCAN is held until the next key or sync. A
// key's usage comes from that scan, else from a spare code in codeOfScan_, else from the key-code
// table. Autorepeat (value 2) and keys with no usage are dropped. Receive runs after mutex_ is
// released.
void SimVhidflt::ToSystem(const std::string&, const input_event& event) {
    SystemInputEvent input;
    {
        std::lock_guard lock(mutex_);
        if (event.type == EV_MSC && event.code == MSC_SCAN) {
            lastScan_ = static_cast<uint32_t>(event.value);
            haveScan_ = true;
            return;
        }
        if (event.type == EV_SYN) haveScan_ = false;
        if (event.type != EV_KEY || event.value == 2) return;
        std::optional<::vhidflt::Usage> usage;
        if (haveScan_) usage = ::vhidflt::UsageFromScan(lastScan_);
        for (const auto& [scan, code] : codeOfScan_)
            if (!usage && code == event.code) usage = ::vhidflt::UsageFromScan(scan);
        if (!usage) usage = ::vhidflt::UsageForKeyCode(event.code);
        haveScan_ = false;
        if (!usage) return;
        input.source = SystemInputEvent::Source::Keyboard;
        input.kind = SystemInputEvent::Kind::Key;
        input.usagePage = usage->page;
        input.usage = usage->usage;
        input.pressed = event.value == 1;
    }
    if (system_) system_->Receive(input);
}

std::vector<SimVhidflt::IssuedRequest> SimVhidflt::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<HeldKey> SimVhidflt::HeldKeys() const {
    std::lock_guard daemonLock(daemonMutex_);
    if (!daemon_) return {};
    // The server's tables belong to the loop thread, so this reads them through OnLoop. With no
    // daemon or no server, the answer is empty.
    return OnLoop([this] { return daemon_->server() ? daemon_->server()->table() : std::vector<HeldKey>{}; });
}

size_t SimVhidflt::PendingReads() const {
    std::lock_guard daemonLock(daemonMutex_);
    if (!daemon_) return 0;
    return OnLoop([this] { return daemon_->server() ? daemon_->server()->pendingReads() : size_t(0); });
}

size_t SimVhidflt::OpenDevices() const {
    std::lock_guard daemonLock(daemonMutex_);
    if (!daemon_) return 0;
    return OnLoop([this] { return daemon_->server() ? daemon_->server()->clientCount() : size_t(0); });
}

size_t SimVhidflt::DroppedEvents() const {
    std::lock_guard daemonLock(daemonMutex_);
    if (!daemon_) return 0;
    return OnLoop([this] {
        auto* server = daemon_->server();
        // Dropped and discarded events are reported as one sum.
        return server ? static_cast<size_t>(server->dropped() + server->discarded()) : size_t(0);
    });
}

// handled_ is noted before the check, then the wait runs until it moves, so a change between the
// check and the wait is not missed. PendingReads runs without mutex_ held because it blocks on the
// loop, whose observer takes mutex_.
bool SimVhidflt::AwaitPendingReads(size_t count, std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        uint64_t seen;
        {
            std::lock_guard lock(mutex_);
            seen = handled_;
        }
        if (PendingReads() >= count) return true;
        std::unique_lock lock(mutex_);
        if (!changed_.wait_until(lock, deadline, [&] { return handled_ != seen; })) return false;
    }
}

// Same pattern, but waits for an exact count, so it can also wait for clients to leave, down to 0.
bool SimVhidflt::AwaitOpenDevices(size_t count, std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        uint64_t seen;
        {
            std::lock_guard lock(mutex_);
            seen = handled_;
        }
        if (OpenDevices() == count) return true;
        std::unique_lock lock(mutex_);
        if (!changed_.wait_until(lock, deadline, [&] { return handled_ != seen; })) return false;
    }
}

// Read from the backend directly, so it answers whether or not the daemon runs.
std::set<unsigned> SimVhidflt::PassedKeysDown() const {
    return backend_->PassThroughKeysDown();
}

// --- the virtual device ---

namespace {

SystemInputEvent MakeEvent(SystemInputEvent::Kind kind, uint16_t page, uint16_t usage, bool pressed) {
    SystemInputEvent event;
    event.source = SystemInputEvent::Source::VirtualDevice;
    event.kind = kind;
    event.usagePage = page;
    event.usage = usage;
    event.pressed = pressed;
    return event;
}

// Every collection gets the same vendor and product IDs and writesAtOnce. The path embeds `node`
// and the collection number.
SimHidInterface Collection(const std::string& node, int number, uint16_t page, uint16_t usage, uint16_t inputLength,
                           uint16_t outputLength, bool exclusive) {
    SimHidInterface info;
    info.path = "hid#vid_deed&pid_feed&col0" + std::to_string(number) + "#sim/" + node + "/" + std::to_string(number);
    info.attributes = {SimVirtualDevice::kVendorId, SimVirtualDevice::kProductId, 0x0100};
    info.capabilities.usagePage = page;
    info.capabilities.usage = usage;
    info.capabilities.inputReportByteLength = inputLength;
    info.capabilities.outputReportByteLength = outputLength;
    info.exclusive = exclusive;
    info.writesAtOnce = true;  // uhid queues a written report for the daemon and returns
    return info;
}

// Low bit first: index 9 reads bit 1 of bytes[1].
bool Bit(const uint8_t* bytes, unsigned index) {
    return bytes[index / 8] & (1u << (index % 8));
}

}  // namespace

// Input lengths match OnInputReport. 34 is the ID, a constant byte and a 32-byte bitmap. 5 is the
// ID, buttons, X, Y and wheel. 3 is the ID and a 16-bit usage.
SimVirtualDevice::SimVirtualDevice(std::shared_ptr<SimVhidflt> daemon, std::shared_ptr<SimSystemInput> system,
                                   std::string node)
    : daemon_(std::move(daemon)),
      system_(std::move(system)),
      interfaces_{Collection(node, 1, 0x01, 0x06, 34, 2, true), Collection(node, 2, 0x01, 0x02, 5, 0, true),
                  Collection(node, 3, 0x01, 0x80, 3, 0, false), Collection(node, 4, 0x0C, 0x01, 3, 0, false),
                  Collection(node, 5, kVirtualUsagePage, kVirtualUsage, 0, kCarrierBytes, false)} {}

std::vector<SimHidInterface> SimVirtualDevice::Interfaces() const {
    return interfaces_;
}

// Each write is logged and counted as not understood when no input report can be made from it. It
// is queued to the daemon either way, and -ENODEV comes back only if queueing fails.
long SimVirtualDevice::Write(size_t interfaceIndex, std::span<const uint8_t> report) {
    if (interfaceIndex != kVendorInterface) return -EINVAL;  // the other collections take no output
    {
        std::lock_guard lock(mutex_);
        writes_.emplace_back(report.begin(), report.end());
        if (!::vhidflt::InputReportFromCarrier(report)) ++notUnderstood_;
    }
    // As uhid does, the write returns once the report is queued for the daemon; whoever looks at
    // what the system received waits for the daemon to have handled it.
    if (!daemon_->kernel().QueueOutput(report)) return -ENODEV;
    return static_cast<long>(report.size());
}

// Compares each report with the last state kept for its ID and emits one event per change, so
// repeating the current state emits nothing. Short reports and unknown IDs leave state unchanged.
// Events are delivered after mutex_ is released.
void SimVirtualDevice::OnInputReport(std::span<const uint8_t> report) {
    if (report.empty()) return;
    std::vector<SystemInputEvent> out;
    {
        std::lock_guard lock(mutex_);
        const uint8_t* state = report.data() + 1;
        switch (report[0]) {
            case 1:  // a constant byte, then the bitmap of usages 0-255
                if (report.size() < 34) return;
                for (unsigned usage = 0; usage < 256; ++usage) {
                    // Bit n of the bitmap is usage n: a first byte of 0x10 means usage 4 is down.
                    const bool now = Bit(state + 1, usage);
                    if (Bit(keyboard_.data(), usage) != now)
                        out.push_back(MakeEvent(SystemInputEvent::Kind::Key, 0x07, static_cast<uint16_t>(usage), now));
                }
                std::copy(state + 1, state + 33, keyboard_.begin());
                break;
            case 2:  // buttons, X, Y, wheel
                if (report.size() < 5) return;
                for (unsigned bit = 0; bit < 8; ++bit) {
                    const bool now = Bit(state, bit);
                    if (Bit(&buttons_, bit) != now)
                        out.push_back(
                            MakeEvent(SystemInputEvent::Kind::MouseButton, 0x09, static_cast<uint16_t>(bit), now));
                }
                buttons_ = state[0];
                // Motion is relative, so it is reported only when some axis is nonzero, and it is
                // not kept.
                if (state[1] || state[2] || state[3]) {
                    SystemInputEvent motion = MakeEvent(SystemInputEvent::Kind::MouseMotion, 0x01, 0, false);
                    // The axes are signed bytes: 0xFB becomes dx -5.
                    motion.dx = static_cast<int8_t>(state[1]);
                    motion.dy = static_cast<int8_t>(state[2]);
                    motion.wheel = static_cast<int8_t>(state[3]);
                    out.push_back(motion);
                }
                break;
            case 3:
            case 4: {  // the one usage held down, 16-bit little-endian
                if (report.size() < 3) return;
                const bool system = report[0] == 3;
                const auto kind = system ? SystemInputEvent::Kind::SystemControl : SystemInputEvent::Kind::Consumer;
                const uint16_t page = system ? 0x01 : 0x0C;
                uint16_t& held = system ? systemControl_ : consumer_;
                const uint16_t usage = static_cast<uint16_t>(state[0] | (state[1] << 8));
                // One usage is held per page. Going from A to B releases A, then presses B; a
                // usage of 0 means none.
                if (usage != held) {
                    if (held) out.push_back(MakeEvent(kind, page, held, false));
                    if (usage) out.push_back(MakeEvent(kind, page, usage, true));
                    held = usage;
                }
                break;
            }
            default:
                return;
        }
    }
    Deliver(out);
}

void SimVirtualDevice::OnDestroyed() {
    // The kernel releases whatever a HID device that goes away held down.
    std::vector<SystemInputEvent> out;
    {
        std::lock_guard lock(mutex_);
        for (unsigned usage = 0; usage < 256; ++usage)
            if (Bit(keyboard_.data(), usage))
                out.push_back(MakeEvent(SystemInputEvent::Kind::Key, 0x07, static_cast<uint16_t>(usage), false));
        for (unsigned bit = 0; bit < 8; ++bit)
            if (Bit(&buttons_, bit))
                out.push_back(MakeEvent(SystemInputEvent::Kind::MouseButton, 0x09, static_cast<uint16_t>(bit), false));
        if (systemControl_) out.push_back(MakeEvent(SystemInputEvent::Kind::SystemControl, 0x01, systemControl_, false));
        if (consumer_) out.push_back(MakeEvent(SystemInputEvent::Kind::Consumer, 0x0C, consumer_, false));
        // Cleared after the releases are built, so a device plugged in later starts with nothing
        // held.
        keyboard_.fill(0);
        buttons_ = 0;
        systemControl_ = 0;
        consumer_ = 0;
    }
    Deliver(out);
}

void SimVirtualDevice::Deliver(const std::vector<SystemInputEvent>& events) {
    if (!system_) return;
    for (const auto& event : events) system_->Receive(event);
}

void SimVirtualDevice::Unplugged() {
    // The lock taken next is SimVhidflt's daemonMutex_, as SimVhidflt's own methods take it. With
    // no daemon running there is nothing to remove.
    daemon_->kernel().AwaitOutput();  // what was written before reaches the system first
    std::lock_guard daemonLock(daemon_->daemonMutex_);
    if (!daemon_->daemon_) return;
    daemon_->OnLoop([this] {
        daemon_->daemon_->RemoveVirtualDevice();
        return 0;
    });
}

void SimVirtualDevice::Plugged() {
    std::lock_guard daemonLock(daemon_->daemonMutex_);
    if (!daemon_->daemon_) return;
    daemon_->OnLoop([this] {
        // Creates a device only when the daemon has none, so plugging twice makes one. The
        // function does nothing while the daemon is stopped, which is why SimPackageTool installs
        // the filter first.
        if (!daemon_->daemon_->virtualDevice()) daemon_->daemon_->CreateVirtualDevice(nullptr);
        return 0;
    });
}

std::vector<std::vector<uint8_t>> SimVirtualDevice::Writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

size_t SimVirtualDevice::NotUnderstood() const {
    std::lock_guard lock(mutex_);
    return notUnderstood_;
}

// Each getter waits for queued output first, so it reflects every write made before the call.
std::set<uint8_t> SimVirtualDevice::KeysDown() const {
    daemon_->kernel().AwaitOutput();
    std::lock_guard lock(mutex_);
    std::set<uint8_t> down;
    for (unsigned usage = 0; usage < 256; ++usage)
        if (Bit(keyboard_.data(), usage)) down.insert(static_cast<uint8_t>(usage));
    return down;
}

uint8_t SimVirtualDevice::MouseButtons() const {
    daemon_->kernel().AwaitOutput();
    std::lock_guard lock(mutex_);
    return buttons_;
}

uint16_t SimVirtualDevice::SystemControl() const {
    daemon_->kernel().AwaitOutput();
    std::lock_guard lock(mutex_);
    return systemControl_;
}

uint16_t SimVirtualDevice::Consumer() const {
    daemon_->kernel().AwaitOutput();
    std::lock_guard lock(mutex_);
    return consumer_;
}

}  // namespace tavelin
