/*
 * Runs an httplib server on its own thread and a free port, with routes for ordinary replies, a
 * stall, a large patterned file and a broken transfer. Routes are registered before the thread
 * starts listening, and the tests reach them through url(). Stalled handlers wait on a condition
 * variable that the destructor signals, so that shutdown need not wait out their time.
 */
#pragma once
// A small HTTP server on 127.0.0.1 for network tests, with routes that misbehave on purpose.
#include <atomic>
#include <condition_variable>
#include <httplib.h>
#include <mutex>
#include <string>
#include <thread>

class LoopbackServer {
  public:
    static constexpr std::size_t kBigSize = 300000;
    static constexpr std::size_t kCutSize = 100000; // announced; only a third is sent

    LoopbackServer() {
        server_.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello", "text/plain");
        });
        server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("not here", "text/plain");
        });
        // Returns what arrived, joined by bars, so one string comparison in a test covers method,
        // headers and body.
        server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.method + "|" + req.get_header_value("X-Test") + "|" +
                                req.get_header_value("Content-Type") + "|" + req.body,
                            "text/plain");
        });
        // Accepts the request and then sends nothing until the server stops.
        server_.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(mutex_);
            // The wait gives up the mutex, so several requests can stall at once. The 30 seconds
            // are only an upper bound for a server that is not stopped.
            wake_.wait_for(lock, std::chrono::seconds(30), [this] { return stopping_.load(); });
            res.set_content("late", "text/plain");
        });
        server_.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            // The library calls the provider again with the next offset and the remaining length
            // until the announced size is sent; returning false drops the transfer.
            res.set_content_provider(kBigSize, "application/zip",
                                     [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         // At most 16384 bytes a call, so the 300000 bytes go out
                                         // as 18 full blocks and one of 5088, and a client can see
                                         // progress.
                                         std::string chunk(std::min<std::size_t>(length, 16384), '\0');
                                         // The value depends on the position in the whole file and
                                         // not in the block: the second block starts at 16384 %
                                         // 251 = 69. Tests can so check any byte by its index.
                                         for (std::size_t i = 0; i < chunk.size(); ++i)
                                             chunk[i] = static_cast<char>((offset + i) % 251);
                                         sink.write(chunk.data(), chunk.size());
                                         return true;
                                     });
        });
        // Announces kCutSize bytes and drops the connection after a third of them.
        server_.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(kCutSize, "application/zip",
                                     [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         // The limit is 33333 and is tested only between blocks of
                                         // 8192. Blocks at offsets 0 to 32768 still go out, and
                                         // the call at 40960 breaks the connection.
                                         if (offset >= kCutSize / 3) return false;
                                         std::string chunk(std::min<std::size_t>(length, 8192), 'x');
                                         sink.write(chunk.data(), chunk.size());
                                         return true;
                                     });
        });
        // Bound before the thread starts, so url() has the right port as soon as the constructor
        // returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }

    ~LoopbackServer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        // Stalled handlers are released before the server is stopped and joined; otherwise the
        // join could wait for them.
        wake_.notify_all();
        server_.stop();
        thread_.join();
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<bool> stopping_{false};
};
