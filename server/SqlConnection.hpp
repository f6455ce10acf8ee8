#pragma once
// One database connection with its prepared statements, as both backends offer it to the storage.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace server {

/// A statement parameter.
using Param = std::variant<std::nullptr_t, std::int64_t, double, std::string>;
/// A result cell in text form; nothing for SQL NULL.
using Cell = std::optional<std::string>;
using Rows = std::vector<std::vector<Cell>>;

class SqlConnection {
  public:
    virtual ~SqlConnection() = default;
    /// Runs fixed SQL text of our own (schema, transaction control); never text built from input.
    virtual void exec(const std::string& sql) = 0;
    /// Prepares the statements, "?" marking each parameter; a statement's index is its id for `run`.
    virtual void prepare(const std::vector<std::string>& statements) = 0;
    /// Runs a prepared statement; throws std::runtime_error when the database refuses it.
    virtual Rows run(std::size_t statement, const std::vector<Param>& params) = 0;
};

/// Opens an SQLite file (created when missing) in WAL mode.
std::unique_ptr<SqlConnection> openSqlite(const std::string& path, std::string& error);
/// Connects to PostgreSQL with a libpq connection URI.
std::unique_ptr<SqlConnection> openPostgres(const std::string& uri, std::string& error);

/// The shortest text that reads back as the same double.
std::string doubleText(double v);

} // namespace server
