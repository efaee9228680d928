// Hostile config.xml, ledeffect.xml and sidemodel.xml files: the configuration reads what it can
// or stays empty; the lighting profiles read what they can or put their defaults in the file. None
// crashes, and the lighting files on disk afterwards always read back.
#include <gtest/gtest.h>

#include <functional>

#include "settings/device_config.h"
#include "settings/lighting_profiles.h"
#include "support/scratch_dir.h"

namespace tavelin {
namespace {

using test_support::AsciiToUtf16LittleEndian;
using test_support::BinaryGarbage;
using test_support::DataFile;
using test_support::DeepNesting;
using test_support::ReadBytes;
using test_support::ScratchDir;
using test_support::WriteBytes;

// 20 << 20 is 20,971,520 bytes.
constexpr size_t kTwentyMegabytes = 20u << 20;

// ---- config.xml ----

std::string ManyFunctionKeys(int count) {
    // Each key gets the name f<i> and the code i written in decimal; since codes are read as
    // hexadecimal, key 4999 ends up with code 0x4999.
    std::string text = "<funkey>";
    for (int i = 0; i < count; ++i) text += "<k name=\"f" + std::to_string(i) + "\" code=\"" + std::to_string(i) + "\"/>";
    return text + "</funkey>";
}

// A 20 MB name beside a long combination.
std::string HugeConfig() {
    std::string code;
    // Each piece "224:1,,4:0 ," yields two pairs once its space is dropped and its comma runs are
    // split. So 50000 pieces give the 100000 pairs checked below, with codes[1] equal to {4, 0}.
    for (int i = 0; i < 50000; ++i) code += "224:1,,4:0 ,";
    // The local section after the huge element checks that reading goes on past it.
    return "<combkey><k name=\"" + std::string(kTwentyMegabytes, 'n') + "\" code=\"" + code +
           "\"/></combkey><local language=\"cn\"/>";
}

struct ConfigCase {
    std::string name;
    std::function<std::string()> file;
    bool loads;
    // check runs only when loads says Load must succeed.
    std::function<void(const DeviceConfig&)> check;
};

class ConfigHostileTest : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigHostileTest, ReadsWhatItCanOrStaysEmpty) {
    const ConfigCase& c = GetParam();
    if (test_support::kThreadSanitizer && c.name == "TwentyMegabytes") GTEST_SKIP() << "size, not threads";
    ScratchDir dir;
    WriteBytes(dir / "config.xml", c.file());
    DeviceConfig config;
    // Loading the sample first means a failing case must also clear the values that load left
    // behind, which the checks below depend on.
    ASSERT_TRUE(config.Load(DataFile("config/config_sample.xml")));
    EXPECT_EQ(config.Load(dir / "config.xml"), c.loads) << config.LastError();
    if (c.loads && c.check) c.check(config);
    if (!c.loads) {
        EXPECT_EQ(config.chinese, 0);
        EXPECT_EQ(config.vendorId, 0);
        EXPECT_TRUE(config.functionKeys.empty());
        EXPECT_TRUE(config.combinationKeys.empty());
        // A failed load also leaves no parsed document behind.
        EXPECT_FALSE(config.document.first_child());
    }
    // In every case, whether it loaded or not, no function key with an empty name remains.
    for (const FunctionKeyEntry& entry : config.functionKeys) EXPECT_FALSE(entry.name.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, ConfigHostileTest,
    ::testing::Values(
        ConfigCase{"Empty", [] { return std::string(); }, false, {}},
        ConfigCase{"Truncated", [] { return ReadBytes(DataFile("config/config_sample.xml")).substr(0, 400); }, false, {}},
        ConfigCase{"BinaryGarbage", [] { return BinaryGarbage(65536, 7); }, false, {}},
        ConfigCase{"UnclosedDeepNesting", [] { return DeepNesting(100000, false); }, false, {}},
        ConfigCase{"Utf16", [] { return AsciiToUtf16LittleEndian("<usb vid=\"1a2c\"/><local language=\"cn\"/>"); }, true,
                   [](const DeviceConfig& c) {
                       // UTF-16 input is read like UTF-8, so vid 1a2c and language cn both come
                       // through.
                       EXPECT_EQ(c.vendorId, 0x1a2c);
                       EXPECT_EQ(c.chinese, 1);
                   }},
        ConfigCase{"TwentyMegabytes", HugeConfig, true,
                   [](const DeviceConfig& c) {
                       // One combination holds both the 20 MB name and all 100000 pairs.
                       ASSERT_EQ(c.combinationKeys.size(), 1u);
                       EXPECT_EQ(c.combinationKeys[0].name.size(), kTwentyMegabytes);
                       EXPECT_EQ(c.combinationKeys[0].codes.size(), 100000u);
                       EXPECT_EQ(c.combinationKeys[0].codes[1], (KeyCodePair{4, 0}));
                       EXPECT_EQ(c.chinese, 1);
                   }},
        ConfigCase{"NumbersBeyond32Bits",
                   [] {
                       return std::string(
                           "<usb vid=\"123456789\" pid=\"-123456789\" interface=\"0xffffffff\"/>"
                           "<funkey><k name=\"a\" code=\"123456789\"/></funkey>"
                           "<combkey><k code=\"99999999999:4294967296\"/></combkey>");
                   },
                   true,
                   [](const DeviceConfig& c) {
                       // Values are read as hexadecimal and held at the limits. 0x123456789 is
                       // above INT32_MAX and -0x123456789 below INT32_MIN. 0xffffffff is also
                       // above INT32_MAX, because the field is signed.
                       EXPECT_EQ(c.vendorId, INT32_MAX);
                       EXPECT_EQ(c.productId, INT32_MIN);
                       EXPECT_EQ(c.interfaceNumber, INT32_MAX);
                       // The unsigned code 0x123456789 stops at 0xFFFFFFFF.
                       EXPECT_EQ(c.functionKeys[0].code, 0xFFFFFFFFu);
                       // Combination numbers are decimal: 99999999999 and 4294967296 both exceed
                       // INT32_MAX.
                       EXPECT_EQ(c.combinationKeys[0].codes, (std::vector<KeyCodePair>{{INT32_MAX, INT32_MAX}}));
                   }},
        ConfigCase{"NegativeNumbers",
                   [] {
                       return std::string(
                           "<usb vid=\"-10\" subdevice=\" -0x1\"/><funkey><k name=\"a\" code=\"-1\"/></funkey>"
                           "<combkey><k code=\"-4:-1\"/></combkey>");
                   },
                   true,
                   [](const DeviceConfig& c) {
                       // "-10" read as hexadecimal is -16; " -0x1" is accepted with its leading
                       // space and prefix and gives -1.
                       EXPECT_EQ(c.vendorId, -16);
                       EXPECT_EQ(c.subDevice, -1);
                       // A negative code stops at the unsigned lower limit 0, while combination
                       // values keep their signs.
                       EXPECT_EQ(c.functionKeys[0].code, 0u);
                       EXPECT_EQ(c.combinationKeys[0].codes, (std::vector<KeyCodePair>{{-4, -1}}));
                   }},
        ConfigCase{"ThousandsOfEntries", [] { return ManyFunctionKeys(5000); }, true,
                   [](const DeviceConfig& c) {
                       // All 5000 keys are kept.
                       ASSERT_EQ(c.functionKeys.size(), 5000u);
                       EXPECT_EQ(c.functionKeys[4999].code, 0x4999u);
                   }},
        ConfigCase{"MarkupAndNonAsciiInNames",
                   [] {
                       return std::string(
                           "<funkey><k name=\"&lt;&amp;&gt; &#x4E2D;\xC3\xA9\xFF\" path=\"a&quot;b\"/></funkey>"
                           "<combkey><k name=\"&#0;\"/></combkey>");
                   },
                   true,
                   [](const DeviceConfig& c) {
                       // Entities are expanded, &#x4E2D; becoming its three UTF-8 bytes, and raw
                       // non-ASCII bytes, even the lone 0xFF, pass through unchanged.
                       EXPECT_EQ(c.functionKeys[0].name, "<&> \xE4\xB8\xAD\xC3\xA9\xFF");
                       EXPECT_EQ(c.functionKeys[0].path, "a\"b");
                       // The combination named by the reference &#0; is still kept as one entry.
                       EXPECT_EQ(c.combinationKeys.size(), 1u);
                   }},
        ConfigCase{"DuplicateSectionsAndAttributes",
                   [] {
                       return std::string(
                           "<USB vid=\"1\" VID=\"2\"/><usb vid=\"3\"/><local language=\"en\"/><local language=\"cn\"/>"
                           "<funkey><k name=\"a\" NAME=\"b\" code=\"1\"/><k name=\"a\" code=\"1\"/></funkey>"
                           "<funkey><k name=\"c\"/></funkey>");
                   },
                   true,
                   [](const DeviceConfig& c) {
                       // The first usb section, written USB, wins, and within it the first vid
                       // attribute. The first local section, with en, wins too, so chinese is 0.
                       EXPECT_EQ(c.vendorId, 1);
                       EXPECT_EQ(c.chinese, 0);
                       // Only the first funkey section is read. Its two keys are both kept though
                       // their names repeat, and the first key's name comes from name, not NAME.
                       ASSERT_EQ(c.functionKeys.size(), 2u);
                       EXPECT_EQ(c.functionKeys[0].name, "a");
                   }}),
    [](const ::testing::TestParamInfo<ConfigCase>& info) { return info.param.name; });

// ---- ledeffect.xml and sidemodel.xml ----

std::string ManyItems(int count, const char* attributes) {
    // Builds one effect root with sel 1 and count identical items.
    std::string text = "<effect sel=\"1\">";
    for (int i = 0; i < count; ++i) text += std::string("<item ") + attributes + "/>";
    return text + "</effect>";
}

struct LightingCase {
    std::string name;
    std::function<std::string()> file;
    bool loads;  // false: the defaults are applied and written
    std::function<void(const EffectProfile&, const SideLightProfile&)> check;
};

class LightingHostileTest : public ::testing::TestWithParam<LightingCase> {};

TEST_P(LightingHostileTest, ReadsWhatItCanOrWritesTheDefaults) {
    const LightingCase& c = GetParam();
    if (test_support::kThreadSanitizer && c.name == "TwentyMegabytes") GTEST_SKIP() << "size, not threads";
    ScratchDir dir;
    // Both profiles read the same bytes.
    std::string bytes = c.file();
    WriteBytes(dir / "ledeffect.xml", bytes);
    WriteBytes(dir / "sidemodel.xml", bytes);
    EffectProfile effects;
    SideLightProfile side;
    EXPECT_EQ(effects.Load(dir / "ledeffect.xml"), c.loads) << effects.LastError();
    EXPECT_EQ(side.Load(dir / "sidemodel.xml"), c.loads) << side.LastError();
    if (c.loads && c.check) c.check(effects, side);
    if (!c.loads) {
        // On failure each file on disk must now equal its default fixture byte for byte.
        EXPECT_EQ(ReadBytes(dir / "ledeffect.xml"), ReadBytes(DataFile("lighting/ledeffect_defaults.xml")));
        EXPECT_EQ(ReadBytes(dir / "sidemodel.xml"), ReadBytes(DataFile("lighting/sidemodel_defaults.xml")));
    }
    // Whatever was read saves to a file that reads back to the same bytes.
    ASSERT_TRUE(effects.Save());
    ASSERT_TRUE(side.Save());
    EffectProfile effectsAgain;
    SideLightProfile sideAgain;
    ASSERT_TRUE(effectsAgain.Load(dir / "ledeffect.xml"));
    ASSERT_TRUE(sideAgain.Load(dir / "sidemodel.xml"));
    EXPECT_EQ(effectsAgain.Serialize(), ReadBytes(dir / "ledeffect.xml"));
    EXPECT_EQ(sideAgain.Serialize(), ReadBytes(dir / "sidemodel.xml"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, LightingHostileTest,
    ::testing::Values(
        LightingCase{"Empty", [] { return std::string(); }, false, {}},
        LightingCase{"Truncated",
                     [] { return ReadBytes(DataFile("lighting/ledeffect_defaults.xml")).substr(0, 300); }, false, {}},
        LightingCase{"BinaryGarbage", [] { return BinaryGarbage(4096, 3); }, false, {}},
        LightingCase{"Utf16", [] { return AsciiToUtf16LittleEndian("<effect sel=\"3\"><item brightness=\"1\"/></effect>"); },
                     false, {}},
        LightingCase{"TwentyMegabytes",
                     [] {
                         // Twenty items come before a second effect root that carries a 20 MB
                         // attribute; the values checked come from the first root's items.
                         return ManyItems(20, "speed=\"3\" brightness=\"2\"") + "<effect pad=\"" +
                                std::string(kTwentyMegabytes, 'p') + "\"/>";
                     },
                     true,
                     [](const EffectProfile& e, const SideLightProfile& s) {
                         // The effect at index 19 and the side mode at index 11 both take their
                         // values from the item list.
                         EXPECT_EQ(e.effects[19], (EffectEntry{2, 3, 0, 1}));
                         EXPECT_EQ(s.modes[11].Brightness(), 2);
                     }},
        LightingCase{"NumbersBeyond32Bits", [] { return ManyItems(1, "speed=\"4294967299\" brightness=\"99999999999\""); },
                     true,
                     [](const EffectProfile& e, const SideLightProfile& s) {
                         EXPECT_EQ(e.effects[0].speed, 4);       // 0xFFFFFFFF cut to 8 bits, then limited
                         // Brightness 99999999999 ends at 5 in the effect profile.
                         EXPECT_EQ(e.effects[0].brightness, 5);
                         EXPECT_EQ(s.modes[0].Brightness(), 0);  // low four bits 15, above 7
                     }},
        LightingCase{"NegativeNumbers",
                     [] {
                         return std::string(
                             "<effect sel=\"-1\"><item speed=\"-253\" brightness=\"-1\" deriction=\"-255\" "
                             "selection=\"-2\"/></effect>");
                     },
                     true,
                     [](const EffectProfile& e, const SideLightProfile& s) {
                         // A negative sel gives a current selection of 0 in both profiles.
                         EXPECT_EQ(e.Current(), 0);
                         // The other values match keeping the low 8 bits: -253 gives 3, -255 gives
                         // 1 and -2 gives 254. -1 gives 255, which ends at 5.
                         EXPECT_EQ(e.effects[0], (EffectEntry{5, 3, 1, 254}));
                         EXPECT_EQ(s.Current(), 0);
                         // The side profile turns the brightness of -1 into 0.
                         EXPECT_EQ(s.modes[0].Brightness(), 0);
                     }},
        LightingCase{"ThousandsOfItems", [] { return ManyItems(5000, "brightness=\"1\" speed=\"1\""); }, true,
                     [](const EffectProfile& e, const SideLightProfile& s) {
                         // 5000 items leave the root's sel of 1 intact, and the slots checked
                         // still read the items' values.
                         EXPECT_EQ(e.Current(), 1);
                         EXPECT_EQ(e.effects[19].speed, 1);
                         EXPECT_EQ(s.modes[11].Brightness(), 1);
                     }},
        LightingCase{"MarkupAndNonAsciiInValues",
                     [] { return std::string("<effect sel=\"2&amp;\"><item brightness=\"&#x33;\xE4\xB8\xAD\"/></effect>"); },
                     true,
                     [](const EffectProfile& e, const SideLightProfile& s) {
                         // Numbers come from the leading digits after entities are expanded: "2&"
                         // gives 2, and "3" followed by a non-ASCII character gives 3.
                         EXPECT_EQ(e.Current(), 2);
                         EXPECT_EQ(e.effects[0].brightness, 3);
                         EXPECT_EQ(s.modes[0].Brightness(), 3);
                     }},
        LightingCase{"DuplicateRootsAndAttributes",
                     [] {
                         return std::string(
                             "<EFFECT SEL=\"4\" sel=\"5\"><item brightness=\"2\" Brightness=\"3\"/></EFFECT>"
                             "<effect sel=\"9\"><item brightness=\"1\"/></effect>");
                     },
                     true,
                     [](const EffectProfile& e, const SideLightProfile& s) {
                         // The root and its attributes match without regard to case, and the first
                         // wins: SEL 4 over sel 5 and brightness 2 over Brightness 3. The second
                         // root, with sel 9, is ignored.
                         EXPECT_EQ(e.Current(), 4);
                         EXPECT_EQ(e.effects[0].brightness, 2);
                         EXPECT_EQ(s.modes[0].Brightness(), 2);
                     }}),
    [](const ::testing::TestParamInfo<LightingCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tavelin
