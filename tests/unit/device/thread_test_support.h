#pragma once
// Helpers for the worker-thread tests: a condition the test thread waits for (in real time, with a
// generous guard so a fault fails the test instead of hanging it).
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tavelin::testing {

class Progress {
public:
    template <class Change>
    void Update(Change change) {
        {
            std::lock_guard lock(mutex_);
            change();
        }
        changed_.notify_all();
    }
    template <class Condition>
    bool Await(Condition condition) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), condition);
    }
    template <class Reader>
    auto Read(Reader read) {
        std::lock_guard lock(mutex_);
        return read();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
};

}  // namespace tavelin::testing
