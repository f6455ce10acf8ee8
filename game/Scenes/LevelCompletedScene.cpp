/*
 * Plays the podium after a race: it pays the player's gems, raises one pedestal for each of up to
 * four finishers and then offers the buttons that lead on. create() reads the race result, builds
 * the still sunken pedestals and books the reward. show() starts the rises and the panel timer,
 * and each finished rise calls raised(), which adds the labels and, at the player's place, updates
 * the gem counter. showPanel() adds the buttons, and their taps end in leave(), which writes the
 * ghost if wanted and changes scene. Finishers, pedestals and shown times share one index, the
 * place minus one.
 */
#include "Scenes/LevelCompletedScene.hpp"

#include "Classes/AudioChannels.hpp"
#include "Classes/BackKey.hpp"
#include "Classes/Globals.hpp"
#include "Classes/LeaderboardDataHandler.hpp"
#include "Classes/Race/RaceNumbers.hpp"
#include "Classes/Translation.hpp"
#include "Classes/Utils.hpp"
#include "Configs/CarConfig.hpp"
#include "Configs/CarPicture.hpp"
#include "Configs/ResourcePaths.hpp"
#include "Scenes/SceneNames.hpp"
#include "Widgets/LeaderboardsButton.hpp"
#include "platform/anim/Transition.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Random.hpp"
#include "platform/display/Display.hpp"
#include "platform/display/Image.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/display/Text.hpp"
#include "platform/fs/Files.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/SceneManager.hpp"

#include <algorithm>

