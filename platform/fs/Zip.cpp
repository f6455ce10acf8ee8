#include "platform/fs/Zip.hpp"

#include "platform/core/Log.hpp"

#include <cstdio>
#include <memory>
#include <zip.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct EntryCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

ZipResult fail(const fs::path& zipPath, std::string why) {
    logError("Files", "Unzip of " + zipPath.string() + " failed: " + why);
    ZipResult r;
    r.error = std::move(why);
    return r;
}

bool isWithin(const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

} // namespace

bool isSafeZipEntryName(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false; // "C:..." on the archive maker's machine
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return name.find('\0') == std::string::npos;
}

ZipResult extractZip(const fs::path& zipPath, const fs::path& targetDir) {
    int err = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(zipPath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err));
    if (!archive) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        std::string why = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        return fail(zipPath, "cannot open archive: " + why);
    }

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    std::vector<std::string> names;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(archive.get(), i, ZIP_FL_ENC_GUESS);
        if (!raw) return fail(zipPath, "unreadable entry name");
        std::string name = raw;
        if (!isSafeZipEntryName(name)) return fail(zipPath, "entry leaves the target folder: " + name);
        names.push_back(std::move(name));
    }

    std::error_code ec;
    fs::create_directories(targetDir, ec);
    const fs::path root = fs::weakly_canonical(targetDir, ec);
    if (ec || !fs::is_directory(root)) return fail(zipPath, "cannot create " + targetDir.string());

    ZipResult result;
    std::vector<fs::path> written;
    auto undo = [&](std::string why) {
        for (auto& p : written)
            fs::remove(p, ec);
        return fail(zipPath, std::move(why));
    };

    std::vector<char> buffer(64 * 1024);
    for (zip_int64_t i = 0; i < count; ++i) {
        const std::string& name = names[static_cast<std::size_t>(i)];
        const bool isDir = name.back() == '/' || name.back() == '\\';
        fs::path rel = fs::path(name).lexically_normal();
        if (rel.empty() || rel == ".") continue;
        fs::path dest = root / rel;
        fs::create_directories(isDir ? dest : dest.parent_path(), ec);
        if (ec) return undo("cannot create folder for " + name + ": " + ec.message());
        // A folder already in the target that is a link to elsewhere must not carry files out of it.
        fs::path realParent = fs::weakly_canonical(isDir ? dest : dest.parent_path(), ec);
        if (ec || !isWithin(realParent, root)) return undo("entry leaves the target folder: " + name);
        if (isDir) continue;

        std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive.get(), i, 0));
        if (!entry) return undo("cannot read " + name + ": " + zip_strerror(archive.get()));
        fs::remove(dest, ec); // never write through an old link at that name
        std::unique_ptr<std::FILE, FileCloser> out(std::fopen(dest.c_str(), "wb"));
        if (!out) return undo("cannot write " + dest.string());
        written.push_back(dest);
        for (;;) {
            zip_int64_t n = zip_fread(entry.get(), buffer.data(), buffer.size());
            if (n < 0) return undo("damaged entry " + name + ": " + zip_file_strerror(entry.get()));
            if (n == 0) break;
            if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(n), out.get()) != std::size_t(n))
                return undo("write failed for " + dest.string());
        }
        if (std::fclose(out.release()) != 0) return undo("write failed for " + dest.string());
        result.files.push_back(rel.generic_string());
    }
    result.ok = true;
    return result;
}

} // namespace platform
