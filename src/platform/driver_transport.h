#pragma once
// The port to the key-capture driver: a device opened by path that takes control requests which
// complete later (or are cancelled), like overlapped DeviceIoControl. Linux: a client of the
// vhidflt daemon's Unix socket; sim: an in-memory driver.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/event.h"

namespace tavelin {

// One control request that was left pending.
class DriverRequest {
public:
    virtual ~DriverRequest() = default;
    // Set (manual reset) once the request has ended: completed, failed or cancelled.
    virtual Event& Done() = 0;
    // After Done(): true when the driver completed the request successfully.
    virtual bool Succeeded() const = 0;
    // After a successful completion: the output bytes (at most the length asked for).
    virtual std::vector<uint8_t> Output() const = 0;
    // Ends the request if it is still pending. Returns once Done() is set, so once its end routine
    // has run: never call it from that routine.
    virtual void Cancel() = 0;
};

enum class IssueStatus {
    Pending,          // the request waits for the driver; `request` is set
    CompletedAtOnce,  // the driver answered immediately
    Failed,           // the request could not be issued
};

// Runs once when a request the driver left pending ends (completed, failed or cancelled), on the
// thread that ends it, before the request's Done() is set. A completion ends on the transport's
// own thread, so whatever must happen with the answer happens there without waking another
// thread first. It must not issue requests on the same device: their answers come through the
// thread it holds.
using RequestEnd = std::function<void(DriverRequest&)>;

class DriverDevice {
public:
    virtual ~DriverDevice() = default;
    // Issues control request `code` with `input`, asking for up to `outputLength` bytes back.
    // `onEnd`, when given, runs as the pending request ends (never for one answered at once).
    virtual IssueStatus Issue(uint32_t code, std::span<const uint8_t> input, size_t outputLength,
                              std::shared_ptr<DriverRequest>& request, RequestEnd onEnd = {}) = 0;
    // Cancels every request of this handle that is still pending.
    virtual void CancelAll() = 0;
    // False once the driver is known to be gone from under the handle (the daemon's connection
    // ended): nothing issued on it can succeed any more.
    virtual bool Alive() const { return true; }
    // Ends the connection to the driver now, though other owners still hold the handle: what is
    // pending fails, and the driver sees the end at once rather than when the last owner lets go.
    virtual void End() = 0;
};

// Watches for the driver's device to appear: made before the caller's next try to open it, so
// that a driver that appears in between is not missed.
class DriverArrivalWatch {
public:
    virtual ~DriverArrivalWatch() = default;
    // Whether the driver's endpoint is there now (the daemon's socket, an installed driver). A
    // client that cannot open it although it is there tries again after a short pause; one that
    // is not there is awaited until the watch reports a change.
    virtual bool Present() const = 0;
};

class DriverTransport {
public:
    virtual ~DriverTransport() = default;
    // Starts watching for the driver's device to appear or change: `changed` runs, on a thread of
    // the watch's own, whenever it may have. Null when this transport cannot watch; the caller
    // then tries again on a timer.
    virtual std::unique_ptr<DriverArrivalWatch> WatchArrival(std::function<void()> /*changed*/) { return nullptr; }
    // Opens the driver's device `path` with the Windows-style access bits (0x80000000 read,
    // 0x40000000 write). Null when the driver is absent, with `error` saying why.
    virtual std::unique_ptr<DriverDevice> Open(const std::string& path, uint32_t access,
                                               std::string* error = nullptr) = 0;
};

}  // namespace tavelin
