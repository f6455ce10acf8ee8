#pragma once
#include "platform/core/Device.hpp"

namespace game {

/// The device profile of this run, as the game reads it. Start-up fills it from the options; tests set
/// their own.
platform::DeviceProfile& device();
/// True when running as the platform's simulator.
bool isSimulator();

} // namespace game
