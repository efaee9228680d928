/*
 * Backs named locks with one named Windows mutex per lock name, escaped so that different names
 * never share a mutex. The first lock of a name opens or creates the mutex, checks that this user
 * owns it, waits for it and records its handle in held_ under handleMutex_. The last unlock
 * removes the handle, releases it and closes it. If the mutex cannot be created or belongs to
 * someone else, ReportLocksBetweenProgramsOff is given the reason and no handle is recorded.
 * Created mutexes carry a descriptor allowing only this user, with the SID read from the process
 * token.
 */
#include "platform/windows/windows_named_locks.h"

// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include <memory>
#include <vector>

#include "platform/win_text.h"

namespace tavelin {
namespace {

// The user this process runs as, as a SID in a buffer; empty when it cannot be read.
std::vector<BYTE> ThisUser() {
    HANDLE token = nullptr;
    // An empty buffer stands for every way reading the user can fail.
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    // A size of 0 means the first call could not tell the length, and the second call is then
    // skipped.
    const bool read = size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    CloseHandle(token);
    if (!read) return {};
    // The SID points into the token buffer, so it is copied into a buffer that holds just the SID.
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    std::vector<BYTE> copy(GetLengthSid(sid));
    if (!CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid)) return {};
    return copy;
}

// This frees memory from the calls that allocate with LocalAlloc: the SID string, the descriptor
// built from SDDL and the descriptor from GetSecurityInfo.
struct LocalFreer {
    void operator()(void* p) const { LocalFree(p); }
};

// A security descriptor that lets this user alone open the mutex; null when it cannot be made.
std::unique_ptr<void, LocalFreer> OnlyThisUser() {
    std::vector<BYTE> user = ThisUser();
    wchar_t* sidText = nullptr;
    if (user.empty() || !ConvertSidToStringSidW(user.data(), &sidText)) return nullptr;
    const std::wstring sid(sidText);
    // The descriptor makes this user the owner and gives a protected DACL (P, nothing inherited)
    // with one entry granting this user generic all access, in the form O:<sid>D:P(A;;GA;;;<sid>).
    const std::wstring sddl = L"O:" + sid + L"D:P(A;;GA;;;" + sid + L")";
    LocalFree(sidText);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return nullptr;
    return std::unique_ptr<void, LocalFreer>(descriptor);
}

}  // namespace

WindowsNamedLocks::~WindowsNamedLocks() {
    // Any name still held when the object goes away has its handle closed here.
    for (auto& [name, handle] : held_) CloseHandle(static_cast<HANDLE>(handle));
}

std::string WindowsNamedLocks::MutexNameFor(const std::string& name) {
    std::string out;
    for (char c : name) {
        // For example, "a\b%c" becomes "a%5Cb%25c". Because '%' is escaped too, a literal "%5C" in
        // a name becomes "%255C" and cannot collide with a backslash.
        if (c == '\\') out += "%5C";
        else if (c == '%') out += "%25";
        else out += c;
    }
    return out;
}

bool WindowsNamedLocks::OwnedByThisUser(void* handle, std::string* error) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // This needs READ_CONTROL on the handle. owner points inside descriptor, which is kept alive
    // until the comparison below.
    const DWORD status = GetSecurityInfo(static_cast<HANDLE>(handle), SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION,
                                         &owner, nullptr, nullptr, nullptr, &descriptor);
    if (status != ERROR_SUCCESS) {
        if (error) *error = "cannot be examined: " + SystemErrorText(status);
        return false;
    }
    std::unique_ptr<void, LocalFreer> keep(descriptor);
    std::vector<BYTE> user = ThisUser();
    if (user.empty()) {
        if (error) *error = "cannot be examined: this process's user is unknown";
        return false;
    }
    if (!owner || !EqualSid(owner, user.data())) {
        if (error) *error = "belongs to another user";
        return false;
    }
    return true;
}

void WindowsNamedLocks::OnFirstLock(const std::string& name) {
    const std::wstring mutexName = Widen(MutexNameFor(name));
    // The requested rights are SYNCHRONIZE to wait, MUTEX_MODIFY_STATE to release and READ_CONTROL
    // for the owner check.
    HANDLE handle = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE | READ_CONTROL, FALSE, mutexName.c_str());
    bool owned = false;
    if (!handle) {
        // Created already owned; when another process created it in between, the existing mutex
        // is returned without ownership, and is checked and waited for as one opened.
        auto descriptor = OnlyThisUser();
        SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
        // Without a descriptor the mutex gets default security.
        handle = CreateMutexW(descriptor ? &attributes : nullptr, TRUE, mutexName.c_str());
        if (!handle) {
            ReportLocksBetweenProgramsOff("create mutex " + name + ": " + SystemErrorText(GetLastError()));
            return;
        }
        // This is read right after CreateMutexW. Ownership counts only when this call made the
        // mutex.
        owned = GetLastError() != ERROR_ALREADY_EXISTS;
    }
    if (!owned) {
        std::string why;
        // Any mutex this call did not create is checked before it is waited on, so a mutex owned
        // by another user is never taken.
        if (!OwnedByThisUser(handle, &why)) {
            CloseHandle(handle);
            ReportLocksBetweenProgramsOff("mutex " + name + " " + why);
            return;
        }
        WaitForSingleObject(handle, INFINITE);  // WAIT_ABANDONED also hands over ownership
    }
    std::lock_guard lock(handleMutex_);
    // held_ is changed only under handleMutex_.
    held_[name] = handle;
}

void WindowsNamedLocks::OnLastUnlock(const std::string& name) {
    HANDLE handle = nullptr;
    {
        std::lock_guard lock(handleMutex_);
        auto it = held_.find(name);
        // A name with no handle, for example because its first lock reported the locks off, has
        // nothing to release.
        if (it == held_.end()) return;
        handle = static_cast<HANDLE>(it->second);
        held_.erase(it);
    }
    // Release and close happen outside handleMutex_, after the entry is gone.
    ReleaseMutex(handle);
    CloseHandle(handle);
}

}  // namespace tavelin
