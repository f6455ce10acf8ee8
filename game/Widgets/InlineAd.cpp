/*
 * Builds a promo tile for another app and opens that app's store page when it is tapped. create()
 * settles on an app id, fetches its entry, finds a picture and only then makes display objects, so
 * each failure returns nothing and leaves nothing behind. The store link is worked out once by
 * linkFor() and copied into the touch handlers. A tap puts it in the string shared by all tiles,
 * which the parental gate's callback reads when it runs.
 */
#include "Widgets/InlineAd.hpp"

#include "Classes/AudioChannels.hpp"
#include "Classes/Globals.hpp"
#include "Classes/Markets.hpp"
#include "Libs/GoogleAnalytics/GoogleAnalytics.hpp"
#include "Promo/Classes/Utils.hpp"
#include "Promo/ImageCache.hpp"
#include "Promo/PromoConfig.hpp"
#include "Promo/PromoInfo.hpp"
#include "Promo/PromoLoader.hpp"
#include "Widgets/ParentLock.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/display/Image.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/display/Text.hpp"
#include "platform/input/Input.hpp"
#include "platform/ui/ScrollView.hpp"

#include <cmath>

namespace game::InlineAd {

using nlohmann::json;

namespace {

constexpr const char* kTag = "Ads";
// Movement allowed on each axis before a touch counts as a drag; a move of exactly 10 is still a
// tap.
constexpr double kDragSlop = 10;

struct Badge {
    const char* file;
    double w, h;
};
// Picks the badge and its drawn size. A market without a case of its own falls through to the
// Amazon badge, although linkFor() gives such a market no link.
Badge badgeFor(const std::string& market) {
    if (market == markets::kApple) return {"Resource/Images/Buttons/badge_apple.png", 142.12, 42.24};
    // The Samsung store links take the Google form, so its tiles show the Google badge too.
    if (market == markets::kGoogle || market == markets::kSamsung)
        return {"Resource/Images/Buttons/badge_google.png", 141, 42};
    return {"Resource/Images/Buttons/badge_amazon.png", 132, 38.5};
}

// One string for all tiles, overwritten on each tap that has a link, so the gate's callback opens
// the link tapped last.
std::string& targetLink() {
    static std::string link;
    return link;
}

// Shrinks a name that is too wide, keeping its proportions; the extra 20 leaves a margin at the
// sides. A name 200 wide in a width of 180 gets the scale 180 / 220, about 0.82, and is drawn
// about 164 wide. A name that fits is left alone.
void fitName(platform::TextObject& name, double width) {
    if (name.textWidth() > width) name.xScale = name.yScale = width / (name.textWidth() + 20);
}

} // namespace

std::string linkFor(const json& entry, const std::string& market, bool menuGrid) {
    const std::string override = PromoUtils::entryText(entry, "override");
    // An override link wins in every market. On Apple a zero in "apple" or "appleid" also ends
    // here, and as the override is then empty, the result is "" and the tile opens nothing.
    if (!override.empty() || (market == markets::kApple && (PromoUtils::entryIsZero(entry, "apple") ||
                                                            PromoUtils::entryIsZero(entry, "appleid"))))
        return override;
    const std::string package = PromoUtils::entryText(entry, "package");
    const std::string google = PromoUtils::configText("moregames.googleprefix", "https://play.google.com/store/apps/details?id=");
    // %3D and %26 are the encoded forms of = and &, which keeps the whole campaign text inside the
    // single referrer parameter. The source name tells the two layouts apart, and packageName is
    // the campaign.
    if (market == markets::kGoogle)
        return google + package +
               (menuGrid ? "&referrer=utm_source%3DQuorvelMenuScene%26utm_campaign%3D"
                         : "&referrer=utm_source%3DQuorvelInline%26utm_campaign%3D") +
               packageName;
    if (market == markets::kApple)
        return PromoUtils::configText("moregames.appleprefix", "https://apps.apple.com/app/id") + PromoUtils::entryText(entry, "appleid") +
               PromoUtils::configText("moregames.applesuffix", "");
    if (market == markets::kAmazon)
        return PromoUtils::configText("moregames.amazonprefix", "amzn://apps/android?p=") + package;
    // The Samsung store has no link form of its own; its tiles lead to the Google page without a referrer.
    if (market == markets::kSamsung) return google + package;
    return "";
}

// The presence of uiConfig selects the menu-grid layout, which affects the picture field, the
// placeholder, the link's referrer and the touch areas as well as the measures.
std::shared_ptr<platform::Group> create(const Params& params) {
    const bool grid = params.uiConfig.has_value();
    const std::string screen = grid ? "MenuScene" : "LevelScene";
    // value() throws on JSON that is not an object, hence the test. A slot without an appId yields
    // null and reaches the fallback below.
    json id = params.config.is_object() ? params.config.value("appId", json()) : json();
    // Replaces the slot's own id altogether: even a valid appId is dropped here, and if no current
    // promo id exists the tile goes to the fallback.
    if (!showMoreGamesScene) {
        LOGGER.debug(kTag, "Inline ad: Using all in selection");
        id = PromoInfo::getCurrentPromoGameId().value_or(json());
    }
    if (id.is_null()) {
        LOGGER.debug(kTag, "Inline ad: No app id provided for " + screen + ", using fallback app id 8");
        id = kFallbackAppId;
    }
    // An id without an entry gets one more try with the fallback. A slot naming an unknown 99 ends
    // up showing app 8; id is changed along with entry because the experiment lookup below uses
    // it.
    auto entry = PromoInfo::getAppInfo(id);
    if (!entry) {
        LOGGER.debug(kTag, "Inline ad: No app info for id '" + (id.is_string() ? id.get<std::string>() : id.dump()) +
                               "' (for " + screen + " Ad), incorrect format? Trying for default id 8");
        id = kFallbackAppId;
        entry = PromoInfo::getAppInfo(id);
        if (!entry) {
            LOGGER.debug(kTag, "Inline ad: No app info for id '8' (for " + screen + " Ad), aborting");
            return nullptr;
        }
    }
    const std::string package = PromoUtils::entryText(*entry, "package");
    std::string file = PromoUtils::entryText(*entry, grid ? "promoicon" : "icon");
    std::optional<AbExperiment> experiment;
    // Needs both experiment data for the id and a variant chosen for the package. The variant
    // replaces the icon in the level row only, but it is remembered in both layouts, so taps are
    // reported for either.
    if (PromoInfo::getExperimentData(id)) {
        auto chosen = abExperiments.find(package);
        if (chosen != abExperiments.end()) {
            experiment = chosen->second;
            if (!grid) {
                file = chosen->second.filename;
                LOGGER.debug(kTag, "Inline Ads: Using experiment icon variant: " + file);
            }
        }
    }
    const std::string placeholder = grid ? "defaultpromoicon.jpg" : "defaulticon.png";
    auto found = ImageCache::lookup(file, placeholder);
    if (found && found->placeholder)
        LOGGER.debug(kTag, "Inline ad: Level Scene Ad icon " + file + " not found, using placeholder");
    // The lookup can succeed with a path whose image is absent, so the file is checked in its own
    // base directory before anything is built.
    if (!found || !platform::imageExists(found->path, found->base)) {
        LOGGER.debug(kTag, grid ? "Inline ad: Some problem with the promo images" : "Inline ad: Some problem with more button");
        return nullptr;
    }

    // Made without a parent, so the caller has to insert and place it.
    auto tile = platform::newGroup();
    tile->name = "inlineAd:" + package;
    const Badge badge = badgeFor(Market);
    std::vector<platform::DisplayObject*> touchAreas;
    if (grid) {
        const UiConfig& ui = *params.uiConfig;
        auto picture = platform::newImage(tile.get(), found->path, found->base);
        // Scales the picture to the wanted width and keeps its proportions; a zero width would
        // divide by zero, so it keeps scale 1. A 400 x 200 picture in a width of 100 gets 0.25 and
        // a shown height of 50; with a heading of 20 the bar is centred at -35, just touching the
        // picture's upper edge.
        const double scale = picture->width() > 0 ? ui.width / picture->width() : 1;
        picture->xScale = picture->yScale = scale;
        const double shownH = picture->height() * scale;
        auto bar = platform::newRoundedRect(tile.get(), 0, -shownH / 2 - ui.headingHeight / 2, ui.width,
                                            ui.headingHeight, 3);
        bar->setFillColor(ui.headingFill);
        auto name = platform::newText(
            {tile.get(), PromoUtils::entryText(*entry, "name"), 0, bar->y, 0, "DoodleRound.ttf", ui.headingHeight * 0.5,
             platform::TextAlign::Center});
        name->setFillColor(1);
        fitName(*name, ui.width);
        auto b = platform::newImageRect(tile.get(), badge.file, badge.w, badge.h);
        b->y = 0.425 * shownH;
        // Narrow tiles need a smaller badge: the Google one, 141 wide, becomes 84.6 at 0.6.
        b->xScale = b->yScale = ui.width < 120 ? 0.6 : 0.8;
        touchAreas = {picture.get(), bar.get(), b.get()};
    } else {
        auto area = platform::newRoundedRect(tile.get(), 0, 0, 180, 225, 5);
        area->setFillColor(0, 0, 0, 0.25);
        auto name = platform::newText(
            {tile.get(), PromoUtils::entryText(*entry, "name"), 0, 0, 0, "DoodleRound.ttf", 16, platform::TextAlign::Center});
        name->setFillColor(1);
        name->anchorY = 0;
        // Anchored at its top edge, the name starts at -105.75, just inside the backing's upper
        // edge at -112.5.
        name->y = -0.47 * 225;
        fitName(*name, 180);
        auto picture = platform::newImageRect(tile.get(), found->path, 125, 125, found->base);
        auto b = platform::newImageRect(tile.get(), badge.file, badge.w, badge.h);
        // Moves the picture up to make room for the badge. With the Google badge, 42 high, the
        // picture spans -73 to 52 and the badge 60.25 to 102.25, still within the backing's lower
        // edge at 112.5.
        picture->y -= badge.h / 4;
        b->y += 0.65 * 125;
        touchAreas = {area.get()};
    }

    const std::string link = linkFor(*entry, Market, grid);
    // The handlers keep this raw pointer, so the scroll view must outlive the tile's touches.
    // Without one, a drag leaves the focus on the tile and its release still counts as a tap.
    platform::ScrollView* scroll = params.scrollView;
    for (platform::DisplayObject* area : touchAreas) {
        area->isHitTestable = true;
        area->onTouch = [area, scroll, link, experiment](const platform::TouchEvent& t) {
            auto& input = platform::input();
            if (t.phase == platform::TouchEvent::Phase::Began) {
                input.setFocus(area, t.id);
            } else if (t.phase == platform::TouchEvent::Phase::Moved) {
                if (scroll && (std::abs(t.x - t.xStart) > kDragSlop || std::abs(t.y - t.yStart) > kDragSlop)) {
                    // The tile lets go before the scroll view takes over. A finger that went from
                    // x 50 to 61 has moved 11, so the row scrolls, and a release that still
                    // arrives here fails the focus test and opens nothing.
                    input.setFocus(nullptr, t.id);
                    scroll->takeFocus(t);
                }
            } else if (t.phase == platform::TouchEvent::Phase::Ended) {
                if (input.focus(t.id) != area) return true;
                input.setFocus(nullptr, t.id);
                // Reported before the parental gate opens, so it counts taps, not visits to the
                // store.
                if (experiment && PromoAnalytics)
                    PromoAnalytics->event("Experiments (Inline Ad)", experiment->experimentName, experiment->filename,
                                          std::nullopt);
                auto& audio = platform::audio();
                if (!link.empty()) {
                    targetLink() = link;
                    LOGGER.debug(kTag, "Inline ad: Click " + link);
                    // Leaving the game always needs a grown-up, whatever the configuration says.
                    openParentLock([] { PromoUtils::openStoreLink(targetLink()); });
                }
                // Played for a tap without a link too.
                audio.play(audio.loadSound("Resource/Sounds/navigation.mp3"),
                           audio.findFreeChannel(channelNumber(Channel::Engine)));
            } else if (t.phase == platform::TouchEvent::Phase::Cancelled) {
                input.setFocus(nullptr, t.id);
            }
            return true;
        };
    }
    return tile;
}

} // namespace game::InlineAd
