/*
 * Models a HID device through Linux's /dev/uhid. Create opens the node, registers the identity and
 * report descriptor with UHID_CREATE2, and starts a reader thread running ReadLoop until Destroy.
 * ReadLoop records what the host sends, answers GET_REPORT from featureAnswers_, notes UHID_START,
 * and wakes waiters on cv_. mutex_ guards those fields for the Wait methods. The sysfs helpers
 * poll /sys because kernel and /dev nodes appear some time after creation. SendInput and the waits
 * only do anything useful after a successful Create, and Destroy stops the thread before closing
 * fd_.
 */
#include "uhid_model.h"

#include <fcntl.h>
#include <linux/input.h>
#include <linux/uhid.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace kernelcheck {
namespace fs = std::filesystem;

namespace {

// A path that cannot be opened yields an empty string. Trailing newlines are stripped so sysfs
// values compare equal to plain strings: "kbd\n" becomes "kbd".
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

template <class F>
bool Until(int ms, F ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        ::usleep(2000);  // sysfs offers nothing to wait on; look again shortly
    }
    return true;
}

}  // namespace

std::vector<uint8_t> WiredKeyboardDescriptor() {
    return {
        // 1: keyboard, report 1: modifiers, reserved byte, six key slots.
        0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x85, 0x01,
        0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02,
        0x95, 0x01, 0x75, 0x08, 0x81, 0x01,
        0x95, 0x06, 0x75, 0x08, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x05, 0x07, 0x19, 0x00, 0x2A, 0xFF, 0x00, 0x81, 0x00,
        // LEDs: output report 1, five bits and padding.
        0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x15, 0x00, 0x25, 0x01, 0x95, 0x05, 0x75, 0x01, 0x91, 0x02,
        0x95, 0x01, 0x75, 0x03, 0x91, 0x01,
        0xC0,
        // 2: consumer control, report 2: one 16-bit usage.
        0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x02, 0x19, 0x00, 0x2A, 0xFF, 0x03, 0x15, 0x00, 0x26, 0xFF, 0x03,
        0x75, 0x10, 0x95, 0x01, 0x81, 0x00, 0xC0,
        // 3: system control, report 3.
        0x05, 0x01, 0x09, 0x80, 0xA1, 0x01, 0x85, 0x03, 0x19, 0x81, 0x29, 0x83, 0x15, 0x01, 0x25, 0x03,
        0x75, 0x08, 0x95, 0x01, 0x81, 0x00, 0xC0,
        // 4-6: vendor collections with input reports 4-6.
        0x06, 0x01, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x04, 0x09, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x07, 0x81, 0x02, 0xC0,
        0x06, 0x02, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x05, 0x09, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x07, 0x81, 0x02, 0xC0,
        0x06, 0x03, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x06, 0x09, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x07, 0x81, 0x02, 0xC0,
        // 7: the command collection: feature report 7 and output report 7, 7 bytes each.
        0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x07, 0x09, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
        0x95, 0x07, 0xB1, 0x02, 0x09, 0x02, 0x95, 0x07, 0x91, 0x02, 0xC0,
    };
}

std::vector<uint8_t> ReceiverDescriptor() {
    // One vendor collection without report ids: 64-byte output and input reports.
    return {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x09, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
            0x95, 0x40, 0x91, 0x02, 0x09, 0x02, 0x95, 0x40, 0x81, 0x02, 0xC0};
}

UhidModel::UhidModel(ModelIdentity identity) : identity_(std::move(identity)) {}

// Destroy returns at once when fd_ is below zero, so destroying a model that was never created, or
// was already destroyed, does nothing.
UhidModel::~UhidModel() {
    Destroy();
}

