#include "settings/save_reporter.h"

namespace tavelin {
namespace {

class Ignored final : public ISaveReporter {
public:
    void SaveFailed(const std::filesystem::path&, const std::string&) override {}
};

}  // namespace

ISaveReporter& IgnoredSaves() {
    static Ignored ignored;
    return ignored;
}

std::string SaveFailureReason(const std::string& error) {
    // The operation and path end at the last ": " (paths may hold ": " themselves, reasons do not).
    const size_t colon = error.rfind(": ");
    if (colon == std::string::npos) return error;
    return error.substr(colon + 2);
}

}  // namespace tavelin
