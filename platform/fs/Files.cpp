/*
 * Resolves the folders a game works with and reads, writes, lists, moves and removes files. A
 * game-supplied name passes isSafeRelative inside pathFor before it is joined to a folder from
 * baseDir, while functions that take a Path use it as given. The two root folders and the write
 * hook share one state guarded by a mutex, and a root not set by then gets its default when first
 * asked for. Saves go through writeFileAtomic; removeLeftoverTemporaries finds its temporary files
 * by name alone, so the two must keep the same name pattern.
 */
#include "platform/fs/Files.hpp"

#include "platform/core/Log.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::fs {

namespace {

constexpr std::string_view kTag = "Files";

struct State {
    std::mutex mutex;
    std::optional<Path> dataDir;
    std::optional<Path> resourceDir;
    std::function<bool(const Path&)> interruptHook;
};

// The static is built on the first call, so code that runs during static initialisation can
// already use it. Callers lock the mutex before they touch the other members.
State& state() {
    static State s;
    return s;
}

// The first variable that is set and not empty wins: without XDG_DATA_HOME and with HOME=/home/u
// the result is /home/u/.local/share/brummo. The temporary folder is the last resort.
Path defaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return Path(xdg) / "brummo";
    if (const char* home = std::getenv("HOME"); home && *home) return Path(home) / ".local/share/brummo";
    return std::filesystem::temp_directory_path() / "brummo";
}

