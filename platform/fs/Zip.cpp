/*
 * Unpacks zip archives into a folder under size limits, either on the calling thread or on a
 * worker. Both entry points run the same extraction, which first reads the whole archive directory
 * into a plan and refuses the archive on any broken rule, then writes the entries in that order.
 * What it creates is noted as it goes, and a refused or damaged entry in the writing phase rolls
 * those notes back. Workers share one mutex-guarded pool and hand their result to the event queue,
 * where logging and the callback run.
 */
#include "platform/fs/Zip.hpp"

#include "platform/core/EventQueue.hpp"
#include "platform/core/Log.hpp"

#include <cstdio>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <zip.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

struct ZipCloser {
    // The archive is only read, so it is discarded rather than closed with changes to write back.
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct EntryCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// `ok` keeps its default of false, so setting the reason is enough.
ZipResult failed(std::string why) {
    ZipResult r;
    r.error = std::move(why);
    return r;
}

void logFailure(const fs::path& zipPath, const ZipResult& r) {
    if (!r.ok) logError("Files", "Unzip of " + zipPath.string() + " failed: " + r.error);
}

// Compares whole path steps, not characters: "/a/bc" is not within "/a/b", although the text
// starts the same. A path counts as within itself. Both paths must already have their links
// resolved.
bool isWithin(const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

std::string byteText(std::uint64_t bytes) {
    return std::to_string(bytes) + " bytes";
}

// What the extraction made, so that a failure can take all of it back.
struct Undo {
    std::vector<fs::path> files;
    std::vector<fs::path> folders; // in the order they were made

    // Makes `dir` and its missing parents below `root`, noting each one made.
    bool makeFolders(const fs::path& root, const fs::path& rel) {
        fs::path at = root;
        std::error_code ec;
        for (const auto& part : rel) {
            at /= part;
            // The second test accepts a link to a folder. Folders that were there before are not
            // noted, so a rollback leaves them alone. A trailing slash in `rel` yields an empty
            // last part, which lands here too, because its folder exists by then.
            if (fs::is_directory(fs::symlink_status(at, ec)) || fs::is_directory(at, ec)) continue;
            if (!fs::create_directory(at, ec) || ec) return false;
            folders.push_back(at);
        }
        return true;
    }

    void run() {
        std::error_code ec;
        // Files go first and then folders in reverse, so that each folder is empty when its turn
        // comes: "a/b" was made after "a" and is removed before it.
        for (auto& p : files)
            fs::remove(p, ec);
        for (auto it = folders.rbegin(); it != folders.rend(); ++it)
            fs::remove(*it, ec); // only ever empty by now; a folder someone else filled stays
    }
};

// The extraction itself, without logging, so that it may run on a worker thread.
ZipResult extract(const fs::path& zipPath, const fs::path& targetDir, const ZipLimits& limits) {
    int err = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(zipPath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err));
    if (!archive) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        std::string why = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        return failed("cannot open archive: " + why);
    }

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0) return failed("unreadable archive directory");
    if (static_cast<std::uint64_t>(count) > limits.maxEntries)
        return failed("too many entries: " + std::to_string(count) + ", at most " +
                      std::to_string(limits.maxEntries));

    // Everything the directory says is checked before the first byte is written.
    struct Planned {
        // One element per archive index, so `plan[i]` describes entry `i` in the writing loop.
        // `size` becomes the exact byte count that entry must deliver.
        std::string name;
        std::uint64_t size = 0;
    };
    std::vector<Planned> plan;
    std::uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS, &st) != 0 ||
            !(st.valid & ZIP_STAT_NAME) || !st.name)
            return failed("unreadable entry name");
        std::string name = st.name;
        if (!isSafeZipEntryName(name)) return failed("entry leaves the target folder: " + name);
        // libzip marks in `valid` which fields it filled in; without both sizes the limits below
        // would compare meaningless numbers.
        if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE))
            return failed("entry without sizes: " + name);
        const std::uint64_t size = st.size, packed = st.comp_size;
        if (size > limits.maxEntryBytes)
            return failed("entry " + name + " unpacks to " + byteText(size) + ", more than " +
                          byteText(limits.maxEntryBytes));
        // With the default limits, 2 MiB packed into 10 KiB is a ratio of about 205 and is
        // refused, while an entry of exactly 1 MiB is not held to the ratio. A packed size of 0 is
        // tested first, which also avoids dividing by it.
        if (size > limits.ratioFloorBytes &&
            (packed == 0 || static_cast<double>(size) / static_cast<double>(packed) > limits.maxRatio))
            return failed("entry " + name + " unpacks " + std::to_string(packed ? size / packed : size) +
                          " times its packed size, more than " +
                          std::to_string(static_cast<long long>(limits.maxRatio)));
        total += size; // both below maxEntryBytes: no wrap
        if (total > limits.maxTotalBytes)
            return failed("archive unpacks to more than " + byteText(limits.maxTotalBytes));
        plan.push_back({std::move(name), size});
    }

    std::error_code ec;
    // Must be asked before the folder is created, since it decides whether a rollback removes the
    // target as well.
    const bool targetExisted = fs::exists(targetDir, ec);
    fs::create_directories(targetDir, ec);
    // Links are resolved here because `isWithin` later compares this path with resolved parent
    // folders.
    const fs::path root = fs::weakly_canonical(targetDir, ec);
    if (ec || !fs::is_directory(root)) return failed("cannot create " + targetDir.string());

    ZipResult result;
    Undo undo;
    // Noted first, hence removed last, after everything inside it.
    if (!targetExisted) undo.folders.push_back(root);
    auto fail = [&](std::string why) {
        undo.run();
        return failed(std::move(why));
    };

    std::vector<char> buffer(64 * 1024);
    for (zip_int64_t i = 0; i < count; ++i) {
        const Planned& entry = plan[static_cast<std::size_t>(i)];
        const std::string& name = entry.name;
        const bool isDir = name.back() == '/' || name.back() == '\\';
        // Normalizing turns "a/./b.txt" into "a/b.txt". An entry such as "./" becomes "." and
        // names the target itself, so there is nothing to make.
        fs::path rel = fs::path(name).lexically_normal();
        if (rel.empty() || rel == ".") continue;
        fs::path dest = root / rel;
        fs::path folderRel = isDir ? rel : rel.parent_path();
        if (!undo.makeFolders(root, folderRel)) return fail("cannot create folder for " + name);
        // A folder already in the target that is a link to elsewhere must not carry files out of it.
        fs::path realParent = fs::weakly_canonical(isDir ? dest : dest.parent_path(), ec);
        if (ec || !isWithin(realParent, root)) return fail("entry leaves the target folder: " + name);
        if (isDir) continue;

        std::unique_ptr<zip_file_t, EntryCloser> in(zip_fopen_index(archive.get(), i, 0));
        if (!in) return fail("cannot read " + name + ": " + zip_strerror(archive.get()));
        fs::remove(dest, ec); // never write through an old link at that name
        std::unique_ptr<std::FILE, FileCloser> out(std::fopen(dest.c_str(), "wb"));
        if (!out) return fail("cannot write " + dest.string());
        // Noted as soon as the file exists, so that a failure halfway through the entry removes
        // the partial file too.
        undo.files.push_back(dest);
        std::uint64_t written = 0;
        for (;;) {
            zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
            if (n < 0) return fail("damaged entry " + name + ": " + zip_file_strerror(in.get()));
            if (n == 0) break;
            // The directory's claim is what the limits were checked against: an entry that gives more
            // is a lie, stopped before its excess reaches the disk.
            if (written + static_cast<std::uint64_t>(n) > entry.size)
                return fail("entry " + name + " holds more than the " + byteText(entry.size) + " it claims");
            if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(n), out.get()) != std::size_t(n))
                return fail("write failed for " + dest.string());
            written += static_cast<std::uint64_t>(n);
        }
        // The loop above stops an entry that is too long; this catches one that ended early.
        if (written != entry.size)
            return fail("entry " + name + " holds " + byteText(written) + ", not the " +
                        byteText(entry.size) + " it claims");
        // Closing flushes the last buffered bytes, so a full disk may show only here. `release`
        // keeps the deleter from closing the file a second time.
        if (std::fclose(out.release()) != 0) return fail("write failed for " + dest.string());
        result.files.push_back(rel.generic_string());
    }
    result.ok = true;
    return result;
}

