/*
 * Shared XML helpers for the settings stores: ASCII case-insensitive name matching over pugixml
 * nodes, a writer that appends markup straight into a string, and load and save wrappers.
 * SaveDocument serializes through SerializeDocument and hands the bytes to ReplaceFileAtomically.
 * LoadDocument reads the file with ReadWholeFile and parses it through ParseDocument.
 * XmlStreamWriter keeps a stack of open element names and a flag telling whether the last start
 * tag is still unfinished; that flag decides between " />" and a separate end tag.
 */
#include "settings/xml_util.h"

#include <charconv>
#include <sstream>

#include "platform/file_replace.h"

namespace tavelin {
namespace {

// Only A to Z are folded; other bytes, UTF-8 sequences included, must match exactly.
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

bool NameIsNoCase(const char* name, std::string_view wanted) {
    for (char c : wanted) {
        if (Fold(*name) != Fold(c)) return false;  // a NUL in `name` differs from every wanted char
        ++name;
    }
    // All of `wanted` matched, so `name` equals it only if it ends here: "ColorX" against "color"
    // fails.
    return *name == '\0';
}

XmlStreamWriter::XmlStreamWriter(std::string& out) : out_(out) { out_ += "<?xml version=\"1.0\"?>\n"; }

void XmlStreamWriter::EndStartTag() {
    // A pending start tag is finished before any child or end tag is written, so attributes are
    // only valid directly after Open.
    if (startTagOpen_) out_ += ">\n";
    startTagOpen_ = false;
}

void XmlStreamWriter::Open(std::string_view name) {
    EndStartTag();
    // The indent is the number of ancestors, taken before this name is pushed: a top-level element
    // gets no tab, its child one.
    out_.append(open_.size(), '\t');
    out_ += '<';
    out_ += name;
    open_.push_back(name);
    startTagOpen_ = true;
}

void XmlStreamWriter::Attribute(std::string_view name, std::string_view value) {
    value = value.substr(0, value.find('\0'));
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    // Control characters as two-digit references, then the three characters that end or start
    // markup inside a double-quoted value; everything else (UTF-8 included) as it is.
    size_t plain = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c >= 32 && c != '"' && c != '&' && c != '<') continue;
        // Flushes the unescaped run since the last special byte before writing that byte's
        // reference.
        out_.append(value, plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '"': out_ += "&quot;"; break;
        case '&': out_ += "&amp;"; break;
        case '<': out_ += "&lt;"; break;
        default:
            // Only bytes below 32 reach here, so two decimal digits suffice: a tab (9) becomes
            // "&#09;".
            out_ += "&#";
            out_ += static_cast<char>('0' + c / 10);
            out_ += static_cast<char>('0' + c % 10);
            out_ += ';';
        }
    }
    out_.append(value, plain, value.size() - plain);
    out_ += '"';
}

void XmlStreamWriter::Attribute(std::string_view name, int64_t value) {
    char digits[24];
    // Any int64_t fits in 24 bytes, the longest being "-9223372036854775808" at 20 characters, so
    // to_chars cannot run out of room.
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    Attribute(name, std::string_view(digits, static_cast<size_t>(end - digits)));
}

void XmlStreamWriter::Close() {
    // A Close without a matching Open writes nothing.
    if (open_.empty()) return;
    const std::string_view name = open_.back();
    open_.pop_back();
    if (startTagOpen_) {
        // No child was opened since this element's Open, so it closes as an empty-element tag.
        out_ += " />\n";
        startTagOpen_ = false;
        return;
    }
    // The stack was popped first, so the end tag gets the same indentation as its start tag.
    out_.append(open_.size(), '\t');
    out_ += "</";
    out_ += name;
    out_ += ">\n";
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
    // Cleared first, so a failed read, which returns before any parse, also leaves the document
    // empty.
    doc.reset();
    std::string bytes;
    if (!ReadWholeFile(path, bytes, error)) return false;
    std::string parseError;
    if (!ParseDocument(doc, bytes, encoding, &parseError)) {
        // The path is added here because ParseDocument sees only the bytes.
        if (error) *error = "parse " + path.string() + ": " + parseError;
        return false;
    }
    return true;
}

}  // namespace tavelin
