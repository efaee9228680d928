// The Windows ports against the system itself (run under wine in the cross build).
#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
#include <dbt.h>
#include <sddl.h>
// clang-format on

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "device/hid_discovery.h"
#include "driverlink/driver_installation.h"
#include "driverlink/vhidev.h"
#include "platform/file_replace.h"
#include "contract/filter_contract.h"
#include "platform/select/platform_select.h"
#include "platform/win_text.h"
#include "platform/windows/windows_device_monitor.h"
#include "platform/windows/windows_driver_transport.h"
#include "platform/windows/windows_hid_port.h"
#include "platform/windows/keyboard_hook_capture.h"
#include "platform/windows/windows_named_locks.h"
#include "platform/windows/windows_process_runner.h"
#include "settings/settings_directory.h"
#include "support/scratch_dir.h"

namespace tavelin {
namespace {

using test_support::ScratchDir;

// Whether another thread could take the system mutex of lock `name` right now.
bool MutexFreeForAnotherThread(const std::string& name) {
    // Written by the worker thread and read here only after join(), which orders the write before
    // the read.
    bool free = false;
    // A separate thread is needed because a Windows mutex is reentrant for its owner, so a wait
    // from the locking thread would succeed even while the lock is held.
    std::thread([&] {
        // Opens the name MutexNameFor derives from `name`, not `name` itself. SYNCHRONIZE allows
        // the wait and MUTEX_MODIFY_STATE allows the release.
        HANDLE handle = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, WindowsNamedLocks::MutexNameFor(name).c_str());
        if (!handle) {
            free = true;  // nobody holds it: the last holder closed it
            return;
        }
        // A zero timeout keeps the probe from blocking, so WAIT_TIMEOUT means someone holds the
        // mutex. WAIT_ABANDONED also grants ownership, so it counts as free and must be released
        // like a normal acquisition.
        const DWORD result = WaitForSingleObject(handle, 0);
        free = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
        // Releases only what the probe itself acquired, so the mutex is left as it was found.
        if (free) ReleaseMutex(handle);
        CloseHandle(handle);
    }).join();
    return free;
}

// Two locks and then two unlocks: the mutex must stay held after the first Unlock, which shows a
// per-name count, and be free only when the count reaches zero.
TEST(WindowsNamedLocksTest, HeldAsASystemMutexReentrantlyUntilTheLastUnlock) {
    // The second name holds a backslash, which Windows reserves in object names, and a percent
    // sign, which an escaping scheme would use; locking must still work for both.
    for (const std::string name : {"HidDevice::Write", "a\\b%c"}) {
        SCOPED_TRACE(name);
        WindowsNamedLocks locks;
        locks.Lock(name);
        locks.Lock(name);
        EXPECT_FALSE(MutexFreeForAnotherThread(name));
        locks.Unlock(name);
        EXPECT_FALSE(MutexFreeForAnotherThread(name));
        locks.Unlock(name);
        EXPECT_TRUE(MutexFreeForAnotherThread(name));
    }
    // If a backslash became %5C without '%' itself being escaped, these two names would share one
    // mutex.
    EXPECT_NE(WindowsNamedLocks::MutexNameFor("a\\b"), WindowsNamedLocks::MutexNameFor("a%5Cb"));
}

// Two instances in one process must still exclude each other, so the lock lives in the named
// system mutex and not in per-object state.
TEST(WindowsNamedLocksTest, TwoInstancesExcludeEachOther) {
    WindowsNamedLocks first;
    WindowsNamedLocks second;
    first.Lock("HidDevice::Open");
    // Atomic because the other thread writes it while this thread reads it.
    std::atomic<bool> secondHolds{false};
    std::thread other([&] {
        second.Lock("HidDevice::Open");
        secondHolds = true;
        second.Unlock("HidDevice::Open");
    });
    // Before the first Unlock the other thread cannot have set the flag, whether or not it has
    // reached Lock yet.
    EXPECT_FALSE(secondHolds);
    first.Unlock("HidDevice::Open");
    other.join();
    // join() orders the flag's write before this read, so the second instance did get the lock
    // once the first let go.
    EXPECT_TRUE(secondHolds);
}

TEST(WindowsNamedLocksTest, AMutexOfAnotherUserIsNotUsed) {
    // Ours: made by the locks, owned by this user.
    {
        WindowsNamedLocks locks;
        locks.Lock("owner-check");
        // The test expects the mutex under the bare name, so MutexNameFor must leave a plain name
        // like this one unchanged. READ_CONTROL is enough to read the owner.
        HANDLE ours = OpenMutexA(READ_CONTROL, FALSE, "owner-check");
        ASSERT_NE(ours, nullptr);
        std::string error;
        EXPECT_TRUE(WindowsNamedLocks::OwnedByThisUser(ours, &error)) << error;
        CloseHandle(ours);
        locks.Unlock("owner-check");
    }
    // Another owner's mutex, open to everyone: the system lets only a privileged process make one.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // SDDL for owner SYSTEM and a DACL granting generic all access to Everyone, so this process
    // can open the mutex yet does not own it.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("O:SYD:(A;;GA;;;WD)", SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    // Given a real lock's name, so the later Lock on that name meets an object that already
    // exists.
    HANDLE foreign = CreateMutexA(&attributes, FALSE, "HidDevice::Close");
    LocalFree(descriptor);
    // Making an object owned by SYSTEM needs a privilege, so an ordinary test account ends the
    // test here.
    if (!foreign) GTEST_SKIP() << "a mutex owned by another user cannot be made here";
    std::string error;
    const bool ownedByUs = WindowsNamedLocks::OwnedByThisUser(foreign, &error);
    if (ownedByUs) {
        CloseHandle(foreign);
        GTEST_SKIP() << "the system gave the mutex to this user anyway";
    }
    EXPECT_NE(error.find("another user"), std::string::npos) << error;
    WindowsNamedLocks locks;
    locks.Lock("HidDevice::Close");
    // The probe opens the foreign mutex by name. Finding it free while `locks` holds the lock
    // shows that Lock neither waited on it nor took it.
    EXPECT_TRUE(MutexFreeForAnotherThread("HidDevice::Close")) << "the foreign mutex was not taken";
    locks.Unlock("HidDevice::Close");
    CloseHandle(foreign);
}

// Runs print_args.exe with `commandLine` and returns the arguments it saw.
std::vector<std::string> ArgumentsSeenBy(const std::string& commandLine, int* exitCode = nullptr) {
    // A fresh scratch folder per call keeps one run's output file from being read by the next.
    ScratchDir dir;
    const auto out = dir.path() / "args.bin";
    // print_args takes its output path from its environment, so this relies on the runner passing
    // this process's environment on to the child.
    SetEnvironmentVariableW(L"PRINT_ARGS_OUT", out.c_str());
    WindowsProcessRunner runner;
    std::string error;
    int code = -1;
    // ProgramDirectory ends in a backslash (checked below), so the helper's path is simply
    // appended.
    EXPECT_TRUE(runner.RunAndWait(runner.ProgramDirectory() + PRINT_ARGS_PATH, commandLine, &code, &error)) << error;
    // Cleared again so children started by later tests do not write to this file.
    SetEnvironmentVariableW(L"PRINT_ARGS_OUT", nullptr);
    if (exitCode) *exitCode = code;
    std::ifstream in(out, std::ios::binary);
    std::vector<std::string> arguments;
    std::string argument;
    while (std::getline(in, argument, '\0')) arguments.push_back(argument);
    return arguments;
}

TEST(WindowsProcessRunnerTest, TheStartedProgramSplitsTheCommandLineAsSplitCommandLineDoes) {
    // The lines cover quoting edge cases: backslashes before a quote, an escaped quote next to
    // shell-like text, an empty quoted argument, and doubled backslashes not followed by a quote.
    for (const char* line : {
             " remove root\\vhidev",
             " install \"C:\\Program Files\\Tavelin Tools\\driver\\x64\\vhidev.inf\" root\\vhidev",
             " a\\\\\"b c\" d",
             " \"a\\\"b\" ; del *",
             " \"\" x",
             " trailing\\\\ back\\slash",
         }) {
        SCOPED_TRACE(line);
        // SplitCommandLine is the reference, so a mismatch means the child saw different arguments
        // than it predicts.
        EXPECT_EQ(ArgumentsSeenBy(line), SplitCommandLine(line));
    }
}

TEST(WindowsProcessRunnerTest, TheInstallerReceivesTheInfPathExactly) {
    // Besides a plain path, these carry an embedded quote with option-like text, backslashes
    // before a quote and a trailing backslash. InstallCommandLine must quote each one so the child
    // gets exactly three arguments.
    for (const std::string inf : {"C:\\Program Files\\Tavelin Tools\\driver\\x64\\vhidev.inf",
                                  "C:\\x\" --force \"\\vhidev.inf", "C:\\odd\\\\\"\\vhidev.inf", "C:\\trailing\\"}) {
        SCOPED_TRACE(inf);
        EXPECT_EQ(ArgumentsSeenBy(InstallCommandLine(inf)), (std::vector<std::string>{"install", inf, "root\\vhidev"}));
    }
}

TEST(WindowsProcessRunnerTest, ReportsTheExitCodeAndAProgramThatCannotStart) {
    // Set before the run so the child sees it; print_args returns atoi of the value, here 7.
    SetEnvironmentVariableW(L"PRINT_ARGS_EXIT", L"7");
    int code = 0;
    ArgumentsSeenBy(" x", &code);
    SetEnvironmentVariableW(L"PRINT_ARGS_EXIT", nullptr);
    EXPECT_EQ(code, 7);

    WindowsProcessRunner runner;
    std::string error;
    // A program that does not exist must fail to start, and the error must name its file.
    EXPECT_FALSE(runner.RunAndWait(runner.ProgramDirectory() + "missing\\devcon.exe", " remove root\\vhidev", nullptr, &error));
    EXPECT_NE(error.find("devcon.exe"), std::string::npos) << error;
    // An empty program path must fail as well.
    EXPECT_FALSE(runner.RunAndWait("", " x", nullptr, &error));
}

TEST(WindowsProcessRunnerTest, ProgramFolderAndDriverArchitecture) {
    WindowsProcessRunner runner;
    const std::string dir = runner.ProgramDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '\\');
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(dir + PRINT_ARGS_PATH)));
    EXPECT_EQ(runner.DriverArchitecture(), "x64");
}

