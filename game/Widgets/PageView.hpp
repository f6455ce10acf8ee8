#pragma once
#include "Configs/GameConfig.hpp"
#include "Widgets/MenuItem.hpp"

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {
class ScrollView;
class Group;
} // namespace platform

namespace game {

/// Where the row's tiles and its promo tile stand in the row's content.
struct RowLayout {
    std::vector<double> tileX;    ///< left edge of tile k at index k - 1
    std::optional<double> promoX; ///< left edge of the promo tile, when there is one
};

/// The level row of the level screen: the pack's backdrop, one horizontally scrolling row of level
/// tiles with an optional promo tile in its middle, and the pack's overlay over it all.
class PageView {
  public:
    static constexpr double kGap = 20;           ///< between neighbouring tiles (and the promo tile)
    static constexpr double kStartInset = 50;    ///< the first tile's left edge
    static constexpr double kRightPadding = 100; ///< scrollable room after the last item
    static constexpr double kLevelInset = 20;    ///< a jumped-to tile's left edge from the screen's left
    static constexpr double kPreviewShift = 0.2; ///< of the content's width, where the preview starts
    static constexpr double kPreviewMs = 1000;

    struct Params {
        platform::Group* parent = nullptr;
        MenuItem::Callback callback;
        std::string appID;
        platform::fs::BaseDir directory = platform::fs::BaseDir::Resource;
        std::vector<LevelEntry> levels;
        nlohmann::json levelSceneAdConfig = nlohmann::json::object(); ///< {enabled, appId} or empty
    };

    /// Makes the promo tile for a "levelScene" ad entry, or nothing; the cross-promotion layer sets it.
    using PromoFactory = std::function<std::shared_ptr<platform::DisplayObject>(const nlohmann::json& config,
                                                                                platform::ScrollView&)>;
    static void setPromoFactory(PromoFactory factory);

    /// The tiles' and promo tile's places for n tiles of width `tileWidth`. The promo tile takes the
    /// place tile floor(n / 2) + 1 would have had and every later tile moves right by its width and a gap.
    static RowLayout layout(int n, double tileWidth, std::optional<double> promoWidth);

    /// Builds backdrop, row and overlay into the parent.
    void create(const Params& params);
    /// Jumps to a content position without animation.
    void setContentPosition(double x, double y);
    /// The row's content position: x is 0 at the start and negative once scrolled right; y is 0.
    std::pair<double, double> getContentPosition() const;
    /// Makes the row inert and shifts it left by a fifth of its content, for the scroll-in preview.
    void prepareForPreview();
    /// Scrolls to the start in a second, then lets the row and its tiles react again.
    void runPreview(std::function<void()> callback);
    /// Jumps so that the tile of the last picked level (`levelId`) stands 20 in from the left, keeping
    /// the last three tiles in view; nothing when no tile has that level.
    void scrollToLevel();
    /// True without a promo tile, or while it lies wholly off screen.
    bool canShowPanelAd() const;
    /// Removes the tiles and the scroll view with everything in it.
    void remove();

    const std::vector<std::shared_ptr<MenuItem>>& tiles() const { return tiles_; }
    const std::shared_ptr<platform::ScrollView>& scrollView() const { return scroll_; }
    const std::shared_ptr<platform::DisplayObject>& promoTile() const { return promo_; }
    /// The width of everything in the row's content.
    double contentWidth() const;

  private:
    std::shared_ptr<platform::ScrollView> scroll_;
    std::vector<std::shared_ptr<MenuItem>> tiles_;
    std::shared_ptr<platform::DisplayObject> promo_;
    double screenWidth_ = 0;
};

} // namespace game
