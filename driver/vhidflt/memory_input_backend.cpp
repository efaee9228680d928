/*
 * Simulates the kernel's input side in memory: evdev nodes, pass-through devices and a uhid
 * channel all share one State, guarded by one mutex and held through shared_ptr by the backend and
 * by every handle it opens. The world's calls (Produce, QueueEvents, Overflow, output writes) add
 * to per-reader queues whose eventfd polls readable, and the daemon's handles drain them with
 * Read. An empty read records what was handled and notifies the condition variable that a waiting
 * world call sleeps on. Events that reach the system, from ungrabbed nodes or from pass-through
 * devices, go to the system sink, which is called with the lock released.
 */
#include "memory_input_backend.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>

namespace vhidflt {
namespace {

// A guard against a hang, not a timing rule: the daemon handles what it is given at once.
constexpr auto kGuard = std::chrono::seconds(10);

// A kernel queue with the descriptor that polls readable while it holds something (or is gone).
template <class T>
struct Queue {
    // A zero counter with EFD_NONBLOCK makes Quiet's read fail at once instead of blocking when
    // nothing was signalled; writes add up in the counter, and one read resets it to zero.
    Queue() : fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Queue() { ::close(fd); }
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    void Push(const T& item) {
        Add(item);
        Signal();
    }
    // Queues without waking the reader: a frame of events is queued whole, then signalled once,
    // as the input core hands a reader a whole frame.
    void Add(const T& item) {
        items.push_back(item);
        ++pushed;
    }
    void Signal() {
        const uint64_t one = 1;
        // Adds 1 to the counter, so the descriptor polls readable until Quiet reads it back; three
        // Signals before one Quiet still leave it readable only until that single read.
        [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
    }
    void Quiet() {
        uint64_t value;
        // Clears the counter so poll stops reporting readable; it is called only after a take
        // found nothing, so a queue that still holds items keeps waking its reader.
        [[maybe_unused]] ssize_t n = ::read(fd, &value, sizeof value);
    }
    // Takes up to `count` items; an empty take marks everything taken before as handled.
    size_t Take(T* out, size_t count) {
        size_t n = 0;
        while (n < count && !items.empty()) {
            out[n++] = items.front();
            items.pop_front();
            ++taken;
        }
        // The reader came back and found nothing, which means everything it took earlier has been
        // processed: e.g. pushed 3, taken 3, then an empty take sets handled to 3 and a waiter
        // with target 3 wakes.
        if (n == 0) {
            handled = taken;
            // A queue whose device is gone keeps its descriptor readable, so the reader keeps
            // coming back and meets the failure.
            if (!gone) Quiet();
        }
        return n;
    }

    const int fd;
    std::deque<T> items;
    // Running counts that never go down: pushed counts items ever added, taken counts items
    // removed, and handled is taken as of the last empty take; waiters compare handled with a
    // snapshot of pushed.
    uint64_t pushed = 0;
    uint64_t taken = 0;
    uint64_t handled = 0;
    bool gone = false;    // the device went away: reads fail
    bool closed = false;  // the reader closed it: nobody waits for it
};

using EventQueue = Queue<input_event>;
using UhidQueue = Queue<uhid_event>;

}  // namespace

// Everything the backend and its handles share; every field is read or written only with `mutex`
// held.
struct MemoryInputBackend::State {
    struct Node {
        EvdevIdentity identity;
        EvdevCapabilities capabilities;
        // One bit per key code in words of kLongBits bits: code / kLongBits picks the word and
        // code % kLongBits picks the bit, so with 64-bit words code 70 is word 1, bit 6.
        EvdevBits keys = EvdevBits(KEY_CNT / kLongBits + 1, 0);
        EvdevBits switches = EvdevBits(SW_CNT / kLongBits + 1, 0);
        // One queue per open handle; the grabber is one of those same queues, and while it is set
        // it alone receives the node's events.
        std::vector<std::shared_ptr<EventQueue>> readers;
        std::shared_ptr<EventQueue> grabber;
    };
    struct PassThrough {
        std::string name;
        EvdevCapabilities capabilities;
        // Key codes currently pressed through this pass-through device, used for filtering and for
        // the releases sent when it goes away.
        std::set<unsigned> down;
    };

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, Node> nodes;
    // Addresses of the PassThrough members of live MemoryPassThrough objects, inserted by their
    // constructor and erased by their destructor.
    std::set<PassThrough*> passThroughs;
    // The queue of the channel that created the virtual device; output reports and close notices
    // are pushed here.
    std::shared_ptr<UhidQueue> uhid;
    bool created = false;
    // Counts Emit calls, not events.
    size_t passThroughWrites = 0;
    SystemSink systemSink;
    std::function<void(std::span<const uint8_t>)> reportSink;
    std::function<void()> onDestroyed;
    EventLoop* loop = nullptr;
    std::function<void(const Hotplug&)> hotplug;

