// TlsClient on OpenSSL. The socket stays non-blocking: OpenSSL asks to be called again when it
// wants to read or write, and every such wait is one on the socket with the deadline's time left.
#include "link/tls_client.h"

#include "link/tls_error.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>

#include <array>

namespace {

using namespace std::chrono_literals;

// In TLS 1.3 a server judges the client's certificate after the client's handshake has ended:
// it sends its session tickets when it takes the certificate, and closes the connection when
// not. A server that sends no tickets is taken as accepting once this has passed.
constexpr auto kCertificateVerdictWait = 1s;

// What the callback of one handshake saw.
struct HandshakeMarks {
    bool certificateAsked = false;
};

struct ContextDeleter {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SessionDeleter {
    void operator()(SSL* session) const { SSL_free(session); }
};
using Context = std::unique_ptr<SSL_CTX, ContextDeleter>;
using Session = std::unique_ptr<SSL, SessionDeleter>;

// The oldest error OpenSSL queued, in its words, for notes; the queue is left empty.
std::string TakeLibraryError() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return "no further detail";
    }
    std::array<char, 256> text{};
    ERR_error_string_n(code, text.data(), text.size());
    return text.data();
}

std::error_code VerifyFailure(long result) {
    switch (result) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return TlsError::CertificateExpired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return TlsError::CertificateNotYetValid;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return TlsError::UnknownIssuer;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return TlsError::NameMismatch;
    default:
        return TlsError::CertificateInvalid;
    }
}

// What an alert or error from the server during or just after the handshake means.
std::error_code LibraryFailure(unsigned long code) {
    if (ERR_GET_LIB(code) != ERR_LIB_SSL) {
        return TlsError::HandshakeRefused;
    }
    switch (ERR_GET_REASON(code)) {
    case SSL_R_WRONG_VERSION_NUMBER:
    case SSL_R_PACKET_LENGTH_TOO_LONG:
    case SSL_R_HTTP_REQUEST:
    case SSL_R_UNKNOWN_PROTOCOL:
        return TlsError::NotTls;
    case SSL_R_TLSV13_ALERT_CERTIFICATE_REQUIRED:
        return TlsError::ClientCertificateRequired;
    case SSL_R_SSLV3_ALERT_BAD_CERTIFICATE:
    case SSL_R_TLSV1_ALERT_UNKNOWN_CA:
    case SSL_R_SSLV3_ALERT_CERTIFICATE_EXPIRED:
    case SSL_R_SSLV3_ALERT_CERTIFICATE_REVOKED:
    case SSL_R_SSLV3_ALERT_CERTIFICATE_UNKNOWN:
    case SSL_R_SSLV3_ALERT_UNSUPPORTED_CERTIFICATE:
    case SSL_R_TLSV1_ALERT_ACCESS_DENIED:
        return TlsError::ClientCertificateRefused;
    default:
        return TlsError::HandshakeRefused;
    }
}

// OpenSSL's socket BIO writes with write(), which raises SIGPIPE on a connection the server has
// reset; a program that does not ignore the signal (the dialog) would end. This BIO is the
// socket BIO with send(MSG_NOSIGNAL) for its writes, as TcpSocket sends.
int SendWithoutSignal(BIO* bio, const char* data, int length) {
    int fd = -1;
    BIO_get_fd(bio, &fd);
    const ssize_t sent = ::send(fd, data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    BIO_clear_retry_flags(bio);
    if (sent < 0 && (errno == EAGAIN || errno == EINTR)) {
        BIO_set_retry_write(bio);
    }
    return static_cast<int>(sent);
}

const BIO_METHOD* SocketWithoutSignal() {
    static BIO_METHOD* const kMethod = [] {
        const BIO_METHOD* socket = BIO_s_socket();
        BIO_METHOD* made =
            BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR,
                         "socket without SIGPIPE");
        if (made != nullptr) {
            BIO_meth_set_write(made, SendWithoutSignal);
            BIO_meth_set_read(made, BIO_meth_get_read(socket));
            BIO_meth_set_puts(made, BIO_meth_get_puts(socket));
            BIO_meth_set_ctrl(made, BIO_meth_get_ctrl(socket));
            BIO_meth_set_create(made, BIO_meth_get_create(socket));
            BIO_meth_set_destroy(made, BIO_meth_get_destroy(socket));
        }
        return made;
    }();
    return kMethod;
}

