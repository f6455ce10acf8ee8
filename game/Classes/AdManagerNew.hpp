#pragma once
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace game {

/// The ad manager. A do-nothing stand-in until the ad layer lands: no network is ever ready.
class AdManagerNew {
  public:
    virtual ~AdManagerNew() = default;
    /// Starts the configured ad networks; with `checkConsent` the consent store is asked first.
    virtual void init(bool /*checkConsent*/) {}
    /// The ad configuration's entry of a type ("levelScene", "panelView", ...), or null.
    virtual const nlohmann::json* getConfigForAdType(const std::string& /*type*/) const { return nullptr; }
    /// True when ads may be shown at all.
    virtual bool areAdsEnabled() const { return false; }
    /// Shows (true) or hides (false) the level screen's panel ad; true when it was shown.
    virtual bool showLevelScenePanel(bool /*show*/) { return false; }
};

} // namespace game
