/*
 * Builds a map of display objects and physics bodies from a parsed Tiled level. newMap weighs the
 * level first, reads its theme and tilesets, and then has a Builder turn each layer into one
 * group. An object and its body share a MapObjectRecord, which is how contact handlers and modules
 * get from one to the other. Behaviour comes afterwards, when extend runs the registered modules
 * over the objects of a type. The console sink, the car-part reader and the module table are
 * shared by all maps and should be set before a level is built or raced.
 */
#include "Classes/com/fernhollow/plankmap.hpp"

#include "Classes/Globals.hpp"
#include "Classes/coin.hpp"
#include "Classes/com/fernhollow/LevelFormat.hpp"
#include "Classes/ground.hpp"
#include "Classes/mockup.hpp"
#include "Classes/obstacles.hpp"
#include "Classes/terrain.hpp"
#include "platform/core/Log.hpp"
#include "platform/display/Image.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/fs/Files.hpp"
#include "platform/physics/Outline.hpp"

#include <SDL_surface.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <numbers>
#include <set>
#include <unordered_map>

using nlohmann::json;
namespace phys = platform::physics;
using platform::DisplayObject;

namespace plankmap {

namespace {

// More frames than any real sheet holds (a 4096 x 4096 picture of 4-pixel tiles).
constexpr std::int64_t kMaxSheetFrames = 1 << 20;

void warn(const std::string& m) {
    platform::logWarning("Physics", m);
}

std::function<void(std::string_view)>& consoleSink() {
    // A static inside a function is created on first use, so it can be set from other start-up
    // code whatever the order of initialisation. While it is empty, print writes to stderr.
    static std::function<void(std::string_view)> sink;
    return sink;
}

// The loader's own messages go to the console as they are, whatever the logger's levels say.
void print(const std::string& m) {
    if (auto& sink = consoleSink())
        sink(m);
    else
        std::fprintf(stderr, "%s\n", m.c_str());
}

// A coordinate or size from the level: a finite number within the physics layer's range.
double num(const json& o, const char* key, double fallback = 0) {
    // A missing, non-numeric, infinite or too large value gives the fallback without a warning.
    // Numbers written as text are not parsed here, unlike in MapObjectRecord::number.
    auto it = o.find(key);
    if (it == o.end() || !it->is_number()) return fallback;
    double d = it->get<double>();
    return std::isfinite(d) && std::abs(d) <= phys::kMaxCoordinate ? d : fallback;
}

std::string str(const json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool boolean(const json& o, const char* key, bool fallback) {
    // Accepts real JSON booleans and nothing else, so "visible": 0 still gives the fallback.
    auto it = o.find(key);
    return it != o.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

std::string lower(std::string s) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes beyond ASCII can be.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

CarPartReader& carPartReader() {
    static CarPartReader reader;
    return reader;
}

// Maps an object type to the function that brings its objects to life. "finish" is not built in
// and arrives through registerModule.
std::map<std::string, ModuleNew>& modules() {
    static std::map<std::string, ModuleNew> table = {
        {"coin", [](const std::shared_ptr<DisplayObject>& o, Map& m) { game::coin::create(o, m); }},
        {"ground", [](const std::shared_ptr<DisplayObject>& o, Map& m) { game::ground::create(o, m); }},
        {"mockup", [](const std::shared_ptr<DisplayObject>& o, Map& m) { game::mockup::create(o, m); }},
        {"obstacles", [](const std::shared_ptr<DisplayObject>& o, Map& m) { game::obstacles::create(o, m); }},
        {"terrain", [](const std::shared_ptr<DisplayObject>& o, Map& m) { game::terrain::create(o, m); }},
    };
    return table;
}

// Serves the warning about misspelt types; an object of an unknown type is still built.
const std::set<std::string>& knownTypes() {
    static const std::set<std::string> types = {"",          "coin",    "ground",   "mockup",
                                                "obstacles", "terrain", "fillArea", "finish",
                                                "jump",      "left",    "right"};
    return types;
}

// Where an object's own box lands: the corner (bottom-left for tile objects, top-left otherwise) at
// (x, y), turned about it, then the point at (ax, ay) of the turned box's bounds.
phys::Vec2 placeByCorner(double x, double y, double w, double h, double rotation, bool bottomLeft, double ax,
                         double ay) {
    double r = rotation * std::numbers::pi / 180.0, c = std::cos(r), s = std::sin(r);
    // The y axis points down, so a box that stands on its bottom-left corner extends towards
    // smaller y.
    double dy = bottomLeft ? -h : h;
    phys::Vec2 corners[4] = {{0, 0}, {w, 0}, {w, dy}, {0, dy}};
    double xMin = 1e300, yMin = 1e300, xMax = -1e300, yMax = -1e300;
    for (auto& p : corners) {
        // Worked through for a 64 x 32 tile object at (100, 200) with its centre wanted: unturned,
        // the bounds are 100 to 164 and 168 to 200, giving (132, 184). Turned by 90 degrees they
        // are 100 to 132 and 200 to 264, giving (116, 232).
        double px = x + p.x * c - p.y * s, py = y + p.x * s + p.y * c;
        xMin = std::min(xMin, px);
        xMax = std::max(xMax, px);
        yMin = std::min(yMin, py);
        yMax = std::max(yMax, py);
    }
    return {xMin + ax * (xMax - xMin), yMin + ay * (yMax - yMin)};
}

// Half-transparent red marks a picture that could not be had. The minimum of one pixel keeps an
// object without a size from becoming an empty shape.
std::shared_ptr<DisplayObject> placeholder(double w, double h) {
    auto rect = platform::newRect(nullptr, 0, 0, std::max(w, 1.0), std::max(h, 1.0));
    rect->setFillColor(1, 0, 0, 0.5);
    return rect;
}

// The fixture parameters an object's properties give its body.
phys::FixtureDef paramsFrom(const MapObjectRecord& rec) {
    phys::FixtureDef d;
    // A property that is absent leaves the fixture's default silently; one that is negative, too
    // large or not a number leaves it too, but with a warning.
    auto pick = [&](const char* key, double& field, double hi) {
        if (!rec.has(key)) return;
        auto v = rec.number(key);
        if (v && *v >= 0 && *v <= hi)
            field = *v;
        else
            warn("object " + rec.name + ": body parameter " + key + " is not a usable number");
    };
    pick("density", d.density, 1e6);
    pick("friction", d.friction, 1e6);
    pick("bounce", d.bounce, 1e3);
    d.isSensor = rec.flag("isSensor");
    return d;
}

// Nothing means that no body is made, both when the property is absent and when its value is
// unknown. The match is exact, so "Static" with a capital is unknown.
std::optional<phys::BodyType> bodyTypeOf(const MapObjectRecord& rec) {
    if (!rec.has("bodyType")) return std::nullopt;
    std::string t = rec.text("bodyType");
    if (t == "static") return phys::BodyType::Static;
    if (t == "dynamic") return phys::BodyType::Dynamic;
    if (t == "kinematic") return phys::BodyType::Kinematic;
    warn("object " + rec.name + ": unknown bodyType " + rec.fields()["bodyType"].dump());
    return std::nullopt;
}

// Holds the state of one build. It keeps references to the level and the map, so it must not
// outlive either, and sets and progress have to be filled in before build() runs.
struct Builder {
    Builder(const json& d, std::string folder, std::string t, Map& m)
        : data(d), dir(std::move(folder)), theme(std::move(t)), map(m) {}
    const json& data;
    std::string dir;
    std::string theme;
    Map& map;
    std::vector<Tileset> sets;
    // Both this cache and sheetsTried are keyed by position in sets, so that list must not be
    // reordered or shortened once tiles are being made.
    std::map<std::size_t, std::shared_ptr<platform::ImageSheet>> sheets;
    std::set<std::size_t> sheetsTried;
    GroundSpan span;
    // Runs on across all object layers, which makes a gem's number its place among the coins of
    // the whole level.
    int coinCount = 0;
    bool chunksWarned = false;
    // Points into the saved progress, or is null when this level has none; the saved entry has to
    // stay in place during the build.
    const game::LevelProgress* progress = nullptr;
    double tileW = 0, tileH = 0;

    std::optional<std::string> below(const std::string& path, const char* what) {
        return resolveBelow(dir, path, what);
    }

    // The tileset covering an id, reading external ones as they are reached.
    std::optional<std::size_t> tilesetFor(std::uint32_t id) {
        if (id == 0) return std::nullopt;
        // External tilesets passed on the way to the match get read as well, because their id
        // range is unknown until then.
        for (std::size_t i = 0; i < sets.size(); ++i) {
            Tileset& ts = sets[i];
            if (ts.kind == Tileset::Kind::External && !ts.externalRead) {
                print("WARNING: External tilesets only suported for tilesheets...");
                // Set before the file is opened, so that a missing file is tried and reported once
                // and not again for each tile that looks past it.
                ts.externalRead = true;
                auto full = below(ts.source, "tileset");
                std::optional<std::string> text;
                if (full) text = platform::fs::readFile(platform::resolvePath(*full));
                if (!text)
                    warn("external tileset " + ts.source + " cannot be read");
                else
                    readExternalTileset(ts, *text);
            }
            // A successful read has turned the kind into Sheet by now. One that is still External
            // failed to load, and its ids are left uncovered.
            if (ts.kind == Tileset::Kind::External) continue;
            if (id >= ts.firstgid && id <= ts.lastId()) return i;
        }
        return std::nullopt;
    }

    std::shared_ptr<platform::ImageSheet> sheetOf(std::size_t i) {
        // insert reports true on the first request for this index, so a sheet is tried once
        // whether or not it loads. Later requests go straight to the lookup at the end.
        if (sheetsTried.insert(i).second) {
            const Tileset& ts = sets[i];
            if (ts.image.empty())
                warn("tileset from id " + std::to_string(ts.firstgid) + " has no sheet image");
            auto full = ts.image.empty() ? std::nullopt : below(ts.image, "sheet");
            // The frame count comes from the level: a sheet claiming millions of frames is refused
            // rather than listed.
            const std::int64_t rows = ts.columns > 0 ? ts.tilecount / ts.columns : 0;
            // Computed in 64 bits. A claim of 2,000,000 tiles in 1000 columns gives 2000 rows and
            // 2,000,000 frames, above the limit of 1,048,576, so no frame list is built.
            const bool tooMany = rows * ts.columns > kMaxSheetFrames;
            if (tooMany) warn("sheet " + ts.image + " has too many frames");
            if (full && !tooMany && ts.columns > 0 && ts.tilewidth > 0 && ts.tileheight > 0) {
                platform::ImageSheet::Options o;
                // Listed row by row from the left, the same numbering sheetFrame uses, so the
                // entry at index 0 is frame 1.
                for (std::int64_t j = 0; j < rows; ++j)
                    for (std::int64_t c = 0; c < ts.columns; ++c) {
                        const std::int64_t fx = c * (std::int64_t{ts.tilewidth} + ts.spacing) + ts.margin;
                        const std::int64_t fy = j * (std::int64_t{ts.tileheight} + ts.spacing) + ts.margin;
                        // A frame beyond the int range is never drawn (sheetFrame refuses it) but keeps
                        // the numbering of the ones after it.
                        if (fx + ts.tilewidth > INT32_MAX || fy + ts.tileheight > INT32_MAX)
                            o.frames.push_back({0, 0, 0, 0});
                        else
                            o.frames.push_back(
                                {static_cast<int>(fx), static_cast<int>(fy), ts.tilewidth, ts.tileheight});
                    }
                o.sheetContentWidth = ts.imagewidth;
                o.sheetContentHeight = ts.imageheight;
                // Fewer tiles than columns makes zero rows and an empty list; no sheet is created
                // then, and its tiles become placeholders.
                if (!o.frames.empty()) {
                    sheets[i] = platform::newImageSheet(*full, o);
                    print("LOADED: " + *full);
                }
            }
        }
        auto it = sheets.find(i);
        return it == sheets.end() ? nullptr : it->second;
    }

    // The picture of a tile; `size` stretches it (tile objects), `remap` applies the theme swap. Null when
    // no tileset covers the id; a placeholder when the picture cannot be had. `traced` gets the picture's
    // pixels for autoShape.
    std::shared_ptr<DisplayObject> tileImage(std::uint32_t id, std::optional<phys::Vec2> size, bool remap,
                                             SDL_Rect* frameRect,
                                             std::shared_ptr<platform::Texture>* texture) {
        // Has to come before the reference into sets below is used, since this call may read an
        // external tileset and change its kind and sizes.
        auto index = tilesetFor(id);
        if (!index) return nullptr;
        const Tileset& ts = sets[*index];
        // A collection has no common tile size, so without a requested size its placeholder is
        // built from 0 x 0 and ends up as one pixel.
        double w = size ? size->x : ts.tilewidth, h = size ? size->y : ts.tileheight;
        if (ts.kind == Tileset::Kind::Sheet) {
            // Frames count from 1: with firstgid 49, id 49 is frame 1 and id 52 is frame 4.
            int frame = static_cast<int>(id - ts.firstgid) + 1;
            auto sheet = sheetOf(*index);
            if (!sheet || !sheetFrame(ts, frame) || !sheet->loaded() || !sheet->frame(frame))
                return placeholder(w, h);
            auto img = size ? platform::newImageRect(nullptr, sheet, frame, w, h)
                            : platform::newImage(nullptr, sheet, frame);
            if (frameRect) *frameRect = sheet->pixelRect(frame);
            if (texture) *texture = sheet->texture();
            return img;
        }
        auto it = ts.tiles.find(id - ts.firstgid);
        if (it == ts.tiles.end()) {
            // Within the tileset's ids but without a picture of its own: a picture that cannot be had.
            warn("tile id " + std::to_string(id) + " has no picture in its tileset");
            return placeholder(w, h);
        }
        // Tile objects ask for the theme remap; tile layers do not and use the path exactly as
        // stored.
        std::string path = remap ? remapTilePath(it->second, theme) : it->second;
        auto full = below(path, "image");
        if (!full) return placeholder(w, h);
        auto img = size ? platform::newImageRect(nullptr, *full, w, h) : platform::newImage(nullptr, *full);
        if (!img->loaded()) return placeholder(w, h);
        if (texture) *texture = img->texture();
        // A single picture is its own frame, so the rectangle covers the whole texture in its real
        // pixels, not in the stretched size.
        if (frameRect && img->texture())
            *frameRect = {0, 0, img->texture()->pixelWidth(), img->texture()->pixelHeight()};
        return img;
    }

    void applyFlags(DisplayObject& obj, const Gid& g, const std::string& diagonalMessage) {
        // Tiled uses the diagonal bit for tiles turned by a quarter. Such a tile is drawn
        // unflipped, even when the x or y flag is set too.
        if (g.diagonal) {
            print(diagonalMessage);
            return;
        }
        if (g.flipX) obj.xScale = -1;
        if (g.flipY) obj.yScale = -1;
    }

    void tileLayer(const json& layer, platform::Group& group, const json& layerFields) {
        if (layer.contains("chunks") && !layer.contains("data")) {
            // An infinite map keeps its tiles in chunks: one word for the whole map.
            if (!chunksWarned)
                print("WARNING: Infinite maps not supported: the chunks of tile layer \"" +
                      str(layer, "name") +
                      "\" and any other are skipped. Turn off \"Infinite\" in the map's properties.");
            chunksWarned = true;
            return;
        }
        // The presence of either key is enough to skip the layer, before its data is looked at.
        if (layer.contains("encoding") || layer.contains("compression")) {
            print("ERROR: Tile layer encoding/compression not supported. Choose CSV or XML in map options.");
            return;
        }
        auto it = layer.find("data");
        if (it == layer.end() || !it->is_array()) return;
        // The map's grid, not the layer's own size: cells past it are not drawn, missing ones are empty.
        long width = static_cast<long>(num(data, "width")), height = static_cast<long>(num(data, "height"));
        if (width <= 0 || height <= 0) {
            warn("tile layer " + str(layer, "name") + ": the map has no size in tiles");
            return;
        }
        const json& cells = *it;
        // The shorter of the two wins: on a 100 x 50 map a layer with 6000 cells has its first
        // 5000 read, and one with 3000 leaves the rest empty.
        std::size_t count =
            std::min(cells.size(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (std::size_t n = 0; n < count; ++n) {
            // The record keeps the id with its flip flags, while drawing uses the split id. An id
            // made of flags alone splits to 0 and counts as an empty cell.
            std::uint32_t raw = rawGid(cells[n]);
            Gid g = splitGid(cells[n]);
            if (g.id == 0) continue;
            // Cells run row by row: on a map 100 wide, cell 205 is column 5 of row 2.
            long tx = static_cast<long>(n) % width, ty = static_cast<long>(n) / width;
            auto img = tileImage(g.id, std::nullopt, false, nullptr, nullptr);
            if (!img) continue;
            // A picture stands on the bottom-left corner of its cell, so a taller one reaches
            // upwards. With 64-pixel cells, a 64 x 96 picture at column 5, row 2 gets x = 320 + 32
            // = 352 and y = 192 - 48 = 144, with its lower edge at 192.
            img->x = tx * tileW + img->width() / 2;
            img->y = (ty + 1) * tileH - img->height() / 2;
            applyFlags(*img, g,
                       "WARNING: Unsupported Tiled mirror x,y in tile " + std::to_string(tx) + " " +
                           std::to_string(ty));
            auto rec = std::make_shared<MapObjectRecord>();
            rec->gid = raw;
            rec->width = img->width();
            rec->height = img->height();
            // Tiles have no properties of their own here, so flags such as isGround come from the
            // layer and are the same for all its tiles.
            rec->setFields(layerFields);
            rec->isGround = rec->flag("isGround");
            rec->object = img;
            img->record = rec;
            group.insert(img);
        }
    }

    // The object's own and the layer's fields, the object's winning; empty values are left out.
    static json mergedFields(const json& layerFields, const json& own) {
        json out = layerFields;
        for (auto& [k, v] : own.items())
            if (isNonEmptyValue(v)) out[k] = v;
        return out;
    }

    // The object's own properties alone: what shapes an object and its body is read before the layer's
    // properties are copied onto it, so a layer's anchors, body or tracing never reach its objects.
    static std::unique_ptr<MapObjectRecord> ownProperties(const MapObjectRecord& rec, const json& own) {
        auto props = std::make_unique<MapObjectRecord>();
        // The name is carried over so that warnings about body parameters can say which object
        // they mean.
        props->name = rec.name;
        props->setFields(own);
        return props;
    }

    // `boundsBody`: the fixtures are the object's bounds, which a `radius` parameter turns into a circle
    // (an outline of its own, a polygon's or a traced one, is kept).
    void finishBody(const std::shared_ptr<DisplayObject>& obj, MapObjectRecord& rec, const json& own,
                    std::vector<phys::FixtureDef> fixtures, bool boundsBody) {
        // The body type too is read from the object's own properties; without a usable bodyType
        // the method ends here and the fixtures are dropped.
        auto ownRec = ownProperties(rec, own);
        auto type = bodyTypeOf(*ownRec);
        if (!type) return;
        if (boundsBody && ownRec->has("radius")) {
            auto radius = ownRec->number("radius");
            if (radius && *radius > 0 && *radius < phys::kMaxCoordinate) {
                phys::FixtureDef circle;
                circle.shape = phys::Shape::circle(*radius);
                // The circle replaces the whole list, and it does so before the loop below so that
                // it also receives density, friction, bounce and the sensor flag.
                fixtures = {circle};
            } else {
                warn("object " + rec.name + ": radius is not a usable number");
            }
        }
        // One set of parameters goes to all fixtures of the body and overwrites whatever they held
        // before.
        phys::FixtureDef params = paramsFrom(*ownRec);
        for (auto& f : fixtures) {
            f.density = params.density;
            f.friction = params.friction;
            f.bounce = params.bounce;
            f.isSensor = params.isSensor;
        }
        addBody(map, obj, *type, std::move(fixtures));
    }

    // A bad point is left out with a warning and its neighbours are joined directly; the caller
    // then checks that enough points remain.
    std::vector<phys::Vec2> points(const json& list, const std::string& name) {
        std::vector<phys::Vec2> out;
        for (const json& p : list) {
            if (!p.is_object() || !p.contains("x") || !p.contains("y") || !p["x"].is_number() ||
                !p["y"].is_number()) {
                warn("object " + name + ": a point that is not {x, y} left out");
                continue;
            }
            double x = p["x"].get<double>(), y = p["y"].get<double>();
            if (!std::isfinite(x) || !std::isfinite(y) || std::abs(x) > phys::kMaxCoordinate ||
                std::abs(y) > phys::kMaxCoordinate) {
                warn("object " + name + ": a point out of range left out");
                continue;
            }
            out.push_back({x, y});
        }
        return out;
    }

    void colours(platform::ShapeObject& shape, const MapObjectRecord& rec, bool strokeOnlyWithFill) {
        // parseColor gives nothing both for an absent colour and for a malformed one, so has() is
        // used below to warn about the malformed one alone.
        auto fill = parseColor(rec.fields().value("fillColor", json()));
        auto stroke = parseColor(rec.fields().value("strokeColor", json()));
        if (rec.has("fillColor") && !fill) warn("object " + rec.name + ": fillColor is not #AARRGGBB");
        if (rec.has("strokeColor") && !stroke) warn("object " + rec.name + ": strokeColor is not #AARRGGBB");
        if (fill) shape.setFillColor(fill->r, fill->g, fill->b, fill->a);
        // For closed polygons a stroke colour without a fill colour is ignored; lines, circles and
        // rectangles take it by itself.
        if (stroke && (fill || !strokeOnlyWithFill))
            shape.setStrokeColor(stroke->r, stroke->g, stroke->b, stroke->a);
        if (rec.has("strokeWidth")) {
            auto w = rec.number("strokeWidth");
            if (w && *w >= 0 && *w <= 256)
                shape.strokeWidth = *w;
            else
                warn("object " + rec.name + ": strokeWidth is not a number from 0 to 256");
        }
    }

    std::vector<phys::FixtureDef> traced(const std::shared_ptr<platform::Texture>& texture,
                                         const SDL_Rect& frame, const DisplayObject& obj, double w, double h,
                                         double coarseness, const std::string& name) {
        // The frame must lie fully inside the surface, because the copy below reads its rows
        // without further checks.
        SDL_Surface* s = texture ? texture->surface() : nullptr;
        if (!s || frame.w <= 0 || frame.h <= 0 || frame.x < 0 || frame.y < 0 || frame.x + frame.w > s->w ||
            frame.y + frame.h > s->h) {
            warn("object " + name + ": autoShape without a picture to trace");
            return {};
        }
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(frame.w) * frame.h * 4);
        for (int row = 0; row < frame.h; ++row) {
            // Rows are found through the pitch, since SDL may pad them. The step of 4 relies on a
            // surface with four bytes per pixel.
            const auto* src =
                static_cast<const std::uint8_t*>(s->pixels) + (frame.y + row) * s->pitch + frame.x * 4;
            std::copy(src, src + frame.w * 4, rgba.begin() + static_cast<std::ptrdiff_t>(row) * frame.w * 4);
        }
        // std::clamp does not stop NaN, so a coarseness that is not finite is replaced by 1 first.
        double tolerance = std::clamp(std::isfinite(coarseness) ? coarseness : 1.0, 0.5, 50.0);
        phys::Polygon outline = phys::traceOutline(rgba, frame.w, frame.h, 16, tolerance);
        if (outline.size() < 3) {
            warn("object " + name + ": autoShape found no outline");
            return {};
        }
        // Around the body's origin, the object's anchor, and mirrored as the picture is, so that the
        // body covers what is drawn.
        const double sx = obj.xScale < 0 ? -1 : 1, sy = obj.yScale < 0 ? -1 : 1;
        for (auto& p : outline) {
            // Picture pixels are scaled to the drawn size, then shifted by the anchor, then
            // mirrored. For a 128-pixel frame drawn 64 wide, x = 32 becomes 16 with anchor 0.5, 48
            // with anchor 0, and -48 when that one is flipped. The shift has to come before the
            // mirroring because the flip turns about the anchor.
            p.x = sx * (p.x * w / frame.w + (0.5 - obj.anchorX) * w);
            p.y = sy * (p.y * h / frame.h + (0.5 - obj.anchorY) * h);
        }
        phys::FixtureDef d;
        d.shape = phys::Shape::polygon(std::move(outline));
        return {d};
    }

    void tileObject(const json& o, const Gid& g, std::uint32_t raw,
                    const std::shared_ptr<MapObjectRecord>& rec, const json& own, platform::Group& group,
                    bool hiddenStart) {
        double w = num(o, "width"), h = num(o, "height");
        SDL_Rect frame{0, 0, 0, 0};
        std::shared_ptr<platform::Texture> texture;
        auto obj = tileImage(g.id, phys::Vec2{w, h}, true, &frame, &texture);
        if (!obj) return; // no tileset covers the id: nothing is drawn
        obj->name = rec->name;
        auto props = ownProperties(*rec, own);
        // Anchors default to the centre. If either one is out of range both go back to 0.5, so a
        // half-applied pair cannot move the object.
        double ax = props->number("anchorX").value_or(0.5), ay = props->number("anchorY").value_or(0.5);
        if (!std::isfinite(ax) || !std::isfinite(ay) || std::abs(ax) > 100 || std::abs(ay) > 100)
            ax = ay = 0.5;
        double rotation = num(o, "rotation");
        // Tiled gives tile objects by their bottom-left corner, hence the true; the result is
        // where the chosen anchor ends up once the object is turned.
        auto at = placeByCorner(num(o, "x"), num(o, "y"), w, h, rotation, true, ax, ay);
        obj->anchorX = ax;
        obj->anchorY = ay;
        obj->x = at.x;
        obj->y = at.y;
        obj->rotation = rotation;
        // "Car Start" is a marker for the race to find, so it stays hidden whatever the level's
        // visible flag says.
        obj->isVisible = hiddenStart ? false : boolean(o, "visible", true);
        // Anchors, position, rotation and flips have to be settled before the fixtures are made,
        // since both the traced outline and the bounds box read the anchor and the sign of the
        // scale.
        applyFlags(*obj, g, "WARNING: Unsupported Tiled rotation x,y in " + rec->name);
        rec->gid = raw;
        attach(obj, rec);
        std::vector<phys::FixtureDef> fixtures;
        // The value of autoShape is the coarseness of the outline; a value that is no number, such
        // as true, counts as 1.
        if (props->has("autoShape") && texture)
            fixtures = traced(texture, frame, *obj, w, h, props->number("autoShape").value_or(1), rec->name);
        // A trace that fails falls back to the bounds box, and then a radius property can turn it
        // into a circle as for an untraced object.
        bool bounds = fixtures.empty();
        if (bounds) fixtures.push_back(boundsFixture(*obj));
        finishBody(obj, *rec, own, std::move(fixtures), bounds);
        if (rec->type == "ground") {
            // This reads the merged fields, so isHidden on the layer hides its ground objects as
            // well.
            if (rec->flag("isHidden")) obj->isVisible = false;
            // The span follows the position of the anchor point, not the upper and lower edges of
            // the object.
            span.max = std::max(span.max, obj->y);
            span.min = std::min(span.min, obj->y);
        }
        group.insert(obj);
    }

    // Links object and record both ways. It must run before finishBody, because addBody takes the
    // body's user data from the object's record; without it a contact could not be traced back to
    // the map object.
    void attach(const std::shared_ptr<DisplayObject>& obj, const std::shared_ptr<MapObjectRecord>& rec) {
        rec->object = obj;
        obj->record = rec;
        if (obj->name.empty()) obj->name = rec->name;
    }

    void polyObject(const json& o, bool closed, const std::shared_ptr<MapObjectRecord>& rec, const json& own,
                    platform::Group& group) {
        auto pts = points(o[closed ? "polygon" : "polyline"], rec->name);
        // Points dropped as invalid count against this minimum: a line needs two, a closed polygon
        // three.
        if (pts.size() < 2 || (closed && pts.size() < 3)) {
            warn("object " + rec->name + ": too few points to draw");
            return;
        }
        double x = num(o, "x"), y = num(o, "y");
        // The shape's position in its own coordinates: the first point for a line, the centre of
        // the bounds for a polygon.
        phys::Vec2 origin = pts.front();
        std::shared_ptr<platform::ShapeObject> shape;
        if (closed) {
            double xMin = 1e300, yMin = 1e300, xMax = -1e300, yMax = -1e300;
            for (auto& p : pts) {
                xMin = std::min(xMin, p.x);
                xMax = std::max(xMax, p.x);
                yMin = std::min(yMin, p.y);
                yMax = std::max(yMax, p.y);
            }
            // For a polygon at (200, 300) with corners (0, 0), (100, 0) and (100, 60) the centre
            // is (50, 30), so the shape is placed at (250, 330).
            origin = {(xMin + xMax) / 2, (yMin + yMax) / 2};
            std::vector<double> flat;
            for (auto& p : pts) {
                flat.push_back(p.x);
                flat.push_back(p.y);
            }
            shape = platform::newPolygon(nullptr, x + origin.x, y + origin.y, flat);
        } else {
            auto line = platform::newLine(nullptr, x + pts[0].x, y + pts[0].y, x + pts[1].x, y + pts[1].y);
            for (std::size_t i = 2; i < pts.size(); ++i)
                line->append(x + pts[i].x, y + pts[i].y);
            shape = line;
        }
        // The body is created at the shape's position, so its points are taken relative to that.
        // In the example above the first corner becomes (-50, -30).
        phys::Polygon local;
        for (auto& p : pts)
            local.push_back({p.x - origin.x, p.y - origin.y});
        // Replaces the size read from the level with the drawn one.
        rec->width = shape->width();
        rec->height = shape->height();
        attach(shape, rec);
        phys::FixtureDef f;
        // Up to 8 points make one polygon, a line's points too; only a line of two points, which has
        // no inside, stays a segment.
        f.shape = local.size() > static_cast<std::size_t>(phys::kMaxPolygonVertices) || local.size() < 3
                      ? phys::Shape::chain(local, closed)
                      : phys::Shape::polygon(local);
        // Turned about its position before the body is made, so the body turns with it.
        shape->rotation = num(o, "rotation");
        // The last argument is false because these fixtures are an outline of their own, so a
        // radius property is not applied.
        finishBody(shape, *rec, own, {f}, false);
        // A fill colour takes precedence over the fillArea picture. An object coloured this way
        // skips the terrain body below as well.
        if (rec->has("fillColor") || (!closed && rec->has("strokeColor"))) {
            colours(*shape, *rec, closed); // a line is all stroke
        } else if (rec->type == "fillArea") {
            auto full = below("Images/Tiles/" + fillImagePath(rec->text("fill"), theme), "fill");
            if (full && shape->setFillImage(*full, platform::BaseDir::Resource, true)) {
                // The scale shrinks as the shape grows: a 640-pixel-wide shape gets 64 / 640 =
                // 0.1. The test for zero keeps a flat shape from dividing by zero.
                shape->fill.scaleX = shape->width() > 0 ? 64 / shape->width() : 1;
                shape->fill.scaleY = shape->height() > 0 ? 64 / shape->height() : 1;
            } else {
                shape->setFillColor(1, 0, 0, 0.5);
            }
            // The name is compared without regard to case, so "Terrain" matches too. This body
            // does not depend on a bodyType property; noBody, on the object or its layer, switches
            // it off.
            if (lower(rec->name) == "terrain" && !rec->flag("noBody")) {
                phys::FixtureDef outline;
                // A closed chain can follow a hollowed-out outline with many corners, which a
                // single convex Box2D polygon cannot.
                outline.shape = phys::Shape::chain(local, true);
                addBody(map, shape, phys::BodyType::Static, {outline});
            }
        }
        group.insert(shape);
    }

    void ellipseObject(const json& o, const std::shared_ptr<MapObjectRecord>& rec, const json& own,
                       platform::Group& group, bool hiddenStart) {
        // An ellipse is built as a circle whose radius is the mean of the two half axes: 100 x 60
        // gives 160 / 4 = 40. The floor of 0.5 keeps a circle of no size from being made.
        double w = num(o, "width"), h = num(o, "height"), r = std::max((w + h) / 4, 0.5);
        double rotation = num(o, "rotation");
        // The corner of the circle's own square is matched, not the ellipse's centre: at (0, 0)
        // with radius 40 the centre lands on (40, 40).
        auto at = placeByCorner(num(o, "x"), num(o, "y"), 2 * r, 2 * r, rotation, false, 0.5, 0.5);
        auto circle = platform::newCircle(nullptr, at.x, at.y, r);
        circle->rotation = rotation;
        circle->isVisible = hiddenStart ? false : boolean(o, "visible", true);
        attach(circle, rec);
        // The fixture handed over is the bounds box; the body is round when the object has a
        // usable radius property.
        finishBody(circle, *rec, own, {boundsFixture(*circle)}, true);
        colours(*circle, *rec, false);
        group.insert(circle);
    }

    void rectObject(const json& o, const std::shared_ptr<MapObjectRecord>& rec, const json& own,
                    platform::Group& group, bool hiddenStart) {
        double w = num(o, "width"), h = num(o, "height");
        double rotation = num(o, "rotation");
        // Tiled gives rectangles by their top-left corner and turns them about it, while the
        // display object sits at its centre, so the centre is worked out from the turned corners.
        auto at = placeByCorner(num(o, "x"), num(o, "y"), w, h, rotation, false, 0.5, 0.5);
        auto rect = platform::newRect(nullptr, at.x, at.y, w, h);
        rect->rotation = rotation;
        rect->isVisible = ownProperties(*rec, own)->flag("isHidden")
                              ? true
                              : (hiddenStart ? false : boolean(o, "visible", true));
        attach(rect, rec);
        finishBody(rect, *rec, own, {boundsFixture(*rect)}, true);
        colours(*rect, *rec, false);
        // An invisible trigger: its type moves into sensorType, which the touch reader passes on
        // to the car. The sensor is made without any bodyType property, and its body becomes the
        // one rec->body refers to.
        if (rec->name == "dummySensor") {
            rec->sensorType = rec->type;
            phys::FixtureDef f = boundsFixture(*rect);
            f.isSensor = true;
            addBody(map, rect, phys::BodyType::Static, {f});
            rect->isVisible = false;
        }
        group.insert(rect);
    }

    void objectLayer(const json& layer, platform::Group& group, const json& layerFields) {
        auto it = layer.find("objects");
        if (it == layer.end() || !it->is_array()) return;
        std::size_t outOfRange = 0;
        for (const json& o : *it) {
            if (!o.is_object()) {
                warn("layer " + str(layer, "name") + ": an object that is not an object left out");
                continue;
            }
            // Tested before the coin count goes up, so a coin left out here takes no gem number.
            if (!withinRange(o)) {
                ++outOfRange;
                continue;
            }
            auto rec = std::make_shared<MapObjectRecord>();
            rec->type = str(o, "type");
            if (rec->type.empty()) rec->type = str(o, "class"); // Tiled 1.9+ writes the type as class
            rec->name = str(o, "name");
            if (!knownTypes().count(rec->type))
                warn("object " + rec->name + " has an unknown type " + rec->type);
            if (rec->type == "coin") {
                // Blue and red coins are counted alike, so a red gem has to be among the first
                // five coins of the level to own a progress slot.
                rec->gemID = ++coinCount;
                // The gem is skipped after taking its number, so with gem 2 already collected the
                // third coin is still gem 3 and the saved slots keep their meaning between races.
                if (progress && rec->gemID >= 1 && rec->gemID <= 5 && progress->gem[rec->gemID - 1]) continue;
            }
            json own = normaliseProperties(o.value("properties", json()));
            // The record holds the merged fields for modules and race code, while own is passed on
            // separately to decide anchors and bodies.
            rec->setFields(mergedFields(layerFields, own));
            rec->isGround = rec->flag("isGround");
            rec->isRed = rec->type == "coin" && rec->flag("isRed");
            rec->terrainType = rec->text("terrainType");
            rec->width = num(o, "width");
            rec->height = num(o, "height");
            // The progress record has five slots, so a red gem beyond them could not be remembered
            // as taken.
            if (rec->isRed && rec->gemID > 5) {
                warn("red gem " + rec->name + " is gem " + std::to_string(rec->gemID) +
                     ": only gems 1 to 5 can be red; left out");
                continue;
            }
            bool hiddenStart = rec->name == "Car Start";
            // The first matching key decides the shape. An object with none of them, including a
            // Tiled point, is treated as a rectangle.
            if (o.contains("gid")) {
                tileObject(o, splitGid(o["gid"]), rawGid(o["gid"]), rec, own, group, hiddenStart);
            } else if (o.contains("polygon") && o["polygon"].is_array()) {
                polyObject(o, true, rec, own, group);
            } else if (o.contains("polyline") && o["polyline"].is_array()) {
                polyObject(o, false, rec, own, group);
            } else if (o.contains("ellipse")) {
                ellipseObject(o, rec, own, group, hiddenStart);
            } else {
                rectObject(o, rec, own, group, hiddenStart);
            }
        }
        // Counted and reported once per layer, so a level with thousands of such objects does not
        // flood the log.
        if (outOfRange > 0)
            warn("layer " + str(layer, "name") + ": " + std::to_string(outOfRange) +
                 " objects placed beyond the physics range (" + std::to_string(static_cast<long long>(phys::kMaxCoordinate)) +
                 ") left out");
    }

    // An object placed where the physics cannot hold it is left out rather than moved to the origin.
    static bool withinRange(const json& o) {
        // The comparison is negated so that a value that is not a number is rejected too. A
        // missing coordinate passes and is later read as 0 by num.
        for (const char* key : {"x", "y"})
            if (auto v = o.find(key); v != o.end() && v->is_number() &&
                                      !(std::abs(v->get<double>()) <= phys::kMaxCoordinate))
                return false;
        return true;
    }

    void build() {
        tileW = num(data, "tilewidth");
        tileH = num(data, "tileheight");
        auto layers = data.find("layers");
        if (layers == data.end() || !layers->is_array() || layers->empty()) {
            warn("level has no layers");
            return;
        }
        for (const json& layer : *layers) {
            // The group is made before the layer is checked, so skipped and malformed layers leave
            // an empty group behind and the drawing order still matches the level.
            auto group = platform::newGroup(&map);
            if (!layer.is_object()) {
                warn("a layer that is not an object stays empty");
                continue;
            }
            json layerFields = json::object();
            if (auto p = layer.find("properties"); p != layer.end() && p->is_object())
                for (auto& [k, v] : p->items())
                    if (isNonEmptyValue(v)) layerFields[k] = v;
            std::string type = str(layer, "type");
            if (type == "tilelayer")
                tileLayer(layer, *group, layerFields);
            else if (type == "objectgroup")
                objectLayer(layer, *group, layerFields);
            else if (type == "group")
                print("WARNING: Group layers not supported: layer \"" + str(layer, "name") +
                      "\" and the layers inside it are skipped");
            else if (type == "imagelayer")
                print("WARNING: Image layers not supported: layer \"" + str(layer, "name") + "\" is skipped");
            // A level's objects stay where the level puts them unless a body or a transition moves them
            // (which says so): only the part of a layer near the camera is drawn.
            for (auto& child : group->children())
                child->setFixedInPlace(true);
            group->setCulling(true);
            // findLayerChildIndex looks groups up by this name, and the race depends on it for
            // "Player".
            group->name = str(layer, "name");
            group->isVisible = boolean(layer, "visible", true);
            // Opacity defaults to fully opaque and is held between 0 and 1.
            group->alpha = std::clamp(num(layer, "opacity", 1), 0.0, 1.0);
        }
    }
};

} // namespace

// --- records ---

MapObjectRecord::MapObjectRecord() : fields_(std::make_shared<json>(json::object())) {}
MapObjectRecord::~MapObjectRecord() = default;

const json& MapObjectRecord::fields() const {
    return *fields_;
}
// Replaces all fields at once. Anything but an object becomes an empty one, which lets the lookups
// below assume an object.
void MapObjectRecord::setFields(const json& fields) {
    *fields_ = fields.is_object() ? fields : json::object();
}
bool MapObjectRecord::has(std::string_view property) const {
    // True for a property that is present with null or false as well; use flag() to ask whether it
    // is switched on.
    return fields_->contains(property);
}
bool MapObjectRecord::flag(std::string_view property) const {
    auto it = fields_->find(property);
    // Everything except null and false counts as set, including 0, an empty text and the text
    // "false".
    return it != fields_->end() && !it->is_null() && !(it->is_boolean() && !it->get<bool>());
}
std::optional<double> MapObjectRecord::number(std::string_view property) const {
    auto it = fields_->find(property);
    if (it == fields_->end()) return std::nullopt;
    if (it->is_number()) {
        double d = it->get<double>();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    if (it->is_string()) {
        const std::string& s = it->get_ref<const std::string&>();
        char* end = nullptr;
        double d = std::strtod(s.c_str(), &end);
        // The whole text has to be a number: "1.5" gives 1.5, while "64px" and an empty text give
        // nothing.
        if (!s.empty() && end && *end == 0 && std::isfinite(d)) return d;
    }
    return std::nullopt;
}
std::string MapObjectRecord::text(std::string_view property) const {
    // Numbers and booleans are not converted: a property holding 5 gives an empty text.
    auto it = fields_->find(property);
    return it != fields_->end() && it->is_string() ? it->get<std::string>() : std::string();
}

MapObjectRecord* mapRecord(const DisplayObject& object) {
    // The cast gives null for an object without a record and for one whose record is of another
    // type, so callers must test the result.
    return dynamic_cast<MapObjectRecord*>(object.record.get());
}
MapObjectRecord* mapRecord(const phys::Body& body) {
    // The counterpart for bodies: addBody stored the record there as user data.
    return body.userData<MapObjectRecord>();
}

void setConsole(std::function<void(std::string_view)> console) {
    // Passing an empty function brings the output back to stderr.
    consoleSink() = std::move(console);
}

void setCarPartReader(CarPartReader reader) {
    carPartReader() = std::move(reader);
}
std::optional<CarPartInfo> carPartOf(phys::Body& body) {
    auto& reader = carPartReader();
    // Until a reader is installed no body counts as a car part, so a coin, for example, cannot be
    // picked up.
    if (!reader) return std::nullopt;
    auto info = reader(body);
    if (info && !info->isCarPart()) return std::nullopt;
    return info;
}

void registerModule(const std::string& name, ModuleNew module) {
    // A module with the same name is replaced, and the change takes effect the next time extend
    // looks the name up.
    modules()[name] = std::move(module);
}

// --- the map ---

std::vector<std::shared_ptr<DisplayObject>> Map::listTypes(const std::vector<std::string>& types) const {
    std::vector<std::shared_ptr<DisplayObject>> out;
    if (types.empty()) return out;
    auto& layers = children();
    // Goes from the top layer down and from the last child to the first, and modules receive their
    // objects in that order. It looks one level deep: the children of the layers, not their
    // children.
    for (auto l = layers.rbegin(); l != layers.rend(); ++l) {
        auto* layer = dynamic_cast<platform::Group*>(l->get());
        if (!layer) continue;
        auto& objects = layer->children();
        for (auto o = objects.rbegin(); o != objects.rend(); ++o) {
            auto* rec = mapRecord(**o);
            if (!rec) continue;
            // An object is added once per matching entry, so a type listed twice returns its
            // objects twice.
            for (const std::string& t : types)
                if (rec->type == t) out.push_back(*o);
        }
    }
    return out;
}

std::shared_ptr<DisplayObject> Map::findObject(std::string_view objectName) const {
    auto& layers = children();
    for (auto l = layers.rbegin(); l != layers.rend(); ++l) {
        auto* layer = dynamic_cast<platform::Group*>(l->get());
        if (!layer) continue;
        auto& objects = layer->children();
        // Names may repeat; the match nearest the top wins, since the search runs backwards. The
        // display object's name is compared, not the record's.
        for (auto o = objects.rbegin(); o != objects.rend(); ++o)
            if ((*o)->name == objectName) return *o;
    }
    return nullptr;
}

std::optional<int> Map::findLayerChildIndex(std::string_view layerName) const {
    auto& kids = children();
    for (std::size_t i = 0; i < kids.size(); ++i)
        if (kids[i]->name == layerName) return static_cast<int>(i) + 1;
    return std::nullopt;
}

void Map::sort() {
    for (auto& l : children()) {
        auto* layer = dynamic_cast<platform::Group*>(l.get());
        if (!layer) continue;
        auto key = [](const DisplayObject& o) {
            // The key is the lower edge, so things standing further down come later in their
            // layer: y 100 with height 40 gives 120 and goes before y 90 with height 80, which
            // gives 130.
            double k = o.y + o.height() / 2;
            // A NaN key would break the ordering the sort relies on, so it is treated as 0.
            return std::isfinite(k) ? k : 0.0;
        };
        layer->sortChildren([&](const DisplayObject& a, const DisplayObject& b) { return key(a) < key(b); });
    }
}

void Map::extend(const std::vector<std::string>& names) {
    // Modules run in the order given. An unknown name is reported and the remaining ones still
    // run.
    for (const std::string& moduleName : names) {
        auto it = modules().find(moduleName);
        if (it == modules().end() || !it->second) {
            warn("no map-object module named " + moduleName);
            continue;
        }
        // Called through a copy, so a module that registers others while running cannot replace
        // the function being executed. listTypes also returns its own list, so objects may be
        // removed from their layer meanwhile.
        ModuleNew module = it->second;
        for (auto& object : listTypes({moduleName}))
            module(object, *this);
    }
}

// The box is centred on the picture as seen from the anchor: at width 64 and anchorX 0 it sits 32
// pixels to the right, or 32 to the left when the object is flipped. Rotation is left out because
// the body carries it.
phys::Shape boundsShape(const DisplayObject& object) {
    double w = object.width(), h = object.height();
    double sx = object.xScale < 0 ? -1 : 1, sy = object.yScale < 0 ? -1 : 1;
    return phys::Shape::box(std::max(w, 1.0), std::max(h, 1.0),
                            {(0.5 - object.anchorX) * w * sx, (0.5 - object.anchorY) * h * sy});
}

std::shared_ptr<MapObjectRecord> recordFor(const std::shared_ptr<DisplayObject>& instance,
                                           const std::string& type) {
    if (!instance) {
        platform::logError("Game", "ERROR: Expected display object");
        return nullptr;
    }
    // An existing map record is returned as it is, even when its type differs from the one asked
    // for. An object without one, such as one made outside a level, gets a fresh record.
    auto rec = std::dynamic_pointer_cast<MapObjectRecord>(instance->record);
    if (!rec) {
        rec = std::make_shared<MapObjectRecord>();
        rec->type = type;
        rec->object = instance;
        instance->record = rec;
    }
    return rec;
}

phys::FixtureDef boundsFixture(const DisplayObject& object) {
    phys::FixtureDef f;
    f.shape = boundsShape(object);
    return f;
}

std::shared_ptr<phys::Body> addBody(Map& map, const std::shared_ptr<DisplayObject>& object,
                                    phys::BodyType type, std::vector<phys::FixtureDef> fixtures) {
    // A map built without a world has no bodies, so callers must be ready for null.
    if (!map.world || !object) return nullptr;
    phys::BodyDef def;
    def.type = type;
    // Position and rotation are copied at this moment, so the object has to be placed and turned
    // before its body is made.
    def.x = object->x;
    def.y = object->y;
    def.rotation = object->rotation;
    def.fixtures = std::move(fixtures);
    auto rec = std::dynamic_pointer_cast<MapObjectRecord>(object->record);
    def.userData = rec;
    auto body = map.world->createBody(def);
    // Static bodies do not move, so a display object is tied to its body for the other types
    // alone.
    if (type != phys::BodyType::Static) body->follow(object);
    // The record refers to the body made last; an object given two bodies loses the link to the
    // first.
    if (rec) rec->body = body;
    return body;
}

namespace {
// Far beyond any level a person draws (the bundled ones have a few hundred objects): a downloaded level
// past these would take minutes and gigabytes to build and race.
constexpr std::size_t kMaxLevelTiles = 4'000'000;    // cells of the tile layers
// Each object costs about 2 KB and 20 us to build: half a million is a gigabyte and ten seconds.
constexpr std::size_t kMaxLevelObjects = 500'000;   // objects of the object layers
constexpr std::size_t kMaxLevelVertices = 4'000'000; // polygon and polyline corners
// Box2D's broad phase pairs every two overlapping shapes on the first step: a few thousand piled in one
// place are tens of millions of pairs, and it fails when the count's bytes overflow an int.
constexpr std::size_t kMaxObjectsInOnePlace = 4096;
constexpr double kPlace = 256; // the side of a place, in level pixels

// Counts what the level would cost before anything is built. A level without usable layers passes,
// since newMap and build() report that themselves.
bool withinBounds(const json& data) {
    if (!data.is_object()) return true;
    auto layers = data.find("layers");
    if (layers == data.end() || !layers->is_array()) return true;
    std::size_t tiles = 0, objects = 0, vertices = 0, piled = 0;
    std::unordered_map<std::uint64_t, std::uint32_t> places;
    for (const json& layer : *layers) {
        if (!layer.is_object()) continue;
        if (auto d = layer.find("data"); d != layer.end() && d->is_array()) {
            tiles += d->size();
        } else if (d != layer.end()) { // encoded: as many cells as the layer says it has
            // The upper limit keeps the cast to an integer valid, and a negative product counts as
            // no cells.
            double cells = num(layer, "width") * num(layer, "height");
            tiles += cells > 0 && cells < 1e15 ? static_cast<std::size_t>(cells) : 0;
        }
        if (auto o = layer.find("objects"); o != layer.end() && o->is_array()) {
            objects += o->size();
            for (const json& obj : *o) {
                if (!obj.is_object()) continue;
                for (const char* key : {"polygon", "polyline"})
                    if (auto v = obj.find(key); v != obj.end() && v->is_array()) vertices += v->size();
                // Past the object limit the level is refused anyway, so the table of places stops
                // growing while the counting goes on.
                if (objects > kMaxLevelObjects) continue;
                // Rounding down keeps both sides of the origin apart: x = -10 falls in column -1
                // and x = 10 in column 0, where plain truncation would put both in 0.
                const auto cx = static_cast<std::int32_t>(std::floor(num(obj, "x") / kPlace));
                const auto cy = static_cast<std::int32_t>(std::floor(num(obj, "y") / kPlace));
                // Packs the column into the upper and the row into the lower 32 bits. The row goes
                // through an unsigned type, as a negative one would otherwise spread its sign over
                // the column.
                const std::uint64_t place = (std::uint64_t{static_cast<std::uint32_t>(cx)} << 32) |
                                            static_cast<std::uint32_t>(cy);
                piled = std::max<std::size_t>(piled, ++places[place]);
            }
        }
    }
    if (tiles > kMaxLevelTiles || objects > kMaxLevelObjects || vertices > kMaxLevelVertices) {
        warn("level too large, refused: " + std::to_string(tiles) + " tiles, " + std::to_string(objects) +
             " objects, " + std::to_string(vertices) + " corners (at most " + std::to_string(kMaxLevelTiles) +
             ", " + std::to_string(kMaxLevelObjects) + ", " + std::to_string(kMaxLevelVertices) + ")");
        return false;
    }
    if (piled > kMaxObjectsInOnePlace) {
        warn("level refused: " + std::to_string(piled) + " objects piled in one place (at most " +
             std::to_string(kMaxObjectsInOnePlace) + " within " + std::to_string(static_cast<int>(kPlace)) +
             " pixels)");
        return false;
    }
    return true;
}
} // namespace

LevelMap newMap(const json& level, const std::string& dir, const std::string& appId, int levelId,
                phys::World* world) {
    static const json kNoLevel;
    // A refused level is replaced by null and takes the "not a map object" path below, so the
    // caller still gets a map, an empty and unplayable one.
    const json& data = withinBounds(level) ? level : kNoLevel;
    LevelMap out;
    out.map = std::make_shared<Map>();
    Map& map = *out.map;
    map.appId = appId;
    map.levelId = levelId;
    map.world = world;
    if (!data.is_object()) {
        warn("level is not a map object");
    } else {
        json props = data.value("properties", json());
        out.world = mapProperty(props, "world", "grassland");
        out.theme = mapProperty(props, "theme", kDefaultTheme);
        // The theme names a folder below the resources: it must be one plain folder name.
        if (!game::isSafeName(out.theme)) {
            warn("level theme \"" + out.theme + "\" is not a theme folder's name, using " + kDefaultTheme);
            out.theme = kDefaultTheme;
        }
        map.theme = out.theme;
        Builder b{data, dir, out.theme, map};
        b.sets = parseTilesets(data.value("tilesets", json()));
        // Looked up with find, so that loading a level does not create an empty progress entry for
        // it.
        if (auto pack = game::carLevelProgress.find(appId); pack != game::carLevelProgress.end())
            if (auto saved = pack->second.find(std::to_string(levelId)); saved != pack->second.end())
                b.progress = &saved->second;
        b.build();
        out.groundSpan = b.span;
        // Sorting waits until all layers are filled, because it orders the children that are there
        // at the time.
        map.sort();
        // Tiles times tile size: 100 tiles of 64 pixels make 6400. An unusable number counts as 0.
        map.designedWidth = num(data, "width") * num(data, "tilewidth");
        map.designedHeight = num(data, "height") * num(data, "tileheight");
        out.whiteBackground = data.contains("backgroundcolor");
    }
    bool player = map.findLayerChildIndex("Player").has_value();
    bool start = map.findObject("Car Start") != nullptr;
    // The finish may be marked by its name or by its type.
    bool finish = map.findObject("finish") != nullptr || !map.listTypes({"finish"}).empty();
    if (!player) warn("level has no \"Player\" layer: the cars go on top of the map");
    if (!start) warn("level has no \"Car Start\" object");
    if (!finish) warn("level has no \"finish\" object");
    out.playable = player && start && finish;
    return out;
}

std::string backdropPath(const std::string& theme) {
    const std::string file = "Images/Tiles/Themes/" + theme + "/parallax.png";
    // The name is tested first, so a theme holding separators does not reach the path check. The
    // picture must also exist; otherwise the default theme's backdrop is returned without that
    // test.
    auto path = game::isSafeName(theme) ? resolveBelow("Resource", file, "backdrop") : std::nullopt;
    if (path && platform::imageExists(*path, platform::BaseDir::Resource)) return *path;
    warn("theme \"" + theme + "\" has no backdrop, using the " + kDefaultTheme + " one");
    return "Resource/Images/Tiles/Themes/" + std::string(kDefaultTheme) + "/parallax.png";
}

LevelMap loadMapFile(const std::filesystem::path& file, const std::string& dir, const std::string& appId,
                     int levelId, phys::World* world) {
    auto text = platform::fs::readFile(file);
    // With exceptions switched off, broken JSON comes back as a discarded value that has to be
    // asked for.
    json data = text ? json::parse(*text, nullptr, false) : json();
    if (!text)
        warn("level file missing: " + file.string());
    else if (data.is_discarded())
        warn("level file is not JSON: " + file.string());
    // Both failures become null, so newMap still returns a map object with playable false and the
    // caller has one result to check.
    if (!text || data.is_discarded()) data = json();
    return newMap(data, dir, appId, levelId, world);
}

} // namespace plankmap