bool IsIpAddress(const std::string& host) {
    std::array<unsigned char, 16> address{};
    return ::inet_pton(AF_INET, host.c_str(), address.data()) == 1 ||
           ::inet_pton(AF_INET6, host.c_str(), address.data()) == 1;
}

// ssh's rule for private keys: none that its group or others may read or write.
bool OpenToOthers(const std::filesystem::path& file) {
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 && (status.st_mode & (S_IRWXG | S_IRWXO)) != 0;
}

class OpenSslStream final : public ByteStream {
  public:
    OpenSslStream(TcpSocket socket, Session session)
        : m_socket(std::move(socket)), m_session(std::move(session)) {}

    ~OpenSslStream() override {
        if (!m_broken) {
            SSL_shutdown(m_session.get()); // a close_notify, if it fits; nothing is waited for
        }
    }

    SocketSend Send(const std::uint8_t* data, std::size_t count, SerialDeadline deadline) override {
        std::size_t sent = 0;
        while (sent < count && !m_broken) {
            std::size_t written = 0;
            const int result = SSL_write_ex(m_session.get(), data + sent, count - sent, &written);
            if (result == 1) {
                sent += written;
                continue;
            }
            if (!WaitAfter(SSL_get_error(m_session.get(), result), deadline)) {
                // A record half written cannot be taken back: the stream cannot go on.
                m_broken = true;
            }
        }
        return {.count = sent, .closed = m_broken};
    }

    SocketReceive Receive(std::uint8_t* buffer, std::size_t capacity,
                          SerialDeadline deadline) override {
        while (!m_broken) {
            std::size_t taken = 0;
            const int result = SSL_read_ex(m_session.get(), buffer, capacity, &taken);
            if (result == 1) {
                return {.count = taken, .closed = false};
            }
            const int failure = SSL_get_error(m_session.get(), result);
            if (failure != SSL_ERROR_WANT_READ && failure != SSL_ERROR_WANT_WRITE) {
                Break(failure);
                break;
            }
            // A record that stops half-way is waited for like bytes that do not come.
            if (!Wait(failure == SSL_ERROR_WANT_WRITE, deadline)) {
                return {};
            }
        }
        return {.count = 0, .closed = true};
    }

    std::error_code EndReason() const override { return m_endReason; }

  private:
    bool Wait(bool forWrite, SerialDeadline deadline) const {
        return m_socket.WaitReady(forWrite, deadline);
    }

    // After a write that did not complete: waits as OpenSSL asks; false when the deadline
    // passed or the connection failed.
    bool WaitAfter(int failure, SerialDeadline deadline) {
        if (failure == SSL_ERROR_WANT_READ || failure == SSL_ERROR_WANT_WRITE) {
            return Wait(failure == SSL_ERROR_WANT_WRITE, deadline);
        }
        Break(failure);
        return false;
    }

    void Break(int failure) {
        m_broken = true;
        if (failure == SSL_ERROR_ZERO_RETURN) {
            ERR_clear_error();
            return; // the server closed the stream in order
        }
        const unsigned long code = ERR_peek_error();
        ERR_clear_error();
        m_endReason =
            code != 0 ? LibraryFailure(code) : std::error_code(TlsError::ConnectionBroken);
        if (m_endReason == TlsError::HandshakeRefused) {
            m_endReason = TlsError::ConnectionBroken;
        }
    }

