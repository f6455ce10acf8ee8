/*
 * Downloads a content pack, unpacks it and moves it into the documents directory.
 * `downloadRemoteContent` fills the shared state and starts the request; `onEvent` reports
 * progress and, at the end, starts the extraction, whose completion installs the pack, records it
 * and calls the callback. Until the final move the work happens in a folder below the temporary
 * directory, which is dropped on success, failure and cancel alike. Starting a download cancels
 * one that is still transferring.
 */
#include "Dynamic_Content/Classes/ContentHandler.hpp"

#include "Classes/Globals.hpp"
#include "Classes/Translation.hpp"
#include "Dynamic_Content/Classes/PackCatalogue.hpp"
#include "Dynamic_Content/Classes/downloader.hpp"
#include "Libs/GoogleAnalytics/GoogleAnalytics.hpp"
#include "Widgets/toastMessagingService.hpp"
#include "platform/fs/Files.hpp"
#include "platform/fs/Zip.hpp"
#include "platform/net/Network.hpp"

#include <filesystem>
#include <system_error>

namespace game::contentHandler {

using nlohmann::json;
namespace fs = std::filesystem;
using platform::fs::BaseDir;

namespace {

// `request` is set while the archive is transferring and `unpacking` while it is extracted; a
// cleared State means idle. The work folder holds "<appID>.zip", "staging" for the unpacked files
// and "previous" for a copy being replaced.
struct State {
    platform::HttpRequest request;
    std::string appID;
    fs::path work;
    Callback callback;
    bool unpacking = false;
};
State& state() {
    static State s;
    return s;
}

void toast(const std::string& reason) {
    LOGGER.debug("DLC", "Toast: " + Translation::getString(19) + ": " + reason);
    if (auto t = toastMessagingService::createMessage(Translation::getString(19) + ": " + reason))
        t->showDialogue();
}

// Only what the installer made itself is ever removed: its own folder below the app's temporary folder.
void dropWork(const fs::path& work) {
    if (!work.empty()) platform::fs::removeTree(work);
}

// Leftovers that never belong to a pack: archives, partial downloads, temporary files.
bool isLeftover(const std::string& name) {
    return name.find(".zip") != std::string::npos || name.find(".tmp") != std::string::npos ||
           name.find("download-") != std::string::npos;
}

void dropLeftovers(const fs::path& dir) {
    std::error_code ec;
    // Paths are collected first and removed after the walk, so that nothing is deleted under the
    // running iterator. A doomed folder isn't entered, since removing it takes its contents along.
    std::vector<fs::path> doomed;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (isLeftover(name)) {
            doomed.push_back(it->path());
            if (it->is_directory(ec)) it.disable_recursion_pending();
        }
    }
    for (const auto& p : doomed) {
        LOGGER.dump("DLC", "File: " + p.filename().string() + " removed");
        platform::fs::removeTree(p);
    }
}

// Entries named "3.png" or "12" count, "world3.json" doesn't.
int countLevels(const fs::path& levels) {
    int n = 0;
    for (const auto& name : platform::fs::listDirectory(levels)) {
        bool number = !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
        if (name.find(".png") != std::string::npos || number) ++n;
    }
    return n;
}

void unpackFailed(const std::string& appID, const std::string& why) {
    LOGGER.error("DLC", "Failed to unzip pack", why);
    toast("Unzip failed");
    // `ga` may be null, and then no event is sent.
    if (ga) ga->event("PackDownloadFailed", appID, "", 1);
}

// The archive was checked and unpacked into staging; the whole pack moves into place at once.
bool install(const platform::ZipResult& unzipped, const fs::path& work, const std::string& appID,
             int& levelCount) {
    const fs::path staging = work / "staging";
    platform::fs::removeFile(work / (appID + ".zip"));
    if (!unzipped.ok) {
        unpackFailed(appID, unzipped.error);
        return false;
    }
    // Done while the files are still in staging and before the count: a leftover "3.png.tmp"
    // contains ".png" and would otherwise be counted as a level.
    dropLeftovers(staging);
    levelCount = countLevels(staging / "Levels");
    LOGGER.debug("DLC", "Found " + std::to_string(levelCount) + " levels");

    auto target = platform::fs::pathFor("Resource/" + appID, BaseDir::Documents);
    if (!target) {
        unpackFailed(appID, "no place for the pack " + appID);
        return false;
    }
    // An earlier copy without a record (nothing installs one) steps aside and goes only once the new
    // one stands.
    const fs::path old = work / "previous";
    std::error_code ec;
    // The parent folder must exist before anything can be moved into it.
    platform::fs::makeDirectories(target->parent_path());
    bool hadOld = fs::exists(*target, ec);
    if (hadOld && !platform::fs::moveFile(*target, old)) {
        LOGGER.error("DLC", "Write error!", target->string());
        toast("Write error");
        return false;
    }
    // When the new pack can't be moved in, the copy set aside is moved back to its place.
    if (!platform::fs::moveFile(staging, *target)) {
        if (hadOld) platform::fs::moveFile(old, *target);
        LOGGER.error("DLC", "Write error!", target->string());
        toast("Write error");
        return false;
    }
    return true;
}

void onEvent(const platform::NetworkEvent& e) {
    State& s = state();
    // Both counts must be positive, as a total of 0 can't be divided by. 512 of 2048 bytes reports
    // 0.25.
    if (e.bytesTransferred > 0 && e.bytesEstimated > 0)
        downloader::updateProgress(static_cast<double>(e.bytesTransferred) /
                                   static_cast<double>(e.bytesEstimated));
    if (!e.ended()) return;
    // Copied out because the shared state is cleared before the callback runs, while these values
    // are still needed.
    Callback callback = s.callback;
    const std::string appID = s.appID;
    const fs::path work = s.work;
    // With the request empty, `cancelDownload` returns early, so closing the overlay can't remove
    // the folder being unpacked.
    s.request = {};
    // An error page is no archive: every status outside 2xx fails the download as a 404 does.
    if (e.isError || e.status < 200 || e.status >= 300 || !e.saved) {
        LOGGER.error("DLC", "Network error - download failed: ",
                     e.isError ? e.response : "HTTP status " + std::to_string(e.status));
        downloader::hide();
        // Folder and state are cleared before the callback, so a callback that starts a new
        // download doesn't have it undone by this cleanup.
        dropWork(work);
        s = {};
        if (callback) callback({Result::Kind::DownloadFailed, 0});
        return;
    }
    // Unpacked off the event thread, so the overlay keeps moving; its close does nothing from here on.
    s.unpacking = true;
    platform::extractZipAsync(work / (appID + ".zip"), work / "staging",
                              [callback, appID, work](const platform::ZipResult& unzipped) {
                                  // From here the lambda works on its own captured copies, and
                                  // `downloading` is false by the time the callback runs.
                                  state() = {};
                                  int levelCount = 0;
                                  bool ok = install(unzipped, work, appID, levelCount);
                                  dropWork(work);
                                  if (!ok) {
                                      downloader::hide();
                                      if (callback) callback({Result::Kind::UnpackFailed, 0});
                                      return;
                                  }
                                  downloadedAppIDs.push_back({appID, levelCount});
                                  UserData::save();
                                  // Taken after the append, so it is the new pack's position
                                  // counted from 1: with two packs recorded earlier it is 3.
                                  int index = static_cast<int>(downloadedAppIDs.size());
                                  if (callback) callback({Result::Kind::Installed, index});
                                  downloader::hide();
                              });
}

} // namespace

