/*
 * Gathers whatever a scene starts into one list of release callbacks, which are run in the order
 * they were added and then dropped.
 */
#include "platform/scene/Scene.hpp"

#include "platform/core/Errors.hpp"

#include <nlohmann/json.hpp>

namespace platform {

SceneParams::SceneParams() : json_(std::make_shared<const nlohmann::json>(nlohmann::json::object())) {}

Scene::Scene() : view_(std::make_shared<Group>()) {}

Scene::~Scene() = default;

void Scene::own(TimerHandle timer) {
    owned_.push_back([timer] { timer.cancel(); });
}

void Scene::own(TransitionHandle transition) {
    owned_.push_back([transition] { transition.cancel(); });
}

void Scene::own(ListenerHandle listener) {
    owned_.push_back([listener]() mutable { listener.remove(); });
}

void Scene::own(std::function<void()> release) {
    // An empty function is dropped here, as there would be nothing to call in releaseOwned.
    if (release) owned_.push_back(std::move(release));
}

void Scene::releaseOwned() {
    // A release may own something new (a closing animation); that waits for the next hide.
    auto owned = std::move(owned_);
    // A moved-from vector has unspecified contents, so it is cleared before a release can add to
    // it.
    owned_.clear();
    for (auto& release : owned)
        runGuarded("scene release", release);
}

} // namespace platform
