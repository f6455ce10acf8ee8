#pragma once
#include <string>

namespace platform {

/// A new random (version 4) UUID in its 36-character lower-case text form.
std::string makeUuid();

/// Whether a text has the 8-4-4-4-12 lower-case hex form of a UUID.
bool isUuidText(const std::string& text);

} // namespace platform
