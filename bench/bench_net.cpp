// The per-frame cost of the network's poll with eight requests in flight (a race start's reports and a
// download waiting on a slow server), beside bare libcurl multi calls on the same kind of transfers.
#include "platform/net/CurlNetwork.hpp"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

// Times one poll of CurlNetwork against one perform-and-drain pass on a bare curl multi handle,
// with the same number of transfers open on each side. SilentServer supplies a loopback URL that
// never answers; Ours and Bare open their transfers in their constructors and run 50 passes there,
// so that frame() then measures waiting transfers only. BM_Frame reports both sides through the
// benchmark library, and timePerFrame times them again by hand for the ratio.
constexpr int kInFlight = 8;

// A loopback port that accepts connections into its backlog and never answers, so transfers stay open.
class SilentServer {
  public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 64);
        // The port was left at 0, so bind took a free one; getsockname writes it back into addr,
        // and the URL can only be built after that.
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        url_ = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/xp/stathandler.php?t=1";
    }
    ~SilentServer() { ::close(fd_); }
    const std::string& url() const { return url_; }

  private:
    int fd_ = -1;
    std::string url_;
};

struct Ours {
    CurlNetwork net;
    explicit Ours(const std::string& url) {
        RequestParams p;
        p.timeout = 600;
        for (int i = 0; i < kInFlight; ++i)
            net.request(
                url, "GET", [](const NetworkEvent&) {}, p);
        for (int i = 0; i < 50; ++i)
            net.poll(); // connections made, requests sent
    }
    void frame() { net.poll(); }
};

struct Bare {
    CURLM* multi = curl_multi_init();
    std::vector<CURL*> easies;
    explicit Bare(const std::string& url) {
        for (int i = 0; i < kInFlight; ++i) {
            CURL* e = curl_easy_init();
            curl_easy_setopt(e, CURLOPT_URL, url.c_str());
            curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
            // 600000 ms to connect and 600 s below one byte a second: the server's silence ends no
            // transfer for ten minutes.
            curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, 600000L);
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, 600L);
            curl_multi_add_handle(multi, e);
            easies.push_back(e);
        }
        for (int i = 0; i < 50; ++i)
            frame();
    }
    // libcurl wants each easy handle taken out of the multi handle before either is cleaned up.
    ~Bare() {
        for (CURL* e : easies) {
            curl_multi_remove_handle(multi, e);
            curl_easy_cleanup(e);
        }
        curl_multi_cleanup(multi);
    }
    void frame() {
        int running = 0, left = 0;
        curl_multi_perform(multi, &running);
        // Finished transfers would be read and dropped here; with none finished the first read
        // returns null.
        while (curl_multi_info_read(multi, &left)) {
        }
    }
};

template <class T> void BM_Frame(benchmark::State& state) {
    // Declared before the load, so it is destroyed after it and the port outlives the transfers.
    SilentServer server;
    T load(server.url());
    for (auto _ : state)
        load.frame();
}
BENCHMARK(BM_Frame<Ours>)->Name("BM_PollEightInFlight");
BENCHMARK(BM_Frame<Bare>)->Name("BM_BareMultiEightInFlight");

template <class T> double timePerFrame(int frames) {
    SilentServer server;
    T load(server.url());
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        load.frame();
    // Seconds per frame, worked out before the destructors run, so that teardown is not counted.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / frames;
}

} // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    double ours = timePerFrame<Ours>(20000), bare = timePerFrame<Bare>(20000);
    std::printf("ratio net_poll %.2f\n", ours / bare);
    return 0;
}
