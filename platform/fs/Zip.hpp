#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace platform {

/// What an extraction did: on failure `error` says why and nothing of the archive is left behind.
struct ZipResult {
    bool ok = false;
    std::string error;
    std::vector<std::string> files; ///< relative paths of the files written, in archive order
};

/// How much an archive may unpack to. Every bound is checked from the archive's directory before a byte
/// is written; while writing, no entry may give more (or fewer) bytes than its header claims.
struct ZipLimits {
    std::uint64_t maxTotalBytes = 512ull << 20; ///< all entries together, unpacked
    std::uint64_t maxEntryBytes = 128ull << 20; ///< one entry, unpacked
    std::size_t maxEntries = 10000;             ///< entries, folders included
    /// Unpacked over packed size of one entry; only entries above `ratioFloorBytes` are held to it, since
    /// a small file that packs well (a level of mostly empty tiles) can do no harm.
    double maxRatio = 100;
    std::uint64_t ratioFloorBytes = 1ull << 20;
};

/// Unpacks a zip archive into `targetDir` (created when missing). The whole archive is checked first:
/// an entry with an absolute path, a drive letter or a ".." step, or an archive beyond `limits`, is
/// refused before anything is written. A damaged archive or entry fails, and the files and folders
/// written so far are removed again. Blocks until done; logs a failure under "Files".
ZipResult extractZip(const std::filesystem::path& zipPath, const std::filesystem::path& targetDir,
                     const ZipLimits& limits = {});

/// The same extraction on a worker thread, so that frames keep running: returns at once, and `done` runs
/// later on the event thread (from the event queue the app loop drains each frame) with the result,
/// exactly once. Nothing else touches the target folder meanwhile; the caller keeps the archive in place
/// until `done` has run.
void extractZipAsync(const std::filesystem::path& zipPath, const std::filesystem::path& targetDir,
                     std::function<void(const ZipResult&)> done, const ZipLimits& limits = {});

/// Extractions started with `extractZipAsync` whose worker has not finished yet.
std::size_t runningExtractions();
/// Waits until every worker has finished (their results are still delivered by the event queue).
void waitForExtractions();

/// Whether an archive entry name stays inside the folder it is unpacked into.
bool isSafeZipEntryName(const std::string& name);

} // namespace platform
