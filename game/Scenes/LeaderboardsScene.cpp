/*
 * Shows the level chooser and, for a picked level, the leaderboard with its two tabs. create
 * builds both views at once and setBoardVisible fades between them. pickLevel and selectTab ask
 * LeaderboardDataHandler for data, and its answers arrive as state names in onState, which draws
 * rows, a message or the spinner, or sends the player's stored best again. show registers the
 * callbacks and hide takes them away, so the handler must not be expected to report outside that
 * span. tab_ and activeLevel_ say which list an answer is drawn from.
 */
#include "Scenes/LeaderboardsScene.hpp"

#include "Classes/AudioChannels.hpp"
#include "Classes/BackKey.hpp"
#include "Classes/Device.hpp"
#include "Classes/Globals.hpp"
#include "Classes/Race/RaceReports.hpp"
#include "Classes/Translation.hpp"
#include "Classes/UserData.hpp"
#include "Classes/Utils.hpp"
#include "Configs/CarConfig.hpp"
#include "Configs/CarPicture.hpp"
#include "Configs/CoreConfig.hpp"
#include "Configs/EngineConfig.hpp"
#include "Configs/ResourcePaths.hpp"
#include "Scenes/SceneNames.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Clock.hpp"
#include "platform/display/Display.hpp"
#include "platform/display/Image.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/SceneManager.hpp"
#include "platform/ui/Alert.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace game {

using nlohmann::json;
namespace LDH = LeaderboardDataHandler;

namespace {

constexpr const char* kTag = "Leaderboards";
constexpr double kFadeMs = 200;
// A step of 54 is the button height of 44 plus a gap of 10.
constexpr double kSideX = 10, kSideW = 90, kSideH = 44, kSideStep = 54;
constexpr double kRowHeight = 24;
constexpr const char* kFont = paths::kDisplayFontFace;

/// Sets a text smaller (by scale) until it is at most `width` wide.
void fitWidth(platform::TextObject& t, double width) {
    const double w = t.textWidth();
    // A text 300 wide in a room of 240 gets 0.8. Text that fits is set back to 1, which matters
    // for the heading: it is reused, and a short title must lose the scale of a longer one. A
    // width of 0 or less leaves the scale at 1.
    const double s = (w > width && width > 0) ? width / w : 1;
    t.xScale = t.yScale = s;
}

void playNavigation() {
    auto& audio = platform::audio();
    audio.play(audio.loadSound(paths::kNavigationSound),
               audio.findFreeChannel(channelNumber(Channel::Effects)));
}

// Gives 0 when the pack or the level has no record, which pickLevel reads as not yet driven.
// Levels are keyed by their number as text.
double bestOf(const std::string& appID, int level) {
    auto pack = carLevelProgress.find(appID);
    if (pack == carLevelProgress.end()) return 0;
    auto rec = pack->second.find(std::to_string(level));
    return rec == pack->second.end() ? 0 : rec->second.time;
}

/// The best-time report of a level's stored best, or nothing without one.
std::optional<std::string> reportOf(const std::string& appID, int pack, int level) {
    auto p = carLevelProgress.find(appID);
    if (p == carLevelProgress.end()) return std::nullopt;
    auto rec = p->second.find(std::to_string(level));
    // A stored time of 0 or less counts as no best; written this way round, the test also turns
    // away a time that is not a number.
    if (rec == p->second.end() || !(rec->second.time > 0)) return std::nullopt;
    // Filled by position, so the order of the values has to follow the struct's fields.
    race::HighscoreReport r{
        static_cast<double>(db_idV2), pack, level, rec->second.car, rec->second.driver, rec->second.time,
        device().appVersion};
    return EngineConfig.statsURL + race::highscoreQuery(r);
}

/// A side button: a rounded rectangle with its label, reacting on release.
std::shared_ptr<platform::RoundedRectObject> sideButton(platform::Group* g, double y,
                                                        const std::string& label, const platform::Color& fill,
                                                        std::function<void()> action) {
    // y is the upper edge, while the shape is placed by its centre, hence the added halves.
    auto b = platform::newRoundedRect(g, kSideX + kSideW / 2, y + kSideH / 2, kSideW, kSideH, 6);
    b->setFillColor(fill);
    b->setStrokeColor(1);
    // The outline's colour is set but its width is 0, so setTabOutline can switch it on by width
    // alone.
    b->strokeWidth = 0;
    auto t = platform::newText({g, label, b->x, b->y, 0, kFont, 15, platform::TextAlign::Center});
    t->setFillColor(1);
    fitWidth(*t, kSideW - 10);
    // A plain pointer, because the button stores this handler: a shared one would make the button
    // keep itself alive.
    platform::DisplayObject* self = b.get();
    b->onTouch = [self, action = std::move(action)](const platform::TouchEvent& e) {
        auto& input = platform::input();
        if (e.phase == platform::TouchEvent::Phase::Began) {
            input.setFocus(self, e.id);
        } else if (e.phase == platform::TouchEvent::Phase::Ended) {
            // Only the button that took the press may act. Holding the focus is enough; where the
            // finger is on release is not checked.
            if (input.focus(e.id) != self) return true;
            // The focus is given back before the action runs, since the action may leave the
            // screen.
            input.setFocus(nullptr, e.id);
            action();
        } else if (e.phase == platform::TouchEvent::Phase::Cancelled) {
            // A cancelled touch frees the focus without running the action.
            input.setFocus(nullptr, e.id);
        }
        return true;
    };
    return b;
}

void setTabOutline(const std::shared_ptr<platform::DisplayObject>& tab, bool selected) {
    if (auto r = std::dynamic_pointer_cast<platform::ShapeObject>(tab)) r->strokeWidth = selected ? 2 : 0;
}

} // namespace

