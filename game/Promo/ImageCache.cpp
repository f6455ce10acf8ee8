/*
 * Finds promo pictures by bare file name and fills the caches folder with those the game lacks.
 * `fetchImages` walks the configuration and hands the names it finds to `check`, which tries the
 * caches folder, then the packaged images, then starts a download whose end callback records the
 * file. `lookup` repeats the two local steps when a screen needs a picture and never downloads.
 * Both record into one map from file name to folder name, which `getImagePath` reads; a separate
 * set holds the names being downloaded.
 */
#include "Promo/ImageCache.hpp"

#include "Classes/Globals.hpp"
#include "Libs/GoogleAnalytics/GoogleAnalytics.hpp"
#include "Promo/Classes/Utils.hpp"
#include "Promo/PromoConfig.hpp"
#include "Promo/PromoInfo.hpp"
#include "Promo/PromoLoader.hpp"
#include "platform/net/Network.hpp"

#include <map>
#include <set>

namespace game::ImageCache {

using nlohmann::json;

namespace {

constexpr const char* kTag = "ImageCache";

std::map<std::string, std::string>& filesPaths() {
    static std::map<std::string, std::string> m;
    return m;
}
// Files being downloaded: a second check of one of them waits for the same download.
std::set<std::string>& downloading() {
    static std::set<std::string> s;
    return s;
}

// The tracker is null until `PromoLoader::init` has run and again after its `reset`; hits from
// those times are dropped.
void promoEvent(const std::string& category, const std::string& action, const std::string& label) {
    if (PromoAnalytics) PromoAnalytics->event(category, action, label, std::nullopt);
}

void promoException(const std::string& description) {
    if (PromoAnalytics) PromoAnalytics->exception(description, false);
}

// Lets callers pass whatever the configuration holds: a missing (null), non-text or empty value is
// skipped without a log line.
void checkString(const json& value, bool isExperiment) {
    if (value.is_string() && !value.get<std::string>().empty()) check(value.get<std::string>(), isExperiment);
}

} // namespace

bool isPlainFileName(const std::string& name) {
    // ".." is refused anywhere in the name, so "a..png" fails as well as "../a.png".
    if (name.empty() || name == "." || name.find("..") != std::string::npos) return false;
    // The bytes are read as unsigned so that UTF-8 bytes from 0x80 up pass; as negative chars they
    // would fall below 0x20 and be refused.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
    return true;
}

std::string cacheFolder() {
    return "caches";
}
std::string resourceFolder() {
    return "resource";
}

// `isExperiment` only picks the server folder of the download. On disk the picture has the same
// bare name either way, so a file already there satisfies both kinds of request.
void check(const std::string& filename, bool isExperiment) {
    if (!isPlainFileName(filename)) {
        LOGGER.warning(kTag, "Refused a promo picture name that is not a plain file name: ", filename);
        return;
    }
    if (PromoUtils::fileExists(filename, platform::fs::BaseDir::Caches)) {
        LOGGER.dump(kTag, "Cache HIT '" + filename + "'");
        setImagePath(filename, cacheFolder());
        return;
    }
    if (PromoUtils::androidImageFileExists(imageDir + filename)) {
        LOGGER.dump(kTag, "Bundle HIT '" + filename + "'");
        setImagePath(filename, resourceFolder());
        return;
    }
    // `insert` reports false when the name is already in the set, which means a transfer is
    // running and its callback will record the picture.
    if (!downloading().insert(filename).second) return;
    LOGGER.debug(kTag, "Cache MISS, Bundle MISS for '" + filename + "', downloading");
    platform::network().download(
        PromoInfo::getIconsURL(isExperiment) + filename, "GET",
        [filename](const platform::NetworkEvent& e) {
            if (!e.ended()) return;
            // The name is released before the outcome is examined, so a failed picture can be
            // asked for again by a later `check`.
            downloading().erase(filename);
            // Only a complete success reply is kept (the download renames it into place); anything else
            // leaves the packaged picture or the placeholder in charge.
            if (e.isError || e.status < 200 || e.status >= 300 || !e.saved) {
                promoException("Network error - download failed for image " + filename);
                LOGGER.error(kTag, "Network error - download failed for '" + filename + "'");
                return;
            }
            promoEvent("Images", "Download", filename);
            // The disk is asked once more, so that the map does not name a file that is not there.
            if (PromoUtils::fileExists(filename, platform::fs::BaseDir::Caches)) {
                setImagePath(filename, cacheFolder());
                LOGGER.debug(kTag, filename + "' downloaded");
            } else {
                LOGGER.debug(kTag, "downloaded image '" + filename + "' not found");
            }
        },
        {}, filename, PromoInfo::getCacheDirectory());
}

void fetchImages() {
    // This list is a remembered path, while `getAppInfo` reads the configuration now in memory.
    // After a reload an id from the old list may have no entry any more; it is logged and skipped.
    const json apps = PromoInfo::getValue("moregames.apps");
    if (!apps.is_array()) {
        LOGGER.error(kTag, "'moregames' section not found in promo config file");
        return;
    }
    for (const json& id : apps) {
        const auto entry = PromoInfo::getAppInfo(id);
        if (!entry || !entry->is_object()) {
            LOGGER.warning(kTag, "No app info for id '" + id.dump() + "'");
            continue;
        }
        // The null default keeps a value of another type from throwing, which a text default would
        // do.
        checkString(entry->value("icon", json()), false);
        checkString(entry->value("promoicon", json()), false);
        if (entry->contains("experiment") && (*entry)["experiment"].is_object()) {
            const json& ex = (*entry)["experiment"];
            // Variants are numbered from 1 without gaps: with icon1, icon2 and icon4 the loop ends
            // at the missing icon3 and icon4 is not checked.
            for (int i = 1;; ++i) {
                auto it = ex.find("icon" + std::to_string(i));
                if (it == ex.end() || !it->is_string()) break;
                checkString(*it, true);
            }
        }
    }
    for (const char* path : {"mainmenu.background", "moregames.background", "thankyou.background"})
        checkString(PromoInfo::getValue(path), false);
}

std::optional<std::string> getImagePath(const std::string& filename) {
    auto it = filesPaths().find(filename);
    if (it == filesPaths().end()) return std::nullopt;
    return it->second;
}

void setImagePath(const std::string& filename, const std::string& folder) {
    filesPaths()[filename] = folder;
}

std::optional<Found> lookup(const std::string& filename, const std::string& placeholder) {
    // The disk is asked on each call instead of the map, so a picture whose download has just
    // ended is found at once.
    if (isPlainFileName(filename)) {
        if (PromoUtils::fileExists(filename, platform::fs::BaseDir::Caches)) {
            setImagePath(filename, cacheFolder());
            return Found{filename, platform::fs::BaseDir::Caches, false};
        }
        if (PromoUtils::androidImageFileExists(imageDir + filename)) {
            setImagePath(filename, resourceFolder());
            return Found{imageDir + filename, platform::fs::BaseDir::Resource, false};
        }
    } else if (!filename.empty()) {
        LOGGER.warning(kTag, "Refused a promo picture name that is not a plain file name: ", filename);
    }
    if (placeholder.empty()) return std::nullopt;
    // The placeholder is recorded under its own name; the record of the wanted picture, if there
    // is one, stays as it was.
    setImagePath(placeholder, resourceFolder());
    return Found{imageDir + placeholder, platform::fs::BaseDir::Resource, true};
}

// Running downloads are not cancelled. Their callbacks hold their own copy of the name, and
// erasing a name that is no longer in the set does nothing.
void reset() {
    filesPaths().clear();
    downloading().clear();
}

} // namespace game::ImageCache
