#include "settings/xml_util.h"

#include <sstream>

#include "platform/file_replace.h"

namespace tavelin {
namespace {

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

struct StringWriter final : pugi::xml_writer {
    std::string bytes;
    void write(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), size); }
};

}  // namespace

bool NamesEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

pugi::xml_node FirstChildNoCase(const pugi::xml_node& parent, std::string_view name) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && NamesEqualNoCase(child.name(), name)) return child;
    return {};
}

pugi::xml_attribute FirstAttributeNoCase(const pugi::xml_node& node, std::string_view name) {
    for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute())
        if (NamesEqualNoCase(attr.name(), name)) return attr;
    return {};
}

std::string SerializeDocument(const pugi::xml_document& doc, unsigned extraFlags) {
    StringWriter writer;
    doc.save(writer, "\t", pugi::format_indent | extraFlags, pugi::encoding_utf8);
    return std::move(writer.bytes);
}

bool SaveDocument(const pugi::xml_document& doc, const std::filesystem::path& path, std::string* error,
                  unsigned extraFlags) {
    return ReplaceFileAtomically(path, SerializeDocument(doc, extraFlags), error);
}

bool ParseDocument(pugi::xml_document& doc, std::string_view bytes, pugi::xml_encoding encoding,
                   std::string* error) {
    pugi::xml_parse_result result = doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, encoding);
    if (!result) {
        if (error) *error = std::string(result.description()) + " at offset " + std::to_string(result.offset);
        doc.reset();
        return false;
    }
    return true;
}

bool LoadDocument(pugi::xml_document& doc, const std::filesystem::path& path, std::string* error,
                  pugi::xml_encoding encoding) {
    doc.reset();
    std::string bytes;
    if (!ReadWholeFile(path, bytes, error)) return false;
    std::string parseError;
    if (!ParseDocument(doc, bytes, encoding, &parseError)) {
        if (error) *error = "parse " + path.string() + ": " + parseError;
        return false;
    }
    return true;
}

}  // namespace tavelin
