#pragma once
// The XML conventions every settings store shares: names matched without regard to case with the
// first match in document order winning, and files written as UTF-8 without byte-order mark, one
// tab per level, line feeds, with the XML declaration, replaced atomically.
#include <filesystem>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace tavelin {

bool NamesEqualNoCase(std::string_view a, std::string_view b);  // ASCII case folding

// First child element (or attribute) named `name` without regard to case; empty handle if none.
pugi::xml_node FirstChildNoCase(const pugi::xml_node& parent, std::string_view name);
pugi::xml_attribute FirstAttributeNoCase(const pugi::xml_node& node, std::string_view name);
// Every child element named `name` without regard to case, in document order.
template <typename F>
void ForEachChildNoCase(const pugi::xml_node& parent, std::string_view name, F&& visit) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && NamesEqualNoCase(child.name(), name)) visit(child);
}

// The document's bytes: declaration `<?xml version="1.0"?>`, tab indentation, LF line ends, no
// BOM. `flags` adds pugixml format flags (for example pugi::format_no_empty_element_tags).
std::string SerializeDocument(const pugi::xml_document& doc, unsigned extraFlags = 0);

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
