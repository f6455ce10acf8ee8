#pragma once
#include <string>
#include <vector>

namespace game {

/// Sets the globals shared by every game of the maker's framework and seeds the random generator.
void loadCoreConfig();

/// The developer test-device list (a setting): device ids that get the developer behaviour.
const std::vector<std::string>& debugDeviceList();
/// The no-error-report list (a setting).
const std::vector<std::string>& noErrorReportingList();

/// True when the platform's device id is on the developer test-device list.
bool isDebugDevice();
/// True in the simulator, or when the device id is on the no-error-report list.
bool noErrorReporting();

} // namespace game
