#pragma once
#include "platform/net/NetworkCore.hpp"

#include <vector>

namespace platform {

/// One scripted answer of the fake network.
struct FakeReply {
    int status = 200;
    std::string body;
    bool isError = false; ///< no reply: the listener hears isError with `error`
    std::string error = "scripted network error";
    double delayMs = 0;  ///< platform-clock milliseconds before the answer
    int delayFrames = 0; ///< and at least this many frames
    bool never = false;  ///< never answers (until cancelled)
    bool cutOff = false; ///< the body stops half-way: a download ends in an error

    /// A reply with a body and a status.
    static FakeReply ok(std::string body, int status = 200);
    /// No reply: the listener hears isError with this reason.
    static FakeReply failure(std::string error);
    /// No answer at all until the request is cancelled.
    static FakeReply hang();
    /// Answers after this many platform-clock milliseconds.
    FakeReply& afterMs(double ms);
    /// Answers no earlier than this many frames later.
    FakeReply& afterFrames(int n);
    /// Drops the connection half-way through the body.
    FakeReply& cutMidBody();
};

/// A request as the fake saw it.
struct RecordedRequest {
    std::uint64_t id = 0;
    std::string url;
    std::string method;
    std::map<std::string, std::string> headers;
    std::string body;
    double timeout = 0;
    bool isDownload = false;
    std::string filename;
    std::filesystem::path targetDir;
};

/// A scripted network for tests. Replies are chosen by the longest registered URL prefix; several replies
/// under one prefix answer successive requests in turn, the last one repeating. Unmatched requests end in
/// an error. Timing follows the platform clock, so tests advance it instead of waiting. Body limits and
/// deadlines apply as on the real network: a longer body, or an answer later than the deadline, is an error.
class FakeNetwork : public NetworkCore {
  public:
    /// Adds a reply for every URL starting with `urlPrefix`.
    void respond(const std::string& urlPrefix, FakeReply reply);
    /// Every request made so far, in order.
    const std::vector<RecordedRequest>& requests() const { return requests_; }
    /// The requests whose URL starts with a prefix.
    std::vector<RecordedRequest> requestsTo(const std::string& urlPrefix) const;
    /// Forgets the scripted replies and the recorded requests.
    void reset();

    HttpRequest request(const std::string& url, const std::string& method, NetworkListener listener,
                        const RequestParams& params = {}) override;
    HttpRequest download(const std::string& url, const std::string& method, NetworkListener listener,
                         const RequestParams& params, const std::string& filename,
                         const std::filesystem::path& targetDir) override;
    bool cancel(HttpRequest request) override;
    void poll() override;

  private:
    struct Script {
        std::string prefix;
        std::vector<FakeReply> replies;
        std::size_t used = 0;
    };
    struct Transfer {
        std::uint64_t id = 0;
        std::string url;
        NetworkListener listener;
        FakeReply reply;
        bool isDownload = false;
        bool wantProgress = false;
        bool began = false;
        std::string filename;
        std::filesystem::path targetDir;
        double startMs = 0;
        std::uint64_t startFrame = 0;
        std::int64_t maxBody = 0;
        double deadlineMs = 0;
    };
    HttpRequest start(RecordedRequest rec, NetworkListener listener, bool wantProgress,
                      const RequestParams& params);
    FakeReply pick(const std::string& url);
    NetworkEvent finish(Transfer& t);

    std::vector<Script> scripts_;
    std::vector<RecordedRequest> requests_;
    std::vector<Transfer> transfers_;
};

} // namespace platform
