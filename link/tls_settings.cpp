/*
 * Keeps one process-wide copy of the TLS client settings behind a mutex; the setter replaces it
 * whole.
 */
#include "link/tls_settings.h"

#include <mutex>

namespace {

struct SharedSettings {
    std::mutex mutex;
    TlsClientSettings settings;
};

SharedSettings& Shared() {
    static SharedSettings shared;
    return shared;
}

} // namespace

void SetTlsClientSettings(TlsClientSettings settings) {
    SharedSettings& shared = Shared();
    const std::scoped_lock lock(shared.mutex);
    shared.settings = std::move(settings);
}

TlsClientSettings CurrentTlsClientSettings() {
    SharedSettings& shared = Shared();
    const std::scoped_lock lock(shared.mutex);
    // The copy is made before the lock is released, so no caller sees half-replaced paths.
    return shared.settings;
}