// Chooses the positions to draw, or asks for the player's best to be sent again when the rows are
// not enough. The emptiness test comes first because the first and last row are read below.
BoardWindow boardWindow(const std::string& operation, const LeaderboardRows& rows) {
    if (rows.empty()) return {true, 0, 0};
    if (operation == "top") return {false, 1, LDH::topEntryCount};
    const int min = rows.begin()->first, max = rows.rbegin()->first;
    // Fewer than ten positions spanned, and ending beyond the top entries, is too little for a
    // board: rows 41 to 45 span only 4 and lead to a resend.
    if (max - min < 9 && max > LDH::topEntryCount) return {true, 0, 0};
    // Past the top ten the board shows the ten positions down to the last kept row: the player's own row
    // (at most three above it) is what this board is for.
    if (max <= LDH::topEntryCount) return {false, 1, LDH::topEntryCount};
    // With 57 as the last row this gives 48 to 57. Positions in that range without a row are
    // skipped when drawing.
    return {false, max - 9, max};
}

void LeaderboardsScene::create(const platform::SceneEvent& e) {
    const json& p = e.json();
    // A missing or non-text pack name becomes empty instead of failing.
    appID_ = p.contains(scenes::kParamAppID) && p[scenes::kParamAppID].is_string()
                 ? p[scenes::kParamAppID].get<std::string>()
                 : "";
    // Only an explicit false makes the pack count as downloaded; a missing value or one of another
    // type means bundled.
    isBundled_ = !p.contains(scenes::kParamIsBundled) || !p[scenes::kParamIsBundled].is_boolean() ||
                 p[scenes::kParamIsBundled].get<bool>();
    // May hold no value. The screen still opens then, but selectTab reports an error instead of
    // asking for data.
    packNumber_ = LDH::packNumber(appID_);
    // Fills the name-to-index tables that drawRows uses to find the car and driver pictures.
    CarConfig.createReverseIndices();
    levelCount_ = 0;
    // Takes the highest id, not the number of entries, since thumbnails are numbered from 1 up to
    // it. Without levels, 8 is assumed.
    for (const LevelEntry& l : levels)
        levelCount_ = std::max(levelCount_, l.id);
    if (levelCount_ == 0) levelCount_ = 8;
    if (levelCount_ % 2) LOGGER.debug(kTag, "WARNING - number of levels should be divisible by 2.");

    auto& d = platform::display();
    const double cw = d.contentWidth(), ch = d.contentHeight(), cx = cw / 2, cy = ch / 2;
    const auto insets = d.safeAreaInsets();
    auto& v = view();

    auto bg = platform::newImageRect(&v, std::string(paths::kBackgrounds) + "floor.jpg", cw, ch);
    bg->x = cx;
    bg->y = cy;
    bg->setFilter(platform::Filter::blur(30, 30));

    // The margin above and below the 32 high back arrow. Without an inset it is 6.4 and the banner
    // 44.8 high; an inset of 24 gives 14.4 and 60.8.
    const double b = insets.top / 3 + 6.4;
    const double bannerH = 2 * b + 32;
    auto banner = platform::newRect(&v, cx, bannerH / 2, cw, bannerH);
    banner->setFillColor(0.91, 0.36, 0);
    auto line = platform::newRect(&v, cx, bannerH + 1, cw, 2);
    line->setFillColor(0.74, 0.29, 0);
    bannerBottom_ = bannerH;

    addGemCounter(&v);
    own([] { removeGemCounter(); });

    auto back = platform::newImageRect(&v, std::string(paths::kButtons) + "game_left.png", 32, 32);
    back->anchorX = back->anchorY = 0;
    back->x = insets.left / 6 + 6.4;
    back->y = b;
    back->name = "back";
    platform::DisplayObject* backSelf = back.get();
    back->onTouch = [this, backSelf](const platform::TouchEvent& t) {
        auto& input = platform::input();
        if (t.phase == platform::TouchEvent::Phase::Began)
            input.setFocus(backSelf, t.id);
        else if (t.phase == platform::TouchEvent::Phase::Ended && input.focus(t.id) == backSelf) {
            input.setFocus(nullptr, t.id);
            if (buttonsEnabled_) goBack();
        }
        return true;
    };
    const double backRight = back->x + 32;
    // The heading is centred, so the wider of the two sides is taken off twice, plus 40 to spare.
    // At a width of 568, with 38.4 used on the left and 80 on the right, 568 - 160 - 40 = 368
    // remain.
    headingRoom_ = cw - 2 * std::max(backRight, getGemCounterWidth()) - 40;
    heading_ = platform::newText({&v, "", cx, bannerH / 2, 0, kFont, 18, platform::TextAlign::Center});
    heading_->setFillColor(1);
    setHeading(Translation::getString(171));

    // The level chooser.
    chooser_ = platform::newGroup(&v);
    // Splits the levels over two rows, the upper one taking the odd one out: 8 levels give 4 and
    // 4, 7 give 4 and 3.
    const int perRow = std::max(1, (levelCount_ + 1) / 2);
    // Centres a full row with 100 between thumbnails: four per row start at cx - 150 and end at cx
    // + 150.
    const double x0 = cx - (perRow - 1) / 2.0 * 100;
    for (int k = 1; k <= levelCount_; ++k) {
        const double x = x0 + ((k - 1) % perRow) * 100, y = cy - 60 + ((k - 1) / perRow) * 120;
        auto frame = platform::newRoundedRect(chooser_.get(), x, y, 84, 104, 12);
        frame->setFillColor(1);
        auto thumb = platform::newImageRect(
            chooser_.get(), "Resource/" + appID_ + "/Levels/" + std::to_string(k) + ".png", 80, 100,
            isBundled_ ? platform::BaseDir::Resource : platform::BaseDir::Documents);
        thumb->x = x;
        thumb->y = y;
        thumb->name = "level" + std::to_string(k);
        thumb->isHitTestable = true;
        platform::DisplayObject* self = thumb.get();
        thumb->onTouch = [this, self, k](const platform::TouchEvent& t) {
            auto& input = platform::input();
            if (t.phase == platform::TouchEvent::Phase::Began)
                input.setFocus(self, t.id);
            else if (t.phase == platform::TouchEvent::Phase::Ended && input.focus(t.id) == self) {
                input.setFocus(nullptr, t.id);
                // The chooser is still there while it fades, so leaderboardOpen_ keeps a second
                // thumbnail from being picked.
                if (!leaderboardOpen_) pickLevel(k);
            }
            return true;
        };
    }
    // A player without a name, stored as "NotSet" or as empty text, is shown as a question mark.
    const std::string name = usernameV2 == "NotSet" || usernameV2.empty() ? "?" : usernameV2;
    auto player = platform::newText({chooser_.get(), Translation::getString(172) + ": " + name, cx, cy + 140,
                                     0, kFont, 14, platform::TextAlign::Center});
    player->setFillColor(1);
    fitWidth(*player, cw - 60);

    // The board: side buttons, rows, spinner and status.
    board_ = platform::newGroup(&v);
    const double top = bannerBottom_ + 30;
    const platform::Color yellow{244 / 255.0, 189 / 255.0, 33 / 255.0, 1};
    topTab_ =
        sideButton(board_.get(), top, Translation::getString(164), yellow, [this] { selectTab("top"); });
    topTab_->name = "tabTop";
    allTab_ = sideButton(board_.get(), top + kSideStep, Translation::getString(165), yellow,
                         [this] { selectTab("all"); });
    allTab_->name = "tabAll";
    driveButton_ = sideButton(
        board_.get(), top + 2 * kSideStep, Translation::getString(146), {0.1, 0.6, 0.1, 1}, [this] {
            // The race's level goes through the global, not the parameters, so it is set before
            // the car choice opens.
            levelId = activeLevel_;
            platform::SceneOptions o;
            o.effect = platform::SceneEffect::CrossFade;
            o.time = 300;
            o.params = json{{scenes::kParamAppID, appID_},
                            {scenes::kParamIsBundled, isBundled_},
                            {scenes::kParamFromMenu, false}};
            platform::sceneManager().gotoScene(scenes::kCarSelectScene, o);
        });
    driveButton_->name = "drive";
    setTabOutline(driveButton_, true);
    if (isSimulator() || isDebugDevice()) {
        auto refresh =
            sideButton(board_.get(), ch - 10 - kSideH, "Refresh", {3 / 255.0, 102 / 255.0, 214 / 255.0, 1},
                       [this] { LDH::getData(tab_, appID_, activeLevel_, true); });
        refresh->name = "refresh";
    }
    // The rows have a group of their own, so onState can clear them without touching the side
    // buttons.
    rows_ = platform::newGroup(board_.get());
    const double rowsLeft = kSideX + kSideW + 10;
    // Spinner and messages are centred in the space right of the side buttons, which starts at 10
    // + 90 + 10 = 110.
    spinnerX_ = (rowsLeft + cw) / 2;
    spinnerY_ = (bannerBottom_ + ch) / 2;
    // Starts on the chooser without a fade; both groups must exist by now.
    setBoardVisible(false, false);

    if (!carLeaderboardsEnabled) askOptIn();
}

