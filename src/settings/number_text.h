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
};

int32_t ReadInt32(std::string_view text, NumberBase base = NumberBase::Decimal,
                  Overflow overflow = Overflow::Saturate);
uint32_t ReadUInt32(std::string_view text, NumberBase base = NumberBase::Decimal,
                    Overflow overflow = Overflow::Wrap);

// Lower-case hexadecimal without prefix ("70004").
std::string HexText(uint32_t value);

}  // namespace tavelin
