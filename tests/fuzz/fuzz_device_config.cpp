// config.xml from any bytes: the record never crashes and holds only what its rules allow.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/device_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    tavelin::DeviceConfig config;
    bool loaded = config.LoadFromBytes(bytes);
    if (config.chinese != 0 && config.chinese != 1) std::abort();
    if (!loaded && (!config.functionKeys.empty() || !config.combinationKeys.empty() || config.vendorId != 0))
        std::abort();
    for (const tavelin::FunctionKeyEntry& entry : config.functionKeys)
        if (entry.name.empty()) std::abort();
    // The combination parser alone, on the raw bytes.
    for (const tavelin::KeyCodePair& pair : tavelin::ParseCombinationCodes(bytes)) (void)pair;
    return 0;
}