void LeaderboardsScene::askOptIn() {
    platform::AlertInfo info{Translation::getString(176),
                             Translation::getString(177),
                             {Translation::getString(3), Translation::getString(4)}};
    // The answer may come after this scene is gone, so the callback holds copies and not the scene
    // itself.
    const std::string appID = appID_;
    const std::optional<int> pack = packNumber_;
    const int count = levelCount_;
    platform::alerts().show(info, [appID, pack, count](int index) {
        // Index 1 agrees and switches the leaderboards on; every other answer leads back to the
        // level screen.
        if (index == 1) {
            // Every stored best stays; they are sent so the board shows them.
            carLeaderboardsEnabled = true;
            UserData::save();
            // Reports need a known pack and a player id above 0. Levels without a stored best
            // yield no report and are passed over.
            if (pack && db_idV2 > 0)
                for (int level = 1; level <= count; ++level)
                    if (auto url = reportOf(appID, *pack, level)) LDH::submitData(*url, false);
            return;
        }
        playNavigation();
        auto& sm = platform::sceneManager();
        // If the player has already moved to another screen, there is nothing to leave, and
        // changing scenes would pull them out of it.
        if (sm.getSceneName("current") != LeaderboardsScene::kSceneName) return;
        if (auto* scene = sm.getScene(LeaderboardsScene::kSceneName)) {
            platform::SceneOptions o;
            o.params = scene->params();
            sm.gotoScene(scenes::kLevelScene, o);
        }
    });
}

