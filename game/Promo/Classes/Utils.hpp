#pragma once
// File tests of the promo screens.
#include "platform/fs/Files.hpp"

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

/// True for an address a promo link may open: http(s) or one of the stores' own link forms.
bool isStoreOrWebLink(const std::string& url);
/// Opens a promo link when it is of such a form; false (logged) otherwise.
bool openStoreLink(const std::string& url);

} // namespace game::PromoUtils
