// Runs inside the test VM as root: emulates the keyboard and its receiver with uhid, starts the
// vhidflt daemon and checks, through the kernel, what the program relies on. Prints one
// "ok - ..." or "not ok - ..." line per check; "bench" as the first argument measures latencies
// instead.
#include <fcntl.h>
#include <linux/hidraw.h>
#include <linux/input.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "contract/filter_contract.h"
#include "contract/vhidflt_protocol.h"
#include "platform/linux/socket_watch.h"
#include "platform/linux/vhidflt_transport.h"
#include "uhid_model.h"

// The checks go through the program's own code: its HID port for discovery and the HID calls,
// its device-notice monitor (heard on the raw kernel uevents: udevd is not running while the
// checks run), and its key-capture channel, whose listener hears the key events.
#include "driverlink/filter_monitor.h"
#include "keyboard/firmware_version.h"
#include "keyboard/keyboard_link.h"
#include "platform/linux/linux_hid_port.h"
#include "platform/linux/udev_device_monitor.h"
#include "platform/named_lock.h"

using namespace kernelcheck;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr const char* kSocket = "/run/vhidflt.sock";
constexpr const char* kDaemonLog = "/tmp/vhidflt.log";
int failures = 0;

void Check(bool passed, const std::string& name, const std::string& detail = {}) {
    std::printf("%s - %s%s%s\n", passed ? "ok" : "not ok", name.c_str(), detail.empty() ? "" : ": ", detail.c_str());
    std::fflush(stdout);
    if (!passed) ++failures;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string text;
    char part[4];
    for (uint8_t b : bytes) {
        std::snprintf(part, sizeof part, "%02x ", b);
        text += part;
    }
    return text;
}

// --- evdev helpers -------------------------------------------------------------------------

int OpenEvdev(const std::string& node) {
    return node.empty() ? -1 : ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

// Reads events until `code` of `type` shows `value`; every event of `type` seen on the way goes to
// `seen`. One event at a time, so that what follows the match stays for the next wait.
bool WaitEvent(int fd, uint16_t type, uint16_t code, int32_t value, int ms,
               std::vector<input_event>* seen = nullptr) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        input_event event;
        ssize_t n = ::read(fd, &event, sizeof event);
        if (n == static_cast<ssize_t>(sizeof event)) {
            if (event.type != type) continue;
            if (seen) seen->push_back(event);
            if (event.code == code && event.value == value) return true;
            continue;
        }
        if (n < 0 && errno != EAGAIN) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left));
    }
}

// Reads key events until `code` shows `value`; every key event seen on the way goes to `seen`.
bool WaitKey(int fd, uint16_t code, int value, int ms, std::vector<input_event>* seen = nullptr) {
    return WaitEvent(fd, EV_KEY, code, value, ms, seen);
}

void Drain(int fd) {
    input_event events[64];
    while (::read(fd, events, sizeof events) > 0) {
    }
}

bool NothingToRead(int fd) {
    input_event event;
    return ::read(fd, &event, sizeof event) < 0 && errno == EAGAIN;
}

bool AnyKeyDown(int fd) {
    unsigned long keys[KEY_CNT / (8 * sizeof(unsigned long)) + 1] = {};
    ::ioctl(fd, EVIOCGKEY(sizeof keys), keys);
    return std::any_of(std::begin(keys), std::end(keys), [](unsigned long w) { return w != 0; });
}

// Whether someone else holds the grab on `node` (probing takes and gives back a grab).
bool GrabbedByOther(const std::string& node) {
    int fd = ::open(node.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool other = ::ioctl(fd, EVIOCGRAB, 1) != 0 && errno == EBUSY;
    if (!other) ::ioctl(fd, EVIOCGRAB, 0);
    ::close(fd);
    return other;
}

template <class F>
bool Until(int ms, F ready) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!ready()) {
        if (Clock::now() > deadline) return false;
        ::usleep(5000);
    }
    return true;
}

// --- the models ---------------------------------------------------------------------------

std::vector<uint8_t> KeyboardReport(uint8_t usage) {
    return {0x01, 0x00, 0x00, usage, 0, 0, 0, 0, 0};
}
std::vector<uint8_t> ConsumerReport(uint16_t usage) {
    return {0x02, static_cast<uint8_t>(usage), static_cast<uint8_t>(usage >> 8)};
}

// The wired keyboard; under another product id it is the same device to the kernel, one the
// daemon leaves alone.
std::unique_ptr<UhidModel> MakeWired(const std::string& uniq, uint16_t product = 0x7E80) {
    ModelIdentity identity{"Emulated Keyboard " + uniq, "usb-0000:00:14.0-2/input1", uniq, 0x1A2C, product, 0x0102,
                   WiredKeyboardDescriptor()};
    auto model = std::make_unique<UhidModel>(identity);
    model->SetFeatureAnswer(7, {0x07, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00});
    std::string error;
    if (!model->Create(&error) || !model->WaitStarted(5000)) {
        Check(false, "create emulated keyboard " + uniq, error);
        return nullptr;
    }
    return model;
}

std::unique_ptr<UhidModel> MakeReceiver() {
    ModelIdentity identity{"Emulated Receiver", "usb-0000:00:14.0-3/input2", "receiver", 0x1A2C, 0x7FFF, 0x0100,
                   ReceiverDescriptor()};
    auto model = std::make_unique<UhidModel>(identity);
    std::string error;
    if (!model->Create(&error) || !model->WaitStarted(5000)) {
        Check(false, "create emulated receiver", error);
        return nullptr;
    }
    return model;
}

// --- the daemon and its client ---------------------------------------------------------------

// The daemon as its service unit runs it, as far as the VM can apply the unit (run_vm.sh writes
// /bin/vhidflt-service from it). Without logind here it serves root, as an administrator would
// name it in the options file; `logind` leaves that out, for the checks that stand in for logind.
pid_t StartDaemon(bool logind = false, const char* socket = kSocket) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int log = ::open(kDaemonLog, O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(log, 2);
        if (logind)
            ::execl("/bin/vhidflt-service", "vhidflt", "--foreground", "--socket", socket, nullptr);
        else
            ::execl("/bin/vhidflt-service", "vhidflt", "--user", "0", "--foreground", "--socket", socket, nullptr);
        _exit(127);
    }
    return pid;
}

bool StopDaemon(pid_t pid) {
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether the daemon accepts connections on its socket (a file left by a killed one does not).
bool Listening() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, kSocket, sizeof address.sun_path - 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) ::close(fd);
    return connected;
}

// Issues a request and waits until it ends; the output of a successful one, empty otherwise.
bool Roundtrip(tavelin::DriverDevice& device, uint32_t code, std::vector<uint8_t> input = {}) {
    std::shared_ptr<tavelin::DriverRequest> request;
    if (device.Issue(code, input, 0, request) != tavelin::IssueStatus::Pending) return false;
    return request->Done().Wait(5000) == tavelin::kWaitObject0 && request->Succeeded();
}

// A connection as the program's recording channel: it holds the (empty) table, so key events are
// read on it, and records, so every key is reported and not only held-back ones.
std::unique_ptr<tavelin::DriverDevice> ConnectDaemon(const char* socket = kSocket) {
    tavelin::VhidfltTransport transport(socket);
    std::unique_ptr<tavelin::DriverDevice> device;
    Until(10000, [&] { return (device = transport.Open(std::string(tavelin::kFilterDevicePath), 0xC0000000)) != nullptr; });
    if (device && !(Roundtrip(*device, tavelin::IOCTL_FLT_SET_KEYS, std::vector<uint8_t>(4, 0)) &&
                    Roundtrip(*device, tavelin::IOCTL_FLT_SET_RECORD, {1, 0, 0, 0})))
        device.reset();
    return device;
}

std::shared_ptr<tavelin::DriverRequest> IssueRead(tavelin::DriverDevice& device) {
    std::shared_ptr<tavelin::DriverRequest> request;
    if (device.Issue(tavelin::IOCTL_FLT_READ_EVENT, {}, 4, request) != tavelin::IssueStatus::Pending) return nullptr;
    return request;
}

std::vector<uint8_t> ReadEvent(tavelin::DriverDevice& device, const std::function<void()>& type, int ms = 5000) {
    auto request = IssueRead(device);
    if (!request) return {};
    type();
    if (request->Done().Wait(ms) != tavelin::kWaitObject0) {
        request->Cancel();
        return {};
    }
    return request->Succeeded() ? request->Output() : std::vector<uint8_t>{};
}

std::vector<uint8_t> Carrier(uint8_t id, std::vector<uint8_t> state) {
    std::vector<uint8_t> carrier(64, 0);
    carrier[0] = 0x05;
    carrier[1] = id;
    std::copy(state.begin(), state.end(), carrier.begin() + 2);
    return carrier;
}

