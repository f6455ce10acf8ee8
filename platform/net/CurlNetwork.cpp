/*
 * Runs HTTP requests and downloads side by side on one libcurl multi handle, without blocking.
 * Starting one builds a transfer, hands libcurl a raw pointer to it and stores it by id; `poll`
 * must then be called repeatedly to move data, notice ends and deadlines, and deliver events.
 * Events are queued first and handed to listeners near the end of `poll`, after the loops over the
 * transfers. A transfer's easy handle has to leave the multi handle before the transfer is
 * destroyed, which the destructor, `drop` and `poll` each see to.
 */
#include "platform/net/CurlNetwork.hpp"

#include "platform/core/Clock.hpp"
#include "platform/core/Log.hpp"

#include <cmath>
#include <curl/curl.h>
#include <mutex>

namespace platform {

// Owns the easy handle, the header list and the download file. libcurl keeps raw pointers to this
// object, so it lives behind a `unique_ptr`: moving that pointer into the map leaves the address
// unchanged.
struct CurlNetwork::Transfer {
    std::uint64_t id = 0;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    NetworkListener listener;
    std::string url;
    std::string body;
    std::unique_ptr<DownloadFile> file;
    std::string fileError; // the download could not even start
    bool wantProgress = false;
    bool began = false;
    bool inMulti = false;
    // The byte count of the last progress event, so that an unchanged count is not reported again.
    curl_off_t reported = -1;
    std::int64_t maxBody = 0;
    std::int64_t received = 0;    // body bytes taken so far
    std::int64_t headerBytes = 0; // header bytes taken so far
    std::string stopReason;       // why a callback stopped the transfer
    double deadlineAtMs = 0;      // on the platform clock; 0 = none
    // The length of the deadline, as opposed to its moment above; used for the error text and for
    // libcurl's own limit.
    double deadlineMs = 0;

    ~Transfer() {
        // The easy handle goes first, because libcurl uses the header list without copying it.
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
    }
};

namespace {

CURLM* asMulti(void* m) {
    return static_cast<CURLM*>(m);
}

// Returning anything but `n` makes libcurl end the transfer with a write error. Nothing may throw out of
// here: libcurl is C and cannot pass an exception on.
size_t onBody(char* data, size_t size, size_t count, void* user) noexcept {
    auto* t = static_cast<CurlNetwork::Transfer*>(user);
    const size_t n = size * count;
    try {
        // Comparing with the room left avoids overflowing a sum. With a limit of 100 and 90
        // received, a chunk of 20 exceeds the remaining 10 and is refused whole.
        if (static_cast<std::int64_t>(n) > t->maxBody - t->received) {
            t->stopReason = tooLargeReason(t->maxBody);
            return 0;
        }
        t->received += static_cast<std::int64_t>(n);
        // A failed file write sets no reason, so `finish` falls back on libcurl's own error text.
        if (t->file) return t->file->write(data, n) ? n : 0;
        t->body.append(data, n);
        return n;
    } catch (...) {
        t->stopReason = "out of memory for the reply";
        return 0;
    }
}

size_t onHeader(char*, size_t size, size_t count, void* user) noexcept {
    auto* t = static_cast<CurlNetwork::Transfer*>(user);
    const size_t n = size * count;
    // The sum runs over the whole transfer, so the headers of redirect replies count as well.
    t->headerBytes += static_cast<std::int64_t>(n);
    if (t->headerBytes > kMaxHeaderBytes) {
        t->stopReason = headersTooLargeReason();
        return 0;
    }
    return n;
}

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

CurlNetwork::CurlNetwork() {
    initCurlOnce();
    multi_ = curl_multi_init();
}

CurlNetwork::~CurlNetwork() {
    // Transfers still under way are dropped without an event. The order matters: handles leave the
    // multi handle, then are freed with their transfers, and the multi handle goes last.
    for (auto& [id, t] : transfers_)
        if (t->inMulti) curl_multi_remove_handle(asMulti(multi_), t->easy);
    transfers_.clear();
    curl_multi_cleanup(asMulti(multi_));
}

HttpRequest CurlNetwork::request(const std::string& url, const std::string& method, NetworkListener listener,
                                 const RequestParams& params) {
    return start(url, method, std::move(listener), params, false, nullptr, {});
}

HttpRequest CurlNetwork::download(const std::string& url, const std::string& method, NetworkListener listener,
                                  const RequestParams& params, const std::string& filename,
                                  const std::filesystem::path& targetDir) {
    auto file = std::make_unique<DownloadFile>();
    std::string error;
    // A file that cannot be opened still yields a request id; the error travels into `start` and
    // reaches the listener through `poll`.
    if (!file->open(targetDir, filename, error)) file.reset();
    return start(url, method, std::move(listener), params, true, std::move(file), error);
}

HttpRequest CurlNetwork::start(const std::string& url, const std::string& method, NetworkListener listener,
                               const RequestParams& params, bool isDownload,
                               std::unique_ptr<DownloadFile> file, std::string startError) {
    auto t = std::make_unique<Transfer>();
    t->id = open();
    t->listener = std::move(listener);
    t->url = url;
    t->file = std::move(file);
    t->wantProgress = params.progress || isDownload;
    t->fileError = std::move(startError);
    t->maxBody = maxBodyFor(params, isDownload);
    t->deadlineMs = deadlineMsFor(params, isDownload);
    // The clock starts here, so name lookup and connecting count against the deadline.
    if (t->deadlineMs > 0) t->deadlineAtMs = clock().nowMs() + t->deadlineMs;
    // Taken now because `t` is moved into the map before the return.
    const HttpRequest handle{t->id};

    if (!t->fileError.empty()) {
        logWarning("Net", "download of " + url + " not started: " + t->fileError);
        transfers_.emplace(t->id, std::move(t));
        return handle; // the error is delivered by the next poll
    }

    CURL* e = t->easy = curl_easy_init();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals for time-outs, which do not mix with a program that has
    // several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Ending a transfer whose name lookup still hangs (time-out or cancel) would otherwise wait for the
    // lookup thread on the event thread; this leaves the thread to finish and free itself.
    curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    // An announced length above the limit is refused before the body starts.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t->maxBody));
    // Lets `poll` find the transfer again from the bare easy handle in a completion message.
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());

