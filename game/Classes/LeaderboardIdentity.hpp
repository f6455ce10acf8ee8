#pragma once
// The player's leaderboard identity from the user endpoint, the secret that proves it to the service,
// and the report of unhandled errors to the error endpoint.
#include <cstdint>
#include <optional>
#include <string>

namespace game {

/// The developer identity's secret (a setting, `--set developerSecret=...`; the service has the same one).
const std::string& developerSecret();
/// Its value unless set otherwise.
const char* developerSecretDefault();

/// Makes sure the player has a leaderboard identity (start-up step after the saved state is loaded):
/// a saved one is kept, the simulator and test devices use id 1 "Developer", else the user endpoint
/// is asked once.
void ensureLeaderboardIdentity();
/// The user endpoint's query (after "?") from the device's facts.
std::string userQuery();

/// A user endpoint reply that assigns an identity: "ok-<word>-<id>-<name>[-<secret>]".
struct IdentityReply {
    std::string word;
    std::int64_t id = 0;
    std::string name;
    std::string secret; ///< "" when the service sent none
};
/// The identity in a reply; nothing for "Error" or any reply that does not assign one (an id that is
/// not digits only or not above 0, an empty or overlong name, a secret that is not hexadecimal).
std::optional<IdentityReply> parseIdentityReply(const std::string& reply);

/// A best-time report's address with the player's secret as its last query key ("&k=..."): the saved
/// secret, or the developer secret for the developer identity. Unchanged without a secret.
std::string withUserSecret(const std::string& url);

/// Sends a best-time report with the player's secret until the leaderboard client takes it over: the
/// end is only logged ("highscore reporting done", or the warning "highscore reporting failed").
void sendHighscoreRequest(const std::string& url);

/// Installs the listener that reports unhandled errors (last step of start-up); it replaces an earlier one.
void installUnhandledErrorListener();
/// Removes it (tests, shutdown).
void removeUnhandledErrorListener();

/// An error message without the folders in front of its source file's name.
std::string stripErrorPath(const std::string& message);
/// The error endpoint's query (after "?"). The message, the stack trace and the last log line are cut
/// to bounded lengths so that the address stays a sane size.
std::string errorQuery(const std::string& message, const std::string& stackTrace);

/// Longest parts of an error report, in bytes before encoding.
inline constexpr std::size_t kMaxErrorMessage = 500;
inline constexpr std::size_t kMaxErrorStack = 1500;
inline constexpr std::size_t kMaxErrorLastLog = 500;

} // namespace game