// Reads the current errno, so it must run before any other call that may change it.
std::string errnoText() {
    return std::strerror(errno);
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write may accept only part of the bytes: if it takes 4 of 10, the next round starts at
        // the fifth.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool syncFolder(const Path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

void setDataDir(const Path& dir) {
    std::lock_guard lock(state().mutex);
    state().dataDir = dir;
}

Path dataDir() {
    std::lock_guard lock(state().mutex);
    // The default is worked out once and kept, so later changes to the environment have no effect;
    // setDataDir still replaces it.
    if (!state().dataDir) state().dataDir = defaultDataDir();
    return *state().dataDir;
}

void setResourceDir(const Path& dir) {
    std::lock_guard lock(state().mutex);
    state().resourceDir = dir;
}

Path resourceDir() {
    std::lock_guard lock(state().mutex);
    if (!state().resourceDir) state().resourceDir = Path(BRUMMO_RESOURCE_DIR);
    return *state().resourceDir;
}

Path baseDir(BaseDir base) {
    Path dir;
    switch (base) {
    case BaseDir::Resource:
        // Returns before the creation step below, so a missing resource tree is not created here.
        return resourceDir();
    case BaseDir::Documents:
        dir = dataDir() / "Documents";
        break;
    case BaseDir::Caches:
        dir = dataDir() / "Caches";
        break;
    case BaseDir::Temporary:
        dir = dataDir() / "tmp";
        break;
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // A failure is only logged: callers still get the path and must expect file access under it to
    // fail.
    if (ec) logWarning(kTag, "Cannot create " + dir.string() + ": " + ec.message());
    return dir;
}

bool isSafeRelative(std::string_view relative) {
    if (relative.empty() || relative.front() == '/' || relative.find('\0') != std::string_view::npos)
        return false;
    // Backslashes count as separators too: names come from archives and servers made on any system.
    size_t start = 0;
    // Whole segments are compared, so "a/../b" is refused at its second segment while "a..b"
    // passes.
    while (start <= relative.size()) {
        size_t end = relative.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = relative.size();
        if (relative.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

std::optional<Path> pathFor(std::string_view relative, BaseDir base) {
    if (!isSafeRelative(relative)) {
        logWarning(kTag, "Refused path outside its folder: \"" + std::string(relative) + "\"");
        return std::nullopt;
    }
    return baseDir(base) / Path(std::string(relative));
}

bool exists(const Path& path) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

bool isDirectory(const Path& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

std::vector<std::string> listDirectory(const Path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that cannot be opened sets ec and yields no names; an error part-way ends the loop
    // with the names found so far.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool makeDirectories(const Path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // The final state decides, not ec: a directory that was already there is a success, a file of
    // that name a failure.
    return isDirectory(dir);
}

bool removeFile(const Path& path) {
    // A file that is already gone meets the goal, so ENOENT counts as success.
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    logWarning(kTag, "Cannot remove " + path.string() + ": " + errnoText());
    return false;
}

bool removeTree(const Path& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (ec) {
        logWarning(kTag, "Cannot remove " + path.string() + ": " + ec.message());
        return false;
    }
    return true;
}

bool removeTree(std::string_view relative, BaseDir base) {
    if (base == BaseDir::Resource) {
        logWarning(kTag, "Refused to remove from the resource tree: \"" + std::string(relative) + "\"");
        return false;
    }
    auto full = pathFor(relative, base);
    // pathFor has already logged its refusal, so no second warning is needed.
    if (!full) return false;
    // "." or "a/.." would name the base itself.
    if (std::filesystem::weakly_canonical(*full) == std::filesystem::weakly_canonical(baseDir(base))) {
        logWarning(kTag, "Refused to remove a whole folder: \"" + std::string(relative) + "\"");
        return false;
    }
    return removeTree(*full);
}

bool moveFile(const Path& from, const Path& to) {
    // There is no fallback to copying: across file systems rename fails and the source stays where
    // it is.
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    logWarning(kTag, "Cannot move " + from.string() + " to " + to.string() + ": " + errnoText());
    return false;
}

FileContent readFileChecked(const Path& path) {
    FileContent r;
    // Opened without waiting, then looked at: a pipe would otherwise block here until a writer came.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // ENOTDIR means that a parent in the path is itself a file, so nothing can stand at the
        // path.
        r.failure = errno == ENOENT || errno == ENOTDIR ? ReadFailure::Missing : ReadFailure::CannotOpen;
        r.reason = errnoText();
        return r;
    }
    struct stat st {};
    // The open descriptor is examined, not the path, so the file checked is the very one read
    // below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        r.failure = ReadFailure::NotRegular;
        r.reason = "not a regular file";
        logWarning(kTag, "Refused to read " + path.string() + ": not a regular file");
        return r;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::string out;
    // The size only sets the reservation. The loop reads until read returns 0, so a file that has
    // grown since is still read to its end.
    if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            r.failure = ReadFailure::ReadFailed;
            r.reason = errnoText();
            ::close(fd);
            return r;
        }
        if (n == 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // Set only after a complete read: a failure part-way leaves content without a value, while an
    // empty file gives an empty string.
    r.content = std::move(out);
    return r;
}

std::optional<std::string> readFile(const Path& path) {
    return readFileChecked(path).content;
}

std::size_t removeLeftoverTemporaries(const Path& path) {
    // The names `writeFileAtomic` gives its temporary files.
    const std::string prefix = "." + path.filename().string() + ".tmp-";
    const Path folder = path.parent_path().empty() ? Path(".") : path.parent_path();
    std::size_t removed = 0;
    for (const auto& name : listDirectory(folder)) {
        // The 6 is the length of the part mkstemp fills in. For "save.json" the prefix has 15
        // characters, so only names of 21 match. A save of the same file still in progress matches
        // too, so none may be running.
        if (name.rfind(prefix, 0) != 0 || name.size() != prefix.size() + 6) continue;
        if (::unlink((folder / name).c_str()) == 0) {
            ++removed;
            logInfo(kTag, "Removed " + name + ", left by a save that did not finish");
        }
    }
    return removed;
}

bool writeFileAtomic(const Path& path, std::string_view bytes) {
    Path folder = path.parent_path().empty() ? Path(".") : path.parent_path();
    std::string pattern = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    // mkstemp writes the chosen name into pattern, so the temporary path can be built only after
    // this call.
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        logWarning(kTag, "Cannot write " + path.string() + ": " + errnoText());
        return false;
    }
    Path temporary(pattern);
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // The message is taken at once because the close and unlink below may change errno.
    std::string why = ok ? "" : errnoText();
    // close can be the first to report a write error; an earlier failure keeps its own message.
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = errnoText();
    }
    if (ok) {
        std::function<bool(const Path&)> hook;
        {
            std::lock_guard lock(state().mutex);
            // The hook is copied and then called without the lock, so it may itself use functions
            // here that take the mutex.
            hook = state().interruptHook;
        }
        if (hook && hook(temporary)) return false;
        if (::rename(temporary.c_str(), path.c_str()) != 0) {
            ok = false;
            why = errnoText();
        }
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        logWarning(kTag, "Cannot write " + path.string() + ": " + why);
        return false;
    }
    // The rename is durable only once the folder's entry is on disk.
    if (!syncFolder(folder)) logWarning(kTag, "Cannot sync folder " + folder.string() + ": " + errnoText());
    // A failed folder sync is only logged, since the new content already stands under the target's
    // name.
    return true;
}

void setWriteInterruptHook(std::function<bool(const Path& temporary)> hook) {
    std::lock_guard lock(state().mutex);
    state().interruptHook = std::move(hook);
}

} // namespace platform::fs
