/*
 * Reads the start-up configuration into public fields: `Load` reads the file and hands the bytes
 * to `LoadFromBytes`, which clears every field, parses the XML and then has `ReadDocument` pick
 * out the language flag, the four hexadecimal USB numbers and the two key catalogues. Each
 * top-level section is optional, so a missing one keeps the zeros or empty lists that `Clear` set.
 * Combination codes are split by `ParseCombinationCodes`, which uses `ForEachPiece` twice: once at
 * commas, then at colons.
 */
#include "settings/device_config.h"

#include "platform/file_replace.h"
#include "settings/number_text.h"
#include "settings/xml_util.h"

namespace tavelin {
namespace {

// Splits at runs of `separator`, dropping empty pieces.
template <typename F>
void ForEachPiece(std::string_view text, char separator, F&& visit) {
    // `start = end + 1` steps over the separator, and a run of separators gives `end == start`, so
    // no piece is made. For example, "1,,2," visits "1" and "2" only, and the trailing comma ends
    // the loop.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) visit(text.substr(start, end - start));
        start = end + 1;
    }
}

// Copies the value so it outlives the document. A missing attribute gives an empty string, which
// the function-key loop relies on to skip nameless entries.
std::string AttributeText(const pugi::xml_node& node, std::string_view name) {
    return FirstAttributeNoCase(node, name).value();
}

int32_t HexIdentity(const pugi::xml_node& usb, std::string_view name) {
    return ReadInt32(FirstAttributeNoCase(usb, name).value(), NumberBase::Hexadecimal, Overflow::Saturate);
}

}  // namespace

// Only the space character is removed; other whitespace stays in the token. For example, "4 : 1,
// 5" becomes "4:1,5" and gives {4,1} and {5,0}. With "1:2:3" the third piece is counted but not
// stored, so it gives {1,2}.
std::vector<KeyCodePair> ParseCombinationCodes(std::string_view text) {
    std::string compact;
    compact.reserve(text.size());
    for (char c : text)
        if (c != ' ') compact.push_back(c);
    std::vector<KeyCodePair> pairs;
    ForEachPiece(compact, ',', [&](std::string_view token) {
        std::string_view pieces[2];
        int count = 0;
        ForEachPiece(token, ':', [&](std::string_view piece) {
            if (count < 2) pieces[count] = piece;
            ++count;
        });
        if (count == 0) return;  // only colons: no key to store
        KeyCodePair pair;
        pair.key = ReadInt32(pieces[0], NumberBase::Decimal, Overflow::Saturate);
        if (count > 1) pair.value = ReadInt32(pieces[1], NumberBase::Decimal, Overflow::Saturate);
        pairs.push_back(pair);
    });
    return pairs;
}

void DeviceConfig::Clear() {
    document.reset();
    vendorId = productId = interfaceNumber = subDevice = 0;
    chinese = 0;
    functionKeys.clear();
    combinationKeys.clear();
}

bool DeviceConfig::Load(const std::filesystem::path& path) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes, &lastError_)) {
        Clear();
        return false;
    }
    if (!LoadFromBytes(bytes)) {
        lastError_ = "parse " + path.string() + ": " + lastError_;
        return false;
    }
    return true;
}

bool DeviceConfig::LoadFromBytes(std::string_view bytes) {
    // Clearing first keeps a second load from appending to the previous catalogues. Clearing again
    // after a failure drops whatever the parser left in `document`.
    Clear();
    if (!ParseDocument(document, bytes, pugi::encoding_auto, &lastError_)) {
        Clear();
        return false;
    }
    lastError_.clear();
    ReadDocument();
    return true;
}

// Only the element names match without regard to case. The language value must be exactly "cn" to
// set `chinese`.
void DeviceConfig::ReadDocument() {
    if (pugi::xml_node local = FirstChildNoCase(document, "local"))
        chinese = std::string_view(FirstAttributeNoCase(local, "language").value()) == "cn" ? 1 : 0;

    if (pugi::xml_node usb = FirstChildNoCase(document, "usb")) {
        vendorId = HexIdentity(usb, "vid");
        productId = HexIdentity(usb, "pid");
        interfaceNumber = HexIdentity(usb, "interface");
        subDevice = HexIdentity(usb, "subdevice");
    }

    // Only element children make entries: stray text inside a catalogue is not a blank entry.
    if (pugi::xml_node funkey = FirstChildNoCase(document, "funkey")) {
        for (pugi::xml_node child : funkey.children()) {
            if (child.type() != pugi::node_element) continue;
            std::string name = AttributeText(child, "name");
            // Function keys without a name are dropped, which keeps `FunctionKeyEntry::name`
            // non-empty.
            if (name.empty()) continue;
            FunctionKeyEntry entry;
            entry.name = std::move(name);
            entry.code = ReadUInt32(FirstAttributeNoCase(child, "code").value(), NumberBase::Hexadecimal,
                                    Overflow::Saturate);
            entry.path = AttributeText(child, "path");
            entry.argm = AttributeText(child, "argm");
            functionKeys.push_back(std::move(entry));
        }
    }

    if (pugi::xml_node combkey = FirstChildNoCase(document, "combkey")) {
        for (pugi::xml_node child : combkey.children()) {
            if (child.type() != pugi::node_element) continue;
            CombinationKeyEntry entry;
            entry.name = AttributeText(child, "name");
            // A combination without a "code" attribute, or with an empty name, is still added,
            // with no pairs.
            if (pugi::xml_attribute code = FirstAttributeNoCase(child, "code")) entry.codes = ParseCombinationCodes(code.value());
            combinationKeys.push_back(std::move(entry));
        }
    }
}

}  // namespace tavelin
