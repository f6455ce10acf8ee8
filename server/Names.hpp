#pragma once
#include <string>

namespace server {

/// A friendly player name for children: a cheerful word, an animal and a number ("SunnyOtter27"); only
/// letters and digits, so it never holds the "-" the identity reply joins its pieces with.
std::string newPlayerName();
/// True for a name `newPlayerName` could give.
bool isPlayerName(const std::string& name);

} // namespace server
