#pragma once
// "config.xml": the interface language, a USB identity and the two catalogues the macro editor
// offers (function keys and key combinations). Read once at start-up, never written. The identity
// is read and kept only: the device table in keyboard/keyboard_link.h decides which keyboard is
// opened.
//
// The file has no enclosing root element: "local", "usb", "funkey" and "combkey" stand side by side
// at the top level. Names match without regard to case and the first occurrence wins.
//
// Text fields hold UTF-8.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace tavelin {

struct FunctionKeyEntry {
    std::string name;   // never empty
    uint32_t code = 0;  // key code sent for this function key
    std::string path;   // carried only; nothing opens or runs it
    std::string argm;   // carried only
};

// One key of a combination: the key code and the number written after its colon.
struct KeyCodePair {
    int32_t key = 0;
    int32_t value = 0;

    friend bool operator==(const KeyCodePair&, const KeyCodePair&) = default;
};

struct CombinationKeyEntry {
    std::string name;  // may be empty
    std::vector<KeyCodePair> codes;
};

// Splits a combination's "code" text into pairs: spaces removed, tokens split at runs of commas,
// each token split at runs of colons into key and value (0 when missing). A token made only of
// colons (such as "::") carries no key and adds no pair.
std::vector<KeyCodePair> ParseCombinationCodes(std::string_view text);

class DeviceConfig {
public:
    DeviceConfig() = default;
    DeviceConfig(const DeviceConfig&) = delete;
    DeviceConfig& operator=(const DeviceConfig&) = delete;

    // Reads the file (encoding detected from its first bytes, UTF-8 otherwise). Every field is
    // first set empty; a missing or malformed file leaves it so and returns false.
    bool Load(const std::filesystem::path& path);
    // The same from bytes in memory.
    bool LoadFromBytes(std::string_view bytes);

    // Why the last Load failed ("parse /x/config.xml: ..."), empty after a success.
    const std::string& LastError() const { return lastError_; }

    pugi::xml_document document;  // the whole file as read
    int32_t vendorId = 0;
    int32_t productId = 0;
    int32_t interfaceNumber = 0;
    int32_t subDevice = 0;
    int32_t chinese = 0;  // 1: Chinese interface, 0: English
    std::vector<FunctionKeyEntry> functionKeys;
    std::vector<CombinationKeyEntry> combinationKeys;

private:
    void Clear();
    void ReadDocument();

    std::string lastError_;
};

}  // namespace tavelin
