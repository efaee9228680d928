/*
 * Stands in for a driver that cannot be reached: every Open fails with null and the reason given
 * at construction.
 */
#include "platform/driver_transport.h"

namespace tavelin {

namespace {

class AbsentDriverTransport final : public DriverTransport {
public:
    explicit AbsentDriverTransport(std::string reason) : reason_(std::move(reason)) {}
    std::unique_ptr<DriverDevice> Open(const std::string& path, uint32_t, std::string* error) override {
        // With a reason "no daemon", opening "/d" yields the error "open /d: no daemon".
        if (error) *error = "open " + path + ": " + reason_;
        return nullptr;
    }

private:
    std::string reason_;
};

}  // namespace

std::shared_ptr<DriverTransport> MakeAbsentDriverTransport(std::string reason) {
    return std::make_shared<AbsentDriverTransport>(std::move(reason));
}

}  // namespace tavelin
