#pragma once
// A HidPort that prints every report exchange of the handles it opens, one line each:
// "set-feature", "get-feature" or "write", a space, then the bytes as handed to the HID call (for
// get-feature, as the call returned them) in upper-case hexadecimal pairs separated by spaces.
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "platform/hid_port.h"

namespace tavelin {

class TracingHidPort final : public HidPort {
public:
    TracingHidPort(std::shared_ptr<HidPort> inner, std::ostream& out);

    std::vector<HidInterfaceEntry> EnumerateInterfaces() override;
    std::unique_ptr<HidHandle> Open(const std::string& path, uint32_t access, std::string* error = nullptr) override;

    // "07 F1 00 ..." for the bytes.
    static std::string HexBytes(std::span<const uint8_t> bytes);

private:
    struct Output {
        explicit Output(std::ostream& stream) : out(stream) {}
        std::ostream& out;
        std::mutex mutex;
        void Line(const char* kind, std::span<const uint8_t> bytes);
    };
    std::shared_ptr<HidPort> inner_;
    std::shared_ptr<Output> output_;
};

}  // namespace tavelin
