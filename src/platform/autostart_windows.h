#pragma once
// Windows only: starting with the desktop through a value under the user's Run key, which the
// shell reads at every logon.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/autostart.h"

namespace tavelin {

inline constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const wchar_t* kRunValue = L"TavelinTools";

// The command line stored: the program's path in double quotes, then "-hid".
std::wstring RunCommandLine(const std::filesystem::path& program);

// Where the user's choice is kept (a DWORD, 1 on, 0 off), so that the default applies only
// until the user has chosen.
inline constexpr const wchar_t* kChoiceKey = L"Software\\TavelinTools";
inline constexpr const wchar_t* kChoiceValue = L"StartWithDesktop";

// The Run-key implementation over `key` (below HKEY_CURRENT_USER) and its value `value`, the
// choice kept in `choiceKey`; tests use keys of their own.
std::unique_ptr<Autostart> MakeRunKeyAutostart(std::wstring key, std::wstring value, std::filesystem::path program,
                                               std::wstring choiceKey = kChoiceKey);

}  // namespace tavelin
