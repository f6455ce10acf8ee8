#include "platform/ui/System.hpp"

#include "platform/core/Log.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace platform {

bool isOpenableUrl(const std::string& url) {
    static const char* schemes[] = {"http://", "https://", "mailto:", "market://", "itms-apps://", "amzn://"};
    bool known = false;
    for (const char* s : schemes)
        if (url.rfind(s, 0) == 0) known = true;
    // Control characters never belong in an address and could confuse the opener.
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f) return false;
    return known;
}

bool SystemServices::openURL(const std::string& url) {
    if (!isOpenableUrl(url)) {
        logWarning("System", "refused to open an address of an unknown form: " + url);
        return false;
    }
    opened_.push_back(url);
    logInfo("System", "open " + url);
    if (!allowExternal_) return true;
    // The address goes to the opener as one argument, never through a shell.
    pid_t pid = 0;
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
        logWarning("System", "xdg-open could not be started");
        return true;
    }
    // Reap it off the event thread whenever it ends, so that no finished opener stays behind as a zombie.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

void SystemServices::reset() {
    opened_.clear();
    pages_.clear();
    reviewRequests_ = 0;
}

SystemServices& systemServices() {
    static SystemServices s;
    return s;
}

} // namespace platform
