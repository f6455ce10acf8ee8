#pragma once
// File tests of the promo screens.
#include "platform/fs/Files.hpp"

#include <string>

namespace game::PromoUtils {

/// True when the file exists in the folder (the resource folder by default) and opens for reading.
bool fileExists(const std::string& fileName, platform::fs::BaseDir folder = platform::fs::BaseDir::Resource);
/// True when a packaged picture can be made from this resource path.
bool androidImageFileExists(const std::string& path);

} // namespace game::PromoUtils