void LeaderboardsScene::show(const platform::SceneEvent& e) {
    if (e.phase != platform::SceneEvent::Phase::Did) return;
    buttonsEnabled_ = true;
    leaderboardOpen_ = false;
    // Lets the first resend of a new visit go out without waiting for the interval of the last
    // one.
    lastChecked_.reset();
    platform::sceneManager().removeHidden();
    // Comes before pickLevel below, whose request is answered through these callbacks. The second
    // reads tab_ and activeLevel_ when it is called, so it reloads whatever is open at that
    // moment.
    LDH::init({[this](const std::string& s) { onState(s); },
               [this] { LDH::getData(tab_, appID_, activeLevel_, true); }});
    const json& p = e.json();
    if (p.contains(scenes::kParamOpenLevel) && p[scenes::kParamOpenLevel].is_number_integer()) {
        const int level = p[scenes::kParamOpenLevel].get<int>();
        // A level outside 1 to levelCount_ is ignored and the chooser stays open.
        if (level >= 1 && level <= levelCount_) pickLevel(level);
    }
    if (device().platform == "android") {
        backKey_ = platform::input().addKeyListener([this](const platform::KeyEvent& k) {
            if (k.keyName != kBackKey || k.phase != platform::KeyEvent::Phase::Down) return false;
            // While the buttons are off the key is passed on instead of being taken.
            if (!buttonsEnabled_) return false;
            goBack();
            return true;
        });
        own(backKey_);
    }
}

