#pragma once
// A simulated HID device for tests: the interfaces a test gives it, every exchange recorded, and
// writes that can be held until the test releases them (to show timeouts and overlap).
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sim/sim_hid_device.h"

namespace tavelin::testing {

// Builds an interface on the vendor-defined usage page 0xFF00, usage 1; output and feature reports
// default to 8 bytes each.
inline SimHidInterface VendorInterface(std::string path, uint16_t output = 8, uint16_t feature = 8,
                                       uint16_t vendor = 0x1A2C, uint16_t product = 0x7E80, uint16_t release = 0x0105) {
    SimHidInterface info;
    info.path = std::move(path);
    info.attributes = {vendor, product, release};
    info.capabilities.usagePage = 0xFF00;
    info.capabilities.usage = 0x01;
    info.capabilities.outputReportByteLength = output;
    info.capabilities.featureReportByteLength = feature;
    return info;
}

class TestHidDevice final : public SimHidDevice {
public:
    // One recorded call; for get-feature, bytes is the caller's buffer as it was passed in, before
    // the answer is copied.
    struct Exchange {
        std::string kind;  // "write", "set-feature", "get-feature"
        size_t interfaceIndex;
        std::vector<uint8_t> bytes;
    };

    explicit TestHidDevice(std::vector<SimHidInterface> interfaces) : interfaces_(std::move(interfaces)) {}

    std::vector<SimHidInterface> Interfaces() const override { return interfaces_; }

    long Write(size_t index, std::span<const uint8_t> report) override {
        std::unique_lock lock(mutex_);
        ++writesStarted_;
        ++inFlight_;
        maxInFlight_ = std::max(maxInFlight_, inFlight_);
        exchanges_.push_back({"write", index, {report.begin(), report.end()}});
        // Wakes AwaitWritesStarted before this write may block, so a test can see a held write
        // begin.
        changed_.notify_all();
        // Passes at once when writes are not held; while held, each ReleaseOneWrite lets exactly
        // one waiting write through. With two writes held and one release, one ends, the other
        // keeps waiting, and the in-flight peak stays 2.
        changed_.wait(lock, [&] { return !holdWrites_ || releasedWrites_ > 0; });
        // Releases given before HoldWrites are kept and used up by later held writes.
        if (holdWrites_) --releasedWrites_;
        --inFlight_;
        ++writesEnded_;
        changed_.notify_all();
        // Always reports the whole report as written.
        return static_cast<long>(report.size());
    }

    bool SetFeature(size_t index, std::span<const uint8_t> report) override {
        std::lock_guard lock(mutex_);
        exchanges_.push_back({"set-feature", index, {report.begin(), report.end()}});
        return featureResult_;
    }

    bool GetFeature(size_t index, std::span<uint8_t> report) override {
        std::lock_guard lock(mutex_);
        exchanges_.push_back({"get-feature", index, {report.begin(), report.end()}});
        if (!featureResult_) return false;
        // Copies min(answer, buffer) bytes: a 3-byte answer into an 8-byte buffer leaves the last
        // 5 bytes as the caller left them.
        std::copy_n(featureAnswer_.begin(), std::min(featureAnswer_.size(), report.size()), report.begin());
        return true;
    }

    // Writes block until released one by one.
    void HoldWrites() {
        std::lock_guard lock(mutex_);
        holdWrites_ = true;
    }
    void ReleaseOneWrite() {
        std::lock_guard lock(mutex_);
        ++releasedWrites_;
        changed_.notify_all();
    }
    void AwaitWritesStarted(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return writesStarted_ >= count; });
    }
    void AwaitWritesEnded(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return writesEnded_ >= count; });
    }
    // Applies to both SetFeature and GetFeature; the answer is only used by GetFeature.
    void SetFeatureResult(bool ok, std::vector<uint8_t> answer = {}) {
        std::lock_guard lock(mutex_);
        featureResult_ = ok;
        featureAnswer_ = std::move(answer);
    }
    std::vector<Exchange> Exchanges() const {
        std::lock_guard lock(mutex_);
        return exchanges_;
    }
    // A value above 1 shows that writes overlapped.
    int MaxWritesInFlight() const {
        std::lock_guard lock(mutex_);
        return maxInFlight_;
    }

private:
    const std::vector<SimHidInterface> interfaces_;
    // Mutable so the const getters can lock it.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Exchange> exchanges_;
    bool holdWrites_ = false;
    int releasedWrites_ = 0;
    int writesStarted_ = 0;
    int writesEnded_ = 0;
    int inFlight_ = 0;
    int maxInFlight_ = 0;
    bool featureResult_ = true;
    std::vector<uint8_t> featureAnswer_;
};

}  // namespace tavelin::testing
