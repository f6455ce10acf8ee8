#pragma once
#include "Classes/Race/CarContacts.hpp"
#include "platform/anim/Timer.hpp"
#include "platform/core/Clock.hpp"

#include <map>

namespace game::race {

/// The car's timers on the platform's timers, so that the race pauses and cancels them by tag.
class PlatformTimers : public RaceTimers {
  public:
    PlatformTimers(platform::Timers& timers, const platform::Clock& clock) : timers_(timers), clock_(clock) {}
    ~PlatformTimers() override;
    int start(double ms, std::function<void()> fn, const std::string& tag) override;
    void cancel(int id) override;
    double now() const override { return clock_.nowMs(); }

  private:
    platform::Timers& timers_;
    const platform::Clock& clock_;
    std::map<int, platform::TimerHandle> handles_;
    int next_ = 1;
};

} // namespace game::race
