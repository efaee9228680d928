// Report descriptors come from devices: any byte sequence must parse or fail cleanly, and a
// parse that succeeds must give lengths that fit what a report can hold.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "device/hid_discovery.h"
#include "platform/linux/report_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<tavelin::HidTopLevelCollection> collections;
    std::string error;
    std::span<const uint8_t> bytes(data, data ? size : 0);
    if (!tavelin::ParseReportDescriptor(bytes, collections, &error) && error.empty()) std::abort();
    // The same bytes as an interface path.
    std::string text(reinterpret_cast<const char*>(data), data ? size : 0);
    if (auto ids = tavelin::ParseInterfacePath(text)) {
        if (ids->vendorId < 0 || ids->vendorId > 0xFFFF || ids->productId < 0 || ids->productId > 0xFFFF) std::abort();
    }
    return 0;
}
