#pragma once
// What the simulated operating system receives as input: the keyboard's keys that the capture
// driver passes on, and what the virtual HID device produces from the program's carriers. Tests
// read it to see what a user would have seen happen.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tavelin {

struct SystemInputEvent {
    enum class Source { Keyboard, VirtualDevice };
    enum class Kind { Key, MouseButton, MouseMotion, SystemControl, Consumer };

    Source source = Source::Keyboard;
    Kind kind = Kind::Key;
    uint16_t usagePage = 0;  // Key: the key's page (0x07 for the virtual keyboard)
    uint16_t usage = 0;      // Key/SystemControl/Consumer: the usage; MouseButton: button 0-7
    bool pressed = false;    // Key, MouseButton, SystemControl, Consumer
    int8_t dx = 0, dy = 0, wheel = 0;  // MouseMotion

    bool operator==(const SystemInputEvent&) const = default;
};

// "key 07:0004 down", "button 1 up", "motion 5 -3 0", "system 0081 down", "consumer 00e9 up".
std::string Describe(const SystemInputEvent& event);

class SimSystemInput {
public:
    // Run before every look at the events: waits for input still on its way (the daemon turning
    // carriers already written into reports).
    void SetSettle(std::function<void()> settle);
    void Receive(const SystemInputEvent& event);
    std::vector<SystemInputEvent> Events() const;
    void Clear();

private:
    void Settle() const;

    mutable std::mutex mutex_;
    std::vector<SystemInputEvent> events_;
    mutable std::mutex settleMutex_;
    std::function<void()> settle_;
};

}  // namespace tavelin
