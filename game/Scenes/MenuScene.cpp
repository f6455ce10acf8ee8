#include "Scenes/MenuScene.hpp"

#include "Classes/AdManagerNew.hpp"
#include "Classes/AudioChannels.hpp"
#include "Classes/BackKey.hpp"
#include "Classes/Device.hpp"
#include "Classes/GDPRManager.hpp"
#include "Classes/Globals.hpp"
#include "Classes/Markets.hpp"
#include "Classes/Translation.hpp"
#include "Configs/ResourcePaths.hpp"
#include "Dynamic_Content/Classes/DlcView.hpp"
#include "Promo/Classes/Utils.hpp"
#include "Promo/ImageCache.hpp"
#include "Promo/PromoConfig.hpp"
#include "Promo/PromoData.hpp"
#include "Promo/PromoInfo.hpp"
#include "Scenes/SceneNames.hpp"
#include "Widgets/AdPopup.hpp"
#include "Widgets/ParentLock.hpp"
#include "Widgets/toastMessagingService.hpp"
#include "platform/anim/Easing.hpp"
#include "platform/anim/Timer.hpp"
#include "platform/core/App.hpp"
#include "platform/core/Random.hpp"
#include "platform/display/Display.hpp"
#include "platform/display/Image.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/display/Text.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/SceneManager.hpp"
#include "platform/ui/System.hpp"

#include <algorithm>

namespace game {

namespace {

using nlohmann::json;
using platform::TouchEvent;

// The maker's page on the social network (a setting).
constexpr const char* kSocialPage = "https://www.facebook.com/quorvel";
constexpr const char* kAppleAppPage = "https://apps.apple.com/app/id";
constexpr const char* kAmazonAppPage = "http://www.amazon.com/gp/mas/dl/android?p=";

// -1 means that the counter has not yet been taken from LOG_LEVEL. Being static, it keeps its
// value between visits to the menu.
int& logLevelCounter() {
    static int counter = -1;
    return counter;
}

void play(const platform::Sound& sound) {
    auto& audio = platform::audio();
    // With no free channel the result is 0 and the sound is dropped.
    if (int channel = audio.findFreeChannel(channelNumber(Channel::Effects))) audio.play(sound, channel);
}

// Only store pages and web addresses leave the app from the menu.
bool isStoreOrWebLink(const std::string& url) {
    for (const char* scheme : {"https://", "http://", "market://", "itms-apps://"})
        if (url.rfind(scheme, 0) == 0 && url.size() > std::string(scheme).size()) return true;
    return false;
}

// Links can come from promo configuration, so the scheme is checked here, at the last step before
// the system call. A refused link is only logged.
void openOutside(const std::string& url) {
    if (!isStoreOrWebLink(url)) {
        LOGGER.warning("Promo", "Not opening " + url);
        return;
    }
    platform::systemServices().openURL(url);
}

// The configuration may hold any JSON type at this path; anything but a string gives the fallback.
std::string textValue(const std::string& path, const std::string& fallback) {
    json v = PromoInfo::getValue(path, fallback);
    return v.is_string() ? v.get<std::string>() : fallback;
}

// A missing or non-numeric value gives -1, so callers that compare with 0 react only to a number
// actually given, not to an absent key.
int number(const json& entry, const char* key) {
    auto it = entry.find(key);
    return it != entry.end() && it->is_number() ? static_cast<int>(it->get<double>()) : -1;
}

// Stand-ins for the screens behind the menu that are not built yet: each says what it is and goes
// back to the menu on a tap or the back key, so no child is left on an empty screen.
class StandInScreen : public platform::Scene {
  public:
    // The flag decides two things that must agree: whether the cover is translucent or opaque, and
    // whether leave() hides an overlay or changes to the menu scene.
    explicit StandInScreen(bool overlay = false) : overlay_(overlay) {}
    void create(const platform::SceneEvent&) override {
        auto& d = platform::display();
        const double cw = d.contentWidth(), ch = d.contentHeight();
        auto cover = platform::newRect(&view(), cw / 2, ch / 2, cw, ch);
        cover->setFillColor(0.15, 0.12, 0.22, overlay_ ? 0.85 : 1);
        // Returns true for every phase, so touches do not reach what lies beneath; only the
        // release leaves.
        cover->onTouch = [this](const TouchEvent& t) {
            if (t.phase == TouchEvent::Phase::Ended) leave();
            return true;
        };
        auto label = platform::newText(
            {&view(), name(), cw / 2, ch / 2, 0, paths::kDisplayFont, 18, platform::TextAlign::Center});
        label->setFillColor(1);
    }
    void show(const platform::SceneEvent& e) override {
        if (e.phase != platform::SceneEvent::Phase::Did) return;
        LOGGER.log("App", "Stand-in screen " + name(), e.json());
        own(platform::input().addKeyListener([this](const platform::KeyEvent& k) {
            if (k.phase != platform::KeyEvent::Phase::Down || !isBackKeyName(k.keyName)) return false;
            leave();
            return true;
        }));
    }

