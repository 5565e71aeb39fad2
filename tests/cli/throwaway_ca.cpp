/*
 * Builds a small set of TLS certificates by running the openssl program once per step in a scratch
 * folder. The constructor first makes two self-signed authorities, then the database and
 * configuration that openssl ca needs, and only then the server certificates, which the first
 * authority signs; the client pairs sign themselves. MakeAuthDir and OpenTrusting work from the
 * files made there. A step that fails throws, so a constructed object has its full set.
 */
#include "throwaway_ca.h"

#include "link/tls_settings.h"
#include "support/child_process.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::filesystem::path kOpenssl = "/usr/bin/openssl";

// Runs openssl with args in folder; throws when it fails.
void Openssl(const std::filesystem::path& folder, std::vector<std::string> args) {
    // env -C changes the directory in the child alone, so the callers can pass bare file names and
    // this process stays where it is.
    std::vector<std::string> argv = {"/usr/bin/env", "-C", folder.string(), kOpenssl.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const SpawnedChild child =
        SpawnChild(argv, ChildStream::Null, ChildStream::Null, InheritedEnvironment());
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    // A child killed by a signal has no exit status, so WIFEXITED is asked first.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string command = "openssl";
        for (const std::string& arg : args) {
            command += " " + arg;
        }
        throw std::runtime_error("failed: " + command);
    }
}

// -nodes leaves the key unencrypted; otherwise openssl would want a passphrase.
const std::vector<std::string> kNewKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                                          "-nodes"};

std::vector<std::string> Joined(std::vector<std::string> first,
                                const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

} // namespace

bool ThrowawayCa::Installed() {
    return ::access(kOpenssl.c_str(), X_OK) == 0;
}

ThrowawayCa::ThrowawayCa() {
    const std::filesystem::path& folder = m_dir.Path();
    // The names become both file names and subjects: ca gives ca.key, ca.pem and the common name
    // "Test ca".
    for (const std::string name : {"ca", "other-ca"}) {
        Openssl(folder, Joined({"req", "-x509"},
                               Joined(kNewKey, {"-keyout", name + ".key", "-out", name + ".pem",
                                                "-days", "2", "-subj", "/CN=Test " + name})));
    }
    m_caFile = folder / "ca.pem";
    m_caKey = folder / "ca.key";
    m_otherCaFile = folder / "other-ca.pem";
    // openssl ca keeps a small database; it is the one way to give a certificate past dates.
    std::filesystem::create_directory(folder / "db");
    // openssl ca expects its index to exist, even with no entry; opening the stream is enough to
    // create it.
    std::ofstream(folder / "db" / "index.txt");
    std::ofstream(folder / "db" / "serial") << "01\n";
    // copy_extensions carries the subjectAltName from the request into the certificate; without it
    // the signed certificate would lack the names a client checks. The policy asks for a common
    // name and nothing else.
    std::ofstream(folder / "ca.cnf") << "[ca]\ndefault_ca = test\n[test]\n"
                                        "database = db/index.txt\nserial = db/serial\n"
                                        "new_certs_dir = db\ndefault_md = sha256\n"
                                        "policy = any\ncopy_extensions = copy\n"
                                        "[any]\ncommonName = supplied\n";
    const std::string here = "subjectAltName=IP:127.0.0.1,DNS:localhost";
    m_server = SignedServer("server", here, "-days 2");
    m_expiredServer = SignedServer("expired", here,
                                   "-startdate 20200101000000Z -enddate "
                                   "20200102000000Z");
    m_otherNameServer =
        SignedServer("other-name", "subjectAltName=DNS:unit-server.example", "-days 2");
    m_client = SelfSigned("client");
    m_strangerClient = SelfSigned("stranger");
}

// Takes two steps: a request that holds the new key's names, then the authority's signature on it.
// The files are called after name, so each call needs a name of its own or it overwrites an
// earlier pair.
KeyPair ThrowawayCa::SignedServer(const std::string& name, const std::string& altNames,
                                  const std::string& validity) const {
    const std::filesystem::path& folder = m_dir.Path();
    Openssl(folder,
            Joined({"req"}, Joined(kNewKey, {"-keyout", name + ".key", "-out", name + ".csr",
                                             "-subj", "/CN=" + name, "-addext", altNames})));
    // -batch makes openssl sign without asking for confirmation.
    std::vector<std::string> sign = {"ca",    "-batch",      "-config",  "ca.cnf",
                                     "-cert", "ca.pem",      "-keyfile", "ca.key",
                                     "-in",   name + ".csr", "-out",     name + ".pem"};
    std::string word;
    // Splits the options at blanks, as each must be its own argument: "-days 2" becomes "-days"
    // and "2".
    for (std::istringstream words(validity); words >> word;) {
        sign.push_back(word);
    }
    Openssl(folder, sign);
    return {folder / (name + ".pem"), folder / (name + ".key")};
}

// Every pair gets the common name "bench" whatever its file name, so client and stranger differ in
// key and certificate but not in the user they claim to be.
KeyPair ThrowawayCa::SelfSigned(const std::string& name) const {
    const std::filesystem::path& folder = m_dir.Path();
    Openssl(folder, Joined({"req", "-x509"},
                           Joined(kNewKey, {"-keyout", name + ".key", "-out", name + ".pem",
                                            "-days", "2", "-subj", "/CN=bench"})));
    std::filesystem::permissions(folder / (name + ".key"), std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::owner_write);
    return {folder / (name + ".pem"), folder / (name + ".key")};
}

std::filesystem::path ThrowawayCa::MakeAuthDir() const {
    const std::filesystem::path authDir = m_dir.Path() / "auth";
    const std::filesystem::path allowed = authDir / "bench" / "allowed_certs";
    std::filesystem::create_directories(allowed);
    // Overwriting lets a second call succeed on the same folder.
    std::filesystem::copy_file(m_client.cert, allowed / "client.pem",
                               std::filesystem::copy_options::overwrite_existing);
    // OpenSSL finds certificates in a directory by links named after a hash of the subject; rehash
    // makes these, so it must run after the copy.
    Openssl(allowed, {"rehash", "."});
    return authDir;
}

PortHandle ThrowawayCa::OpenTrusting(SerialApi& serial, const std::string& portName,
                                     std::error_code& error) const {
    // The settings belong to the process, not to the port, so they are put in place just before
    // the open and cleared right after it.
    SetTlsClientSettings({.caFile = m_caFile, .certFile = {}, .keyFile = {}});
    const PortHandle port = serial.OpenPort(portName, error, {});
    SetTlsClientSettings({});
    return port;
}
