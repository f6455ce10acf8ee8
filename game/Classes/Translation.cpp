/*
 * Turns numeric text ids and pack names into text in the player's language. `load` has to run
 * first: it sets currentLocaleShort from the device locale and fills the translation table if that
 * is empty. A lookup then goes from id to category and key, from there to the entry's texts by
 * language, and falls back to English when the wanted language is missing.
 */
#include "Classes/Translation.hpp"

#include "Classes/Device.hpp"
#include "Classes/Globals.hpp"
#include "Configs/TranslationConfig.hpp"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

namespace game::Translation {

namespace {

struct Key {
    int id;
    std::string_view category;
    std::string_view key;
};

// Ids have gaps and are matched by value, not by position. An id without a row here makes
// getString return an empty string.
constexpr Key kKeys[] = {
    {1, "rating", "title"},
    {2, "rating", "text"},
    {3, "rating", "yes"},
    {4, "rating", "no"},
    {19, "toast", "contentError"},
    {20, "toast", "levelError"},
    {23, "toast", "back"},
    {27, "toast", "backportrait"},
    {29, "toast", "connection"},
    {30, "gate", "title"},
    {40, "promo", "moregames"},
    {41, "promo", "advertisement"},
    {51, "userConsent", "body"},
    {52, "userConsent", "agree"},
    {53, "userConsent", "learn"},
    {54, "userConsent", "quorvelurl"},
    {55, "userConsent", "datapolicy"},
    {70, "settings", "configuration"},
    {71, "settings", "music"},
    {72, "settings", "sound"},
    {75, "settings", "rate"},
    {91, "dlc", "downloading"},
    {93, "dlc", "alertTitle"},
    {94, "dlc", "alertText"},
    {98, "dlc", "toastpleasewait"},
    {133, "generalAlerts", "environment"},
    {142, "car", "buyheading"},
    {143, "car", "close"},
    {144, "car", "buy"},
    {145, "car", "notEnoughGems"},
    {146, "car", "start"},
    {147, "car", "time"},
    {148, "car", "best"},
    {149, "car", "newBest"},
    {150, "car", "tooSlow"},
    {151, "car", "idling"},
    {152, "car", "saveGhost"},
    {164, "car", "leaderboardTop"},
    {165, "car", "leaderboardAll"},
    {166, "car", "leaderboardLevel"},
    {167, "car", "leaderboardPosition"},
    {168, "car", "leaderboardName"},
    {169, "car", "leaderboardTime"},
    {170, "car", "leaderboardHighscores"},
    {171, "car", "leaderboardHighscoresSelect"},
    {172, "car", "leaderboardUsername"},
    {173, "car", "leaderboardUnranked"},
    {174, "car", "leaderboardError"},
    {176, "car", "leaderboardMigrationHeading"},
    {177, "car", "leaderboardMigrationText"},
};

// In this order; the first entry that fits decides.
constexpr std::string_view kSupported[] = {"en", "ja", "es", "ko", "de", "ru", "zh_tw", "fr", "pt", "br",
                                           "ar", "it", "nl", "tr", "da", "cs", "zh_cn", "pl", "sv", "id"};

// The pointer leads into the shared table, so it is good only while the table is unchanged.
// Entries that are not objects count as missing.
const nlohmann::json* textsOf(std::string_view category, std::string_view key) {
    const auto& t = TranslationConfig::table();
    auto c = t.find(std::string(category));
    if (c == t.end() || !c->is_object()) return nullptr;
    auto k = c->find(std::string(key));
    if (k == c->end() || !k->is_object()) return nullptr;
    return &*k;
}

// Accepts null, so a failed textsOf can be passed straight in. A value that is not a string counts
// as missing, since get<std::string>() would throw on it.
std::optional<std::string> textIn(const nlohmann::json* texts, const std::string& language) {
    if (!texts) return std::nullopt;
    auto it = texts->find(language);
    if (it == texts->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

} // namespace

std::optional<std::pair<std::string_view, std::string_view>> keyOf(int index) {
    for (const auto& k : kKeys)
        if (k.id == index) return std::pair{k.category, k.key};
    return std::nullopt;
}

// Example: "pt-BR" becomes "pt_br", its short form "pt" with region "br" turns into "br", and the
// entry "br" is chosen.
std::string chooseLanguage(std::string_view identifier) {
    std::string l(identifier);
    // Platforms write "pt-BR" or "pt_BR.UTF-8"; the rule reads "pt_br".
    l = l.substr(0, l.find_first_of(".@"));
    // The lambda takes unsigned char because std::tolower is undefined for negative char values.
    std::transform(l.begin(), l.end(), l.begin(),
                   [](unsigned char c) { return c == '-' ? '_' : std::tolower(c); });
    std::string s = l.substr(0, 2);
    LOGGER.dump("System", "Locale:", l, "short:", s);
    // The size check keeps substr(3, 2) in range; for a bare "pt" the region stays empty and the
    // language stays "pt".
    std::string region = l.size() >= 5 ? l.substr(3, 2) : "";
    if (s == "pt" && region == "br")
        s = "br";
    else if (s == "in" && region == "id")
        s = "id";
    LOGGER.dump("System", "Final short locale:", s);
    for (std::string_view entry : kSupported) {
        if (entry.substr(0, 2) != s) continue;
        // A two-letter entry needs only the short form, so "en_us" gives "en". A longer one must
        // equal the whole identifier: "zh-TW" is lowered to "zh_tw" and matches that entry.
        if (entry.size() == 2 || entry == l) {
            LOGGER.debug("System", "Language: " + std::string(entry));
            return std::string(entry);
        }
    }
    return "en";
}

void load() {
    currentLocaleShort = chooseLanguage(device().locale);
    // A second call chooses the language again but keeps the table already loaded.
    if (TranslationConfig::table().empty()) TranslationConfig::load();
}

std::string getString(int index, const std::optional<std::string>& altLocaleShort) {
    // Brazilian players read the "pt" texts here. A language passed in by the caller is used as it
    // is, without this mapping.
    std::string language = altLocaleShort.value_or(currentLocaleShort == "br" ? "pt" : currentLocaleShort);
    auto key = keyOf(index);
    const nlohmann::json* texts = key ? textsOf(key->first, key->second) : nullptr;
    if (auto text = textIn(texts, language)) return *text;
    LOGGER.debug("Localization", "Warning: Translation not found at index: " + std::to_string(index));
    return textIn(texts, "en").value_or("");
}

std::string getStringFromPackage(std::string_view package, const std::optional<std::string>& altLocaleShort) {
    const nlohmann::json* titles = textsOf("packs", package);
    if (!titles) {
        LOGGER.warning("Localization", "Package name not found!");
        return "???";
    }
    if (auto title = textIn(titles, altLocaleShort.value_or(currentLocaleShort))) return *title;
    LOGGER.debug("Localization", "Warning: Translation not found for pack: " + std::string(package));
    return textIn(titles, "en").value_or(std::string(package));
}

} // namespace game::Translation
