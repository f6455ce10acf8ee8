#pragma once
// One promo tile for one of the maker's other apps inside another screen: its name, its picture and the
// badge of this build's store; a tap leads (behind the parental gate) to its store page.
#include "platform/display/DisplayObject.hpp"
#include "platform/display/Renderer.hpp"

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace platform {
class ScrollView;
}

namespace game::InlineAd {

/// The menu-grid layout's measures; without them the tile takes the level-row layout.
struct UiConfig {
    double width = 0;
    double headingHeight = 0;
    platform::Color headingFill{1, 1, 1, 1};
};

struct Params {
    nlohmann::json config;                       ///< the ad slot {enabled, appId}; only appId is read
    platform::ScrollView* scrollView = nullptr; ///< a drag on the tile scrolls it
    std::optional<UiConfig> uiConfig;
};

/// The app id promoted when a slot names none or one without an entry.
inline constexpr int kFallbackAppId = 8;

/// A tile (a group centred on its position), or nothing when no app or picture can be found.
std::shared_ptr<platform::Group> create(const Params& params);

/// The store link of an app entry for a layout, or "" when the tile opens nothing.
std::string linkFor(const nlohmann::json& entry, const std::string& market, bool menuGrid);

} // namespace game::InlineAd