bool UhidModel::Create(std::string* error) {
    fd_ = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
        *error = std::string("open /dev/uhid: ") + std::strerror(errno);
        return false;
    }
    // Zero-initialised, so unused fields and the tails of the string fields are zero.
    uhid_event event{};
    event.type = UHID_CREATE2;
    // snprintf truncates a name longer than the kernel's fixed-size field and always leaves it
    // terminated.
    std::snprintf(reinterpret_cast<char*>(event.u.create2.name), sizeof event.u.create2.name, "%s", identity_.name.c_str());
    std::snprintf(reinterpret_cast<char*>(event.u.create2.phys), sizeof event.u.create2.phys, "%s", identity_.phys.c_str());
    std::snprintf(reinterpret_cast<char*>(event.u.create2.uniq), sizeof event.u.create2.uniq, "%s", identity_.uniq.c_str());
    event.u.create2.bus = BUS_USB;
    event.u.create2.vendor = identity_.vendor;
    event.u.create2.product = identity_.product;
    event.u.create2.version = identity_.version;
    event.u.create2.rd_size = static_cast<uint16_t>(identity_.descriptor.size());
    std::memcpy(event.u.create2.rd_data, identity_.descriptor.data(), identity_.descriptor.size());
    // uhid takes one whole event per write, so a short write counts as failure.
    if (::write(fd_, &event, sizeof event) != static_cast<ssize_t>(sizeof event)) {
        *error = std::string("UHID_CREATE2: ") + std::strerror(errno);
        return false;
    }
    // The reader starts only after the kernel has accepted the device, so ReadLoop never polls a
    // descriptor whose create failed.
    reader_ = std::thread([this] { ReadLoop(); });
    return true;
}

// The order matters. UHID_DESTROY goes first so the kernel removes the device. stopping_ is then
// set under the lock, and the reader sees it at its next idle poll. The join comes before close so
// the thread never polls a closed or reused descriptor.
void UhidModel::Destroy() {
    if (fd_ < 0) return;
    uhid_event event{};
    event.type = UHID_DESTROY;
    [[maybe_unused]] ssize_t n = ::write(fd_, &event, sizeof event);
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    if (reader_.joinable()) reader_.join();
    ::close(fd_);
    // Resetting fd_ makes a later Destroy, including the one in the destructor, return at once.
    fd_ = -1;
}

// The 50 ms poll timeout makes an idle loop check stopping_ at least that often. stopping_ is read
// only when nothing is ready, so pending events are drained first. The loop also ends on a poll
// error other than EINTR, on POLLNVAL or POLLERR, or on a read of zero or fewer bytes.
void UhidModel::ReadLoop() {
    const int fd = fd_;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // On EINTR revents stays zero from its initialiser, so the idle branch runs and the loop
        // retries.
        if (::poll(&p, 1, 50) < 0 && errno != EINTR) return;
        if (p.revents & (POLLNVAL | POLLERR)) return;
        if (!(p.revents & POLLIN)) {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            continue;
        }
        uhid_event event{};
        if (::read(fd, &event, sizeof event) <= 0) return;
        // The lock is held through handling, reply writes included, so a waiter never sees a
        // half-recorded event. It is released before notify_all.
        std::unique_lock lock(mutex_);
        switch (event.type) {
            case UHID_START:
                started_ = true;
                break;
            case UHID_OUTPUT: {
                std::vector<uint8_t> bytes(event.u.output.data, event.u.output.data + event.u.output.size);
                // LED reports (id 1 on the keyboard) come whenever the system sets the LEDs; they
                // are kept apart from the commands the checks count.
                if (identity_.product == 0x7E80 && !bytes.empty() && bytes[0] == 0x01) ledReports_.push_back(bytes);
                else hostReports_.push_back({HostReport::Output, std::move(bytes)});
                break;
            }
            // Each SET_REPORT is recorded as SetFeature and acknowledged with err 0 under the
            // request's id, which the kernel uses to match reply to request.
            case UHID_SET_REPORT: {
                const auto& request = event.u.set_report;
                hostReports_.push_back({HostReport::SetFeature, std::vector<uint8_t>(request.data, request.data + request.size)});
                uhid_event reply{};
                reply.type = UHID_SET_REPORT_REPLY;
                reply.u.set_report_reply.id = request.id;
                reply.u.set_report_reply.err = 0;
                [[maybe_unused]] ssize_t n = ::write(fd, &reply, sizeof reply);
                break;
            }
            // The answer is looked up by rnum. An id with no stored answer gets EIO and size 0, so
            // the host's read fails. After SetFeatureAnswer(7, seven bytes), a GET of report 7
            // returns those seven bytes.
            case UHID_GET_REPORT: {
                const auto& request = event.u.get_report;
                uhid_event reply{};
                reply.type = UHID_GET_REPORT_REPLY;
                reply.u.get_report_reply.id = request.id;
                auto it = featureAnswers_.find(request.rnum);
                if (it == featureAnswers_.end()) {
                    reply.u.get_report_reply.err = EIO;
                } else {
                    reply.u.get_report_reply.size = static_cast<uint16_t>(it->second.size());
                    std::memcpy(reply.u.get_report_reply.data, it->second.data(), it->second.size());
                }
                [[maybe_unused]] ssize_t n = ::write(fd, &reply, sizeof reply);
                break;
            }
            default:
                break;
        }
        lock.unlock();
        cv_.notify_all();
    }
}

