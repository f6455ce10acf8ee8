#pragma once
// What the web service keeps, behind one interface with two backends: SQLite (embedded, the default)
// and PostgreSQL. Every statement is prepared once per connection; values travel only as parameters.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace server {

/// A new player as the user endpoint describes the device.
struct NewUser {
    std::string name;
    std::string secretHash; ///< hex SHA-256 of the secret handed to the game; the secret itself is not kept
    std::string uuid, market, package, version, model, platform, platformVersion;
    double aspect = 0;
};

/// An unhandled-error report of the game.
struct ErrorReport {
    std::string market, package, engine, version, message, stack, model, platform, platformVersion, runtime,
        arch;
};

/// One race's statistics.
struct StatsRecord {
    std::string version;
    std::int64_t userId = 0;
    std::int64_t sessions = 0, races = 0;
    int pack = 0, level = 0;
    std::string car, driver;
    double time = 0;
    int position = 0;
    std::optional<std::int64_t> unlockedLevel;
    std::int64_t restarts = 0, newGems = 0, totalGems = 0;
    int newRedGems = 0, redGemsTaken = 0;
};

/// A best time of a player on one level of a pack.
struct BestTime {
    std::int64_t userId = 0;
    int pack = 0, level = 0;
    std::string car, driver;
    double time = 0;
    std::string version;
};

/// One row of a score list.
struct ScoreRow {
    std::int64_t position = 0; ///< 1-based, fastest first
    std::int64_t userId = 0;
    std::string name;
    double time = 0;
    std::string car, driver;
};

/// Level id -> rows in position order.
using LevelRows = std::map<int, std::vector<ScoreRow>>;

/// The tables a test or an operator may count.
enum class Table { Users, Errors, Stats, Best, Hits };

class Storage {
  public:
    virtual ~Storage() = default;

    /// Stores a new player and returns the id it was given.
    virtual std::int64_t createUser(const NewUser& user) = 0;
    /// Makes sure a player with this id, name and secret exists (the developer identity).
    virtual void ensureUser(std::int64_t id, const std::string& name, const std::string& secretHash) = 0;
    /// The stored secret hash of a player, or nothing for an unknown id.
    virtual std::optional<std::string> secretHash(std::int64_t userId) = 0;
    virtual void storeError(const ErrorReport& report) = 0;
    virtual void storeStats(const StatsRecord& stats) = 0;
    /// Keeps the time when the player has none on that level or it is faster; true when it was kept.
    virtual bool storeBest(const BestTime& best) = 0;
    /// The fastest `limit` rows of every level of a pack.
    virtual LevelRows top(int pack, int limit) = 0;
    /// Per level of a pack: up to `above` rows before the player's, the player's, up to `below` after it,
    /// at most `limit` in all; a level without the player's row gives its fastest `limit` rows.
    virtual LevelRows around(int pack, std::int64_t userId, int above, int below, int limit) = 0;
    /// Stores one analytics hit.
    virtual void storeHit(const std::string& trackingId, const std::string& clientId, const std::string& type,
                          const std::string& body) = 0;
    virtual std::int64_t count(Table table) = 0;
};

/// Opens the database a URL names: "sqlite:PATH" (also "sqlite://PATH") or "postgresql://..."
/// ("postgres://..."). Creates the tables when missing. `connections` is the size of the pool.
/// Nothing and a message in `error` when it cannot be opened.
std::unique_ptr<Storage> openStorage(const std::string& url, int connections, std::string& error);

} // namespace server
