// PlatformSerial(): one serial layer for every kind of port name. The name picks the backend
// when a port is opened; afterwards its handle leads back to the same backend.
#include "link/remote_port_address.h"
#include "link/serial_backends.h"

#include <map>
#include <mutex>

namespace {

SerialApi& BackendForName(const std::string& path) {
    const std::optional<RemotePortKind> kind = RemotePortKindOf(path);
    if (!kind) {
        return LocalSerial();
    }
    return *kind == RemotePortKind::Rfc2217 ? Rfc2217Serial() : RawSocketSerial();
}

// Remembers which backend opened each handle and forwards every later call there. The map is keyed
// by the handle alone, so ports open at the same time in different backends must have different
// handles; a repeated number would replace the earlier entry.
class RoutingSerial final : public SerialApi {
  public:
    PortHandle OpenPort(const std::string& path, std::error_code& error,
                        const SerialNoteSink& notes) override {
        SerialApi& backend = BackendForName(path);
        // Runs without the lock, since connecting to a server may take seconds and calls on other
        // ports need the map meanwhile.
        const PortHandle port = backend.OpenPort(path, error, notes);
        // Failed opens all return the same handle value, so none of them may enter the map.
        if (port != kInvalidPortHandle) {
            const std::scoped_lock lock(m_mutex);
            m_backends[port] = &backend;
        }
        return port;
    }

    // BackendFor has released the lock by the time it returns, so neither this call nor a blocking
    // read or write runs under it.
    std::error_code PurgePort(PortHandle port) override { return BackendFor(port).PurgePort(port); }
    std::error_code PurgeInput(PortHandle port, std::size_t& discarded) override {
        return BackendFor(port).PurgeInput(port, discarded);
    }
    bool HasPhysicalLine(PortHandle port) override {
        return BackendFor(port).HasPhysicalLine(port);
    }

    std::error_code GetLineSettings(PortHandle port, SerialLineSettings& settings) override {
        return BackendFor(port).GetLineSettings(port, settings);
    }

    std::error_code SetLineSettings(PortHandle port, const SerialLineSettings& settings) override {
        return BackendFor(port).SetLineSettings(port, settings);
    }

    std::error_code GetTimeouts(PortHandle port, SerialTimeouts& timeouts) override {
        return BackendFor(port).GetTimeouts(port, timeouts);
    }

    std::error_code SetTimeouts(PortHandle port, const SerialTimeouts& timeouts) override {
        return BackendFor(port).SetTimeouts(port, timeouts);
    }

    std::size_t WritePort(PortHandle port, const std::uint8_t* data, std::size_t count,
                          std::error_code& error) override {
        return BackendFor(port).WritePort(port, data, count, error);
    }

    std::size_t ReadPort(PortHandle port, std::uint8_t* buffer, std::size_t count,
                         std::error_code& error) override {
        return BackendFor(port).ReadPort(port, buffer, count, error);
    }

    void ClosePort(PortHandle port) override {
        // Looked up before the entry is erased; afterwards a remote handle would be taken for a
        // local one.
        SerialApi& backend = BackendFor(port);
        {
            const std::scoped_lock lock(m_mutex);
            // Erased before the backend closes the port. Once closed, its number may be given to a
            // port opened on another thread, and erasing later would remove that port's entry.
            m_backends.erase(port);
        }
        backend.ClosePort(port);
    }

  private:
    // A handle this layer did not open goes to the local backend, which refuses it as before.
    SerialApi& BackendFor(PortHandle port) {
        const std::scoped_lock lock(m_mutex);
        const auto found = m_backends.find(port);
        return found == m_backends.end() ? LocalSerial() : *found->second;
    }

    std::mutex m_mutex;
    std::map<PortHandle, SerialApi*> m_backends;
};

} // namespace

SerialApi& PlatformSerial() {
    // One object for the whole process, so a handle opened by one caller is found for any other.
    static RoutingSerial serial;
    return serial;
}