  private:
    void leave() {
        auto& sm = platform::sceneManager();
        if (overlay_)
            sm.hideOverlay();
        else
            sm.gotoScene(MenuScene::kSceneName);
    }
    bool overlay_;
};
// registerScene() is given just a type and no constructor arguments, so the overlay form needs a
// class of its own.
class StandInOverlay : public StandInScreen {
  public:
    StandInOverlay() : StandInScreen(true) {}
};

} // namespace

// True when an entry must not be promoted: it is the running app itself, or its value for this
// market is 0. On the Google market "google": 0 is skipped, while "google": 1 is kept unless the
// package is this app's own.
bool MenuScene::skipApp(const json& entry, const std::string& market) {
    const std::string package = entry.value("package", "");
    const bool own = package == packageName;
    // Entries without a "google" key are judged by their package alone; their other market values
    // are not read.
    if (!entry.contains("google"))
        return own && (market == markets::kGoogle || market == markets::kAmazon || market == markets::kApple);
    if (market == markets::kGoogle) return own || number(entry, "google") == 0;
    if (market == markets::kAmazon) return own || number(entry, "amazon") == 0;
    // The Apple link is built from appleid, so a 0 there rules the entry out as well.
    if (market == markets::kApple) return own || number(entry, "apple") == 0 || number(entry, "appleid") == 0;
    // On any other market nothing is skipped, not even the app's own entry.
    return false;
}

// An override wins on every market. Otherwise the link is a configurable prefix followed by the
// app's id or package, and markets other than Apple and Amazon take the Google form.
std::string MenuScene::linkFor(const json& entry, const std::string& market) {
    std::string override = entry.value("override", "");
    if (!override.empty()) return override;
    const std::string package = entry.value("package", "");
    const std::string google = textValue("moregames.googleprefix", "market://details?id=");
    if (market == markets::kApple) {
        json id = entry.value("appleid", json());
        // The id may be a number or text: 123456 and "123456" give the same link. The cast to an
        // integer keeps decimals out of it.
        std::string appleId = id.is_number()   ? std::to_string(static_cast<long long>(id.get<double>()))
                              : id.is_string() ? id.get<std::string>()
                                               : "";
        return textValue("moregames.appleprefix", kAppleAppPage) + appleId +
               textValue("moregames.applesuffix", "?mt=8&ct=xp&at=q8w2rtx");
    }
    if (market == markets::kAmazon) return textValue("moregames.amazonprefix", kAmazonAppPage) + package;
    return google + package;
}

void MenuScene::create(const platform::SceneEvent&) {
    auto& audio = platform::audio();
    if (musicSetting) audio.setVolume(channelNumber(Channel::Music), 0.3f);
    blocked_ = audio.loadSound(paths::kNavigationBlockedSound);
    navigation_ = audio.loadSound(paths::kNavigationSound);
    auto& d = platform::display();
    const double cw = d.contentWidth(), ch = d.contentHeight();
    const auto insets = d.safeAreaInsets();

    // Scaled to cover, never stretched: the picture keeps its shapes on every screen.
    auto background = platform::newImage(&view(), bgImages.menu);
    // The larger ratio wins: a 400 by 300 picture on a 480 by 320 screen takes max(1.2, 1.07) =
    // 1.2 and becomes 480 by 360, so 20 are lost at the top and at the bottom. The size test
    // prevents a division by zero.
    if (background->width() > 0 && background->height() > 0)
        background->xScale = background->yScale =
            std::max(cw / background->width(), ch / background->height());
    background->x = cw / 2;
    background->y = ch / 2;
    auto overlay = platform::newImageRect(&view(), bgImages.overlay, cw, ch);
    overlay->x = cw / 2;
    overlay->y = ch / 2;

    buttons_ = platform::newGroup(&view());
    // Starts transparent; show() fades the whole group in.
    buttons_->alpha = 0;
    social_ = platform::newImageRect(buttons_.get(), std::string(paths::kButtons) + "facebook.png", 60, 60);
    social_->name = "socialButton";
    social_->x = 30;
    social_->y = ch - 30;
    social_->onTouch = [this](const TouchEvent& t) {
        if (t.phase != TouchEvent::Phase::Ended) return true;
        openParentLock([] { openOutside(kSocialPage); });
        return true;
    };

    const bool iPad = device().model == "iPad";
    // Only an unset flag is worked out, so a true value stays. A known Android height decides
    // first (5 inches sets it, 3.5 does not); without one only an iPad sets it.
    if (!reduceSize) {
        if (device().androidDisplayHeightInches > 0)
            reduceSize = device().androidDisplayHeightInches > 4;
        else
            reduceSize = iPad;
    }
    // An iPad may have set reduceSize above and still keeps the full size: the cogwheel's side is
    // 27 there and 13.5 on other reduced devices.
    const double buttonSize = reduceSize && !iPad ? 45 : 90;
    if (showSettingsButton) {
        const double side = 0.3 * buttonSize;
        cogwheel_ =
            platform::newImageRect(buttons_.get(), std::string(paths::kButtons) + "cogwheel.png", side, side);
        cogwheel_->name = "cogwheel";
        cogwheel_->x = cw - (insets.right / 6 + side / 5) - side / 2;
        cogwheel_->y = 3 + side / 2;
        cogwheel_->onTouch = [](const TouchEvent& t) {
            if (t.phase != TouchEvent::Phase::Ended) return true;
            openParentLock([] {
                platform::SceneOptions o;
                o.effect = platform::SceneEffect::Fade;
                o.time = 100;
                platform::sceneManager().gotoScene(scenes::kSettingScene, o);
            });
            return true;
        };
    }

    // Does nothing during the first 5000 ms after the app's start, then calls toggleAd(1) on each
    // frame until hide() or destroy() removes the listener.
    frameCheck_ = platform::app().addFrameListener([](const platform::FrameEvent&) {
        if (platform::device().timeSinceStartMs() > 5000) DlcView::toggleAd(1);
    });

    logCorner_ = platform::newRect(&view(), 10, 10, 20, 20);
    logCorner_->name = "logLevelCorner";
    logCorner_->isVisible = false;
    logCorner_->isHitTestable = true;
    logCorner_->onTouch = [](const TouchEvent& t) {
        if (t.phase != TouchEvent::Phase::Ended) return true;
        int& level = logLevelCounter();
        if (level < 0) level = static_cast<int>(LOG_LEVEL);
        // The counter runs from 1 to 5 and the level is one less, so 1 to 5 stand for levels 0 to
        // 4, and the step after 5 returns to level 0.
        if (++level > 5) level = 1;
        LOGGER.log("", "SET LOG LEVEL: " + std::to_string(level));
        LOG_LEVEL = static_cast<LogLevel>(level - 1);
        LOGGER.setLogLevel(LOG_LEVEL);
        return true;
    };
    devCorner_ = platform::newRect(&view(), 15, ch - 15, 30, 30);
    devCorner_->name = "developerCorner";
    devCorner_->isVisible = false;
    devCorner_->isHitTestable = true;
    devCorner_->onTouch = [this](const TouchEvent& t) {
        if (t.phase != TouchEvent::Phase::Ended) return true;
        // The count is not reset within the scene, so the fifth, tenth and fifteenth releases each
        // open the gate.
        if (++devReleases_ % 5 != 0) return true;
        // The developer window only after the parental gate.
        openParentLock([] {
            platform::SceneOptions o;
            o.effect = platform::SceneEffect::Fade;
            o.time = 400;
            o.isModal = true;
            platform::sceneManager().showOverlay(scenes::kDeveloperCodeWindow, o);
        });
        return true;
    };

    grid_ = DlcView::create({});
    view().insert(1, grid_); // above the background, below the overlay and the buttons
    // Stays hidden until the callback in show() reveals it.
    social_->isVisible = false;

    if (Market != markets::kApple) adPrompt = AdPopup::create(&view());

    std::optional<json> chosen;
    json rotation = PromoInfo::getValue("mainmenu.apps");
    const int entries = rotation.is_array() ? static_cast<int>(rotation.size()) : 0;
    // The number of entries bounds the search, so it ends even if every app is skipped. With three
    // entries the first two skips advance the rotation and the third stops the loop, so each has
    // been looked at once.
    for (int skips = 0;; ++skips) {
        auto id = PromoInfo::getCurrentPromoGameId();
        if (!id) break;
        auto entry = PromoInfo::getAppInfo(*id);
        if (!entry) {
            LOGGER.debug("Promo", "No app info for id '" + id->dump() + "' (for mainmenu)");
            break;
        }
        // The cheap test on the entry comes first; the device is asked about an installed package
        // only if that test lets the entry through.
        bool skip = skipApp(*entry, Market);
        if (!skip && (Market == markets::kGoogle || Market == markets::kAmazon) && !isSimulator())
            skip = platform::device().isAppInstalled(entry->value("package", ""));
        if (!skip) {
            chosen = *entry;
            break;
        }
        if (skips + 1 >= entries) break;
        // Once an entry has been passed over this way, a tap on the icon opens the more-games
        // screen and no longer a store page.
        showMoreGamesScene = true;
        PromoInfo::selectNextPromoGame();
    }
    // promo_ stays null on this path, which is why slidePromo() and hide() test it.
    if (!chosen) {
        LOGGER.debug("Promo", "Some problem with the promo images");
        return;
    }
    buildPromo(*chosen);
}

// The parts are laid out around the label, whose bottom-right corner is the group's origin, so
// they extend mostly to negative coordinates. They are shifted together once the total bounds are
// known.
void MenuScene::buildPromo(const json& entry) {
    auto& d = platform::display();
    const double cw = d.contentWidth(), ch = d.contentHeight();
    const auto insets = d.safeAreaInsets();
    promo_ = platform::newGroup(&view());
    promo_->name = "promoGroup";
    promo_->xScale = promo_->yScale = 0.65;

    const std::string heading = textValue("mainmenu.heading", Translation::getString(40));
    auto label = platform::newText({promo_.get(), heading, 0, 0, 0, paths::kDisplayFont,
                                    reduceSize ? 12.0 : 18.0, platform::TextAlign::Center});
    label->setFillColor(0);
    label->anchorX = 1;
    label->anchorY = 1;
    // With both anchors at 1, a label of 100 by 20 has its centre at (-50, -10).
    const double labelCentreY = -label->height() / 2;
    const double labelCentreX = -label->width() / 2;
    const double padW = reduceSize ? 12 : 10, padH = reduceSize ? 50 : 70, lift = reduceSize ? 20 : 30;
    // For that label at normal size the panel is 110 by 90 with its centre at (-50, -40). It
    // therefore reaches 5 past the origin to the right and below, which the shift further down
    // takes back.
    auto panel = platform::newRoundedRect(promo_.get(), labelCentreX, labelCentreY - lift,
                                          label->width() + padW, label->height() + padH, 5);
    auto& rnd = platform::random();
    panel->setFillColor(0.3 + rnd.real(), 0.3 + rnd.real(), 0.3 + rnd.real(), 0.7);
    panel->setStrokeColor(0);
    panel->strokeWidth = 3;
    // The panel was added after the label and would otherwise cover it.
    promo_->toFront(label.get());

    std::string icon = entry.value("icon", "");
    std::string file;
    platform::BaseDir base = platform::BaseDir::Resource;
    // A copy in the caches wins over a packaged one. The default icon serves when neither exists
    // or the entry names none, and only the first two cases are noted in ImageCache.
    if (!icon.empty() && PromoUtils::fileExists(icon, platform::BaseDir::Caches)) {
        ImageCache::setImagePath(icon, "caches");
        file = icon;
        base = platform::BaseDir::Caches;
    } else if (!icon.empty() && PromoUtils::androidImageFileExists(imageDir + icon)) {
        ImageCache::setImagePath(icon, "resource");
        file = imageDir + icon;
    } else {
        file = imageDir + "defaulticon.png";
    }
    const double side = reduceSize ? promoSize * 0.75 : promoSize;
    promoIcon_ = platform::newImageRect(promo_.get(), file, side, side, base);
    promoIcon_->name = "promoIcon";
    promoIcon_->x = -side / 2;
    promoIcon_->y = labelCentreY - 12 - side / 2;
    promoIcon_->onTouch = [this](const TouchEvent& t) {
        if (t.phase == TouchEvent::Phase::Began) {
            promoIcon_->xScale = promoIcon_->yScale = 0.9;
            platform::input().setFocus(promoIcon_.get(), t.id);
            return true;
        }
        // A cancelled touch restores the scale and gives back the focus just as a release does,
        // but does not count as a tap.
        if (t.phase == TouchEvent::Phase::Ended || t.phase == TouchEvent::Phase::Cancelled) {
            promoIcon_->xScale = promoIcon_->yScale = 1;
            platform::input().setFocus(nullptr, t.id);
            if (t.phase == TouchEvent::Phase::Ended) releaseIcon();
        }
        return true;
    };
    promoLink_ = linkFor(entry, Market);

    // The group's own bottom-right corner, panel included, is its origin, so nothing of it is cut off
    // at the screen's edge.
    promo_->xScale = promo_->yScale = 1;
    // Measured at scale 1, because the children's positions are in the group's own units: an xMax
    // of 5 then moves each child by exactly 5. At 0.65 the shift would come out too small.
    const auto b = promo_->contentBounds();
    for (const auto& child : promo_->children()) {
        child->x -= b.xMax;
        child->y -= b.yMax;
    }
    promo_->xScale = promo_->yScale = 0.65;
    promo_->x = cw - insets.right / 6;
    // The origin is now the group's bottom edge, so this lies below the screen, and a Y equal to
    // the content height is the resting place slidePromo() aims for.
    promo_->y = ch + 1.5 * promo_->height();
}

// The more-games screen is part of the app and opens without the gate; a store link has to pass
// it.
void MenuScene::releaseIcon() {
    if (showMoreGamesScene) {
        play(navigation_);
        platform::SceneOptions o;
        o.effect = platform::SceneEffect::FromBottom;
        o.time = fadeTime;
        o.keepHidden = true;
        platform::sceneManager().gotoScene(scenes::kMoreGamesScene, o);
        return;
    }
    if (promoLink_.empty()) return;
    // A store page always waits behind the parental gate, whatever the configuration says.
    const std::string link = promoLink_;
    // Holds a copy of the link and not this, since the gate may answer after the scene has gone.
    openParentLock([link] { openOutside(link); });
}

// show() starts this with a delay and may start it again at once when the prompt is answered.
// Cancelling the earlier slide keeps two transitions from moving Y together.
void MenuScene::slidePromo(double delay) {
    if (!promo_) return;
    platform::transitions().cancel(promoSlide_);
    platform::TransitionParams p;
    p.values = {{platform::Property::Y, platform::display().contentHeight()}};
    p.time = 1500;
    p.delay = delay;
    p.easing = platform::easing::outBack;
    promoSlide_ = platform::transitions().to(promo_, p);
}

void MenuScene::show(const platform::SceneEvent& e) {
    if (e.phase != platform::SceneEvent::Phase::Did) return;
    slidePromo(500);
    // The social-page button comes only once the consent prompt has been answered.
    AdPopup::offer(view(), [this] {
        social_->isVisible = true;
        social_->alpha = 0;
        platform::TransitionParams p;
        p.values = {{platform::Property::Alpha, 1}};
        p.time = 1000;
        socialFade_ = platform::transitions().to(social_, p);
        slidePromo(0);
    });
    platform::TransitionParams fade;
    fade.values = {{platform::Property::Alpha, 1}};
    fade.time = 1500;
    fade.delay = 750;
    platform::transitions().to(buttons_, fade);
    platform::sceneManager().removeHidden();
    // A press left over from an earlier showing would make the first press here count as the
    // second.
    backPresses_ = 0;
    keys_ = platform::input().addKeyListener([this](const platform::KeyEvent& k) {
        if (k.phase != platform::KeyEvent::Phase::Down || !isBackKeyName(k.keyName)) return false;
        // A second press leaves the key to the system, which closes the app.
        if (++backPresses_ > 1) return false;
        const int hint = platform::display().contentWidth() <= 320 ? 27 : 23;
        if (auto t = toastMessagingService::createMessage(Translation::getString(hint))) t->showDialogue();
        // Two presses further apart than this window each count as a first press and only show the
        // hint.
        own(platform::timers().performWithDelay(kBackPressWindowMs,
                                                [this](const platform::TimerEvent&) { backPresses_ = 0; }));
        return true;
    });
    LOGGER.debug("App", "Main menu shown");
}

void MenuScene::hide(const platform::SceneEvent& e) {
    if (e.phase != platform::SceneEvent::Phase::Will) return;
    keys_.remove();
    frameCheck_.remove();
    // The slide must be cancelled before y is set, or the running transition would overwrite the
    // new position.
    platform::transitions().cancel(promoSlide_);
    if (promo_) promo_->y = platform::display().contentHeight() + promo_->height();
    PromoData::save();
    platform::transitions().cancel(socialFade_);
}

// Removes the listeners again in case hide() did not run its course; the key listener holds this
// and must not outlive the scene.
void MenuScene::destroy(const platform::SceneEvent&) {
    keys_.remove();
    frameCheck_.remove();
    grid_.reset();
}

void registerMenuScenes() {
    auto& sm = platform::sceneManager();
    sm.registerScene<MenuScene>(MenuScene::kSceneName);
    if (!sm.hasScene(scenes::kSettingScene)) sm.registerScene<StandInScreen>(scenes::kSettingScene);
    if (!sm.hasScene(scenes::kMoreGamesScene)) sm.registerScene<StandInScreen>(scenes::kMoreGamesScene);
    if (!sm.hasScene(scenes::kDeveloperCodeWindow))
        sm.registerScene<StandInOverlay>(scenes::kDeveloperCodeWindow);
}

} // namespace game