void LeaderboardsScene::hide(const platform::SceneEvent& e) {
    if (e.phase != platform::SceneEvent::Phase::Will) return;
    // Requests are cancelled and the callbacks emptied before the scene goes, because those
    // callbacks hold a plain pointer to it.
    LDH::cancelNetworkRequests();
    LDH::init({});
    backKey_.remove();
}

void LeaderboardsScene::setHeading(const std::string& text) {
    heading_->setText(text);
    fitWidth(*heading_, headingRoom_);
}

// Fades one view in and the other out. Without animation the final alpha and visibility are set at
// once by the same end function.
void LeaderboardsScene::setBoardVisible(bool open, bool animate) {
    auto fade = [this, animate](const std::shared_ptr<platform::DisplayObject>& o, double to,
                                platform::TransitionCallback done) {
        if (!animate) {
            o->alpha = to;
            if (done) done(*o);
            return;
        }
        own(platform::transitions().to(
            o, {{{platform::Property::Alpha, to}}, kFadeMs, 0, {}, false, "", {}, std::move(done)}));
    };
    // Both views must be visible for the length of the fade, since an earlier call has hidden one
    // of them; the end functions then hide the one that faded out.
    board_->isVisible = true;
    chooser_->isVisible = true;
    fade(board_, open ? 1 : 0, [this, open](platform::DisplayObject&) { board_->isVisible = open; });
    fade(chooser_, open ? 0 : 1, [this, open](platform::DisplayObject&) { chooser_->isVisible = !open; });
}

void LeaderboardsScene::pickLevel(int level) {
    // Set before selectTab, which does nothing while no board is open.
    leaderboardOpen_ = true;
    buttonsEnabled_ = false;
    activeLevel_ = level;
    // The drive button is offered only for a level that already has a best time.
    driveButton_->isVisible = bestOf(appID_, level) > 0;
    setBoardVisible(true, true);
    playNavigation();
    selectTab("all");
}

// Also turns the buttons back on after pickLevel has switched them off. The data is not drawn here
// but in onState, when the handler reports.
void LeaderboardsScene::selectTab(const std::string& operation) {
    if (!leaderboardOpen_) return;
    buttonsEnabled_ = true;
    tab_ = operation;
    setTabOutline(topTab_, operation == "top");
    setTabOutline(allTab_, operation == "all");
    setHeading(Translation::getString(operation == "top" ? 164 : 165) + " - " + Translation::getString(166) +
               " " + std::to_string(activeLevel_));
    if (!packNumber_) {
        // Goes through onState so that old rows and a running spinner are cleared as for any other
        // error.
        onState("error");
        return;
    }
    LDH::getData(operation, appID_, activeLevel_, false);
}

void LeaderboardsScene::closeBoard() {
    playNavigation();
    setHeading(Translation::getString(171));
    stopSpinner();
    if (status_) status_->removeSelf();
    status_.reset();
    buttonsEnabled_ = false;
    // An answer to an earlier request is no longer wanted once the board is closing.
    LDH::cancelNetworkRequests();
    setBoardVisible(false, true);
    // The board counts as open until the fade is over, so thumbnails ignore touches and the back
    // arrow stays off for those 200 ms.
    own(platform::timers().performWithDelay(kFadeMs, [this](const platform::TimerEvent&) {
        leaderboardOpen_ = false;
        buttonsEnabled_ = true;
    }));
}

