#pragma once
// Reading the keyboard's firmware version: on the receiver path the receiver's own release
// number, on the wired path the answer to the firmware query (07 F1, then feature report 7 read
// back: 07, major, minor).
#include <cstdint>
#include <string>

#include "keyboard/keyboard_link.h"

namespace tavelin {

// Does nothing when the device is not open; on a failed query `firmwareVersion` keeps its value.
void ReadFirmwareVersion(KeyboardLink& link);

// "v<major>.<minor>" in decimal ("v1.3", "v2.133"), or "unknown" for -1.
std::string FirmwareVersionText(int32_t version);

}  // namespace tavelin
