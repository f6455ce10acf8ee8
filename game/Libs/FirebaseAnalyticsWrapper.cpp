/*
 * Logs analytics calls and passes them on to an SDK object when the wrapper owns one. Callers
 * reach the wrapper through firebaseAnalytics, which looks up the installed instance on every
 * call, so start-up can install one at any time and later calls use it. Events made before that
 * reach the log but no SDK.
 */
#include "Libs/FirebaseAnalyticsWrapper.hpp"

#include "Classes/Globals.hpp"

#include <nlohmann/json.hpp>

namespace game {

using nlohmann::json;

namespace {
// Texts as themselves, anything else (a level number) in its JSON form.
std::string plain(const json& v) {
    // dump() on a text would add quotes: "menu" stays menu, and the number 3 becomes 3.
    return v.is_string() ? v.get<std::string>() : v.dump();
}
} // namespace

namespace {
// The owning slot sits in a function so that it is built on first use, whatever the order of
// static initialisation.
std::unique_ptr<FirebaseAnalyticsWrapper>& installed() {
    static std::unique_ptr<FirebaseAnalyticsWrapper> w;
    return w;
}
} // namespace

FirebaseAnalyticsWrapper& firebaseAnalytics() {
    static FirebaseAnalyticsWrapper logOnly;
    return installed() ? *installed() : logOnly;
}

void setFirebaseAnalytics(std::unique_ptr<FirebaseAnalyticsWrapper> wrapper) {
    // This destroys the wrapper installed before, so a reference taken earlier from
    // firebaseAnalytics() must not be kept across the call.
    installed() = std::move(wrapper);
}

FirebaseAnalyticsWrapper::FirebaseAnalyticsWrapper(std::unique_ptr<FirebaseAnalyticsSdk> sdk)
    : sdk_(std::move(sdk)) {}

std::unique_ptr<FirebaseAnalyticsWrapper> FirebaseAnalyticsWrapper::create(bool simulator,
                                                                           const std::string& gameKind) {
    std::unique_ptr<FirebaseAnalyticsSdk> sdk;
    // With either condition unmet the pointer stays null, and the result is a working wrapper that
    // forwards nothing.
    if (!simulator && gameKind == "car")
        sdk = std::make_unique<FirebaseAnalyticsSdk>(FirebaseAnalyticsSdk::inDocuments());
    return std::make_unique<FirebaseAnalyticsWrapper>(std::move(sdk));
}

void FirebaseAnalyticsWrapper::init() {
    LOGGER.debug("Analytics", "Firebase init");
    if (sdk_) sdk_->initialise();
}

void FirebaseAnalyticsWrapper::logEvent(const std::string& eventId, const json& params) {
    LOGGER.debug("Analytics", "Firebase log eventId: " + eventId);
    LOGGER.dump("Analytics", params);
    if (sdk_) sdk_->logEvent(eventId, params);
}

void FirebaseAnalyticsWrapper::setUserProperties(const std::string& name, const json& property) {
    LOGGER.debug("Analytics", "Firebase set user property: " + name + " = " + plain(property));
    if (sdk_) sdk_->setUserProperty(name, property);
}

void FirebaseAnalyticsWrapper::setCurrentScreen(const json& screenName, const std::string& screenClass) {
    LOGGER.debug("Analytics", "Firebase set current screen: " + plain(screenName) + ", " + screenClass);
    if (sdk_) sdk_->setCurrentScreen(screenName, screenClass);
}

} // namespace game