    TcpSocket m_socket;
    Session m_session;
    bool m_broken = false;
    std::error_code m_endReason;
};

class OpenSslClient final : public TlsClient {
  public:
    OpenSslClient(Context context, bool hasCertificate)
        : m_context(std::move(context)), m_hasCertificate(hasCertificate) {}

    std::unique_ptr<ByteStream> Handshake(TcpSocket socket, const std::string& host,
                                          SerialDeadline deadline, const Note& note,
                                          std::error_code& error) override {
        Session session(SSL_new(m_context.get()));
        if (!session || !Prepare(session.get(), socket, host)) {
            note("TLS setup failed: " + TakeLibraryError());
            error = TlsError::Unavailable;
            return nullptr;
        }
        HandshakeMarks marks;
        SSL_set_app_data(session.get(), &marks);
        if (!Connect(session.get(), socket, deadline, note, error) ||
            (m_hasCertificate && !CertificateTaken(session.get(), socket, deadline, note, error))) {
            return nullptr;
        }
        if (marks.certificateAsked && !m_hasCertificate) {
            // Refused here, before any data: the server would drop what is sent without one.
            note("the server asked for a client certificate, and none was given");
            error = TlsError::ClientCertificateRequired;
            return nullptr;
        }
        SSL_set_app_data(session.get(), nullptr);
        note(std::string("TLS ") + SSL_get_version(session.get()) + " (" +
             SSL_get_cipher_name(session.get()) + "), the server's certificate verified for " +
             host);
        return std::make_unique<OpenSslStream>(std::move(socket), std::move(session));
    }

    // Marks that the server asked for a client certificate; there is none to give.
    static int CertificateAsked(SSL* session, X509** /*certificate*/, EVP_PKEY** /*key*/) {
        if (auto* marks = static_cast<HandshakeMarks*>(SSL_get_app_data(session))) {
            marks->certificateAsked = true;
        }
        return 0;
    }

  private:
    static bool Prepare(SSL* session, const TcpSocket& socket, const std::string& host) {
        const BIO_METHOD* method = SocketWithoutSignal();
        BIO* bio = method != nullptr ? BIO_new(method) : nullptr;
        if (bio == nullptr) {
            return false;
        }
        BIO_set_fd(bio, static_cast<int>(socket.Handle()), BIO_NOCLOSE);
        SSL_set_bio(session, bio, bio); // the session owns it now
        SSL_set_hostflags(session, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (IsIpAddress(host)) {
            return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(session), host.c_str()) == 1;
        }
        return SSL_set1_host(session, host.c_str()) == 1 &&
               SSL_set_tlsext_host_name(session, host.c_str()) == 1;
    }

    static bool Connect(SSL* session, const TcpSocket& socket, SerialDeadline deadline,
                        const Note& note, std::error_code& error) {
        for (;;) {
            const int result = SSL_connect(session);
            if (result == 1) {
                return true;
            }
            const int failure = SSL_get_error(session, result);
            if (failure == SSL_ERROR_WANT_READ || failure == SSL_ERROR_WANT_WRITE) {
                if (!socket.WaitReady(failure == SSL_ERROR_WANT_WRITE, deadline)) {
                    ERR_clear_error();
                    error = TlsError::HandshakeTimedOut;
                    return false;
                }
                continue;
            }
            const long verified = SSL_get_verify_result(session);
            if (verified != X509_V_OK) {
                ERR_clear_error();
                note(std::string("the server's certificate: ") +
                     X509_verify_cert_error_string(verified));
                error = VerifyFailure(verified);
                return false;
            }
            const unsigned long code = ERR_peek_error();
            note(code != 0 ? "TLS handshake failed: " + TakeLibraryError()
                           : std::string("the server closed the connection during the TLS "
                                         "handshake"));
            error = code != 0 ? LibraryFailure(code) : std::error_code(TlsError::HandshakeRefused);
            return false;
        }
    }

