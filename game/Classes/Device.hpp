#pragma once
#include "platform/core/Device.hpp"

namespace game {

/// The profile of the platform's device, as the game reads it; tests set their own.
platform::DeviceProfile& device();
/// True when running as the platform's simulator.
bool isSimulator();

} // namespace game
