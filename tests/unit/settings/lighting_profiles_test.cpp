/*
 * Exercises EffectProfile and SideLightProfile, each a fixed array of entries plus a current index
 * kept in an XML file. Load returns false and writes the built-in defaults back when the file is
 * missing or malformed. Values read are cut to 8 bits and then limited, a current index above the
 * entry count reads as 0, and entries absent from the file take their defaults. SetCurrent and
 * Reset save at once, while Save and Serialize write exactly the fixed entries. Tests run in
 * scratch directories and compare bytes against data files of the expected defaults.
 */
#include <gtest/gtest.h>

#include "settings/lighting_profiles.h"
#include "support/scratch_dir.h"

namespace tavelin {
namespace {

using test_support::DataFile;
using test_support::ReadBytes;
using test_support::ScratchDir;
using test_support::WriteBytes;

// Speed cycles through 0–4 by i % 5 and selection counts up from 0, so with 25 items entry 19 has
// selection 19 and the last five items lie beyond the 20 entries.
std::string EffectFile(const std::string& sel, int items) {
    std::string text = "<effect sel=\"" + sel + "\">";
    for (int i = 0; i < items; ++i)
        text += "<item speed=\"" + std::to_string(i % 5) + "\" brightness=\"1\" deriction=\"1\" selection=\"" +
                std::to_string(i) + "\"/>";
    return text + "</effect>";
}

TEST(LightingProfilesTest, MissingFilesAreCreatedWithTheDefaults) {
    ScratchDir dir;
    EffectProfile effects;
    // A missing file still fails the load, yet the defaults are written to that path and the
    // profile holds them.
    EXPECT_FALSE(effects.Load(dir / "ledeffect.xml"));
    EXPECT_EQ(ReadBytes(dir / "ledeffect.xml"), ReadBytes(DataFile("lighting/ledeffect_defaults.xml")));
    // The default current index is 20, one past the last of the 20 entries, so Entry(-1), which
    // asks for the current entry, gives null.
    EXPECT_EQ(effects.Current(), 20);
    EXPECT_EQ(effects.Entry(-1), nullptr);

    SideLightProfile side;
    EXPECT_FALSE(side.Load(dir / "sidemodel.xml"));
    EXPECT_EQ(ReadBytes(dir / "sidemodel.xml"), ReadBytes(DataFile("lighting/sidemodel_defaults.xml")));
    // The side defaults select mode 0, so Entry(-1) is the same object as Entry(0); mode 11 is the
    // last one and defaults to brightness 7.
    ASSERT_NE(side.Entry(-1), nullptr);
    EXPECT_EQ(side.Entry(-1), side.Entry(0));
    EXPECT_EQ(side.Entry(11)->Brightness(), 7);
}

TEST(LightingProfilesTest, MalformedFileIsReplacedByTheDefaultsAndNullPathChangesNothing) {
    ScratchDir dir;
    // The item element is never closed, so the document fails to parse.
    WriteBytes(dir / "ledeffect.xml", "<effect sel=\"3\"><item speed=\"1\"></effect>");
    EffectProfile effects;
    EXPECT_FALSE(effects.Load(dir / "ledeffect.xml"));
    EXPECT_NE(effects.LastError().find("ledeffect.xml"), std::string::npos) << effects.LastError();
    EXPECT_EQ(ReadBytes(dir / "ledeffect.xml"), ReadBytes(DataFile("lighting/ledeffect_defaults.xml")));

    // SetCurrent saves at once and succeeds because the failed Load above still set the path.
    ASSERT_TRUE(effects.SetCurrent(3));
    // An empty path fails without touching the values or the path already held.
    EXPECT_FALSE(effects.Load(""));
    EXPECT_EQ(effects.Current(), 3);
    EXPECT_EQ(effects.path, dir / "ledeffect.xml");
}

TEST(LightingProfilesTest, EffectValuesAreLimitedAndMissingEntriesGetTheDefaults) {
    EffectProfile effects;
    ASSERT_TRUE(effects.Load(DataFile("lighting/ledeffect_limits.xml"))) << effects.LastError();
    EXPECT_EQ(effects.Current(), 3);
    EXPECT_EQ(effects.effects[0], (EffectEntry{5, 4, 0, 1}));    // limited; no "selection" gives 1
    EXPECT_EQ(effects.effects[1], (EffectEntry{1, 2, 1, 44}));   // any element name; 300 keeps its low 8 bits
    EXPECT_EQ(effects.effects[2], (EffectEntry{4, 4, 1, 2}));    // -1 and 260 cut to 8 bits, then limited
    EXPECT_EQ(effects.effects[3], (EffectEntry{0, 3, 0, 255}));  // first attribute wins
    EXPECT_EQ(effects.effects[4], (EffectEntry{5, 0, 0, 0}));    // not in the file: the defaults
    EXPECT_EQ(effects.effects[19], (EffectEntry{5, 0, 0, 0}));
    // With current 3, Entry(-1) is entry 3; 20 is past the last index and -2 is not the -1 that
    // means current, so both give null.
    EXPECT_EQ(effects.Entry(-1), &effects.effects[3]);
    EXPECT_EQ(effects.Entry(20), nullptr);
    EXPECT_EQ(effects.Entry(-2), nullptr);
}

TEST(LightingProfilesTest, SideBrightnessUsesTheLowFourBitsAndAboveSevenBecomesZero) {
    SideLightProfile side;
    ASSERT_TRUE(side.Load(DataFile("lighting/sidemodel_limits.xml")));
    // 12 equals the mode count and is kept, but it names no mode, so Entry(-1) is null.
    EXPECT_EQ(side.Current(), 12);
    EXPECT_EQ(side.Entry(-1), nullptr);
    // 8 keeps its low four bits, 8, which is above seven and so reads as 0.
    EXPECT_EQ(side.modes[0].Brightness(), 0);  // 8
    EXPECT_EQ(side.modes[1].Brightness(), 1);  // 17
    EXPECT_EQ(side.modes[2].Brightness(), 7);
    EXPECT_EQ(side.modes[3].Brightness(), 0);  // absent
    EXPECT_EQ(side.modes[4].Brightness(), 7);  // not in the file: the default
    side.modes[5].bytes[0] = 0x3A;             // reserved low bits are neither written nor read
    // Brightness sits in the top four bits of bytes[0]: 0x3A reads as 3, and SetBrightness(6)
    // replaces only that nibble, giving 0x6A with the low A kept.
    EXPECT_EQ(side.modes[5].Brightness(), 3);
    side.modes[5].SetBrightness(6);
    EXPECT_EQ(side.modes[5].bytes[0], 0x6A);
}

// One sel case: which profile to load, the raw sel text, and the Current() expected after
// LoadFromBytes.
struct SelCase {
    bool sideLight;
    const char* sel;
    int32_t current;
};

class LightingSelTest : public ::testing::TestWithParam<SelCase> {};

TEST_P(LightingSelTest, CurrentIndexAboveTheCountReadsAsZero) {
    const SelCase& c = GetParam();
    // A document with a sel but no items still loads, and every entry keeps its default.
    std::string file = "<effect sel=\"" + std::string(c.sel) + "\"/>";
    if (c.sideLight) {
        SideLightProfile side;
        ASSERT_TRUE(side.LoadFromBytes(file));
        EXPECT_EQ(side.Current(), c.current);
    } else {
        EffectProfile effects;
        ASSERT_TRUE(effects.LoadFromBytes(file));
        EXPECT_EQ(effects.Current(), c.current);
    }
}

// Effects keep 0–20 and side lights keep 0–12; a value above the count, a negative, an overflowing
// or an empty sel reads as 0.
INSTANTIATE_TEST_SUITE_P(Cases, LightingSelTest,
                         ::testing::Values(SelCase{false, "20", 20}, SelCase{false, "21", 0}, SelCase{false, "7", 7},
                                           SelCase{false, "-1", 0}, SelCase{false, "99999999999", 0},
                                           SelCase{false, "", 0}, SelCase{true, "12", 12}, SelCase{true, "13", 0},
                                           SelCase{true, "11", 11}, SelCase{true, "-12", 0}));

TEST(LightingProfilesTest, ExtraChildrenAreIgnoredAndSavingWritesExactlyTheEntries) {
    ScratchDir dir;
    WriteBytes(dir / "ledeffect.xml", EffectFile("2", 25));
    EffectProfile effects;
    ASSERT_TRUE(effects.Load(dir / "ledeffect.xml"));
    EXPECT_EQ(effects.effects[19].selection, 19);
    // Save writes back to the path Load used.
    ASSERT_TRUE(effects.Save());
    std::string saved = ReadBytes(dir / "ledeffect.xml");
    size_t items = 0;
    // Each "<item" occurrence is counted, so 20 shows that the five extra children were dropped.
    for (size_t at = saved.find("<item"); at != std::string::npos; at = saved.find("<item", at + 1)) ++items;
    EXPECT_EQ(items, 20u);

    // What was written reads back to the same values and the same bytes.
    EffectProfile again;
    ASSERT_TRUE(again.Load(dir / "ledeffect.xml"));
    EXPECT_EQ(again.effects, effects.effects);
    EXPECT_EQ(again.Current(), 2);
    // Serialize matching the saved bytes shows that a save, reload and re-serialize round trip is
    // byte-stable.
    EXPECT_EQ(again.Serialize(), saved);
}

TEST(LightingProfilesTest, SetCurrentAndResetSaveAtOnce) {
    ScratchDir dir;
    SideLightProfile side;
    // The load fails because the file is missing, but it creates the defaults and sets the path
    // that SetCurrent saves to.
    side.Load(dir / "sidemodel.xml");
    // This change is unsaved until SetCurrent writes the whole profile, as the reread shows.
    side.Entry(4)->SetBrightness(2);
    ASSERT_TRUE(side.SetCurrent(4));
    SideLightProfile reread;
    ASSERT_TRUE(reread.Load(dir / "sidemodel.xml"));
    EXPECT_EQ(reread.Current(), 4);
    EXPECT_EQ(reread.Entry(-1)->Brightness(), 2);
    ASSERT_TRUE(reread.SetCurrent(-7));  // any value is stored; outside the range means none
    EXPECT_EQ(reread.Entry(-1), nullptr);
    // The raw -7 reaches the file unchanged, even though a later Load would read a negative as 0.
    EXPECT_NE(ReadBytes(dir / "sidemodel.xml").find("sel=\"-7\""), std::string::npos);
    ASSERT_TRUE(reread.Reset());
    EXPECT_EQ(ReadBytes(dir / "sidemodel.xml"), ReadBytes(DataFile("lighting/sidemodel_defaults.xml")));

    EffectProfile effects;
    effects.Load(dir / "ledeffect.xml");
    // Both the speed change and the current index 7 are saved, then wiped by Reset, leaving the
    // file byte-equal to the defaults.
    effects.Entry(7)->speed = 3;
    ASSERT_TRUE(effects.SetCurrent(7));
    ASSERT_TRUE(effects.Reset());
    EXPECT_EQ(ReadBytes(dir / "ledeffect.xml"), ReadBytes(DataFile("lighting/ledeffect_defaults.xml")));
}

}  // namespace
}  // namespace tavelin
