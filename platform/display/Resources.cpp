/*
 * Turns picture and font names into paths of files on disk. A relative name is joined to its base
 * directory, where a folder set here wins over the files layer's own. Pictures then go through a
 * choice among the plain, "@2x" and "@4x" files, remembered by full path, so pointing a base
 * directory elsewhere simply leads to new entries. Fonts end at a fixed system path when nothing
 * matches.
 */
#include "platform/display/Resources.hpp"

#include "platform/core/Log.hpp"

#include <array>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

namespace platform {

namespace stdfs = std::filesystem;

namespace {
// Indexed by the numeric value of BaseDir, which must stay within 0 to 3. An empty entry means no
// override, so setting "" brings the files layer's folder back.
std::array<std::string, 4>& baseDirs() {
    static std::array<std::string, 4> dirs;
    return dirs;
}
bool isFile(const std::string& p) {
    // With an error code the check returns false on a failed lookup instead of throwing.
    std::error_code ec;
    return !p.empty() && stdfs::is_regular_file(p, ec);
}
} // namespace

std::string resourceRoot() {
    return fs::resourceDir().string();
}

void setResourceRoot(const std::string& dir) {
    fs::setResourceDir(dir);
}

void setBaseDirectory(BaseDir base, const std::string& dir) {
    baseDirs()[static_cast<int>(base)] = dir;
}

std::string baseDirectory(BaseDir base) {
    const std::string& d = baseDirs()[static_cast<int>(base)];
    return d.empty() ? fs::baseDir(base).string() : d;
}

std::string resolvePath(const std::string& path, BaseDir base) {
    if (path.empty()) return path;
    stdfs::path p(path);
    if (p.is_absolute()) return path;
    return (stdfs::path(baseDirectory(base)) / p).string();
}

namespace {
ImageVariant probeImageVariant(const std::string& fullPath, double contentScale) {
    stdfs::path p(fullPath);
    auto variant = [&](const char* suffix) {
        stdfs::path v = p.parent_path() / (p.stem().string() + suffix + p.extension().string());
        return v.string();
    };
    std::string x4 = variant("@4x"), x2 = variant("@2x");
    // At scale 3 with only "@2x" present, this test fails and the next returns factor 2; at scale
    // 2 a "@4x" file is used only when both others are missing.
    if (contentScale >= 3 && isFile(x4)) return {x4, 4};
    if (contentScale >= 1.5 && isFile(x2)) return {x2, 2};
    if (isFile(fullPath)) return {fullPath, 1};
    // Only a larger variant was shipped: use it rather than show nothing.
    if (isFile(x2)) return {x2, 2};
    if (isFile(x4)) return {x4, 4};
    return {};
}
} // namespace

ImageVariant chooseImageVariant(const std::string& fullPath, double contentScale) {
    // Each picture's files are probed once per scale band: a level asks for the same tiles many times.
    // A picture not found is probed again next time, so one installed later is seen.
    const int band = contentScale >= 3 ? 2 : contentScale >= 1.5 ? 1 : 0;
    static std::mutex m;
    static std::map<std::pair<std::string, int>, ImageVariant> found;
    auto key = std::make_pair(fullPath, band);
    {
        std::lock_guard lock(m);
        if (auto it = found.find(key); it != found.end()) return it->second;
    }
    ImageVariant v = probeImageVariant(fullPath, contentScale);
    if (!v.path.empty()) {
        std::lock_guard lock(m);
        // The disk is probed without the lock, so two threads may both get here for one key;
        // emplace keeps the first entry.
        found.emplace(std::move(key), v);
    }
    return v;
}

bool imageExists(const std::string& path, BaseDir base) {
    // Scale 1 tries the plain file first, but the probe's fallbacks let a lone "@2x" or "@4x"
    // count too.
    return !chooseImageVariant(resolvePath(path, base), 1).path.empty();
}

std::string resolveFontPath(const std::string& name) {
    const std::string root = resourceRoot();
    std::string candidate;
    if (name.empty() || name == kSystemFont) {
        candidate = root + "/Fonts/DejaVuSans.ttf";
        if (isFile(candidate)) return candidate;
    } else if (name == kSystemFontBold) {
        candidate = root + "/Fonts/DejaVuSans-Bold.ttf";
        if (isFile(candidate)) return candidate;
    } else {
        std::string full = resolvePath(name);
        if (isFile(full)) return full;
        if (isFile(full + ".ttf")) return full + ".ttf";
        if (isFile(full + ".otf")) return full + ".otf";
    }
    static std::mutex m;
    static std::set<std::string> warned;
    std::lock_guard lock(m);
    // insert reports true only for a name not seen before, which limits the warning to once per
    // name. The returned path is not checked for existence.
    if (warned.insert(name).second)
        logWarning("Display", "font \"" + name + "\" not found under " + root + ", using " + kLastResortFont);
    return kLastResortFont;
}

} // namespace platform
