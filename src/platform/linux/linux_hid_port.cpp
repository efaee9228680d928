/*
 * Implements the HID port on Linux. Enumeration reads each hidraw node from sysfs and turns it
 * into one interface path per top-level collection. Open accepts a path only if its node part is
 * <devRoot>/hidrawN and the whole path is one of the records rebuilt for that node; it then opens
 * the node with the requested access and wraps the descriptor and the record in a handle. The
 * handle answers attributes and capabilities from the record, with ids refreshed by ioctl when a
 * descriptor is open. Feature reports go through ioctls; writes go straight to the node for uhid
 * devices and otherwise through a TimedWriter made on the first write.
 */
#include "platform/linux/linux_hid_port.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/linux/hidraw_sysfs.h"
#include "platform/timed_writer.h"

namespace tavelin {
namespace fs = std::filesystem;

// HIDIOCGRAWINFO has no release number, so the record's value is passed in; the casts keep the low
// 16 bits, which turns a negative id back into its unsigned value.
HidAttributes AttributesFromRawInfo(const hidraw_devinfo& info, uint16_t versionNumber) {
    return {static_cast<uint16_t>(info.vendor), static_cast<uint16_t>(info.product), versionNumber};
}

namespace {

class HidrawHandle final : public HidHandle {
public:
    HidrawHandle(int fd, std::string devicePath, HidrawInterface record, Clock& clock)
        : fd_(fd), devicePath_(std::move(devicePath)), record_(std::move(record)), clock_(clock) {}

    ~HidrawHandle() override {
        writer_.reset();  // a write still in the kernel ends before its descriptor is closed
        if (fd_ >= 0) ::close(fd_);
    }

    // A handle opened without access has fd_ -1, which comes out as 0xFFFFFFFF.
    uint32_t Value() const override { return static_cast<uint32_t>(fd_); }

    // Starts from the record so a handle without a descriptor still answers. With one, vendor and
    // product come from the kernel and the version stays the record's; a failed ioctl returns
    // false, leaving the record's values in `attributes`.
    bool GetAttributes(HidAttributes& attributes) override {
        attributes = record_.attributes;
        if (fd_ >= 0) {
            hidraw_devinfo info{};
            if (::ioctl(fd_, HIDIOCGRAWINFO, &info) < 0) return false;
            attributes = AttributesFromRawInfo(info, record_.attributes.versionNumber);
        }
        return true;
    }

    // Fixed at Open from the parsed descriptor; zero capabilities are still a success.
    bool GetCapabilities(HidCapabilities& capabilities) override {
        capabilities = record_.capabilities;
        return true;
    }

    HidWriteResult Write(std::span<const uint8_t> report, uint32_t timeoutMs) override {
        if (fd_ < 0) {
            HidWriteResult result;
            result.error = EBADF;
            return result;
        }
        // Captures the descriptor by value and retries on EINTR; yields the byte count, or the
        // negated errno on any other failure.
        auto writeOnce = [fd = fd_](std::span<const uint8_t> bytes) -> long {
            for (;;) {
                ssize_t n = ::write(fd, bytes.data(), bytes.size());
                if (n >= 0) return static_cast<long>(n);
                if (errno != EINTR) return -errno;
            }
        };
        if (record_.userSpaceDevice) {
            // uhid queues the report for its program and returns: nothing to time out, and no
            // hand-off to an I/O thread on the way (the program's injected keys go this way).
            HidWriteResult result = WriteResultOf(writeOnce(report));
            result.completedAtOnce = true;
            return result;
        }
        // The writer is made once, on the first write that is not to a uhid device; call_once
        // keeps two first writes from making two writers. Only this path honours `timeoutMs`.
        std::call_once(writerOnce_, [&] { writer_.emplace(writeOnce, clock_); });
        return writer_->Write(report, timeoutMs);
    }

    // The report is copied into a mutable buffer for the ioctl, whose length is encoded from the
    // report size.
    bool SetFeature(std::span<const uint8_t> report) override {
        if (fd_ < 0 || report.empty()) return false;
        std::vector<uint8_t> buffer(report.begin(), report.end());
        return ::ioctl(fd_, HIDIOCSFEATURE(buffer.size()), buffer.data()) >= 0;
    }