std::vector<uint8_t> KeyboardCarrier(uint8_t usage, bool pressed) {
    std::vector<uint8_t> state(33, 0);
    if (pressed) state[1 + usage / 8] = static_cast<uint8_t>(1u << (usage % 8));
    return Carrier(1, state);
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// --- the checks ---------------------------------------------------------------------------------

std::string FindInterface(tavelin::HidPort& port, const std::string& fragment) {
    for (const auto& entry : port.EnumerateInterfaces())
        if (entry.path.find(fragment) != std::string::npos) return entry.path;
    return {};
}

// Discovery, the lighting command, the firmware query and the receiver frame through the
// program's HID port.
void CheckHidPort(UhidModel& wired, UhidModel& receiver) {
    tavelin::LinuxHidPort port;
    const std::string path = FindInterface(port, "vid_1a2c&pid_7e80&mi_01&col07#");
    Check(!path.empty(), "discovery finds mi_01&col07 of the wired keyboard", path);
    std::string error;
    auto handle = path.empty() ? nullptr : port.Open(path, tavelin::kHidReadWriteShared, &error);
    Check(handle != nullptr, "the command interface opens through the HID port", error);
    if (!handle) return;
    tavelin::HidAttributes attributes;
    tavelin::HidCapabilities caps;
    Check(handle->GetAttributes(attributes) && attributes.vendorId == 0x1A2C && attributes.productId == 0x7E80,
          "its attributes name the keyboard");
    const bool haveCaps = handle->GetCapabilities(caps);
    Check(haveCaps && caps.usagePage == 0xFF00 && caps.featureReportByteLength == 8 && caps.outputReportByteLength == 8,
          "its capabilities: vendor page, 8-byte feature and output reports",
          "page " + std::to_string(caps.usagePage) + ", feature " + std::to_string(caps.featureReportByteLength) +
              ", output " + std::to_string(caps.outputReportByteLength));
    const size_t before = wired.WaitHostReports(0, 0).size();
    std::vector<uint8_t> lighting = {0x07, 0xFF, 0xFF, 0x03, 0x05, 0x02, 0x00, 0x00};
    Check(handle->SetFeature(lighting), "lighting command set through the HID port");
    auto reports = wired.WaitHostReports(before + 1, 5000);
    Check(reports.size() > before && reports[before].bytes == lighting,
          "the lighting command crosses the kernel byte for byte", reports.size() > before ? Hex(reports[before].bytes) : "");
    std::vector<uint8_t> query = {0x07, 0xF1, 0, 0, 0, 0, 0, 0};
    const bool asked = handle->SetFeature(query);
    const bool answered = asked && handle->GetFeature(query);
    reports = wired.WaitHostReports(before + 2, 5000);
    Check(answered && reports.size() > before + 1 &&
              reports[before + 1].bytes == std::vector<uint8_t>{0x07, 0xF1, 0, 0, 0, 0, 0, 0},
          "the firmware query crosses the kernel byte for byte");
    Check(query == std::vector<uint8_t>{0x07, 0x01, 0x02, 0, 0, 0, 0, 0},
          "the firmware's answer comes back through the HID port", Hex(query));

    const std::string receiverPath = FindInterface(port, "vid_1a2c&pid_7fff&mi_02#");
    Check(!receiverPath.empty(), "discovery finds the receiver's interface 2", receiverPath);
    auto receiverHandle = receiverPath.empty() ? nullptr : port.Open(receiverPath, tavelin::kHidReadWriteShared, &error);
    std::vector<uint8_t> frame(65, 0);
    const uint8_t head[] = {0x00, 0xBB, 0xAA, 0x99, 0x88, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    std::copy(std::begin(head), std::end(head), frame.begin());
    const size_t framesBefore = receiver.WaitHostReports(0, 0).size();
    auto written = receiverHandle ? receiverHandle->Write(frame, 3000) : tavelin::HidWriteResult{};
    Check(written.status == tavelin::HidWriteResult::Status::Completed, "the receiver frame is written through the HID port");
    auto frames = receiver.WaitHostReports(framesBefore + 1, 5000);
    Check(frames.size() > framesBefore && frames[framesBefore].bytes.size() == 65 && frames[framesBefore].bytes == frame,
          "through the HID port too, the receiver frame arrives as 64 bytes after report id 0");
}

// The program's keyboard link: the device table opens the wired keyboard, the firmware version
// is read from the model's answer, a lighting command leaves as the model receives it.
void CheckKeyboardLink(UhidModel& wired) {
    tavelin::LinuxHidPort port;
    tavelin::ProcessNamedLocks locks;
    tavelin::KeyboardLink link(port, locks, tavelin::SystemClock());
    Check(link.OpenKeyboard() == 1 && link.viaReceiver == 0, "the program's keyboard link opens the wired keyboard");
    tavelin::ReadFirmwareVersion(link);
    Check(link.firmwareVersion == 0x0102, "the program reads firmware version 1.2 from the keyboard",
          std::to_string(link.firmwareVersion));
    const size_t before = wired.WaitHostReports(0, 0).size();
    const uint8_t parameters[] = {0xFF, 0x01, 0x04, 0x02};
    const auto command = tavelin::BuildCommandReport(tavelin::kCommandSetLighting, parameters);
    Check(link.SendCommandReport(command) == 1, "the link sends a lighting command");
    auto reports = wired.WaitHostReports(before + 1, 5000);
    Check(reports.size() > before &&
              reports[before].bytes == std::vector<uint8_t>(command.begin(), command.end()),
          "it reaches the keyboard byte for byte", reports.size() > before ? Hex(reports[before].bytes) : "");
}

// A user the node's mode keeps out is told which node and why, not that no keyboard is there.
void CheckPermissionDenied(UhidModel& wired) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return Check(false, "pipe for the user without access");
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        if (::setgid(1000) != 0 || ::setuid(1000) != 0) _exit(2);
        tavelin::LinuxHidPort port;
        tavelin::ProcessNamedLocks locks;
        tavelin::KeyboardLink link(port, locks, tavelin::SystemClock());
        const std::string text = link.OpenKeyboard() ? std::string("opened") : link.NoKeyboardText();
        [[maybe_unused]] ssize_t n = ::write(pipeFds[1], text.data(), text.size());
        _exit(0);
    }
    ::close(pipeFds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    const std::string node = wired.HidrawNode();
    Check(!node.empty() && text.rfind("no permission to open " + node + ":", 0) == 0,
          "a user without access to the node is told so, with the node", text);
}

// The kernel skips a reserved main tag and a reserved item type, and a usage given before its
// usage page takes that page: the program must find the command collection the same way.
void CheckOddDescriptor() {
    std::vector<uint8_t> descriptor = WiredKeyboardDescriptor();
    const std::vector<uint8_t> command = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01};
    auto at = std::search(descriptor.begin(), descriptor.end(), command.begin(), command.end());
    if (at == descriptor.end()) return Check(false, "the command collection is in the descriptor");
    const size_t start = static_cast<size_t>(at - descriptor.begin());
    // Usage before Usage Page, then a reserved-type item and a reserved main item inside.
    const std::vector<uint8_t> odd = {0x09, 0x01, 0x06, 0x00, 0xFF, 0xA1, 0x01, 0x0D, 0x55, 0xD1, 0x00};
    descriptor.erase(descriptor.begin() + static_cast<long>(start), descriptor.begin() + static_cast<long>(start + command.size()));
    descriptor.insert(descriptor.begin() + static_cast<long>(start), odd.begin(), odd.end());
    ModelIdentity identity{"Emulated Odd Keyboard", "usb-0000:00:14.0-4/input1", "odd-1", 0x1A2C, 0x7E80, 0x0102,
                           descriptor};
    UhidModel model(identity);
    std::string error;
    if (!model.Create(&error) || !model.WaitStarted(5000)) return Check(false, "create the odd keyboard", error);
    std::string node;
    Until(5000, [&] { return !(node = model.HidrawNode()).empty(); });
    tavelin::LinuxHidPort port;
    const std::string path = FindInterface(port, "mi_01&col07#" + node);
    Check(!node.empty() && !path.empty(), "the kernel takes the odd descriptor and the program finds col07 in it",
          node + " " + path);
    auto handle = path.empty() ? nullptr : port.Open(path, 0, &error);
    tavelin::HidCapabilities caps;
    const bool read = handle && handle->GetCapabilities(caps);
    Check(read && caps.usagePage == 0xFF00 && caps.usage == 0x01 && caps.featureReportByteLength == 8,
          "its command collection has the vendor page and the 8-byte feature report",
          "page " + std::to_string(caps.usagePage) + ", usage " + std::to_string(caps.usage));
    model.Destroy();
}

// The virtual device as the program finds it and writes to it.
void CheckVirtualThroughPort(int virtualKeyboardFd) {
    tavelin::LinuxHidPort port;
    std::string path;
    for (const auto& entry : port.EnumerateInterfaces()) {
        if (entry.path.find("vid_deed&pid_feed") == std::string::npos) continue;
        auto probe = port.Open(entry.path, 0);
        tavelin::HidCapabilities caps;
        if (probe && probe->GetCapabilities(caps) && caps.usagePage == 0xFF00 && caps.usage == 0x01) path = entry.path;
    }
    Check(!path.empty(), "discovery finds the virtual device's vendor collection", path);
    auto handle = path.empty() ? nullptr : port.Open(path, tavelin::kHidReadWriteShared);
    tavelin::HidCapabilities caps;
    Check(handle && handle->GetCapabilities(caps) && caps.outputReportByteLength == 64,
          "its output report is the 64-byte carrier");
    if (!handle) return;
    const bool down = handle->Write(KeyboardCarrier(0x04, true), 3000).status == tavelin::HidWriteResult::Status::Completed &&
                      WaitKey(virtualKeyboardFd, KEY_A, 1, 3000);
    const bool up = handle->Write(KeyboardCarrier(0x04, false), 3000).status == tavelin::HidWriteResult::Status::Completed &&
                    WaitKey(virtualKeyboardFd, KEY_A, 0, 3000);
    Check(down && up, "a carrier written through the HID port becomes KEY_A on the virtual device");
}

std::string PassThroughOf(const std::string& sourceNode);

// Whether the evdev node `fd` declares `code` of event type `type`.
bool Declares(int fd, uint16_t type, uint16_t code) {
    unsigned long bits[KEY_CNT / (8 * sizeof(unsigned long)) + 1] = {};
    if (::ioctl(fd, EVIOCGBIT(type, sizeof bits), bits) < 0) return false;
    const size_t width = 8 * sizeof(unsigned long);
    return (bits[code / width] >> (code % width)) & 1UL;
}

// A keyboard whose interfaces include a mouse collection with a wheel and a consumer collection
// with a volume knob (an absolute axis) and a mute key: the daemon grabs both nodes, and the
// wheel and the knob still reach the rest of the system through their pass-through devices.
void CheckAxesPassedThrough() {
    const std::vector<uint8_t> descriptor = {
        // Mouse, report 1: three buttons, X, Y and the wheel (relative).
        0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x05, 0x09, 0x19, 0x01,
        0x29, 0x03, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x03, 0x81, 0x02, 0x75, 0x05, 0x95, 0x01,
        0x81, 0x03, 0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x09, 0x38, 0x15, 0x81, 0x25, 0x7F, 0x75, 0x08,
        0x95, 0x03, 0x81, 0x06, 0xC0, 0xC0,
        // Consumer control, report 2: the volume (absolute, 0-100) and a mute bit.
        0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x02, 0x09, 0xE0, 0x15, 0x00, 0x25, 0x64, 0x75, 0x08,
        0x95, 0x01, 0x81, 0x02, 0x09, 0xE2, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x01, 0x81, 0x02,
        0x75, 0x07, 0x95, 0x01, 0x81, 0x03, 0xC0};
    UhidModel model({"Emulated Knob Keyboard", "usb-0000:00:14.0-5/input2", "knob-1", 0x1A2C, 0x7E80, 0x0102, descriptor});
    std::string error;
    if (!model.Create(&error) || !model.WaitStarted(5000)) return Check(false, "create the keyboard with axes", error);
    std::string wheelNode, volumeNode;
    Until(5000, [&] {
        for (const std::string& node : model.EventNodes(1, 1000)) {
            int fd = OpenEvdev(node);
            if (fd < 0) continue;
            if (Declares(fd, EV_REL, REL_WHEEL)) wheelNode = node;
            if (Declares(fd, EV_ABS, ABS_VOLUME)) volumeNode = node;
            ::close(fd);
        }
        return !wheelNode.empty() && !volumeNode.empty();
    });
    Check(!wheelNode.empty() && !volumeNode.empty(), "the kernel gives the keyboard a wheel and a volume axis",
          wheelNode + " " + volumeNode);
    if (wheelNode.empty() || volumeNode.empty()) return;
    Check(Until(5000, [&] { return GrabbedByOther(wheelNode) && GrabbedByOther(volumeNode); }),
          "the nodes with the axes are grabbed");
    int wheelPass = OpenEvdev(PassThroughOf(wheelNode));
    int volumePass = OpenEvdev(PassThroughOf(volumeNode));
    int wheelSystem = OpenEvdev(wheelNode);
    Check(wheelPass >= 0 && volumePass >= 0 && Declares(wheelPass, EV_REL, REL_WHEEL) &&
              Declares(volumePass, EV_ABS, ABS_VOLUME),
          "their pass-through devices declare the wheel and the volume axis");
    input_absinfo range{};
    const bool haveRange = volumePass >= 0 && ::ioctl(volumePass, EVIOCGABS(ABS_VOLUME), &range) == 0;
    Check(haveRange && range.minimum == 0 && range.maximum == 100, "the volume axis keeps its range",
          std::to_string(range.minimum) + "-" + std::to_string(range.maximum));
    model.SendInput({0x01, 0x00, 0x00, 0x00, 0x01});  // the wheel turned one step
    Check(wheelPass >= 0 && WaitEvent(wheelPass, EV_REL, REL_WHEEL, 1, 3000), "a wheel step reaches the system");
    model.SendInput({0x02, 40, 0x00});  // the knob turned to 40
    Check(volumePass >= 0 && WaitEvent(volumePass, EV_ABS, ABS_VOLUME, 40, 3000), "the volume knob reaches the system");
    Check(wheelSystem >= 0 && NothingToRead(wheelSystem), "the grabbed node itself shows the system nothing");
    for (int fd : {wheelPass, volumePass, wheelSystem})
        if (fd >= 0) ::close(fd);
    model.Destroy();
}

