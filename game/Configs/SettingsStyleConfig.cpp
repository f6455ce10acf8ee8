/*
 * Holds the look of the settings window as a JSON table and applies parts of it to display
 * objects. A part is looked up by control and name; `size` reads its measures and `applyLook` sets
 * its colours, stroke and alpha. Lookups fall back instead of failing: an unknown style gives the
 * default one and an unknown part an empty object, on which `size` returns its fallback and
 * `applyLook` changes nothing. The returned references point into static objects, so they outlive
 * the call.
 */
#include "Configs/SettingsStyleConfig.hpp"

#include "Classes/Globals.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/display/Text.hpp"

#include <nlohmann/json.hpp>

#include <optional>

namespace game::SettingsStyleConfig {

namespace {

// Colours are grey levels, RGB(A) lists from 0 to 1, or {"from", "to", "direction"} gradients.
const nlohmann::json& table() {
    // Parsed once, on first use. This form of parse throws on bad JSON, so a typo in the text
    // shows up at the first lookup.
    static const nlohmann::json t = nlohmann::json::parse(R"({
      "default": {
        "font": "DoodleRound",
        "window": {
          "strokeWidth": 4,
          "strokeColor": [0.23, 0.18, 0.30],
          "fill": {"from": [0.36, 0.62, 1.0], "to": [0.16, 0.40, 0.86], "direction": "down"}
        },
        "button": {
          "label": {"fontSize": 12, "fillColor": 0},
          "bg": {"width": 140, "height": 28, "rounding": 4, "strokeWidth": 2,
                 "strokeColor": 0.35, "fill": {"from": 0.97, "to": 0.84, "direction": "down"}}
        },
        "switch": {
          "label": {"fontSize": 16, "fillColor": 1, "shadowAlpha": 0.75, "xOffset": 1, "yOffset": 1},
          "bg": {"width": 60, "height": 26, "rounding": 4, "strokeWidth": 2,
                 "fillColor": 0.55, "strokeColor": 0.25},
          "bar": {"padding": 2, "rounding": 3, "fillColor": [0.24, 0.81, 0.35]},
          "emptyBar": {"padding": 2, "rounding": 3, "fillColor": 0.72},
          "handle": {"width": 24, "height": 30, "rounding": 6, "strokeWidth": 2,
                     "strokeColor": 0.3, "fill": {"from": 1.0, "to": 0.82, "direction": "down"}}
        },
        "slider": {
          "label": {"fontSize": 16, "fillColor": 1, "shadowAlpha": 0.75},
          "bg": {"width": 160, "height": 12, "rounding": 6, "strokeWidth": 2,
                 "fillColor": 0.55, "strokeColor": 0.25},
          "handle": {"width": 24, "height": 24, "rounding": 12, "fillColor": 0.92},
          "textBar": {"width": 40, "height": 20, "rounding": 4, "fillColor": 0.2},
          "text": {"fontSize": 12, "fillColor": 1}
        }
      }
    })");
    return t;
}

// `part` returns a reference, so its empty result needs an object that outlives the call.
const nlohmann::json& emptyObject() {
    static const nlohmann::json e = nlohmann::json::object();
    return e;
}

// One number is a grey: 0.35 gives {0.35, 0.35, 0.35, 1}. A list of three gets alpha 1, a list of
// four brings its own. Other forms give nothing, which lets `paintOf` go on to try a gradient.
std::optional<platform::Color> colourOf(const nlohmann::json& v) {
    if (v.is_number()) {
        double g = v.get<double>();
        return platform::Color{g, g, g, 1};
    }
    if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
        for (const auto& c : v)
            if (!c.is_number()) return std::nullopt;
        return platform::Color{v[0].get<double>(), v[1].get<double>(), v[2].get<double>(),
                               v.size() == 4 ? v[3].get<double>() : 1.0};
    }
    return std::nullopt;
}

