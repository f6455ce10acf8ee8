#pragma once
// The pack grid of the main menu: one tile per catalogue entry. A tile opens its pack's level screen
// when the pack is available, else starts the download flow (confirmation, maybe an ad, download).
#include "platform/audio/Audio.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class Group;
class ScrollView;
} // namespace platform

namespace game {

extern std::optional<std::int64_t> lastDownloadTime; // seconds; the "please wait" rule counts from it

namespace DlcView {

/// Cell geometry of the grid for n catalogue entries on a content area.
struct Layout {
    int columns = 2;
    double width = 160;    ///< tile width
    double xSpacing = 200; ///< between cell centres
    double ySpacing = 150;
    double headingHeight = 30; ///< title bar height
    double xOffset = 0, yOffset = 0;
};
Layout layoutFor(int entries, double contentWidth, double contentHeight);
/// Centre of cell i (from 1).
struct Cell {
    double x = 0, y = 0;
};
Cell cellAt(const Layout& layout, int i, int entries, double contentWidth, double contentHeight);

/// The completion badge's number for a pack: red gems taken over five per level, in whole percent up
/// to 100; nothing for a pack without a level list in its settings.
std::optional<int> completionPercent(const std::string& packId);
/// The session bucket of the analytics label.
std::string sessionBucket(double seconds);

struct DynamicUiConfig {
    platform::Sound bgMusic; ///< stopped on channel 1 and released before a level screen opens
};
/// Builds the grid into a new group; an unreadable catalogue gives an empty group.
std::shared_ptr<platform::Group> create(const DynamicUiConfig& config = {});
/// Sets the remembered promo tile's alpha; nothing when there is none.
void toggleAd(double alpha);
/// The grid's scroll view (tests).
platform::ScrollView* scrollView();
/// Starts the flow of a tile as its tap would (tests, the arrow).
void tapPack(const std::string& packId);
/// The grid's state back to a new process (tests).
void reset();

} // namespace DlcView
} // namespace game
