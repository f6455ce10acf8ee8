#pragma once
#include "Scenes/SceneNames.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Listeners.hpp"
#include "platform/display/Image.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/display/Text.hpp"
#include "platform/scene/Scene.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace game {

/// The grown-ups' settings window ("Scenes.settingScene"), opened behind the parental gate: music and
/// sound switches, the rating link, the data-policy link and a hidden viewer of the device log. Leaving
/// returns to the opener with its params (`fromMenu` false) and saves the state.
class settingScene : public platform::Scene {
  public:
    static constexpr const char* kSceneName = scenes::kSettingScene;
    /// The tag of this window's own transitions; hiding cancels these and no others.
    static constexpr const char* kTransitionTag = "settingScene";
    static constexpr double kFadeMs = 100;

    /// A switch as `newSwitch` builds it: set by where the finger leaves the track.
    struct Switch {
        std::shared_ptr<platform::Group> group;
        std::shared_ptr<platform::TextObject> label;
        std::shared_ptr<platform::RoundedRectObject> track, emptyBar, bar, handle;
        double left = 0, right = 0;       ///< the handle's centre when off and when on
        double trackLeft = 0, centre = 0; ///< the track's left end and middle
        bool on = false;
        std::function<void(bool)> apply; ///< the switch's setting
    };

    void create(const platform::SceneEvent& e) override;
    void show(const platform::SceneEvent& e) override;
    void hide(const platform::SceneEvent& e) override;

    // What tests touch and look at.
    const Switch& musicSwitch() const { return *music_; }
    const Switch& soundSwitch() const { return *sound_; }
    const std::shared_ptr<platform::RoundedRectObject>& window() const { return window_; }
    const std::shared_ptr<platform::DisplayObject>& rateButton() const { return rate_; }
    const std::shared_ptr<platform::DisplayObject>& policyButton() const { return policy_; }
    const std::shared_ptr<platform::DisplayObject>& closeButton() const { return close_; }
    const std::shared_ptr<platform::DisplayObject>& logOpener() const { return logOpener_; }
    const std::shared_ptr<platform::TextObject>& title() const { return title_; }
    /// The log layers opened so far, oldest first.
    const std::vector<std::shared_ptr<platform::DisplayObject>>& logLayers() const { return logLayers_; }

  private:
    std::unique_ptr<Switch> newSwitch(double labelX, double right, double y, int stringId, bool on,
                                      std::function<void(bool)> apply);
    std::shared_ptr<platform::DisplayObject> newButton(double x, double y, int stringId,
                                                       std::function<void()> action);
    void moveHandle(Switch& s, double x);
    void openLog();
    void close();
    void playClick();

    std::unique_ptr<Switch> music_, sound_;
    std::shared_ptr<platform::RoundedRectObject> window_;
    std::shared_ptr<platform::DisplayObject> rate_, policy_, close_, logOpener_;
    std::shared_ptr<platform::TextObject> title_;
    std::vector<std::shared_ptr<platform::DisplayObject>> logLayers_;
    platform::Sound click_;
    platform::ListenerHandle keys_;
    bool closing_ = false;
};

/// The data-policy page of string 54; an address on the default web service follows `--server`.
std::string dataPolicyURL();

} // namespace game
