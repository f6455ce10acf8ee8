#pragma once

namespace game {

/// Makes sure the player has a leaderboard identity (start-up step after the saved state is loaded).
/// A do-nothing stand-in until the identity request lands.
void ensureLeaderboardIdentity();
/// Installs the listener that reports unhandled errors. A do-nothing stand-in for now.
void installUnhandledErrorListener();

} // namespace game
