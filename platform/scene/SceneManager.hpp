#pragma once
#include "platform/scene/Scene.hpp"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Clock;
class Input;

/// Makes a fresh scene of one kind.
using SceneFactory = std::function<std::unique_ptr<Scene>()>;

/// Named scenes and one overlay above them, in a layer of their own at the bottom of the root (so
/// anything else put on the stage stays over the screens). Entering a scene hides the current one
/// and, unless asked not to, removes the hidden ones, so every visit builds its screen anew. While an
/// effect runs input is blocked, and requests made meanwhile (or from inside a scene's phase) wait
/// their turn and run in order.
class SceneManager {
  public:
    /// A manager on the process clock and input, with no root until `setRoot`.
    SceneManager();
    /// Drops every scene without calling its phases.
    ~SceneManager();
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    /// The group the scene layer goes into (the stage in the app; any group in tests).
    void setRoot(Group* root);
    /// The clock effects run on and the input they block (tests may give their own).
    void setServices(const Clock& clock, Input& input);
    /// The content size slide effects move views by.
    void setContentSize(double width, double height);

    /// Registers a kind of scene under its name ("Scenes.MenuScene").
    void registerScene(const std::string& name, SceneFactory factory);
    /// Registers a scene type with a default constructor.
    template <class S> void registerScene(const std::string& name) {
        registerScene(name, [] { return std::make_unique<S>(); });
    }
    /// True when a factory is registered under the name.
    bool hasScene(const std::string& name) const;

    /// Goes to the named scene (the current one is allowed: it is hidden and built anew); false (with
    /// a log line) for an unknown name.
    bool gotoScene(const std::string& name, SceneOptions options = {});
    /// Shows the named scene over the current one (at most one overlay; a shown one is hidden first).
    bool showOverlay(const std::string& name, SceneOptions options = {});
    /// Hides and removes the overlay with an effect; false when none.
    bool hideOverlay(SceneEffect effect = SceneEffect::None, double timeMs = 0);
    /// Destroys every hidden scene (neither current nor overlay).
    void removeHidden();
    /// Destroys one hidden scene (not one a change under way is leaving); true when it was removed.
    bool removeScene(const std::string& name);

    /// "current", "previous" or "overlay": that scene's name, or "" when there is none.
    std::string getSceneName(const std::string& which) const;
    /// The live scene of that name (current, overlay or hidden), or null.
    Scene* getScene(const std::string& name) const;
    /// True while an effect runs.
    bool inTransition() const { return effect_ != nullptr; }

    /// Advances a running effect to the clock's time (the app loop calls it after the transitions).
    void update();
    /// Destroys every scene and forgets registrations and pending requests (tests, shutdown).
    void reset();

  private:
    struct Live;
    struct Effect;
    Live* live(const std::string& name) const;
    Live& create(const std::string& name, const SceneOptions& options);
    void destroy(const std::string& name);
    void phase(Live& l, int which, int phase, Scene* parent);
    void hideNow(const std::string& name, Scene* parent);
    void doGoto(const std::string& name, SceneOptions options);
    void doShowOverlay(const std::string& name, SceneOptions options);
    void doHideOverlay(SceneEffect effect, double timeMs);
    void startEffect(std::shared_ptr<Group> entering, std::shared_ptr<Group> leaving, SceneEffect effect,
                     double timeMs, std::function<void()> done);
    void request(std::function<void()> op);
    void runPending();
    void ensureLayer();

    Group* root_ = nullptr;
    std::shared_ptr<Group> layer_;
    const Clock* clock_;
    Input* input_;
    double contentWidth_ = 569, contentHeight_ = 320;
    std::map<std::string, SceneFactory> factories_;
    std::map<std::string, std::unique_ptr<Live>> live_;
    std::vector<std::unique_ptr<Live>> ended_; ///< destroyed scenes, deleted at the next update
    std::string current_, previous_, overlay_;
    std::string leaving_;  ///< the scene a scene change is taking off screen, until its effect ends
    std::string creating_; ///< the scene whose create phase is running
    std::unique_ptr<Effect> effect_;
    bool operating_ = false;
    std::deque<std::function<void()>> pending_;
};

/// The process scene manager.
SceneManager& sceneManager();

} // namespace platform
