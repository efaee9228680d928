#pragma once
// What the key-assignment logic needs of the main window: the keyboard picture's tip and checked
// flag of one key, and the interface translation. The GUI implements it with its widgets; tests
// use a fake. Every call is made on the user-interface thread.
#include <cstdint>
#include <string>
#include <string_view>

namespace tavelin {

// A key of the keyboard picture: its `id` is the HID usage, its `va` the usage page.
struct ClickedKey {
    int32_t id = 0;
    int32_t va = 0;
    std::string name;  // UTF-8

    // (va << 16) | (id & 0xFFFF)
    int32_t KeyCode() const {
        return static_cast<int32_t>((static_cast<uint32_t>(va) << 16) | (static_cast<uint32_t>(id) & 0xFFFFu));
    }
};

class IAssignmentView {
public:
    // The key id that addresses every key of the picture.
    static constexpr int32_t kAllKeys = 0x7FFFFFFF;

    virtual ~IAssignmentView() = default;

    // Sets the tip (UTF-8) of the first key whose id is `keyId` (every key for kAllKeys) and
    // redraws the picture.
    virtual void SetKeyTip(int32_t keyId, const std::string& tip) = 0;
    // Sets or clears the checked flag of the first key whose id is `keyId` (every key for
    // kAllKeys) and redraws the picture.
    virtual void SetKeyChecked(int32_t keyId, bool checked) = 0;
    // The user-interface translation of `text` (empty context); the text itself when none.
    virtual std::string Translate(std::string_view text) const = 0;
};

}  // namespace tavelin
