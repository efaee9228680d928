#pragma once
// Reading numbers out of settings-file text the way the stores need: leading white space, an
// optional sign, for hexadecimal an optional "0x"/"0X", then digits of the base up to the first
// character that is not one. No digits give 0. Out-of-range values either saturate at the type's
// limits or wrap in two's complement, as the caller asks.
#include <cstdint>
#include <string>
#include <string_view>

namespace tavelin {

enum class NumberBase { Decimal = 10, Hexadecimal = 16 };
enum class Overflow {
    Saturate,  // clamp to the type's range ("-5" read unsigned gives 0, "99999999999" gives max)
    Wrap,      // keep the low 32 bits of the two's complement value ("-1" unsigned gives 0xFFFFFFFF)
    // A magnitude beyond the type's range holds at the limit whatever the sign; a negative value
    // within range gives its two's complement ("-1" unsigned gives 0xFFFFFFFF, "4294967296" and
    // "-4294967296" give 0xFFFFFFFF). For signed results the same as Saturate.
    ClampMagnitude,
};

// The pieces of a number's text, for readers with a rule of their own.
struct NumberParts {
    bool negative = false;
    bool beyond32Bits = false;  // the magnitude does not fit in 32 bits
    uint32_t low32 = 0;         // the magnitude modulo 2^32
};
NumberParts ParseNumberText(std::string_view text, NumberBase base);

int32_t ReadInt32(std::string_view text, NumberBase base = NumberBase::Decimal,
                  Overflow overflow = Overflow::Saturate);
uint32_t ReadUInt32(std::string_view text, NumberBase base = NumberBase::Decimal,
                    Overflow overflow = Overflow::Wrap);

// Lower-case hexadecimal without prefix ("70004").
std::string HexText(uint32_t value);

}  // namespace tavelin
