#pragma once

namespace game {

/// The ad manager. A do-nothing stand-in until the ad layer lands: no network is ever ready.
class AdManagerNew {
  public:
    virtual ~AdManagerNew() = default;
    /// Starts the configured ad networks; with `checkConsent` the consent store is asked first.
    virtual void init(bool /*checkConsent*/) {}
};

} // namespace game
