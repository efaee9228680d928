#pragma once
// One ordered log of what a playback does: every key the system receives from the virtual HID
// device ("key 07:0004 down") and every wait the playback thread begins on its clock ("wait 11").
// The clock is a ManualClock that the test moves; RunWaits ends each wait by advancing exactly
// the time it asked for, so the log shows the delays the playback asked for between its keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sim/manual_clock.h"
#include "platform/sim/sim_system_input.h"
#include "platform/sim/sim_vhidflt.h"

namespace tavelin::test_support {

class Timeline {
public:
    void Add(std::string entry) {
        {
            std::lock_guard lock(mutex_);
            entries_.push_back(std::move(entry));
        }
        changed_.notify_all();
    }
    std::vector<std::string> Entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    // Blocks until the log holds more than `size` entries; false after 10 s of real time (a
    // guard against a hang, not a timing rule).
    bool AwaitMoreThan(size_t size) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return entries_.size() > size; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> entries_;
};

// A ManualClock whose waits are logged when they begin to block. While waits are held, a waiting
// thread does not see its condition come true, as a thread the system has not run yet would not:
// a test decides what happens before the thread goes on.
class TimelineClock final : public Clock {
public:
    TimelineClock(ManualClock& time, Timeline& timeline) : time_(time), timeline_(timeline) {}

    uint32_t Tick() const override { return time_.Tick(); }
    uint64_t Nanos() const override { return time_.Nanos(); }
    bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint32_t ms,
                 const std::function<bool()>& ready) override {
        auto seen = Seen(ready);
        if (seen()) return true;
        timeline_.Add(ms == kInfinite ? "wait forever" : "wait " + std::to_string(ms));
        return time_.WaitFor(lock, cv, ms, seen);
    }
    // Logged as the milliseconds left until the deadline (a fraction would show as its own
    // nanoseconds, which no playback asks for).
    bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadline,
                   const std::function<bool()>& ready) override {
        auto seen = Seen(ready);
        if (seen()) return true;
        const uint64_t left = deadline - std::min(deadline, time_.Nanos());
        timeline_.Add(deadline == kNoDeadline ? "wait forever"
                      : left % kNanosPerMs == 0
                          ? "wait " + std::to_string(left / kNanosPerMs)
                          : "wait " + std::to_string(left) + "ns");
        return time_.WaitUntil(lock, cv, deadline, seen);
    }

    // Holds the waits blocked now and later until ReleaseWaits; their deadlines still end them.
    void HoldWaits() { held_ = true; }
    // Lets the held waits look at their conditions again.
    void ReleaseWaits() {
        held_ = false;
        time_.AdvanceNanos(0);  // wakes every wait on the clock
    }

private:
    std::function<bool()> Seen(const std::function<bool()>& ready) const {
        return [this, &ready] { return !held_.load() && ready(); };
    }

    ManualClock& time_;
    Timeline& timeline_;
    std::atomic<bool> held_{false};
};

// The virtual HID device of the sim, logging what each carrier made the system receive.
class TimelineDevice final : public SimHidDevice {
public:
    TimelineDevice(std::shared_ptr<SimVirtualDevice> device, std::shared_ptr<SimSystemInput> system,
                   Timeline& timeline)
        : device_(std::move(device)), system_(std::move(system)), timeline_(timeline) {}

    std::vector<SimHidInterface> Interfaces() const override { return device_->Interfaces(); }
    // Every later write takes `nanos` of `clock`'s time, as a slow device would.
    void SetWriteCost(ManualClock& clock, uint64_t nanos) {
        std::lock_guard lock(mutex_);
        slowClock_ = &clock;
        writeCost_ = nanos;
    }
    long Write(size_t interfaceIndex, std::span<const uint8_t> report) override {
        std::lock_guard lock(mutex_);
        if (slowClock_ != nullptr) slowClock_->AdvanceNanos(writeCost_);
        const long result = device_->Write(interfaceIndex, report);
        LogNewEvents();
        return result;
    }
    // Logs what the device made the system receive without a write of the program's: the keys
    // the daemon replaces itself. Called once the daemon has handled the key.
    void CatchUp() {
        std::lock_guard lock(mutex_);
        LogNewEvents();
    }
    bool SetFeature(size_t, std::span<const uint8_t>) override { return false; }
    bool GetFeature(size_t, std::span<uint8_t>) override { return false; }

private:
    void LogNewEvents() {
        const auto events = system_->Events();
        for (; seen_ < events.size(); ++seen_) {
            // Keys the capture driver passes on come from the keyboard, not from this device.
            if (events[seen_].source == SystemInputEvent::Source::VirtualDevice) timeline_.Add(Describe(events[seen_]));
        }
    }

    std::shared_ptr<SimVirtualDevice> device_;
    std::shared_ptr<SimSystemInput> system_;
    Timeline& timeline_;
    std::mutex mutex_;
    size_t seen_ = 0;
    ManualClock* slowClock_ = nullptr;
    uint64_t writeCost_ = 0;
};

}  // namespace tavelin::test_support
