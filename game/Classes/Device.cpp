/*
 * Answers the game's device questions from the platform's current profile, caching nothing.
 */
#include "Classes/Device.hpp"

namespace game {

platform::DeviceProfile& device() {
    return platform::device().profile();
}

bool isSimulator() {
    return device().environment == "simulator";
}

} // namespace game