    // Zero or a negative value selects 30 seconds. Rounding up keeps a tiny positive time-out from
    // becoming 0, which libcurl reads as its default. The stall time takes whole seconds: 2.5
    // becomes 2500 ms for connecting and 3 s for stalling.
    const double timeout = params.timeout > 0 ? params.timeout : 30.0;
    const long timeoutMs = static_cast<long>(std::ceil(timeout * 1000));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    // Stall detection is off in libcurl unless asked for: fewer than 1 byte a second for the time-out ends
    // it.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(std::ceil(timeout))));
    // The deadline is kept on the platform clock (poll); libcurl's wall-clock limit stands behind it for
    // a download, and is a plain request's own overall limit.
    if (!t->file)
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeoutMs);
    else
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::ceil(t->deadlineMs)));

    if (method == "GET" || method.empty()) {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (method == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        // The size must be set before the body, since libcurl copies that many bytes at once;
        // otherwise it would stop at the first zero byte. The copy is needed because `params` may
        // be gone when the data is sent.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(params.body.size()));
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, params.body.c_str());
    } else {
        // This changes only the method word. HEAD also needs the no-body option, or libcurl would
        // wait for a body that never comes.
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (method == "HEAD") curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        if (!params.body.empty()) {
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(params.body.size()));
            curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, params.body.c_str());
        }
    }
    for (auto& [k, v] : params.headers)
        t->headers = curl_slist_append(t->headers, (k + ": " + v).c_str());
    if (t->headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);

    // Should this fail, the error waits in `fileError`, for plain requests too, and `poll` reports
    // it like a download that could not start.
    if (curl_multi_add_handle(asMulti(multi_), e) == CURLM_OK)
        t->inMulti = true;
    else
        t->fileError = "cannot start request";
    transfers_.emplace(t->id, std::move(t));
    return handle;
}

bool CurlNetwork::cancel(HttpRequest request) {
    // An id that is unknown or already over is left alone. Closing it first makes `isLive` false
    // before the transfer is dropped.
    if (!isLive(request.id)) return false;
    close(request.id);
    drop(request.id);
    return true;
}

void CurlNetwork::drop(std::uint64_t id) {
    auto it = transfers_.find(id);
    if (it == transfers_.end()) return;
    if (it->second->inMulti) curl_multi_remove_handle(asMulti(multi_), it->second->easy);
    transfers_.erase(it); // a download's part file goes with it
}

void CurlNetwork::reportProgress(Transfer& t) {
    if (!t.wantProgress || !t.easy) return;
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status == 0) return; // no reply yet
    curl_off_t got = 0, expected = -1;
    curl_easy_getinfo(t.easy, CURLINFO_SIZE_DOWNLOAD_T, &got);
    curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
    NetworkEvent ev;
    // At most one event comes out of each call. If successive polls see 0, 0, 500 and 500 bytes,
    // the listener gets Began with 0 and then one Progress with 500.
    ev.requestId = t.id;
    ev.url = t.url;
    ev.status = static_cast<int>(status);
    ev.bytesTransferred = got;
    // libcurl gives -1 for an unannounced length, which is passed on as 0.
    ev.bytesEstimated = expected > 0 ? expected : 0;
    if (!t.began) {
        t.began = true;
        t.reported = got;
        ev.phase = NetworkEvent::Phase::Began;
        queue(ev, t.listener);
    } else if (got != t.reported) {
        t.reported = got;
        ev.phase = NetworkEvent::Phase::Progress;
        queue(ev, t.listener);
    }
}

