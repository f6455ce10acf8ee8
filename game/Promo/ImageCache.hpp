#pragma once
// Where each promo picture was found. The prefetch from the promo server is a stand-in that fetches
// nothing yet: pictures come from the caches folder when present, else from the packaged ones.
#include <optional>
#include <string>

namespace game::ImageCache {

/// Prefetches the pictures the configuration names (a do-nothing stand-in for now).
void fetchImages();
/// The folder a file was recorded in, or nothing.
std::optional<std::string> getImagePath(const std::string& filename);
/// Records the folder a file was found in.
void setImagePath(const std::string& filename, const std::string& folder);
/// Forgets every record (tests).
void reset();

} // namespace game::ImageCache
