#include "Promo/Classes/Utils.hpp"

#include "platform/display/Resources.hpp"

#include <fstream>

namespace game::PromoUtils {

bool fileExists(const std::string& fileName, platform::fs::BaseDir folder) {
    auto path = platform::fs::pathFor(fileName, folder);
    if (!path || !platform::fs::exists(*path) || platform::fs::isDirectory(*path)) return false;
    return std::ifstream(*path).good();
}

bool androidImageFileExists(const std::string& path) {
    return platform::imageExists(path, platform::fs::BaseDir::Resource);
}

} // namespace game::PromoUtils
