// Why a remote port over TLS was refused: the server's certificate, the handshake, or the
// client's own files. Every one ends the connection before a byte of data is sent.
#pragma once

#include <system_error>

enum class TlsError {
    CertificateExpired = 1,
    CertificateNotYetValid,
    UnknownIssuer, // the chain leads to no certificate of the trust store or of --tls-ca
    NameMismatch,  // the certificate is not for the host name or address of the port
    CertificateInvalid,
    HandshakeRefused, // the server ended the handshake, or no version or cipher was agreed
    HandshakeTimedOut,
    NotTls, // the server speaks something else
    ClientCertificateRequired,
    ClientCertificateRefused,
    CaFileUnreadable,
    TrustStoreUnavailable,
    CertificateFileUnreadable,
    KeyFileUnreadable,
    KeyFileOpenToOthers,
    KeyDoesNotMatchCertificate,
    KeyWithoutCertificate, // one of --tls-cert and --tls-key without the other
    ClientCertificateUnsupported,
    Unavailable,      // the TLS library could not be set up
    ConnectionBroken, // a record that could not be read or written: the stream is unusable
};

const std::error_category& TlsCategory();
std::error_code make_error_code(TlsError error);

template <> struct std::is_error_code_enum<TlsError> : std::true_type {};
