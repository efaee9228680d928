/*
 * Keeps an in-memory capture driver whose State holds, under one mutex, the install flag, open
 * handle ids, pending event reads, an event queue and the held-key table. That State is shared by
 * the driver and each opened SimDriverDevice, and held weakly by each SimRequest. Issue records
 * every request and then refuses it, answers at once, parks an event read in pendingReads, or
 * finishes it on the spot while still reporting it as pending. PushKey sends each key to the
 * system or holds it back, and hands the encoded event to the oldest pending read or to the queue.
 * Requests are ended outside the state mutex, except the read that PushKey completes.
 */
#include "platform/sim/sim_filter_driver.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <utility>

namespace tavelin {

namespace {

// While no read waits, 256 events are kept for open handles; the 257th and later are dropped and
// counted.
constexpr size_t kEventQueueLimit = 256;

class SimRequest;

}  // namespace

struct SimFilterDriver::State {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::shared_ptr<SimSystemInput> system;
    bool installed = true;
    Answer answer = Answer::Later;
    // Ids start at 1 and only grow, so a later Open never reuses a closed handle's id.
    uint64_t nextDeviceId = 1;
    std::set<uint64_t> openDevices;
    std::deque<std::shared_ptr<SimRequest>> pendingReads;
    std::deque<KeyEvent> queued;
    size_t dropped = 0;
    std::vector<HeldKey> heldKeys;
    std::set<std::pair<uint8_t, uint16_t>> passedDown;  // keys whose press reached the system
    std::set<std::pair<uint8_t, uint16_t>> heldDown;    // keys whose press was held back
    // Every Issue call lands here, including refused ones, with the number of handles open at that
    // moment.
    std::vector<IssuedRequest> requests;

    bool IsHeld(const KeyEvent& event) const {
        return std::any_of(heldKeys.begin(), heldKeys.end(), [&](const HeldKey& key) {
            // Only the low byte of the event's usage is compared: an event with usage 0x01E4
            // matches a table entry of 0xE4 on the same page.
            return key.usagePage == event.usagePage && key.usage == (event.usage & 0xFF);
        });
    }
    // Removes the pending reads chosen by `which`; the caller ends them outside the lock.
    template <class Predicate>
    std::vector<std::shared_ptr<SimRequest>> TakePending(Predicate which);
};

namespace {

class SimRequest final : public DriverRequest, public std::enable_shared_from_this<SimRequest> {
public:
    // The state is held weakly, so a request may outlive the driver; Cancel then only finishes it.
    SimRequest(std::weak_ptr<SimFilterDriver::State> state, uint64_t device, size_t outputLength)
        : device_(device), outputLength_(outputLength), state_(std::move(state)) {}

    Event& Done() override { return done_; }
    bool Succeeded() const override {
        std::lock_guard lock(mutex_);
        return succeeded_;
    }
    std::vector<uint8_t> Output() const override {
        std::lock_guard lock(mutex_);
        return output_;
    }
    void Cancel() override;

    // Ends the request once; later calls do nothing.
    void Finish(bool succeeded, std::span<const uint8_t> output = {}) {
        {
            std::lock_guard lock(mutex_);
            if (ended_) return;
            ended_ = true;
            succeeded_ = succeeded;
            // The output is cut to the length the issuer asked for: a 12-byte record with
            // outputLength 8 keeps its first 8 bytes.
            output_.assign(output.begin(), output.begin() + std::min(output.size(), outputLength_));
        }
        // The event is set after the result is stored and the request mutex is dropped, so a
        // thread woken by it reads the final Succeeded and Output.
        done_.Set();
    }

    const uint64_t device_;

private:
    const size_t outputLength_;
    std::weak_ptr<SimFilterDriver::State> state_;
    Event done_{Event::ResetMode::Manual};
    mutable std::mutex mutex_;
    // Set by the first Finish, so when a cancel and a completion race, whichever came first
    // decides the result.
    bool ended_ = false;
    bool succeeded_ = false;
    std::vector<uint8_t> output_;
};

}  // namespace

// Callers hold the state mutex. The taken requests keep their queue order.
template <class Predicate>
std::vector<std::shared_ptr<SimRequest>> SimFilterDriver::State::TakePending(Predicate which) {
    std::vector<std::shared_ptr<SimRequest>> taken;
    for (auto it = pendingReads.begin(); it != pendingReads.end();) {
        if (which(**it)) {
            taken.push_back(*it);
            it = pendingReads.erase(it);
        } else {
            ++it;
        }
    }
    if (!taken.empty()) changed.notify_all();
    return taken;
}

namespace {

void SimRequest::Cancel() {
    if (auto state = state_.lock()) {
        std::lock_guard lock(state->mutex);
        // Removes this request from the pending reads if it is still there; a control request or
        // an already-completed read is not found, and nothing changes.
        state->TakePending([this](const SimRequest& r) { return &r == this; });
    }
    // If a completion already ended the request, this does nothing, so a cancel that comes after
    // PushKey delivered an event keeps its success.
    Finish(false);
}

// One open handle on the driver; its id ties its reads in pendingReads to it and marks it open in
// openDevices.
class SimDriverDevice final : public DriverDevice {
public:
    SimDriverDevice(std::shared_ptr<SimFilterDriver::State> state, uint64_t id)
        : state_(std::move(state)), id_(id) {}