    // Waits (lock held) until `queue` has handled everything pushed up to `target`.
    template <class Q>
    void AwaitHandled(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Q>& queue, uint64_t target) {
        // wait_for releases the lock while sleeping and returns after kGuard even if nothing
        // matched; a gone or closed queue ends the wait, since no reader will ever handle it.
        changed.wait_for(lock, kGuard, [&] { return queue->handled >= target || queue->gone || queue->closed; });
    }

    // Runs `notice` on the daemon's loop and waits for it to be handled.
    void Notify(const std::shared_ptr<State>& self, Hotplug notice) {
        std::unique_lock lock(mutex);
        // Without a watched loop there is nobody to tell, and the call returns at once.
        if (!loop || !hotplug) return;
        // Held by shared_ptr so the posted task can still write it after a timed-out wait has
        // returned.
        auto done = std::make_shared<bool>(false);
        loop->Post([self, notice, done] {
            std::function<void(const Hotplug&)> callback;
            {
                std::lock_guard inner(self->mutex);
                callback = self->hotplug;
            }
            // The callback runs without the lock held, so a callback that calls back into the
            // backend, whose methods take the same mutex, does not deadlock.
            if (callback) callback(notice);
            std::lock_guard inner(self->mutex);
            *done = true;
            self->changed.notify_all();
        });
        // Waiting releases the lock so the posted task can take it; this only completes when
        // called from a thread other than the loop's.
        changed.wait_for(lock, kGuard, [&] { return *done; });
    }

    // Hands what the device `node` sends to its grabber (returned, lock still held, its reader
    // not yet woken: the caller signals it) or to its readers and the system (lock let go).
    std::shared_ptr<EventQueue> Deliver(std::unique_lock<std::mutex>& lock, const std::string& node,
                                        std::span<const input_event> events);

