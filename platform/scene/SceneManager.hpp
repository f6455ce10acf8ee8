#pragma once
#include "platform/scene/Scene.hpp"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace platform {

class Input;
class Transitions;

/// Makes a fresh scene of one kind.
using SceneFactory = std::function<std::unique_ptr<Scene>()>;

/// Named scenes and one overlay above them. Entering a scene hides the current one and, unless asked
/// not to, removes the hidden ones, so every visit builds its screen anew. During an effect input is
/// blocked; a request made meanwhile waits until the effect ends.
class SceneManager {
  public:
    /// A manager that puts views into `root` and animates with the process transitions and input.
    SceneManager();
    ~SceneManager();
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    /// The group the views go into (the stage in the app; any group in tests).
    void setRoot(Group* root);
    /// The transitions and input the manager uses (tests may give their own).
    void setServices(Transitions& transitions, Input& input);

    /// Registers a kind of scene under its name ("Scenes.MenuScene").
    void registerScene(const std::string& name, SceneFactory factory);
    /// Registers a scene type with a default constructor.
    template <class S> void registerScene(const std::string& name) {
        registerScene(name, [] { return std::make_unique<S>(); });
    }
    /// True when a factory is registered under the name.
    bool hasScene(const std::string& name) const;

    /// Goes to the named scene; false (with a log line) for an unknown name.
    bool gotoScene(const std::string& name, SceneOptions options = {});
    /// Shows the named scene over the current one (at most one overlay; a shown one is hidden first).
    bool showOverlay(const std::string& name, SceneOptions options = {});
    /// Hides the overlay with an effect ("" none, "fade", "slide..."); false when none is shown.
    bool hideOverlay(const std::string& effect = {}, double timeMs = 0);
    /// Destroys every hidden scene (neither current nor overlay).
    void removeHidden();
    /// Destroys one scene unless it is current or the overlay; true when it was removed.
    bool removeScene(const std::string& name);

    /// "current", "previous" or "overlay": that scene's name, or "" when there is none.
    std::string getSceneName(const std::string& which) const;
    /// The live scene of that name (current, overlay or hidden), or null.
    Scene* getScene(const std::string& name) const;
    /// True while an effect runs.
    bool inTransition() const { return busy_; }

    /// Destroys every scene and forgets registrations (tests, shutdown).
    void reset();

  private:
    struct Live;
    struct Request;
    void run(Request request);
    void next();
    Live* live(const std::string& name) const;
    Live& ensureCreated(const std::string& name, const SceneOptions& options);
    void destroy(const std::string& name);
    void finishGoto(const std::string& from, const std::string& to, bool keepHidden);
    void doGoto(const std::string& name, SceneOptions options);
    void doShowOverlay(const std::string& name, SceneOptions options);
    void doHideOverlay(const std::string& effect, double timeMs, std::function<void()> then);
    void animate(Group& view, const std::string& effect, double timeMs, bool entering,
                 std::function<void()> done);
    void setBusy(bool busy);
    void updateModal();

    Group* root_ = nullptr;
    Transitions* transitions_;
    Input* input_;
    std::map<std::string, SceneFactory> factories_;
    std::map<std::string, std::unique_ptr<Live>> live_;
    std::string current_, previous_, overlay_;
    bool overlayModal_ = false;
    bool busy_ = false;
    std::deque<std::function<void()>> pending_;
};

/// The process scene manager.
SceneManager& sceneManager();

} // namespace platform