// The workers of `extractZipAsync`, joined once they have finished.
struct Workers {
    // Guards the three members below.
    std::mutex mutex;
    std::list<std::thread> threads;
    // A thread cannot join itself, so a worker leaves its id here and a later `reap` joins it.
    std::list<std::thread::id> finished;
    std::size_t running = 0;

    // Joins the workers that are done; the caller holds no lock.
    void reap() {
        std::list<std::thread> done;
        {
            std::lock_guard lock(mutex);
            for (auto id : finished)
                for (auto it = threads.begin(); it != threads.end(); ++it)
                    if (it->get_id() == id) {
                        // Moves the thread out of the shared list, so that the joins below happen
                        // without the lock.
                        done.splice(done.end(), threads, it);
                        break;
                    }
            finished.clear();
        }
        for (auto& t : done)
            t.join();
    }
    // Destroying a thread that is still joinable would terminate the program.
    ~Workers() {
        for (auto& t : threads)
            if (t.joinable()) t.join();
    }
};

Workers& workers() {
    static Workers w;
    return w;
}

} // namespace

bool isSafeZipEntryName(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false; // "C:..." on the archive maker's machine
    std::size_t start = 0;
    // Checks each step between separators as a whole: "a/../b" is refused, "a..b" passes. `start`
    // may equal the size after a trailing slash; that last step is empty and harmless.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    // A zero byte would end the name early once it is passed on as a C string.
    return name.find('\0') == std::string::npos;
}

