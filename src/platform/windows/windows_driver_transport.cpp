/*
 * Wraps a Windows device handle so that control requests can be sent to it as overlapped
 * DeviceIoControl calls. The device and every request it issues share one reference-counted
 * handle, so the handle stays open while any request is still in flight. A request owns its own
 * input and output buffers, its OVERLAPPED record and a manual-reset event. A thread-pool wait on
 * that event calls Finish, which sets the request's Done event after the optional end callback has
 * run. Cancel and the destructor block until the system has let go of the record and the buffers,
 * and only then free them.
 */
#include "platform/windows/windows_driver_transport.h"

#include <windows.h>

#include "platform/win_text.h"

namespace tavelin {
namespace {

// The device handle, closed when the device and every request issued on it are gone.
struct SharedHandle {
    explicit SharedHandle(HANDLE h) : handle(h) {}
    ~SharedHandle() { CloseHandle(handle); }
    // Copying is deleted so that each handle is closed exactly once, by the last shared owner.
    SharedHandle(const SharedHandle&) = delete;
    SharedHandle& operator=(const SharedHandle&) = delete;
    HANDLE handle;
};

// The input and output are copied into vectors this object owns, because the system reads and
// writes them until the request ends. started_ becomes true only for a request that went pending.
class WindowsDriverRequest final : public DriverRequest {
public:
    WindowsDriverRequest(std::shared_ptr<SharedHandle> device, std::span<const uint8_t> input, size_t outputLength,
                         RequestEnd onEnd)
        : device_(std::move(device)), input_(input.begin(), input.end()), output_(outputLength),
          done_(Event::ResetMode::Manual), onEnd_(std::move(onEnd)) {
        // The event is manual-reset and starts unset. If it cannot be created, Start reports
        // Failed before anything is issued.
        overlapped_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }

    // Cancel runs first, so the buffers and the record are released by the system before the
    // members that hold them are destroyed.
    ~WindowsDriverRequest() override {
        if (started_) Cancel();
        if (wait_) UnregisterWaitEx(wait_, INVALID_HANDLE_VALUE);  // returns once no callback runs
        if (overlapped_.hEvent) CloseHandle(overlapped_.hEvent);
    }
    WindowsDriverRequest(const WindowsDriverRequest&) = delete;
    WindowsDriverRequest& operator=(const WindowsDriverRequest&) = delete;

    IssueStatus Start(uint32_t code) {
        if (!overlapped_.hEvent) return IssueStatus::Failed;
        DWORD count = 0;
        // Empty buffers are passed as null pointers with length zero.
        const BOOL ok = DeviceIoControl(device_->handle, code, input_.empty() ? nullptr : input_.data(),
                                        static_cast<DWORD>(input_.size()),
                                        output_.empty() ? nullptr : output_.data(),
                                        static_cast<DWORD>(output_.size()), nullptr, &overlapped_);
        // A call that finished at once is finished here on the calling thread. Because started_ is
        // still false, Finish skips onEnd_, and the caller learns of the end from the
        // CompletedAtOnce result.
        if (ok) {
            GetOverlappedResult(device_->handle, &overlapped_, &count, TRUE);
            Finish(true, count);
            return IssueStatus::CompletedAtOnce;
        }
        if (GetLastError() != ERROR_IO_PENDING) return IssueStatus::Failed;
        // This is set before the wait is registered, because the callback may run as soon as the
        // registration exists, and Finish only calls onEnd_ when started_ is true.
        started_ = true;
        if (!RegisterWaitForSingleObject(&wait_, overlapped_.hEvent, &WindowsDriverRequest::Completed, this,
                                         INFINITE, WT_EXECUTEONLYONCE)) {
            // Without the wait nobody would hear the completion: end the request here.
            wait_ = nullptr;
            // With wait_ null, Cancel finishes the request itself after waiting for the I/O to
            // end.
            Cancel();
            return IssueStatus::Failed;
        }
        return IssueStatus::Pending;
    }

    Event& Done() override { return done_; }
    bool Succeeded() const override { return succeeded_; }
    std::vector<uint8_t> Output() const override { return output_; }

