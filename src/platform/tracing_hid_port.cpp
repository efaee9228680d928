#include "platform/tracing_hid_port.h"

#include <ostream>

namespace tavelin {
namespace {

class TracingHidHandle final : public HidHandle {
public:
    using Line = std::function<void(const char*, std::span<const uint8_t>)>;
    TracingHidHandle(std::unique_ptr<HidHandle> inner, Line line) : inner_(std::move(inner)), line_(std::move(line)) {}

    uint32_t Value() const override { return inner_->Value(); }
    bool GetAttributes(HidAttributes& attributes) override { return inner_->GetAttributes(attributes); }
    bool GetCapabilities(HidCapabilities& capabilities) override { return inner_->GetCapabilities(capabilities); }

    HidWriteResult Write(std::span<const uint8_t> report, uint32_t timeoutMs) override {
        line_("write", report);
        return inner_->Write(report, timeoutMs);
    }
    bool SetFeature(std::span<const uint8_t> report) override {
        line_("set-feature", report);
        return inner_->SetFeature(report);
    }
    bool GetFeature(std::span<uint8_t> report) override {
        bool ok = inner_->GetFeature(report);
        line_("get-feature", report);
        return ok;
    }

private:
    std::unique_ptr<HidHandle> inner_;
    Line line_;
};

}  // namespace

TracingHidPort::TracingHidPort(std::shared_ptr<HidPort> inner, std::ostream& out)
    : inner_(std::move(inner)), output_(std::make_shared<Output>(out)) {}

std::vector<HidInterfaceEntry> TracingHidPort::EnumerateInterfaces() { return inner_->EnumerateInterfaces(); }

std::unique_ptr<HidHandle> TracingHidPort::Open(const std::string& path, uint32_t access, std::string* error) {
    auto handle = inner_->Open(path, access, error);
    if (!handle) return nullptr;
    auto output = output_;
    return std::make_unique<TracingHidHandle>(
        std::move(handle), [output](const char* kind, std::span<const uint8_t> bytes) { output->Line(kind, bytes); });
}

std::string TracingHidPort::HexBytes(std::span<const uint8_t> bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) text += ' ';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xF];
    }
    return text;
}

void TracingHidPort::Output::Line(const char* kind, std::span<const uint8_t> bytes) {
    std::lock_guard lock(mutex);
    out << kind << ' ' << HexBytes(bytes) << std::endl;
}

}  // namespace tavelin
