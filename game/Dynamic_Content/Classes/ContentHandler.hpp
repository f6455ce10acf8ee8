#pragma once
// The pack installer: reads the catalogue, downloads a remote pack's archive under the progress
// overlay, checks and unpacks it into a staging folder of its own and moves it into place in one step.
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace game::contentHandler {

/// How a download ended, as the pack grid hears it.
struct Result {
    enum class Kind { Installed, DownloadFailed, UnpackFailed };
    Kind kind = Kind::DownloadFailed;
    int index = 0; ///< Installed: the new record's 1-based index in `downloadedAppIDs`
};
using Callback = std::function<void(const Result&)>;

/// Makes sure the documents folders "Resource", "Resource/Icons" and "Config" exist, then reads the
/// catalogue; nothing when a folder cannot be made or the catalogue is unreadable.
std::optional<nlohmann::json> init();
/// Downloads, checks, unpacks and installs one remote pack. The callback runs once, unless the player
/// cancels. Any HTTP error status fails the download; nothing is recorded unless the whole pack is in
/// place.
void downloadRemoteContent(const std::string& url, const std::string& appID, Callback callback);
/// Cancels a running download and hides the overlay; no callback runs.
void cancelDownload();
/// True while a download request runs.
bool downloading();
/// The folder of one download below the app's temporary folder (tests look into it).
std::string workFolderName(const std::string& appID);
/// The installer back to idle (tests).
void reset();

} // namespace game::contentHandler
