/*
 * Fills a scrolling grid with promoted apps and leads a tap on one of them to its store page. The
 * grid runs either as a full scene or as an overlay that takes a callback for when it closes. The
 * build is one pass: the configured lists are walked in order, and a small layout cursor (row,
 * column, first-tile flag) is carried from tile to tile, so the order of the calls decides the
 * positions. Entries that fail a filter return before they touch that cursor and leave no hole. A
 * tap passes through the parental gate and possibly an interstitial before the link opens, and
 * closing happens once at most.
 */
#include "Scenes/MoreGamesScene.hpp"

#include "Classes/AdManagerNew.hpp"
#include "Classes/AdNetworks/AdTypes.hpp"
#include "Classes/AudioChannels.hpp"
#include "Classes/BackKey.hpp"
#include "Classes/Device.hpp"
#include "Classes/Globals.hpp"
#include "Classes/Markets.hpp"
#include "Classes/Translation.hpp"
#include "Configs/ResourcePaths.hpp"
#include "Libs/GoogleAnalytics/GoogleAnalytics.hpp"
#include "Promo/Classes/Utils.hpp"
#include "Promo/ImageCache.hpp"
#include "Promo/PromoConfig.hpp"
#include "Promo/PromoInfo.hpp"
#include "Promo/PromoLoader.hpp"
#include "Scenes/SceneNames.hpp"
#include "Widgets/ParentLock.hpp"
#include "platform/anim/Easing.hpp"
#include "platform/display/Display.hpp"
#include "platform/display/Image.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/display/Text.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/SceneManager.hpp"

#include <algorithm>
#include <any>
#include <cmath>

