#pragma once
// The capture channel as the program opens it: its held-back key table sent first (the daemon
// reports key events only to the connection that holds the table), and recording on, so that
// every key is reported and not only the held-back ones, for tests that watch all keys.
#include <array>
#include <span>

#include "driverlink/filter_monitor.h"
#include "contract/filter_contract.h"

namespace tavelin::test {

inline bool OpenLikeTheProgram(FilterMonitor& monitor, bool record = true, std::span<const HeldKey> held = {}) {
    if (!monitor.channel().OpenChannel()) return false;
    monitor.channel().Control(IOCTL_FLT_SET_KEYS, EncodeKeyTable(held));
    if (record) {
        static constexpr std::array<uint8_t, 4> kOn{1, 0, 0, 0};
        monitor.channel().Control(IOCTL_FLT_SET_RECORD, kOn);
    }
    return true;
}

}  // namespace tavelin::test
