// Every test program runs headless, however it is started (ctest, the binary by hand, a debugger):
// SDL gets the dummy video and audio drivers and the software renderer unless the caller chose others.
#include <cstdlib>

namespace {
struct HeadlessEnvironment {
    HeadlessEnvironment() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_RENDER_DRIVER", "software", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
} headlessEnvironment;
} // namespace
