#pragma once
// The pictures of the maker's other apps: from the caches folder when downloaded before, else from the
// packaged ones, else downloaded from the promo server; screens that find neither show a placeholder.
#include "platform/fs/Files.hpp"

#include <optional>
#include <string>

namespace game::ImageCache {

/// Makes sure a picture is known: cached, packaged, or downloaded into the caches folder.
void check(const std::string& filename, bool isExperiment = false);
/// Checks every picture the configuration names for the more-games grid and the backgrounds.
void fetchImages();
/// The folder a file was recorded in ("caches" or "resource"), or nothing.
std::optional<std::string> getImagePath(const std::string& filename);
/// Records the folder a file was found in.
void setImagePath(const std::string& filename, const std::string& folder);
/// The recorded folder names.
std::string cacheFolder();
std::string resourceFolder();

/// True for one plain file name: no folder, no "..", no control character.
bool isPlainFileName(const std::string& name);

/// Where a screen opens a picture from.
struct Found {
    std::string path; ///< relative to `base`
    platform::fs::BaseDir base = platform::fs::BaseDir::Resource;
    bool placeholder = false;
};
/// The screens' lookup at drawing time: caches folder, else packaged, else `placeholder` (packaged);
/// nothing when there is no placeholder either. The outcome is recorded.
std::optional<Found> lookup(const std::string& filename, const std::string& placeholder);

/// Forgets every record (tests).
void reset();

} // namespace game::ImageCache
