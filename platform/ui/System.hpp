#pragma once
#include <string>
#include <vector>

namespace platform {

/// What the platform does outside the game: opening addresses, the stores' review prompt and app-page
/// pop-up. Every call is recorded; an address leaves the game only when the setting allows it.
class SystemServices {
  public:
    struct StorePage {
        std::string store; ///< "google", "amazon", "samsung", "apple"
        std::string appId;
    };

    /// Opens an address (http, https, mailto, market and itms-apps links). Recorded always; handed to
    /// xdg-open only when external opening is allowed. False for an address of any other form.
    bool openURL(const std::string& url);
    /// The addresses opened since the last reset, in order.
    const std::vector<std::string>& openedURLs() const { return opened_; }
    /// Lets openURL start the desktop's opener (off by default, and always off in tests).
    void setAllowExternalOpen(bool allow) { allowExternal_ = allow; }
    bool allowExternalOpen() const { return allowExternal_; }

    /// Asks the store for its in-app review prompt.
    void requestReview() { ++reviewRequests_; }
    int reviewRequests() const { return reviewRequests_; }
    /// Shows an app's store page as a pop-up over the game.
    void showAppPage(const std::string& store, const std::string& appId) { pages_.push_back({store, appId}); }
    const std::vector<StorePage>& appPages() const { return pages_; }

    /// Forgets what was recorded (tests).
    void reset();

  private:
    std::vector<std::string> opened_;
    std::vector<StorePage> pages_;
    int reviewRequests_ = 0;
    bool allowExternal_ = false;
};

/// True for the address forms openURL accepts.
bool isOpenableUrl(const std::string& url);

/// The process services.
SystemServices& systemServices();

} // namespace platform
