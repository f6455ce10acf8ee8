#pragma once
#include "platform/fs/Files.hpp"

#include <string>

namespace platform {

/// Where a relative path is looked up: the files layer's four folders.
using BaseDir = fs::BaseDir;

/// The resource tree pictures and fonts are read from: the files layer's resource directory.
std::string resourceRoot();
/// Points the resource tree at another folder (tests, packaged builds), for the files layer too.
void setResourceRoot(const std::string& dir);
/// Overrides where the display finds a base directory; unset ones are the files layer's.
void setBaseDirectory(BaseDir base, const std::string& dir);
/// The folder of a base directory.
std::string baseDirectory(BaseDir base);
/// A full path: absolute paths stay as they are, relative ones are joined to the base directory.
std::string resolvePath(const std::string& path, BaseDir base = BaseDir::Resource);

/// A picture file chosen for a content scale: the path that exists and its pixels per content unit.
struct ImageVariant {
    std::string path;  ///< empty when no variant exists
    double factor = 1; ///< 1, 2 ("@2x") or 4 ("@4x")
};
/// "name@4x.png" from scale 3 and "name@2x.png" from 1.5 when they exist, else the base file.
ImageVariant chooseImageVariant(const std::string& fullPath, double contentScale);
/// True when the picture (any variant of it) exists.
bool imageExists(const std::string& path, BaseDir base = BaseDir::Resource);

/// The name that stands for the system font, and its bold face.
inline constexpr const char* kSystemFont = "native.systemFont";
inline constexpr const char* kSystemFontBold = "native.systemFontBold";
/// The font file for a font name: `<root>/<name>`, `<root>/<name>.ttf`, the system faces under
/// `<root>/Fonts/`, or DejaVu Sans from the system (with one warning per name) when none exists.
std::string resolveFontPath(const std::string& name);
/// The system's own DejaVu Sans, the last resort for any text.
inline constexpr const char* kLastResortFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

} // namespace platform