// A listener of the program's channel: records each call and when it came.
struct RecordingListener {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::pair<tavelin::KeyEvent, Clock::time_point>> calls;

    int32_t OnKeyEvent(uint8_t usagePage, uint16_t usage, bool pressed) {
        {
            std::lock_guard lock(mutex);
            calls.push_back({tavelin::KeyEvent{usagePage, usage, pressed}, Clock::now()});
        }
        cv.notify_all();
        return 0;
    }
    // Waits for call number `index` (from 0); its event, or nothing on timeout.
    std::optional<std::pair<tavelin::KeyEvent, Clock::time_point>> WaitCall(size_t index, int ms) {
        std::unique_lock lock(mutex);
        if (!cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return calls.size() > index; })) return std::nullopt;
        return calls[index];
    }
};

// The program's channel, opened with its table (holding back `held`) and capturing, with
// `listener` as its only listener.
std::unique_ptr<tavelin::FilterMonitor> StartChannel(tavelin::DriverTransport& transport, RecordingListener& listener,
                                                     uint16_t held = 0x07) {
    auto monitor = std::make_unique<tavelin::FilterMonitor>(transport);
    monitor->AddListener(&listener, &RecordingListener::OnKeyEvent);
    monitor->SetReopenHandler([monitor = monitor.get(), held] {
        const tavelin::HeldKey keys[] = {{0x07, held}};
        monitor->channel().Control(tavelin::IOCTL_FLT_SET_KEYS, tavelin::EncodeKeyTable(keys));
    });
    if (!monitor->EnsureChannel() || !monitor->RestartCapture()) return nullptr;
    return monitor;
}

void CheckProgramListener(UhidModel& wired) {
    tavelin::VhidfltTransport transport(kSocket);
    RecordingListener listener;
    auto monitor = StartChannel(transport, listener);
    Check(monitor != nullptr, "the program's capture channel starts against the daemon");
    if (!monitor) return;
    wired.SendInput(KeyboardReport(0x07));
    wired.SendInput(KeyboardReport(0));
    auto down = listener.WaitCall(0, 5000);
    auto up = listener.WaitCall(1, 5000);
    Check(down && down->first == tavelin::KeyEvent{0x07, 0x07, true} && up && up->first == tavelin::KeyEvent{0x07, 0x07, false},
          "a key typed on the keyboard reaches the program's listener through the daemon");
    monitor->Shutdown();
}

std::string PassThroughOf(const std::string& sourceNode) {
    return EventNodeNamed("vhidflt " + InputName(sourceNode), 5000);
}

// Whether A, typed on the keyboard, reaches the listener and not the pass-through device (it is
// held back). Types A down and up; `from` is the listener's call count before.
bool HeldBack(UhidModel& wired, const std::string& keyboardNode, RecordingListener& listener) {
    size_t from;
    {
        std::lock_guard lock(listener.mutex);
        from = listener.calls.size();
    }
    int passView = OpenEvdev(PassThroughOf(keyboardNode));
    if (passView < 0) return false;
    Drain(passView);
    wired.SendInput(KeyboardReport(0x04));
    wired.SendInput(KeyboardReport(0));
    auto down = listener.WaitCall(from, 2000);
    auto up = listener.WaitCall(from + 1, 2000);
    std::vector<input_event> seen;
    WaitKey(passView, KEY_A, 0, 300, &seen);
    ::close(passView);
    const bool passed = std::any_of(seen.begin(), seen.end(), [](const input_event& e) { return e.code == KEY_A; });
    return down && down->first == tavelin::KeyEvent{0x07, 0x04, true} && up && !passed;
}

// The program keeps its held-back table through reopens of its channel and through a daemon that
// is killed and started again; a keyboard pulled while a held key is down reports its release.
void CheckTableKeptAlive(UhidModel& wired, const std::string& keyboardNode, pid_t& daemon) {
    tavelin::VhidfltTransport transport(kSocket);
    RecordingListener listener;
    tavelin::FilterMonitor monitor(transport);
    monitor.AddListener(&listener, &RecordingListener::OnKeyEvent);
    const tavelin::HeldKey held[] = {{0x07, 0x04}};
    std::mutex sentMutex;
    std::optional<Clock::time_point> tableSent;  // when the daemon last took the table
    monitor.SetReopenHandler([&] {
        if (!monitor.channel().Control(tavelin::IOCTL_FLT_SET_KEYS, tavelin::EncodeKeyTable(held))) return;
        std::lock_guard lock(sentMutex);
        tableSent = Clock::now();
    });
    Check(monitor.EnsureChannel() && monitor.RestartCapture(), "the program's channel opens with its table");
    for (int i = 0; i < 10; ++i) {
        monitor.channel().CloseChannel();  // as a reopen does; the daemon empties the table
        monitor.EnsureChannel();
    }
    Check(HeldBack(wired, keyboardNode, listener), "the table is still applied after ten reopens");

    {
        std::lock_guard lock(sentMutex);
        tableSent.reset();
    }
    ::kill(daemon, SIGKILL);
    ::waitpid(daemon, nullptr, 0);
    const auto restarted = Clock::now();
    daemon = StartDaemon();
    auto since = [&](Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(t - restarted).count();
    };
    // The daemon's own start (listening, then grabbing) and the program's return, each timed.
    std::optional<Clock::time_point> listening, grabbed, sent;
    Until(10000, [&] {
        if (!listening && Listening()) listening = Clock::now();
        if (!grabbed && GrabbedByOther(keyboardNode)) grabbed = Clock::now();
        {
            std::lock_guard lock(sentMutex);
            sent = tableSent;
        }
        return listening && grabbed && sent;
    });
    Check(grabbed.has_value(), "the restarted daemon grabs the keyboard");
    Check(sent.has_value(), "the program sends its table to the restarted daemon by itself");
    auto at = [&](const std::optional<Clock::time_point>& t) { return t ? std::to_string(since(*t)) + " ms" : std::string("never"); };
    const std::string figures =
        "socket at " + at(listening) + ", keyboard grabbed at " + at(grabbed) + ", table sent again at " + at(sent);
    const bool prompt = listening && sent && *sent - *listening < std::chrono::seconds(2);
    Check(prompt && HeldBack(wired, keyboardNode, listener),
          "a held-back key is held back again within 2 s of the restarted daemon's socket", figures);

    auto pulled = MakeWired("wired-3");
    if (pulled) {
        const std::string node = EventNodeNamed(pulled->identity().name + " Keyboard", 5000);
        Check(Until(5000, [&] { return GrabbedByOther(node); }), "a third keyboard is grabbed");
        size_t from;
        {
            std::lock_guard lock(listener.mutex);
            from = listener.calls.size();
        }
        pulled->SendInput(KeyboardReport(0x04));
        auto down = listener.WaitCall(from, 3000);
        pulled.reset();  // pulled out with A held down
        auto up = listener.WaitCall(from + 1, 3000);
        Check(down && up && up->first == tavelin::KeyEvent{0x07, 0x04, false},
              "a keyboard pulled with a held-back key down reports its release");
    }
    monitor.Shutdown();
}

// The program started while the daemon is stopped, its socket's folder not even there (as systemd
// makes /run/vhidflt only while the service runs); then the service starts: the program connects
// by itself, sends its table, and the key is held back, within 2 s of the daemon's socket.
void CheckProgramBeforeDaemon(UhidModel& wired, const std::string& keyboardNode) {
    constexpr const char* kFolder = "/run/vhidflt-later";
    constexpr const char* kLateSocket = "/run/vhidflt-later/vhidflt.sock";
    tavelin::VhidfltTransport transport(kLateSocket);
    RecordingListener listener;
    tavelin::FilterMonitor monitor(transport);
    monitor.AddListener(&listener, &RecordingListener::OnKeyEvent);
    const tavelin::HeldKey held[] = {{0x07, 0x04}};
    std::mutex sentMutex;
    std::optional<Clock::time_point> tableSent;
    monitor.SetReopenHandler([&] {
        if (!monitor.channel().Control(tavelin::IOCTL_FLT_SET_KEYS, tavelin::EncodeKeyTable(held))) return;
        std::lock_guard lock(sentMutex);
        tableSent = Clock::now();
    });
    Check(!monitor.EnsureChannel() && monitor.RestartCapture(), "the program starts with no daemon there");
    ::mkdir(kFolder, 0755);
    const auto started = Clock::now();
    pid_t daemon = StartDaemon(false, kLateSocket);
    std::optional<Clock::time_point> listening, sent;
    Until(10000, [&] {
        if (!listening && ::access(kLateSocket, F_OK) == 0) listening = Clock::now();
        std::lock_guard lock(sentMutex);
        sent = tableSent;
        return listening && sent;
    });
    auto since = [&](const std::optional<Clock::time_point>& t) {
        return t ? std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(*t - started).count()) + " ms"
                 : std::string("never");
    };
    std::string figures = "socket at " + since(listening) + ", table sent at " + since(sent);
    if (!sent) {
        // What the socket watch sees here, for the record.
        std::mutex probeMutex;
        std::condition_variable probeChanged;
        int calls = 0;
        std::string error;
        auto probe = tavelin::SocketWatch::Start("/run/probe-later/p.sock", [&] {
            std::lock_guard lock(probeMutex);
            ++calls;
            probeChanged.notify_all();
        }, &error);
        ::mkdir("/run/probe-later", 0755);
        std::unique_lock lock(probeMutex);
        probeChanged.wait_for(lock, std::chrono::seconds(2), [&] { return calls > 0; });
        figures += "; probe: " + (probe ? "watch started, " + std::to_string(calls) + " calls after mkdir" : "no watch: " + error);
        lock.unlock();
        probe.reset();
        ::rmdir("/run/probe-later");
    }
    Check(sent && listening && *sent - *listening < std::chrono::seconds(2),
          "the program connects to a daemon started after it and sends its table", figures);
    Check(Until(5000, [&] { return GrabbedByOther(keyboardNode); }) && HeldBack(wired, keyboardNode, listener),
          "a held-back key of the program started first is held back");
    monitor.Shutdown();
    Check(StopDaemon(daemon), "the later daemon stops cleanly");
    ::rmdir(kFolder);
}

