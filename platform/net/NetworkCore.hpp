#pragma once
#include "platform/net/Network.hpp"

#include <cstdio>
#include <set>
#include <vector>

namespace platform {

/// What both networks share: handing out ids, queueing events and delivering them so that a cancelled
/// request stays silent even when its events were already queued, and a listener may start or cancel
/// requests while it runs.
class NetworkCore : public Network {
  public:
    std::size_t activeCount() const override { return live_.size(); }

  protected:
    /// A new live request id.
    std::uint64_t open();
    /// Whether a request is live (started, not ended, not cancelled).
    bool isLive(std::uint64_t id) const { return live_.count(id) != 0; }
    /// Forgets a request; queued events for it are dropped.
    void close(std::uint64_t id) { live_.erase(id); }
    /// Queues an event for delivery by `deliver`.
    void queue(NetworkEvent event, NetworkListener listener);
    /// Runs the queued events in order; an "ended" event closes its request first.
    void deliver();

  private:
    struct Pending {
        NetworkEvent event;
        NetworkListener listener;
    };
    std::uint64_t nextId_ = 1;
    std::set<std::uint64_t> live_;
    std::vector<Pending> pending_;
};

/// The file a download writes: "<name>.part" beside the final name, renamed only on success.
class DownloadFile {
  public:
    DownloadFile() = default;
    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;
    ~DownloadFile() { discard(); }

    /// Opens the part file; on failure returns false and sets `error`.
    bool open(const std::filesystem::path& targetDir, const std::string& filename, std::string& error);
    /// Appends bytes; false when the disk refused them.
    bool write(const char* data, std::size_t size);
    /// Closes and renames to the final name; on failure removes the part file and sets `error`.
    bool commit(std::string& error);
    /// Closes and removes the part file.
    void discard();
    const std::filesystem::path& finalPath() const { return final_; }
    bool isOpen() const { return file_ != nullptr; }

  private:
    std::FILE* file_ = nullptr;
    std::filesystem::path part_, final_;
    bool writeFailed_ = false;
};

/// The body limit a request runs with (its own, else the default for its kind).
inline std::int64_t maxBodyFor(const RequestParams& p, bool isDownload) {
    return p.maxBodyBytes > 0 ? p.maxBodyBytes : isDownload ? kMaxDownloadBytes : kMaxReplyBytes;
}
/// The platform-clock deadline a request runs with, in ms; 0 when it has none of its own.
inline double deadlineMsFor(const RequestParams& p, bool isDownload) {
    if (p.deadline > 0) return p.deadline * 1000;
    return isDownload ? kDownloadDeadline * 1000 : 0;
}
/// The reasons the limits give, as the listener reads them in `response`.
std::string tooLargeReason(std::int64_t limit);
std::string headersTooLargeReason();
std::string deadlineReason(double deadlineMs);

/// Whether an HTTP status counts as a successful reply for saving a download.
inline bool isSuccessStatus(int status) {
    return status >= 200 && status < 300;
}

} // namespace platform
