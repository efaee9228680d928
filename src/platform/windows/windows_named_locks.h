#pragma once
#include <map>
#include <mutex>

#include "platform/named_lock.h"

namespace tavelin {

// Named locks shared with every process of the same user in this logon session: a named mutex per
// lock name, taken by opening the existing mutex of that name (or creating it already owned)
// while a thread of this process holds the name, and released and closed when it gives it up. A
// mutex left abandoned by a process that ended while holding it counts as taken.
// The mutex is made so that only this user may open it, and one found already there is used only
// when this user owns it: another user cannot hold the program's locks. When it cannot be used,
// the locks serialise this process's threads alone and one warning says why.
class WindowsNamedLocks final : public ProcessNamedLocks {
public:
    WindowsNamedLocks() = default;
    ~WindowsNamedLocks() override;

    // The mutex name for a lock name: a backslash (the namespace separator of mutex names) is
    // written as "%5C" and '%' as "%25", so distinct names never share a mutex.
    static std::string MutexNameFor(const std::string& name);

    // Whether the object behind `handle` belongs to the user this process runs as; false with
    // `error` when not or when that cannot be told.
    static bool OwnedByThisUser(void* handle, std::string* error);

private:
    void OnFirstLock(const std::string& name) override;
    void OnLastUnlock(const std::string& name) override;

    std::mutex handleMutex_;
    std::map<std::string, void*> held_;  // the mutex handle of every name a thread holds
};

}  // namespace tavelin
