#include "platform/linux/report_descriptor.h"

#include <algorithm>
#include <map>
#include <utility>

namespace tavelin {
namespace {

enum ItemType : uint8_t { kMain = 0, kGlobal = 1, kLocal = 2 };
enum ReportKind : uint8_t { kInput = 0, kOutput = 1, kFeature = 2 };

struct GlobalState {
    uint32_t usagePage = 0;
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint32_t reportId = 0;
};

// Deep Push nesting only comes from a broken or hostile descriptor.
constexpr size_t kMaxPushDepth = 64;
// Far beyond any report length a byte count can express; keeps the sums from overflowing.
constexpr uint64_t kMaxReportBits = uint64_t{1} << 40;

bool Fail(std::string* error, const std::string& what, size_t offset) {
    if (error) *error = what + " at byte " + std::to_string(offset);
    return false;
}

uint16_t ByteLength(uint64_t bits) {
    uint64_t bytes = (bits + 7) / 8 + 1;  // the report id byte is always counted
    return static_cast<uint16_t>(std::min<uint64_t>(bytes, 0xFFFF));
}

}  // namespace

bool ParseReportDescriptor(std::span<const uint8_t> descriptor, std::vector<HidTopLevelCollection>& collections,
                           std::string* error) {
    collections.clear();
    GlobalState global;
    std::vector<GlobalState> stack;
    // The first local usage (or usage minimum) since the last main item, as written: a 4-byte one
    // carries its own page; a shorter one takes the page in effect at the main item.
    bool haveUsage = false, usageExtended = false;
    uint32_t usage = 0;
    bool haveUsageMinimum = false, minimumExtended = false;
    uint32_t usageMinimum = 0;
    auto resolve = [&global](uint32_t value, bool extended) {
        return extended ? value : (global.usagePage << 16) | (value & 0xFFFF);
    };
    int depth = 0;
    // Bits of each report of the current top-level collection, by kind and report id.
    std::map<std::pair<uint8_t, uint32_t>, uint64_t> reportBits;

    auto finishCollection = [&] {
        auto& tlc = collections.back();
        for (const auto& [key, bits] : reportBits) {
            uint16_t length = ByteLength(bits);
            uint16_t* slot = key.first == kInput ? &tlc.inputReportByteLength
                             : key.first == kOutput ? &tlc.outputReportByteLength
                                                    : &tlc.featureReportByteLength;
            *slot = std::max(*slot, length);
        }
        reportBits.clear();
    };

    size_t pos = 0;
    while (pos < descriptor.size()) {
        const size_t itemStart = pos;
        const uint8_t prefix = descriptor[pos++];
        if (prefix == 0xFE) {  // long item: size byte, tag byte, data
            if (descriptor.size() - pos < 2) return Fail(error, "truncated long item", itemStart);
            size_t size = descriptor[pos];
            pos += 2;
            if (descriptor.size() - pos < size) return Fail(error, "truncated long item", itemStart);
            pos += size;
            continue;
        }
        size_t size = prefix & 0x3;
        if (size == 3) size = 4;
        const uint8_t type = (prefix >> 2) & 0x3;
        const uint8_t tag = prefix >> 4;
        if (descriptor.size() - pos < size) return Fail(error, "truncated item", itemStart);
        uint32_t value = 0;
        for (size_t i = 0; i < size; ++i) value |= static_cast<uint32_t>(descriptor[pos + i]) << (8 * i);
        pos += size;

        if (type == kGlobal) {
            switch (tag) {
                case 0x0: global.usagePage = value; break;
                case 0x7: global.reportSize = value; break;
                case 0x8:
                    if (value == 0 || value > 0xFF) return Fail(error, "invalid report id", itemStart);
                    global.reportId = value;
                    break;
                case 0x9: global.reportCount = value; break;
                case 0xA:
                    if (stack.size() >= kMaxPushDepth) return Fail(error, "push nested too deep", itemStart);
                    stack.push_back(global);
                    break;
                case 0xB:
                    if (stack.empty()) return Fail(error, "pop without push", itemStart);
                    global = stack.back();
                    stack.pop_back();
                    break;
                default: break;  // logical/physical extents, units: no bearing on lengths
            }
        } else if (type == kLocal) {
            if (tag == 0x0 && !haveUsage) {
                haveUsage = true;
                usage = value;
                usageExtended = size == 4;
            } else if (tag == 0x1) {
                haveUsageMinimum = true;
                usageMinimum = value;
                minimumExtended = size == 4;
            }
        } else if (type == kMain) {
            switch (tag) {
                case 0x8:  // Input
                case 0x9:  // Output
                case 0xB:  // Feature
                    if (depth > 0) {
                        uint8_t kind = tag == 0x8 ? kInput : tag == 0x9 ? kOutput : kFeature;
                        auto& bits = reportBits[{kind, global.reportId}];
                        bits = std::min(bits + static_cast<uint64_t>(global.reportSize) * global.reportCount,
                                        kMaxReportBits);
                        auto& ids = collections.back().reportIds;
                        if (global.reportId != 0 &&
                            std::find(ids.begin(), ids.end(), global.reportId) == ids.end())
                            ids.push_back(static_cast<uint8_t>(global.reportId));
                    }
                    break;
                case 0xA:  // Collection
                    if (depth == 0) {
                        HidTopLevelCollection tlc;
                        uint32_t full = haveUsage          ? resolve(usage, usageExtended)
                                        : haveUsageMinimum ? resolve(usageMinimum, minimumExtended)
                                                           : 0;
                        tlc.usagePage = static_cast<uint16_t>(full >> 16);
                        tlc.usage = static_cast<uint16_t>(full & 0xFFFF);
                        collections.push_back(std::move(tlc));
                    }
                    ++depth;
                    break;
                case 0xC:  // End Collection
                    if (depth == 0) return Fail(error, "end collection without collection", itemStart);
                    if (--depth == 0) finishCollection();
                    break;
                default:  // a reserved tag: skipped, as the kernel does, its locals with it
                    break;
            }
            haveUsage = false;
            haveUsageMinimum = false;
        }
        // Items of the reserved type are skipped, as the kernel does.
    }
    if (depth != 0) return Fail(error, "collection not closed", descriptor.size());
    return true;
}

}  // namespace tavelin
