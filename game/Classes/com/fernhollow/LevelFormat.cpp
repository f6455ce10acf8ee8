/*
 * Turns the loosely typed JSON of a Tiled level into plain values, checking ranges and types as it
 * goes, so that the map builder can work without meeting odd input. Most readers answer a bad
 * value with 0, nothing, or a fallback instead of failing. Tilesets take two steps: parseTilesets
 * records an external one with little more than its first id and file name, and
 * readExternalTileset must fill it before its id range and frames mean anything. After that an id
 * leads to a tileset, and the id's distance from firstgid leads to a frame or a picture.
 */
#include "Classes/com/fernhollow/LevelFormat.hpp"

#include "platform/core/Log.hpp"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

using nlohmann::json;

namespace plankmap {

// Zero doubles as the failure value because 0 is also the empty tile, so a caller cannot tell a
// bad id from an empty cell and simply draws nothing.
std::uint32_t rawGid(const json& value) {
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        return v <= 0xFFFFFFFFull ? static_cast<std::uint32_t>(v) : 0;
    }
    if (value.is_number_integer()) {
        // The signed case matters for flagged ids: -2147483647 becomes 0x80000001, which splitGid
        // reads as tile 1 flipped in x. Anything below INT32_MIN falls through to the check
        // underneath and reads as 0.
        auto v = value.get<std::int64_t>();
        // Some writers store the flagged ids as negative 32-bit numbers.
        if (v >= INT32_MIN && v < 0) return static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
        return v >= 0 && v <= 0xFFFFFFFFll ? static_cast<std::uint32_t>(v) : 0;
    }
    if (value.is_number_float()) {
        // A fraction is cut off, so 5.9 reads as 5. NaN fails both comparisons and gives 0, which
        // keeps the cast within its defined range.
        double d = value.get<double>();
        return d >= 0 && d <= 4294967295.0 ? static_cast<std::uint32_t>(d) : 0;
    }
    return 0;
}

Gid splitGid(const json& value) {
    std::uint32_t raw = rawGid(value);
    // The mask keeps the low 29 bits. For example 2147483653 is 0x80000005, which gives id 5 with
    // flipX set and the other two flags clear.
    return {raw & 0x1FFFFFFFu, (raw & 0x80000000u) != 0, (raw & 0x40000000u) != 0, (raw & 0x20000000u) != 0};
}

bool isNonEmptyValue(const json& value) {
    // False, 0 and empty lists count as values here; only null and the empty text do not.
    return !value.is_null() && !(value.is_string() && value.get_ref<const std::string&>().empty());
}

json normaliseProperties(const json& properties) {
    if (properties.is_object()) return properties;
    json out = json::object();
    if (!properties.is_array() || properties.empty()) return out;
    const json& first = properties.front();
    if (!first.is_object() || !first.contains("name") || !first.contains("value")) return out;
    // The first entry decides for the whole list: with [{a: false}, {b: 1}] the result is empty
    // and b is lost too.
    const json& v0 = first["value"];
    if (v0.is_null() || (v0.is_boolean() && !v0.get<bool>())) return out;
    for (const json& entry : properties) {
        if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string()) continue;
        // An entry without a value is kept as null, so its name is present in the result. When a
        // name comes twice the later entry replaces the earlier one.
        const json& v = entry.contains("value") ? entry["value"] : json();
        if (v.is_string() && v.get<std::string>().empty()) continue;
        out[entry["name"].get<std::string>()] = v;
    }
    return out;
}

std::string mapProperty(const json& properties, const std::string& name, const std::string& fallback) {
    // The list is read directly and not through normaliseProperties, so a first entry holding
    // false does not hide the others. Values that are not text are passed over, while an empty
    // text does replace the fallback.
    std::string result = fallback;
    if (properties.is_array()) {
        for (const json& e : properties)
            if (e.is_object() && e.value("name", json()) == name && e.contains("value") &&
                e["value"].is_string())
                result = e["value"].get<std::string>();
    } else if (properties.is_object() && properties.contains(name) && properties[name].is_string()) {
        result = properties[name].get<std::string>();
    }
    return result;
}

std::optional<Rgba> parseColor(const json& value) {
    if (!value.is_string()) return std::nullopt;
    std::string s = value.get<std::string>();
    if (s.empty() || s[0] != '#' || (s.size() != 9 && s.size() != 7)) return std::nullopt;
    // The slots run alpha, red, green, blue, with alpha preset to opaque. "#80FF0000" fills from
    // slot 0 and gives alpha 128 / 255 and red 1; "#FF0000" has three pairs, starts at slot 1 and
    // leaves alpha at 255.
    unsigned bytes[4] = {255, 0, 0, 0};
    std::size_t n = (s.size() - 1) / 2, first = s.size() == 9 ? 0 : 1;
    for (std::size_t i = 0; i < n; ++i) {
        std::string pair = s.substr(1 + 2 * i, 2);
        // This test has to come before std::stoul, which would throw on letters that are no hex
        // digits and would accept a sign or a leading space.
        if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return std::nullopt;
        bytes[first + i] = static_cast<unsigned>(std::stoul(pair, nullptr, 16));
    }
    return Rgba{bytes[1] / 255.0, bytes[2] / 255.0, bytes[3] / 255.0, bytes[0] / 255.0};
}