// An emulated keyboard plugged and pulled: the monitor reports the arrival and then the removal of
// its command interface under the same path.
void CheckDeviceMonitor() {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<tavelin::DeviceChangeNotice> notices;
    tavelin::UdevDeviceMonitor monitor("kernel");
    std::string error;
    const bool started = monitor.Start(
        [&](const tavelin::DeviceChangeNotice& notice) {
            std::lock_guard lock(mutex);
            notices.push_back(notice);
            changed.notify_all();
        },
        &error);
    Check(started, "the device monitor listens to kernel uevents", error);
    if (!started) return;
    auto heard = [&](tavelin::DeviceChangeKind kind, const std::string& path) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::any_of(notices.begin(), notices.end(),
                               [&](const auto& n) { return n.kind == kind && n.path == path; });
        });
    };
    auto model = MakeWired("hotplug-1");
    if (!model) return;
    Until(5000, [&] { return !model->HidrawNode().empty(); });
    const std::string node = model->HidrawNode();
    const std::string path = "hid#vid_1a2c&pid_7e80&mi_01&col07#" + node;
    Check(!node.empty() && heard(tavelin::DeviceChangeKind::Arrival, path), "the monitor hears the keyboard arrive",
          path);
    model->Destroy();
    Check(heard(tavelin::DeviceChangeKind::Removal, path), "the monitor hears the keyboard's removal under the same path",
          path);
    monitor.Stop();
    std::lock_guard lock(mutex);
    const auto arrivals = std::count_if(notices.begin(), notices.end(),
                                        [](const auto& n) { return n.kind == tavelin::DeviceChangeKind::Arrival; });
    const auto removals = static_cast<long>(notices.size()) - arrivals;
    Check(arrivals == 7 && removals == 7, "one notice per collection each way",
          std::to_string(arrivals) + " arrivals, " + std::to_string(removals) + " removals");
}