TEST(WindowsFileReplaceTest, ReplacesKeepsAttributesAndLeavesNoTemporaryFile) {
    ScratchDir dir;
    const auto path = dir.path() / "macro.xml";
    // The first write creates the file, so the replace also works when no old file exists.
    ASSERT_TRUE(ReplaceFileAtomically(path, "old"));
    // Hidden is set between the two writes. A replace that only put a new file in place would lose
    // it, so the later check shows the old file's attributes were carried over.
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
    std::string error;
    ASSERT_TRUE(ReplaceFileAtomically(path, "new content", &error)) << error;
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes, "new content");
    EXPECT_TRUE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN);
    // The folder must hold only macro.xml afterwards, so no temporary used for the write is left
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(WindowsFileReplaceTest, FailuresKeepTheOldFileAndSayWhy) {
    ScratchDir dir;
    const auto path = dir.path() / "record.xml";
    ASSERT_TRUE(ReplaceFileAtomically(path, "old"));
    // A read-only target makes the replace fail; the error must say why, and the old content must
    // survive.
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    std::string error;
    EXPECT_FALSE(ReplaceFileAtomically(path, "new", &error));
    EXPECT_NE(error.find("read-only"), std::string::npos) << error;
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes, "old");
    // The read-only bit is cleared so the file is ordinary again for cleanup.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    // A missing parent folder is not created: the write fails and the error names it.
    EXPECT_FALSE(ReplaceFileAtomically(dir.path() / "missing" / "x.xml", "data", &error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

// The id of a process that ran and is gone.
DWORD IdOfAnEndedProcess() {
    // CreateProcessW may modify its command-line buffer, so it gets writable storage through
    // std::wstring::data().
    std::wstring commandLine = L"print_args.exe";
    const std::filesystem::path program = std::filesystem::u8path(WindowsProcessRunner().ProgramDirectory() + PRINT_ARGS_PATH);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The exit code is ignored; only the id of a process that has already ended matters.
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return 0;
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // The id stays in the struct after both handles are closed.
    return process.dwProcessId;
}

TEST(WindowsFileReplaceTest, TemporariesOfSavesWhoseProcessIsGoneAreRemoved) {
    ScratchDir dir;
    const DWORD gone = IdOfAnEndedProcess();
    ASSERT_NE(gone, 0u);
    const std::string stale = "macro.xml.tmp" + std::to_string(gone) + "-3";
    const std::string ours = "macro.xml.tmp" + std::to_string(GetCurrentProcessId()) + "-99";
    // Four candidates: a stale temporary of macro.xml, one of this live process, a suffix not of
    // the form <pid>-<n>, and another file's temporary. Only the first may be removed.
    for (const std::string& name : {stale, ours, std::string("macro.xml.tmpnotes"), std::string("other.xml.tmp1-0")})
        std::ofstream(dir.path() / name) << "x";
    // Saving macro.xml is what sweeps its own stale temporaries.
    ASSERT_TRUE(ReplaceFileAtomically(dir.path() / "macro.xml", "data"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / stale));
    for (const std::string& kept : {ours, std::string("macro.xml.tmpnotes"), std::string("other.xml.tmp1-0")})
        EXPECT_TRUE(std::filesystem::exists(dir.path() / kept)) << kept;
}

TEST(WindowsFileReplaceTest, WritesThroughASymbolicLink) {
    ScratchDir dir;
    const auto target = dir.path() / "real" / "macro.xml";
    std::filesystem::create_directories(target.parent_path());
    ASSERT_TRUE(ReplaceFileAtomically(target, "old"));
    const auto link = dir.path() / "macro.xml";
    // Wine says yes to CreateSymbolicLinkW and makes nothing.
    const bool made = CreateSymbolicLinkW(link.c_str(), L"real\\macro.xml", SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    const DWORD attributes = GetFileAttributesW(link.c_str());
    if (!made || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "symbolic links cannot be made here";
    // FollowLinks must resolve the link to the real file, which is what the replace then writes.
    EXPECT_EQ(FollowLinks(link), target);
    std::string error;
    // Writing through the link must change the target's content instead of putting a plain file
    // where the link was.
    ASSERT_TRUE(ReplaceFileAtomically(link, "new", &error)) << error;
    const DWORD after = GetFileAttributesW(link.c_str());
    EXPECT_TRUE(after != INVALID_FILE_ATTRIBUTES && (after & FILE_ATTRIBUTE_REPARSE_POINT)) << "the link stays a link";
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(target, bytes));
    EXPECT_EQ(bytes, "new");
}

TEST(WindowsFileReplaceTest, ReadsOnlyRegularFilesBelowTheLimit) {
    ScratchDir dir;
    // 2000 bytes: above the 1000-byte limit used in the cases and exactly at the 2000-byte limit
    // below.
    std::ofstream(dir.path() / "big.xml") << std::string(2000, 'x');
    struct Case {
        std::filesystem::path path;
        ReadOutcome outcome;
        const char* says;
    } cases[] = {
        {"NUL", ReadOutcome::Failed, "not a regular file"},
        {dir.path(), ReadOutcome::Failed, "not a regular file"},
        {dir.path() / "big.xml", ReadOutcome::Failed, "larger than"},
        {dir.path() / "missing.xml", ReadOutcome::Missing, "missing.xml"},
        {dir.path() / "no" / "missing.xml", ReadOutcome::Missing, "missing.xml"},
    };
    // Each failure must leave the output buffer untouched and give a reason. A missing file, even
    // in a missing folder, counts as Missing and not Failed. "NUL" is the Windows null device.
    for (const Case& c : cases) {
        std::string bytes = "unchanged", error;
        EXPECT_EQ(ReadFileBytes(c.path, bytes, &error, 1000), c.outcome) << c.path;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(bytes, "unchanged");
    }
    std::string bytes;
    // A size equal to the limit is read, so the limit is inclusive. A null error pointer is
    // accepted.
    EXPECT_EQ(ReadFileBytes(dir.path() / "big.xml", bytes, nullptr, 2000), ReadOutcome::Read);
    EXPECT_EQ(bytes.size(), 2000u);
}

TEST(WindowsSettingsDirectoryTest, HomeVariableThenTheWritableProgramFolder) {
    ScratchDir dir;
    const auto home = dir.path() / "home";
    // Set both in the process environment and in the C runtime's own copy, since a reader may
    // consult either.
    SetEnvironmentVariableW(L"TAVELIN_HOME", home.c_str());
    _wputenv_s(L"TAVELIN_HOME", home.c_str());
    // The folder is created when it is absent, as the next check shows.
    EXPECT_EQ(SettingsDirectory(), home);
    EXPECT_TRUE(std::filesystem::is_directory(home));
    // A folder passed in explicitly wins over the variable.
    EXPECT_EQ(SettingsDirectory(dir.path() / "cli"), dir.path() / "cli");
    // An empty value removes the variable from the C runtime environment.
    _wputenv_s(L"TAVELIN_HOME", L"");
    SetEnvironmentVariableW(L"TAVELIN_HOME", nullptr);
    // The test program's folder is writable: the settings live beside it, and no probe file stays.
    const auto programDir = ProgramDirectory();
    // Counting entries before and after shows that the writability probe removed its file.
    const auto before = std::distance(std::filesystem::directory_iterator(programDir), {});
    EXPECT_EQ(SettingsDirectory(), programDir);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(programDir), {}), before);
}

// Sends the monitor's window one WM_DEVICECHANGE broadcast about a device interface.
void SendInterfaceBroadcast(HWND window, WPARAM event, const GUID& classGuid, const std::wstring& path) {
    // DEV_BROADCAST_DEVICEINTERFACE_W already holds one wchar_t of dbcc_name, which leaves room
    // for the terminating NUL that the memcpy copies.
    std::vector<uint8_t> storage(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) + path.size() * sizeof(wchar_t));
    auto* broadcast = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(storage.data());
    broadcast->dbcc_size = static_cast<DWORD>(storage.size());
    broadcast->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    broadcast->dbcc_classguid = classGuid;
    std::memcpy(broadcast->dbcc_name, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
    // The checks that follow rely on SendMessageW returning only after the window has handled the
    // message.
    SendMessageW(window, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(broadcast));
}

TEST(WindowsDeviceMonitorTest, AMessageOnlyWindowTurnsBroadcastsIntoNotices) {
    WindowsDeviceMonitor monitor;
    std::vector<DeviceChangeNotice> notices;
    std::string error;
    ASSERT_TRUE(monitor.Start([&](const DeviceChangeNotice& notice) { notices.push_back(notice); }, &error)) << error;
    EXPECT_TRUE(monitor.IsRunning());
    // The monitor's window is found by its class among the message-only windows.
    HWND window = FindWindowExW(HWND_MESSAGE, nullptr, WindowsDeviceMonitor::kWindowClass, nullptr);
    ASSERT_NE(window, nullptr);

    GUID hid;
    // The copy turns kHidInterfaceClass into a GUID whatever its declared type.
    std::memcpy(&hid, &kHidInterfaceClass, sizeof hid);
    const GUID storage{0x53F56307u, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};
    const std::wstring path = L"\\\\?\\hid#vid_1a2c&pid_7e80&mi_01&col07#7&2a&0&0006#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    SendInterfaceBroadcast(window, DBT_DEVICEARRIVAL, hid, path);
    SendInterfaceBroadcast(window, DBT_DEVICEREMOVECOMPLETE, storage, L"\\\\?\\usbstor#disk");
    SendInterfaceBroadcast(window, DBT_DEVICEQUERYREMOVE, hid, path);  // not an arrival or removal
    DEV_BROADCAST_HDR volume{sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_VOLUME, 0};
    // A volume header is another device type and must produce no notice.
    SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&volume));

    // Of the four messages, only the HID arrival and the removal of the other class count.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].kind, DeviceChangeKind::Arrival);
    EXPECT_EQ(notices[0].path, "\\\\?\\hid#vid_1a2c&pid_7e80&mi_01&col07#7&2a&0&0006#{4d1e55b2-f16f-11cf-88cb-001111000030}");
    EXPECT_EQ(notices[0].interfaceClass, DeviceInterfaceClass::Hid);
    EXPECT_EQ(notices[1].kind, DeviceChangeKind::Removal);
    // A removal is reported even for a class that is not HID, marked Other.
    EXPECT_EQ(notices[1].interfaceClass, DeviceInterfaceClass::Other);

    monitor.Stop();
    EXPECT_FALSE(monitor.IsRunning());
    // Stop must also destroy the window.
    EXPECT_EQ(FindWindowExW(HWND_MESSAGE, nullptr, WindowsDeviceMonitor::kWindowClass, nullptr), nullptr);
}

