#pragma once
// The consent store: the user's consent to ads, for devices whose locale region is in the EU list,
// saved in "gdpr.json" in the documents folder. Log tag "GDPR".
#include <optional>
#include <string>
#include <string_view>

namespace game {

class GDPRManager {
  public:
    /// -1 not asked, 1 agreed in the prompt, 2 set automatically outside the EU list.
    int consentLevel = -1;
    std::optional<std::string> consentDate; ///< local date and time of the last `set_consent`
    std::string consentText;                ///< the prompt's body text then
    std::string consentBtn0;                ///< the agree label then
    std::string consentBtn1;                ///< the learn-more label then

    /// Defaults, then `load`.
    void init();
    /// Reads "gdpr.json"; a missing file is written with the defaults, an unreadable one reads as not
    /// decided and is left for the next `set_consent` to replace.
    void load();
    /// Writes the five values to "gdpr.json" (atomically; a failure is logged).
    void save();
    /// Whether the device's locale region is in the EU list.
    bool is_eu() const;
    /// The current level.
    int get_consent() const;
    /// Consent present: a level above 0, or offline mode.
    bool have_consent() const;
    /// Records a new level with the date and the texts shown, and saves.
    void set_consent(int level);

    /// The region test on one locale identifier ("sv_SE"); a locale that cannot be read counts as in the
    /// list, so that the user is asked rather than assumed to consent.
    static bool isEuLocale(std::string_view localeIdentifier, std::string* region = nullptr);
};

} // namespace game