int RunChecks() {
    CheckDeviceMonitor();  // before the daemon starts, so nothing else holds the keyboard
    auto wired = MakeWired("wired-1");
    if (!wired) return 1;
    auto wiredNodes = wired->EventNodes(3, 5000);  // keyboard, consumer control, system control
    Check(wiredNodes.size() >= 3, "the emulated keyboard has its input nodes", std::to_string(wiredNodes.size()));
    if (wiredNodes.empty()) return 1;
    const std::string keyboardNode = EventNodeNamed(wired->identity().name + " Keyboard", 2000);
    const std::string consumerNode = EventNodeWithKey(wired->identity().name, KEY_VOLUMEUP, 2000);
    int systemView = OpenEvdev(keyboardNode);  // what the system would read from the keyboard

    // A key held while the daemon starts: no grab until it is released.
    wired->SendInput(KeyboardReport(0x04));
    WaitKey(systemView, KEY_A, 1, 2000);
    pid_t daemon = StartDaemon();
    auto client = ConnectDaemon();
    Check(client != nullptr, "the program connects to the daemon's socket");
    if (!client) return 1;
    Check(Roundtrip(*client, tavelin::IOCTL_FLT_RESTART_1) && Roundtrip(*client, tavelin::IOCTL_FLT_RESTART_2),
          "restart requests are left pending and complete");
    Check(!GrabbedByOther(keyboardNode), "no grab while a key is down");
    wired->SendInput(KeyboardReport(0));
    Check(WaitKey(systemView, KEY_A, 0, 2000), "the release of the held key reaches the system");
    Check(Until(5000, [&] { return GrabbedByOther(keyboardNode); }), "grabbed once no key is down");
    Check(Until(5000, [&] { return GrabbedByOther(consumerNode); }), "every interface producing keys is grabbed");
    Drain(systemView);  // what the system saw before the grab
    CheckAxesPassedThrough();

    // Only the served user gets in.
    pid_t stranger = ::fork();
    if (stranger == 0) {
        if (::setgid(1000) != 0 || ::setuid(1000) != 0) _exit(2);
        tavelin::VhidfltTransport transport(kSocket);
        std::string error;
        auto device = transport.Open(std::string(tavelin::kFilterDevicePath), 0xC0000000, &error);
        std::shared_ptr<tavelin::DriverRequest> request;
        const bool served = device && device->Issue(tavelin::IOCTL_FLT_RESTART_1, {}, 0, request) ==
                                          tavelin::IssueStatus::Pending;
        _exit(served ? 1 : 0);
    }
    int strangerStatus = 0;
    ::waitpid(stranger, &strangerStatus, 0);
    Check(WIFEXITED(strangerStatus) && WEXITSTATUS(strangerStatus) == 0, "another user is not served");
    struct stat socketInfo{};
    // The stranger reached the daemon (the socket is open to all) and was refused by its credentials.
    Check(::stat(kSocket, &socketInfo) == 0 && (socketInfo.st_mode & 0777) == 0666,
          "the socket lets anyone connect, so the peer's credentials decide");

    auto receiver = MakeReceiver();
    if (receiver) CheckHidPort(*wired, *receiver);
    CheckKeyboardLink(*wired);
    CheckPermissionDenied(*wired);
    CheckOddDescriptor();

    // Key events reach the program's side.
    auto record = ReadEvent(*client, [&] { wired->SendInput(KeyboardReport(0x05)); });
    Check(record == std::vector<uint8_t>{0x05, 0x00, 0x07, 0x01}, "a key press reaches the listener", Hex(record));
    record = ReadEvent(*client, [&] { wired->SendInput(KeyboardReport(0)); });
    Check(record == std::vector<uint8_t>{0x05, 0x00, 0x07, 0x00}, "its release reaches the listener", Hex(record));

    // The program's own channel holds the table while it runs; this client lets go meanwhile.
    client.reset();
    CheckProgramListener(*wired);
    client = ConnectDaemon();
    if (!client) return 1;

    // Held-back keys: reported, never passed on.
    const std::string passKeyboard = PassThroughOf(keyboardNode);
    int passView = OpenEvdev(passKeyboard);
    Check(passView >= 0, "the pass-through device exists", passKeyboard);
    tavelin::HeldKey held[] = {{0x07, 0x04}};
    Check(Roundtrip(*client, tavelin::IOCTL_FLT_SET_KEYS, tavelin::EncodeKeyTable(held)), "the key table is taken");
    std::vector<std::vector<uint8_t>> records;
    for (auto report : {KeyboardReport(0x04), KeyboardReport(0), KeyboardReport(0x05), KeyboardReport(0)})
        records.push_back(ReadEvent(*client, [&] { wired->SendInput(report); }));
    Check(records == std::vector<std::vector<uint8_t>>{{0x04, 0, 0x07, 1}, {0x04, 0, 0x07, 0}, {0x05, 0, 0x07, 1},
                                                       {0x05, 0, 0x07, 0}},
          "held and passed keys are all reported, in order");
    std::vector<input_event> seen;
    const bool passed = WaitKey(passView, KEY_B, 0, 3000, &seen);
    const bool heldSeen = std::any_of(seen.begin(), seen.end(), [](const input_event& e) { return e.code == KEY_A; });
    Check(passed, "a key not in the table reaches the pass-through device");
    Check(!heldSeen, "a held-back key never reaches the pass-through device");
    Check(NothingToRead(systemView), "the grabbed node shows the system nothing");

    // A release goes where its press went, even when the table changed in between.
    tavelin::HeldKey holdB[] = {{0x07, 0x05}};
    ReadEvent(*client, [&] { wired->SendInput(KeyboardReport(0x05)); });  // B passed on
    Roundtrip(*client, tavelin::IOCTL_FLT_SET_KEYS, tavelin::EncodeKeyTable(holdB));
    ReadEvent(*client, [&] { wired->SendInput(KeyboardReport(0)); });
    Check(WaitKey(passView, KEY_B, 1, 3000) && WaitKey(passView, KEY_B, 0, 3000),
          "a passed key's release is passed on after it joined the table");
    ReadEvent(*client, [&] { wired->SendInput(KeyboardReport(0x05)); });  // B held back now
    Roundtrip(*client, tavelin::IOCTL_FLT_SET_KEYS, std::vector<uint8_t>(256, 0));
    ReadEvent(*client, [&] { wired->SendInput(KeyboardReport(0)); });
    ReadEvent(*client, [&] { wired->SendInput(KeyboardReport(0x06)); });  // C, a marker
    ReadEvent(*client, [&] { wired->SendInput(KeyboardReport(0)); });
    seen.clear();
    WaitKey(passView, KEY_C, 0, 3000, &seen);
    Check(!seen.empty() && std::none_of(seen.begin(), seen.end(), [](const input_event& e) { return e.code == KEY_B; }),
          "a held key's release stays held after it left the table");

    // The system sets the LEDs through the pass-through device; they reach the keyboard.
    int passWrite = passKeyboard.empty() ? -1 : ::open(passKeyboard.c_str(), O_WRONLY | O_CLOEXEC);
    input_event leds[3] = {};
    leds[0].type = EV_LED;
    leds[0].code = LED_NUML;
    leds[0].value = 1;
    leds[1].type = EV_LED;
    leds[1].code = LED_CAPSL;
    leds[1].value = 1;
    leds[2].type = EV_SYN;
    leds[2].code = SYN_REPORT;
    Check(passWrite >= 0 && ::write(passWrite, leds, sizeof leds) == static_cast<ssize_t>(sizeof leds) &&
              wired->WaitLedReport({0x01, 0x03}, 5000),
          "LEDs set on the pass-through device reach the keyboard");
    if (passWrite >= 0) ::close(passWrite);

    int consumerPass = OpenEvdev(EventNodeWithKey("vhidflt " + wired->identity().name, KEY_VOLUMEUP, 5000));
    record = ReadEvent(*client, [&] { wired->SendInput(ConsumerReport(0x00E9)); });
    Check(record == std::vector<uint8_t>{0xE9, 0x00, 0x0C, 0x01}, "a consumer key is reported with its usage", Hex(record));
    Check(WaitKey(consumerPass, KEY_VOLUMEUP, 1, 3000), "the consumer key is passed on");
    ReadEvent(*client, [&] { wired->SendInput(ConsumerReport(0)); });

    // A keyboard that appears later is captured too.
    auto late = MakeWired("wired-2");
    if (late) {
        const std::string lateNode = EventNodeNamed(late->identity().name + " Keyboard", 5000);
        Check(Until(5000, [&] { return GrabbedByOther(lateNode); }), "a keyboard plugged in later is grabbed");
        record = ReadEvent(*client, [&] { late->SendInput(KeyboardReport(0x06)); });
        Check(record == std::vector<uint8_t>{0x06, 0x00, 0x07, 0x01}, "its keys reach the listener", Hex(record));
        ReadEvent(*client, [&] { late->SendInput(KeyboardReport(0)); });
        const std::string latePass = PassThroughOf(lateNode);
        late.reset();
        Check(Until(5000, [&] { return !std::filesystem::exists(latePass); }),
              "unplugging it removes its pass-through device");
    }

    // The virtual HID device: carriers become key events.
    const std::string virtualNode = FindHidrawByHidId(":0000DEED:0000FEED");
    Check(!virtualNode.empty(), "the virtual HID device exists", virtualNode);
    const std::string virtualKeyboard = EventNodeWithKey("vhidflt virtual input", KEY_A, 5000);
    const std::string virtualConsumer = EventNodeWithKey("vhidflt virtual input", KEY_VOLUMEUP, 5000);
    const std::string virtualSystem = EventNodeWithKey("vhidflt virtual input", KEY_POWER, 5000);
    int vk = OpenEvdev(virtualKeyboard);
    // Usages sharing a node with another report are read from that node once.
    int vc = virtualConsumer == virtualKeyboard ? vk : OpenEvdev(virtualConsumer);
    int vs = virtualSystem == virtualKeyboard ? vk : virtualSystem == virtualConsumer ? vc : OpenEvdev(virtualSystem);
    int carrierFd = virtualNode.empty() ? -1 : ::open(virtualNode.c_str(), O_RDWR | O_CLOEXEC);
    Check(vk >= 0 && vc >= 0 && vs >= 0 && carrierFd >= 0, "the virtual device's nodes open");
    if (carrierFd >= 0 && vk >= 0 && vc >= 0 && vs >= 0) {
        Check(WriteAll(carrierFd, KeyboardCarrier(0x04, true)) && WaitKey(vk, KEY_A, 1, 3000),
              "an injected key press appears as KEY_A on the virtual keyboard");
        Check(WriteAll(carrierFd, KeyboardCarrier(0x04, false)) && WaitKey(vk, KEY_A, 0, 3000),
              "its release appears too");
        Check(WriteAll(carrierFd, Carrier(4, {0xE9, 0x00})) && WaitKey(vc, KEY_VOLUMEUP, 1, 3000) &&
                  WriteAll(carrierFd, Carrier(4, {0, 0})) && WaitKey(vc, KEY_VOLUMEUP, 0, 3000),
              "an injected consumer usage appears as KEY_VOLUMEUP");
        Check(WriteAll(carrierFd, Carrier(3, {0x81, 0x00})) && WaitKey(vs, KEY_POWER, 1, 3000) &&
                  WriteAll(carrierFd, Carrier(3, {0, 0})) && WaitKey(vs, KEY_POWER, 0, 3000),
              "an injected system-control usage appears as KEY_POWER");
        ::close(carrierFd);
        CheckVirtualThroughPort(vk);

        // A key the daemon replaces itself: its replacement comes from the virtual keyboard in the
        // daemon's wake-up, and the kernel repeats it there while the key is held, as it does an
        // injected key. Recording is off: a recording program takes keys as they are typed.
        const tavelin::KeyMapEntry direct[] = {{0x07, 0x04, 0x05}};
        Check(Roundtrip(*client, tavelin::IOCTL_FLT_SET_RECORD, {0, 0, 0, 0}) &&
                  Roundtrip(*client, tavelin::IOCTL_FLT_SET_KEYMAP, tavelin::EncodeKeyMap(direct)),
              "the key map is taken");
        Drain(vk);
        if (passView >= 0) Drain(passView);
        const auto press = ReadEvent(*client, [&] { wired->SendInput(KeyboardReport(0x04)); });
        Check(press == std::vector<uint8_t>{0x04, 0x00, 0x07, 0x03}, "a replaced key is reported as replaced", Hex(press));
        Check(WaitKey(vk, KEY_B, 1, 3000), "its replacement goes down on the virtual keyboard");
        Check(WaitKey(vk, KEY_B, 2, 5000), "the replacement repeats while the key is held");
        const auto release = ReadEvent(*client, [&] { wired->SendInput(KeyboardReport(0)); });
        Check(release == std::vector<uint8_t>{0x04, 0x00, 0x07, 0x02} && WaitKey(vk, KEY_B, 0, 3000),
              "the key's release releases its replacement", Hex(release));
        Check(!AnyKeyDown(vk), "nothing is left down on the virtual keyboard");
        Check(NothingToRead(passView), "the replaced key never reaches the pass-through device");
    }

    if (failures) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/sys/class/input", ec))
            if (entry.path().filename().string().rfind("event", 0) == 0)
                std::printf("# %s: %s\n", entry.path().filename().c_str(), InputName(entry.path().filename().string()).c_str());
    }

    // A client that leaves with an injected key down leaves nothing down.
    client.reset();
    pid_t child = ::fork();
    if (child == 0) {
        auto own = ConnectDaemon();
        int fd = ::open(virtualNode.c_str(), O_RDWR | O_CLOEXEC);
        const bool ok = own && fd >= 0 && Roundtrip(*own, tavelin::IOCTL_FLT_RESTART_1) &&
                        WriteAll(fd, KeyboardCarrier(0x07, true));
        _exit(ok ? 0 : 1);  // no release, no goodbye
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    Check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "a client presses a key and disconnects");
    Check(WaitKey(vk, KEY_D, 1, 3000), "the key it pressed went down");
    std::vector<input_event> after;
    const bool releasedD = WaitKey(vk, KEY_D, 0, 3000, &after);
    std::string trail;
    for (const auto& e : after) trail += std::to_string(e.code) + "=" + std::to_string(e.value) + " ";
    Check(releasedD && !AnyKeyDown(vk), "a client that disconnects with a key down leaves nothing down", trail);

    // Stopping the daemon releases what it passed on and gives the keyboard back.
    wired->SendInput(KeyboardReport(0x05));
    Check(WaitKey(passView, KEY_B, 1, 3000), "a key held through the daemon is down on the pass-through device");
    // The pass-through device goes away right after the release, so it is read while the daemon stops.
    bool releasedAtStop = false;
    std::thread watcher([&] { releasedAtStop = WaitKey(passView, KEY_B, 0, 5000); });
    Check(StopDaemon(daemon), "the daemon stops cleanly on SIGTERM");
    watcher.join();
    Check(releasedAtStop, "stopping the daemon releases the key it passed on");
    Check(!GrabbedByOther(keyboardNode), "stopping the daemon ends the grab");
    wired->SendInput(KeyboardReport(0));
    Check(WaitKey(systemView, KEY_B, 0, 3000), "the keyboard reaches the system directly again");
    daemon = StartDaemon();
    Check(Until(5000, [&] { return GrabbedByOther(keyboardNode); }), "the daemon started again grabs the keyboard");
    CheckTableKeptAlive(*wired, keyboardNode, daemon);
    Check(StopDaemon(daemon), "the daemon stops cleanly again");
    CheckProgramBeforeDaemon(*wired, keyboardNode);
    return failures == 0 ? 0 : 1;
}

struct Figures {
    double median, p99;
};

Figures Summarise(std::vector<double> us) {
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)]};
}

// --- the user at the keyboard ------------------------------------------------------------------
// logind does not run in the VM (it needs systemd as init and D-Bus). The daemon still goes
// through libsystemd's sd-login, which reads the records logind keeps under /run/systemd and
// watches them with inotify; these checks write those records the way logind does (a new file
// renamed over the old one), so only logind itself is stood in for.

void WriteRecord(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".new";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    [[maybe_unused]] ssize_t n = ::write(fd, text.data(), text.size());
    ::close(fd);
    ::rename(temporary.c_str(), path.c_str());
}

void LogindSession(const std::string& id, uid_t uid, const std::string& sessionClass) {
    WriteRecord("/run/systemd/sessions/" + id,
                "UID=" + std::to_string(uid) + "\nSEAT=seat0\nCLASS=" + sessionClass + "\nSTATE=active\nACTIVE=1\n");
}

void LogindActive(const std::string& id, uid_t uid) {
    WriteRecord("/run/systemd/seats/seat0",
                id.empty() ? std::string("IS_SEAT0=1\nCAN_MULTI_SESSION=1\n")
                           : "IS_SEAT0=1\nCAN_MULTI_SESSION=1\nACTIVE=" + id + "\nACTIVE_UID=" + std::to_string(uid) + "\n");
}

bool DaemonLogged(const std::string& text, int ms = 5000) {
    return Until(ms, [&] {
        std::FILE* f = std::fopen(kDaemonLog, "r");
        if (!f) return false;
        char line[512];
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f)) found = std::strstr(line, text.c_str()) != nullptr;
        std::fclose(f);
        return found;
    });
}