    // A request that never went pending has nothing in flight, so marking it done is enough.
    void Cancel() override {
        if (!started_) {
            done_.Set();
            return;
        }
        if (!done_.IsSet()) CancelIoEx(device_->handle, &overlapped_);
        // The record and the buffers belong to the system until the request has ended.
        DWORD count = 0;
        // This waits with no time limit for the cancelled or finished I/O to end. When a wait is
        // registered, the completion sets the event, the callback runs Finish, and done_.Wait
        // below returns after that.
        const BOOL ok = GetOverlappedResult(device_->handle, &overlapped_, &count, TRUE);
        if (!wait_) Finish(ok, count);
        done_.Wait(kInfinite);
    }

private:
    // This runs once on a pool thread (WT_EXECUTEONLYONCE). The timeout flag is ignored because
    // the wait was registered with INFINITE, and the event is already set, so GetOverlappedResult
    // does not need to block.
    static void CALLBACK Completed(void* context, BOOLEAN) {
        auto* self = static_cast<WindowsDriverRequest*>(context);
        DWORD count = 0;
        const BOOL ok = GetOverlappedResult(self->device_->handle, &self->overlapped_, &count, FALSE);
        self->Finish(ok, count);
    }

    // Runs on the thread that sees the end: the wait's pool thread for a pending request.
    void Finish(bool ok, DWORD count) {
        // Once done_ is set, later calls do nothing, so the result and the callback are produced
        // at most once.
        if (done_.IsSet()) return;
        succeeded_ = ok;
        // The output is cut to the bytes the driver wrote, never beyond the buffer. For example,
        // with a 64-byte buffer and a count of 16, 16 bytes are kept. A failed request keeps its
        // full-length buffer.
        if (ok) output_.resize(count < output_.size() ? count : output_.size());
        if (started_ && onEnd_) onEnd_(*this);
        // The callback is cleared after its single call, which also releases whatever it captured.
        onEnd_ = nullptr;
        // This is set last, so a thread woken by Done sees succeeded_ and output_ already settled.
        done_.Set();
    }

    std::shared_ptr<SharedHandle> device_;
    // The record is zero-initialised, so its offsets are zero and its event is the only field set.
    OVERLAPPED overlapped_{};
    std::vector<uint8_t> input_;
    std::vector<uint8_t> output_;
    Event done_;
    RequestEnd onEnd_;
    // This holds the thread-pool wait registration; it stays null when no wait was registered.
    HANDLE wait_ = nullptr;
    bool started_ = false;
    bool succeeded_ = false;
};

// Every request receives a copy of handle_, so the handle closes only after this device and all of
// its requests are gone.
class WindowsDriverDevice final : public DriverDevice {
public:
    explicit WindowsDriverDevice(HANDLE handle) : handle_(std::make_shared<SharedHandle>(handle)) {}

    IssueStatus Issue(uint32_t code, std::span<const uint8_t> input, size_t outputLength,
                      std::shared_ptr<DriverRequest>& request, RequestEnd onEnd) override {
        auto pending = std::make_shared<WindowsDriverRequest>(handle_, input, outputLength, std::move(onEnd));
        const IssueStatus status = pending->Start(code);
        // A failed request is not handed out; it is destroyed here, and since it never went
        // pending its destructor has nothing to cancel.
        if (status != IssueStatus::Failed) request = std::move(pending);
        return status;
    }

    // A null record cancels every I/O on the handle. Each pending request then ends through its
    // own wait and Finish.
    void CancelAll() override { CancelIoEx(handle_->handle, nullptr); }
    // The driver keeps nothing per handle that another handle could meet: ending what is pending
    // is all; the handle closes with its last owner.
    void End() override { CancelAll(); }

private:
    std::shared_ptr<SharedHandle> handle_;
};

}  // namespace

std::unique_ptr<DriverDevice> WindowsDriverTransport::Open(const std::string& path, uint32_t access, std::string* error) {
    // Only the read and write bits of access are kept. FILE_FLAG_OVERLAPPED is required, because
    // requests pass an OVERLAPPED record.
    HANDLE handle = CreateFileW(Widen(path).c_str(), access & (GENERIC_READ | GENERIC_WRITE),
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // The caller may look at why (an absent driver is not one that refuses): keep it.
        const DWORD failure = GetLastError();
        if (error) *error = "open " + path + ": " + SystemErrorText(failure);
        // The code is restored after the message is built, since the calls made while building it
        // may change the thread's last error.
        SetLastError(failure);
        return nullptr;
    }
    return std::make_unique<WindowsDriverDevice>(handle);
}

// The handle must have been opened for overlapped I/O. The device takes ownership and closes it
// when its last owner goes.
std::unique_ptr<DriverDevice> MakeWindowsDriverDevice(void* overlappedHandle) {
    return std::make_unique<WindowsDriverDevice>(static_cast<HANDLE>(overlappedHandle));
}

}  // namespace tavelin
