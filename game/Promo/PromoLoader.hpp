#pragma once
// Loads the promo configuration at start-up: the cached copy, else the packaged one, and fetches a
// fresh copy from the promo server every few days.
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace game {

class GoogleAnalytics;
extern std::unique_ptr<GoogleAnalytics> PromoAnalytics; // the promo layer's own tracker

namespace PromoLoader {

/// The cached copy's name in the caches folder.
inline constexpr const char* kConfigFileName = "promoConfig.json";

/// The start-up sequence: defaults, tracker, cached or packaged copy, rotation, fetch decision.
void init();
/// Fetches when the configuration is due, else only prefetches the images.
void setupPromo();
/// Starts the download of the configuration.
void fetchConfigFile();
/// Reads and decodes a configuration file (the caches folder's, else a resource path) and makes it the
/// one in memory; false when it is missing or does not decode.
bool load(const std::string& fileName, bool fromCaches);
/// `load` of the cached copy.
bool checkCachedfile();

/// Whether a configuration holds every core value and a non-empty rotation.
bool hasCoreValues(const nlohmann::json& config);
/// The fetch rule on the day of the month: live switch, frequency reached, or a new month.
bool fetchDue(int today, int lastLaunch, int frequency, bool live);
/// Today's day of the month, local time, from the platform clock.
int today();
/// A fetch in progress (tests).
bool fetching();
/// The loader back to a new process (tests).
void reset();

} // namespace PromoLoader
} // namespace game
