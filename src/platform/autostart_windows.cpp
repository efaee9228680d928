/*
 * Implements the Windows autostart setting as a string value under a per-user registry key. A
 * DWORD under a second key records the user's last choice. Read reports on only for a non-empty
 * string value. Set writes or deletes that value, then records the choice. ApplyDefault turns the
 * setting on once, for a user with no recorded choice. Failures become messages naming the
 * operation, the registry location and the system's error text.
 */
#include <windows.h>

#include "platform/autostart.h"
#include "platform/autostart_windows.h"
#include "platform/win_text.h"

namespace tavelin {
namespace {

class RunKeyAutostart final : public Autostart {
public:
    RunKeyAutostart(std::wstring key, std::wstring value, std::filesystem::path program, std::wstring choiceKey)
        : key_(std::move(key)), value_(std::move(value)), program_(std::move(program)), choiceKey_(std::move(choiceKey)) {}

    // A missing key or value is not an error; it just means off. The key is closed before the
    // query's status is checked, so every path lets go of it.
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
        // The size includes the terminating null, so a string holding only that null counts as
        // off, and so does a value of any other type.
        state.on = (type == REG_SZ || type == REG_EXPAND_SZ) && bytes > sizeof(wchar_t);
        if (state.on) state.source = Where();
        return true;
    }

    // The choice is stored only after the Run value has changed successfully.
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
            // The byte count includes the terminating null: (size + 1) wide characters.
            status = RegSetValueExW(key, value_.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                                    static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
        } else {
            status = RegDeleteValueW(key, value_.c_str());
            // Deleting a value that is already gone counts as success, so turning off twice
            // succeeds.
            if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
        }
        RegCloseKey(key);
        if (status != ERROR_SUCCESS) return Fail(on ? "write" : "remove", status, error);
        return StoreChoice(on, error);
    }

    // A recorded choice of either 0 or 1 ends the default. Set(true) records 1, so later calls
    // return at the first check.
    bool ApplyDefault(std::string* error) override {
        DWORD choice = 0, bytes = sizeof choice;
        LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, choiceKey_.c_str(), kChoiceValue, RRF_RT_REG_DWORD, nullptr,
                                      &choice, &bytes);
        if (status == ERROR_SUCCESS) return true;  // the user has chosen (or the default was applied)
        if (status != ERROR_FILE_NOT_FOUND) return Fail("read", status, error, ChoiceWhere());
        // Without a program to name nothing can be turned on; the choice stays open for the
        // program's own start.
        if (program_.empty()) return true;
        return Set(true, error);
    }

private:
    std::string Where() const { return "HKEY_CURRENT_USER\\" + Narrow(key_) + "\\" + Narrow(value_); }
    std::string ChoiceWhere() const {
        return "HKEY_CURRENT_USER\\" + Narrow(choiceKey_) + "\\" + Narrow(kChoiceValue);
    }

    // Both overloads always return false, so callers can return the call directly.
    bool Fail(const char* what, LSTATUS status, std::string* error) const { return Fail(what, status, error, Where()); }
    static bool Fail(const char* what, LSTATUS status, std::string* error, const std::string& where) {
        if (error) *error = std::string(what) + " " + where + ": " + SystemErrorText(static_cast<uint32_t>(status));
        return false;
    }

    bool StoreChoice(bool on, std::string* error) {
        HKEY key = nullptr;
        LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, choiceKey_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                         &key, nullptr);
        if (status == ERROR_SUCCESS) {
            const DWORD choice = on ? 1 : 0;
            status = RegSetValueExW(key, kChoiceValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&choice), sizeof choice);
            RegCloseKey(key);
        }
        // Covers both a failed key creation and a failed write, because status holds whichever
        // call failed last.
        return status == ERROR_SUCCESS || Fail("write", status, error, ChoiceWhere());
    }

    std::wstring key_;
    std::wstring value_;
    std::filesystem::path program_;
    std::wstring choiceKey_;
};

}  // namespace

// For example, C:\Program Files\T\t.exe becomes "C:\Program Files\T\t.exe" -hid, quotes included.
std::wstring RunCommandLine(const std::filesystem::path& program) {
    // A Windows path holds no double quote: quoting it keeps spaces inside the program's name.
    return L"\"" + program.wstring() + L"\" " + Widen(kAutostartArgument);
}

std::unique_ptr<Autostart> MakeRunKeyAutostart(std::wstring key, std::wstring value, std::filesystem::path program,
                                               std::wstring choiceKey) {
    return std::make_unique<RunKeyAutostart>(std::move(key), std::move(value), std::move(program), std::move(choiceKey));
}

// The choice is kept under the default kChoiceKey.
std::unique_ptr<Autostart> MakeAutostart(const std::filesystem::path& program) {
    return MakeRunKeyAutostart(kRunKey, kRunValue, program);
}

}  // namespace tavelin