bool UhidModel::WaitStarted(int ms) {
    std::unique_lock lock(mutex_);
    // Also true when UHID_START arrived before the call, since started_ is never reset. False on
    // timeout.
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return started_; });
}

// Runs on the caller's thread without mutex_, since it touches no shared field. Returns false when
// the full event was not written, including before Create, when fd_ is -1.
bool UhidModel::SendInput(const std::vector<uint8_t>& report) {
    uhid_event event{};
    event.type = UHID_INPUT2;
    event.u.input2.size = static_cast<uint16_t>(report.size());
    std::memcpy(event.u.input2.data, report.data(), report.size());
    return ::write(fd_, &event, sizeof event) == static_cast<ssize_t>(sizeof event);
}

// Replaces any earlier answer for the id. It takes effect for the next GET_REPORT the reader
// handles.
void UhidModel::SetFeatureAnswer(uint8_t reportId, std::vector<uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    featureAnswers_[reportId] = std::move(bytes);
}

std::vector<HostReport> UhidModel::WaitHostReports(size_t count, int ms) {
    std::unique_lock lock(mutex_);
    // hostReports_ is never cleared, so count is cumulative across calls. On timeout the copy
    // returned may hold fewer than count reports, so callers must check its size.
    cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return hostReports_.size() >= count; });
    return hostReports_;
}

bool UhidModel::WaitLedReport(const std::vector<uint8_t>& report, int ms) {
    std::unique_lock lock(mutex_);
    // Matches whole byte vectors. Any LED report received earlier also satisfies the wait, since
    // ledReports_ only grows.
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        return std::find(ledReports_.begin(), ledReports_.end(), report) != ledReports_.end();
    });
}

std::string UhidModel::SysfsDir() const {
    char id[32];
    // HID device directory names carry vendor and product as upper-case four-digit hex between
    // colons and a dot. Vendor 0x1234 with product 0x0042 gives ":1234:0042.".
    std::snprintf(id, sizeof id, ":%04X:%04X.", identity_.vendor, identity_.product);
    std::error_code ec;
    // ec keeps a missing directory from throwing; the loop then runs zero times and the result is
    // empty.
    for (const auto& entry : fs::directory_iterator("/sys/bus/hid/devices", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find(id) == std::string::npos) continue;
        const std::string uevent = ReadFile(entry.path() / "uevent");
        // Devices sharing vendor and product are told apart by uniq. The first test matches a
        // HID_UNIQ line followed by another line. The second matches it as the last line, whose
        // newline ReadFile stripped.
        if (uevent.find("HID_UNIQ=" + identity_.uniq + "\n") != std::string::npos ||
            uevent.ends_with("HID_UNIQ=" + identity_.uniq))
            return entry.path().string();
    }
    return {};
}

std::string UhidModel::HidrawNode() const {
    const std::string dir = SysfsDir();
    if (dir.empty()) return {};
    std::error_code ec;
    // Returns the first entry under hidraw, or empty while the device or its hidraw child does not
    // exist yet.
    for (const auto& entry : fs::directory_iterator(dir + "/hidraw", ec))
        return "/dev/" + entry.path().filename().string();
    return {};
}

