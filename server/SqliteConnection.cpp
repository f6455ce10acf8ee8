/*
 * Runs SQL through the SQLite C API and returns result cells as text. `openSqlite` opens and
 * configures a connection; its user then prepares a list of statements and runs them by index.
 * Failures inside the connection are thrown as std::runtime_error, while `openSqlite` turns them
 * into a null result and a message. The handle is opened without SQLite's own mutex and the class
 * adds no lock, so a connection must serve one thread at a time.
 */
#include "SqlConnection.hpp"

#include <charconv>
#include <sqlite3.h>
#include <stdexcept>

namespace server {

std::string doubleText(double v) {
    char buf[64];
    // Without a precision, to_chars picks the shortest exact form, such as "12.5" or "3". Such a
    // form fits in 64 characters, so no error is checked.
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

namespace {

class SqliteConnection : public SqlConnection {
  public:
    explicit SqliteConnection(sqlite3* db) : db_(db) {}
    ~SqliteConnection() override {
        // Statements go first, because sqlite3_close refuses to close a connection that still has
        // some.
        for (sqlite3_stmt* s : statements_)
            sqlite3_finalize(s);
        sqlite3_close(db_);
    }

    void exec(const std::string& sql) override {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            std::string why = message ? message : sqlite3_errmsg(db_);
            // The message belongs to SQLite's allocator, so it is copied before being freed.
            sqlite3_free(message);
            throw std::runtime_error("sqlite: " + why);
        }
    }

    void prepare(const std::vector<std::string>& texts) override {
        for (const std::string& text : texts) {
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v3(db_, text.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) !=
                SQLITE_OK)
                throw std::runtime_error("sqlite: " + std::string(sqlite3_errmsg(db_)) + " in " + text);
            // The position is the id for `run`; a second call continues the numbering.
            statements_.push_back(s);
        }
    }

    Rows run(std::size_t index, const std::vector<Param>& params) override {
        sqlite3_stmt* s = statements_.at(index);
        sqlite3_reset(s);
        // Bindings survive a reset, so a value from the previous run could otherwise leak into
        // this one.
        sqlite3_clear_bindings(s);
        for (std::size_t i = 0; i < params.size(); ++i) {
            // SQLite numbers parameters from 1.
            const int at = static_cast<int>(i + 1);
            const Param& p = params[i];
            if (auto* n = std::get_if<std::int64_t>(&p))
                sqlite3_bind_int64(s, at, *n);
            else if (auto* d = std::get_if<double>(&p))
                sqlite3_bind_double(s, at, *d);
            else if (auto* t = std::get_if<std::string>(&p))
                sqlite3_bind_text(s, at, t->data(), static_cast<int>(t->size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(s, at);
        }
        Rows rows;
        for (;;) {
            int rc = sqlite3_step(s);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) {
                // Copied before the reset, since later calls may replace the message.
                std::string why = sqlite3_errmsg(db_);
                sqlite3_reset(s);
                throw std::runtime_error("sqlite: " + why);
            }
            std::vector<Cell> row;
            const int n = sqlite3_column_count(s);
            for (int c = 0; c < n; ++c) {
                switch (sqlite3_column_type(s, c)) {
                case SQLITE_NULL:
                    row.emplace_back();
                    break;
                case SQLITE_INTEGER:
                    row.emplace_back(std::to_string(sqlite3_column_int64(s, c)));
                    break;
                case SQLITE_FLOAT:
                    row.emplace_back(doubleText(sqlite3_column_double(s, c)));
                    break;
                default: {
                    // Text is fetched before its byte count, as the fetch may convert the value
                    // and change its size. The count preserves embedded zero bytes.
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
                    row.emplace_back(
                        std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(s, c))));
                }
                }
            }
            rows.push_back(std::move(row));
        }
        sqlite3_reset(s);
        return rows;
    }

  private:
    sqlite3* db_;
    std::vector<sqlite3_stmt*> statements_;
};

} // namespace

std::unique_ptr<SqlConnection> openSqlite(const std::string& path, std::string& error) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually supplies a handle even on failure; it holds the message and must still be
        // closed.
        error = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return nullptr;
    }
    // Writers from other connections wait instead of failing at once.
    sqlite3_busy_timeout(db, 10000);
    auto c = std::make_unique<SqliteConnection>(db);
    try {
        c->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; "
                "PRAGMA cache_size=-16384; PRAGMA mmap_size=268435456;");
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
    return c;
}

} // namespace server
