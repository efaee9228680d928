/*
 * Tests the pugixml helpers. Child and attribute lookup ignores case and returns the first match
 * in document order. Serialization gives a declaration, tab indents, line-feed endings and no byte
 * order mark. A document saved to a temporary file loads back, and LoadDocument reports an error
 * once that file is gone.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/file_replace.h"
#include "settings/xml_util.h"

namespace tavelin {
namespace {

TEST(XmlUtilTest, FirstMatchWithoutRegardToCaseInDocumentOrder) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<root><Other/><ITEM n='1'/><item n='2'/></root>"));
    auto root = doc.child("root");
    // ITEM comes before item in the document, so the first match is the one with n='1', and
    // "Other" is skipped.
    EXPECT_STREQ(FirstChildNoCase(root, "item").attribute("n").value(), "1");
    EXPECT_FALSE(FirstChildNoCase(root, "missing"));
    pugi::xml_document attrs;
    ASSERT_TRUE(attrs.load_string("<e Code='a' CODE='b' code='c'/>"));
    // All three spellings match "code", and Code is first.
    EXPECT_STREQ(FirstAttributeNoCase(attrs.first_child(), "code").value(), "a");
    int seen = 0;
    // "Item" matches both ITEM and item, so the callback runs twice.
    ForEachChildNoCase(root, "Item", [&](pugi::xml_node) { ++seen; });
    EXPECT_EQ(seen, 2);
}

TEST(XmlUtilTest, WritesDeclarationTabsLineFeedsAndNoByteOrderMark) {
    pugi::xml_document doc;
    auto group = doc.append_child("group");
    // The ampersand and the < are escaped, the > is left as it is, and the UTF-8 bytes pass
    // through unchanged.
    group.append_attribute("name") = "A & <b> \xE4\xB8\xAD";
    group.append_child("item").append_attribute("code") = "70004";
    EXPECT_EQ(SerializeDocument(doc),
              "<?xml version=\"1.0\"?>\n"
              "<group name=\"A &amp; &lt;b> \xE4\xB8\xAD\">\n"
              "\t<item code=\"70004\" />\n"
              "</group>\n");
}

TEST(XmlUtilTest, SavedDocumentLoadsBack) {
    // The process id keeps concurrent runs from sharing a file.
    auto path = std::filesystem::temp_directory_path() / ("tavelin-xml-" + std::to_string(::getpid()) + ".xml");
    pugi::xml_document doc;
    doc.append_child("config").append_attribute("cn") = "1";
    ASSERT_TRUE(SaveDocument(doc, path));
    pugi::xml_document back;
    ASSERT_TRUE(LoadDocument(back, path));
    EXPECT_STREQ(back.child("config").attribute("cn").value(), "1");
    std::filesystem::remove(path);
    std::string error;
    // Once the file is removed, loading fails and fills the error text.
    EXPECT_FALSE(LoadDocument(back, path, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace tavelin
