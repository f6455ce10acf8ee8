#pragma once
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace game {

/// Our stand-in for the analytics SDK: every call becomes one JSON line appended to a file
/// ("analytics.jsonl" in the documents folder) and a debug log line under "Analytics".
class FirebaseAnalyticsSdk {
  public:
    explicit FirebaseAnalyticsSdk(std::filesystem::path file);
    /// The SDK in the documents folder.
    static FirebaseAnalyticsSdk inDocuments();

    void initialise();
    void logEvent(const std::string& eventId, const nlohmann::json& params);
    void setUserProperty(const std::string& name, const nlohmann::json& property);
    void setCurrentScreen(const nlohmann::json& screenName, const std::string& screenClass);

    const std::filesystem::path& file() const { return file_; }

  private:
    void append(const nlohmann::json& line);
    std::filesystem::path file_;
};

} // namespace game