TEST(WindowsHidPortTest, ListsOnlyHidInterfacesAndExplainsAFailedOpen) {
    WindowsHidPort port;
    // Every listed path must be a HID interface path.
    for (const auto& entry : port.EnumerateInterfaces()) EXPECT_NE(entry.path.find("hid#"), std::string::npos) << entry.path;
    // No keyboard of ours is attached here: discovery finds nothing and opens nothing.
    EXPECT_EQ(FindHidInterfaces(port, 0x1A2C, 0, nullptr, -1, -1), nullptr);
    std::string error;
    // This path names no present device, so Open fails and the error must quote the path.
    EXPECT_EQ(port.Open("\\\\?\\hid#vid_1a2c&pid_7e80&mi_01&col07#none#{4d1e55b2-f16f-11cf-88cb-001111000030}",
                        kHidReadWriteShared, &error),
              nullptr);
    EXPECT_NE(error.find("vid_1a2c"), std::string::npos) << error;
}

TEST(WindowsDriverTransportTest, AnAbsentDriverIsAReasonedFailure) {
    WindowsDriverTransport transport;
    std::string error;
    // 0xC0000000 is GENERIC_READ | GENERIC_WRITE. With no driver the open fails and the error
    // names the device.
    EXPECT_EQ(transport.Open("\\\\.\\vhidflt", 0xC0000000u, &error), nullptr);
    EXPECT_NE(error.find("vhidflt"), std::string::npos) << error;
}

