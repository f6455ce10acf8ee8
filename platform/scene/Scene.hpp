#pragma once
#include "platform/anim/Timer.hpp"
#include "platform/anim/Transition.hpp"
#include "platform/core/Listeners.hpp"
#include "platform/display/DisplayObject.hpp"

#include <nlohmann/json_fwd.hpp>

#include <any>
#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace platform {

class Scene;

/// Scene params: open-shaped JSON, shared so that a scene keeps what it was entered with. Converts
/// from an `nlohmann::json` where the caller has the full header.
class SceneParams {
  public:
    /// An empty object.
    SceneParams();
    /// Wraps a JSON value.
    template <class J>
    requires std::same_as<std::remove_cvref_t<J>, nlohmann::json> SceneParams(J&& j)
        : json_(std::make_shared<const std::remove_cvref_t<J>>(std::forward<J>(j))) {}
    /// The JSON value.
    const nlohmann::json& json() const { return *json_; }

  private:
    std::shared_ptr<const nlohmann::json> json_;
};

/// How a scene is entered or an overlay shown.
/// How a scene change looks: none, a fade, a cross-fade, a slide (both screens move) or a "from" (the
/// new one comes in over the old).
enum class SceneEffect {
    None,
    Fade,
    CrossFade,
    SlideUp,
    SlideDown,
    SlideLeft,
    SlideRight,
    FromBottom,
    FromTop,
    FromLeft,
    FromRight
};

struct SceneOptions {
    SceneEffect effect = SceneEffect::None;
    double time = 0;         ///< milliseconds the effect takes
    SceneParams params{};    ///< handed to every phase of the scene
    std::any extra{};        ///< what JSON cannot carry (callbacks); read with std::any_cast
    bool isModal = false;    ///< overlays: nothing below the overlay gets touches
    bool keepHidden = false; ///< gotoScene: keep hidden scenes instead of removing them
};

/// What a scene phase receives.
struct SceneEvent {
    enum class Phase { Will, Did };
    Phase phase = Phase::Did;            ///< show and hide come in two phases; create and destroy in one
    const SceneParams* params = nullptr; ///< the params the scene was entered with
    const std::any* extra = nullptr;     ///< the options' extra value
    Scene* parent = nullptr;             ///< for an overlay: the scene below it
    /// The params' JSON.
    const nlohmann::json& json() const { return params->json(); }
};

/// A screen: built by its factory, given a view in the stage, and told of its phases. A scene owns
/// what it starts: timers, transitions and listeners registered with `own` end when it hides.
class Scene {
  public:
    /// Scenes are destroyed by the manager after their destroy phase.
    virtual ~Scene();

    /// Builds the view; runs once per life of the scene, before its first show.
    virtual void create(const SceneEvent&) {}
    /// Will: the view is in place but not yet on screen; Did: the entering effect has ended.
    virtual void show(const SceneEvent&) {}
    /// Will: about to leave; Did: off screen.
    virtual void hide(const SceneEvent&) {}
    /// Last call before the view is removed.
    virtual void destroy(const SceneEvent&) {}

    /// The scene's group in the stage.
    Group& view() { return *view_; }
    /// The view as a shared pointer, for transitions and weak references.
    std::shared_ptr<Group> viewPtr() const { return view_; }
    /// The name it was registered under.
    const std::string& name() const { return name_; }
    /// The params of its latest entry.
    const SceneParams& params() const { return params_; }

    /// Cancels the timer when the scene hides.
    void own(TimerHandle timer);
    /// Cancels the transition when the scene hides.
    void own(TransitionHandle transition);
    /// Removes the listener when the scene hides.
    void own(ListenerHandle listener);
    /// Runs `release` when the scene hides (anything else the scene started).
    void own(std::function<void()> release);
    /// Ends everything owned now (the scene manager calls it on hide).
    void releaseOwned();

  protected:
    Scene();

  private:
    friend class SceneManager;
    std::string name_;
    std::shared_ptr<Group> view_;
    SceneParams params_;
    std::vector<std::function<void()>> owned_;
};

} // namespace platform