    // A nonzero value sets the bit, so a repeat (2) leaves a held key down; absolute values are
    // stored only for axes declared in the capabilities.
    static void Apply(Node& node, const input_event& event) {
        if (event.type == EV_KEY && event.code < KEY_CNT) {
            auto& word = node.keys[event.code / kLongBits];
            const unsigned long bit = 1UL << (event.code % kLongBits);
            word = event.value ? (word | bit) : (word & ~bit);
        } else if (event.type == EV_SW && event.code < SW_CNT) {
            auto& word = node.switches[event.code / kLongBits];
            const unsigned long bit = 1UL << (event.code % kLongBits);
            word = event.value ? (word | bit) : (word & ~bit);
        } else if (event.type == EV_ABS) {
            auto it = node.capabilities.abs.find(event.code);
            if (it != node.capabilities.abs.end()) it->second.value = event.value;
        }
    }
};

// Filters the events against the current key bits, applies each one that passes, then routes the
// passed frame; the lock stays held on the grabber paths and on an unknown node.
std::shared_ptr<EventQueue> MemoryInputBackend::State::Deliver(std::unique_lock<std::mutex>& lock,
                                                               const std::string& node,
                                                               std::span<const input_event> events) {
    auto it = nodes.find(node);
    if (it == nodes.end()) return nullptr;
    Node& device = it->second;
    // Like the input core, a key event that does not change the key's state is not passed on
    // (a repeat of a key that is down is).
    std::vector<input_event> passed;
    for (const auto& event : events) {
        if (event.type == EV_KEY && event.code < KEY_CNT) {
            const bool down = TestBit(device.keys, event.code);
            // With key 30 up, a press (1) passes and sets the bit, a second press is dropped, a
            // repeat (2) passes, a release (0) passes and clears it, and a further release is
            // dropped.
            if ((event.value == 1 && down) || (event.value == 0 && !down) || (event.value == 2 && !down)) continue;
        }
        Apply(device, event);
        passed.push_back(event);
    }
    // Even with nothing passed the grabber is returned, so Produce still waits for whatever was
    // already queued for it.
    if (passed.empty()) return device.grabber;
    if (auto grabber = device.grabber) {
        // Added without signalling: the caller wakes the grabber once for the whole frame.
        for (const auto& event : passed) grabber->Add(event);
        return grabber;
    }
    for (auto& reader : device.readers) {
        for (const auto& event : passed) reader->Add(event);
        reader->Signal();
    }
    // The sink is copied so it can be called after unlocking; a SetSystemSink during the calls
    // does not change the copy in use.
    SystemSink sink = systemSink;
    lock.unlock();
    if (sink)
        for (const auto& event : passed) sink(node, event);
    return nullptr;
}

namespace {

// The daemon's handle on one opened node: it owns one reader queue registered in that node's
// readers and reaches the node by name on every call.
class MemoryNode final : public EvdevNode {
public:
    MemoryNode(std::shared_ptr<MemoryInputBackend::State> state, std::string node, std::shared_ptr<EventQueue> queue)
        : state_(std::move(state)), node_(std::move(node)), queue_(std::move(queue)) {}
    ~MemoryNode() override {
        std::lock_guard lock(state_->mutex);
        // Marking it closed ends any AwaitHandled on this queue, which no reader will drain again.
        queue_->closed = true;
        auto it = state_->nodes.find(node_);
        if (it != state_->nodes.end()) {
            std::erase(it->second.readers, queue_);
            // Dropping the handle releases its grab, so the node's events go to readers and the
            // system again.
            if (it->second.grabber == queue_) it->second.grabber.reset();
        }
        state_->changed.notify_all();
    }

    int pollFd() const override { return queue_->fd; }

    ssize_t Read(std::span<input_event> out) override {
        std::lock_guard lock(state_->mutex);
        if (queue_->gone) {
            errno = ENODEV;
            return -1;
        }
        const size_t n = queue_->Take(out.data(), out.size());
        // An empty take may have raised handled, so waiters in Produce or Overflow must recheck.
        if (n == 0) state_->changed.notify_all();
        return static_cast<ssize_t>(n);
    }

    bool Grab(bool grab) override {
        std::lock_guard lock(state_->mutex);
        auto* node = Find();
        if (!node) {
            errno = ENODEV;
            return false;
        }
        if (grab) {
            // Grabbing again through the same handle succeeds; releasing through a handle that
            // does not grab succeeds and changes nothing.
            if (node->grabber && node->grabber != queue_) {
                errno = EBUSY;
                return false;
            }
            node->grabber = queue_;
        } else if (node->grabber == queue_) {
            node->grabber.reset();
        }
        return true;
    }

