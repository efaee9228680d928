#pragma once
// A firmware model of the keyboard (or its receiver) as a uhid device: it answers GET_REPORT and
// SET_REPORT like the firmware, records every report the host sends, and types keys on request.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kernelcheck {

struct ModelIdentity {
    std::string name;
    std::string phys;
    std::string uniq;
    uint16_t vendor = 0;
    uint16_t product = 0;
    uint16_t version = 0x0100;
    std::vector<uint8_t> descriptor;
};

struct HostReport {
    enum Kind { Output, SetFeature } kind;
    std::vector<uint8_t> bytes;  // report id first
};

class UhidModel {
public:
    explicit UhidModel(ModelIdentity identity);
    ~UhidModel();

    bool Create(std::string* error);
    void Destroy();
    bool WaitStarted(int ms);
    bool SendInput(const std::vector<uint8_t>& report);
    // The answer to GET_REPORT of a feature report, by report id.
    void SetFeatureAnswer(uint8_t reportId, std::vector<uint8_t> bytes);
    // Waits until at least `count` reports came from the host; returns them.
    std::vector<HostReport> WaitHostReports(size_t count, int ms);
    // Waits until the host has set the keyboard LEDs to exactly `report` (id 1 first).
    bool WaitLedReport(const std::vector<uint8_t>& report, int ms);

    // /dev/hidrawN of this device (found by its uniq), empty until it exists.
    std::string HidrawNode() const;
    // Its evdev nodes, once `count` exist (empty on timeout).
    std::vector<std::string> EventNodes(size_t count, int ms) const;
    const ModelIdentity& identity() const { return identity_; }

private:
    void ReadLoop();
    std::string SysfsDir() const;

    ModelIdentity identity_;
    int fd_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool started_ = false;
    bool stopping_ = false;
    std::map<uint8_t, std::vector<uint8_t>> featureAnswers_;
    std::vector<HostReport> hostReports_;
    std::vector<std::vector<uint8_t>> ledReports_;
};

// Descriptors of the models.
std::vector<uint8_t> WiredKeyboardDescriptor();
std::vector<uint8_t> ReceiverDescriptor();

// Helpers on sysfs and evdev.
std::string FindHidrawByHidId(const std::string& hidIdSuffix);  // e.g. ":0000DEED:0000FEED"
std::vector<std::string> EventNodesOfHidraw(const std::string& hidrawNode);
std::string EventNodeNamed(const std::string& name, int ms);  // by the input device's name
std::string InputName(const std::string& eventNode);
// The first evdev node whose name starts with `namePrefix` and that can send key `keyCode`.
std::string EventNodeWithKey(const std::string& namePrefix, int keyCode, int ms);

}  // namespace kernelcheck
