#pragma once
#include "platform/net/NetworkCore.hpp"

#include <memory>
#include <unordered_map>

namespace platform {

/// The real network: libcurl's multi interface, driven without blocking from `poll`.
/// Only http and https are spoken, redirects included, so an address from outside cannot read local files.
class CurlNetwork : public NetworkCore {
  public:
    CurlNetwork();
    ~CurlNetwork() override;
    CurlNetwork(const CurlNetwork&) = delete;
    CurlNetwork& operator=(const CurlNetwork&) = delete;

    HttpRequest request(const std::string& url, const std::string& method, NetworkListener listener,
                        const RequestParams& params = {}) override;
    HttpRequest download(const std::string& url, const std::string& method, NetworkListener listener,
                         const RequestParams& params, const std::string& filename,
                         const std::filesystem::path& targetDir) override;
    bool cancel(HttpRequest request) override;
    void poll() override;

    struct Transfer; ///< one request in flight (defined with the implementation)

  private:
    HttpRequest start(const std::string& url, const std::string& method, NetworkListener listener,
                      const RequestParams& params, bool isDownload, std::unique_ptr<DownloadFile> file,
                      std::string startError);
    /// Queues the end of a transfer; a non-empty `reason` makes it an error whatever libcurl said.
    void finish(Transfer& t, int curlCode, std::string reason = {});
    void reportProgress(Transfer& t);
    void drop(std::uint64_t id);

    void* multi_ = nullptr; // CURLM*, kept opaque so that curl.h stays out of this header
    std::unordered_map<std::uint64_t, std::unique_ptr<Transfer>> transfers_;
};

} // namespace platform
