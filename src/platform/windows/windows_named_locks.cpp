#include "platform/windows/windows_named_locks.h"

#include <windows.h>

#include <cstdio>

#include "platform/win_text.h"

namespace tavelin {

WindowsNamedLocks::~WindowsNamedLocks() {
    for (auto& [name, handle] : held_) CloseHandle(static_cast<HANDLE>(handle));
}

std::string WindowsNamedLocks::MutexNameFor(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '\\') out += "%5C";
        else if (c == '%') out += "%25";
        else out += c;
    }
    return out;
}

void WindowsNamedLocks::OnFirstLock(const std::string& name) {
    const std::wstring mutexName = Widen(MutexNameFor(name));
    HANDLE handle = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, mutexName.c_str());
    if (handle) {
        WaitForSingleObject(handle, INFINITE);  // WAIT_ABANDONED also hands over ownership
    } else {
        // CreateMutexW with initial ownership: when another process created it in between, the
        // existing mutex is returned without ownership, so wait for it then.
        handle = CreateMutexW(nullptr, TRUE, mutexName.c_str());
        if (!handle) {
            // Without the mutex the lock still serialises this process's threads.
            std::fprintf(stderr, "create mutex %s: %s\n", name.c_str(), SystemErrorText(GetLastError()).c_str());
            return;
        }
        if (GetLastError() == ERROR_ALREADY_EXISTS) WaitForSingleObject(handle, INFINITE);
    }
    std::lock_guard lock(handleMutex_);
    held_[name] = handle;
}

void WindowsNamedLocks::OnLastUnlock(const std::string& name) {
    HANDLE handle = nullptr;
    {
        std::lock_guard lock(handleMutex_);
        auto it = held_.find(name);
        if (it == held_.end()) return;
        handle = static_cast<HANDLE>(it->second);
        held_.erase(it);
    }
    ReleaseMutex(handle);
    CloseHandle(handle);
}

}  // namespace tavelin