    ~SimDriverDevice() override {
        // This handle's pending reads end as failed before its id is removed, so no read outlives
        // the handle that issued it.
        CancelAll();
        std::lock_guard lock(state_->mutex);
        state_->openDevices.erase(id_);
        state_->changed.notify_all();
    }

    IssueStatus Issue(uint32_t code, std::span<const uint8_t> input, size_t outputLength,
                      std::shared_ptr<DriverRequest>& request) override {
        // The request is cleared first, so every refusal leaves the caller with no request.
        request.reset();
        auto simRequest = std::make_shared<SimRequest>(state_, id_, outputLength);
        bool succeeded = true;
        std::vector<uint8_t> output;
        {
            std::lock_guard lock(state_->mutex);
            auto& state = *state_;
            // Recorded before any check, so refused requests also show in Requests().
            state.requests.push_back({code, std::vector<uint8_t>(input.begin(), input.end()),
                                      state.openDevices.size()});
            // A handle opened before an uninstall stays refused even after a reinstall, because
            // SetInstalled(false) removed its id from openDevices.
            if (!state.installed || !state.openDevices.count(id_) || state.answer == SimFilterDriver::Answer::Fail ||
                FilterControlName(code).empty()) {
                return IssueStatus::Failed;
            }
            // AtOnce returns without a request object and without acting on the code: no key table
            // is stored and no queued event is taken.
            if (state.answer == SimFilterDriver::Answer::AtOnce) return IssueStatus::CompletedAtOnce;
            switch (code) {
                case IOCTL_FLT_READ_EVENT:
                    // With nothing queued, the read waits in pendingReads until PushKey, a cancel,
                    // the handle's destruction or an uninstall ends it.
                    if (state.queued.empty()) {
                        state.pendingReads.push_back(simRequest);
                        state.changed.notify_all();
                        request = simRequest;
                        return IssueStatus::Pending;
                    }
                    {
                        // The oldest queued event is taken, so readers get events in the order the
                        // keyboard pushed them.
                        auto record = EncodeKeyEvent(state.queued.front());
                        state.queued.pop_front();
                        output.assign(record.begin(), record.end());
                    }
                    break;
                case IOCTL_FLT_SET_KEYS:
                    // The table is accepted in either of two sizes; any other length fails the
                    // request and keeps the old table.
                    if (input.size() == kKeyTableBytes || input.size() == kKeyTableEntries) {
                        state.heldKeys = DecodeKeyTable(input);
                    } else {
                        succeeded = false;
                    }
                    break;
                case IOCTL_FLT_SET_WORD:
                    // Only the length is checked; the word itself is not kept.
                    succeeded = input.size() >= 4;
                    break;
                default:  // the two restarts take nothing and return nothing
                    break;
            }
        }
        // Completed after it was issued and before the caller waits: still a pending request.
        simRequest->Finish(succeeded, output);
        request = simRequest;
        return IssueStatus::Pending;
    }