namespace game {

using nlohmann::json;

namespace {

constexpr const char* kTag = "Promo";
// Both referrers are percent-encoded (%3D is =, %26 is &), so the whole campaign text stays the
// value of one query parameter. They end in an open utm_campaign, to which the link builder
// appends the running app's packageName.
constexpr const char* kGoogleReferrer = "&referrer=utm_source%3DQuorvel%26utm_medium%3DMoreGames%26utm_campaign%3D";
constexpr const char* kOverlayReferrer =
    "&referrer=utm_source%3DQuorvelInterstitial%26utm_medium%3DMoreGamesInterstitial%26utm_campaign%3D";

} // namespace

// A non-empty override wins on every market. Otherwise the market picks the prefix, and an unknown
// market gets the Google link without a referrer. Do not mix up packageId, the app to open, with
// packageName, the app that is running and is sent as the campaign.
std::string moreGamesStoreLink(const std::string& market, const std::string& packageId, const std::string& appleId,
                               const std::string& override, bool overlay) {
    if (!override.empty()) return override;
    const std::string google = PromoUtils::configText("moregames.googleprefix", "https://play.google.com/store/apps/details?id=");
    if (market == markets::kGoogle)
        return google + packageId + (overlay ? kOverlayReferrer : kGoogleReferrer) + packageName;
    if (market == markets::kApple)
        return PromoUtils::configText("moregames.appleprefix", "https://apps.apple.com/app/id") + appleId +
               PromoUtils::configText("moregames.applesuffix", "");
    if (market == markets::kAmazon)
        return PromoUtils::configText("moregames.amazonprefix", "amzn://apps/android?p=") + packageId;
    return google + packageId;
}

// The presence of the "google" key decides which rule applies. Without it, only the running app
// itself is dropped, and only on the three known markets. With it, a zero in the current market's
// own key drops the entry as well; Apple checks both "apple" and "appleid". On any other market
// nothing is dropped, not even the running app.
bool moreGamesFilteredOut(const json& entry, const std::string& market) {
    const bool thisApp = PromoUtils::entryText(entry, "package") == packageName;
    if (!entry.contains("google"))
        return thisApp &&
               (market == markets::kGoogle || market == markets::kAmazon || market == markets::kApple);
    if (market == markets::kGoogle) return thisApp || PromoUtils::entryIsZero(entry, "google");
    if (market == markets::kAmazon) return thisApp || PromoUtils::entryIsZero(entry, "amazon");
    if (market == markets::kApple)
        return thisApp || PromoUtils::entryIsZero(entry, "apple") ||
               PromoUtils::entryIsZero(entry, "appleid");
    return false;
}

void MoreGamesScene::create(const platform::SceneEvent& e) {
    overlay_ = e.params && e.json().is_object() && e.json().value("actAsInterstitial", false) == true;
    // The pointer form of any_cast gives null for another type, so an extra that does not hold
    // exactly a std::function<void()> is ignored instead of throwing.
    if (e.extra && e.extra->has_value())
        if (auto* cb = std::any_cast<std::function<void()>>(e.extra)) callback_ = *cb;
    filteredOutCount_ = 0;
    auto& audio = platform::audio();
    navigation_ = audio.loadSound(paths::kNavigationSound);
    blocked_ = audio.loadSound(paths::kNavigationBlockedSound);
    own([this] {
        navigation_.reset();
        blocked_.reset();
    });

    auto& d = platform::display();
    const double cw = d.contentWidth(), ch = d.contentHeight();
    const auto insets = d.safeAreaInsets();
    auto& v = view();
    // Nothing below the grid can be touched, also while it is an overlay.
    auto shield = platform::newRect(&v, cw / 2, ch / 2, cw, ch);
    // Invisible, yet still hit-testable: the rectangle draws nothing but receives touches, and its
    // handler returns true to consume them. It is created first so that the background and the
    // grid lie above it.
    shield->isVisible = false;
    shield->isHitTestable = true;
    shield->onTouch = [](const platform::TouchEvent&) { return true; };

    const std::string bgFile = PromoUtils::configText("moregames.background", "");
    // Stays empty when no background is configured or the cache does not find it; loadBackground
    // is called in either case.
    std::optional<std::string> bgFolder;
    if (!bgFile.empty())
        if (auto found = ImageCache::lookup(bgFile, "")) bgFolder = ImageCache::getImagePath(bgFile);
    PromoUtils::loadBackground(&v, bgFile, bgFolder);

    platform::ScrollView::Options so;
    so.parent = &v;
    so.width = cw;
    so.height = ch;
    so.horizontalScrollDisabled = true;
    // The same threshold as in the tiles' own touch handlers, so grid and tiles agree on where a
    // tap ends and a drag begins.
    so.dragThreshold = kDragSlop;
    scroll_ = platform::newScrollView(so);
    scroll_->name = "grid";

    const json groups = PromoInfo::getValue("moregames.groups");
    const bool grouped = groups.is_array() && !groups.empty();
    auto title = platform::newEmbossedText({nullptr, PromoUtils::configText("mainmenu.heading", Translation::getString(40)), cw / 2,
                                            0, 0, promoFont, titleFontSize, platform::TextAlign::Center});
    title->setFillColor(0);
    title->setEmbossColor({1, 1, 1, 1}, {0, 0, 0, 1});
    title->y = insets.top + 30 - (grouped ? 15 : 0);
    scroll_->add(title);
    // y is the title's centre, so half the height is added. An ungrouped grid places its first row
    // from this value: with no inset and a title 20 high, y is 30, the bottom is 40 and the first
    // icons are centred at 80.
    titleBottom_ = title->y + title->height() / 2;

    auto closeButton = platform::newImageRect(nullptr, std::string(paths::kButtons) + "close.png", 40, 40);
    closeButton->x = cw - insets.right - 26;
    closeButton->y = insets.top + 26;
    closeButton->name = "close";
    // A raw pointer, because a handler that held a shared_ptr to its own button would keep the
    // button alive forever.
    platform::DisplayObject* closeSelf = closeButton.get();
    closeButton->onTouch = [this, closeSelf](const platform::TouchEvent& t) {
        auto& input = platform::input();
        if (t.phase == platform::TouchEvent::Phase::Began) {
            // Focus ties the rest of this touch to the button. A cancelled touch restores the size
            // and drops the focus but does not close.
            input.setFocus(closeSelf, t.id);
            closeSelf->xScale = closeSelf->yScale = 0.9;
        } else if (t.phase == platform::TouchEvent::Phase::Ended || t.phase == platform::TouchEvent::Phase::Cancelled) {
            input.setFocus(nullptr, t.id);
            closeSelf->xScale = closeSelf->yScale = 1;
            if (t.phase == platform::TouchEvent::Phase::Ended) close(true);
        }
        return true;
    };
    scroll_->add(closeButton);

    const bool portrait = ch > cw;
    // A square screen counts as landscape. The step is the width divided by one more than the
    // number of columns; addApp turns it into centres.
    iconsPerRow = portrait ? 2 : 4;
    columnStep_ = cw / (iconsPerRow + 1);
    column_ = 0;
    firstTile_ = true;
    rowY_ = 0;
    lastIconY_ = 0;

    json list = PromoInfo::getValue("moregames.apps");
    // The overlay may have its own list; if that is not an array, the normal list stays in use.
    if (overlay_) {
        const json grid = PromoInfo::getValue("gridinterstitial.apps");
        if (grid.is_array()) list = grid;
    }
    // This check comes before the grouped branch too, so without an array here no tile is built in
    // either layout. Title and close button are already in place by then.
    if (!list.is_array()) {
        LOGGER.debug(kTag, "'moregames' section not found in promo config file");
        return;
    }
    // Position in the pop-in sequence. It also advances for rejected entries, so it is not a count
    // of the tiles shown.
    int n = 1;
    if (grouped) {
        for (const json& g : groups) {
            if (!g.is_array() || g.empty()) continue;
            std::string header = g[0].is_object() ? PromoUtils::entryText(g[0], "group") : "";
            for (const json& item : g) {
                const json id = item.is_object() ? item.value("id", json()) : item;
                // The header is cleared only once an app has been placed. It therefore appears
                // above the first app that passes the filters, and a group whose apps are all
                // rejected shows no header.
                if (addApp(id, n++, header)) header.clear();
            }
        }
    } else {
        // The currently promoted app takes the first place and is skipped in the list below, so it
        // does not appear twice.
        const auto current = PromoInfo::getCurrentPromoGameId(overlay_);
        if (current) addApp(*current, 1, "");
        n = 2;
        for (const json& id : list) {
            if (current && id == *current) continue;
            addApp(id, n++, "");
        }
    }
    LOGGER.debug(kTag, "Filtered Out " + std::to_string(filteredOutCount_) + " apps");
    // The grid scrolls down to just below the last icon.
    auto end = platform::newRect(nullptr, 1, lastIconY_ + iconSize + 3, 1, 2);
    end->isVisible = false;
    scroll_->add(end);
}

// Returns true only when a tile was placed. All rejections come before the layout cursor moves;
// keep new filters above that point too. n affects only the animation delay, and a non-empty
// header starts a new section.
bool MoreGamesScene::addApp(const json& id, int n, const std::string& header) {
    const auto found = PromoInfo::getAppInfo(id);
    if (!found || !found->is_object()) {
        LOGGER.warning(kTag, "No app info for id '" + (id.is_string() ? id.get<std::string>() : id.dump()) + "'");
        return false;
    }
    const json& entry = *found;
    if (moreGamesFilteredOut(entry, Market)) return false;
    const std::string package = PromoUtils::entryText(entry, "package");
    if ((Market == markets::kGoogle || Market == markets::kAmazon) && !isSimulator() &&
        std::find(device().installedApps.begin(), device().installedApps.end(), package) !=
            device().installedApps.end()) {
        LOGGER.dump(kTag, "App with package name  " + package + " installed, not showing");
        // Only apps already installed are counted here; those dropped by the market filter return
        // earlier, uncounted. hide reports this number.
        ++filteredOutCount_;
        return false;
    }
    std::string icon = PromoUtils::entryText(entry, "icon");
    // Null means that a tap reports no experiment. It is filled only if the id has experiment data
    // and a variant has been chosen for this package.
    json experiment;
    if (auto ex = PromoInfo::getExperimentData(id)) {
        auto chosen = abExperiments.find(package);
        if (chosen != abExperiments.end()) {
            icon = chosen->second.filename;
            LOGGER.debug(kTag, "A/B test: Using icon variant: " + icon);
            experiment = {{"name", chosen->second.experimentName}, {"icon", icon}};
        }
    }

    const double s = iconSize, dcol = columnStep_;
    const double cw = platform::display().contentWidth();
    if (!header.empty()) {
        column_ = 0;
        // With an icon size of 60, a first header sits at 70 and its icons at 70 + 48 = 118. A
        // second header after that single row sits at 118 + 72 = 190, with its icons at 238.
        const double y = firstTile_ ? 70 : rowY_ + 1.2 * s;
        auto bar = platform::newImageRect(nullptr, "Promo/Images/header.png", 1200, 90);
        const double scale = (cw - 40) / 1200;
        bar->xScale = bar->yScale = scale;
        bar->x = cw / 2;
        bar->y = y;
        bar->alpha = 0.5;
        scroll_->add(bar);
        auto label = platform::newText({nullptr, header, 0, y - 2, 0, paths::kDisplayFont, 16, platform::TextAlign::Left});
        label->anchorX = 0;
        // The bar's left edge plus 2% of its width. On a 320 wide screen the scale is 280 / 1200,
        // the bar starts at 20 and the text at 25.6.
        label->x = cw / 2 - 600 * scale + 0.02 * 1200 * scale;
        label->setFillColor(1);
        scroll_->add(label);
        rowY_ = y + 0.8 * s;
    } else if (firstTile_) {
        rowY_ = 2 * titleBottom_;
    } else if (column_ >= iconsPerRow) {
        // The row breaks when the next tile arrives, not when a row fills up, so a full last row
        // adds no empty one.
        column_ = 0;
        rowY_ += 1.4 * s;
    }
    firstTile_ = false;
    // The factors centre the columns on the screen. At width 480 the step is 96 and four icons sit
    // at 67.2, 182.4, 297.6 and 412.8; at width 320 in portrait two sit at about 85.3 and 234.7.
    const double x = iconsPerRow == 4 ? (0.7 + 1.2 * column_) * dcol : (0.8 + 1.4 * column_) * dcol;
    const double y = rowY_;
    ++column_;
    lastIconY_ = std::max(lastIconY_, y);

    auto lookedUp = ImageCache::lookup(icon, "defaulticon.png");
    if (lookedUp && lookedUp->placeholder) LOGGER.warning(kTag, "Icon " + icon + " not found, using placeholder");
    if (lookedUp && !platform::imageExists(lookedUp->path, lookedUp->base)) {
        LOGGER.warning(kTag, "Image '" + icon + "' not found, or not downloaded yet, showing generic icon");
        // A cache entry can name an image that does not exist yet. The replacement is marked as a
        // placeholder so that the next check also drops the experiment.
        lookedUp = ImageCache::Found{imageDir + "defaulticon.png", platform::BaseDir::Resource, true};
    }
    // A tap on the generic icon says nothing about the chosen variant, so it must not be reported
    // as one.
    if (lookedUp->placeholder && !experiment.is_null()) {
        LOGGER.warning(kTag, "A/B test: Icon defaulticon.png not found, experiment analytics disabled");
        experiment = nullptr;
    }

    std::vector<std::shared_ptr<platform::DisplayObject>> popIns;
    std::shared_ptr<platform::RoundedRectObject> card;
    std::shared_ptr<platform::TextObject> caption;
    const bool advert = entry.contains("pubid") && entry["pubid"].is_number() && entry["pubid"].get<double>() == 9;
    if (advert) {
        // Card and caption are added before the icon and its label, which puts them underneath.
        card = platform::newRoundedRect(nullptr, x, y + 7, 1.1 * s, 1.35 * s, 10);
        card->alpha = 0.8;
        card->setStrokeColor(0, 0, 0, 0.2);
        card->strokeWidth = 1;
        scroll_->add(card);
        caption = platform::newText(
            {nullptr, Translation::getString(41), x, y - 0.55 * s, 0, platform::kSystemFont, 8, platform::TextAlign::Center});
        caption->setFillColor(0);
        scroll_->add(caption);
        popIns.push_back(card);
        popIns.push_back(caption);
    }

    Link link{package, PromoUtils::entryText(entry, "appleid"), PromoUtils::entryText(entry, "name"), PromoUtils::entryText(entry, "override"), experiment};
    auto image = platform::newImageRect(nullptr, lookedUp->path, s, s, lookedUp->base);
    image->x = x;
    image->y = y;
    image->name = "app:" + package;
    scroll_->add(image);
    auto label = platform::newEmbossedText(
        {nullptr, link.name, x, 0, 1.3 * s, platform::kSystemFont, iconFontSize, platform::TextAlign::Center});
    label->setFillColor(0);
    label->setEmbossColor({1, 1, 1, 1}, {0, 0, 0, 1});
    label->anchorY = 0;
    label->y = y + s / 2 + 2;
    label->name = "label:" + package;
    scroll_->add(label);
    if (card) {
        // The label's size is known only now, so the card is fitted afterwards. For a tall label
        // it grows by 14 and its centre moves down by 8: the top edge drops by just 1 and the
        // bottom edge by 15.
        card->setWidth(label->width() + 2 > card->width() ? label->width() + 2 : card->width());
        if (label->height() > 20) {
            card->setHeight(card->height() + 14);
            card->y += 8;
        }
    }
    popIns.push_back(image);
    popIns.push_back(label);

    // The label opens the same store page but carries no experiment, since only a tap on the icon
    // tests the icon variant.
    Link labelLink = link;
    labelLink.experiment = nullptr;
    for (auto& [object, l] : {std::pair{std::static_pointer_cast<platform::DisplayObject>(image), link},
                              std::pair{std::static_pointer_cast<platform::DisplayObject>(label), labelLink}}) {
        platform::DisplayObject* self = object.get();
        // The link is copied into the handler because the pairs of this loop are gone long before
        // a touch arrives.
        object->onTouch = [this, self, l = l](const platform::TouchEvent& t) {
            auto& input = platform::input();
            switch (t.phase) {
            case platform::TouchEvent::Phase::Began:
                input.setFocus(self, t.id);
                self->xScale = self->yScale = 0.9;
                break;
            case platform::TouchEvent::Phase::Moved:
                // Movement beyond the threshold on either axis turns the tap into a scroll: the
                // tile gives up its focus and the scroll view takes over the same touch.
                if (std::abs(t.x - t.xStart) > kDragSlop || std::abs(t.y - t.yStart) > kDragSlop) {
                    input.setFocus(nullptr, t.id);
                    self->xScale = self->yScale = 1;
                    scroll_->takeFocus(t);
                }
                break;
            case platform::TouchEvent::Phase::Ended:
                // A touch handed to the scroll view no longer has its focus here, so its end must
                // not count as a tap.
                if (input.focus(t.id) != self) break;
                input.setFocus(nullptr, t.id);
                self->xScale = self->yScale = 1;
                tapped(l);
                break;
            case platform::TouchEvent::Phase::Cancelled:
                input.setFocus(nullptr, t.id);
                self->xScale = self->yScale = 1;
                break;
            }
            return true;
        };
    }

    for (auto& o : popIns) {
        o->xScale = o->yScale = 0.001;
        platform::TransitionParams p;
        p.values = {{platform::Property::XScale, 1}, {platform::Property::YScale, 1}};
        p.time = 200;
        // All parts of a tile share one delay and so pop in together, each tile 50 after the one
        // before. The third waits 150 and is done at 350.
        p.delay = n * 50.0;
        p.easing = platform::easing::outBack;
        own(platform::transitions().to(o, p));
    }
    return true;
}

// The sound and the experiment event come first, so a tap is reported even if the gate is never
// passed. An empty or "0" target then stops everything, even when the link has an override.
void MoreGamesScene::tapped(const Link& link) {
    auto& audio = platform::audio();
    audio.play(navigation_, audio.findFreeChannel(channelNumber(Channel::Effects)));
    const std::string target = Market == markets::kApple ? link.appleid : link.package;
    if (!link.experiment.is_null() && PromoAnalytics)
        PromoAnalytics->event("Experiments", link.experiment.value("name", "") + " - " + target,
                              link.experiment.value("icon", ""), std::nullopt);
    if (target.empty() || target == "0") return;
    const std::string url = moreGamesStoreLink(Market, link.package, link.appleid, link.override, overlay_);
    // Captures copies and not the scene, because it may run long after this method has returned,
    // once the gate or an ad is finished.
    auto open = [url, target] {
        // The store visit is a screen view of the promo tracker, named by the app it leads to.
        if (PromoAnalytics) PromoAnalytics->enterScene(target);
        PromoUtils::openStoreLink(url);
        LOGGER.debug(kTag, "More games: opened the store page of " + target);
    };
    auto leave = [open] {
        if (isSimulator()) return open();
        // With an interstitial ready, the store page opens once that ad has closed.
        if (adManager && adManager->areAdsEnabled())
            if (auto network = adManager->getNetwork(ads::kInterstitial)) {
                // The callback is set before the ad is shown so that its closing cannot be missed.
                // The result is ignored: the store page opens whatever it is.
                adManager->setCallback(*network, [open](std::optional<bool>) { open(); });
                adManager->show(ads::kInterstitial);
                return;
            }
        open();
    };
    // Leaving the game always needs a grown-up, whatever the configuration says.
    openParentLock(leave); // with the blocked-navigation sound
}

void MoreGamesScene::close(bool withSound) {
    // The close button and the back key both lead here; the flag keeps a second press from leaving
    // twice or running the callback again.
    if (closing_) return;
    closing_ = true;
    auto& sm = platform::sceneManager();
    if (overlay_) {
        // Moved to a local first, so that the call below does not depend on the scene's members
        // after hideOverlay.
        auto callback = std::move(callback_);
        sm.hideOverlay(platform::SceneEffect::Fade, 50);
        if (callback) callback();
        return;
    }
    if (withSound)
        platform::audio().play(navigation_,
                               platform::audio().findFreeChannel(channelNumber(Channel::Effects)));
    std::string previous = sm.getSceneName("previous");
    // Without a usable previous scene, or when that would be this scene again, the way out is the
    // main menu.
    if (previous.empty() || previous == kSceneName) previous = scenes::kMenuScene;
    sm.gotoScene(previous, {platform::SceneEffect::Fade, 50});
}

// Before the scene appears the grid returns to the top; only after that phase does the tracker
// session start and the back key become active. The back key closes without the navigation sound,
// and other keys are passed on by returning false.
void MoreGamesScene::show(const platform::SceneEvent& e) {
    if (e.phase == platform::SceneEvent::Phase::Will) {
        if (scroll_) scroll_->scrollToPosition(0, 0);
        return;
    }
    if (PromoAnalytics) PromoAnalytics->customSessionControlEvent("enter");
    own(platform::input().addKeyListener([this](const platform::KeyEvent& k) {
        if (k.phase != platform::KeyEvent::Phase::Down || !isBackKeyName(k.keyName)) return false;
        close(false);
        return true;
    }));
}

// Runs its work once, in the phase before hiding, and ends the tracker session that show opened
// with "enter". The count of installed apps is sent before that "exit".
void MoreGamesScene::hide(const platform::SceneEvent& e) {
    if (e.phase != platform::SceneEvent::Phase::Will) return;
    if (!PromoAnalytics) return;
    PromoAnalytics->event("Statistics", "OtherApps", "", static_cast<double>(filteredOutCount_));
    PromoAnalytics->resetSceneName();
    PromoAnalytics->customSessionControlEvent("exit");
}

} // namespace game