// Works in two steps: the first call closes an open board, the next one leaves for the level
// screen.
void LeaderboardsScene::goBack() {
    if (leaderboardOpen_) {
        closeBoard();
        return;
    }
    playNavigation();
    platform::SceneOptions o;
    o.params = params();
    platform::sceneManager().gotoScene(scenes::kLevelScene, o);
}

void LeaderboardsScene::showSpinner() {
    // A fetch may be followed by a resend, and both ask for the spinner; the one already turning
    // is kept.
    if (spinner_) return;
    auto s = platform::newImageRect(board_.get(), std::string(paths::kButtons) + "loading.png", 120, 120);
    s->x = spinnerX_;
    s->y = spinnerY_;
    s->name = "spinner";
    spinner_ = s;
    // One turn every three seconds, again and again.
    std::weak_ptr<platform::DisplayObject> weak = s;
    // The function has to start itself again when a turn ends, so it lives in a shared pointer
    // that it also captures.
    std::shared_ptr<std::function<void()>> turn = std::make_shared<std::function<void()>>();
    *turn = [this, weak, turn] {
        auto o = weak.lock();
        if (!o) return;
        // The target is the absolute angle -360, so without going back to 0 the second turn would
        // have no distance to cover.
        o->rotation = 0;
        own(platform::transitions().to(o, {{{platform::Property::Rotation, -360}},
                                           3000,
                                           0,
                                           {},
                                           false,
                                           "",
                                           {},
                                           [weak, turn](platform::DisplayObject&) {
                                               // Once the spinner object is gone the weak pointer
                                               // is empty and the chain of turns ends.
                                               if (weak.lock()) (*turn)();
                                           }}));
    };
    (*turn)();
    // The function holds a pointer to itself and would never be freed; emptying it breaks that
    // cycle.
    own([turn] { *turn = nullptr; });
}

void LeaderboardsScene::stopSpinner() {
    if (!spinner_) return;
    // The running turn is cancelled before its object is removed, and dropping the last pointer
    // keeps a new turn from starting.
    platform::transitions().cancel(spinner_.get());
    spinner_->removeSelf();
    spinner_.reset();
}

void LeaderboardsScene::setStatus(int textId) {
    if (status_) status_->removeSelf();
    status_ = platform::newText({board_.get(), Translation::getString(textId), spinnerX_, spinnerY_, 240,
                                 kFont, 14, platform::TextAlign::Center});
    status_->setFillColor(1);
    status_->name = "status";
}

// Clears the previous message and rows first, so each state starts from an empty board. Only the
// fetch and resend cases leave the spinner turning; an unknown state just clears the board.
void LeaderboardsScene::onState(const std::string& state) {
    if (status_) status_->removeSelf();
    status_.reset();
    rows_->removeAll();
    bool waiting = false;
    if (state == "unranked") {
        setStatus(173);
    } else if (state == "error") {
        setStatus(174);
    } else if (state == "fetch") {
        showSpinner();
        waiting = true;
    } else if (state == "show" && packNumber_) {
        auto& lists = LDH::data[*packNumber_][tab_];
        auto it = lists.find(std::to_string(activeLevel_));
        LeaderboardRows empty;
        // A list that is not there is treated as an empty one, which boardWindow answers with a
        // resend. The reference means that cleanupData trims the stored list itself, not a copy.
        LeaderboardRows& rows = it == lists.end() ? empty : it->second;
        if (tab_ == "all") LDH::cleanupData(rows);
        const BoardWindow w = boardWindow(tab_, rows);
        if (w.resend) {
            showSpinner();
            // When nothing can be sent, resendBest calls onState with "error", and that inner call
            // stops the spinner and sets the message. waiting then only keeps this outer call from
            // doing more.
            resendBest();
            waiting = true;
        } else {
            drawRows(rows, w.first, w.last);
        }
    }
    if (!waiting) stopSpinner();
}

void LeaderboardsScene::resendBest() {
    const double now = platform::clock().nowMs();
    // Breaks the loop of sending, reloading and finding the rows still too few: a second attempt
    // within the interval ends in the error message. One time stamp serves all levels and both
    // tabs.
    const bool tooSoon = lastChecked_ && now - *lastChecked_ < kResendIntervalMs;
    const auto url = packNumber_ ? reportOf(appID_, *packNumber_, activeLevel_) : std::nullopt;
    if (tooSoon || !url) {
        onState("error");
        return;
    }
    lastChecked_ = now;
    LDH::submitData(*url, true);
}

