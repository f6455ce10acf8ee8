/*
 * Parses XML with pugixml and copies it into a tree of XmlNode. Text and files take the same path:
 * fromDocument turns away a parse error, a missing root element or too deep nesting before convert
 * recurses over the elements. The tree holds its own copies, so it outlives the pugixml document
 * it came from.
 */
#include "platform/fs/Xml.hpp"

#include "platform/core/Log.hpp"

#include <cerrno>
#include <cstdlib>
#include <pugixml.hpp>

namespace platform {

namespace {

// Our tree is built and freed by recursion, so a hostile file nested thousands deep would overflow the
// stack; a tileset is a handful of levels deep.
constexpr int kMaxDepth = 256;

// Walks without recursion, so deep input cannot overflow the stack here. depth is 0 at the root
// and deepest counts element levels: a root with one childless child element gives 2.
int depthOf(const pugi::xml_node& root) {
    int deepest = 0, depth = 0;
    pugi::xml_node n = root;
    while (n) {
        if (n.type() == pugi::node_element && depth + 1 > deepest) deepest = depth + 1;
        // Stops at 257 levels, which is enough for the caller to refuse the document.
        if (deepest > kMaxDepth) return deepest;
        if (n.first_child()) {
            n = n.first_child();
            ++depth;
            continue;
        }
        // Climbs to the nearest ancestor with a next sibling; reaching the root ends the walk.
        while (n && n != root && !n.next_sibling()) {
            n = n.parent();
            --depth;
        }
        if (!n || n == root) break;
        n = n.next_sibling();
    }
    return deepest;
}

// Recurses once per level, so depthOf must have passed the document first. Text around child
// elements is joined: "x", an element, then "y" gives "xy".
XmlNode convert(const pugi::xml_node& n) {
    XmlNode out;
    out.name = n.name();
    for (auto a : n.attributes())
        out.attributes[a.name()] = a.value();
    for (auto c : n.children()) {
        if (c.type() == pugi::node_element)
            out.children.push_back(convert(c));
        else if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            out.text += c.value();
    }
    return out;
}

XmlResult fromDocument(const pugi::xml_document& doc, const pugi::xml_parse_result& parsed,
                       const std::string& what) {
    XmlResult r;
    if (!parsed) {
        r.error = what + ": " + parsed.description() + " at offset " + std::to_string(parsed.offset);
        logWarning("Files", "XML " + r.error);
        return r;
    }
    pugi::xml_node root = doc.document_element();
    if (!root) {
        r.error = what + ": no document element";
        logWarning("Files", "XML " + r.error);
        return r;
    }
    if (depthOf(root) > kMaxDepth) {
        r.error = what + ": elements nested deeper than " + std::to_string(kMaxDepth);
        logWarning("Files", "XML " + r.error);
        return r;
    }
    r.root = convert(root);
    r.ok = true;
    return r;
}

} // namespace

std::string XmlNode::attr(const std::string& key, const std::string& fallback) const {
    auto it = attributes.find(key);
    return it == attributes.end() ? fallback : it->second;
}

long XmlNode::attrInt(const std::string& key, long fallback) const {
    auto it = attributes.find(key);
    // An empty value would pass the end check below and count as 0.
    if (it == attributes.end() || it->second.empty()) return fallback;
    char* end = nullptr;
    // strtol leaves errno alone on success, so an old ERANGE would otherwise reject a good number.
    errno = 0;
    // "12" gives 12, while "12px" and "0x10" stop before their end and give the fallback.
    long v = std::strtol(it->second.c_str(), &end, 10);
    // strtol clamps an out-of-range number to LONG_MAX/MIN: that is no number the file meant.
    return (end && *end == '\0' && errno != ERANGE) ? v : fallback;
}

// Gives the first match. The pointer leads into children, so it must not be used after that list
// changes or the node is gone.
const XmlNode* XmlNode::child(const std::string& childName) const {
    for (auto& c : children)
        if (c.name == childName) return &c;
    return nullptr;
}

XmlResult parseXml(const std::string& text) {
    pugi::xml_document doc;
    auto parsed = doc.load_buffer(text.data(), text.size());
    return fromDocument(doc, parsed, "text");
}

XmlResult loadXmlFile(const std::filesystem::path& path) {
    pugi::xml_document doc;
    auto parsed = doc.load_file(path.c_str());
    return fromDocument(doc, parsed, path.string());
}

} // namespace platform
