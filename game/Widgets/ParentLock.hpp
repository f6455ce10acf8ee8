#pragma once
#include "Scenes/SceneNames.hpp"
#include "Widgets/ParentGate.hpp"
#include "platform/core/Listeners.hpp"
#include "platform/display/Text.hpp"
#include "platform/scene/Scene.hpp"

#include <memory>
#include <vector>

namespace game {

/// The parental gate as a modal overlay ("Widgets.ParentLock"): the sum of two small numbers on a pad of
/// nine digit keys, one answer within seven seconds. After a right answer `parentLockCallback` runs once
/// the gate has closed.
class ParentLock : public platform::Scene {
  public:
    static constexpr const char* kSceneName = scenes::kParentLock;

    void create(const platform::SceneEvent& e) override;
    void show(const platform::SceneEvent& e) override;
    void hide(const platform::SceneEvent& e) override;

    /// The rules behind the drawing (tests read the question from here).
    const ParentGate& gate() const { return gate_; }
    /// The key objects, digits 1 to 9 in order, and the close image (tests touch them).
    const std::vector<std::shared_ptr<platform::DisplayObject>>& keys() const { return keys_; }
    const std::shared_ptr<platform::DisplayObject>& closeButton() const { return close_; }
    /// The heading and the question (tests check where they stand).
    const std::shared_ptr<platform::TextObject>& heading() const { return heading_; }
    const std::shared_ptr<platform::TextObject>& question() const { return question_; }

  private:
    void answer(int digit);
    ParentGate gate_;
    std::vector<std::shared_ptr<platform::DisplayObject>> keys_;
    std::shared_ptr<platform::DisplayObject> close_;
    std::shared_ptr<platform::TextObject> heading_, question_;
    platform::TimerHandle timeout_;
    platform::ListenerHandle backKey_;
};

/// Stores the action, plays the blocked-navigation sound and opens the gate over the current screen.
void openParentLock(std::function<void()> action);

} // namespace game
