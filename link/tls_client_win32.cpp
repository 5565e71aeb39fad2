// TlsClient on Windows: not yet built on the system's TLS; every TLS port is refused with the
// reason, never opened without it.
#include "link/tls_client.h"

#include "link/tls_error.h"

std::unique_ptr<TlsClient> TlsClient::Make(const TlsClientSettings& /*settings*/,
                                           std::error_code& error) {
    error = TlsError::Unavailable;
    return nullptr;
}
