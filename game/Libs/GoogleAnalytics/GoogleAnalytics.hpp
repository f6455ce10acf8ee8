#pragma once
#include <string>

namespace game {

/// The analytics hit sender. A do-nothing stand-in until the hit sender lands: it sends nothing.
class GoogleAnalytics {
  public:
    struct Params {
        bool live = true;
        std::string clientId;
        std::string testTrackingId;
        std::string trackingId;
        bool debug = false;
        std::string appId;
    };
    virtual ~GoogleAnalytics() = default;
    virtual void init(const Params& params) { params_ = params; }
    const Params& params() const { return params_; }
    /// While on, no hit is sent (a full-screen ad takes the app away and brings it back).
    virtual void setIgnore(bool ignore) { ignore_ = ignore; }
    bool ignored() const { return ignore_; }

  private:
    Params params_;
    bool ignore_ = false;
};

} // namespace game
