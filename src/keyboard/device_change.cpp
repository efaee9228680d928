#include "keyboard/device_change.h"

#include "device/hid_discovery.h"

namespace tavelin {

DeviceChangeHandler::DeviceChangeHandler(KeyboardLink& link, IDeviceChangeTarget& target)
    : link_(link), target_(target) {}

DeviceChangeOutcome DeviceChangeHandler::OnDeviceChange(const DeviceChangeNotice& notice) {
    if (notice.interfaceClass != DeviceInterfaceClass::Hid) return DeviceChangeOutcome::Ignored;
    const auto ids = ParseInterfacePath(notice.path);
    if (!ids) return DeviceChangeOutcome::Ignored;

    // Exact match on all four numbers: the receiver entry's -1 matches only a path without a
    // collection, so another collection of the receiver leaves the link alone.
    const int entry =
        KeyboardLink::FindTableEntry(ids->vendorId, ids->productId, ids->interfaceNumber, ids->collectionNumber);
    bool reopened = false;
    if (entry >= 0) {
        const DeviceTableEntry& table = kDeviceTable[static_cast<size_t>(entry)];
        link_.device.Close();
        if (link_.device.Open(table.vendorId, table.productId, table.interfaceNumber, table.collectionNumber,
                              &link_.attributeVersion)) {
            link_.viaReceiver = table.viaReceiver;
            reopened = true;
        } else {
            // That interface is gone or unusable; another one of the table may still be there (the
            // wired keyboard when the receiver was pulled, or the other way round).
            reopened = link_.OpenKeyboard() != 0;
        }
    }

    const bool arrival = notice.kind == DeviceChangeKind::Arrival;
    DeviceChangeOutcome outcome;
    if (link_.device.IsOpen()) {
        // A pending restore ends only when the keyboard has really come back, that is when this
        // notice reopened the link. A keyboard that restarts reports the removal of its other
        // interfaces while the old handle still counts as open; ending the restore there would
        // let the removal of the command interface that follows close the window.
        target_.RefreshAfterReconnect();
        if (reopened) target_.RestoreEnded();
        outcome = DeviceChangeOutcome::Refreshed;
    } else {
        link_.firmwareVersion = -1;
        target_.ShowFirmwareVersion();
        outcome = DeviceChangeOutcome::KeyboardLost;
        // During a factory restore the keyboard restarts: the window waits for it to come back.
        if (!arrival && !target_.RestorePending()) outcome = DeviceChangeOutcome::Disconnected;
    }
    // The channel is reopened on every arrival; a removal leaves it alone.
    if (arrival) target_.ReopenFilterChannel();
    if (reopened) target_.Reconnected();
    if (outcome == DeviceChangeOutcome::Disconnected) target_.ShowDisconnected();
    return outcome;
}

}  // namespace tavelin