// In a child running as `uid`: whether the daemon serves it (a restart request is left pending
// and completes), and whether a key typed then reaches it (the test types once the child's read
// is pending).
bool ServedAs(uid_t uid, UhidModel* typeOn = nullptr) {
    int ready[2];
    if (::pipe(ready) != 0) return false;
    pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        if (uid != 0 && ::setuid(uid) != 0) _exit(3);
        tavelin::VhidfltTransport transport(kSocket);
        auto device = transport.Open(std::string(tavelin::kFilterDevicePath), 0xC0000000);
        if (!device || !Roundtrip(*device, tavelin::IOCTL_FLT_RESTART_1)) _exit(1);
        // Its table holds back the key typed below, so it is reported to it.
        const tavelin::HeldKey held[] = {{0x07, 0x06}};
        if (typeOn && !Roundtrip(*device, tavelin::IOCTL_FLT_SET_KEYS, tavelin::EncodeKeyTable(held))) _exit(2);
        if (typeOn) {
            auto request = IssueRead(*device);
            if (!request || ::write(ready[1], "p", 1) != 1) _exit(2);
            if (request->Done().Wait(5000) != tavelin::kWaitObject0 || !request->Succeeded()) _exit(2);
            auto event = request->Output();
            if (event.size() != 4 || event[0] != 0x06) _exit(2);
        }
        _exit(0);
    }
    ::close(ready[1]);
    char mark = 0;
    if (typeOn && ::read(ready[0], &mark, 1) == 1) {
        typeOn->SendInput(KeyboardReport(0x06));
        typeOn->SendInput(KeyboardReport(0));
    }
    ::close(ready[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The daemon runs with what its unit leaves it: CAP_CHOWN alone, and no new privileges.
bool ConfinedAsTheUnitSays(pid_t daemon) {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(daemon) + "/status").c_str(), "r");
    if (!f) return false;
    char line[256];
    bool caps = false, noNew = false;
    while (std::fgets(line, sizeof line, f)) {
        caps |= std::strcmp(line, "CapEff:\t0000000000000001\n") == 0;
        noNew |= std::strcmp(line, "NoNewPrivs:\t1\n") == 0;
    }
    std::fclose(f);
    return caps && noNew;
}

int RunSessionChecks() {
    ::mkdir("/run/systemd", 0755);
    ::mkdir("/run/systemd/seats", 0755);
    ::mkdir("/run/systemd/sessions", 0755);
    LogindSession("c1", 0, "user");
    LogindSession("c2", 1000, "user");
    LogindSession("c3", 0, "greeter");
    LogindActive("c1", 0);
    auto wired = MakeWired("session");
    if (!wired) return 1;
    const std::string keyboardNode = EventNodeNamed(wired->identity().name + " Keyboard", 5000);
    pid_t daemon = StartDaemon(/*logind=*/true);
    auto client = ConnectDaemon();
    Check(client && DaemonLogged("serving the active user session on seat0 (logind)"),
          "without --user the daemon asks logind who is at the keyboard");
    if (!client) return 1;
    Until(5000, [&] { return GrabbedByOther(keyboardNode); });
    Check(ConfinedAsTheUnitSays(daemon), "the daemon runs with the unit's one capability and no new privileges");

    // Session c1 (root) is active: its client holds key B back and injects A in its place.
    tavelin::HeldKey held[] = {{0x07, 0x05}};
    Check(Roundtrip(*client, tavelin::IOCTL_FLT_SET_KEYS, tavelin::EncodeKeyTable(held)), "the active session's client is served");
    auto pressB = ReadEvent(*client, [&] { wired->SendInput(KeyboardReport(0x05)); });
    Check(pressB.size() == 4 && pressB[0] == 0x05 && pressB[3] == 1, "its held-back key reaches it", Hex(pressB));
    int vk = OpenEvdev(EventNodeWithKey("vhidflt virtual input", KEY_A, 5000));
    const std::string virtualNode = FindHidrawByHidId(":0000DEED:0000FEED");
    int carrier = ::open(virtualNode.c_str(), O_RDWR | O_CLOEXEC);
    Check(vk >= 0 && carrier >= 0 && WriteAll(carrier, KeyboardCarrier(0x04, true)) && WaitKey(vk, KEY_A, 1, 3000),
          "the key it injects in its place is down");
    auto pending = IssueRead(*client);

    // Another user's session becomes the active one while B is held down and A injected.
    LogindActive("c2", 1000);
    std::vector<input_event> seen;
    const bool releasedOrGone = WaitKey(vk, KEY_A, 0, 5000, &seen) || errno == ENODEV;
    Check(releasedOrGone && DaemonLogged("virtual device: everything released"),
          "the switch releases the injected key (the device that held it is made anew)");
    Check(pending && pending->Done().Wait(5000) == tavelin::kWaitObject0 && !pending->Succeeded(),
          "the old session's client is let go: its pending read ends without an event");
    wired->SendInput(KeyboardReport(0));
    Check(!ServedAs(0), "the old session's user is refused while another session is active");
    Check(ServedAs(1000, wired.get()), "the new session's user is served, and its keys reach it");
    Check(Until(5000, [] {
              struct stat node{};
              const std::string path = FindHidrawByHidId(":0000DEED:0000FEED");
              return !path.empty() && ::stat(path.c_str(), &node) == 0 && node.st_uid == 1000 &&
                     (node.st_mode & 0777) == 0600;
          }),
          "the new virtual device's node is handed to the new session's user alone");
    Check(DaemonLogged("the served session changed"), "the daemon says why it let the client go");
    int staleWrite = carrier >= 0 ? static_cast<int>(::write(carrier, KeyboardCarrier(0x04, true).data(), 64)) : -1;
    Check(staleWrite < 0, "the node the old session kept open injects nothing any more");
    if (vk >= 0) ::close(vk);
    if (carrier >= 0) ::close(carrier);

    // The greeter comes up: nobody is served, and there is no virtual device to inject through.
    LogindActive("c3", 0);
    Check(DaemonLogged("serving nobody"), "a greeter session is served as nobody");
    Check(!ServedAs(0) && !ServedAs(1000), "nobody is served while the greeter is active");
    Check(Until(5000, [] { return FindHidrawByHidId(":0000DEED:0000FEED").empty(); }),
          "the virtual device is gone while nobody is served");

    // c1 is active again: its user connects anew and is served, injection is back.
    LogindActive("c1", 0);
    Check(ServedAs(0, wired.get()), "the first user is served again when its session is active again");
    Check(!EventNodeWithKey("vhidflt virtual input", KEY_A, 5000).empty(), "the virtual device is back");
    client.reset();
    Check(StopDaemon(daemon), "the daemon stops cleanly");
    return failures == 0 ? 0 : 1;
}

// --- seats ------------------------------------------------------------------------------------------

// A property udev recorded for a device node ("" when it has none).
std::string UdevProperty(const std::string& node, const std::string& key) {
    std::FILE* pipe = ::popen(("udevadm info --query=property --name=" + node + " 2>/dev/null").c_str(), "r");
    if (!pipe) return {};
    char line[512];
    std::string value;
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        if (text.rfind(key + "=", 0) == 0) value = text.substr(key.size() + 1, text.find_last_not_of("\n") - key.size());
    }
    ::pclose(pipe);
    return value;
}

pid_t StartDaemonWith(const std::vector<std::string>& args) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int log = ::open(kDaemonLog, O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(log, 2);
        std::vector<char*> argv{const_cast<char*>("vhidflt"), const_cast<char*>("--foreground")};
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv("/bin/vhidflt-service", argv.data());
        _exit(127);
    }
    return pid;
}

// The nodes (hidraw and evdev) of the daemons' virtual HID devices whose phys names `seat`: the
// HID devices on the virtual bus with the virtual device's ids, as the kernel lists them.
std::vector<std::string> VirtualNodesAt(const std::string& seat) {
    std::vector<std::string> nodes;
    std::error_code ec;
    for (const auto& hid : fs::directory_iterator("/sys/bus/hid/devices", ec)) {
        if (hid.path().filename().string().rfind("0006:DEED:FEED.", 0) != 0) continue;
        std::ifstream uevent(hid.path() / "uevent");
        bool atSeat = false;
        for (std::string line; std::getline(uevent, line);) atSeat |= line == "HID_PHYS=" + seat;
        if (!atSeat) continue;
        std::error_code rawError, inputError;
        for (const auto& raw : fs::directory_iterator(hid.path() / "hidraw", rawError))
            nodes.push_back("/dev/" + raw.path().filename().string());
        for (const auto& input : fs::directory_iterator(hid.path() / "input", inputError)) {
            std::error_code eventError;
            for (const auto& event : fs::directory_iterator(input.path(), eventError)) {
                const std::string name = event.path().filename().string();
                if (name.rfind("event", 0) == 0) nodes.push_back("/dev/input/" + name);
            }
        }
    }
    return nodes;
}

// Each node of the virtual device at `seat` carries that seat for udev (ID_SEAT: logind's uaccess
// and the seat's compositor go by it); both a hidraw node and an evdev node are there.
void CheckVirtualDeviceSeat(const std::string& seat) {
    Until(5000, [&] {
        const auto nodes = VirtualNodesAt(seat);
        return std::any_of(nodes.begin(), nodes.end(), [](const std::string& n) { return n.rfind("/dev/hidraw", 0) == 0; }) &&
               std::any_of(nodes.begin(), nodes.end(), [](const std::string& n) { return n.rfind("/dev/input/", 0) == 0; });
    });
    [[maybe_unused]] int settled = std::system("udevadm settle --timeout=10");
    bool hidraw = false, evdev = false, all = true;
    std::string seen;
    for (const std::string& node : VirtualNodesAt(seat)) {
        const std::string given = UdevProperty(node, "ID_SEAT");
        seen += node + "=" + (given.empty() ? "(none)" : given) + " ";
        all &= given == seat;
        hidraw |= node.rfind("/dev/hidraw", 0) == 0;
        evdev |= node.rfind("/dev/input/", 0) == 0;
    }
    Check(hidraw && evdev && all, "the " + seat + " daemon's virtual device sits at " + seat + ": its hidraw and input nodes", seen);
}

