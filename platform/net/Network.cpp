/*
 * Keeps the process-wide network in a single slot and supplies the parts that network
 * implementations share. An implementation opens an id, queues events under it and calls
 * `deliver`, which closes the id on the ended event. A `DownloadFile` goes through `open`, `write`
 * and `commit`; whatever was not committed is removed by `discard`, at the latest from the
 * destructor.
 */
#include "platform/net/Network.hpp"

#include "platform/core/Log.hpp"
#include "platform/net/CurlNetwork.hpp"
#include "platform/net/NetworkCore.hpp"

#include <cmath>
#include <exception>

namespace fs = std::filesystem;

namespace platform {

namespace {
std::unique_ptr<Network>& slot() {
    static std::unique_ptr<Network> n;
    return n;
}
} // namespace

Network& network() {
    auto& n = slot();
    if (!n) n = std::make_unique<CurlNetwork>();
    return *n;
}

void pollNetwork() {
    if (auto& n = slot()) n->poll();
}

std::unique_ptr<Network> setNetwork(std::unique_ptr<Network> replacement) {
    // References obtained earlier from `network()` still point to the old object, which lives only
    // as long as the caller keeps the returned pointer.
    auto old = std::move(slot());
    slot() = std::move(replacement);
    return old;
}

std::string tooLargeReason(std::int64_t limit) {
    return "reply larger than " + std::to_string(limit) + " bytes";
}

std::string headersTooLargeReason() {
    return "reply headers larger than " + std::to_string(kMaxHeaderBytes) + " bytes";
}

std::string deadlineReason(double deadlineMs) {
    // Rounded up, so 0.4 reads as 1 ms rather than 0.
    return "no complete reply within " + std::to_string(static_cast<long long>(std::ceil(deadlineMs))) +
           " ms";
}

bool isPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // A NUL would end the C string given to `fopen` early and lose the ".part" suffix.
    return name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}

std::uint64_t NetworkCore::open() {
    // Ids start at 1 and are not reused, leaving 0 for the empty handle.
    std::uint64_t id = nextId_++;
    live_.insert(id);
    return id;
}

void NetworkCore::queue(NetworkEvent event, NetworkListener listener) {
    pending_.push_back({std::move(event), std::move(listener)});
}

void NetworkCore::deliver() {
    std::vector<Pending> batch;
    // Events queued by a listener land in the emptied `pending_` and wait for the next call, so
    // the loop's vector never changes under it.
    batch.swap(pending_);
    for (auto& p : batch) {
        const std::uint64_t id = p.event.requestId;
        if (!isLive(id)) continue; // cancelled by an earlier listener of this batch
        // Closed before the listener runs, so inside it `cancel` returns false and `activeCount`
        // no longer includes this request.
        if (p.event.ended()) close(id);
        if (!p.listener) continue;
        try {
            p.listener(p.event);
        } catch (const std::exception& e) {
            logError("Net", std::string("listener of ") + p.event.url + " threw: " + e.what());
        } catch (...) {
            logError("Net", "listener of " + p.event.url + " threw");
        }
    }
}

bool DownloadFile::open(const fs::path& targetDir, const std::string& filename, std::string& error) {
    if (!isPlainFileName(filename)) {
        error = "refused download file name \"" + filename + "\"";
        return false;
    }
    std::error_code ec;
    // An error here is not checked; a missing directory shows up when `fopen` fails.
    fs::create_directories(targetDir, ec);
    final_ = targetDir / filename;
    part_ = targetDir / (filename + ".part");
    file_ = std::fopen(part_.c_str(), "wb");
    if (!file_) {
        error = "cannot write " + part_.string();
        return false;
    }
    return true;
}

bool DownloadFile::write(const char* data, std::size_t size) {
    if (!file_ || writeFailed_) return false;
    // A short write is remembered: later writes are refused and `commit` fails.
    if (std::fwrite(data, 1, size, file_) != size) writeFailed_ = true;
    return !writeFailed_;
}

bool DownloadFile::commit(std::string& error) {
    if (!file_) {
        error = "download file was not open";
        return false;
    }
    bool ok = !writeFailed_;
    // `fclose` stands first so the file is closed even after a failed write; buffered bytes may
    // also fail only now.
    ok = (std::fclose(file_) == 0) && ok;
    file_ = nullptr;
    std::error_code ec;
    if (ok) fs::rename(part_, final_, ec);
    if (!ok || ec) {
        // The message is built before `remove`, which overwrites `ec`.
        error = "cannot save " + final_.string() + (ec ? ": " + ec.message() : std::string());
        fs::remove(part_, ec);
        part_.clear();
        return false;
    }
    // An empty `part_` tells `discard` that nothing is left to remove.
    part_.clear();
    return true;
}

void DownloadFile::discard() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!part_.empty()) {
        std::error_code ec;
        fs::remove(part_, ec);
        part_.clear();
    }
}

} // namespace platform
