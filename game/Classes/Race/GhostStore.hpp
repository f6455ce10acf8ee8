#pragma once
#include "Classes/Race/GhostFile.hpp"

namespace game::race {

/// Makes the "ghostData" folder in the documents folder when it is missing.
bool ensureGhostFolder();
/// Looks up the ghost of a pack, level and car in the documents folder, then in the resources; every
/// skipped or loaded file is logged under "Game".
GhostLookup loadGhost(const std::string& appId, int levelId, const std::string& carAsset, int carCount);

} // namespace game::race
