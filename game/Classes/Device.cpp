#include "Classes/Device.hpp"

namespace game {

// The game's own copy until the platform's device service is linked in; then this returns its profile.
platform::DeviceProfile& device() {
    static platform::DeviceProfile profile;
    return profile;
}

bool isSimulator() {
    return device().environment == "simulator";
}

} // namespace game
