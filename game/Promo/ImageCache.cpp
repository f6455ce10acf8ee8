#include "Promo/ImageCache.hpp"

#include <map>

namespace game::ImageCache {

namespace {
std::map<std::string, std::string>& filesPaths() {
    static std::map<std::string, std::string> m;
    return m;
}
} // namespace

void fetchImages() {}

std::optional<std::string> getImagePath(const std::string& filename) {
    auto it = filesPaths().find(filename);
    if (it == filesPaths().end()) return std::nullopt;
    return it->second;
}

void setImagePath(const std::string& filename, const std::string& folder) {
    filesPaths()[filename] = folder;
}

void reset() {
    filesPaths().clear();
}

} // namespace game::ImageCache
