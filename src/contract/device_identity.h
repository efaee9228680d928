#pragma once
// Who is who on the USB and HID side, for the program, the vhidflt daemon and the sim worlds alike:
// the keyboard the program configures and the daemon captures, and the daemon's virtual HID device
// through which the program produces input, with the carrier it takes. The udev rule
// (driver/system/70-vhidflt.rules), the shipped config.xml and the package's other text files
// write the same numbers; device_identity_test reads them against this file.
#include <cstddef>
#include <cstdint>

namespace tavelin {

// The keyboard: on its cable, and through its wireless receiver. The program talks to the wired
// keyboard's collection 7 of interface 1 and to the receiver's interface 2.
inline constexpr uint16_t kKeyboardVendor = 0x1A2C;
inline constexpr uint16_t kWiredProduct = 0x7E80;
inline constexpr uint16_t kReceiverProduct = 0x7FFF;
inline constexpr int32_t kWiredCommandInterface = 1;
inline constexpr int32_t kWiredCommandCollection = 7;
inline constexpr int32_t kReceiverCommandInterface = 2;

constexpr bool IsKeyboardProduct(uint16_t vendor, uint16_t product) {
    return vendor == kKeyboardVendor && (product == kWiredProduct || product == kReceiverProduct);
}

// The daemon's virtual HID device (a uhid device on the virtual bus). Its vendor collection
// (kVirtualUsagePage/kVirtualUsage) takes the program's carrier: output report
// kCarrierReportId, kCarrierBytes long with the report id, whose next byte names the input report
// it carries (1 keyboard, 2 mouse, 3 system control, 4 consumer) and the rest that report's bytes.
inline constexpr uint16_t kVirtualVendor = 0xDEED;
inline constexpr uint16_t kVirtualProduct = 0xFEED;
inline constexpr uint16_t kVirtualUsagePage = 0xFF00;
inline constexpr uint16_t kVirtualUsage = 0x01;
inline constexpr uint8_t kCarrierReportId = 0x05;
inline constexpr size_t kCarrierBytes = 64;

// The input reports a carrier carries: the report id, and the bytes of state after it.
struct CarriedReport {
    uint8_t id;
    size_t stateBytes;
};
inline constexpr CarriedReport kKeyboardReport{1, 33};       // a constant byte, the bitmap of usages 0-255
inline constexpr CarriedReport kMouseReport{2, 4};           // buttons 1-8, X, Y, wheel
inline constexpr CarriedReport kSystemControlReport{3, 2};   // one 16-bit usage
inline constexpr CarriedReport kConsumerReport{4, 2};        // one 16-bit usage

// Mouse buttons as the key table and the settings files store them: page 0x01, usages 1 to 5 for
// left, middle, right, left side and right side. The mouse report's button bits follow the HID
// button page (button 1 left, 2 right, 3 middle, 4 and 5 the side buttons): the bit of a stored
// usage, or -1 for a usage that is no mouse button.
inline constexpr uint16_t kMouseButtonPage = 0x01;
constexpr int MouseButtonBit(uint16_t usage) {
    switch (usage) {
        case 1: return 0;  // left
        case 2: return 2;  // middle
        case 3: return 1;  // right
        case 4: return 3;  // left side
        case 5: return 4;  // right side
        default: return -1;
    }
}

// The daemon's pass-through keyboards (uinput devices) carry the virtual device's vendor, this
// product and a name that starts with kOwnNamePrefix, so that the daemon never captures them.
inline constexpr uint16_t kPassThroughProduct = 0xF11E;
inline constexpr const char* kOwnNamePrefix = "vhidflt ";

}  // namespace tavelin
