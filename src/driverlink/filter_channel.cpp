#include "driverlink/filter_channel.h"

#include <algorithm>

#include "platform/diagnostics.h"
#include "contract/filter_contract.h"

namespace tavelin {

FilterChannel::FilterChannel(DriverTransport& transport)
    : transport_(transport), controlCancel_(Event::ResetMode::Auto) {}

FilterChannel::~FilterChannel() { CloseChannel(); }

bool FilterChannel::OpenChannel() {
    CloseChannel();
    std::string error;
    std::unique_lock lock(deviceMutex_);
    path_ = std::string(kFilterDevicePath);
    access_ = kAccessReadWrite;
    std::shared_ptr<DriverDevice> device = transport_.Open(path_, access_, &error);
    controlHandle_ = device;
    lock.unlock();
    if (!device) Diagnostic("%s\n", ("filter channel: " + error).c_str());
    return device != nullptr;
}

bool FilterChannel::DriverAnswers(DriverTransport& transport, std::string& error) {
    auto device = transport.Open(std::string(kFilterDevicePath), kAccessReadWrite, &error);
    if (!device) return false;
#ifndef _WIN32
    // The capture daemon lets anyone connect and at once ends a connection it does not serve
    // (another user's, or a session that is not the active one on its seat): only an answer
    // shows that it serves this one. A restart of the reading queue is answered to a connection
    // that holds no key table and changes nothing.
    std::shared_ptr<DriverRequest> answer;
    if (device->Issue(IOCTL_FLT_RESTART_1, {}, 0, answer) == IssueStatus::Failed || !device->Alive()) {
        error = "the daemon ended the connection: it serves only the active session at its seat's keyboard";
        return false;
    }
#endif
    return true;
}

void FilterChannel::CloseChannel() {
    std::shared_ptr<DriverDevice> device;
    {
        std::lock_guard lock(deviceMutex_);
        device = std::move(controlHandle_);
        controlHandle_.reset();
    }
    if (!device) return;
    controlCancel_.Set();
    device->CancelAll();
    // The connection ends now, not when a reader still holding the device lets go of it: a
    // channel opened next must not meet this one at the daemon (which lets one connection hold
    // the key table).
    device->End();
}

bool FilterChannel::IsOpen() const {
    std::lock_guard lock(deviceMutex_);
    return controlHandle_ != nullptr;
}

bool FilterChannel::IsHealthy() const {
    std::lock_guard lock(deviceMutex_);
    return controlHandle_ != nullptr && controlHandle_->Alive();
}

std::shared_ptr<DriverDevice> FilterChannel::ControlDevice() const {
    std::lock_guard lock(deviceMutex_);
    return controlHandle_;
}

void FilterChannel::CancelPending() {
    auto device = ControlDevice();
    if (!device) return;
    controlCancel_.Set();
    device->CancelAll();
}

bool FilterChannel::AwaitRequest(DriverRequest& request) {
    Event* events[] = {&request.Done(), &controlCancel_};
    // A wait without a time limit needs no clock of its own; keeping it off the monitor's clock
    // leaves that clock's waiters to the timed waits (the reader's idle sleep).
    if (WaitForAny(events, kInfinite, SystemClock()) == kWaitObject0) return request.Succeeded();
    request.Cancel();
    // The driver may have completed it just before the cancel reached it: its result stands.
    return request.Succeeded();
}

bool FilterChannel::Control(uint32_t code, std::span<const uint8_t> input, std::span<uint8_t> output) {
    auto device = ControlDevice();
    if (!device) return false;
    std::shared_ptr<DriverRequest> request;
    // The driver leaves every request pending; an answer at once is not one it gave.
    if (device->Issue(code, input, output.size(), request) != IssueStatus::Pending || !request) return false;
    controlCancel_.Reset();
    if (!AwaitRequest(*request)) return false;
    auto answer = request->Output();
    std::copy_n(answer.begin(), std::min(answer.size(), output.size()), output.begin());
    return true;
}

}  // namespace tavelin
