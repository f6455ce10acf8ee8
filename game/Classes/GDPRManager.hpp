#pragma once

namespace game {

/// The consent store. A do-nothing stand-in until the consent layer lands: it never asks.
class GDPRManager {
  public:
    virtual ~GDPRManager() = default;
    /// Reads the stored consent at start-up.
    virtual void init() {}
    /// -1 not asked, 1 agreed in the prompt, 2 set automatically outside the European Union list.
    virtual int consentLevel() const { return -1; }
};

} // namespace game
