#pragma once
// The {pointer, value} pair a thread object carries for its users. It is set once: the first
// call with a non-null pointer stores it and later calls leave it alone, so a reader that has
// seen the pair can keep using it for the thread object's lifetime.
#include <atomic>
#include <cstdint>

namespace tavelin {

struct ThreadParam {
    void* pointer = nullptr;
    int32_t value = 0;
};

class ThreadParamSlot {
public:
    ThreadParamSlot() = default;
    ThreadParamSlot(const ThreadParamSlot&) = delete;
    ThreadParamSlot& operator=(const ThreadParamSlot&) = delete;
    ~ThreadParamSlot() { delete stored_.load(); }

    // True when this call stored the pair.
    bool Set(void* pointer, int32_t value) {
        if (pointer == nullptr) return false;
        auto* fresh = new ThreadParam{pointer, value};
        ThreadParam* expected = nullptr;
        if (stored_.compare_exchange_strong(expected, fresh)) return true;
        delete fresh;
        return false;
    }
    // Null until a pair is stored.
    const ThreadParam* Get() const { return stored_.load(); }

private:
    std::atomic<ThreadParam*> stored_{nullptr};
};

}  // namespace tavelin