namespace game {

namespace {

// Shared by the pedestal rises and the label fades, so that hide() can stop them with a single
// cancel.
constexpr const char* kTag = "levelCompleted";

// The theme becomes a folder in the path, which is why create() checks its name before the first
// call.
std::string themeFile(const std::string& theme, const std::string& name) {
    return std::string(paths::kThemes) + theme + "/" + name;
}

// A rectangle filled with a repeating picture whose copies are `tileW` x `tileH`.
std::shared_ptr<platform::RectObject> tiled(platform::Group* g, const std::string& file, double cx, double cy,
                                            double w, double h, double tileW, double tileH) {
    auto r = platform::newRect(g, cx, cy, w, h);
    if (r->setFillImage(file, platform::BaseDir::Resource, true)) {
        // The fill scale is a share of the rectangle, not a size in units: a 32 wide copy in a 320
        // wide strip gives 0.1, so ten copies fit side by side. If the picture can't be set, the
        // scales stay untouched and the plain rectangle is still returned.
        r->fill.scaleX = tileW / w;
        r->fill.scaleY = tileH / h;
    }
    return r;
}

// Tap handling for a panel button: the touch that pressed it must end on it.
void onRelease(const std::shared_ptr<platform::DisplayObject>& o, std::function<void()> act) {
    // The handler is stored in the object itself, so it captures a plain pointer; a shared one
    // would make the object keep itself alive.
    platform::DisplayObject* self = o.get();
    o->onTouch = [self, act](const platform::TouchEvent& t) {
        auto& in = platform::input();
        if (t.phase == platform::TouchEvent::Phase::Began) {
            in.setFocus(self, t.id);
        } else if (t.phase == platform::TouchEvent::Phase::Ended ||
                   t.phase == platform::TouchEvent::Phase::Cancelled) {
            // Ownership is read before the focus is dropped, since afterwards the answer would be
            // lost. A cancelled touch also gives up the focus but does not run the action.
            const bool mine = in.focus(t.id) == self;
            in.setFocus(nullptr, t.id);
            if (mine && t.phase == platform::TouchEvent::Phase::Ended && self->hitTest(t.x, t.y)) act();
        }
        return true;
    };
}

} // namespace

// Horizontal distance from the screen's centre. From left to right the places stand 2, 1, 3, 4, at
// -150, -50, 50 and 150, so neighbours are 100 apart.
double LevelCompletedScene::slotOffset(int place) {
    switch (place) {
    case 1:
        return -50;
    case 2:
        return -150;
    case 3:
        return 50;
    default:
        return 150;
    }
}

// Places count from 1 and the table from 0. Any place outside 1 to 4 pays nothing instead of
// reading past the table.
int LevelCompletedScene::rewardFor(int place) {
    return place >= 1 && place <= 4 ? kPedestalRewards[place - 1] : 0;
}

bool LevelCompletedScene::darkText(const std::string& theme) {
    return theme == "ice" || theme == "mountain";
}

// Looks for the id one higher, not for the next entry in the list. With ids 1, 2 and 4, level 1
// leads to 2, but 2 has no next level because 3 is absent.
std::optional<int> LevelCompletedScene::nextLevel(const std::vector<LevelEntry>& list, int currentId) {
    auto has = [&](int id) {
        return std::any_of(list.begin(), list.end(), [id](const LevelEntry& l) { return l.id == id; });
    };
    if (!has(currentId)) {
        LOGGER.warning("Game",
                       "Level " + std::to_string(currentId) + " is not in the level list: no next level");
        return std::nullopt;
    }
    if (!has(currentId + 1)) return std::nullopt;
    return currentId + 1;
}

void LevelCompletedScene::create(const platform::SceneEvent& e) {
    // Without an object in the parameters, result_ keeps what it held and the reads below fall
    // back to their defaults.
    if (e.params && e.json().is_object()) result_ = e.json();
    const nlohmann::json& r = result_;
    appID_ = r.value("appId", std::string());
    bundled_ = r.value(scenes::kParamIsBundled, false) == true;
    theme_ = r.value("theme", std::string("grass"));
    // The theme is used to build file paths, so a name that isSafeName() turns down is replaced by
    // the grass theme.
    if (!isSafeName(theme_)) theme_ = "grass";

    std::string order;
    if (auto it = r.find("winningOrder"); it != r.end() && it->is_array()) {
        for (const auto& entry : *it) {
            // A skipped entry takes up no place: the ones after it move up, because places come
            // from the position in order_.
            if (!entry.is_object()) continue;
            if (!order.empty()) order += ", ";
            order += "{finishedTime=" + race::formatNumber(entry.value("finishedTime", 0.0)) +
                     ", driverIndex=" + std::to_string(entry.value("driverIndex", 0)) +
                     ", carIndex=" + std::to_string(entry.value("carIndex", 0)) + "}";
            // Only the first four are kept, matching the four slots and rewards, while the log
            // line lists every object entry.
            if (order_.size() < 4) order_.push_back(entry);
        }
    }
    LOGGER.log("Game", "RaceResult winningOrder=[" + order +
                           "] filepath=" + r.value("filepath", std::string()) +
                           (r.contains("formattedData") ? " (ghost recorded)" : " (no ghost)"));
    if (auto it = r.find("formattedData"); it != r.end() && it->is_string())
        LOGGER.debug("Game", "RaceResult formattedData " + it->get<std::string>());

    auto& d = platform::display();
    const double w = d.contentWidth(), h = d.contentHeight(), cx = w / 2;
    platform::Group* v = &view();
    // Backdrop: copies as high as the screen.
    tiled(v, themeFile(theme_, "parallax.png"), cx, h / 2, w, h, h, h);

    // Pedestals first, so that the ground in front hides their feet.
    groundY_ = h - kGroundHeight;
    // Each pedestal starts with its top on the ground line, and show() later moves the whole group
    // up. Children use the top as y = 0, so picture and driver rise with it.
    for (std::size_t i = 0; i < order_.size(); ++i) {
        const int place = static_cast<int>(i) + 1;
        auto ped = platform::newGroup(v);
        ped->name = "pedestal" + std::to_string(place);
        ped->x = cx + slotOffset(place);
        ped->y = groundY_;
        const double colH = h; // reaches far below the ground line
        auto column =
            tiled(ped.get(), themeFile(theme_, "groundFill.png"), 0, colH / 2, kPedestalWidth, colH, 32, 32);
        // A place with no height gets no column, only the 8 high top edge.
        column->isVisible = kPedestalHeights[i] > 0;
        tiled(ped.get(), themeFile(theme_, "groundTop.png"), 0, 4, kPedestalWidth, 8, 32, 8);

        const nlohmann::json& entry = order_[i];
        const int car = entry.value("carIndex", 1), driver = entry.value("driverIndex", 1);
        // Car and driver at half scale, standing on the pedestal's top.
        auto stand = platform::newGroup(ped.get());
        // Everything inside the stand is halved on screen, including offsets: a shift of 24 set
        // below moves the driver by 12.
        stand->xScale = stand->yScale = 0.5;
        double bottom = 0;
        if (auto pic = displayCar(car, stand.get())) {
            // The lowest point of the car is lifted to y = 0 so that it touches the pedestal's
            // top. Without a record of this type the offset stays 0.
            if (auto rec = std::dynamic_pointer_cast<CarPictureRecord>(pic->record))
                bottom = rec->bottomPoint;
            pic->y = -bottom;
        }
        if (const DriverEntry* de = CarConfig.driver(driver)) {
            // A driver with a source has its picture under Documents, in that source's folder; the
            // others come from the game's own resources. Path and base directory must be chosen
            // together.
            const std::string file = de->source
                                         ? "Resource/" + *de->source + "/Drivers/" + de->selectScene.img
                                         : std::string(paths::kGameImages) + de->selectScene.img;
            const auto base = de->source ? platform::BaseDir::Documents : platform::BaseDir::Resource;
            const double s = CarConfig.levelCompletedScaleFactor;
            auto av = platform::newImageRect(stand.get(), file, de->selectScene.width * s,
                                             de->selectScene.height * s, base);
            // Anchored at the bottom edge, so y sets where the driver's lower edge lies, whatever
            // the picture's height.
            av->anchorY = 1;
            double down = 0;
            // Some pictures must sit lower to fit. The shifts add up: a dino on a sled goes down
            // 12 + 24 = 36 in the stand, which is 18 on screen.
            if (getAssetName("driver", driver) == "dino") down += 12;
            const std::string carName = getAssetName("car", car);
            if (carName == "ufo") down += 8;
            if (carName == "sled") down += 24;
            av->y = down;
        }
        // Added in the order of order_, so that pedestals_[place - 1] is the pedestal of that
        // place.
        pedestals_.push_back(ped);
    }

    // Ground strip with its edge along the top, and the decorations on the ground line.
    tiled(v, themeFile(theme_, "groundFill.png"), cx, h - kGroundHeight / 2, w, kGroundHeight, 32, 32);
    tiled(v, themeFile(theme_, "groundTop.png"), cx, groundY_ + 4, w, 8, 32, 8);
    auto large = platform::newImageRect(v, themeFile(theme_, "groundTopDecorLarge.png"), 64, 32);
    large->anchorY = 1;
    // The two decorations differ in width, hence the different offsets: 64 wide at -240 and 32
    // wide at +224 both end 208 from the centre, outside the pedestals.
    large->x = cx - 200 - 40;
    large->y = groundY_ + 2;
    auto small = platform::newImageRect(v, themeFile(theme_, "groundTopDecorSmall.png"), 32, 16);
    small->anchorY = 1;
    small->x = cx + 200 + 24;
    small->y = groundY_ + 2;

    // The old balance is kept and the counter built before the reward is added, so the player
    // first sees the amount without it.
    gemsBefore_ = gems;
    addGemCounter(v);

    for (std::size_t i = 0; i < order_.size(); ++i) {
        // The player is recognised by the driver chosen for the race, and the first match gives
        // the place.
        if (order_[i].value("driverIndex", 0) == driverIndex) {
            playerPlace_ = static_cast<int>(i) + 1;
            break;
        }
    }
    if (playerPlace_ > 0) {
        // The balance changes here at once; only its display waits until the player's pedestal is
        // up.
        gems = UserData::addToCounter(gems, rewardFor(playerPlace_));
        LOGGER.log("Game", "Place " + std::to_string(playerPlace_) + " pays " +
                               std::to_string(rewardFor(playerPlace_)) +
                               " gems: " + std::to_string(gemsBefore_) + " -> " + std::to_string(gems));
        // Saved now: a kill right after the podium appears keeps the reward.
        UserData::save();
    } else {
        LOGGER.warning("Game",
                       "The finishing order lacks the player's driver " + std::to_string(driverIndex));
    }
    // Settled once, from the level just played, because leave() later changes levelId.
    next_ = nextLevel(levels, levelId);
}

void LevelCompletedScene::show(const platform::SceneEvent& e) {
    if (e.phase == platform::SceneEvent::Phase::Will) {
        // The race took the one gem counter with it as it left: it comes back showing the balance before
        // the reward, which it then counts up to.
        if (!gemCounterShown()) {
            // The counter is built from the global balance, so the old amount is swapped in only
            // for that call. The new one must be put back straight away, or the reward would be
            // lost with the next save.
            const int now = gems;
            gems = gemsBefore_;
            addGemCounter(&view());
            gems = now;
        }
        return;
    }
    platform::sceneManager().removeHidden();
    auto& audio = platform::audio();
    // Channel 0 means that none is free, and the sound is then left out.
    if (int ch = audio.findFreeChannel(channelNumber(Channel::Effects)))
        audio.play(audio.loadSound("Resource/Sounds/levelCompleted.mp3"), ch);
    for (std::size_t i = 0; i < pedestals_.size(); ++i) {
        const int place = static_cast<int>(i) + 1;
        platform::TransitionParams t;
        t.values = {{platform::Property::Y, groundY_ - kPedestalHeights[i]}};
        // With equal durations the places finish in order, 400 ms apart: the first at 1900 ms, the
        // fourth at 3100 ms. raised() relies on this order when it makes up a time from the place
        // before.
        t.delay = place * 400;
        t.time = 1500;
        t.easing = platform::easing::outBack;
        t.tag = kTag;
        t.onComplete = [this, place](platform::DisplayObject&) { raised(place); };
        own(platform::transitions().to(pedestals_[i], t));
    }
    own(platform::timers().performWithDelay(kPanelDelayMs,
                                            [this](const platform::TimerEvent&) { showPanel(); }));
    // No way out before the panel, and none through the back key afterwards either.
    own(platform::input().addKeyListener([](const platform::KeyEvent& k) {
        return k.phase == platform::KeyEvent::Phase::Down && isBackKeyName(k.keyName);
    }));
}

// Runs once a pedestal has reached its height and puts the reward and the finishing time on it. It
// must come after the rise, since the labels copy the pedestal's position once and do not follow
// it.
void LevelCompletedScene::raised(int place) {
    const std::size_t i = static_cast<std::size_t>(place - 1);
    if (i >= pedestals_.size()) return;
    platform::Group* ped = pedestals_[i].get();
    const bool dark = darkText(theme_);
    // The labels stand in front of the ground, which hides the feet of the low pedestals.
    auto labels = platform::newGroup(&view());
    labels->x = ped->x;
    labels->y = ped->y;
    auto label = platform::newGroup(labels.get());
    label->y = 16;
    auto number = platform::newText(
        {label.get(), std::to_string(rewardFor(place)), 0, 0, 0, paths::kDisplayFontFace, 18});
    number->setFillColor(dark ? 0 : 1);
    // White on a pale theme (candy) needs an edge to be read.
    const platform::Color ink{0x3a / 255.0, 0x2e / 255.0, 0x4d / 255.0, 1};
    if (!dark) number->setEmbossColor(ink, ink);
    auto gem = platform::newImageRect(label.get(), paths::kGemIcon, 16, 16);
    // Number, a gap of 3 and the 16 wide gem are centred as one. For a number 20 wide the total is
    // 39: the number sits at -9.5 and the gem at 11.5, so the row runs from -19.5 to 19.5.
    const double total = number->width() + 3 + 16;
    number->x = -total / 2 + number->width() / 2;
    gem->x = total / 2 - 8;
    label->xScale = label->yScale = 0.5;
    label->alpha = 0;
    platform::TransitionParams grow;
    grow.values = {
        {platform::Property::XScale, 1}, {platform::Property::YScale, 1}, {platform::Property::Alpha, 1}};
    grow.time = 50;
    grow.easing = platform::easing::outBack;
    grow.tag = kTag;
    own(platform::transitions().to(label, grow));

    // An unfinished car shows a time a little after the place before it.
    double time = order_[i].value("finishedTime", kNotFinished);
    if (time >= kNotFinished) {
        // Builds on the time shown for the place before, even if that was made up too, so the
        // times keep rising. After 60000, a draw of 2000 gives 62000; with no earlier time it
        // starts from 0.
        const double before = i > 0 && i - 1 < times_.size() ? times_[i - 1] : 0;
        time = before + static_cast<double>(platform::random().integer(1000, 3500));
    }
    // Makes room up to this place before writing; gaps are filled with 0.
    if (times_.size() <= i) times_.resize(i + 1, 0);
    times_[i] = time;
    auto text =
        platform::newText({labels.get(), getTimerString(time), 0, 34, 0, paths::kDisplayFontFace, 14});
    text->setFillColor(dark ? 0 : 1);
    if (!dark) text->setEmbossColor(ink, ink);
    text->alpha = 0;
    platform::TransitionParams fade;
    fade.values = {{platform::Property::Alpha, 1}};
    fade.time = 50;
    fade.tag = kTag;
    own(platform::transitions().to(text, fade));
    // The counter moves on to the new balance only when the player's own pedestal is up.
    if (place == playerPlace_) updateGemCounter(true);
}

void LevelCompletedScene::showPanel() {
    UserData::save();
    auto& d = platform::display();
    const double w = d.contentWidth(), h = d.contentHeight(), cx = w / 2;
    // The panel is 60 high and centred 42 below the safe area, which leaves 12 above it.
    platform::Group* v = &view();
    // High in the upper half, clear of the drivers on the pedestals.
    const double panelY = d.safeAreaInsets().top + 42;
    auto panel = platform::newRoundedRect(v, cx, panelY, 220, 60, 12);
    panel->setFillColor(1);
    panel->setStrokeColor(0x3a / 255.0, 0x2e / 255.0, 0x4d / 255.0);
    panel->strokeWidth = 3;

    // The ghost bar appears only if the race delivered a recording.
    if (result_.contains("formattedData")) {
        auto bar = platform::newGroup(v);
        bar->name = "saveGhost";
        auto text =
            platform::newText({bar.get(), Translation::getString(152), 0, 0, 0, paths::kDisplayFontFace, 11});
        // The text is created before its plate because its width decides the plate's: at least
        // 200, otherwise the text plus 60.
        const double barW = std::max(200.0, text->width() + 60);
        const double by = panelY + 30 + 16;
        auto plate = platform::newRoundedRect(bar.get(), cx, by, barW, 26, 13);
        plate->setFillColor(1, 1, 1, 0.9);
        plate->setStrokeColor(0x3a / 255.0, 0x2e / 255.0, 0x4d / 255.0);
        plate->strokeWidth = 2;
        // The plate was added later and would cover the text.
        bar->toFront(text.get());
        // Shifting the text left by 12 makes room for the tick, so both together look centred. A
        // text 100 wide spans -62 to 38 and the tick 45 to 63 around the centre.
        text->x = cx - 12;
        text->y = by;
        tick_ = platform::newImageRect(
            bar.get(), std::string(paths::kButtons) + (autosaveGhost ? "checkYes.png" : "checkNo.png"), 18,
            18);
        tick_->x = text->x + text->width() / 2 + 16;
        tick_->y = by;
        // Toggles on the press itself and saves the choice at once. The ghost file is not touched
        // here: leave() reads the setting, so the last choice counts.
        auto flip = [this](const platform::TouchEvent& t) {
            if (t.phase != platform::TouchEvent::Phase::Began) return true;
            autosaveGhost = !autosaveGhost;
            if (tick_) {
                // The picture is swapped by making a new one, so parent and position are read
                // before the old one is removed.
                auto parent = tick_->parent();
                const double x = tick_->x, y = tick_->y;
                tick_->removeSelf();
                tick_ = platform::newImageRect(
                    parent, std::string(paths::kButtons) + (autosaveGhost ? "checkYes.png" : "checkNo.png"),
                    18, 18);
                tick_->x = x;
                tick_->y = y;
            }
            UserData::save();
            return true;
        };
        plate->onTouch = flip;
        ghostBar_ = bar;
    }

    std::vector<std::pair<std::string, std::string>> defs = {{"home", "game_home"}, {"retry", "game_reset"}};
    if (next_) defs.push_back({"next", "game_right"});
    // Keeps the row centred for either number of buttons: two sit at -35 and 35, three at -70, 0
    // and 70.
    const double firstX = cx - 70.0 * (static_cast<double>(defs.size()) - 1) / 2;
    for (std::size_t i = 0; i < defs.size(); ++i) {
        auto b = platform::newImageRect(v, std::string(paths::kButtons) + defs[i].second + ".png", 50, 50);
        b->x = firstX + 70.0 * static_cast<double>(i);
        b->y = panelY;
        b->name = defs[i].first;
        const std::string which = defs[i].first;
        // The name is captured by value, as the list of definitions is gone by the time of the
        // tap.
        onRelease(b, [this, which] { leave(which); });
        buttons_.push_back({which, b});
    }
    // A pack the score service does not know has no board to lead to.
    if (carLeaderboardsEnabled && db_idV2 > 0 && LeaderboardDataHandler::packNumber(appID_))
        LeaderboardsButton::create(v, cx, h - 30,
                                   {{scenes::kParamAppID, appID_},
                                    {scenes::kParamIsBundled, bundled_},
                                    {scenes::kParamOpenLevel, levelId}});
}

// Gives null for a name without a button, such as "next" after the last level, and for every name
// until showPanel() has run.
std::shared_ptr<platform::DisplayObject> LevelCompletedScene::button(const std::string& name) const {
    for (const auto& [n, b] : buttons_)
        if (n == name) return b;
    return nullptr;
}

void LevelCompletedScene::leave(const std::string& which) {
    // The first tap wins. A second one during the scene change would write the ghost and request a
    // scene again.
    if (leaving_) return;
    leaving_ = true;
    if (auto it = result_.find("formattedData"); it != result_.end() && it->is_string() && autosaveGhost) {
        const std::string rel = result_.value("filepath", std::string());
        const auto path = platform::fs::pathFor(rel, platform::fs::BaseDir::Documents);
        // A failed write is only logged, so it cannot keep the player on this scene.
        if (!path || !platform::fs::writeFileAtomic(*path, it->get<std::string>()))
            LOGGER.warning("Game", "Could not write the ghost file " + rel);
    }
    auto& audio = platform::audio();
    if (int ch = audio.findFreeChannel(channelNumber(Channel::Effects)))
        audio.play(audio.loadSound(paths::kNavigationSound), ch);
    platform::SceneOptions o;
    if (which == "home") {
        o.params = platform::SceneParams(
            nlohmann::json{{scenes::kParamIsBundled, bundled_}, {scenes::kParamAppID, appID_}});
        platform::sceneManager().gotoScene(scenes::kLevelScene, o);
        return;
    }
    // Must come before the parameters are built, as they carry levelId: from level 3, "next" sends
    // 4 while "retry" sends 3 again.
    if (which == "next" && next_) levelId = *next_;
    o.params = platform::SceneParams(
        nlohmann::json{{scenes::kParamIsBundled, bundled_}, {scenes::kParamAppID, appID_}, {"id", levelId}});
    platform::sceneManager().gotoScene(scenes::kCarSelectScene, o);
}

void LevelCompletedScene::hide(const platform::SceneEvent& e) {
    if (e.phase != platform::SceneEvent::Phase::Will) return;
    // Stops rises and fades still under way, so no pedestal finishes and calls raised() while the
    // scene is leaving. The counter removed below is put back by show() if the scene appears
    // again.
    platform::transitions().cancel(kTag);
    removeGemCounter();
}

} // namespace game
