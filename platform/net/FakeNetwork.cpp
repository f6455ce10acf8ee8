/*
 * Plays scripted replies back through the same event queue a real transfer would use. A request or
 * a download is recorded, given its reply at once and stored as a transfer; nothing is heard until
 * `poll` compares the platform clock and frame with the transfer's start. `poll` then queues the
 * events that have come due, has `finish` turn the reply into the closing event, and delivers them
 * all at the end. Downloads write real files through `DownloadFile`.
 */
#include "platform/net/FakeNetwork.hpp"

#include "platform/core/Clock.hpp"

#include <algorithm>

namespace platform {

FakeReply FakeReply::ok(std::string body, int status) {
    FakeReply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

FakeReply FakeReply::failure(std::string error) {
    FakeReply r;
    r.isError = true;
    r.status = 0;
    r.error = std::move(error);
    return r;
}

FakeReply FakeReply::hang() {
    FakeReply r;
    r.never = true;
    return r;
}

// Returns the same object so that settings chain on a temporary; `respond` takes its reply by
// value, so it has its own before the temporary dies.
FakeReply& FakeReply::afterMs(double ms) {
    delayMs = ms;
    return *this;
}

FakeReply& FakeReply::afterFrames(int n) {
    delayFrames = n;
    return *this;
}

FakeReply& FakeReply::cutMidBody() {
    cutOff = true;
    return *this;
}

void FakeNetwork::respond(const std::string& urlPrefix, FakeReply reply) {
    for (auto& s : scripts_) {
        if (s.prefix == urlPrefix) {
            s.replies.push_back(std::move(reply));
            return;
        }
    }
    // A script is born with one reply and is only ever appended to, so `pick` can count on a
    // non-empty list.
    scripts_.push_back({urlPrefix, {std::move(reply)}, 0});
}

std::vector<RecordedRequest> FakeNetwork::requestsTo(const std::string& urlPrefix) const {
    std::vector<RecordedRequest> out;
    for (auto& r : requests_)
        if (r.url.rfind(urlPrefix, 0) == 0) out.push_back(r);
    return out;
}

// Transfers in flight stay: each holds its own copy of its reply and still ends with it.
void FakeNetwork::reset() {
    scripts_.clear();
    requests_.clear();
}

FakeReply FakeNetwork::pick(const std::string& url) {
    Script* best = nullptr;
    // `rfind` from position 0 can match only at the start. With prefixes "a" and "ab", the URL
    // "abc" takes "ab" whichever was registered first.
    for (auto& s : scripts_)
        if (url.rfind(s.prefix, 0) == 0 && (!best || s.prefix.size() > best->prefix.size())) best = &s;
    if (!best) {
        FakeReply none;
        none.isError = true;
        none.error = "no scripted reply for " + url;
        return none;
    }
    // With two replies, successive calls see `used` 0, 1, 2 and get indexes 0, 1, 1.
    std::size_t i = std::min(best->used, best->replies.size() - 1);
    ++best->used;
    return best->replies[i];
}

HttpRequest FakeNetwork::request(const std::string& url, const std::string& method, NetworkListener listener,
                                 const RequestParams& params) {
    RecordedRequest rec{0, url, method, params.headers, params.body, params.timeout, false, {}, {}};
    return start(std::move(rec), std::move(listener), params.progress, params);
}

HttpRequest FakeNetwork::download(const std::string& url, const std::string& method, NetworkListener listener,
                                  const RequestParams& params, const std::string& filename,
                                  const std::filesystem::path& targetDir) {
    RecordedRequest rec{0,    url,      method,   params.headers, params.body, params.timeout,
                        true, filename, targetDir};
    return start(std::move(rec), std::move(listener), true, params);
}

HttpRequest FakeNetwork::start(RecordedRequest rec, NetworkListener listener, bool wantProgress,
                               const RequestParams& params) {
    Transfer t;
    t.id = rec.id = open();
    t.url = rec.url;
    t.listener = std::move(listener);
    // The reply is taken now, not when it falls due, so a request that is later cancelled has
    // still used up its turn.
    t.reply = pick(rec.url);
    t.isDownload = rec.isDownload;
    t.wantProgress = wantProgress;
    t.filename = rec.filename;
    t.targetDir = rec.targetDir;
    t.startMs = clock().nowMs();
    t.startFrame = clock().frame();
    t.maxBody = maxBodyFor(params, rec.isDownload);
    // `params.timeout` is recorded but ends nothing here. Without a deadline of its own a plain
    // request gets 0, meaning no limit, and a download 900 s, which is 900000 ms.
    t.deadlineMs = deadlineMsFor(params, rec.isDownload);
    requests_.push_back(std::move(rec));
    transfers_.push_back(std::move(t));
    return HttpRequest{transfers_.back().id};
}

bool FakeNetwork::cancel(HttpRequest request) {
    if (!isLive(request.id)) return false;
    // Closing the id silences events already queued for it; erasing the transfer stops new ones.
    close(request.id);
    std::erase_if(transfers_, [&](const Transfer& t) { return t.id == request.id; });
    return true;
}

NetworkEvent FakeNetwork::finish(Transfer& t) {
    NetworkEvent ev;
    ev.requestId = t.id;
    ev.url = t.url;
    const FakeReply& r = t.reply;
    if (r.isError) {
        ev.isError = true;
        ev.response = r.error;
        return ev;
    }
    // The whole scripted body counts, even if it is to be cut off, as an announced length would. A
    // body of exactly `maxBody` bytes passes.
    if (static_cast<std::int64_t>(r.body.size()) > t.maxBody) {
        ev.isError = true;
        ev.response = tooLargeReason(t.maxBody);
        return ev;
    }
    ev.status = r.status;
    ev.bytesEstimated = static_cast<std::int64_t>(r.body.size());
    // A cut body of 5 bytes sends 2, while `bytesEstimated` stays 5.
    const std::size_t sent = r.cutOff ? r.body.size() / 2 : r.body.size();
    ev.bytesTransferred = static_cast<std::int64_t>(sent);
    if (!t.isDownload) {
        if (r.cutOff) {
            ev.isError = true;
            ev.response = "transfer closed with outstanding read data remaining";
        } else {
            ev.response = r.body;
        }
        return ev;
    }
    DownloadFile file;
    std::string error;
    // `write` runs only after a successful `open`. It sets no reason itself, so an empty `error`
    // here means the write failed.
    if (!file.open(t.targetDir, t.filename, error) || !file.write(r.body.data(), sent)) {
        ev.isError = true;
        ev.response = error.empty() ? "cannot write download file" : error;
    } else if (r.cutOff) {
        ev.isError = true;
        ev.response = "transfer closed with outstanding read data remaining";
    } else if (isSuccessStatus(r.status)) {
        // A status outside 2xx never gets here: a 404 download ends with `isError` false, `saved`
        // false and an empty response.
        if (file.commit(error)) {
            ev.saved = true;
            ev.response = file.finalPath().string();
        } else {
            ev.isError = true;
            ev.response = error;
        }
    }
    return ev; // the part file of every other outcome goes with `file`
}

void FakeNetwork::poll() {
    const double now = clock().nowMs();
    const std::uint64_t frame = clock().frame();
    for (auto it = transfers_.begin(); it != transfers_.end();) {
        Transfer& t = *it;
        // Goes out on the first poll, before any delay has passed, so even a reply that hangs is
        // heard to begin.
        if (t.wantProgress && !t.began && !t.reply.isError) {
            t.began = true;
            NetworkEvent ev;
            ev.requestId = t.id;
            ev.url = t.url;
            ev.phase = NetworkEvent::Phase::Began;
            ev.status = t.reply.status;
            ev.bytesEstimated = static_cast<std::int64_t>(t.reply.body.size());
            queue(ev, t.listener);
        }
        // Both delays must have passed: started at 1000 ms in frame 10 with 50 ms and 2 frames, it
        // is due from 1050 ms and frame 12. A negative frame count is raised to 0 first, since the
        // unsigned cast would make it huge.
        const bool due = !t.reply.never && now >= t.startMs + t.reply.delayMs &&
                         frame >= t.startFrame + static_cast<std::uint64_t>(std::max(0, t.reply.delayFrames));
        if (!due && t.deadlineMs > 0 && now >= t.startMs + t.deadlineMs) {
            NetworkEvent late;
            late.requestId = t.id;
            late.url = t.url;
            late.isError = true;
            late.response = deadlineReason(t.deadlineMs);
            queue(std::move(late), t.listener);
            it = transfers_.erase(it);
            continue;
        }
        if (!due) {
            ++it;
            continue;
        }
        NetworkEvent end = finish(t);
        // One progress event carries the closing event's byte counts with the outcome wiped, so a
        // cut 10-byte body reports 5 of 10 before its error.
        if (t.wantProgress && !t.reply.isError) {
            NetworkEvent progress = end;
            progress.phase = NetworkEvent::Phase::Progress;
            progress.isError = false;
            progress.saved = false;
            progress.response.clear();
            queue(std::move(progress), t.listener);
        }
        queue(std::move(end), t.listener);
        it = transfers_.erase(it);
    }
    // Listeners may start or cancel requests, which changes `transfers_`, so they must run after
    // the loop is done with its iterator.
    deliver();
}

} // namespace platform
