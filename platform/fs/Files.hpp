#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::fs {

/// The four folders a game sees. Resource is the packaged tree (read only); the other three live under
/// the data directory as "Documents", "Caches" and "tmp".
enum class BaseDir { Resource, Documents, Caches, Temporary };

using Path = std::filesystem::path;

/// Sets the data directory (the --data-dir option). Default: $XDG_DATA_HOME/brummo, else
/// ~/.local/share/brummo.
void setDataDir(const Path& dir);
/// The data directory in use.
Path dataDir();
/// Sets the packaged resource tree. Default: the build's resource tree (BRUMMO_RESOURCE_DIR).
void setResourceDir(const Path& dir);
/// The resource directory in use.
Path resourceDir();
/// The folder of a base; Documents, Caches and Temporary are created on first use.
Path baseDir(BaseDir base);

/// True when `relative` names something inside its base: not empty, not absolute, no ".." segment.
bool isSafeRelative(std::string_view relative);
/// The full path of a game-supplied relative name under a base; an unsafe name is refused with a
/// warning under "Files" and gives nothing.
std::optional<Path> pathFor(std::string_view relative, BaseDir base);

/// True when something exists at the path.
bool exists(const Path& path);
/// True when the path is a directory.
bool isDirectory(const Path& path);
/// Names of the entries of a directory, sorted; empty when it cannot be read.
std::vector<std::string> listDirectory(const Path& dir);
/// Creates a directory and its parents; true when it exists afterwards.
bool makeDirectories(const Path& dir);
/// Removes one file (not a directory); true when nothing is left at the path.
bool removeFile(const Path& path);
/// Removes a file or a whole directory tree; symbolic links are removed, never followed.
bool removeTree(const Path& path);
/// Removes a game-supplied name under a base; refuses unsafe names and the base itself.
bool removeTree(std::string_view relative, BaseDir base);
/// Moves a file to another name in the same file system, replacing what is there.
bool moveFile(const Path& from, const Path& to);

/// Why a file gave no content.
enum class ReadFailure {
    None,       ///< it was read
    Missing,    ///< nothing stands at the path
    NotRegular, ///< a folder, a pipe, a device: refused without waiting on it
    CannotOpen, ///< it exists but may not be opened (permissions)
    ReadFailed, ///< opened, but reading failed part-way
};
/// A file's content, or why there is none (`reason` is the system's words for the log).
struct FileContent {
    std::optional<std::string> content;
    ReadFailure failure = ReadFailure::None;
    std::string reason;
};
/// Reads a whole file. Only a regular file is read: anything else is refused with a warning under
/// "Files" and never opened in a way that could wait (a pipe with no writer would hold up the frame).
FileContent readFileChecked(const Path& path);
/// The whole content of a file, or nothing when it cannot be opened or read (`readFileChecked`).
std::optional<std::string> readFile(const Path& path);
/// Removes what an interrupted `writeFileAtomic` of this file left beside it; returns how many.
std::size_t removeLeftoverTemporaries(const Path& path);
/// Replaces a file's content durably: a temporary file in the same folder is written and synced, then
/// renamed over the target, and the folder is synced. On failure the target keeps its old content (or
/// stays absent) and false is returned; no partial file ever stands under the target's name.
bool writeFileAtomic(const Path& path, std::string_view bytes);

/// Test hook: called after the temporary file was written and synced, before the rename. Returning true
/// stops the write there as a crash would (the temporary file stays, the target is untouched) and the
/// write reports failure. Pass an empty function to remove the hook.
void setWriteInterruptHook(std::function<bool(const Path& temporary)> hook);

} // namespace platform::fs
