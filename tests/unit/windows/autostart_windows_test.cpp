// Starting with the desktop on Windows: the user's Run value, against the registry itself (run
// under wine in the cross build). The tests use a key of their own below HKEY_CURRENT_USER and
// remove it, so that a run on a real machine leaves the user's Run key alone.
#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
// clang-format on

#include <string>

#include "platform/autostart.h"
#include "platform/autostart_windows.h"

namespace tavelin {
namespace {

constexpr const wchar_t* kTestKey = L"Software\\TavelinToolsTest\\Run";
constexpr const wchar_t* kTestChoiceKey = L"Software\\TavelinToolsTest\\Choice";

std::wstring StoredCommand() {
    wchar_t data[1024] = {};
    DWORD bytes = sizeof data;
    DWORD type = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, kTestKey, kRunValue, RRF_RT_REG_SZ, &type, data, &bytes) != ERROR_SUCCESS)
        return L"(none)";
    return data;
}

class RunKeyTest : public ::testing::Test {
protected:
    void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TavelinToolsTest"); }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TavelinToolsTest"); }
};

TEST_F(RunKeyTest, OnWritesTheQuotedProgramWithHidAndOffRemovesIt) {
    const std::filesystem::path program = L"C:\\Program Files\\Tavelin Tools\\TavelinTools.exe";
    auto autostart = MakeRunKeyAutostart(kTestKey, kRunValue, program, kTestChoiceKey);
    AutostartState state;
    std::string error;
    ASSERT_TRUE(autostart->Read(state, &error)) << error;
    EXPECT_FALSE(state.on);

    ASSERT_TRUE(autostart->Set(true, &error)) << error;
    EXPECT_EQ(StoredCommand(), L"\"C:\\Program Files\\Tavelin Tools\\TavelinTools.exe\" -hid");
    ASSERT_TRUE(autostart->Read(state, &error)) << error;
    EXPECT_TRUE(state.on);
    EXPECT_EQ(state.source, "HKEY_CURRENT_USER\\Software\\TavelinToolsTest\\Run\\TavelinTools");

    ASSERT_TRUE(autostart->Set(false, &error)) << error;
    EXPECT_EQ(StoredCommand(), L"(none)");
    ASSERT_TRUE(autostart->Read(state, &error)) << error;
    EXPECT_FALSE(state.on);
    ASSERT_TRUE(autostart->Set(false, &error)) << error;  // off twice is no error
}

TEST_F(RunKeyTest, OnWithoutAProgramFailsNamingTheValue) {
    std::string error;
    EXPECT_FALSE(MakeRunKeyAutostart(kTestKey, kRunValue, {}, kTestChoiceKey)->Set(true, &error));
    EXPECT_NE(error.find("HKEY_CURRENT_USER\\Software\\TavelinToolsTest\\Run\\TavelinTools"), std::string::npos) << error;
    EXPECT_EQ(StoredCommand(), L"(none)");
}

// On by default: the first start of a user who never chose writes the Run value; once the user
// has turned it off, later starts leave it off, and a value the user removed elsewhere is not
// written back.
TEST_F(RunKeyTest, TheDefaultIsOnUntilTheUserChooses) {
    const std::filesystem::path program = L"C:\\Tools\\TavelinTools.exe";
    auto autostart = MakeRunKeyAutostart(kTestKey, kRunValue, program, kTestChoiceKey);
    std::string error;
    AutostartState state;
    ASSERT_TRUE(autostart->ApplyDefault(&error)) << error;
    EXPECT_EQ(StoredCommand(), L"\"C:\\Tools\\TavelinTools.exe\" -hid");

    ASSERT_TRUE(autostart->Set(false, &error)) << error;
    ASSERT_TRUE(autostart->ApplyDefault(&error)) << error;
    ASSERT_TRUE(autostart->Read(state, &error)) << error;
    EXPECT_FALSE(state.on);

    ASSERT_TRUE(autostart->Set(true, &error)) << error;
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kTestKey, kRunValue);
    ASSERT_TRUE(autostart->ApplyDefault(&error)) << error;
    EXPECT_EQ(StoredCommand(), L"(none)");

    // Where the program is not known (the command-line tool), the default waits for the program.
    RegDeleteTreeW(HKEY_CURRENT_USER, kTestChoiceKey);
    ASSERT_TRUE(MakeRunKeyAutostart(kTestKey, kRunValue, {}, kTestChoiceKey)->ApplyDefault(&error)) << error;
    EXPECT_EQ(StoredCommand(), L"(none)");
    ASSERT_TRUE(autostart->ApplyDefault(&error)) << error;
    EXPECT_NE(StoredCommand(), L"(none)");
}

TEST(AutostartWindowsTest, TheProgramsSettingIsTheUsersRunValue) {
    // Only read: the user's real Run key is not changed by a test.
    AutostartState state;
    std::string error;
    EXPECT_TRUE(MakeAutostart(L"C:\\t.exe")->Read(state, &error)) << error;
    if (state.on) {
        EXPECT_EQ(state.source, "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\TavelinTools");
    }
    EXPECT_EQ(RunCommandLine(L"D:\\a b\\TavelinTools.exe"), L"\"D:\\a b\\TavelinTools.exe\" -hid");
}

}  // namespace
}  // namespace tavelin
