/*
 * Stores the keyboard's firmware version in the link, copied from the receiver's attribute version
 * or read by a wired query, and formats a version as major.minor text.
 */
#include "keyboard/firmware_version.h"

namespace tavelin {

void ReadFirmwareVersion(KeyboardLink& link) {
    if (!link.device.IsOpen()) return;
    if (link.viaReceiver) {
        link.firmwareVersion = link.attributeVersion;
        return;
    }
    CommandReport report = BuildCommandReport(kCommandQueryFirmware);
    // Byte 1 is the high byte and byte 2 the low byte: 1 and 3 give 259, which FirmwareVersionText
    // shows as "v1.3".
    if (link.QueryCommandReport(report)) link.firmwareVersion = report[1] * 256 + report[2];
}

std::string FirmwareVersionText(int32_t version) {
    if (version < 0) return "unknown";
    return "v" + std::to_string((version >> 8) & 0xFF) + "." + std::to_string(version & 0xFF);
}

}  // namespace tavelin
