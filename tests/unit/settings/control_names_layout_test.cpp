#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <set>
#include <string>

#include "settings/control_names.h"

namespace tavelin {
namespace {

void CollectWidgetNames(const pugi::xml_node& node, std::vector<std::string>& names) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (std::string(child.name()) == "widget" && child.attribute("name")) names.push_back(child.attribute("name").value());
        CollectWidgetNames(child, names);
    }
}

// The identifiers are handed out in the order in which the names first occur in the layouts the
// program is built with, main window first.
TEST(ControlNamesLayoutTest, IdentifiersFollowFirstOccurrenceInTheLayouts) {
    std::vector<std::string> names;
    for (const char* layout : {"main_window.ui", "macro.ui"}) {
        pugi::xml_document doc;
        std::string path = std::string(TAVELIN_TEST_DATA) + "/../../uires/layout/" + layout;
        ASSERT_TRUE(doc.load_file(path.c_str())) << path;
        CollectWidgetNames(doc, names);
    }
    std::set<std::string> seen;
    int32_t previous = kNameStartId;
    int known = 0;
    for (const std::string& name : names) {
        if (!seen.insert(name).second) continue;
        std::u16string wide(name.begin(), name.end());
        auto id = FindControlId(wide);
        if (!id) continue;  // layout-only names (title-bar buttons, Qt's own) have no row
        EXPECT_EQ(*id, previous + 1) << name;
        previous = *id;
        ++known;
    }
    EXPECT_GE(known, 60);  // nearly every row comes from a layout; the rest are the message box's
}

}  // namespace
}  // namespace tavelin