#ifndef FSCTL_PIPE_LISTEN
// Defined here for SDK headers that lack it.
#define FSCTL_PIPE_LISTEN CTL_CODE(FILE_DEVICE_NAMED_PIPE, 2, METHOD_BUFFERED, FILE_ANY_ACCESS)
#endif

// A pipe's listen request stays pending until a client connects: a stand-in device whose
// requests complete or are cancelled on cue.
HANDLE MakeListeningPipe(const std::wstring& name) {
    // FILE_FLAG_OVERLAPPED lets a listen request stay pending as asynchronous I/O: one instance
    // with 64-byte buffers.
    return CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE, 1, 64, 64, 0, nullptr);
}

TEST(WindowsDriverTransportTest, PendingRequestsCompleteOrAreCancelled) {
    // The process id in the name keeps test processes running side by side apart.
    const std::wstring name = L"\\\\.\\pipe\\tavelin-test-" + std::to_wstring(GetCurrentProcessId());
    {
        auto device = MakeWindowsDriverDevice(MakeListeningPipe(name));
        std::shared_ptr<DriverRequest> request;
        // A listen ends only when a client connects, so it must come back Pending.
        ASSERT_EQ(device->Issue(FSCTL_PIPE_LISTEN, {}, 0, request), IssueStatus::Pending);
        EXPECT_FALSE(request->Done().IsSet());
        // Connecting a client is what completes the listen.
        HANDLE client = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(client, INVALID_HANDLE_VALUE);
        EXPECT_EQ(request->Done().Wait(kInfinite), kWaitObject0);
        EXPECT_TRUE(request->Succeeded());
        CloseHandle(client);
    }
    // Both ways to cancel: the single request, then every request of the device.
    for (bool all : {false, true}) {
        auto device = MakeWindowsDriverDevice(MakeListeningPipe(name));
        std::shared_ptr<DriverRequest> request;
        ASSERT_EQ(device->Issue(FSCTL_PIPE_LISTEN, {}, 0, request), IssueStatus::Pending);
        if (all) device->CancelAll();
        else request->Cancel();
        EXPECT_EQ(request->Done().Wait(kInfinite), kWaitObject0);
        // A cancelled request ends, but not as a success.
        EXPECT_FALSE(request->Succeeded());
    }
}