    EvdevIdentity Identity() override {
        std::lock_guard lock(state_->mutex);
        auto* node = Find();
        return node ? node->identity : EvdevIdentity{};
    }
    EvdevCapabilities Capabilities() override {
        std::lock_guard lock(state_->mutex);
        auto* node = Find();
        return node ? node->capabilities : EvdevCapabilities{};
    }
    EvdevBits State(unsigned type) override {
        std::lock_guard lock(state_->mutex);
        auto* node = Find();
        // A missing node yields an all-zero bitmap of key size.
        if (!node) return EvdevBits(KEY_CNT / kLongBits + 1, 0);
        // Any type other than EV_SW returns the key bitmap.
        return type == EV_SW ? node->switches : node->keys;
    }
    bool AbsValue(unsigned code, int32_t* value) override {
        std::lock_guard lock(state_->mutex);
        auto* node = Find();
        if (!node) return false;
        auto it = node->capabilities.abs.find(code);
        if (it == node->capabilities.abs.end()) return false;
        *value = it->second.value;
        return true;
    }
    void Write(const input_event&) override {}

private:
    // RemoveNode marks queues gone before erasing the node, so a handle from before a removal
    // finds nothing even if a node of the same name is added later.
    MemoryInputBackend::State::Node* Find() {
        auto it = state_->nodes.find(node_);
        if (it == state_->nodes.end() || queue_->gone) return nullptr;
        return &it->second;
    }

    std::shared_ptr<MemoryInputBackend::State> state_;
    const std::string node_;
    std::shared_ptr<EventQueue> queue_;
};

// A pass-through device that forwards each emitted event to the system sink, filtering key events
// against its own held keys.
class MemoryPassThrough final : public PassThroughDevice {
public:
    MemoryPassThrough(std::shared_ptr<MemoryInputBackend::State> state, std::string name,
                      EvdevCapabilities capabilities)
        : state_(std::move(state)) {
        device_.name = std::move(name);
        device_.capabilities = std::move(capabilities);
        std::lock_guard lock(state_->mutex);
        state_->passThroughs.insert(&device_);
    }
    ~MemoryPassThrough() override {
        // A uinput device that goes away lets go of its keys: the system sees them released.
        std::vector<unsigned> down;
        MemoryInputBackend::SystemSink sink;
        {
            std::lock_guard lock(state_->mutex);
            state_->passThroughs.erase(&device_);
            down.assign(device_.down.begin(), device_.down.end());
            sink = state_->systemSink;
        }
        // With no sink set, or no key held, nothing is sent.
        if (!sink || down.empty()) return;
        // Each held key gets a release, then one SYN_REPORT closes the frame, all sent outside the
        // lock.
        for (unsigned code : down) sink(device_.name, MakeInputEvent(EV_KEY, static_cast<uint16_t>(code), 0));
        sink(device_.name, MakeInputEvent(EV_SYN, SYN_REPORT, 0));
    }

    int pollFd() const override { return queue_.fd; }
    ssize_t Read(std::span<input_event>) override { return 0; }

    void Emit(std::span<const input_event> frame) override {
        {
            std::lock_guard lock(state_->mutex);
            // One count per call: a frame of a press plus SYN_REPORT counts 1.
            ++state_->passThroughWrites;
        }
        for (const input_event& event : frame) EmitOne(event);
    }
    std::string sysName() const override { return "memory-" + device_.name; }

private:
    void EmitOne(const input_event& event) {
        MemoryInputBackend::SystemSink sink;
        {
            std::lock_guard lock(state_->mutex);
            if (event.type == EV_KEY) {
                // Like the input core: a key's repeated state is not news.
                const bool wasDown = device_.down.contains(event.code);
                // A release of a key that is up and a press of a key that is down are dropped; a
                // repeat (2) passes and keeps the key in `down`; events of other types pass
                // untouched.
                if (event.value == 0 && !wasDown) return;
                if (event.value == 1 && wasDown) return;
                if (event.value) device_.down.insert(event.code);
                else device_.down.erase(event.code);
            }
            sink = state_->systemSink;
        }
        if (sink) sink(device_.name, event);
    }

