/*
 * Helps promo screens find files, draw backgrounds, read loosely typed JSON and open links. The
 * readers turn absent or unexpected values into texts or fallbacks, so callers need no type checks
 * of their own. loadBackground ends with either a picture or a plain rectangle in the group.
 * openStoreLink passes an address to the system only after isStoreOrWebLink accepts it.
 */
#include "Promo/Classes/Utils.hpp"

#include "platform/display/Resources.hpp"

#include <fstream>

namespace game::PromoUtils {

bool fileExists(const std::string& fileName, platform::fs::BaseDir folder) {
    auto path = platform::fs::pathFor(fileName, folder);
    // Directories are ruled out first, since opening one as a stream can succeed on POSIX systems.
    if (!path || !platform::fs::exists(*path) || platform::fs::isDirectory(*path)) return false;
    return std::ifstream(*path).good();
}

bool androidImageFileExists(const std::string& path) {
    return platform::imageExists(path, platform::fs::BaseDir::Resource);
}

} // namespace game::PromoUtils

#include "Classes/Globals.hpp"
#include "Libs/GoogleAnalytics/GoogleAnalytics.hpp"
#include "Promo/ImageCache.hpp"
#include "Promo/PromoConfig.hpp"
#include "Promo/PromoInfo.hpp"
#include "Promo/PromoLoader.hpp"
#include "platform/display/Display.hpp"
#include "platform/display/Image.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/ui/System.hpp"

namespace game::PromoUtils {

void loadBackground(platform::Group* group, const std::string& filename, const std::optional<std::string>& folder) {
    auto& d = platform::display();
    const double cw = d.contentWidth(), ch = d.contentHeight();
    // No recorded folder, or a name that is not a plain file name, goes straight to the solid
    // colour.
    if (folder && ImageCache::isPlainFileName(filename)) {
        // Any folder other than the cache folder is read as the resource folder, where the name
        // needs the imageDir prefix.
        const bool cached = *folder == ImageCache::cacheFolder();
        const std::string path = cached ? filename : imageDir + filename;
        const auto base = cached ? platform::BaseDir::Caches : platform::BaseDir::Resource;
        if (platform::imageExists(path, base)) {
            auto img = platform::newImageRect(group, path, cw, ch, base);
            img->x = cw / 2;
            img->y = ch / 2;
            return;
        }
    }
    if (PromoAnalytics)
        PromoAnalytics->exception("Could not find background image " + filename + ", defaulting to solid color", false);
    // The whole visible area, safe-area margins included.
    const auto in = d.safeAreaInsets();
    // The added 2 puts the edges one unit further out on each side: a width of 480 with insets of
    // 44 left and right gives 570.
    auto r = platform::newRect(group, cw / 2, ch / 2, cw + in.left + in.right + 2, ch + in.top + in.bottom + 2);
    r->setFillColor(136 / 255.0, 190 / 255.0, 228 / 255.0);
}

std::string entryText(const nlohmann::json& entry, const char* key) {
    auto it = entry.find(key);
    if (it == entry.end() || it->is_null()) return "";
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<long long>());
    return it->dump();
}

// Both 0 and 0.0 match; the text "0", false, null and an absent field do not.
bool entryIsZero(const nlohmann::json& entry, const char* key) {
    auto it = entry.find(key);
    return it != entry.end() && it->is_number() && it->get<double>() == 0;
}

std::string configText(const std::string& path, const std::string& fallback) {
    const nlohmann::json v = PromoInfo::getValue(path, fallback);
    // A value of another type, such as a number, also gives the fallback instead of being
    // converted.
    return v.is_string() ? v.get<std::string>() : fallback;
}

bool isStoreOrWebLink(const std::string& url) {
    for (const char* s : {"http://", "https://", "market://", "itms-apps://", "amzn://"})
        if (url.rfind(s, 0) == 0) return platform::isOpenableUrl(url);
    return false;
}

bool openStoreLink(const std::string& url) {
    if (!isStoreOrWebLink(url)) {
        LOGGER.warning("Promo", "Refused to open a promo link of an unknown form: ", url);
        return false;
    }
    // True depends on the system call's own result, so false can also mean that an accepted link
    // did not open.
    return platform::systemServices().openURL(url);
}

} // namespace game::PromoUtils
