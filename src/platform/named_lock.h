#pragma once
// System-wide locks by name, shared with every process of the same user, and re-entrant for the
// thread that holds them. Linux: a lock file per name held with flock
// (platform/linux/file_named_locks.h); Windows: a named mutex per name
// (platform/windows/windows_named_locks.h); sim: in-process only.
#include <atomic>
#include <memory>
#include <string>

namespace tavelin {

class NamedLocks {
public:
    virtual ~NamedLocks() = default;
    // Waits without limit until this thread holds the lock `name`.
    virtual void Lock(const std::string& name) = 0;
    virtual void Unlock(const std::string& name) = 0;
};

// Holds a named lock for a scope.
class ScopedNamedLock {
public:
    ScopedNamedLock(NamedLocks& locks, std::string name) : locks_(locks), name_(std::move(name)) {
        locks_.Lock(name_);
    }
    ~ScopedNamedLock() { locks_.Unlock(name_); }
    ScopedNamedLock(const ScopedNamedLock&) = delete;
    ScopedNamedLock& operator=(const ScopedNamedLock&) = delete;

private:
    NamedLocks& locks_;
    std::string name_;
};

// In-process named locks: a recursive mutex per name. The base of the Linux locks and the sim's
// whole implementation.
class ProcessNamedLocks : public NamedLocks {
public:
    ProcessNamedLocks();
    ~ProcessNamedLocks() override;
    void Lock(const std::string& name) override;
    void Unlock(const std::string& name) override;

protected:
    // Called with the in-process lock held, when this thread takes the name for the first time
    // (depth 0 to 1) and when it gives it up (1 to 0).
    virtual void OnFirstLock(const std::string& name);
    virtual void OnLastUnlock(const std::string& name);
    // For a system lock that cannot be used (`reason` says why): the names then serialise this
    // process's threads alone, and the user is told so once, on standard error.
    void ReportLocksBetweenProgramsOff(const std::string& reason);

private:
    std::atomic<bool> reported_{false};
    struct Entry;
    Entry& EntryFor(const std::string& name);
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tavelin