std::optional<json> init() {
    auto docs = platform::fs::baseDir(BaseDir::Documents);
    // Parents come before children. The documents directory itself must already exist; without it
    // the result is nothing and the catalogue isn't read.
    for (const char* folder : {"Resource", "Resource/Icons", "Config"}) {
        fs::path p = docs / folder;
        if (platform::fs::isDirectory(p)) continue;
        if (!platform::fs::isDirectory(docs) || !platform::fs::makeDirectories(p)) {
            toast("System Docs");
            LOGGER.error("DLC", "Setting up System Docs Failed.");
            return std::nullopt;
        }
    }
    return PackCatalogue::read();
}

std::string workFolderName(const std::string& appID) {
    return "packs/" + appID;
}

void downloadRemoteContent(const std::string& url, const std::string& appID, Callback callback) {
    cancelDownload();
    auto work = platform::fs::pathFor(workFolderName(appID), BaseDir::Temporary);
    if (!work) {
        if (callback) callback({Result::Kind::DownloadFailed, 0});
        return;
    }
    // Fresh for every download: nothing of an earlier attempt reaches this pack.
    platform::fs::removeTree(*work);
    platform::fs::makeDirectories(*work);
    // The state is filled before the request starts, because `onEvent` takes the pack id, folder
    // and callback from it.
    State& s = state();
    s.appID = appID;
    s.work = *work;
    s.callback = std::move(callback);
    platform::RequestParams params;
    params.progress = true;
    downloader::show([] { cancelDownload(); });
    s.request = platform::network().download(url, "GET", onEvent, params, appID + ".zip", *work);
}

// Drops a running download with its folder and doesn't call its callback, so the caller gets no
// result for it from here.
void cancelDownload() {
    State& s = state();
    if (!s.request) return; // also while unpacking: the archive is in and goes on to its end
    platform::network().cancel(s.request);
    downloader::hide();
    dropWork(s.work);
    s = {};
}

bool downloading() {
    return static_cast<bool>(state().request) || state().unpacking;
}

// `cancelDownload` leaves a running extraction alone, so this waits for it before clearing the
// state. The last `hide` covers the case in which `cancelDownload` returned early.
void reset() {
    cancelDownload();
    platform::waitForExtractions();
    state() = {};
    downloader::hide();
}

} // namespace game::contentHandler