TEST(WindowsPlatformTest, TheSystemsOwnPortsAreTheDefault) {
    // Cleared so the empty name falls to the default and not to a selection taken from the
    // environment.
    _wputenv_s(L"TAVELIN_PLATFORM", L"");
    auto platform = MakePlatform("");
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ(platform->name, "windows");
    EXPECT_NE(dynamic_cast<WindowsInputHidPort*>(platform->hid.get()), nullptr);
    EXPECT_NE(dynamic_cast<WindowsCaptureTransport*>(platform->driver.get()), nullptr);
    EXPECT_NE(dynamic_cast<WindowsDeviceMonitor*>(MakeDeviceMonitor(*platform).get()), nullptr);
    std::string error;
    // An unsupported name yields no platform, and the error mentions the supported one.
    EXPECT_EQ(MakePlatform("linux", &error), nullptr);
    EXPECT_NE(error.find("windows"), std::string::npos) << error;
    EXPECT_EQ(MakePlatform("sim-wired")->name, "sim-wired");
}

// The sim worlds run no capture daemon on Windows: the keyboard is there, the driver package is
// not, and installing it fails with its reasons instead of reaching outside the sim world.
TEST(WindowsPlatformTest, TheSimWorldsAreAMachineWithoutTheDriverPackage) {
    for (const char* name : {"sim-wired", "sim-receiver", "sim-both"}) {
        SCOPED_TRACE(name);
        auto platform = MakeSimPlatform(name);
        ASSERT_NE(platform, nullptr);
        // These worlds make no sim driver.
        EXPECT_EQ(platform->simDriver, nullptr);
        EXPECT_FALSE(platform->hid->EnumerateInterfaces().empty());

        const std::string path(kFilterDevicePath);
        std::string error;
        EXPECT_EQ(platform->driver->Open(path, 0xC0000000u, &error), nullptr);
        // The error carries the system's own file-not-found text, as opening an absent device
        // would.
        EXPECT_EQ(error, "open " + path + ": " + SystemErrorText(ERROR_FILE_NOT_FOUND));

        // A program that is there, which the system's runner would start.
        const std::string installer = platform->processes->ProgramDirectory() + PRINT_ARGS_PATH;
        int exitCode = -1;
        // print_args exists, yet the sim runner does not start it, so exitCode keeps its -1.
        EXPECT_FALSE(platform->processes->RunAndWait(installer, " remove root\\vhidev", &exitCode, &error));
        EXPECT_EQ(exitCode, -1);
        EXPECT_EQ(error, "start " + installer + ": " + SystemErrorText(ERROR_FILE_NOT_FOUND));
        // The sim runner still reports the real program folder.
        EXPECT_EQ(platform->processes->ProgramDirectory(), WindowsProcessRunner().ProgramDirectory());

        VHidev vhidev;
        vhidev.UsePort(platform->hid);
        // With no driver package, installing fails and leaves the virtual device closed.
        EXPECT_FALSE(InstallDrivers(vhidev, *platform->processes, "", platform->driver.get()));
        EXPECT_FALSE(vhidev.IsOpen());
    }
}

}  // namespace
}  // namespace tavelin