    void CancelAll() override {
        std::vector<std::shared_ptr<SimRequest>> cancelled;
        {
            std::lock_guard lock(state_->mutex);
            cancelled = state_->TakePending([this](const SimRequest& r) { return r.device_ == id_; });
        }
        // These reads are ended outside the lock, like every Finish except the one in PushKey.
        for (auto& request : cancelled) request->Finish(false);
    }

private:
    std::shared_ptr<SimFilterDriver::State> state_;
    const uint64_t id_;
};

}  // namespace

SimFilterDriver::SimFilterDriver(std::shared_ptr<SimSystemInput> system, bool installed)
    : state_(std::make_shared<State>()) {
    state_->system = std::move(system);
    state_->installed = installed;
}

SimFilterDriver::~SimFilterDriver() = default;

std::unique_ptr<DriverDevice> SimFilterDriver::Open(const std::string& path, uint32_t access, std::string* error) {
    std::lock_guard lock(state_->mutex);
    // The checks run in the order path, install, access, so an unknown path reports "no such
    // device" even while uninstalled.
    if (path != kFilterDevicePath) {
        if (error) *error = "open " + path + ": no such device";
        return nullptr;
    }
    if (!state_->installed) {
        if (error) *error = "open " + path + ": the driver is not installed";
        return nullptr;
    }
    // The mask covers the two top access bits, GENERIC_READ and GENERIC_WRITE; at least one must
    // be set, so 0x80000000 opens and 0 fails.
    if ((access & 0xC0000000u) == 0) {
        if (error) *error = "open " + path + ": no access asked for";
        return nullptr;
    }
    const uint64_t id = state_->nextDeviceId++;
    state_->openDevices.insert(id);
    state_->changed.notify_all();
    return std::make_unique<SimDriverDevice>(state_, id);
}

void SimFilterDriver::SetInstalled(bool installed) {
    std::vector<std::shared_ptr<SimRequest>> cancelled;
    {
        std::lock_guard lock(state_->mutex);
        state_->installed = installed;
        // Uninstalling ends every pending read, forgets all open handles, and drops queued events
        // and the key table. The press records and the dropped count stay, so a release after a
        // reinstall still follows its press.
        if (!installed) {
            cancelled = state_->TakePending([](const SimRequest&) { return true; });
            state_->openDevices.clear();
            state_->queued.clear();
            state_->heldKeys.clear();
        }
    }
    for (auto& request : cancelled) request->Finish(false);
}

bool SimFilterDriver::Installed() const {
    std::lock_guard lock(state_->mutex);
    return state_->installed;
}

void SimFilterDriver::SetAnswer(Answer answer) {
    std::lock_guard lock(state_->mutex);
    state_->answer = answer;
}

void SimFilterDriver::PushKey(const KeyEvent& event) {
    std::shared_ptr<SimRequest> reader;
    std::shared_ptr<SimSystemInput> system;
    bool passOn = false;
    {
        std::lock_guard lock(state_->mutex);
        auto& state = *state_;
        if (!state.installed) {
            passOn = true;  // no driver: the keyboard talks to the system directly
        } else {
            // Press records match on page and full usage, while IsHeld looks only at the low byte
            // of the usage.
            const auto key = std::make_pair(event.usagePage, event.usage);
            // A release goes where its press went, so a table change while a key is down never
            // leaves the system with a stuck key or a release without a press.
            if (event.pressed) {
                passOn = !state.IsHeld(event);
                (passOn ? state.passedDown : state.heldDown).insert(key);
            } else if (state.passedDown.erase(key) > 0) {
                passOn = true;
            } else if (state.heldDown.erase(key) > 0) {
                passOn = false;
            } else {
                // A release with no recorded press is routed by the current table.
                passOn = !state.IsHeld(event);
            }
            // The reader gets the event whatever the routing, so held and passed keys alike reach
            // the program.
            if (!state.pendingReads.empty()) {
                // Completed under the lock, so a cancel either removes the read before this or
                // finds it already completed: the event is never dropped between the two.
                reader = state.pendingReads.front();
                state.pendingReads.pop_front();
                state.changed.notify_all();
                const auto record = EncodeKeyEvent(event);
                reader->Finish(true, record);
            } else if (!state.openDevices.empty()) {
                if (state.queued.size() < kEventQueueLimit) {
                    state.queued.push_back(event);
                } else {
                    ++state.dropped;
                }
            }
        }
        // The system pointer is copied under the lock and fed after the lock is released, so
        // Receive never runs under the state mutex.
        system = state.system;
    }
    // A key that passes on while no system was given goes nowhere.
    if (passOn && system) {
        SystemInputEvent input;
        input.source = SystemInputEvent::Source::Keyboard;
        input.kind = SystemInputEvent::Kind::Key;
        input.usagePage = event.usagePage;
        input.usage = event.usage;
        input.pressed = event.pressed;
        system->Receive(input);
    }
}

std::vector<SimFilterDriver::IssuedRequest> SimFilterDriver::Requests() const {
    std::lock_guard lock(state_->mutex);
    // A copy, so the caller can read it while requests keep arriving.
    return state_->requests;
}

std::vector<HeldKey> SimFilterDriver::HeldKeys() const {
    std::lock_guard lock(state_->mutex);
    return state_->heldKeys;
}

size_t SimFilterDriver::PendingReads() const {
    std::lock_guard lock(state_->mutex);
    return state_->pendingReads.size();
}

size_t SimFilterDriver::OpenDevices() const {
    std::lock_guard lock(state_->mutex);
    return state_->openDevices.size();
}

size_t SimFilterDriver::DroppedEvents() const {
    std::lock_guard lock(state_->mutex);
    return state_->dropped;
}

bool SimFilterDriver::AwaitPendingReads(size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(state_->mutex);
    // Each notify on the state wakes this wait, which rechecks the count. It returns false if the
    // limit passed with fewer reads pending.
    return state_->changed.wait_for(lock, limit, [&] { return state_->pendingReads.size() >= count; });
}

}  // namespace tavelin
