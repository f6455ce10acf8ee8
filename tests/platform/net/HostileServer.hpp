/*
 * Accepts connections on one thread and gives each its own thread, which reads a request, picks a
 * misbehaviour by path and keeps writing until the client hangs up or the server stops. The flag
 * `stopping_` ends all of these loops. The destructor sets it, wakes the sleepers and joins every
 * thread, so an instance leaves none running.
 */
#pragma once
// A raw HTTP server on 127.0.0.1 whose replies never end well: each path misbehaves at the byte level,
// where a well-behaved server library would not let it.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

class HostileServer {
  public:
    // Binds port 0 and reads back the port the system chose. The thread starts last, since it uses
    // the listening socket at once.
    HostileServer() {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        ::listen(listen_, 16);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }

    ~HostileServer() {
        {
            // Set under the mutex so that pause() cannot check the flag, miss the notification and
            // then sleep for its full time.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        // The acceptor is joined first: it alone adds to `connections_`, so the list no longer
        // changes while it is walked. The socket is closed last because the acceptor polls it.
        acceptor_.join();
        for (auto& t : connections_)
            t.join();
        ::close(listen_);
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    void acceptLoop() {
        while (!stopping_) {
            pollfd p{listen_, POLLIN, 0};
            // Waits at most 20 ms at a time so that the stop flag is noticed; a bare accept would
            // block until another client came.
            if (::poll(&p, 1, 20) <= 0) continue;
            int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0) continue;
            connections_.emplace_back([this, fd] {
                serve(fd);
                ::close(fd);
            });
        }
    }

    bool send(int fd, const std::string& bytes) {
        // A short write counts as failure, as does a closed connection, and either ends the
        // caller's loop. MSG_NOSIGNAL keeps a client that hung up from killing the test program
        // with SIGPIPE.
        return !stopping_ && ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }

    // Waits as a slow server would, but lets go at once when the server stops.
    bool pause(std::chrono::milliseconds ms) {
        std::unique_lock lock(mutex_);
        // wait_for returns the predicate's value, so the result is true after a full pause and
        // false once the server stops.
        return !wake_.wait_for(lock, ms, [this] { return stopping_.load(); });
    }

    void serve(int fd) {
        std::string request;
        char buf[4096];
        // The request may arrive in pieces, so it is collected until the blank line that ends the
        // headers.
        while (request.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return;
            request.append(buf, static_cast<std::size_t>(n));
        }
        // Skips the four characters of "GET " and takes all up to the next space: in "GET /endless
        // HTTP/1.1" that space is at 12, giving 8 characters. Other methods would be cut wrongly.
        const std::string path = request.substr(4, request.find(' ', 4) - 4);
        const std::string block(16384, 'z');
        if (path == "/endless") { // no length, no end
            if (!send(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) return;
            while (send(fd, block)) {
            }
        } else if (path == "/endless-chunked") {
            if (!send(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")) return;
            // Chunk sizes are hexadecimal: 4000 is 16384, the length of `block`, and the two must
            // change together. The zero-sized chunk that would end the body is not sent.
            while (send(fd, "4000\r\n" + block + "\r\n")) {
            }
        } else if (path == "/byte-a-second") { // always alive, never done
            if (!send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n")) return;
            while (send(fd, "z") && pause(std::chrono::seconds(1))) {
            }
        } else if (path == "/too-big") { // announces more than any limit, then sends it
            if (!send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 4000000000\r\n\r\n")) return;
            while (send(fd, block)) {
            }
        } else if (path == "/header-flood") {
            if (!send(fd, "HTTP/1.1 200 OK\r\n")) return;
            // Each line has a new name and is about 113 bytes long. The blank line that would end
            // the headers is not sent.
            for (long i = 0; send(fd, "X-Flood-" + std::to_string(i) + ": " + std::string(100, 'h') + "\r\n");
                 ++i) {
            }
        }
    }

    int listen_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    std::vector<std::thread> connections_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // Atomic because the accept loop and send() read it without the mutex.
    std::atomic<bool> stopping_{false};
};