    bool GetFeature(std::span<uint8_t> report) override {
        if (fd_ < 0 || report.empty()) return false;
        // A reply shorter than the report leaves bytes of the caller's buffer unset: a failure.
        const int n = ::ioctl(fd_, HIDIOCGFEATURE(report.size()), report.data());
        return n >= 0 && static_cast<size_t>(n) >= report.size();
    }

private:
    const int fd_;  // -1 for a handle opened without access (attributes and capabilities only)
    const std::string devicePath_;
    const HidrawInterface record_;
    Clock& clock_;
    std::once_flag writerOnce_;
    std::optional<TimedWriter> writer_;
};

}  // namespace

// devRoot is normalized and its trailing slash dropped so it equals the parent_path of a node path
// in Open: "/dev/" normalizes to "/dev/", which has no filename, so it becomes "/dev".
LinuxHidPort::LinuxHidPort(fs::path sysfsRoot, fs::path devRoot, Clock& clock)
    : sysfsRoot_(std::move(sysfsRoot)), devRoot_(std::move(devRoot).lexically_normal()), clock_(clock) {
    if (!devRoot_.has_filename() && devRoot_.has_parent_path()) devRoot_ = devRoot_.parent_path();  // "/dev/"
}

// Every interface is listed as active; a node that cannot be read is skipped.
std::vector<HidInterfaceEntry> LinuxHidPort::EnumerateInterfaces() {
    std::vector<HidInterfaceEntry> entries;
    for (const auto& name : ListHidrawNodes(sysfsRoot_)) {
        HidrawNodeInfo node;
        if (!ReadHidrawNode(sysfsRoot_, name, node)) continue;  // gone between listing and reading
        for (auto& record : HidrawInterfaces(node, devRoot_)) entries.push_back({std::move(record.path), kHidInterfaceActive});
    }
    return entries;
}

std::unique_ptr<HidHandle> LinuxHidPort::Open(const std::string& path, uint32_t access, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<HidHandle> {
        if (error) *error = "open " + path + ": " + why;
        return nullptr;
    };
    // The node is what follows the last '#': "hid#vid_…#/dev/hidraw3" gives "/dev/hidraw3".
    const size_t hash = path.rfind('#');
    if (hash == std::string::npos) return fail("not a HID interface path");
    const fs::path devicePath = path.substr(hash + 1);
    const std::string name = devicePath.filename().string();
    // The name must be "hidraw" followed only by digits, at least one: "hidraw" fails on length
    // and "hidraw3x" on the digit check.
    if (devicePath.parent_path() != devRoot_ || name.size() <= 6 || name.rfind("hidraw", 0) != 0 ||
        name.find_first_not_of("0123456789", 6) != std::string::npos)
        return fail("not a hidraw node");
    HidrawNodeInfo node;
    std::string why;
    if (!ReadHidrawNode(sysfsRoot_, name, node, &why)) return fail(why);
    std::optional<HidrawInterface> match;
    // The path is matched against records rebuilt now, so a path whose node changed its
    // collections or ids no longer opens.
    for (auto& record : HidrawInterfaces(node, devRoot_))
        if (record.path == path) match = std::move(record);
    if (!match) return fail("no such interface");

    // With neither read nor write requested no descriptor is opened, and the handle answers only
    // from the record.
    int fd = -1;
    const bool read = access & kHidAccessRead, write = access & kHidAccessWrite;
    if (read || write) {
        const int mode = read && write ? O_RDWR : read ? O_RDONLY : O_WRONLY;
        fd = ::open(devicePath.c_str(), mode | O_CLOEXEC);
        if (fd < 0) {
            // The node, not the interface path: that is what the user can look at and change.
            if (error) *error = "open " + devicePath.string() + ": " + std::strerror(errno);
            return nullptr;
        }
    }
    return std::make_unique<HidrawHandle>(fd, devicePath.string(), std::move(*match), clock_);
}

}  // namespace tavelin
