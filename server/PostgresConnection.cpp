/*
 * Runs SQL on one libpq connection, which the class owns and closes. Statements are prepared under
 * names made from their position in the list, and `run` calls them by the same index. `exec` and
 * `run` first restore a connection known to be broken and prepare the kept texts again, because
 * prepared statements end with their session. Each result goes through `check`, which turns a
 * failure into an exception.
 */
#include "SqlConnection.hpp"

#include <libpq-fe.h>
#include <stdexcept>

namespace server {

namespace {

// Our statements mark parameters with "?" and hold no "?" in literals, so numbering them is enough.
std::string numbered(const std::string& text) {
    // "a = ? AND b = ?" becomes "a = $1 AND b = $2", the form PostgreSQL expects.
    std::string out;
    int n = 0;
    for (char c : text) {
        if (c == '?')
            out += "$" + std::to_string(++n);
        else
            out += c;
    }
    return out;
}

// Swallows server notices, which libpq would otherwise print to stderr.
void quiet(void*, const char*) {}

class PostgresConnection : public SqlConnection {
  public:
    explicit PostgresConnection(PGconn* conn) : conn_(conn) { PQsetNoticeProcessor(conn_, quiet, nullptr); }
    ~PostgresConnection() override { PQfinish(conn_); }

    void exec(const std::string& sql) override {
        reconnectIfBroken();
        PGresult* r = PQexec(conn_, sql.c_str());
        check(r, sql);
        PQclear(r);
    }

    void prepare(const std::vector<std::string>& texts) override {
        texts_ = texts;
        prepareAll();
    }

    Rows run(std::size_t index, const std::vector<Param>& params) override {
        reconnectIfBroken();
        // Sized up front so the strings never move, because `values` points into them until the
        // statement has run. An entry left null is sent as SQL NULL.
        std::vector<std::string> text(params.size());
        std::vector<const char*> values(params.size(), nullptr);
        for (std::size_t i = 0; i < params.size(); ++i) {
            const Param& p = params[i];
            if (auto* n = std::get_if<std::int64_t>(&p))
                text[i] = std::to_string(*n);
            else if (auto* d = std::get_if<double>(&p))
                text[i] = doubleText(*d);
            else if (auto* t = std::get_if<std::string>(&p))
                text[i] = *t;
            else
                continue;
            values[i] = text[i].c_str();
        }
        const std::string name = "s" + std::to_string(index);
        PGresult* r = PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(),
                                     nullptr, nullptr, 0);
        check(r, texts_.at(index));
        Rows rows;
        const int nr = PQntuples(r), nc = PQnfields(r);
        for (int i = 0; i < nr; ++i) {
            std::vector<Cell> row;
            for (int c = 0; c < nc; ++c) {
                // PQgetvalue gives an empty string for NULL as well, so only this test tells the
                // two apart.
                if (PQgetisnull(r, i, c))
                    row.emplace_back();
                else
                    row.emplace_back(
                        std::string(PQgetvalue(r, i, c), static_cast<std::size_t>(PQgetlength(r, i, c))));
            }
            rows.push_back(std::move(row));
        }
        PQclear(r);
        return rows;
    }

  private:
    // On success the caller still owns the result and must clear it; on failure it is cleared here
    // before the throw. The message is copied first because it belongs to the result.
    void check(PGresult* r, const std::string& what) {
        ExecStatusType st = PQresultStatus(r);
        if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return;
        std::string why = PQresultErrorMessage(r);
        if (why.empty()) why = PQerrorMessage(conn_);
        PQclear(r);
        throw std::runtime_error("postgresql: " + why + " in " + what);
    }

    void prepareAll() {
        for (std::size_t i = 0; i < texts_.size(); ++i) {
            const std::string name = "s" + std::to_string(i);
            PGresult* r = PQprepare(conn_, name.c_str(), numbered(texts_[i]).c_str(), 0, nullptr);
            check(r, texts_[i]);
            PQclear(r);
        }
    }

    // A server restart drops the session and its prepared statements: connect again once.
    void reconnectIfBroken() {
        // PQstatus reports the last known state without asking the server, so a connection lost
        // while idle first shows as a failed statement, and the call after that reconnects.
        if (PQstatus(conn_) == CONNECTION_OK) return;
        PQreset(conn_);
        if (PQstatus(conn_) != CONNECTION_OK)
            throw std::runtime_error("postgresql: " + std::string(PQerrorMessage(conn_)));
        PQsetNoticeProcessor(conn_, quiet, nullptr);
        prepareAll();
    }

    PGconn* conn_;
    std::vector<std::string> texts_;
};

} // namespace

std::unique_ptr<SqlConnection> openPostgres(const std::string& uri, std::string& error) {
    PGconn* conn = PQconnectdb(uri.c_str());
    if (!conn) {
        error = "out of memory";
        return nullptr;
    }
    // A failed attempt still returns an object that holds the error text and has to be freed, so
    // the message is copied before PQfinish.
    if (PQstatus(conn) != CONNECTION_OK) {
        error = PQerrorMessage(conn);
        while (!error.empty() && (error.back() == '\n' || error.back() == ' '))
            error.pop_back();
        PQfinish(conn);
        return nullptr;
    }
    return std::make_unique<PostgresConnection>(conn);
}

} // namespace server