const std::vector<std::string>& themedTiles() {
    static const std::vector<std::string> themed = {"parallaxDecor.png",
                                                    "groundTop.png",
                                                    "hill.png",
                                                    "ramp.png",
                                                    "groundTopDecorSmall.png",
                                                    "groundTopDecorLarge.png",
                                                    "groundFillDecor.png",
                                                    "boxEmpty.png"};
    return themed;
}

std::string remapTilePath(const std::string& stored, const std::string& theme) {
    const std::string prefix = "../../Images/Tiles/";
    if (stored.rfind(prefix, 0) == 0) {
        // The whole rest of the path is compared, so a themed name inside a subfolder is not
        // remapped. With theme candy, "../../Images/Tiles/hill.png" becomes
        // "Images/Tiles/Themes/candy/hill.png".
        std::string file = stored.substr(prefix.size());
        for (const std::string& t : themedTiles())
            if (file == t) return "Images/Tiles/Themes/" + theme + "/" + file;
    }
    // Drops the leading "../../", six characters, so "../../Images/Tiles/crate.png" becomes
    // "Images/Tiles/crate.png". A path of six characters or fewer becomes empty, which
    // resolveBelow then refuses.
    return stored.size() > 6 ? stored.substr(6) : std::string();
}

std::string fillImagePath(const std::string& fill, const std::string& theme) {
    if (fill.empty()) return "Themes/" + theme + "/groundFill.png";
    if (theme == "candy" && (fill == "mudFill.png" || fill == "mudFillSolid.png"))
        return "Themes/" + theme + "/" + fill;
    return fill;
}

std::optional<std::string> resolveBelow(const std::string& dir, const std::string& path,
                                        const std::string& what) {
    // Backslashes and colons are refused as well, since on Windows they can separate folders or
    // name a drive and the split on '/' below would not notice them.
    bool bad = path.empty() || path[0] == '/' || path.find('\\') != std::string::npos ||
               path.find(':') != std::string::npos;
    std::size_t start = 0;
    while (!bad && start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        // Whole segments are compared, so "a/../b" is refused while a file called "a..b" passes.
        if (path.compare(start, end - start, "..") == 0) bad = true;
        start = end + 1;
    }
    if (path.empty()) {
        platform::logWarning("Physics", "no " + what + " path given");
        return std::nullopt;
    }
    if (bad) {
        platform::logWarning("Physics", "refused " + what + " path outside the resources: " + path);
        return std::nullopt;
    }
    return dir.empty() ? path : dir + "/" + path;
}

std::uint32_t Tileset::lastId() const {
    // Collection ids may have gaps, so the largest local id sets the end and not the number of
    // pictures. An empty collection covers firstgid alone.
    if (kind == Kind::Collection) {
        std::uint32_t largest = 0;
        for (auto& [id, _] : tiles)
            largest = std::max(largest, id);
        return firstgid > UINT32_MAX - largest ? UINT32_MAX : firstgid + largest;
    }
    // A level may put firstgid near the top of the id range: stop there rather than wrap.
    const std::uint64_t last = std::uint64_t{firstgid} + static_cast<std::uint64_t>(tilecount) - 1;
    // With firstgid 1 and 48 tiles the last id is 48, and the next tileset can begin at 49.
    // Without a tile count the range shrinks to firstgid.
    return tilecount > 0 ? static_cast<std::uint32_t>(std::min<std::uint64_t>(last, UINT32_MAX)) : firstgid;
}

namespace {
// Reading through a double lets one range test reject negatives, NaN and numbers too big for an
// int before the cast.
int intField(const json& j, const char* key, int fallback = 0) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number()) return fallback;
    double d = it->get<double>();
    return d >= 0 && d < 1e9 ? static_cast<int>(d) : fallback;
}
} // namespace

