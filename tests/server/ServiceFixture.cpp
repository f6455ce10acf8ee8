/*
 * Runs external programs for the tests and turns their output into something to connect to.
 * ServiceProcess forks the server, waits for its announcement on a pipe and derives the base URL
 * from it, while standard error goes to a log file that stays readable after the process ends.
 * PostgresCluster does its setup in the constructor and records a failure in error_ instead of
 * throwing; started_ then decides whether newDatabase and the destructor have a server to talk to.
 */
#include "server/ServiceFixture.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <libpq-fe.h>
#include <pwd.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace server::test {

namespace {

constexpr const char* kClusterUser = "brummo-pg";

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Splits on whitespace only and knows no quoting, so a path containing a space becomes two
// arguments.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

} // namespace

int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The port stays zero from the initialiser, which makes bind pick a free one; getsockname then
    // reads it back. Once the socket closes, another process may take that port.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

bool ServiceProcess::start(const std::string& dbUrl, std::string& error, const std::string& extraArgs) {
    char pattern[] = "/tmp/brummo-server-log-XXXXXX";
    int logFd = ::mkstemp(pattern);
    // mkstemp has replaced the X's in place, so pattern now holds the real file name.
    logPath_ = pattern;
    int out[2];
    if (logFd < 0 || ::pipe(out) != 0) {
        error = "no pipe";
        return false;
    }
    std::vector<std::string> args = {
        BRUMMO_SERVER_BINARY,  "--listen",  "127.0.0.1:0", "--db",        dbUrl,  "--content",
        BRUMMO_SERVER_CONTENT, "--threads", "8",           "--log-level", "debug"};
    for (const auto& w : words(extraArgs))
        args.push_back(w);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], 1);
        ::dup2(logFd, 2);
        ::close(out[0]);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        // Reached only if execv fails. _Exit skips the static destructors inherited from the test
        // program, one of which would stop the shared PostgreSQL cluster.
        std::_Exit(127);
    }
    ::close(out[1]);
    ::close(logFd);
    // The first line of standard output names the port once it serves.
    std::string line;
    char c;
    // Blocks until a full line arrives or the child exits. End of file can arrive only because the
    // parent has closed its own copy of the write end.
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(out[0]);
    const std::string prefix = "listening on ";
    if (line.rfind(prefix, 0) != 0) {
        // Reaping the child first means the log quoted in the error is complete.
        stop();
        error = "brummo-server did not start: " + log();
        return false;
    }
    base_ = "http://" + line.substr(prefix.size());
    return true;
}

int ServiceProcess::stop() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Makes a second stop, such as the destructor's after an explicit one, return -1 without
    // signalling anything.
    pid_ = 0;
    // A death by signal is reported the way a shell does: SIGKILL, 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ServiceProcess::log() const {
    return readAll(logPath_);
}

PostgresCluster& PostgresCluster::shared() {
    static PostgresCluster cluster;
    return cluster;
}

std::string PostgresCluster::run(const std::string& command, int& status) {
    // As root every cluster command runs as the unprivileged user that owns the cluster.
    // From a folder the cluster's user may enter: the tests' own may be private to root.
    const std::string full = "cd " + dir_ + " && " +
                             (::geteuid() == 0 ? "runuser -u " + user_ + " -- " : std::string()) + command +
                             " 2>&1";
    std::string output;
    if (FILE* p = ::popen(full.c_str(), "r")) {
        std::array<char, 512> buf;
        while (std::fgets(buf.data(), buf.size(), p))
            output += buf.data();
        // This is a wait status rather than a plain exit code, so callers only compare it with
        // zero.
        status = ::pclose(p);
    } else {
        status = -1;
    }
    return output;
}

PostgresCluster::PostgresCluster() {
    // Debian keeps the server programs per major version; the newest installed one serves.
    std::error_code ec;
    // With the error code passed in, a missing folder yields an empty loop instead of an
    // exception.
    std::vector<std::string> versions;
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec))
        if (fs::exists(entry.path() / "bin" / "initdb")) versions.push_back(entry.path().filename().string());
    // Compared as numbers, since as text "9" would sort after "16".
    std::sort(versions.begin(), versions.end(), [](const std::string& a, const std::string& b) {
        return std::atoi(a.c_str()) < std::atoi(b.c_str());
    });
    if (!versions.empty()) bin_ = "/usr/lib/postgresql/" + versions.back() + "/bin";
    if (bin_.empty()) {
        error_ = "PostgreSQL's initdb is not installed (Debian package postgresql)";
        return;
    }
    user_ = kClusterUser;
    if (::geteuid() == 0 && !::getpwnam(kClusterUser)) {
        const std::string add = std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") +
                                kClusterUser + " 2>&1";
        // The second lookup accepts a failed useradd when another process created the user in the
        // meantime.
        if (std::system(add.c_str()) != 0 && !::getpwnam(kClusterUser)) {
            error_ = std::string("cannot create the system user ") + kClusterUser;
            return;
        }
    }
    if (::geteuid() != 0) user_ = ::getpwuid(::geteuid())->pw_name;
    char pattern[] = "/tmp/brummo-pg-XXXXXX";
    if (!::mkdtemp(pattern)) {
        error_ = "no temporary folder";
        return;
    }
    dir_ = pattern;
    if (::geteuid() == 0) {
        const passwd* pw = ::getpwnam(kClusterUser);
        // mkdtemp makes the folder accessible to its owner alone, so without this the cluster's
        // user could not even enter it.
        if (::chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
            error_ = "cannot hand the cluster folder to " + user_;
            return;
        }
    }
    int status = 0;
    std::string out = run(bin_ + "/initdb --auth=trust --no-sync --encoding=UTF8 --locale=C -U " + user_ +
                              " -D " + dir_ + "/data",
                          status);
    if (status != 0) {
        error_ = "initdb failed: " + out;
        return;
    }
    // The -l log file also keeps the server from holding run's pipe open, which would leave run
    // reading forever. -F turns off fsync, acceptable for data that is thrown away.
    out = run(bin_ + "/pg_ctl -D " + dir_ + "/data -l " + dir_ + "/log -w -o \"-k " + dir_ +
                  " -c listen_addresses='' -F\" start",
              status);
    if (status != 0) {
        error_ = "pg_ctl start failed: " + out + readAll(dir_ + "/log");
        return;
    }
    started_ = true;
}

PostgresCluster::~PostgresCluster() {
    if (started_) {
        int status = 0;
        // Immediate mode skips the shutdown checkpoint, and -w waits for the server to end before
        // its folder is deleted.
        run(bin_ + "/pg_ctl -D " + dir_ + "/data -m immediate -w stop", status);
    }
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
}

std::string PostgresCluster::newDatabase() {
    if (!started_) return "";
    // Process id and counter keep names distinct: process 4312 gets brummo_4312_1, then
    // brummo_4312_2.
    const std::string name = "brummo_" + std::to_string(::getpid()) + "_" + std::to_string(++databases_);
    // CREATE DATABASE needs a connection to an existing database, hence postgres. A host that is
    // an absolute path makes libpq use the Unix socket in that folder.
    const std::string admin = "postgresql:///postgres?host=" + dir_ + "&user=" + user_;
    PGconn* c = PQconnectdb(admin.c_str());
    if (PQstatus(c) == CONNECTION_OK) PQclear(PQexec(c, ("CREATE DATABASE " + name).c_str()));
    PQfinish(c);
    return "postgresql:///" + name + "?host=" + dir_ + "&user=" + user_;
}

} // namespace server::test