// Run by udev_rule_check.sh while udevd runs: a keyboard that udev puts at seat1 is left alone by
// the seat0 daemon and captured by a daemon for seat1, whose own devices udev puts at seat1 too.
int RunSeatChecks() {
    ::mkdir("/run/systemd", 0755);
    ::mkdir("/run/systemd/seats", 0755);
    ::mkdir("/run/systemd/sessions", 0755);
    LogindSession("c1", 0, "user");
    WriteRecord("/run/systemd/seats/seat0", "IS_SEAT0=1\nACTIVE=c1\nACTIVE_UID=0\n");
    WriteRecord("/run/systemd/seats/seat1", "ACTIVE=c1\nACTIVE_UID=0\n");
    // What `loginctl attach seat1 <device>` writes: a rule that gives the device that seat.
    WriteRecord("/etc/udev/rules.d/72-seat-check.rules", "SUBSYSTEM==\"input\", ATTRS{uniq}==\"seat1kbd\", ENV{ID_SEAT}=\"seat1\"\n");
    Check(std::system("udevadm control --reload") == 0, "udev takes the seat rule");
    pid_t seat0 = StartDaemonWith({"--socket", "/run/seat0.sock"});
    pid_t seat1 = StartDaemonWith({"--seat", "seat1", "--socket", "/run/seat1.sock"});
    auto other = MakeWired("seat1kbd");
    auto local = MakeWired("seat0kbd");
    if (!other || !local) return 1;
    const std::string otherNode = EventNodeNamed(other->identity().name + " Keyboard", 5000);
    const std::string localNode = EventNodeNamed(local->identity().name + " Keyboard", 5000);
    [[maybe_unused]] int settled = std::system("udevadm settle --timeout=10");
    Check(UdevProperty(otherNode, "ID_SEAT") == "seat1", "udev puts the second keyboard at seat1", otherNode);
    Check(Until(5000, [&] { return GrabbedByOther(otherNode) && GrabbedByOther(localNode); }),
          "each keyboard is captured");
    auto client0 = ConnectDaemon("/run/seat0.sock");
    auto client1 = ConnectDaemon("/run/seat1.sock");
    Check(client0 && client1, "each seat's daemon serves its own socket");
    if (!client0 || !client1) return 1;
    auto first0 = ReadEvent(*client0, [&] {
        other->SendInput(KeyboardReport(0x05));
        other->SendInput(KeyboardReport(0));
        local->SendInput(KeyboardReport(0x06));
    });
    Check(first0 == std::vector<uint8_t>{0x06, 0x00, 0x07, 0x01},
          "the seat0 daemon hears only seat0's keyboard: seat1's keys are left alone", Hex(first0));
    ReadEvent(*client0, [&] { local->SendInput(KeyboardReport(0)); });
    auto first1 = ReadEvent(*client1, [&] {
        local->SendInput(KeyboardReport(0x06));
        local->SendInput(KeyboardReport(0));
        other->SendInput(KeyboardReport(0x05));
    });
    Check(first1 == std::vector<uint8_t>{0x05, 0x00, 0x07, 0x01}, "the seat1 daemon hears seat1's keyboard", Hex(first1));
    other->SendInput(KeyboardReport(0));
    const std::string otherPass = PassThroughOf(otherNode), localPass = PassThroughOf(localNode);
    settled = std::system("udevadm settle --timeout=10");
    Check(!otherPass.empty() && UdevProperty(otherPass, "ID_SEAT") == "seat1",
          "what the seat1 daemon passes on sits at seat1", otherPass);
    Check(!localPass.empty() && UdevProperty(localPass, "ID_SEAT") == "seat0",
          "what the seat0 daemon passes on sits at seat0", localPass);
    CheckVirtualDeviceSeat("seat1");
    CheckVirtualDeviceSeat("seat0");
    client0.reset();
    client1.reset();
    Check(StopDaemon(seat0) && StopDaemon(seat1), "both daemons stop cleanly");
    ::unlink("/etc/udev/rules.d/72-seat-check.rules");
    return failures == 0 ? 0 : 1;
}

// --- hostile clients ------------------------------------------------------------------------------

int RawConnect() {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, kSocket, sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::vector<uint8_t> RawRequest(uint32_t id, uint32_t code, std::vector<uint8_t> input = {}, uint32_t output = 0) {
    return tavelin::vhidflt::EncodeRequest({tavelin::vhidflt::RequestKind::Issue, id, code, output, std::move(input)});
}

// Forks a hostile client that runs `body` again and again until it is killed.
pid_t Hostile(const std::function<void()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGPIPE, SIG_IGN);
        for (;;) body();
    }
    return pid;
}

double CpuSeconds(pid_t pid) {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f) return 0;
    char text[1024] = {};
    [[maybe_unused]] size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    // Fields after the command name (which ends with the last ')'): utime is the 12th, stime the 13th.
    const char* rest = std::strrchr(text, ')');
    unsigned long utime = 0, stime = 0;
    if (rest) std::sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime);
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

int RunHostileChecks(int events) {
    auto wired = MakeWired("hostile");
    if (!wired) return 1;
    const std::string keyboardNode = EventNodeNamed(wired->identity().name + " Keyboard", 5000);
    pid_t daemon = StartDaemon();
    auto client = ConnectDaemon();
    if (!client) return 1;
    Until(5000, [&] { return GrabbedByOther(keyboardNode); });

    // The well-behaved client reads key events typed on the keyboard: latencies in ms, empty when
    // one did not arrive in order.
    auto typeAndRead = [&](int count) {
        std::vector<double> latency;
        for (int i = 0; i < count; ++i) {
            const bool press = i % 2 == 0;
            auto request = IssueRead(*client);
            const auto typed = Clock::now();
            wired->SendInput(KeyboardReport(press ? 0x04 : 0));
            if (!request || request->Done().Wait(10000) != tavelin::kWaitObject0 || !request->Succeeded()) return latency;
            auto record = request->Output();
            if (record.size() != 4 || record[0] != 0x04 || record[3] != (press ? 1 : 0)) return latency;
            latency.push_back(std::chrono::duration<double, std::milli>(Clock::now() - typed).count());
        }
        return latency;
    };
    const auto quiet = typeAndRead(40);

    std::vector<pid_t> hostile;
    // A writer that never stops (and reads what it is sent, so no bound stops it).
    hostile.push_back(Hostile([] {
        int fd = RawConnect();
        if (fd < 0) return;
        std::vector<uint8_t> burst;
        for (uint32_t id = 1; id <= 64; ++id) {
            auto one = RawRequest(id, tavelin::IOCTL_FLT_SET_WORD, {0, 0, 0, 0});
            burst.insert(burst.end(), one.begin(), one.end());
        }
        uint8_t sink[65536];
        while (::send(fd, burst.data(), burst.size(), MSG_NOSIGNAL) > 0)
            while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
            }
        ::close(fd);
    }));
    // A client that writes and never reads its replies. Each time the daemon ends its connection
    // (its send fails) it says so on a pipe: the daemon's log may leave that line out among the
    // other hostile clients' lines.
    int ended[2];
    ::pipe2(ended, O_CLOEXEC | O_NONBLOCK);
    hostile.push_back(Hostile([ended] {
        int fd = RawConnect();
        if (fd < 0) return;
        auto one = RawRequest(1, tavelin::IOCTL_FLT_SET_WORD, {0, 0, 0, 0});
        while (::send(fd, one.data(), one.size(), MSG_NOSIGNAL) > 0) {
        }
        [[maybe_unused]] ssize_t said = ::write(ended[1], "x", 1);
        ::close(fd);
    }));
    // A client that floods event reads.
    hostile.push_back(Hostile([] {
        int fd = RawConnect();
        if (fd < 0) return;
        for (uint32_t id = 1; id < 100000; ++id) {
            auto one = RawRequest(id, tavelin::IOCTL_FLT_READ_EVENT, {}, 4);
            if (::send(fd, one.data(), one.size(), MSG_NOSIGNAL) <= 0) break;
        }
        ::close(fd);
    }));
    // Thousands of connections, a few hundred open at a time.
    hostile.push_back(Hostile([] {
        std::vector<int> open;
        for (int i = 0; i < 2000; ++i) {
            int fd = RawConnect();
            if (fd >= 0) open.push_back(fd);
            if (open.size() >= 300) {
                for (int o : open) ::close(o);
                open.clear();
            }
        }
        for (int o : open) ::close(o);
    }));

    // Meanwhile the well-behaved client goes on reading key events.
    const double cpuBefore = CpuSeconds(daemon);
    const auto start = Clock::now();
    const auto latency = typeAndRead(events);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = CpuSeconds(daemon) - cpuBefore;
    // The never-reading client fills its socket and the daemon's bound for it: given time, it is
    // disconnected (the wait only guards against a daemon that never does).
    pollfd endedOnce{ended[0], POLLIN, 0};
    const bool neverReaderEnded = ::poll(&endedOnce, 1, 20000) == 1;
    for (pid_t pid : hostile) ::kill(pid, SIGKILL);
    for (pid_t pid : hostile) ::waitpid(pid, nullptr, 0);

    Check(latency.size() == static_cast<size_t>(events),
          "under hostile clients every key event reaches the well-behaved client, in order",
          std::to_string(latency.size()) + " of " + std::to_string(events));
    Check(neverReaderEnded, "the client that never reads is disconnected");
    ::close(ended[0]);
    ::close(ended[1]);
    Check(DaemonLogged("only the connection that sent the key table reads key events"),
          "the client that floods event reads without the table is refused them");
    Check(DaemonLogged("clients are connected"), "connections beyond the bound are closed as they arrive");
    Check(Roundtrip(*client, tavelin::IOCTL_FLT_RESTART_1), "the well-behaved client is still served afterwards");
    if (!latency.empty() && !quiet.empty()) {
        auto calm = Summarise(quiet), figures = Summarise(latency);
        std::printf("figure key event -> well-behaved client, alone: median %.1f ms, p99 %.1f ms (%zu events)\n",
                    calm.median, calm.p99, quiet.size());
        std::printf("figure ... beside four hostile clients: median %.1f ms, p99 %.1f ms (%zu events); "
                    "daemon CPU %.2f s in %.2f s (%.0f %%)\n",
                    figures.median, figures.p99, latency.size(), cpu, seconds, 100.0 * cpu / seconds);
    }
    client.reset();
    Check(StopDaemon(daemon), "the daemon stops cleanly after the hostile clients");
    return failures == 0 ? 0 : 1;
}

// --- latency ---------------------------------------------------------------------------------

// The state letter of a task from its stat line ('R' running or runnable, 'S' asleep, ...).
char TaskState(const std::string& statPath) {
    std::FILE* f = std::fopen(statPath.c_str(), "r");
    if (!f) return '?';
    char text[1024] = {};
    [[maybe_unused]] size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    const char* rest = std::strrchr(text, ')');
    return rest && rest[1] == ' ' ? rest[2] : '?';
}

// Waits until every other task of this process and every task of `pids` is asleep, so that no
// work left over from one sample runs into the next one.
void Settle(const std::vector<pid_t>& pids) {
    const std::string self = std::to_string(::gettid());
    for (int spins = 0; spins < 1000; ++spins) {
        bool busy = false;
        auto scan = [&](const std::string& pid, bool skipSelf) {
            std::error_code ec;
            for (const auto& task : fs::directory_iterator("/proc/" + pid + "/task", ec)) {
                if (skipSelf && task.path().filename() == self) continue;
                const char state = TaskState((task.path() / "stat").string());
                if (state == 'R' || state == 'D') busy = true;
            }
        };
        scan("self", true);
        for (pid_t pid : pids) scan(std::to_string(pid), false);
        if (!busy) return;
        ::sched_yield();
        ::usleep(100);  // one CPU: give the busy task the processor
    }
}

