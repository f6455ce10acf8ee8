#pragma once
#include <nlohmann/json_fwd.hpp>

#include <string>

namespace platform {
class ShapeObject;
class TextObject;
} // namespace platform

namespace game::SettingsStyleConfig {

/// Every named style of the settings window (only "default" exists): `font` and one entry per kind of
/// control (`window`, `button`, `switch`, `slider`), each a table of parts holding display properties.
const nlohmann::json& styles();
/// The named style; "default" for a name that does not exist.
const nlohmann::json& style(const std::string& name = "default");
/// A part of a control ("switch", "handle"); an empty object when the style lacks it.
const nlohmann::json& part(const std::string& control, const std::string& partName,
                           const std::string& styleName = "default");
/// A size of a part (`width`, `height`, `rounding`, `padding`, `fontSize`, offsets), or the fallback.
double size(const nlohmann::json& part, const char* key, double fallback);

/// Applies the look of a part to a shape: `fillColor`, `strokeColor`, `fill` and `stroke` (a grey,
/// an RGB triple or a two-colour gradient), `strokeWidth`, `alpha`. Sizes are never applied.
void applyLook(platform::ShapeObject& shape, const nlohmann::json& part);
/// The same for a text: `fillColor` and `alpha`.
void applyLook(platform::TextObject& text, const nlohmann::json& part);

} // namespace game::SettingsStyleConfig
