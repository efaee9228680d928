#include <windows.h>

#include "platform/autostart.h"
#include "platform/autostart_windows.h"
#include "platform/win_text.h"

namespace tavelin {
namespace {

class RunKeyAutostart final : public Autostart {
public:
    RunKeyAutostart(std::wstring key, std::wstring value, std::filesystem::path program)
        : key_(std::move(key)), value_(std::move(value)), program_(std::move(program)) {}

    bool Read(AutostartState& state, std::string* error) const override {
        state = {};
        HKEY key = nullptr;
        LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, KEY_QUERY_VALUE, &key);
        if (status == ERROR_FILE_NOT_FOUND) return true;
        if (status != ERROR_SUCCESS) return Fail("read", status, error);
        DWORD type = 0, bytes = 0;
        status = RegQueryValueExW(key, value_.c_str(), nullptr, &type, nullptr, &bytes);
        RegCloseKey(key);
        if (status == ERROR_FILE_NOT_FOUND) return true;
        if (status != ERROR_SUCCESS) return Fail("read", status, error);
        state.on = (type == REG_SZ || type == REG_EXPAND_SZ) && bytes > sizeof(wchar_t);
        if (state.on) state.source = Where();
        return true;
    }

    bool Set(bool on, std::string* error) override {
        if (on && program_.empty()) {
            if (error) *error = "write " + Where() + ": the program to start is not known here; turn it on from the program's menu";
            return false;
        }
        HKEY key = nullptr;
        LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                         &key, nullptr);
        if (status != ERROR_SUCCESS) return Fail("write", status, error);
        if (on) {
            const std::wstring command = RunCommandLine(program_);
            status = RegSetValueExW(key, value_.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                                    static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
        } else {
            status = RegDeleteValueW(key, value_.c_str());
            if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
        }
        RegCloseKey(key);
        return status == ERROR_SUCCESS || Fail(on ? "write" : "remove", status, error);
    }

private:
    std::string Where() const { return "HKEY_CURRENT_USER\\" + Narrow(key_) + "\\" + Narrow(value_); }

    bool Fail(const char* what, LSTATUS status, std::string* error) const {
        if (error) *error = std::string(what) + " " + Where() + ": " + SystemErrorText(static_cast<uint32_t>(status));
        return false;
    }

    std::wstring key_;
    std::wstring value_;
    std::filesystem::path program_;
};

}  // namespace

std::wstring RunCommandLine(const std::filesystem::path& program) {
    // A Windows path holds no double quote: quoting it keeps spaces inside the program's name.
    return L"\"" + program.wstring() + L"\" " + Widen(kAutostartArgument);
}

std::unique_ptr<Autostart> MakeRunKeyAutostart(std::wstring key, std::wstring value, std::filesystem::path program) {
    return std::make_unique<RunKeyAutostart>(std::move(key), std::move(value), std::move(program));
}

std::unique_ptr<Autostart> MakeAutostart(const std::filesystem::path& program) {
    return MakeRunKeyAutostart(kRunKey, kRunValue, program);
}

}  // namespace tavelin