    std::shared_ptr<MemoryInputBackend::State> state_;
    MemoryInputBackend::State::PassThrough device_;
    EventQueue queue_;  // never signalled: the simulated system sets no LEDs
};

// The daemon's uhid channel: Write creates the device, forwards its input reports and destroys it,
// while Read takes the events the world pushes, one at a time.
class MemoryUhid final : public UhidChannel {
public:
    MemoryUhid(std::shared_ptr<MemoryInputBackend::State> state, std::shared_ptr<UhidQueue> queue)
        : state_(std::move(state)), queue_(std::move(queue)) {}
    ~MemoryUhid() override { Destroy(); }

    int pollFd() const override { return queue_->fd; }

    bool Read(uhid_event* event) override {
        std::lock_guard lock(state_->mutex);
        const size_t n = queue_->Take(event, 1);
        if (n == 0) state_->changed.notify_all();
        return n == 1;
    }

    bool Write(const uhid_event& event) override {
        switch (event.type) {
            case UHID_CREATE2: {
                std::lock_guard lock(state_->mutex);
                // A second create on the same channel fails with EALREADY.
                if (created_) {
                    errno = EALREADY;
                    return false;
                }
                created_ = true;
                state_->created = true;
                // This channel becomes the backend's virtual device, replacing any earlier one,
                // and the world's output and close calls now go to its queue.
                state_->uhid = queue_;
                uhid_event start{};
                start.type = UHID_START;
                queue_->Push(start);
                uhid_event open{};
                open.type = UHID_OPEN;  // the system's input handlers open it at once
                queue_->Push(open);
                return true;
            }
            case UHID_INPUT2: {
                std::function<void(std::span<const uint8_t>)> sink;
                {
                    std::lock_guard lock(state_->mutex);
                    // Input before create fails with EINVAL.
                    if (!created_) {
                        errno = EINVAL;
                        return false;
                    }
                    sink = state_->reportSink;
                }
                // The sink gets the report bytes as a span of the stated size and is called
                // without the lock.
                if (sink) sink(std::span(event.u.input2.data, event.u.input2.size));
                return true;
            }
            case UHID_DESTROY:
                Destroy();
                return true;
            default:
                // Other event types are accepted and ignored.
                return true;
        }
    }

private:
    // Runs at most once per create because created_ is cleared first; the destructor calls it too,
    // so dropping a created channel acts as UHID_DESTROY.
    void Destroy() {
        std::function<void()> destroyed;
        {
            std::lock_guard lock(state_->mutex);
            if (!created_) return;
            created_ = false;
            // Only the channel still registered clears the backend's record, so destroying a
            // replaced channel leaves the newer device in place.
            if (state_->uhid == queue_) {
                state_->uhid.reset();
                state_->created = false;
            }
            queue_->closed = true;
            state_->changed.notify_all();
            destroyed = state_->onDestroyed;
        }
        // onDestroyed runs after the lock is released.
        if (destroyed) destroyed();
    }

