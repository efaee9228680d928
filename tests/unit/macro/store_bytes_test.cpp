// Both stores write their files straight into the output. The bytes must stay exactly what a
// pugixml tree of the same content writes, for every content a user or a file can put there:
// each case here is compared with such a tree.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "macro/assignment_store.h"
#include "macro/macro_store.h"
#include "settings/number_text.h"
#include "settings/xml_util.h"

namespace tavelin {
namespace {

std::string TreeBytes(const MacroStore& store) {
    pugi::xml_document doc;
    pugi::xml_node config = doc.append_child("config");
    config.append_attribute("type") = store.type;
    config.append_attribute("repeat") = store.repeat;
    config.append_attribute("mode") = store.mode;
    config.append_attribute("delay") = store.delay;
    config.append_attribute("media") = store.media;
    config.append_attribute("function") = store.function;
    config.append_attribute("group") = store.group;
    config.append_attribute("skcode") = store.skcode;
    config.append_attribute("play") = store.play;
    pugi::xml_node macro = doc.append_child("macro");
    for (const MacroGroup& g : store.groups) {
        pugi::xml_node group = macro.append_child("group");
        group.append_attribute("name") = g.name.c_str();
        for (const MacroItem& item : g.items) {
            pugi::xml_node node = group.append_child("item");
            node.append_attribute("code") = item.code;
            node.append_attribute("state") = item.state;
            node.append_attribute("delay") = item.delay;
            node.append_attribute("name") = item.name.c_str();
        }
    }
    return SerializeDocument(doc);
}

std::string TreeBytes(const AssignmentStore::List& list) {
    pugi::xml_document doc;
    for (const KeyAssignment& a : list) {
        pugi::xml_node record = doc.append_child("record");
        record.append_attribute("code") = HexText(static_cast<uint32_t>(a.code)).c_str();
        record.append_attribute("play") = a.play;
        record.append_attribute("type") = a.type;
        record.append_attribute("repeat") = a.repeat;
        record.append_attribute("name") = a.name.c_str();
        record.append_attribute("group") = a.group.c_str();
        for (const MacroItem& item : a.items) {
            pugi::xml_node node = record.append_child("item");
            node.append_attribute("code") = HexText(item.code).c_str();
            node.append_attribute("state") = item.state;
            node.append_attribute("delay") = item.delay;
            node.append_attribute("name") = item.name.c_str();
        }
    }
    return SerializeDocument(doc);
}

// Names that need escaping or are cut short: every byte value, markup characters, UTF-8, a NUL
// inside (a tree holds the name up to it), and the empty name.
std::vector<std::string> AwkwardNames() {
    std::string everyByte;
    for (int c = 1; c < 256; ++c) everyByte += static_cast<char>(c);
    return {"", "Group 0", everyByte, "\"&<>'", "\t\r\n", "\xE5\xAE\x8F \xF0\x9F\x98\x80", std::string("ab\0cd", 5),
            "&amp; already"};
}

TEST(StoreBytesTest, MacroStoreWritesWhatATreeOfTheSameContentWrites) {
    MacroStore store;
    EXPECT_EQ(store.Serialize(), TreeBytes(store)) << "defaults, no groups";
    store.type = INT32_MIN;
    store.repeat = -1;
    store.skcode = INT32_MAX;
    store.groups.push_back(MacroGroup{"no items", {}});
    uint32_t n = 0;
    for (const std::string& name : AwkwardNames()) {
        MacroGroup& g = store.groups.emplace_back();
        g.name = name;
        g.items.push_back(MacroItem{n, n % 2, UINT32_MAX - n, name});
        g.items.push_back(MacroItem{UINT32_MAX, 0, 0, ""});
        ++n;
    }
    const std::string bytes = store.Serialize();
    EXPECT_EQ(bytes, TreeBytes(store));

    MacroStore read;
    ASSERT_TRUE(read.LoadFromBytes(bytes)) << read.LastError();
    EXPECT_EQ(read.Serialize(), bytes);
}

TEST(StoreBytesTest, AssignmentStoreWritesWhatATreeOfTheSameContentWrites) {
    AssignmentStore::List list;
    EXPECT_EQ(AssignmentStore::Serialize(list), TreeBytes(list)) << "no assignments: the declaration alone";
    KeyAssignment bare;
    bare.code = 0x0007003A;
    list.push_back(bare);
    int32_t n = 0;
    for (const std::string& name : AwkwardNames()) {
        KeyAssignment a;
        a.code = n % 2 ? -1 : 0x000C00E9;
        a.play = n % 2 ? INT32_MIN : 8;
        a.type = n;
        a.repeat = -n;
        a.name = name;
        a.group = name + "g";
        a.items.push_back(MacroItem{0x00070004, 1, 10, name});
        a.items.push_back(MacroItem{UINT32_MAX, UINT32_MAX, UINT32_MAX, ""});
        list.push_back(a);
        ++n;
    }
    const std::string bytes = AssignmentStore::Serialize(list);
    EXPECT_EQ(bytes, TreeBytes(list));

    AssignmentStore read;
    ASSERT_TRUE(read.LoadFromBytes(bytes)) << read.LastError();
    EXPECT_EQ(read.Serialize(), bytes);
}

// Attributes read in one pass keep the rules of a look-up by name: case ignored, the first match
// wins, a name that only starts like the wanted one does not match, an absent one reads "".
TEST(StoreBytesTest, OnePassAttributeReadingKeepsTheLookUpRules) {
    pugi::xml_document doc;
    ASSERT_TRUE(ParseDocument(doc, R"(<e codeX="9" CODE="1" code="2" Delay="3" nam="4"/>)", pugi::encoding_utf8));
    constexpr std::array<std::string_view, 4> names{"code", "state", "delay", "name"};
    const auto values = AttributesNoCase(doc.first_child(), names);
    EXPECT_STREQ(values[0], "1");
    EXPECT_STREQ(values[1], "");
    EXPECT_STREQ(values[2], "3");
    EXPECT_STREQ(values[3], "");
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_STREQ(values[i], FirstAttributeNoCase(doc.first_child(), names[i]).value()) << names[i];
}

}  // namespace
}  // namespace tavelin
