#pragma once
// The real `brummo-server` for tests: started on a free loopback port over a database of its own, and a
// throw-away PostgreSQL cluster (initdb into a temporary folder, a Unix socket, no port) for the runs
// against PostgreSQL. As root the cluster runs as an unprivileged system user, since PostgreSQL
// refuses to run as root.
#include <string>
#include <sys/types.h>

namespace server::test {

/// A loopback port that was free a moment ago.
int freePort();

/// One running `brummo-server`.
class ServiceProcess {
  public:
    ServiceProcess() = default;
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;
    ~ServiceProcess() { stop(); }

    /// Starts it over the database URL; false (with the reason in `error`) when it does not come up.
    bool start(const std::string& dbUrl, std::string& error, const std::string& extraArgs = "");
    /// SIGTERM, then waits; the exit status, or -1 when it was not running.
    int stop();
    /// "http://127.0.0.1:PORT".
    const std::string& base() const { return base_; }
    /// What it wrote to standard error so far.
    std::string log() const;

  private:
    pid_t pid_ = 0;
    std::string base_, logPath_;
};

/// A PostgreSQL cluster for the whole test program, made on first use and removed at exit.
class PostgresCluster {
  public:
    /// The cluster; its `error` says why it could not start.
    static PostgresCluster& shared();
    /// A fresh, empty database's URL.
    std::string newDatabase();
    const std::string& error() const { return error_; }
    ~PostgresCluster();

  private:
    PostgresCluster();
    std::string run(const std::string& command, int& status);
    std::string dir_, bin_, user_, error_;
    int databases_ = 0;
    bool started_ = false;
};

} // namespace server::test
