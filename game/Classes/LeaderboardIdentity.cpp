#include "Classes/LeaderboardIdentity.hpp"

namespace game {

void ensureLeaderboardIdentity() {}
void installUnhandledErrorListener() {}

} // namespace game
