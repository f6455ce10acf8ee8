#pragma once
// File tests of the promo screens.
#include "platform/fs/Files.hpp"

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace game::PromoUtils {

/// True when the file exists in the folder (the resource folder by default) and opens for reading.
bool fileExists(const std::string& fileName, platform::fs::BaseDir folder = platform::fs::BaseDir::Resource);
/// True when a packaged picture can be made from this resource path.
bool androidImageFileExists(const std::string& path);

} // namespace game::PromoUtils

namespace platform {
class Group;
}

namespace game::PromoUtils {

/// Puts a full-screen background into the group: the picture from its recorded folder ("caches" or
/// "resource"), else a solid sky colour with an exception hit on the promo tracker.
void loadBackground(platform::Group* group, const std::string& filename, const std::optional<std::string>& folder);

/// A field of an app entry as text: a text as it is, a whole number in digits, "" when absent.
std::string entryText(const nlohmann::json& entry, const char* key);
/// True when the field is the number 0 (a store flag or id that turns the app off there).
bool entryIsZero(const nlohmann::json& entry, const char* key);
/// A text value of the promo configuration at a dotted path, or the fallback.
std::string configText(const std::string& path, const std::string& fallback);

/// True for an address a promo link may open: http(s) or one of the stores' own link forms.
bool isStoreOrWebLink(const std::string& url);
/// Opens a promo link when it is of such a form; false (logged) otherwise.
bool openStoreLink(const std::string& url);

} // namespace game::PromoUtils
