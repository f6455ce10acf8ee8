#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

/// What an extraction did: on failure `error` says why and nothing of the archive is left behind.
struct ZipResult {
    bool ok = false;
    std::string error;
    std::vector<std::string> files; ///< relative paths of the files written, in archive order
};

/// Unpacks a zip archive into `targetDir` (created when missing). The whole archive is checked first:
/// an entry with an absolute path, a drive letter or a ".." step refuses the archive before anything
/// is written. A damaged archive or entry fails, and the files written so far are removed again.
ZipResult extractZip(const std::filesystem::path& zipPath, const std::filesystem::path& targetDir);

/// Whether an archive entry name stays inside the folder it is unpacked into.
bool isSafeZipEntryName(const std::string& name);

} // namespace platform
