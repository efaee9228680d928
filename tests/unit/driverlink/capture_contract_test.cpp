// The capture contract as the program meets it: the daemon's own logic in the simulated world,
// reached through the same socket client the program uses on Linux.
#include <gtest/gtest.h>

#include "contract/filter_contract.h"
#include "platform/sim/sim_driver_package.h"

namespace tavelin {
namespace {

std::vector<std::string> Seen(const SimSystemInput& system) {
    std::vector<std::string> seen;
    for (const auto& event : system.Events()) seen.push_back(Describe(event));
    return seen;
}

constexpr uint32_t kLimitMs = 10000;  // a guard against a hang, not a timing rule

// Issues a read on `device` and returns it (pending or already answered).
std::shared_ptr<DriverRequest> Read(DriverDevice& device) {
    std::shared_ptr<DriverRequest> request;
    EXPECT_EQ(device.Issue(IOCTL_FLT_READ_EVENT, {}, 4, request), IssueStatus::Pending);
    return request;
}

// The output of a read once it has completed.
std::vector<uint8_t> Completed(const std::shared_ptr<DriverRequest>& request) {
    EXPECT_EQ(request->Done().Wait(kLimitMs), kWaitObject0);
    EXPECT_TRUE(request->Succeeded());
    return request->Output();
}

TEST(CaptureContractTest, HeldBackKeysReachTheProgramButNotTheSystem) {
    SimDriverPackage package;
    auto device = package.filter->Open(std::string(kFilterDevicePath), 0xC0000000u);
    ASSERT_TRUE(device);
    HeldKey held[] = {{0x07, 0x04}};
    std::shared_ptr<DriverRequest> setKeys;
    ASSERT_EQ(device->Issue(IOCTL_FLT_SET_KEYS, EncodeKeyTable(held), 0, setKeys), IssueStatus::Pending);
    EXPECT_EQ(Completed(setKeys), std::vector<uint8_t>{});

    auto read = Read(*device);
    ASSERT_TRUE(package.filter->AwaitPendingReads(1));
    EXPECT_FALSE(read->Done().IsSet());  // left pending until a key comes
    package.filter->PushKey({0x07, 0x0004, true});
    EXPECT_EQ(Completed(read), (std::vector<uint8_t>{0x04, 0x00, 0x07, 0x01}));

    // Not listed: passed on, and not reported (typed into another window, nobody's business)...
    package.filter->PushKey({0x07, 0x0005, true});
    package.filter->PushKey({0x07, 0x0005, false});
    package.filter->PushKey({0x07, 0x0004, false});
    EXPECT_EQ(Completed(Read(*device)), (std::vector<uint8_t>{0x04, 0x00, 0x07, 0x00}));
    // ...unless the program records (here queued, as no read is pending).
    std::shared_ptr<DriverRequest> record;
    ASSERT_EQ(device->Issue(IOCTL_FLT_SET_RECORD, std::vector<uint8_t>{1, 0, 0, 0}, 0, record), IssueStatus::Pending);
    EXPECT_EQ(Completed(record), std::vector<uint8_t>{});
    package.filter->PushKey({0x07, 0x0006, true});
    package.filter->PushKey({0x07, 0x0006, false});
    EXPECT_EQ(Completed(Read(*device)), (std::vector<uint8_t>{0x06, 0x00, 0x07, 0x01}));
    EXPECT_EQ(Completed(Read(*device)), (std::vector<uint8_t>{0x06, 0x00, 0x07, 0x00}));
    EXPECT_EQ(Seen(*package.system),
              (std::vector<std::string>{"key 07:0005 down", "key 07:0005 up", "key 07:0006 down", "key 07:0006 up"}));
}

TEST(CaptureContractTest, AReleaseGoesWhereItsPressWentWhenTheTableChanges) {
    SimDriverPackage package;
    auto device = package.filter->Open(std::string(kFilterDevicePath), 0xC0000000u);
    std::shared_ptr<DriverRequest> request;
    HeldKey held[] = {{0x07, 0x04}};
    package.filter->PushKey({0x07, 0x0005, true});  // passed on
    device->Issue(IOCTL_FLT_SET_KEYS, EncodeKeyTable(held), 0, request);
    package.filter->PushKey({0x07, 0x0004, true});  // held back
    HeldKey other[] = {{0x07, 0x05}};
    device->Issue(IOCTL_FLT_SET_KEYS, EncodeKeyTable(other, 256), 0, request);
    package.filter->PushKey({0x07, 0x0005, false});  // its press reached the system
    package.filter->PushKey({0x07, 0x0004, false});  // its press did not
    EXPECT_EQ(Seen(*package.system), (std::vector<std::string>{"key 07:0005 down", "key 07:0005 up"}));
}

TEST(CaptureContractTest, CancelEndsPendingReadsAndAbsentDriverRefusesOpens) {
    SimDriverPackage package;
    auto device = package.filter->Open(std::string(kFilterDevicePath), 0xC0000000u);
    std::shared_ptr<DriverRequest> table;
    ASSERT_EQ(device->Issue(IOCTL_FLT_SET_KEYS, EncodeKeyTable(std::span<const HeldKey>{}), 0, table), IssueStatus::Pending);
    Completed(table);
    auto first = Read(*device);
    auto second = Read(*device);
    first->Cancel();
    EXPECT_TRUE(first->Done().IsSet());
    EXPECT_FALSE(first->Succeeded());
    EXPECT_EQ(package.filter->PendingReads(), 1u);
    device.reset();  // closing the handle ends its requests
    EXPECT_TRUE(second->Done().IsSet());
    ASSERT_TRUE(package.filter->AwaitOpenDevices(0));
    EXPECT_EQ(package.filter->PendingReads(), 0u);

    std::string error;
    EXPECT_FALSE(package.filter->Open("\\\\.\\other", 0xC0000000u, &error));
    EXPECT_EQ(error, "open \\\\.\\other: no such device");
    package.filter->SetInstalled(false);
    EXPECT_FALSE(package.filter->Open(std::string(kFilterDevicePath), 0xC0000000u, &error));
    package.filter->PushKey({0x07, 0x0004, true});  // no driver: the system gets every key
    EXPECT_EQ(Seen(*package.system), (std::vector<std::string>{"key 07:0004 down"}));
}

}  // namespace
}  // namespace tavelin