std::vector<Tileset> parseTilesets(const json& tilesets) {
    std::vector<Tileset> out;
    if (!tilesets.is_array()) return out;
    for (const json& t : tilesets) {
        if (!t.is_object()) {
            platform::logWarning("Physics", "skipped a tileset that is not an object");
            continue;
        }
        Tileset ts;
        // An unreadable firstgid comes back from rawGid as 0 and is raised to 1, because id 0
        // stands for an empty cell.
        ts.firstgid = std::max<std::uint32_t>(1, rawGid(t.value("firstgid", json(1))));
        // The order of these tests decides the kind: a source wins over everything, and a tileset
        // with both an image and a tiles entry is a sheet, not a collection.
        if (t.contains("source") && t["source"].is_string()) {
            ts.kind = Tileset::Kind::External;
            ts.source = t["source"].get<std::string>();
        } else if (t.contains("tiles") && !t.contains("image")) {
            ts.kind = Tileset::Kind::Collection;
            const json& tiles = t["tiles"];
            if (tiles.is_array()) {
                for (const json& e : tiles)
                    if (e.is_object() && e.contains("id") && e["id"].is_number() && e.contains("image") &&
                        e["image"].is_string())
                        ts.tiles[rawGid(e["id"])] = e["image"].get<std::string>();
            } else if (tiles.is_object()) {
                // The other form of a collection keys its pictures by the local id as text. A key
                // with anything after the digits, such as "12a", is skipped.
                for (auto& [key, e] : tiles.items()) {
                    if (!e.is_object() || !e.contains("image") || !e["image"].is_string()) continue;
                    char* end = nullptr;
                    unsigned long id = std::strtoul(key.c_str(), &end, 10);
                    if (end && *end == 0)
                        ts.tiles[static_cast<std::uint32_t>(id)] = e["image"].get<std::string>();
                }
            }
        } else {
            ts.kind = Tileset::Kind::Sheet;
            if (auto image = t.find("image"); image != t.end() && image->is_string())
                ts.image = image->get<std::string>();
            ts.imagewidth = intField(t, "imagewidth");
            ts.imageheight = intField(t, "imageheight");
            ts.tilewidth = intField(t, "tilewidth");
            ts.tileheight = intField(t, "tileheight");
            ts.tilecount = intField(t, "tilecount");
            ts.columns = intField(t, "columns");
            ts.margin = intField(t, "margin");
            ts.spacing = intField(t, "spacing");
            // The tileset is kept despite the warning, so its ids stay covered and the sets after
            // it keep their place in the list.
            if (ts.columns <= 0) platform::logWarning("Physics", "tileset " + ts.image + " has no columns");
        }
        out.push_back(std::move(ts));
    }
    return out;
}

bool readExternalTileset(Tileset& ts, const std::string& xmlText) {
    // Set before parsing, so that a file which turns out unreadable still counts as tried. In that
    // case the kind stays External.
    ts.externalRead = true;
    pugi::xml_document doc;
    if (!doc.load_string(xmlText.c_str())) {
        platform::logWarning("Physics", "external tileset " + ts.source + " is not readable XML");
        return false;
    }
    pugi::xml_node root = doc.document_element();
    pugi::xml_node image = root.first_child();
    ts.kind = Tileset::Kind::Sheet;
    ts.tilewidth = root.attribute("tilewidth").as_int();
    ts.tileheight = root.attribute("tileheight").as_int();
    ts.columns = root.attribute("columns").as_int();
    ts.tilecount = root.attribute("tilecount").as_int();
    ts.image = image.attribute("source").as_string();
    ts.imagewidth = image.attribute("width").as_int();
    ts.imageheight = image.attribute("height").as_int();
    if (ts.columns <= 0) platform::logWarning("Physics", "external tileset " + ts.source + " has no columns");
    return true;
}

std::optional<std::size_t> findTileset(const std::vector<Tileset>& sets, std::uint32_t id) {
    if (id == 0) return std::nullopt;
    for (std::size_t i = 0; i < sets.size(); ++i)
        if (id >= sets[i].firstgid && id <= sets[i].lastId()) return i;
    return std::nullopt;
}

std::optional<FrameRect> sheetFrame(const Tileset& ts, int frame) {
    if (ts.columns <= 0 || ts.tilewidth <= 0 || ts.tileheight <= 0) {
        platform::logWarning("Physics", "sheet " + ts.image + " cannot be cut into frames");
        return std::nullopt;
    }
    // Whole rows count and nothing else: 10 tiles in 4 columns make 2 rows, so frames 1 to 8 are
    // accepted and 9 is refused.
    int rows = ts.tilecount / ts.columns;
    int index = frame - 1;
    if (index < 0 || index >= rows * ts.columns) {
        platform::logWarning("Physics", "frame " + std::to_string(frame) + " lies outside sheet " + ts.image);
        return std::nullopt;
    }
    // Sizes come from the level: add them up wide so that huge ones cannot overflow.
    const std::int64_t i = index % ts.columns, j = index / ts.columns;
    // With 4 columns of 32-pixel tiles, spacing 2 and margin 1, frame 6 has index 5, so column 1
    // and row 1, and starts at x = 1 * 34 + 1 = 35 and y = 35.
    const std::int64_t x = i * (std::int64_t{ts.tilewidth} + ts.spacing) + ts.margin;
    const std::int64_t y = j * (std::int64_t{ts.tileheight} + ts.spacing) + ts.margin;
    if (x < 0 || y < 0 || x + ts.tilewidth > INT32_MAX || y + ts.tileheight > INT32_MAX ||
        (ts.imagewidth > 0 && ts.imageheight > 0 &&
         (x + ts.tilewidth > ts.imagewidth || y + ts.tileheight > ts.imageheight))) {
        platform::logWarning("Physics", "frame " + std::to_string(frame) + " lies outside sheet " + ts.image);
        return std::nullopt;
    }
    return FrameRect{static_cast<int>(x), static_cast<int>(y), ts.tilewidth, ts.tileheight};
}

} // namespace plankmap