// A missing direction arrives as null and gives Down, as does an unknown word.
platform::Paint::Direction directionOf(const nlohmann::json& v) {
    const std::string d = v.is_string() ? v.get<std::string>() : "down";
    if (d == "up") return platform::Paint::Direction::Up;
    if (d == "right") return platform::Paint::Direction::Right;
    if (d == "left") return platform::Paint::Direction::Left;
    return platform::Paint::Direction::Down;
}

// Each end of a gradient must itself be a plain colour, so gradients can't nest.
std::optional<platform::Paint> paintOf(const nlohmann::json& v) {
    if (auto c = colourOf(v)) return platform::Paint::solid(*c);
    if (v.is_object() && v.contains("from") && v.contains("to")) {
        auto from = colourOf(v["from"]), to = colourOf(v["to"]);
        if (from && to)
            return platform::Paint::gradient(*from, *to, directionOf(v.value("direction", nlohmann::json())));
    }
    return std::nullopt;
}

void badValue(const std::string& key) {
    LOGGER.warning("Misc", "Settings style: unusable value for", key);
}

} // namespace

const nlohmann::json& styles() {
    return table();
}

const nlohmann::json& style(const std::string& name) {
    const auto& t = table();
    auto it = t.find(name);
    // On a constant object `[]` can't insert a missing key, so the table must keep its "default"
    // entry.
    return it != t.end() ? *it : t["default"];
}

const nlohmann::json& part(const std::string& control, const std::string& partName,
                           const std::string& styleName) {
    const auto& s = style(styleName);
    auto c = s.find(control);
    if (c == s.end() || !c->is_object()) return emptyObject();
    if (control == "window") return *c; // the window is one part of its own
    auto p = c->find(partName);
    return p != c->end() && p->is_object() ? *p : emptyObject();
}

// A number written as text, such as "12", counts as missing and gives the fallback.
double size(const nlohmann::json& part, const char* key, double fallback) {
    auto it = part.find(key);
    return it != part.end() && it->is_number() ? it->get<double>() : fallback;
}

void applyLook(platform::ShapeObject& shape, const nlohmann::json& part) {
    // Keys come in alphabetical order, not in the order of the table, because the JSON object is a
    // sorted map. So "fillColor" comes after "fill" and wins when both are present, and
    // "strokeWidth" comes after the stroke colours.
    for (const auto& [key, v] : part.items()) {
        if (key == "fillColor" || key == "fill") {
            if (auto p = paintOf(v))
                shape.fill = *p;
            else
                badValue(key);
        } else if (key == "strokeColor" || key == "stroke") {
            auto p = paintOf(v);
            if (!p) {
                badValue(key);
                continue;
            }
            shape.stroke = *p;
            // A stroke colour alone would not show on a shape of width 0, so it gets width 1. For
            // the window part such a shape goes from 0 to 1 here, then to 4 once "strokeWidth" is
            // reached.
            if (shape.strokeWidth <= 0) shape.strokeWidth = 1;
        } else if (key == "strokeWidth") {
            if (v.is_number()) shape.strokeWidth = v.get<double>();
        } else if (key == "alpha") {
            if (v.is_number()) shape.alpha = v.get<double>();
        }
        // Sizes (width, height, rounding, padding, fontSize, offsets) shape the builders, not the object.
    }
}

// Takes plain colours only: a gradient under "fillColor" is reported and the text keeps its
// colour. Other keys, such as "shadowAlpha", are passed over without a warning.
void applyLook(platform::TextObject& text, const nlohmann::json& part) {
    if (auto it = part.find("fillColor"); it != part.end()) {
        if (auto c = colourOf(*it))
            text.setFillColor(c->r, c->g, c->b, c->a);
        else
            badValue("fillColor");
    }
    if (auto it = part.find("alpha"); it != part.end() && it->is_number()) text.alpha = it->get<double>();
}

} // namespace game::SettingsStyleConfig
