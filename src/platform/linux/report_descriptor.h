#pragma once
// Reading a HID report descriptor into its top-level collections, as the system's HID class
// presents them: each collection at depth 0 with its usage page, usage, the report ids used in
// it and the byte length of its longest input, output and feature report (the report id byte
// counted, even when reports are unnumbered).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tavelin {

struct HidTopLevelCollection {
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    std::vector<uint8_t> reportIds;  // in order of first use; empty when reports are unnumbered
    uint16_t inputReportByteLength = 0;
    uint16_t outputReportByteLength = 0;
    uint16_t featureReportByteLength = 0;
};

// Parses `descriptor`. On a malformed or truncated descriptor returns false with `error` naming
// the fault and its byte offset; it never reads outside `descriptor`.
bool ParseReportDescriptor(std::span<const uint8_t> descriptor, std::vector<HidTopLevelCollection>& collections,
                           std::string* error = nullptr);

}  // namespace tavelin
