/*
 * Connects the ghost lookup to the disk and the log: each candidate is resolved to a path and read
 * on demand, and the lines findGhost collects are then logged.
 */
#include "Classes/Race/GhostStore.hpp"

#include "Classes/Globals.hpp"
#include "platform/fs/Files.hpp"

namespace game::race {

namespace fs = platform::fs;

bool ensureGhostFolder() {
    return fs::makeDirectories(fs::baseDir(fs::BaseDir::Documents) / "ghostData");
}

GhostLookup loadGhost(const std::string& appId, int levelId, const std::string& carAsset, int carCount) {
    auto read = [](const GhostCandidate& c) -> std::optional<std::string> {
        // The pack id and asset name come from files: a name that would leave its folder is no ghost.
        auto path = fs::pathFor(c.path, c.inResources ? fs::BaseDir::Resource : fs::BaseDir::Documents);
        if (!path) return std::nullopt;
        std::optional<std::string> text = fs::readFile(*path);
        // The lookup receives nothing for both a missing and an unreadable file, so the difference
        // has to be logged here.
        if (!text && fs::exists(*path))
            LOGGER.warning("Game", "Skipping ghost " + c.path + ": it cannot be read");
        return text;
    };
    GhostLookup found = findGhost(ghostCandidates(appId, levelId, carAsset), carCount, read);
    // These follow the reader's own warnings, which were logged while the search ran.
    for (const GhostLookup::Line& l : found.lines) {
        if (l.warning)
            LOGGER.warning("Game", l.text);
        else
            LOGGER.debug("Game", l.text);
    }
    return found;
}

} // namespace game::race
