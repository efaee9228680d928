#pragma once
// Windows only: UTF-8 and UTF-16 conversion for the Win32 wide-character calls, and the text of a system error.
#include <cstdint>
#include <string>

namespace tavelin {

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);
// The system's message for error `code` (GetLastError), without its line end, and the number.
std::string SystemErrorText(uint32_t code);

}  // namespace tavelin
