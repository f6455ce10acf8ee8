/*
 * Holds the user's consent in memory and mirrors it in a JSON file. `init` sets defaults and then
 * loads, `set_consent` replaces all five values at once and saves, and the getters read memory
 * without touching the file. The region test stands apart from the stored level: `is_eu` reads the
 * device's locale afresh at each call, and `have_consent` does not ask it.
 */
#include "Classes/GDPRManager.hpp"

#include "Classes/Device.hpp"
#include "Classes/Globals.hpp"
#include "Classes/Translation.hpp"
#include "platform/core/Clock.hpp"
#include "platform/fs/Files.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <clocale>
#include <ctime>
#include <nlohmann/json.hpp>

namespace game {

namespace {

constexpr const char* kFile = "gdpr.json";

// The EU's own abbreviations for Greece ("EL") and the United Kingdom ("UK"); locale regions say "GR"
// and "GB" and are mapped onto them. Iceland belongs with Liechtenstein and Norway.
constexpr std::array<std::string_view, 31> kEuList = {
    "BE", "BG", "CZ", "DK", "DE", "EE", "IE", "EL", "ES", "FR", "HR", "IT", "CY", "LV", "LT", "LU",
    "HU", "MT", "NL", "AT", "PL", "PT", "RO", "SI", "SK", "FI", "SE", "UK", "LI", "NO", "IS"};

// The cast matters: `std::isalpha` is undefined for a negative `char`, which a byte above 127 can
// be.
bool isAlpha(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

// Formats the platform clock's time by switching the process-wide time locale and putting it back
// before returning. The old name is copied into a string first, because a later `setlocale` call
// may overwrite the buffer it points to.
std::string localDateText() {
    std::time_t t = static_cast<std::time_t>(platform::clock().epochSeconds());
    std::tm tm{};
    localtime_r(&t, &tm);
    // The date is stored and logged only; Swedish where the system has it, else the default locale.
    std::string previous = std::setlocale(LC_TIME, nullptr) ? std::setlocale(LC_TIME, nullptr) : "C";
    // `setlocale` returns null and changes nothing for a locale that is not installed, so the
    // names are tried in turn.
    if (!std::setlocale(LC_TIME, "sv_SE.UTF-8") && !std::setlocale(LC_TIME, "sv_SE"))
        std::setlocale(LC_TIME, "C");
    char buf[128];
    // `strftime` returns 0 when the text does not fit and leaves the buffer unspecified; building
    // the string from `n` then gives an empty date.
    std::size_t n = std::strftime(buf, sizeof buf, "%c", &tm);
    std::setlocale(LC_TIME, previous.c_str());
    return std::string(buf, n);
}

std::optional<platform::fs::Path> filePath() {
    return platform::fs::pathFor(kFile, platform::fs::BaseDir::Documents);
}

} // namespace

// Cuts the suffix, counts the leading letters as the language and takes the rest after the
// separator as the region. "en-gb.UTF-8" becomes "en-gb", then region "GB", then "UK", which is in
// the list. A missing '.' or '@' gives `npos`, the largest value, so `min` picks whichever mark
// comes first, or keeps the whole text.
bool GDPRManager::isEuLocale(std::string_view id, std::string* regionOut) {
    // An encoding or modifier suffix ("de_DE.UTF-8", "ca_ES@valencia") is not part of the region.
    id = id.substr(0, std::min(id.find('.'), id.find('@')));
    std::size_t lang = 0;
    while (lang < id.size() && isAlpha(id[lang]))
        ++lang;
    // Two or three letters must be followed by the end or a separator. An empty identifier or "C"
    // fails this and so counts as in the list.
    bool readable = (lang == 2 || lang == 3) && (lang == id.size() || id[lang] == '_' || id[lang] == '-');
    if (!readable) {
        if (regionOut) *regionOut = std::string(id);
        return true;
    }
    // A bare language such as "sv" is readable but has an empty region, which matches nothing, so
    // the answer is false.
    std::string region = lang < id.size() ? std::string(id.substr(lang + 1)) : std::string();
    std::transform(region.begin(), region.end(), region.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // Reported before the mapping: the caller sees "GR", not "EL".
    if (regionOut) *regionOut = region;
    std::string code = region == "GR" ? "EL" : region == "GB" ? "UK" : region;
    return std::find(kEuList.begin(), kEuList.end(), code) != kEuList.end();
}

// The defaults must come before `load`, which leaves a member alone when its key is missing or has
// the wrong type.
void GDPRManager::init() {
    consentLevel = -1;
    consentDate.reset();
    consentText = consentBtn0 = consentBtn1 = "";
    load();
}

void GDPRManager::load() {
    auto path = filePath();
    if (!path) return;
    if (!platform::fs::exists(*path)) {
        save();
        return;
    }
    auto text = platform::fs::readFile(*path);
    // With exceptions turned off, bad JSON parses to a discarded value; a failed read gives a null
    // one. Neither is an object, so the one check below catches both.
    nlohmann::json j = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    if (!j.is_object()) {
        // Torn or unreadable: not decided, so the prompt is offered again; the next set_consent rewrites it.
        LOGGER.warning("GDPR", "Could not read " + std::string(kFile) + ", consent counts as not decided");
        return;
    }
    auto num = j.find("consentLevel");
    if (num != j.end() && num->is_number()) consentLevel = num->get<int>();
    auto str = [&j](const char* key, std::string& out) {
        auto it = j.find(key);
        if (it != j.end() && it->is_string()) out = it->get<std::string>();
    };
    str("consentText", consentText);
    str("consentBtn0", consentBtn0);
    str("consentBtn1", consentBtn1);
    auto date = j.find("consentDate");
    if (date != j.end() && date->is_string()) consentDate = date->get<std::string>();
}

void GDPRManager::save() {
    nlohmann::json j = {{"consentLevel", consentLevel},
                        {"consentText", consentText},
                        {"consentBtn0", consentBtn0},
                        {"consentBtn1", consentBtn1}};
    // The key is left out while no date is set, so that `load` finds nothing and the date stays
    // unset.
    if (consentDate) j["consentDate"] = *consentDate;
    auto path = filePath();
    // On failure the values in memory stand, so the choice still holds for this run.
    if (!path || !platform::fs::writeFileAtomic(*path, j.dump()))
        LOGGER.error("GDPR", "Could not write " + std::string(kFile));
}

bool GDPRManager::is_eu() const {
    std::string region;
    bool eu = isEuLocale(device().locale, &region);
    LOGGER.debug("GDPR", "is_eu: " + region + " " + (eu ? "true" : "false"));
    return eu;
}

int GDPRManager::get_consent() const {
    LOGGER.debug("GDPR", "get_consent: " + std::to_string(consentLevel));
    return consentLevel;
}

// Levels 0 and -1 both count as no consent. Online, a device outside the EU list also needs a
// stored level above 0.
bool GDPRManager::have_consent() const {
    if (consentLevel > 0) {
        LOGGER.debug("GDPR", "have_consent: true");
        return true;
    }
    if (offlineMode) {
        LOGGER.debug("GDPR", "have_consent: offline mode, consent is not needed");
        return true;
    }
    LOGGER.debug("GDPR", "have_consent: false");
    return false;
}

// The texts are fetched at the moment of the choice, so the file keeps the wording of the language
// then in use. The level is stored as given, without a range check.
void GDPRManager::set_consent(int level) {
    consentLevel = level;
    consentDate = localDateText();
    consentText = Translation::getString(51);
    consentBtn0 = Translation::getString(52);
    consentBtn1 = Translation::getString(53);
    LOGGER.debug("GDPR", "get_consent_txt: " + consentText + " " + consentBtn0 + " " + consentBtn1);
    save();
    LOGGER.debug("GDPR", "set_consent: " + *consentDate + " " + std::to_string(level));
}

} // namespace game