ZipResult extractZip(const fs::path& zipPath, const fs::path& targetDir, const ZipLimits& limits) {
    ZipResult r = extract(zipPath, targetDir, limits);
    logFailure(zipPath, r);
    return r;
}

void extractZipAsync(const fs::path& zipPath, const fs::path& targetDir,
                     std::function<void(const ZipResult&)> done, const ZipLimits& limits) {
    Workers& w = workers();
    w.reap();
    // Held until the thread is in the list. The worker needs the same lock to report itself
    // finished, so its id cannot appear before its thread does.
    std::lock_guard lock(w.mutex);
    ++w.running;
    // Everything is captured by value, because the worker outlives this call and its reference
    // parameters.
    w.threads.emplace_back([zipPath, targetDir, limits, done = std::move(done)]() mutable {
        ZipResult r;
        // An exception that left the thread function would terminate the program, so it becomes an
        // ordinary failed result.
        try {
            r = extract(zipPath, targetDir, limits);
        } catch (const std::exception& e) {
            r = failed(std::string("extraction stopped: ") + e.what());
        }
        {
            Workers& pool = workers();
            std::lock_guard guard(pool.mutex);
            // Counted as finished before the result is posted, so `runningExtractions` can return
            // 0 while `done` has yet to run.
            --pool.running;
            pool.finished.push_back(std::this_thread::get_id());
        }
        // The log and the caller both belong to the event thread.
        eventQueue().post([zipPath, r = std::move(r), done = std::move(done)] {
            logFailure(zipPath, r);
            if (done) done(r);
        });
    });
}

std::size_t runningExtractions() {
    std::lock_guard lock(workers().mutex);
    return workers().running;
}

void waitForExtractions() {
    std::list<std::thread> all;
    {
        std::lock_guard lock(workers().mutex);
        // The threads are taken out under the lock but joined without it: a worker needs the lock
        // to finish, and waiting while holding it would deadlock. An id reported after the swap
        // matches no thread in `reap` and is simply dropped there.
        all.swap(workers().threads);
        workers().finished.clear();
    }
    for (auto& t : all)
        t.join();
}

} // namespace platform