std::vector<std::string> UhidModel::EventNodes(size_t count, int ms) const {
    std::vector<std::string> nodes;
    // The list is rebuilt on each try. A node counts only once its /dev/input file exists, since
    // that can appear later than the sysfs entry.
    Until(ms, [&] {
        nodes.clear();
        const std::string dir = SysfsDir();
        if (dir.empty()) return false;
        std::error_code ec;
        for (const auto& input : fs::directory_iterator(dir + "/input", ec))
            for (const auto& event : fs::directory_iterator(input.path(), ec)) {
                const std::string name = event.path().filename().string();
                if (name.rfind("event", 0) == 0 && fs::exists("/dev/input/" + name)) nodes.push_back("/dev/input/" + name);
            }
        return nodes.size() >= count;
    });
    if (nodes.size() < count) nodes.clear();
    // The sort is lexical, so "event10" comes before "event2"; it gives a stable order, not a
    // numeric one.
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

std::string FindHidrawByHidId(const std::string& hidIdSuffix) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/sys/class/hidraw", ec)) {
        const std::string uevent = ReadFile(entry.path() / "device" / "uevent");
        // Requiring a newline after the suffix keeps ":0000DEED:0000FEED" from matching an id that
        // merely begins with it. The first match in directory order wins.
        if (uevent.find(hidIdSuffix + "\n") != std::string::npos) return "/dev/" + entry.path().filename().string();
    }
    return {};
}

// Unlike EventNodes, this does not wait and does not check that the /dev/input files exist. The
// order is whatever the directory listing gives.
std::vector<std::string> EventNodesOfHidraw(const std::string& hidrawNode) {
    std::vector<std::string> nodes;
    const fs::path dir = fs::path("/sys/class/hidraw") / fs::path(hidrawNode).filename() / "device" / "input";
    std::error_code ec;
    for (const auto& input : fs::directory_iterator(dir, ec))
        for (const auto& event : fs::directory_iterator(input.path(), ec)) {
            const std::string name = event.path().filename().string();
            if (name.rfind("event", 0) == 0) nodes.push_back("/dev/input/" + name);
        }
    return nodes;
}

std::string InputName(const std::string& eventNode) {
    // Empty when the node has no sysfs entry.
    return ReadFile(fs::path("/sys/class/input") / fs::path(eventNode).filename() / "device" / "name");
}

std::string EventNodeNamed(const std::string& name, int ms) {
    std::string found;
    Until(ms, [&] {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator("/sys/class/input", ec)) {
            const std::string node = entry.path().filename().string();
            if (node.rfind("event", 0) != 0) continue;
            // The name must match exactly. The first match in directory order is taken, and the
            // result is empty on timeout.
            if (ReadFile(entry.path() / "device" / "name") == name && fs::exists("/dev/input/" + node)) {
                found = "/dev/input/" + node;
                return true;
            }
        }
        return false;
    });
    return found;
}

std::string EventNodeWithKey(const std::string& namePrefix, int keyCode, int ms) {
    std::string found;
    Until(ms, [&] {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator("/sys/class/input", ec)) {
            const std::string node = entry.path().filename().string();
            if (node.rfind("event", 0) != 0) continue;
            if (ReadFile(entry.path() / "device" / "name").rfind(namePrefix, 0) != 0) continue;
            int fd = ::open(("/dev/input/" + node).c_str(), O_RDONLY | O_CLOEXEC);
            // Nodes this process cannot open are skipped, not treated as errors.
            if (fd < 0) continue;
            // One bit per key code, rounded up to whole words plus one.
            unsigned long keys[KEY_CNT / (8 * sizeof(unsigned long)) + 1] = {};
            ::ioctl(fd, EVIOCGBIT(EV_KEY, sizeof keys), keys);
            ::close(fd);
            const size_t bits = 8 * sizeof(unsigned long);
            // Bit keyCode sits in word keyCode / bits at position keyCode % bits. With 64-bit
            // longs, code 30 is bit 30 of word 0 and code 70 is bit 6 of word 1.
            if ((keys[keyCode / bits] >> (keyCode % bits)) & 1UL) {
                found = "/dev/input/" + node;
                return true;
            }
        }
        return false;
    });
    return found;
}

}  // namespace kernelcheck
