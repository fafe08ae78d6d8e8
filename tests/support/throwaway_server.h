#pragma once
// A PostgreSQL server for one test run: a cluster made by initdb in a fresh temporary
// folder, listening on a free port of 127.0.0.1 only, stopped and removed when the object
// goes out of scope. The server is a child of this process that also ends when this
// process dies (a crashed test leaves no server running).
//
// PostgreSQL refuses to run as root: a root process runs the server binaries as the
// `postgres` system user the Debian package creates. KADRELA_TEST_SERVER=CONNECTION uses
// that server instead of starting one (the tests make schemas of their own in it).
//
//     ThrowawayServer server;            // throws std::runtime_error with the reason
//     server.connectionString();         // "postgresql://kadrela@127.0.0.1:PORT/postgres"
//
// A benchmark whose town takes long to build keeps its cluster instead: given a folder, the
// cluster is made there by initdb only when the folder holds none, started on a free port
// with the extra settings, stopped (fast shutdown) when the object goes and its files left
// for the next run.
//
//     ThrowawayServer server(workFolder / "cluster", {"autovacuum=off"});

#include <libpq-fe.h>

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kadrela::testing {

class ThrowawayServer {
public:
    ThrowawayServer() { startOrUseGiven(); }
    // The cluster kept in keptFolder (see above); settings are "name=value" for postgres -c.
    ThrowawayServer(std::filesystem::path keptFolder, std::vector<std::string> settings)
        : m_folder(std::move(keptFolder)), m_settings(std::move(settings)), m_kept(true)
    {
        startOrUseGiven();
    }
    ~ThrowawayServer() { stop(); }
    ThrowawayServer(const ThrowawayServer &) = delete;
    ThrowawayServer &operator=(const ThrowawayServer &) = delete;

    // libpq URI of the server's "postgres" database, without a schema.
    const std::string &connectionString() const { return m_connection; }
    // The server's main process (its sessions are its children); -1 for a server
    // KADRELA_TEST_SERVER names.
    pid_t serverProcess() const { return m_server; }

private:
    void startOrUseGiven()
    {
        if (const char *given = std::getenv("KADRELA_TEST_SERVER"); given && *given) {
            m_connection = given;
            return;
        }
        try {
            start();
        } catch (...) {
            stop();
            throw;
        }
    }

    static std::filesystem::path binaries()
    {
        // Debian installs each major version under its own folder; the newest one wins.
        std::filesystem::path best;
        std::error_code ec;
        for (const auto &entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
            if (std::filesystem::exists(entry.path() / "bin" / "initdb")
                && (best.empty() || std::stoi(entry.path().filename().string()) > std::stoi(best.filename().string())))
                best = entry.path();
        }
        if (best.empty())
            throw std::runtime_error("no PostgreSQL server binaries under /usr/lib/postgresql (scripts/setup installs the postgresql package)");
        return best / "bin";
    }

    static std::string fileText(const std::filesystem::path &path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The system's temporary folder, or /tmp when the server's user could not reach into
    // it (a TMPDIR under root's home).
    std::filesystem::path temporaryBase() const
    {
        const auto base = std::filesystem::temp_directory_path();
        if (!m_asPostgres)
            return base;
        for (auto folder = base; !folder.empty(); folder = folder.parent_path()) {
            struct stat info {};
            if (::stat(folder.c_str(), &info) != 0 || !(info.st_mode & S_IXOTH))
                return "/tmp";
            if (folder == folder.parent_path())
                break;
        }
        return base;
    }

    static int freePort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            throw std::runtime_error("cannot open a socket to find a free port");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
                        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0;
        ::close(fd);
        if (!ok)
            throw std::runtime_error("cannot find a free port on 127.0.0.1");
        return ntohs(address.sin_port);
    }

    // Forks a child that becomes the server's user, sends its output to logFile and runs
    // program; with dieWithParent the child gets SIGQUIT (immediate shutdown) when this
    // process ends.
    pid_t launch(const std::vector<std::string> &argv, const std::filesystem::path &logFile, bool dieWithParent)
    {
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid < 0)
            throw std::runtime_error("fork failed");
        if (pid != 0)
            return pid;
        if (m_asPostgres) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(m_gid) != 0 || ::setuid(m_uid) != 0)
                ::_exit(120);
        }
        // Set after the change of user, which clears it.
        if (dieWithParent && (::prctl(PR_SET_PDEATHSIG, SIGQUIT) != 0 || ::getppid() != parent))
            ::_exit(121);
        if (::chdir(m_folder.c_str()) != 0)
            ::_exit(122);
        const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (log < 0)
            ::_exit(123);
        ::dup2(log, 1);
        ::dup2(log, 2);
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0)
            ::dup2(null, 0);
        std::vector<char *> args;
        for (const auto &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(124);
    }

    static std::string exitText(int status)
    {
        if (WIFSIGNALED(status))
            return "killed by signal " + std::to_string(WTERMSIG(status));
        switch (WEXITSTATUS(status)) {
        case 120: return "could not become the postgres user";
        case 121: return "could not tie the server to the test process";
        case 122: return "could not enter the cluster's folder";
        case 123: return "could not write the log file";
        case 124: return "could not run the server binary";
        default: return "exit code " + std::to_string(WEXITSTATUS(status));
        }
    }

    void start()
    {
        const auto bin = binaries();
        m_asPostgres = ::geteuid() == 0;
        if (m_asPostgres) {
            const passwd *user = ::getpwnam("postgres");
            if (!user)
                throw std::runtime_error("running as root and there is no postgres system user to run the server as "
                                         "(scripts/setup installs the postgresql package, which creates it)");
            m_uid = user->pw_uid;
            m_gid = user->pw_gid;
        }
        if (m_kept) {
            m_folder = std::filesystem::absolute(m_folder);
            std::filesystem::create_directories(m_folder);
        } else {
            std::string pattern = (temporaryBase() / "kadrela-pg-XXXXXX").string();
            if (!::mkdtemp(pattern.data()))
                throw std::runtime_error("cannot make a temporary folder for the cluster");
            m_folder = pattern;
        }
        if (m_asPostgres && ::chown(m_folder.c_str(), m_uid, m_gid) != 0)
            throw std::runtime_error("cannot hand " + m_folder.string() + " to the postgres user");

        int status = 0;
        if (!m_kept || !std::filesystem::exists(m_folder / "data" / "PG_VERSION")) {
            const auto initdbLog = m_folder / "initdb.log";
            const pid_t initdb = launch({(bin / "initdb").string(), "-D", (m_folder / "data").string(), "-U", "kadrela",
                                         "-A", "trust", "-E", "UTF8", "--locale=C.UTF-8", "--no-sync"},
                                        initdbLog, true);
            ::waitpid(initdb, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                throw std::runtime_error("initdb failed (" + exitText(status) + ") in " + m_folder.string() + ":\n"
                                         + fileText(initdbLog));
        }

        // Another program may take the port between our probe and the server's bind: then
        // the server stops at once and another port is tried.
        std::string lastLog;
        for (int attempt = 0; attempt < 5; ++attempt) {
            const int port = freePort();
            const auto log = m_folder / ("server-" + std::to_string(attempt) + ".log");
            std::vector<std::string> argv = {(bin / "postgres").string(), "-D", (m_folder / "data").string(), "-p",
                                             std::to_string(port), "-c", "listen_addresses=127.0.0.1",
                                             "-c", "unix_socket_directories=", "-c", "fsync=off",
                                             "-c", "synchronous_commit=off", "-c", "full_page_writes=off",
                                             "-c", "shared_buffers=32MB", "-c", "dynamic_shared_memory_type=mmap",
                                             "-c", "max_connections=50"};
            for (const std::string &setting : m_settings) {
                argv.push_back("-c");
                argv.push_back(setting);
            }
            m_server = launch(argv, log, true);
            const std::string conninfo = "host=127.0.0.1 port=" + std::to_string(port) + " user=kadrela dbname=postgres connect_timeout=10";
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
            for (;;) {
                if (PQping(conninfo.c_str()) == PQPING_OK) {
                    m_connection = "postgresql://kadrela@127.0.0.1:" + std::to_string(port) + "/postgres";
                    return;
                }
                if (::waitpid(m_server, &status, WNOHANG) == m_server) {
                    m_server = -1;
                    lastLog = "server stopped (" + exitText(status) + "):\n" + fileText(log);
                    break;
                }
                if (std::chrono::steady_clock::now() > deadline)
                    throw std::runtime_error("the server did not accept connections within 180 s:\n" + fileText(log));
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (lastLog.find("could not bind") == std::string::npos && lastLog.find("already in use") == std::string::npos)
                break;
        }
        throw std::runtime_error("the PostgreSQL server did not start: " + lastLog);
    }

    void stop()
    {
        if (m_server > 0) {
            // Fast shutdown; an immediate one, then a kill, when it takes too long.
            const int stopSignals[] = {SIGINT, SIGQUIT, SIGKILL};
            for (int signal : stopSignals) {
                ::kill(m_server, signal);
                bool ended = false;
                for (int i = 0; i < 600 && !ended; ++i) {
                    ended = ::waitpid(m_server, nullptr, WNOHANG) == m_server;
                    if (!ended)
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
                if (ended)
                    break;
            }
            m_server = -1;
        }
        if (!m_folder.empty() && !m_kept) {
            std::error_code ec;
            std::filesystem::remove_all(m_folder, ec);
            m_folder.clear();
        }
    }

    std::filesystem::path m_folder;
    std::vector<std::string> m_settings;
    bool m_kept = false;
    std::string m_connection;
    pid_t m_server = -1;
    bool m_asPostgres = false;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

} // namespace kadrela::testing
