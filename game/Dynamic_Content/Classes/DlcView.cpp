/*
 * Builds the grid of pack tiles and carries a tap through to the level screen. create() reads the
 * catalogue, empties the shared state and lays out one tile per usable entry. Touch handlers,
 * alerts, ads and downloads then carry just a pack id and look the tile up again when they fire. A
 * tap on an available pack goes straight to gotoLevelScene; otherwise it passes through
 * downloadFlow, adStep and startStep, which either records the pack or hands it to contentHandler.
 * Each of these ways ends in gotoLevelScene, which sets the global level list before it changes
 * scene.
 */
#include "Dynamic_Content/Classes/DlcView.hpp"

#include "Classes/AdManagerNew.hpp"
#include "Classes/AdNetworks/AdTypes.hpp"
#include "Classes/AudioChannels.hpp"
#include "Classes/Device.hpp"
#include "Classes/Globals.hpp"
#include "Classes/Translation.hpp"
#include "Configs/CarConfig.hpp"
#include "Configs/ResourcePaths.hpp"
#include "Dynamic_Content/Classes/ContentHandler.hpp"
#include "Dynamic_Content/Classes/PackCatalogue.hpp"
#include "Dynamic_Content/Resource/Config/DlcConfig.hpp"
#include "Libs/GoogleAnalytics/GoogleAnalytics.hpp"
#include "Promo/PromoConfig.hpp"
#include "Scenes/SceneNames.hpp"
#include "Widgets/InlineAd.hpp"
#include "Widgets/toastMessagingService.hpp"
#include "platform/core/Clock.hpp"
#include "platform/display/Display.hpp"
#include "platform/display/Image.hpp"
#include "platform/display/Resources.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/display/Text.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/SceneManager.hpp"
#include "platform/ui/Alert.hpp"
#include "platform/ui/ScrollView.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace game {

// Outlives the grid: create() fills it only while it is empty, and startStep moves it forward
// after an unlock or an install.
std::optional<std::int64_t> lastDownloadTime;

