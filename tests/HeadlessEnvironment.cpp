// Every test program runs headless, however it is started (ctest, the binary by hand, a debugger):
// SDL gets the dummy video and audio drivers and the software renderer unless the caller chose others.
// When the last test has run, the services close in order as at the end of the game, so that a leak
// check at exit sees only what the tests themselves lost.
#include "platform/core/Shutdown.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {
struct HeadlessEnvironment {
    HeadlessEnvironment() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_RENDER_DRIVER", "software", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
} headlessEnvironment;

class CloseServicesAtEnd : public ::testing::Environment {
  public:
    void TearDown() override { platform::closeServices(); }
};
// The framework owns the environment.
[[maybe_unused]] auto* const closeServicesAtEnd = ::testing::AddGlobalTestEnvironment(new CloseServicesAtEnd);
} // namespace
