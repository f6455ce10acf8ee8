#pragma once
// The rules of the level file (Tiled JSON) that need no display or physics: tile ids and their flags,
// property lists, colours, theme remaps, safe image paths, tilesets and sheet frames.
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace plankmap {

/// A tile id with its flip flags split off.
struct Gid {
    std::uint32_t id = 0;  ///< the tile id proper; 0 = empty
    bool flipX = false;    ///< bit 31
    bool flipY = false;    ///< bit 30
    bool diagonal = false; ///< bit 29
};
/// Reads a tile id from a JSON number (as unsigned 32 bits; anything else reads as 0) and splits it.
Gid splitGid(const nlohmann::json& value);
/// The raw 32-bit id of a JSON value, 0 when it is no number in range.
std::uint32_t rawGid(const nlohmann::json& value);

/// An object's properties as a name -> value object: the list form {name, value} becomes an object when
/// its first entry has a name and a value that is neither false nor null (entries with an empty text
/// value are dropped); an object form stays as it is; anything else gives an empty object.
nlohmann::json normaliseProperties(const nlohmann::json& properties);
/// True for a property value that is copied onto a display object (not null, not "").
bool isNonEmptyValue(const nlohmann::json& value);
/// A map property from the list form, the later entry winning; `fallback` when absent.
std::string mapProperty(const nlohmann::json& properties, const std::string& name,
                        const std::string& fallback);

struct Rgba {
    double r = 1, g = 1, b = 1, a = 1;
};
/// "#AARRGGBB" (also "#RRGGBB", opaque) to a colour; nothing for any other form.
std::optional<Rgba> parseColor(const nlohmann::json& value);

/// The tile pictures each theme draws its own way: a level's "../../Images/Tiles/<file>" naming one of
/// them is read from "Images/Tiles/Themes/<theme>/".
const std::vector<std::string>& themedTiles();
/// The image path of a tile object from an image collection, with the theme remap applied.
std::string remapTilePath(const std::string& stored, const std::string& theme);
/// A fill area's picture below "Images/Tiles/" for its "fill" property: the theme's ground fill when
/// none is given, and the candy theme's own mud.
std::string fillImagePath(const std::string& fill, const std::string& theme);
/// Joins a level-supplied path below a folder ("Resource"), refusing one that is absolute or climbs out
/// with ".."; the refusal is logged at WARNING under "Physics" with `what`.
std::optional<std::string> resolveBelow(const std::string& dir, const std::string& path,
                                        const std::string& what);

/// One tileset of a level.
struct Tileset {
    enum class Kind { Sheet, Collection, External };
    Kind kind = Kind::Sheet;
    std::uint32_t firstgid = 1;
    std::string image; ///< sheet image, relative to "Resource/"
    int imagewidth = 0, imageheight = 0;
    int tilewidth = 0, tileheight = 0, tilecount = 0, columns = 0, margin = 0, spacing = 0;
    std::map<std::uint32_t, std::string> tiles; ///< collection: local id -> image path as stored
    std::string source;                         ///< external tileset file, relative to "Resource/"
    bool externalRead = false;

    /// The last id this tileset covers (never below firstgid).
    std::uint32_t lastId() const;
};
/// The tilesets of a level in file order; malformed entries are skipped with a warning.
std::vector<Tileset> parseTilesets(const nlohmann::json& tilesets);
/// Fills an external tileset from the text of its XML file; false (with a warning) when it cannot.
bool readExternalTileset(Tileset& ts, const std::string& xmlText);
/// The index of the first tileset covering id, or nothing.
std::optional<std::size_t> findTileset(const std::vector<Tileset>& sets, std::uint32_t id);

/// A frame of a sheet in the image's pixels.
struct FrameRect {
    int x = 0, y = 0, width = 0, height = 0;
};
/// Frame number (1-based) of a sheet tileset; nothing, with a warning, when the sheet has no columns or
/// the frame lies outside it.
std::optional<FrameRect> sheetFrame(const Tileset& ts, int frame);

} // namespace plankmap