namespace DlcView {

using nlohmann::json;

namespace {

constexpr const char* kSecondPack = "se.quorvel.trundlewop2";

// What a tap needs to know about one catalogue entry. `available` is worked out once, in
// buildTile, and decides in act() between opening the pack and the download flow.
struct Tile {
    std::string packId;
    std::string url;
    std::string source; // "", "bundled" or "bundledLocked"
    bool available = false;
};

// Everything the current grid shares between its handlers. The display objects are held weakly, so
// this state never keeps a removed grid alive and users have to lock them first.
struct State {
    std::weak_ptr<platform::ScrollView> scroll;
    std::weak_ptr<platform::DisplayObject> promoTile;
    std::vector<Tile> tiles;
    std::string lastTouched;
    platform::Sound bgMusic;
};
State& state() {
    static State s;
    return s;
}

std::int64_t nowSeconds() {
    return static_cast<std::int64_t>(std::floor(platform::clock().epochSeconds()));
}

// The pointer goes into the `tiles` vector, so it holds only until the next tile is added or the
// grid is rebuilt. Code that runs later keeps the id and asks again.
const Tile* tileOf(const std::string& packId) {
    for (const auto& t : state().tiles)
        if (t.packId == packId) return &t;
    return nullptr;
}

// Points into `downloadedAppIDs`; a push_back there may move the records, so use the result at
// once.
const DownloadedPack* recordOf(const std::string& packId) {
    for (const auto& r : downloadedAppIDs)
        if (r.id == packId) return &r;
    return nullptr;
}

// Returns 0 for a pack without a level list, which completionPercent takes as "no badge" and the
// unlock code stores as the record's level count.
int settingsLevelCount(const std::string& packId) {
    auto list = dlcConfig::levelsOf(packId);
    return list ? static_cast<int>(list->size()) : 0;
}

void toast(const std::string& text) {
    LOGGER.debug("DLC", "Toast: " + text);
    if (auto t = toastMessagingService::createMessage(text)) t->showDialogue();
}

void gaEvent(const std::string& action, const std::string& label) {
    if (ga) ga->event(action, label, "", 1);
}

// The level list the level screen and the race read: the pack's own, whatever was current before.
void setPackLevels(const std::string& packId) {
    // The settings' list wins. Only without one is a list made from the download record, and with
    // neither `levels` stays as it was.
    if (auto list = dlcConfig::levelsOf(packId)) {
        levels = *list;
        return;
    }
    if (const DownloadedPack* r = recordOf(packId)) {
        std::vector<LevelEntry> list;
        // Levels are numbered from 1, so a record with levelCount 3 gives entries 1, 2 and 3, all
        // with the same "random" setup leading to car selection.
        for (int i = 1; i <= r->levelCount; ++i)
            list.push_back({i, "random", false, std::string(scenes::kCarSelectScene)});
        levels = std::move(list);
    }
}

void gotoLevelScene(const std::string& packId, std::optional<bool> isBundled) {
    // Has to come before the scene change, because the level screen reads the global `levels`.
    setPackLevels(packId);
    if (state().bgMusic) {
        // The channel is stopped before the handle is dropped, so the sound is no longer playing
        // when this state gives it up.
        platform::audio().stop(channelNumber(Channel::Music));
        state().bgMusic.reset();
    }
    json params = {{scenes::kParamAppID, packId}, {scenes::kParamFromMenu, true}};
    // Left out altogether when the caller passes nothing, as startStep does after a download; the
    // level screen then sees no such parameter rather than false.
    if (isBundled) params[scenes::kParamIsBundled] = *isBundled;
    platform::SceneOptions o;
    o.effect = platform::SceneEffect::Fade;
    o.time = 100;
    o.params = platform::SceneParams(params);
    platform::sceneManager().gotoScene(scenes::kLevelScene, o);
}

void openPack(const Tile& t) {
    if (recordOf(t.packId)) {
        // A recorded pack may be downloaded or bundled, so its source decides the flag.
        gotoLevelScene(t.packId, t.source == "bundledLocked" || t.source == "bundled");
        return;
    }
    // act() comes here only for available packs, and one without a record can only be "bundled",
    // hence the fixed true.
    gotoLevelScene(t.packId, true);
}

void addPackCars(const std::string& packId) {
    const json* s = dlcConfig::settingsFor(packId);
    if (!s) return;
    CarConfig.addEntries(*s, packId);
}

// The last step before a pack is had, reached from an ad's callback or directly when no ad was
// found. `rewardSkipped` is empty when no ad ran; only an explicit true stops the download.
void startStep(const Tile& tile, std::optional<bool> rewardSkipped) {
    // Undoes the pause adStep made before the ad.
    platform::audio().resume(channelNumber(Channel::Music));
    // A locked bundled pack needs no download: adding its record and saving is the whole unlock.
    // The record goes in before the level screen opens, so that setPackLevels and later grids can
    // find it.
    if (tile.source == "bundledLocked") {
        lastDownloadTime = nowSeconds();
        downloadedAppIDs.push_back({tile.packId, settingsLevelCount(tile.packId)});
        UserData::save();
        gotoLevelScene(tile.packId, true);
        return;
    }
    if (rewardSkipped && *rewardSkipped) return;
    LOGGER.debug("DLC", "Downloading " + tile.url);
    const std::string packId = tile.packId, url = tile.url;
    // Id and url are captured by value because the tile may be gone by the time the download ends.
    contentHandler::downloadRemoteContent(url, packId, [packId, url](const contentHandler::Result& r) {
        using K = contentHandler::Result::Kind;
        if (r.kind == K::Installed) {
            gaEvent("PackDownload", packId);
            ++DlcPacksLoaded;
            LOGGER.debug("DLC", "Pack downloads this session: " + std::to_string(DlcPacksLoaded));
            lastDownloadTime = nowSeconds();
            // The new pack's cars join the car configuration before its level screen opens, since
            // the player can go on to choose a car from there.
            addPackCars(packId);
            gotoLevelScene(packId, std::nullopt);
        } else if (r.kind == K::DownloadFailed) {
            LOGGER.error("DLC", "Download failed: " + url);
            gaEvent("PackDownloadFailed", packId);
            toast(Translation::getString(29) + "?");
        }
    });
}

// Looks for an ad to show before the pack is fetched: rewarded video first, an interstitial only
// if no network has one, otherwise no ad, subject to a waiting rule. The analytics label records
// which of these happened.
void adStep(const Tile& tile) {
    platform::audio().pause(channelNumber(Channel::Music));
    platform::input().setFocus(nullptr);
    std::string label;
    const std::string packId = tile.packId;
    // Runs whenever the ad reports back, so it looks the tile up afresh and does nothing if the
    // grid no longer has that pack.
    auto resume = [packId](std::optional<bool> skipped) {
        if (const Tile* t = tileOf(packId)) startStep(*t, skipped);
    };
    std::string rewarded = adManager ? adManager->getNetwork(ads::kRewardedVideo).value_or("") : "";
    std::string interstitial =
        rewarded.empty() && adManager ? adManager->getNetwork(ads::kInterstitial).value_or("") : "";
    if (!rewarded.empty()) {
        // The callback is set before the ad is shown, so that an ad which ends at once still finds
        // it.
        adManager->setCallback(rewarded, resume);
        adManager->show(ads::kRewardedVideo);
        label = "Rewarded - " + rewarded;
    } else if (!interstitial.empty()) {
        adManager->setCallback(interstitial, resume);
        adManager->show(ads::kInterstitial);
        label = "Interstitial - " + interstitial;
    } else {
        const double session = static_cast<double>(nowSeconds() - sessionTimeStamp);
        // create() gives `lastDownloadTime` a value, so this also counts from the first grid of
        // the session. With an empty value the difference is the whole epoch time, far above the
        // limit.
        const double since = static_cast<double>(nowSeconds() - lastDownloadTime.value_or(0));
        const std::string bucket = sessionBucket(session);
        LOGGER.debug("DLC", "No ad (pack ", DlcPacksLoaded, ", ", bucket, "s after start. Last DL completed ",
                     static_cast<long long>(since), "s ago)");
        // Without an ad, both the session and the last download must be at least 15 seconds old. A
        // session of 40 s whose last download ended 10 s ago gets the toast, and the music paused
        // above is resumed because startStep will not run.
        if (session < 15 || since < 15) {
            toast(Translation::getString(98));
            platform::audio().resume(channelNumber(Channel::Music));
            if (isSimulator() && ga) ga->event("PackAdTypeShown", "None - simulator", "", 1);
            return;
        }
        // Sessions under 15 seconds have already returned, so the bucket in this label is "15-20"
        // or higher.
        label = isSimulator() ? "None - simulator"
                              : "None - lost impression (pack " + std::to_string(DlcPacksLoaded) + ", " +
                                    bucket + "s sessionTime)";
        startStep(tile, std::nullopt);
    }
    if (ga) ga->event("PackAdTypeShown", label, "", 1);
}

void downloadFlow(const Tile& tile) {
    const std::string packId = tile.packId;
    // The child is always asked before a download starts, ad or not.
    platform::AlertInfo info{Translation::getString(93),
                             Translation::getString(94),
                             {Translation::getString(3), Translation::getString(4)}};
    // Only index 1 goes on; every other answer ends the flow with nothing changed. The tile is
    // looked up again because the alert answers later.
    platform::alerts().show(info, [packId](int index) {
        if (index != 1) return;
        if (const Tile* t = tileOf(packId)) adStep(*t);
    });
}

void act(const std::string& packId) {
    const Tile* t = tileOf(packId);
    // Taps are ignored while a download runs, so neither a second download nor a scene change can
    // start on top of it.
    if (!t || contentHandler::downloading()) return;
    state().lastTouched = packId;
    if (t->available)
        openPack(*t);
    else
        downloadFlow(*t);
}

// Press shrinks, a vertical drag hands the touch to the scroll view, a release acts.
void makeTouchable(platform::DisplayObject& obj, const std::string& packId) {
    // The handler is stored in the object itself, so a shared pointer captured here would form a
    // cycle and the tile would never be freed.
    std::weak_ptr<platform::DisplayObject> weak = obj.shared_from_this();
    // The resting scale is taken now, so call this only after the object has its final scale. A
    // picture scaled to 0.25 shrinks to 0.245 on a press and returns to 0.25, not to 1.
    const double baseX = obj.xScale, baseY = obj.yScale;
    obj.onTouch = [weak, packId, baseX, baseY](const platform::TouchEvent& e) {
        auto self = weak.lock();
        if (!self) return false;
        using P = platform::TouchEvent::Phase;
        auto full = [&] {
            self->xScale = baseX;
            self->yScale = baseY;
        };
        if (e.phase == P::Began) {
            platform::input().setFocus(self.get(), e.id);
            self->xScale = baseX * 0.98;
            self->yScale = baseY * 0.98;
            return true;
        }
        // Only the object that took the focus at the start of this touch reacts, so a finger
        // sliding in from a neighbour cannot trigger this tile.
        if (platform::input().focus(e.id) != self.get()) return false;
        if (e.phase == P::Moved) {
            // Up to 10 units of vertical movement still count as a tap. Beyond that the focus is
            // released first and then offered to the scroll view, so the later release no longer
            // acts on the tile.
            if (std::abs(e.y - e.yStart) > 10) {
                full();
                platform::input().setFocus(nullptr, e.id);
                if (auto sv = state().scroll.lock()) sv->takeFocus(e);
            }
            return true;
        }
        full();
        platform::input().setFocus(nullptr, e.id);
        // Other ending phases, such as a cancelled touch, restore the size but do not act.
        if (e.phase == P::Ended) act(packId);
        return true;
    };
}

std::shared_ptr<platform::DisplayObject> buildBadge(platform::Group* tileGroup, int percent, double s,
                                                    double shownW, double shownH) {
    auto badge = platform::newGroup(tileGroup);
    badge->name = "packBadge";
    badge->rotation = -10;
    badge->xScale = badge->yScale = 3 * s;
    badge->x = 0.38 * shownW + 4;
    badge->y = 0.32 * shownH + 8;
    platform::newImageRect(badge.get(), std::string(paths::kTiles) + "gemRedStroked.png", 40, 40);
    const std::string text = std::to_string(percent) + "%";
    // The dark copy is made first and one unit right and down, so it lies behind the white text as
    // its shadow.
    auto shadow = platform::newText(
        {badge.get(), text, 1, -3, 0, paths::kDisplayFont, 12, platform::TextAlign::Center});
    shadow->setFillColor(0);
    auto label = platform::newText(
        {badge.get(), text, 0, -4, 0, paths::kDisplayFont, 12, platform::TextAlign::Center});
    label->setFillColor(1);
    return badge;
}

void buildTile(platform::ScrollView& sv, const json& entry, const Layout& layout, const Cell& cell) {
    Tile tile;
    tile.packId = entry.value("package", "");
    tile.source =
        entry.contains("source") && entry["source"].is_string() ? entry["source"].get<std::string>() : "";
    tile.url = dlcUrlBase + tile.packId + ".zip";

    auto group = platform::newGroup();
    sv.add(group);
    group->name = "packTile:" + tile.packId;
    group->x = cell.x;
    group->y = cell.y;
    const double w = layout.width, h = layout.headingHeight;

    std::string picture = std::string(paths::kPackIcons) + tile.packId + ".jpg";
    if (!platform::imageExists(picture)) picture = std::string(paths::kPackIcons) + "defaulticon.jpg";
    // A pale card behind the picture, so that a closed pack looks faded rather than see-through.
    auto card = platform::newRect(group.get(), 0, 0, 0, 0);
    auto image = platform::newImage(group.get(), picture);
    image->name = "packPicture";
    // The picture is scaled to the tile width and keeps its proportions: 640 x 480 in a 160 wide
    // tile gives 0.25 and a shown height of 120. A picture without width keeps scale 1, which
    // avoids dividing by zero.
    const double s = image->width() > 0 ? w / image->width() : 1;
    image->xScale = image->yScale = s;
    const double shownW = image->width() * s, shownH = image->height() * s;
    // The card had to be created before the picture to lie behind it, but can be sized only now
    // that the shown size is known.
    card->setWidth(shownW);
    card->setHeight(shownH);
    card->setFillColor(1);

    // The bar sits on the picture's top edge and overlaps it by 2. For a shown height of 120 and a
    // bar of 30 its centre is at -73, so it ends at -58 while the picture starts at -60.
    auto bar = platform::newRoundedRect(group.get(), 0, -shownH / 2 + 2 - h / 2, w, h, 3);
    bar->name = "packTitleBar";
    std::string title = Translation::getStringFromPackage(tile.packId);
    if (title.empty()) title = "?";
    auto text = platform::newText(
        {group.get(), title, 0, bar->y, 0, paths::kDisplayFont, h / 2, platform::TextAlign::Center});
    text->setFillColor(1);
    // Long titles shrink to leave 5 units on each side: 200 wide text on a 160 wide tile is scaled
    // by 0.75.
    if (text->width() > w - 10) text->xScale = text->yScale = (w - 10) / text->width();

    auto arrowGroup = platform::newGroup(group.get());
    arrowGroup->name = "packArrow";
    arrowGroup->x = 0.375 * shownW;
    arrowGroup->y = 0.325 * shownH;
    arrowGroup->xScale = arrowGroup->yScale = 3 * s;
    auto arrow =
        platform::newImageRect(arrowGroup.get(), std::string(paths::kButtons) + "downloadbutton.png", 64, 64);
    arrow->y = 15;

    // A second pack raced before it needed a record gets one now.
    if (tile.packId == kSecondPack && !recordOf(tile.packId) && carLevelProgress.count(tile.packId)) {
        downloadedAppIDs.push_back({tile.packId, settingsLevelCount(tile.packId)});
        UserData::save();
        LOGGER.debug("DLC", "Second pack record added for its earlier progress");
    }
    // Worked out after the record above may have been added, so that pack opens at once. A
    // "bundledLocked" pack without a record stays unavailable and goes through the download flow.
    tile.available = recordOf(tile.packId) || tile.source == "bundled";
    if (tile.available) {
        const json* settings = dlcConfig::settingsFor(tile.packId);
        if (settings && settings->contains("menuSceneHeadingColor")) {
            // Read as a list of at least three numbers, red, green and blue; packs without the
            // setting get the green below.
            const auto& c = (*settings)["menuSceneHeadingColor"];
            bar->setFillColor(c[0].get<double>(), c[1].get<double>(), c[2].get<double>());
        } else {
            bar->setFillColor(69 / 255.0, 167 / 255.0, 32 / 255.0);
        }
        arrowGroup->isVisible = false;
        if (auto p = completionPercent(tile.packId)) {
            auto badge = buildBadge(group.get(), *p, s, shownW, shownH);
            // Hidden until the first red gem of the pack.
            if (*p == 0 && [&] {
                    // 0 percent does not prove that no gem was taken, as the division rounds down:
                    // with 21 levels one gem is 100 / 105, shown as "0%". The gems themselves are
                    // therefore searched, and one is enough to show the badge.
                    auto it = carLevelProgress.find(tile.packId);
                    if (it == carLevelProgress.end()) return true;
                    for (const auto& [k, v] : it->second)
                        for (bool g : v.gem)
                            if (g) return false;
                    return true;
                }())
                badge->alpha = 0;
        }
    } else {
        bar->setFillColor(0, 0, 0, 0.6);
        image->alpha = 0.6;
    }
    makeTouchable(*image, tile.packId);
    makeTouchable(*bar, tile.packId);
    makeTouchable(*arrow, tile.packId);
    // Comes last because the move empties `tile`, whose id is used up to here.
    state().tiles.push_back(std::move(tile));
}

} // namespace

// Picks the geometry from the entry count and the screen shape. A 480 x 320 area has a ratio of
// 1.5 and is not wide, so four entries get two columns there but three on a wider screen. Above
// six entries the tiles get smaller and the grid scrolls.
Layout layoutFor(int n, double cw, double ch) {
    const bool wide = cw / ch > 1.55;
    if (n <= 3 || (n == 4 && !wide)) return {2, 160, 200, 150, 30, 0, 0};
    if (wide) {
        if (n <= 6) return {3, 140, 160, 150, 30, 20, 0};
        return {4, 115, 125, 130, 20, 0, 0};
    }
    if (n == 5) return {3, 130, 150, 140, 30, 0, 0};
    if (n == 6) return {3, 130, 150, 140, 30, 0, 30};
    return {3, 100, 140, 100, 20, 0, 0};
}

// Centres the columns on the area, then applies the layout's offsets. For four entries on 480 x
// 320, x0 is 240 - 200 + 100 = 140 and y0 is 160 - 75 + 15 = 100, so cell 4 lies at 340, 250. More
// than six entries start near the top instead, as the rest is reached by scrolling.
Cell cellAt(const Layout& l, int i, int n, double cw, double ch) {
    const double x0 = cw / 2 - l.xSpacing * l.columns / 2 + l.xSpacing / 2 - l.xOffset;
    const double y0 = n > 6 ? 0.75 * l.ySpacing : ch / 2 - l.ySpacing / 2 + l.headingHeight / 2 - l.yOffset;
    const int column = (i - 1) % l.columns, row = (i - 1) / l.columns;
    return {x0 + l.xSpacing * column, y0 + l.ySpacing * row};
}

std::optional<int> completionPercent(const std::string& packId) {
    const int levelCount = settingsLevelCount(packId);
    // Also keeps the division below from dividing by zero.
    if (levelCount == 0) return std::nullopt;
    int taken = 0;
    auto pack = carLevelProgress.find(packId);
    if (pack != carLevelProgress.end())
        for (int level = 1; level <= levelCount; ++level) {
            // Progress is keyed by the level number as text. Only levels 1 to the list's length
            // count, so gems stored for other keys do not raise the result.
            auto rec = pack->second.find(std::to_string(level));
            if (rec == pack->second.end()) continue;
            taken += static_cast<int>(std::count(rec->second.gem.begin(), rec->second.gem.end(), true));
        }
    // Whole-number division rounds down: 7 gems in 10 levels give 700 / 50 = 14.
    return std::min(taken * 100 / (levelCount * 5), 100);
}

// A bound belongs to the higher bucket: 5 gives "5-10" and 4.9 gives "<5".
std::string sessionBucket(double t) {
    if (t < 5) return "<5";
    if (t < 10) return "5-10";
    if (t < 15) return "10-15";
    if (t < 20) return "15-20";
    if (t < 25) return "20-25";
    if (t < 30) return "25-30";
    return "30+";
}

std::shared_ptr<platform::Group> create(const DynamicUiConfig& config) {
    State& s = state();
    // Drops the previous grid's tiles first; otherwise tileOf would still find old entries with
    // the same ids.
    s = {};
    s.bgMusic = config.bgMusic;
    if (!lastDownloadTime) lastDownloadTime = nowSeconds();
    auto group = platform::newGroup();
    group->name = "dlcView";
    auto catalogue = contentHandler::init();
    if (!catalogue) return group;
    carPackID = PackCatalogue::packNumbersOf(*catalogue);

    auto& d = platform::display();
    const double cw = d.contentWidth(), ch = d.contentHeight();
    const auto& apps = (*catalogue)["apps"];
    // Counts every catalogue entry, including those skipped below. The layout is chosen for this
    // total, while `cell` advances only for entries that get a place, so a skipped entry leaves no
    // gap in the middle.
    const int n = static_cast<int>(apps.size());
    platform::ScrollView::Options o;
    o.parent = group.get();
    o.width = cw;
    o.height = ch;
    o.bottomPadding = 80;
    o.horizontalScrollDisabled = true;
    auto sv = platform::newScrollView(o);
    sv->name = "packGrid";
    // Up to six entries are laid out around the middle of the screen and need no scrolling.
    if (n <= 6) sv->setVerticalLocked(true);
    s.scroll = sv;
    const Layout layout = layoutFor(n, cw, ch);
    int cell = 0;
    for (const auto& entry : apps) {
        if (!entry.is_object() || !entry.contains("package") || !entry["package"].is_string()) continue;
        if (entry.value("source", "") == "advertisement") {
            const json* slot = adManager ? adManager->getConfigForAdType(ads::kMenuSceneEntry) : nullptr;
            // A switched-off or missing ad slot is passed over before `cell` advances, so the next
            // pack takes its place.
            if (!slot || !slot->is_object() || slot->value("enabled", false) != true) continue;
            const Cell at = cellAt(layout, ++cell, n, cw, ch);
            InlineAd::UiConfig ui{layout.width, layout.headingHeight, {0, 0, 0, 0.5}};
            if (auto tile = InlineAd::create({*slot, sv.get(), ui})) {
                tile->x = at.x;
                tile->y = at.y - (n > 6 ? 4 : 9);
                // Starts invisible; toggleAd brings it in through the weak pointer remembered
                // below.
                tile->alpha = 0;
                sv->add(tile);
                state().promoTile = tile;
            }
            continue;
        }
        buildTile(*sv, entry, layout, cellAt(layout, ++cell, n, cw, ch));
    }
    return group;
}

void toggleAd(double alpha) {
    if (auto t = state().promoTile.lock()) t->alpha = alpha;
}

// Null before the first grid and after its removal; the pointer does not keep the view alive.
platform::ScrollView* scrollView() {
    return state().scroll.lock().get();
}

void tapPack(const std::string& packId) {
    act(packId);
}

void reset() {
    state() = {};
    lastDownloadTime.reset();
}

} // namespace DlcView
} // namespace game