    std::shared_ptr<MemoryInputBackend::State> state_;
    std::shared_ptr<UhidQueue> queue_;
    bool created_ = false;
};

}  // namespace

MemoryInputBackend::MemoryInputBackend() : state_(std::make_shared<State>()) {}

MemoryInputBackend::~MemoryInputBackend() = default;

void MemoryInputBackend::AddNode(const std::string& node, EvdevIdentity identity, EvdevCapabilities capabilities) {
    {
        std::lock_guard lock(state_->mutex);
        State::Node& added = state_->nodes[node];
        // Re-adding an existing name resets the node to fresh state, dropping its readers and
        // grabber lists.
        added = State::Node{};
        added.identity = std::move(identity);
        added.capabilities = std::move(capabilities);
    }
    // Called after the lock is released, since Notify takes it itself.
    state_->Notify(state_, Hotplug{Hotplug::Kind::InputAdded, node});
}

void MemoryInputBackend::RemoveNode(const std::string& node) {
    {
        std::lock_guard lock(state_->mutex);
        auto it = state_->nodes.find(node);
        if (it == state_->nodes.end()) return;
        for (auto& reader : it->second.readers) {
            reader->gone = true;
            // Each reader is marked gone and woken, so its next Read fails with ENODEV.
            reader->Signal();
        }
        state_->nodes.erase(it);
        // Waiters on these queues recheck and stop, since gone ends AwaitHandled.
        state_->changed.notify_all();
    }
    state_->Notify(state_, Hotplug{Hotplug::Kind::InputRemoved, node});
}

void MemoryInputBackend::Produce(const std::string& node, std::span<const input_event> events) {
    std::unique_lock lock(state_->mutex);
    // When a grabber is returned the lock is still held; it is signalled once, then the call waits
    // until the grabber has handled every item pushed so far; otherwise delivery ends with the
    // sink calls.
    if (auto grabber = state_->Deliver(lock, node, events)) {
        grabber->Signal();
        state_->AwaitHandled(lock, grabber, grabber->pushed);
    }
}

void MemoryInputBackend::QueueEvents(const std::string& node, std::span<const input_event> events) {
    std::unique_lock lock(state_->mutex);
    if (auto grabber = state_->Deliver(lock, node, events)) {
        // Woken once the lock is free, so that it does not wake only to wait for the lock.
        lock.unlock();
        grabber->Signal();
    }
}

void MemoryInputBackend::Overflow(const std::string& node, const std::set<unsigned>& keysDown) {
    std::unique_lock lock(state_->mutex);
    auto it = state_->nodes.find(node);
    if (it == state_->nodes.end()) return;
    State::Node& device = it->second;
    // The key bitmap is rebuilt from keysDown, so later filtering in Deliver follows the new
    // state.
    std::fill(device.keys.begin(), device.keys.end(), 0UL);
    for (unsigned code : keysDown) SetBit(device.keys, code);
    auto grabber = device.grabber;
    if (!grabber) return;
    // Events queued for the grabber are dropped before the SYN_DROPPED, SYN_REPORT pair.
    grabber->items.clear();
    grabber->Push(MakeInputEvent(EV_SYN, SYN_DROPPED, 0));
    grabber->Push(MakeInputEvent(EV_SYN, SYN_REPORT, 0));
    state_->AwaitHandled(lock, grabber, grabber->pushed);
}

bool MemoryInputBackend::Grabbed(const std::string& node) const {
    std::lock_guard lock(state_->mutex);
    auto it = state_->nodes.find(node);
    return it != state_->nodes.end() && it->second.grabber != nullptr;
}

void MemoryInputBackend::SetSystemSink(SystemSink sink) {
    std::lock_guard lock(state_->mutex);
    state_->systemSink = std::move(sink);
}

std::set<unsigned> MemoryInputBackend::PassThroughKeysDown() const {
    std::lock_guard lock(state_->mutex);
    std::set<unsigned> down;
    // A union: a key held on two devices appears once.
    for (const auto* device : state_->passThroughs) down.insert(device->down.begin(), device->down.end());
    return down;
}

size_t MemoryInputBackend::PassThroughWrites() const {
    std::lock_guard lock(state_->mutex);
    return state_->passThroughWrites;
}

std::map<std::string, EvdevCapabilities> MemoryInputBackend::PassThroughDevices() const {
    std::lock_guard lock(state_->mutex);
    std::map<std::string, EvdevCapabilities> devices;
    for (const auto* device : state_->passThroughs) devices[device->name] = device->capabilities;
    return devices;
}

void MemoryInputBackend::SetReportSink(std::function<void(std::span<const uint8_t>)> sink,
                                       std::function<void()> onDestroyed) {
    std::lock_guard lock(state_->mutex);
    state_->reportSink = std::move(sink);
    state_->onDestroyed = std::move(onDestroyed);
}

bool MemoryInputBackend::VirtualCreated() const {
    std::lock_guard lock(state_->mutex);
    return state_->created;
}

bool MemoryInputBackend::WriteOutput(std::span<const uint8_t> report) {
    if (!QueueOutput(report)) return false;
    AwaitOutput();
    return true;
}

bool MemoryInputBackend::QueueOutput(std::span<const uint8_t> report) {
    std::unique_lock lock(state_->mutex);
    auto uhid = state_->uhid;
    if (!uhid || !state_->created) return false;
    uhid_event event{};
    event.type = UHID_OUTPUT;
    // Longer reports are truncated to the size of the event's data array.
    event.u.output.size = static_cast<uint16_t>(std::min(report.size(), sizeof event.u.output.data));
    event.u.output.rtype = UHID_OUTPUT_REPORT;
    std::memcpy(event.u.output.data, report.data(), event.u.output.size);
    // Queued under the lock and signalled after unlocking, as QueueEvents does.
    uhid->Add(event);
    lock.unlock();
    uhid->Signal();
    return true;
}

void MemoryInputBackend::AwaitOutput() {
    std::unique_lock lock(state_->mutex);
    auto uhid = state_->uhid;
    // The target is pushed at the time of the call, so reports queued later are not waited for.
    if (uhid) state_->AwaitHandled(lock, uhid, uhid->pushed);
}

void MemoryInputBackend::CloseVirtual() {
    std::unique_lock lock(state_->mutex);
    auto uhid = state_->uhid;
    if (!uhid) return;
    uhid_event event{};
    event.type = UHID_CLOSE;
    // The close is queued, then the call waits until the daemon has read past it or the channel is
    // destroyed.
    uhid->Push(event);
    state_->AwaitHandled(lock, uhid, uhid->pushed);
}

std::vector<std::string> MemoryInputBackend::ListNodes() {
    std::lock_guard lock(state_->mutex);
    std::vector<std::string> nodes;
    for (const auto& [node, device] : state_->nodes) nodes.push_back(node);
    return nodes;
}

std::unique_ptr<EvdevNode> MemoryInputBackend::Open(const std::string& node, std::string* error) {
    std::lock_guard lock(state_->mutex);
    auto it = state_->nodes.find(node);
    if (it == state_->nodes.end()) {
        // Shaped like the message a failed open of a missing device file gives.
        if (error) *error = "open " + node + ": No such file or directory";
        return nullptr;
    }
    // Every open gets its own queue, so two handles on one node each receive every ungrabbed
    // frame.
    auto queue = std::make_shared<EventQueue>();
    it->second.readers.push_back(queue);
    return std::make_unique<MemoryNode>(state_, node, std::move(queue));
}

std::unique_ptr<PassThroughDevice> MemoryInputBackend::CreatePassThrough(const EvdevIdentity& identity,
                                                                         const EvdevCapabilities& capabilities,
                                                                         std::string*) {
    // The device is named after the identity's name; creation never fails and the error is left
    // untouched.
    return std::make_unique<MemoryPassThrough>(state_, identity.name, capabilities);
}

std::unique_ptr<UhidChannel> MemoryInputBackend::OpenUhid(std::string*) {
    return std::make_unique<MemoryUhid>(state_, std::make_shared<UhidQueue>());
}

bool MemoryInputBackend::WatchHotplug(EventLoop& loop, std::function<void(const Hotplug&)> onHotplug, std::string*) {
    std::lock_guard lock(state_->mutex);
    // Later AddNode and RemoveNode calls notify through this loop and callback; calling it again
    // replaces both.
    state_->loop = &loop;
    state_->hotplug = std::move(onHotplug);
    return true;
}

void MemoryInputBackend::StopHotplug() {
    std::lock_guard lock(state_->mutex);
    state_->loop = nullptr;
    state_->hotplug = nullptr;
}

// Always succeeds: there is no device file to hand over.
bool MemoryInputBackend::ClaimHidraw(const std::string&, uid_t) {
    return true;
}

}  // namespace vhidflt
