#include "platform/named_lock.h"

#include <cstdio>
#include <map>
#include <mutex>

namespace tavelin {

struct ProcessNamedLocks::Entry {
    std::recursive_mutex mutex;
    int depth = 0;  // guarded by `mutex`
};

struct ProcessNamedLocks::State {
    std::mutex mapMutex;
    std::map<std::string, std::unique_ptr<Entry>> entries;
};

ProcessNamedLocks::ProcessNamedLocks() : state_(std::make_unique<State>()) {}
ProcessNamedLocks::~ProcessNamedLocks() = default;

ProcessNamedLocks::Entry& ProcessNamedLocks::EntryFor(const std::string& name) {
    std::lock_guard lock(state_->mapMutex);
    auto& slot = state_->entries[name];
    if (!slot) slot = std::make_unique<Entry>();
    return *slot;
}

void ProcessNamedLocks::Lock(const std::string& name) {
    Entry& entry = EntryFor(name);
    entry.mutex.lock();
    if (entry.depth++ == 0) OnFirstLock(name);
}

void ProcessNamedLocks::Unlock(const std::string& name) {
    Entry& entry = EntryFor(name);
    if (--entry.depth == 0) OnLastUnlock(name);
    entry.mutex.unlock();
}

void ProcessNamedLocks::ReportLocksBetweenProgramsOff(const std::string& reason) {
    if (!reported_.exchange(true))
        std::fprintf(stderr, "TavelinTools: locks between programs are off: %s\n", reason.c_str());
}

void ProcessNamedLocks::OnFirstLock(const std::string&) {}
void ProcessNamedLocks::OnLastUnlock(const std::string&) {}

}  // namespace tavelin
