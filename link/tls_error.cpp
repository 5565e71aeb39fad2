/*
 * Turns a TlsError into a std::error_code and, on demand, into a line of text. make_error_code
 * pairs the enum's number with the category object from TlsCategory; the header's
 * is_error_code_enum specialization lets the standard library call it when a TlsError is assigned
 * to an error_code. The text is looked up only when message() is called, from the number alone.
 */
#include "link/tls_error.h"

#include <string>

namespace {

class TlsErrorCategory final : public std::error_category {
  public:
    const char* name() const noexcept override { return "TLS"; }

    // An error_code carries only an int, so the number is cast back to the enum. That is well
    // defined for any int, since an enum class with no stated type is based on int.
    std::string message(int value) const override {
        switch (static_cast<TlsError>(value)) {
        case TlsError::CertificateExpired:
            return "TLS: the server's certificate has expired";
        case TlsError::CertificateNotYetValid:
            return "TLS: the server's certificate is not valid yet (is the clock right?)";
        case TlsError::UnknownIssuer:
            return "TLS: the server's certificate is from an unknown issuer (not in the "
                   "system's trust store or the --tls-ca file)";
        case TlsError::NameMismatch:
            return "TLS: name mismatch: the server's certificate is not for this host name or "
                   "address";
        case TlsError::CertificateInvalid:
            return "TLS: the server's certificate is not valid";
        case TlsError::HandshakeRefused:
            return "TLS: handshake refused: the server ended the TLS handshake";
        case TlsError::HandshakeTimedOut:
            return "TLS: timed out during the TLS handshake with the serial server";
        case TlsError::NotTls:
            return "TLS: handshake refused: the server does not speak TLS (a plain Telnet or "
                   "TCP port?)";
        case TlsError::ClientCertificateRequired:
            return "TLS: the server demands a client certificate: give one with --tls-cert and "
                   "--tls-key";
        case TlsError::ClientCertificateRefused:
            return "TLS: the server refused the client certificate";
        case TlsError::CaFileUnreadable:
            return "TLS: the --tls-ca file cannot be read or holds no PEM certificate";
        case TlsError::TrustStoreUnavailable:
            return "TLS: the system's trust store cannot be read";
        case TlsError::CertificateFileUnreadable:
            return "TLS: the --tls-cert file cannot be read or holds no PEM certificate";
        case TlsError::KeyFileUnreadable:
            return "TLS: the --tls-key file cannot be read or holds no unencrypted PEM key";
        case TlsError::KeyFileOpenToOthers:
            return "TLS: the --tls-key file can be read by others; it is refused (chmod 600 "
                   "it)";
        case TlsError::KeyDoesNotMatchCertificate:
            return "TLS: the --tls-key key does not belong to the --tls-cert certificate";
        case TlsError::KeyWithoutCertificate:
            return "TLS: --tls-cert and --tls-key are given together or not at all";
        case TlsError::ClientCertificateUnsupported:
            return "TLS: client certificates (--tls-cert, --tls-key) are not supported on this "
                   "system";
        case TlsError::Unavailable:
            return "TLS: the TLS library could not be set up";
        case TlsError::ConnectionBroken:
            return "TLS: the connection to the serial server broke (a TLS record could not be "
                   "read or written)";
        }
        // Reached by a number that names no enumerator: 0, a negative one or one above
        // ConnectionBroken, which is 20. So 21 gives "TLS error 21".
        return "TLS error " + std::to_string(value);
    }
};

} // namespace

const std::error_category& TlsCategory() {
    // Categories are compared by address, so all codes must share this one object. A local static
    // is built once, on first use, even when several threads arrive together.
    static const TlsErrorCategory kCategory;
    return kCategory;
}

std::error_code make_error_code(TlsError error) {
    // CertificateExpired becomes 1, and as the enum starts there, no listed error becomes 0, which
    // an error_code treats as success.
    return {static_cast<int>(error), TlsCategory()};
}
