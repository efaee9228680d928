/*
 * Turns settings text into 32-bit numbers. Parse skips white space, reads a sign and, in base 16,
 * a 0x prefix only when a hex digit follows it. It then folds the digits into two values at once:
 * the wrapped low 32 bits and a saturated magnitude. ParseNumberText, ReadInt32 and ReadUInt32
 * each call Parse once and pick between those two values by the overflow rule, and HexText formats
 * in the other direction.
 */
#include "settings/number_text.h"

#include <cstdio>
#include <limits>

namespace tavelin {
namespace {

struct Parsed {
    bool negative = false;
    uint64_t magnitude = 0;  // saturated at kCap
    uint32_t low32 = 0;      // magnitude modulo 2^32
};

// Magnitude stops growing at 2^40. It then stays above every 32-bit limit, and 2^40 times 16 plus
// a digit still fits in 64 bits, so the last multiplication cannot overflow.
constexpr uint64_t kCap = uint64_t{1} << 40;

int DigitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    // Letters count as digits only in base 16: in decimal 'a' gives 10, which is not below 10, so
    // it ends the number.
    return v < base ? v : -1;
}

Parsed Parse(std::string_view text, NumberBase numberBase) {
    const int base = static_cast<int>(numberBase);
    Parsed result;
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) result.negative = text[i++] == '-';
    // The prefix is skipped only when a hex digit follows, so "0x" or "0xg" reads as the digit 0
    // and stops at the 'x'.
    if (base == 16 && i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        i + 2 < text.size() && DigitValue(text[i + 2], 16) >= 0)
        i += 2;
    for (; i < text.size(); ++i) {
        int digit = DigitValue(text[i], base);
        if (digit < 0) break;
        // Unsigned arithmetic wraps modulo 2^32, which keeps the exact low bits however long the
        // text is: hex "100000000" gives low32 0.
        result.low32 = result.low32 * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
        if (result.magnitude < kCap) result.magnitude = result.magnitude * base + digit;
    }
    return result;
}

}  // namespace

NumberParts ParseNumberText(std::string_view text, NumberBase base) {
    Parsed p = Parse(text, base);
    return {p.negative, p.magnitude > std::numeric_limits<uint32_t>::max(), p.low32};
}

int32_t ReadInt32(std::string_view text, NumberBase base, Overflow overflow) {
    Parsed p = Parse(text, base);
    if (overflow == Overflow::Wrap) {
        // Negating in unsigned arithmetic gives the two's complement: "-1" yields 0xFFFFFFFF,
        // which casts to -1.
        uint32_t bits = p.negative ? 0u - p.low32 : p.low32;
        return static_cast<int32_t>(bits);
    }
    if (p.negative) {
        constexpr uint64_t limit = uint64_t{1} << 31;
        // A magnitude of exactly 2^31 also lands on the minimum, which is its true value; anything
        // smaller fits the negation.
        return p.magnitude >= limit ? std::numeric_limits<int32_t>::min()
                                    : -static_cast<int32_t>(p.magnitude);
    }
    return p.magnitude > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
               ? std::numeric_limits<int32_t>::max()
               : static_cast<int32_t>(p.magnitude);
}

uint32_t ReadUInt32(std::string_view text, NumberBase base, Overflow overflow) {
    Parsed p = Parse(text, base);
    if (overflow == Overflow::Wrap) return p.negative ? 0u - p.low32 : p.low32;
    if (overflow == Overflow::ClampMagnitude) {
        if (p.magnitude > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
        // A negative value in range wraps as under Wrap: "-5" gives 0xFFFFFFFB.
        return p.negative ? 0u - p.low32 : p.low32;
    }
    // Saturate maps every negative value to 0, "-0" included.
    if (p.negative) return 0;
    return p.magnitude > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                              : static_cast<uint32_t>(p.magnitude);
}

std::string HexText(uint32_t value) {
    char buf[16];
    // The largest value, "ffffffff", needs eight characters plus the terminator.
    std::snprintf(buf, sizeof buf, "%x", value);
    return buf;
}

}  // namespace tavelin
