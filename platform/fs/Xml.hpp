#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace platform {

/// One element of a parsed XML document.
struct XmlNode {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::vector<XmlNode> children; ///< child elements in document order
    std::string text;              ///< the element's own character data, joined

    /// The attribute's value, or `fallback` when it is absent.
    std::string attr(const std::string& key, const std::string& fallback = "") const;
    /// The attribute as a whole number, or `fallback` when absent or not a number.
    long attrInt(const std::string& key, long fallback = 0) const;
    /// The first child element of that name, or null.
    const XmlNode* child(const std::string& childName) const;
    /// The first child element, or null.
    const XmlNode* firstChild() const { return children.empty() ? nullptr : &children.front(); }
};

/// A parsed document or why there is none.
struct XmlResult {
    bool ok = false;
    std::string error;
    XmlNode root; ///< the document element
};

/// Parses XML text.
XmlResult parseXml(const std::string& text);
/// Reads and parses an XML file (a Tiled tileset, for one); a missing file is an error value.
XmlResult loadXmlFile(const std::filesystem::path& path);

} // namespace platform