// An evdev node of a uinput device (under /devices/virtual/input, where uhid devices are not) named `name`.
std::string VirtualEventNodeNamed(const std::string& name, int ms) {
    std::string found;
    Until(ms, [&] {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator("/sys/class/input", ec)) {
            const std::string node = entry.path().filename().string();
            if (node.rfind("event", 0) != 0 || InputName("/dev/input/" + node) != name) continue;
            if (fs::canonical(entry.path(), ec).string().rfind("/sys/devices/virtual/input/", 0) != 0) continue;
            if (!fs::exists("/dev/input/" + node)) continue;
            found = "/dev/input/" + node;
            return true;
        }
        return false;
    });
    return found;
}

// interception-tools' grab-and-reinject pipeline on `node`: `interception -g node | uinput -d node`,
// both processes started here with a pipe between them. Their pids, or none when it is missing.
std::vector<pid_t> StartInterception(const std::string& node) {
    if (::access("/bin/interception", X_OK) != 0 || ::access("/bin/uinput", X_OK) != 0) return {};
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    auto spawn = [&](int target, int from, const char* program, const char* grabFlag) {
        pid_t pid = ::fork();
        if (pid == 0) {
            int log = ::open("/tmp/interception.log", O_WRONLY | O_CREAT | O_APPEND, 0600);
            ::dup2(log, 2);
            ::dup2(from, target);
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            if (grabFlag)
                ::execl(program, program, grabFlag, node.c_str(), nullptr);
            else
                ::execl(program, program, "-d", node.c_str(), nullptr);
            _exit(127);
        }
        return pid;
    };
    std::vector<pid_t> pids{spawn(1, pipeFds[1], "/bin/interception", "-g"), spawn(0, pipeFds[0], "/bin/uinput", nullptr)};
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return pids;
}

struct PassPath {
    const char* name;
    UhidModel* model;
    int fd;  // the node the event is read from
    std::vector<double> us;
};

// Runs the calling thread at real-time priority while it lives, so that it reads an event as soon
// as the event is on the node: what is measured is when each path puts it there, not how the
// scheduler shares the one CPU between the reader and whatever else woke up.
class ReaderPriority {
public:
    ReaderPriority() {
        ::pthread_getschedparam(::pthread_self(), &policy_, &param_);
        sched_param fifo{};
        fifo.sched_priority = 10;
        const int error = ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &fifo);
        raised_ = error == 0;
        if (!raised_) std::printf("bench pass-through: the reader runs at normal priority (%s)\n", std::strerror(error));
    }
    ~ReaderPriority() {
        if (raised_) ::pthread_setschedparam(::pthread_self(), policy_, &param_);
    }
    ReaderPriority(const ReaderPriority&) = delete;
    ReaderPriority& operator=(const ReaderPriority&) = delete;

private:
    int policy_ = SCHED_OTHER;
    sched_param param_{};
    bool raised_ = false;
};

// Types KEY_A on each path in turn (the order rotating every round), each time from the report
// written to uhid to the key event read on the path's node; `after` runs after each daemon sample.
bool MeasurePaths(std::vector<PassPath>& paths, int rounds, const std::vector<pid_t>& others,
                  const std::function<bool()>& afterDaemon) {
    ReaderPriority priority;
    for (int i = 0; i < rounds; ++i)
        for (bool press : {true, false})
            for (size_t k = 0; k < paths.size(); ++k) {
                PassPath& path = paths[(static_cast<size_t>(i) + k) % paths.size()];
                Drain(path.fd);
                const auto start = Clock::now();
                path.model->SendInput(KeyboardReport(press ? 0x04 : 0));
                if (!WaitKey(path.fd, KEY_A, press ? 1 : 0, 5000)) {
                    std::printf("bench pass-through: no key event on the %s node\n", path.name);
                    return false;
                }
                path.us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
                if (std::strcmp(path.name, "daemon") == 0 && afterDaemon && !afterDaemon()) return false;
                Settle(others);
            }
    return true;
}

// Prints the figures of one comparison; with `benchName`, its BENCH line too.
void ReportPaths(const std::vector<PassPath>& paths, const char* what, const char* benchName) {
    const Figures floor = Summarise(paths[0].us), daemon = Summarise(paths[1].us), peer = Summarise(paths[2].us);
    std::printf("bench pass-through, %s: uhid report -> key event, %zu events each, interleaved\n", what, paths[0].us.size());
    const std::pair<const char*, Figures> rows[] = {{"raw node, no grabber (the floor)", floor},
                                                    {"vhidflt's pass-through node", daemon},
                                                    {"interception-tools' uinput node", peer}};
    for (const auto& [label, f] : rows) std::printf("bench   %-34s median %6.0f us, p99 %6.0f us\n", label, f.median, f.p99);
    const double addedDaemon = daemon.median - floor.median, addedPeer = peer.median - floor.median;
    const double ratio = addedPeer > 0 ? addedDaemon / addedPeer : 0;
    std::printf("bench   added over the floor (median): vhidflt %.0f us, interception-tools %.0f us, ratio %.2f; "
                "p99 vhidflt %.0f us, interception-tools %.0f us\n",
                addedDaemon, addedPeer, ratio, daemon.p99 - floor.p99, peer.p99 - floor.p99);
    if (benchName)
        std::printf("BENCH %s project=%.0fus baseline=%.0fus ratio=%.2f goal=\"added latency with a client connected "
                    "<= 0.8x interception-tools' (median, same boot)\" met=%s\n",
                    benchName, addedDaemon, addedPeer, ratio, addedPeer > 0 && ratio <= 0.8 ? "yes" : "no");
    std::fflush(stdout);
}

int RunBench(int rounds) {
    // Three identical keyboards: one the daemon grabs, one interception-tools grabs and one
    // nobody grabs, whose own node gives the floor every pass-through adds to.
    auto wired = MakeWired("bench");
    auto peerKeyboard = MakeWired("peer", 0x7E81);
    auto floorKeyboard = MakeWired("floor", 0x7E81);
    if (!wired || !peerKeyboard || !floorKeyboard) return 1;
    const std::string peerNode = EventNodeNamed(peerKeyboard->identity().name + " Keyboard", 5000);
    const std::string floorNode = EventNodeNamed(floorKeyboard->identity().name + " Keyboard", 5000);
    const std::vector<pid_t> interception = StartInterception(peerNode);
    int peerFd = -1;
    if (!interception.empty()) {
        Until(5000, [&] { return GrabbedByOther(peerNode); });
        peerFd = OpenEvdev(VirtualEventNodeNamed(peerKeyboard->identity().name + " Keyboard", 5000));
        if (peerFd < 0) std::printf("bench pass-through: interception-tools did not start (see /tmp/interception.log)\n");
    } else {
        std::printf("bench pass-through-vs-peer: skipped, interception-tools is not in the VM\n");
    }

    pid_t daemon = StartDaemon();
    const std::string keyboardNode = EventNodeNamed(wired->identity().name + " Keyboard", 5000);
    Until(5000, [&] { return GrabbedByOther(keyboardNode); });
    const int daemonFd = OpenEvdev(EventNodeNamed("vhidflt " + wired->identity().name + " Keyboard", 5000));
    const int floorFd = OpenEvdev(floorNode);
    std::vector<pid_t> others = interception;
    others.push_back(daemon);
    auto paths = [&] {
        return std::vector<PassPath>{{"floor", floorKeyboard.get(), floorFd, {}},
                                     {"daemon", wired.get(), daemonFd, {}},
                                     {"peer", peerKeyboard.get(), peerFd, {}}};
    };
    const bool comparePeer = peerFd >= 0 && daemonFd >= 0 && floorFd >= 0;
    if (comparePeer) {
        auto alone = paths();
        if (!MeasurePaths(alone, rounds, others, {})) return 1;
        ReportPaths(alone, "no client connected", nullptr);
    }

    auto client = ConnectDaemon();
    if (!client) return 1;

    std::vector<double> keyToListener;
    // Through the program's channel: from the key report to the listener's call.
    client.reset();
    tavelin::VhidfltTransport transport(kSocket);
    RecordingListener listener;
    auto monitor = StartChannel(transport, listener);
    if (!monitor) return 1;
    // Recording: every key typed is reported, the passed-on ones the comparison below types too.
    monitor->SetRecording(true);
    for (int i = 0; i < 2 * rounds; ++i) {
        const auto start = Clock::now();
        wired->SendInput(KeyboardReport(i % 2 == 0 ? 0x04 : 0));
        auto call = listener.WaitCall(static_cast<size_t>(i), 5000);
        if (!call) return 1;
        keyToListener.push_back(std::chrono::duration<double, std::micro>(call->second - start).count());
    }
    const char* listenerName = "the program's listener";
    if (comparePeer) {
        // The same comparison with the program's channel connected: each daemon sample waits
        // until the listener has the key too.
        Drain(daemonFd);
        size_t next = static_cast<size_t>(2 * rounds);
        auto connected = paths();
        if (!MeasurePaths(connected, rounds, others, [&] { return listener.WaitCall(next++, 5000).has_value(); })) return 1;
        ReportPaths(connected, "the program's channel connected", "pass-through-vs-peer");
    }
    const std::string virtualNode = FindHidrawByHidId(":0000DEED:0000FEED");
    int vk = OpenEvdev(EventNodeWithKey("vhidflt virtual input", KEY_A, 5000));
    int fd = ::open(virtualNode.c_str(), O_RDWR | O_CLOEXEC);
    if (vk < 0 || fd < 0) return 1;
    std::vector<double> carrierToEvent;
    for (int i = 0; i < rounds; ++i) {
        for (bool press : {true, false}) {
            const auto start = Clock::now();
            WriteAll(fd, KeyboardCarrier(0x04, press));
            if (!WaitKey(vk, KEY_A, press ? 1 : 0, 5000)) return 1;
            carrierToEvent.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
    }
    auto a = Summarise(keyToListener), b = Summarise(carrierToEvent);
    std::printf("bench key event on the emulated keyboard -> %s: median %.0f us, p99 %.0f us (%zu events)\n",
                listenerName, a.median, a.p99, keyToListener.size());
    std::printf("bench carrier write -> key event on the virtual device: median %.0f us, p99 %.0f us (%zu events)\n",
                b.median, b.p99, carrierToEvent.size());
    std::fflush(stdout);
    monitor->Shutdown();
    client.reset();
    StopDaemon(daemon);
    for (pid_t pid : interception) ::kill(pid, SIGTERM);
    for (pid_t pid : interception) ::waitpid(pid, nullptr, 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc > 1 && std::strcmp(argv[1], "bench") == 0) return RunBench(argc > 2 ? std::atoi(argv[2]) : 200);
    if (argc > 1 && std::strcmp(argv[1], "seats") == 0) {
        RunSeatChecks();
        return failures == 0 ? 0 : 1;
    }
    RunChecks();
    RunSessionChecks();
    RunHostileChecks(60);
    std::printf("kernel checks: %d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