    // TLS 1.3 with a client certificate sent: waits for the server's verdict on it, before any
    // data is sent that a server refusing it would drop.
    static bool CertificateTaken(SSL* session, const TcpSocket& socket, SerialDeadline deadline,
                                 const Note& note, std::error_code& error) {
        if (SSL_version(session) < TLS1_3_VERSION) {
            return true; // the verdict was part of the handshake
        }
        const SerialDeadline until =
            std::min(*deadline, SerialClock::now() + kCertificateVerdictWait);
        std::uint8_t first = 0;
        std::size_t peeked = 0;
        for (;;) {
            const int result = SSL_peek_ex(session, &first, 1, &peeked);
            if (result == 1) {
                return true; // data from the server: it took the certificate
            }
            if (SSL_get_error(session, result) != SSL_ERROR_WANT_READ) {
                const unsigned long code = ERR_peek_error();
                note(code != 0 ? "after the TLS handshake: " + TakeLibraryError()
                               : std::string("the server closed the connection after the TLS "
                                             "handshake: it did not take the client certificate"));
                error = TlsError::ClientCertificateRefused;
                return false;
            }
            if (SSL_SESSION_has_ticket(SSL_get0_session(session)) == 1 ||
                !socket.WaitReady(false, until)) {
                return true;
            }
        }
    }

    Context m_context;
    bool m_hasCertificate;
};

// Never asks for a pass phrase: a key that needs one is refused instead of waiting on a terminal.
int NoPassphrase(char* /*buffer*/, int /*size*/, int /*rwflag*/, void* /*data*/) {
    return 0;
}

std::error_code LoadClientCertificate(SSL_CTX* context, const TlsClientSettings& settings) {
    if (settings.certFile.empty() != settings.keyFile.empty()) {
        return TlsError::KeyWithoutCertificate;
    }
    if (settings.certFile.empty()) {
        SSL_CTX_set_client_cert_cb(context, OpenSslClient::CertificateAsked);
        return {};
    }
    if (SSL_CTX_use_certificate_chain_file(context, settings.certFile.c_str()) != 1) {
        return TlsError::CertificateFileUnreadable;
    }
    if (OpenToOthers(settings.keyFile)) {
        return TlsError::KeyFileOpenToOthers;
    }
    SSL_CTX_set_default_passwd_cb(context, NoPassphrase);
    if (SSL_CTX_use_PrivateKey_file(context, settings.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        // A key that does not fit the certificate is refused while it is read.
        const bool mismatch = ERR_GET_REASON(ERR_peek_last_error()) == X509_R_KEY_VALUES_MISMATCH;
        return mismatch ? TlsError::KeyDoesNotMatchCertificate : TlsError::KeyFileUnreadable;
    }
    if (SSL_CTX_check_private_key(context) != 1) {
        return TlsError::KeyDoesNotMatchCertificate;
    }
    return {};
}

} // namespace

std::unique_ptr<TlsClient> TlsClient::Make(const TlsClientSettings& settings,
                                           std::error_code& error) {
    Context context(SSL_CTX_new(TLS_client_method()));
    if (!context || SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION) != 1) {
        ERR_clear_error();
        error = TlsError::Unavailable;
        return nullptr;
    }
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    const bool trusted =
        settings.caFile.empty()
            ? SSL_CTX_set_default_verify_paths(context.get()) == 1
            : SSL_CTX_load_verify_locations(context.get(), settings.caFile.c_str(), nullptr) == 1;
    if (!trusted) {
        ERR_clear_error();
        error =
            settings.caFile.empty() ? TlsError::TrustStoreUnavailable : TlsError::CaFileUnreadable;
        return nullptr;
    }
    error = LoadClientCertificate(context.get(), settings);
    ERR_clear_error();
    if (error) {
        return nullptr;
    }
    const bool hasCertificate = !settings.certFile.empty();
    return std::make_unique<OpenSslClient>(std::move(context), hasCertificate);
}