// Needs a transfer with an easy handle that has already left the multi handle. Only queues the
// final event; the transfer itself stays in the map until `poll` clears it out.
void CurlNetwork::finish(Transfer& t, int curlCode, std::string reason) {
    NetworkEvent ev;
    ev.requestId = t.id;
    ev.url = t.url;
    long status = 0;
    curl_off_t got = 0, expected = -1;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(t.easy, CURLINFO_SIZE_DOWNLOAD_T, &got);
    curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
    ev.status = static_cast<int>(status);
    ev.bytesTransferred = got;
    ev.bytesEstimated = expected > 0 ? expected : 0;

    // A missed deadline arrives as CURLE_OK with a reason, so either one marks an error. The most
    // specific text wins: the caller's reason, then the callback's, then the size limit, then
    // libcurl's description.
    if (curlCode != CURLE_OK || !reason.empty()) {
        ev.isError = true;
        if (reason.empty()) reason = t.stopReason;
        if (reason.empty() && curlCode == CURLE_FILESIZE_EXCEEDED) reason = tooLargeReason(t.maxBody);
        ev.response = reason.empty() ? curl_easy_strerror(static_cast<CURLcode>(curlCode)) : reason;
        if (t.file) t.file->discard();
        logWarning("Net", t.url + ": " + ev.response);
    } else if (t.file) {
        // A status such as 404 is not an error here: the listener gets the status, while `saved`
        // is not set and no file is kept.
        if (isSuccessStatus(ev.status)) {
            std::string error;
            if (t.file->commit(error)) {
                ev.saved = true;
                ev.response = t.file->finalPath().string();
            } else {
                ev.isError = true;
                ev.response = error;
                logWarning("Net", t.url + ": " + error);
            }
        } else {
            t.file->discard(); // an error page is not the file that was asked for
        }
    } else {
        // A plain request hands over its body whatever the status was.
        ev.response = std::move(t.body);
    }
    queue(std::move(ev), t.listener);
}

void CurlNetwork::poll() {
    // Requests that could not start end here, so their listeners never run inside request().
    for (auto& [id, t] : transfers_) {
        if (!t->inMulti && !t->fileError.empty() && isLive(id)) {
            NetworkEvent ev;
            ev.requestId = id;
            ev.url = t->url;
            ev.isError = true;
            ev.response = t->fileError;
            // Clearing the text keeps the next poll from reporting the same failure again.
            t->fileError.clear();
            queue(std::move(ev), t->listener);
        }
    }
    if (!transfers_.empty()) {
        int running = 0;
        // Does whatever work is ready and returns without waiting; `onBody` and `onHeader` run
        // inside this call.
        curl_multi_perform(asMulti(multi_), &running);
        // Comes before the completion messages, so a reply that arrives whole in a single poll
        // still gets its Began event ahead of its end.
        for (auto& [id, t] : transfers_)
            if (t->inMulti) reportProgress(*t);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(asMulti(multi_), &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Transfer* t = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
            if (!t) continue;
            // Read before the handle is removed, because removal invalidates `msg`.
            const int code = msg->data.result;
            curl_multi_remove_handle(asMulti(multi_), t->easy);
            t->inMulti = false;
            finish(*t, code);
        }
        // A reply that keeps coming, however slowly, ends at its deadline.
        const double now = clock().nowMs();
        // Runs after the completions, so a transfer that finished in this same poll counts as
        // finished even if its deadline has passed; its `inMulti` is already false.
        for (auto& [id, t] : transfers_) {
            if (!t->inMulti || t->deadlineAtMs <= 0 || now < t->deadlineAtMs || !isLive(id)) continue;
            curl_multi_remove_handle(asMulti(multi_), t->easy);
            t->inMulti = false;
            finish(*t, CURLE_OK, deadlineReason(t->deadlineMs));
        }
    }
    // A listener may start or cancel requests, which changes `transfers_`. Delivering between the
    // loops keeps their iterators valid.
    deliver();
    // Transfers whose end was delivered (or that were cancelled meanwhile) are done.
    for (auto it = transfers_.begin(); it != transfers_.end();) {
        if (!isLive(it->first))
            it = transfers_.erase(it);
        else
            ++it;
    }
}

} // namespace platform
