#include "platform/core/Reset.hpp"

#include "platform/anim/Timer.hpp"
#include "platform/anim/Transition.hpp"
#include "platform/core/App.hpp"
#include "platform/core/Clock.hpp"
#include "platform/core/Device.hpp"
#include "platform/core/EventQueue.hpp"
#include "platform/input/Input.hpp"
#include "platform/particles/Particles.hpp"
#include "platform/scene/SceneManager.hpp"

namespace platform {

void resetServices() {
    app().reset();
    sceneManager().reset();
    timers().clear();
    transitions().clear();
    input().reset();
    eventQueue().clear();
    clock().reset();
    device() = Device(); // a test that played a simulator or a debug device leaves it behind otherwise
    particles::library().clear();
}

} // namespace platform
