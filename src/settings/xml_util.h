#pragma once
// The XML conventions every settings store shares: names matched without regard to case with the
// first match in document order winning, and files written as UTF-8 without byte-order mark, one
// tab per level, line feeds, with the XML declaration, replaced atomically.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace tavelin {

bool NamesEqualNoCase(std::string_view a, std::string_view b);  // ASCII case folding

// First child element (or attribute) named `name` without regard to case; empty handle if none.
pugi::xml_node FirstChildNoCase(const pugi::xml_node& parent, std::string_view name);
pugi::xml_attribute FirstAttributeNoCase(const pugi::xml_node& node, std::string_view name);
// `name` (a C string) equals `wanted` without regard to case; stops at the first difference.
bool NameIsNoCase(const char* name, std::string_view wanted);

// The values of the attributes named `names` in one pass over `node`'s attributes: value i is
// that of the first attribute whose name equals names[i] without regard to case, or "" when none
// does (what FirstAttributeNoCase(node, names[i]).value() gives).
template <size_t N>
std::array<const char*, N> AttributesNoCase(const pugi::xml_node& node, const std::array<std::string_view, N>& names) {
    std::array<const char*, N> values;
    values.fill(nullptr);
    size_t found = 0;
    for (pugi::xml_attribute attr = node.first_attribute(); attr && found < N; attr = attr.next_attribute()) {
        const char* name = attr.name();
        for (size_t i = 0; i < N; ++i) {
            if (values[i] == nullptr && NameIsNoCase(name, names[i])) {
                values[i] = attr.value();
                ++found;
                break;
            }
        }
    }
    for (const char*& value : values)
        if (value == nullptr) value = "";
    return values;
}

// Every child element named `name` without regard to case, in document order.
template <typename F>
void ForEachChildNoCase(const pugi::xml_node& parent, std::string_view name, F&& visit) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && NamesEqualNoCase(child.name(), name)) visit(child);
}

// The document's bytes: declaration `<?xml version="1.0"?>`, tab indentation, LF line ends, no
// BOM. `flags` adds pugixml format flags (for example pugi::format_no_empty_element_tags).
std::string SerializeDocument(const pugi::xml_document& doc, unsigned extraFlags = 0);

// Writes an element tree straight into `out`, byte for byte as SerializeDocument would write the
// same tree (default flags), without building the tree: the declaration, one tab per level, LF
// line ends, " />" closing an element without children, attribute values escaped as pugixml
// escapes them. A value is taken up to its first NUL, as a tree built from C strings holds it.
class XmlStreamWriter {
public:
    // Appends the declaration to `out`.
    explicit XmlStreamWriter(std::string& out);
    // Starts a child of the element open now (or a top-level element). `name` must stay valid
    // until its Close.
    void Open(std::string_view name);
    void Attribute(std::string_view name, std::string_view value);
    void Attribute(std::string_view name, int64_t value);
    // Ends the element opened last.
    void Close();

private:
    void EndStartTag();

    std::string& out_;
    std::vector<std::string_view> open_;
    bool startTagOpen_ = false;  // the last Open's start tag still takes attributes
};

// Writes the document with ReplaceFileAtomically; false with `error` when it could not be saved.
bool SaveDocument(const pugi::xml_document& doc, const std::filesystem::path& path,
                  std::string* error = nullptr, unsigned extraFlags = 0);

// Parses bytes already read (default parse options, the given encoding); false with `error`
// ("<description> at offset N") and an empty document when they are not well-formed.
bool ParseDocument(pugi::xml_document& doc, std::string_view bytes, pugi::xml_encoding encoding,
                   std::string* error = nullptr);

// Parses a file (the given encoding, or detected from its first bytes); false (and an empty
// document) when it is missing, not a regular file, above kSettingsFileLimit or not
// well-formed; `error` then starts with "open", "read" or "parse" and names the path.
bool LoadDocument(pugi::xml_document& doc, const std::filesystem::path& path, std::string* error = nullptr,
                  pugi::xml_encoding encoding = pugi::encoding_auto);

}  // namespace tavelin
