#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace game::Translation {

/// Chooses the language from the device's locale (published as `currentLocaleShort`) and loads the
/// string table when it is not loaded yet.
void load();
/// The language a locale identifier chooses: "en_gb" -> "en", "pt_br" -> "br", "zh_hk" -> "en".
std::string chooseLanguage(std::string_view localeIdentifier);
/// The text of a translation id in the given language, else in the current one; English when missing.
std::string getString(int index, const std::optional<std::string>& altLocaleShort = std::nullopt);
/// The title of a level pack in the given or current language; "???" for an unknown pack.
std::string getStringFromPackage(std::string_view package,
                                 const std::optional<std::string>& altLocaleShort = std::nullopt);
/// The category and key of a translation id; nothing for an id the game does not use.
std::optional<std::pair<std::string_view, std::string_view>> keyOf(int index);

} // namespace game::Translation
