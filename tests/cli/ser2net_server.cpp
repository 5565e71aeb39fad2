/*
 * Runs one ser2net process on a loopback port for the lifetime of the owning object. The
 * constructor makes a scratch directory, writes the YAML configuration into it, spawns the program
 * and polls the kernel's socket table until the port listens, so once it returns a client can
 * connect. The process id ties start and end together: positive while there is a child to kill and
 * reap, -1 otherwise. Stop may be called early; the destructor calls it again before it deletes
 * the directory.
 */
#include "ser2net_server.h"

#include "support/loopback_server.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
using namespace std::chrono_literals;

const std::filesystem::path kSer2netProgram = "/usr/sbin/ser2net";
constexpr auto kStartLimit = 10s;

std::string Accepter(RemotePortKind kind, std::uint16_t port,
                     const std::optional<Ser2netTls>& tls) {
    std::string tcp = "tcp,127.0.0.1," + std::to_string(port);
    if (tls) {
        tcp = "ssl(key=" + tls->key.string() + ",cert=" + tls->cert.string() +
              (tls->authDir.empty() ? "" : ",clientauth") + ")," + tcp;
    }
    return kind == RemotePortKind::Rfc2217 ? "telnet(rfc2217)," + tcp : tcp;
}

// Whether something listens on 127.0.0.1:port, read from the kernel's socket table so that no
// probing connection takes the server's one client place.
bool ListensOnLoopback(std::uint16_t port) {
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot;
        std::string local;
        std::string remote;
        std::string state;
        fields >> slot >> local >> remote >> state;
        if (local == wanted && state == "0A") { // TCP_LISTEN
            return true;
        }
    }
    return false;
}

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

bool Ser2netServer::Installed() {
    return ::access(kSer2netProgram.c_str(), X_OK) == 0;
}

Ser2netServer::Ser2netServer(RemotePortKind kind, const std::string& devicePath,
                             const std::optional<Ser2netTls>& tls) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "veltor-ser2net-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_directory = pattern;
    const std::uint16_t port = UnusedLoopbackPort();
    m_portName = std::string(kind == RemotePortKind::Rfc2217 ? "rfc2217" : "socket") +
                 (tls ? "+tls" : "") + "://127.0.0.1:" + std::to_string(port);

    const std::filesystem::path config = m_directory / "ser2net.yaml";
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the append below reopens it.
    std::ofstream(config) << "%YAML 1.1\n---\n"
                          << "connection: &unit\n"
                          << "    accepter: " << Accepter(kind, port, tls) << "\n"
                          << "    connector: serialdev," << devicePath << ",115200n81,local\n";
    if (tls && !tls->authDir.empty()) {
        std::ofstream(config, std::ios::app) << "    options:\n"
                                             << "      authdir: " << tls->authDir.string() << "\n";
    }
    const std::string log = (m_directory / "ser2net.log").string();
    // -n keeps ser2net in the foreground, so the spawned process id stays the server's own.
    std::vector<std::string> args = {
        kSer2netProgram.string(), "-n", "-c",
        config.string(),          "-P", (m_directory / "ser2net.pid").string()};
    // These pointers lead into the strings of args, which must stay unchanged until the spawn has
    // returned.
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Has to follow the redirection of stdout, since stderr copies what stdout is at that moment.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_pid = -1;
        throw std::runtime_error("cannot start " + kSer2netProgram.string());
    }

    const auto giveUpAt = std::chrono::steady_clock::now() + kStartLimit;
    while (!ListensOnLoopback(port)) {
        int status = 0;
        // With WNOHANG the call gives 0 while the server runs; getting its id back means it has
        // ended and is already reaped.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            throw std::runtime_error("ser2net ended at once: " + ReadAll(log));
        }
        if (std::chrono::steady_clock::now() > giveUpAt) {
            // A constructor that throws gets no destructor call, so the child must be ended here.
            Stop();
            throw std::runtime_error("ser2net does not listen on " + m_portName + ": " +
                                     ReadAll(log));
        }
        std::this_thread::sleep_for(20ms);
    }
}

Ser2netServer::~Ser2netServer() {
    Stop();
    std::error_code ignored;
    std::filesystem::remove_all(m_directory, ignored);
}

void Ser2netServer::Stop() {
    // A second call does nothing, and kill never sees -1, which would signal every process within
    // reach.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
}