void LeaderboardsScene::drawRows(const LeaderboardRows& rows, int first, int last) {
    const double cw = platform::display().contentWidth();
    // At a width of 568 the table runs from 130 to 548 and is 418 wide.
    const double left = kSideX + kSideW + 10 + 20, right = cw - 20, width = right - left;
    auto band = [&](int k, double r, double g, double b) {
        auto rect = platform::newRect(rows_.get(), left + width / 2,
                                      bannerBottom_ + 6 + kRowHeight * k + kRowHeight / 2, width, kRowHeight);
        rect->setFillColor(r, g, b);
        return rect->y;
    };
    auto text = [&](const std::string& s, double x, double y, const char* font, double size) {
        auto t = platform::newText({rows_.get(), s, x, y, 0, font, size, platform::TextAlign::Left});
        t->anchorX = 0;
        t->x = x;
        t->setFillColor(0);
        return t;
    };
    double y = band(0, 1, 1, 1);
    text(Translation::getString(167), left + 10, y, kFont, 12);
    text(Translation::getString(168), left + 100, y, kFont, 12);
    text(Translation::getString(169), right - 50 - 60, y, kFont, 12);
    // Counts the lines drawn, apart from the position: a missing position is skipped without
    // leaving a gap, and the two greys keep alternating.
    int k = 1;
    // The player's own stored record for this level, or null without one.
    const auto* mine = [&]() -> const LevelProgress* {
        auto p = carLevelProgress.find(appID_);
        if (p == carLevelProgress.end()) return nullptr;
        auto r = p->second.find(std::to_string(activeLevel_));
        return r == p->second.end() ? nullptr : &r->second;
    }();
    for (int pos = first; pos <= last; ++pos) {
        auto it = rows.find(pos);
        if (it == rows.end()) continue;
        const LeaderboardRow& row = it->second;
        // Ids are compared as double, the form in which reportOf sends the player's id.
        const bool own = row.id == static_cast<double>(db_idV2);
        const double grey = k % 2 ? 0.9 : 1;
        y = own ? band(k, 0.5, 1, 0.2) : band(k, grey, grey, grey);
        auto rowText = text(std::to_string(pos), left + 10, y, kFont, 11);
        if (own) rowText->name = "ownRow";
        text(row.name.empty() ? "???" : row.name, left + 100, y, kFont, 11);
        text(getTimerString(row.time, true), right - 50 - 60, y, paths::kMonoFont, 11);
        // The player's own row shows the car and driver from the local record, where there is one;
        // the time still comes from the row.
        const std::string carName = own && mine ? mine->car : row.car;
        const std::string driverName = own && mine ? mine->driver : row.driver;
        const auto car = CarConfig.carIndices.find(carName);
        const auto driver = CarConfig.driverIndices.find(driverName);
        // An unknown car name leaves the row without a picture, and without the driver too, since
        // the avatar is placed inside the car's picture.
        if (car != CarConfig.carIndices.end()) {
            if (auto pic = displayCar(car->second, rows_.get())) {
                pic->xScale = pic->yScale = 0.16;
                pic->x = left + 100 - 35;
                pic->y = y - 2;
                if (driver != CarConfig.driverIndices.end()) {
                    const DriverEntry* d = CarConfig.driver(driver->second);
                    const bool packDriver = d->source.has_value();
                    const std::string dir =
                        packDriver ? "Resource/" + *d->source + "/Drivers/" : paths::kGameImages;
                    auto avatar = platform::newImageRect(
                        pic.get(), dir + d->selectScene.img, d->selectScene.width, d->selectScene.height,
                        packDriver ? platform::BaseDir::Documents : platform::BaseDir::Resource);
                    // These values are in the car picture's own scale of 0.16: 120 becomes 19.2 on
                    // screen, and the avatar's 0.45 becomes 0.072.
                    avatar->x = 120;
                    avatar->y = d->selectScene.yOffset;
                    avatar->xScale = avatar->yScale = 0.45;
                }
            }
        }
        ++k;
    }
}

} // namespace game
