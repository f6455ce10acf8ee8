#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace platform {

/// What a listener hears about a request. Every request ends with exactly one "ended" event unless it is
/// cancelled; downloads (and requests asked for progress) hear "began" and "progress" before it.
struct NetworkEvent {
    enum class Phase { Began, Progress, Ended };
    std::uint64_t requestId = 0;
    Phase phase = Phase::Ended;
    bool ended() const { return phase == Phase::Ended; }
    /// True only when no usable HTTP reply came: refused, unresolved, timed out, past its deadline, cut off
    /// mid-body, over its size limit, or the download file could not be written. Any HTTP status, 404 and 500
    /// included, is a reply: isError false.
    bool isError = false;
    int status = 0;       ///< HTTP status of the reply; 0 when there was none
    std::string response; ///< the body; for a download the saved file's path; on isError the reason
    std::string url;
    std::int64_t bytesTransferred = 0;
    std::int64_t bytesEstimated = 0; ///< the announced length; 0 when the server gave none
    bool saved = false;              ///< download only: the file now stands under its final name
};

using NetworkListener = std::function<void(const NetworkEvent&)>;

/// Options of one request.
struct RequestParams {
    std::map<std::string, std::string> headers;
    std::string body;
    /// Seconds a connection may take to open and a transfer may stall; a plain request must also finish
    /// within it. A download may run longer as long as bytes keep coming.
    double timeout = 30;
    bool progress = false; ///< also deliver "began" and "progress" for a plain request
    /// Most bytes of body the reply may have; a longer one (announced or sent) ends in an error and, for a
    /// download, leaves no file. 0: `kMaxReplyBytes` for a request, `kMaxDownloadBytes` for a download.
    std::int64_t maxBodyBytes = 0;
    /// Seconds of the platform clock the whole transfer may take, however steadily bytes come; passing it
    /// ends the request in an error. 0: a request ends by `timeout` (libcurl's own limit on the wall
    /// clock) and a download by `kDownloadDeadline`.
    double deadline = 0;
};

/// Default body limits: replies are texts and small JSON documents; downloads include pack archives.
inline constexpr std::int64_t kMaxReplyBytes = std::int64_t{4} << 20;
inline constexpr std::int64_t kMaxDownloadBytes = std::int64_t{256} << 20;
/// Most bytes of headers a reply may have.
inline constexpr std::int64_t kMaxHeaderBytes = std::int64_t{64} << 10;
/// Default deadline of a download, seconds.
inline constexpr double kDownloadDeadline = 900;

/// A running request; an empty handle (id 0) is no request.
struct HttpRequest {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const HttpRequest&) const = default;
};

/// HTTP for the game. Nothing blocks: `poll` does the work and calls the listeners, on the event thread,
/// never from inside `request` or `download`.
class Network {
  public:
    virtual ~Network() = default;

    /// Starts a request ("GET", "POST", ...); the listener gets the reply.
    virtual HttpRequest request(const std::string& url, const std::string& method, NetworkListener listener,
                                const RequestParams& params = {}) = 0;
    /// Starts a download into targetDir/filename. Bytes go to "<filename>.part", renamed to the final name
    /// only after a complete 2xx reply; otherwise the part file is removed and an older file of that name
    /// stays as it was. A filename that is not one plain name (a "/" or "..") ends in an error.
    virtual HttpRequest download(const std::string& url, const std::string& method, NetworkListener listener,
                                 const RequestParams& params, const std::string& filename,
                                 const std::filesystem::path& targetDir) = 0;
    /// Ends a request; its listener hears nothing more. False when it had already ended.
    virtual bool cancel(HttpRequest request) = 0;
    /// Advances every transfer and delivers their events; the app loop calls it once per frame.
    virtual void poll() = 0;
    /// Requests started and not yet ended or cancelled.
    virtual std::size_t activeCount() const = 0;
};

/// The process network (libcurl unless a test installed another).
Network& network();
/// Advances the process network once, if one was ever made: the app loop's per-frame call, which
/// must not bring up libcurl for a run that never asked for the network.
void pollNetwork();
/// Installs a network (tests: the scripted fake) and returns the one it replaces.
std::unique_ptr<Network> setNetwork(std::unique_ptr<Network> replacement);

/// Whether a download file name is one plain name that cannot point elsewhere.
bool isPlainFileName(const std::string& name);

} // namespace platform
