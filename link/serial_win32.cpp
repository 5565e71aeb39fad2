// The Win32 serial backend: each operation is one call of the Windows communications API on a
// synchronous (not overlapped) handle.
#include "link/comport_settings.h"
#include "link/link_error.h"
#include "link/serial_api.h"
#include "link/serial_backends.h"

#include "base/windows_api.h"
#include "link/windows_text.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace {

HANDLE ToHandle(PortHandle port) {
    return reinterpret_cast<HANDLE>(port);
}

// Counts are clamped to what one call can move; the link never asks for more than 256 bytes.
DWORD ToCallCount(std::size_t count) {
    return static_cast<DWORD>(std::min<std::size_t>(count, std::numeric_limits<DWORD>::max()));
}

// The port record's DCB codes are Win32's own, so the one mapping of DCB fields onto the
// interface's terms serves both.
static_assert(kLineNoparity == NOPARITY && kLineOddparity == ODDPARITY &&
              kLineEvenparity == EVENPARITY && kLineMarkparity == MARKPARITY &&
              kLineSpaceparity == SPACEPARITY);
static_assert(kLineOnestopbit == ONESTOPBIT && kLineOne5stopbits == ONE5STOPBITS &&
              kLineTwostopbits == TWOSTOPBITS);
static_assert(kLineDtrControlDisable == DTR_CONTROL_DISABLE &&
              kLineDtrControlEnable == DTR_CONTROL_ENABLE &&
              kLineDtrControlHandshake == DTR_CONTROL_HANDSHAKE &&
              kLineRtsControlDisable == RTS_CONTROL_DISABLE &&
              kLineRtsControlEnable == RTS_CONTROL_ENABLE &&
              kLineRtsControlHandshake == RTS_CONTROL_HANDSHAKE);

DeviceControlBlock RecordOf(const DCB& dcb) {
    return DeviceControlBlock{.BaudRate = dcb.BaudRate,
                              .fBinary = dcb.fBinary != 0,
                              .fParity = dcb.fParity != 0,
                              .fOutxCtsFlow = dcb.fOutxCtsFlow != 0,
                              .fOutxDsrFlow = dcb.fOutxDsrFlow != 0,
                              .fDtrControl = static_cast<std::uint8_t>(dcb.fDtrControl),
                              .fDsrSensitivity = dcb.fDsrSensitivity != 0,
                              .fOutX = dcb.fOutX != 0,
                              .fInX = dcb.fInX != 0,
                              .fNull = dcb.fNull != 0,
                              .fRtsControl = static_cast<std::uint8_t>(dcb.fRtsControl),
                              .fAbortOnError = dcb.fAbortOnError != 0,
                              .ByteSize = dcb.ByteSize,
                              .Parity = dcb.Parity,
                              .StopBits = dcb.StopBits};
}

SerialLineSettings FromDcb(const DCB& dcb) {
    return LineSettingsOf(RecordOf(dcb));
}

// Writes what the settings decide over the DCB, and binary mode, no error characters and no
// abort on errors, as a raw line needs; every other field keeps what the port reported.
void OverlayOnDcb(const SerialLineSettings& settings, DCB& dcb) {
    DeviceControlBlock record = RecordOf(dcb);
    TakeLineSettings(settings, record);
    dcb.BaudRate = record.BaudRate;
    dcb.fBinary = TRUE;
    dcb.fParity = record.fParity;
    dcb.fOutxCtsFlow = record.fOutxCtsFlow;
    dcb.fOutxDsrFlow = record.fOutxDsrFlow;
    dcb.fDtrControl = record.fDtrControl;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = record.fOutX;
    dcb.fInX = record.fInX;
    dcb.fNull = FALSE;
    dcb.fRtsControl = record.fRtsControl;
    dcb.fAbortOnError = FALSE;
    dcb.ByteSize = record.ByteSize;
    dcb.Parity = record.Parity;
    dcb.StopBits = record.StopBits;
}

DWORD MillisecondCount(std::chrono::milliseconds duration) {
    return static_cast<DWORD>(duration.count());
}

// The reason for GetLastError() after a failed call on the port: the errors a USB adapter's
// driver gives once the device is gone are one reason, a lost port; others are the OS's own.
std::error_code LastPortError() {
    const DWORD error = GetLastError();
    switch (error) {
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
        return LinkError::PortLost;
    default:
        return {static_cast<int>(error), std::system_category()};
    }
}

std::error_code Result(BOOL callResult) {
    return callResult != 0 ? std::error_code() : LastPortError();
}

DCB EmptyDcb() {
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    return dcb;
}

class Win32Serial final : public SerialApi {
  public:
    PortHandle OpenPort(const std::string& path, std::error_code& error,
                        const SerialNoteSink& /*notes*/) override {
        const HANDLE handle = CreateFileW(WideOf(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                          nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            error.assign(static_cast<int>(GetLastError()), std::system_category());
            return kInvalidPortHandle;
        }
        error.clear();
        return reinterpret_cast<PortHandle>(handle);
    }

    std::error_code PurgePort(PortHandle port) override {
        return Result(PurgeComm(ToHandle(port),
                                PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR));
    }

    std::error_code PurgeInput(PortHandle port, std::size_t& discarded) override {
        DWORD errors = 0;
        COMSTAT status{};
        discarded = ClearCommError(ToHandle(port), &errors, &status) != 0 ? status.cbInQue : 0;
        return Result(PurgeComm(ToHandle(port), PURGE_RXABORT | PURGE_RXCLEAR));
    }

    // A COM port may be one end of a virtual pair, or a pseudo-terminal under a compatibility
    // layer, which deliver at once; nothing tells them from a port with a wire.
    bool HasPhysicalLine(PortHandle /*port*/) override { return false; }

    std::error_code GetLineSettings(PortHandle port, SerialLineSettings& settings) override {
        DCB dcb = EmptyDcb();
        if (GetCommState(ToHandle(port), &dcb) == 0) {
            return LastPortError();
        }
        settings = FromDcb(dcb);
        return {};
    }

    std::error_code SetLineSettings(PortHandle port, const SerialLineSettings& settings) override {
        // Read first so that the fields the link leaves alone go back as the port has them. A
        // failed read leaves them zero; SetCommState then decides.
        DCB dcb = EmptyDcb();
        GetCommState(ToHandle(port), &dcb);
        OverlayOnDcb(settings, dcb);
        return Result(SetCommState(ToHandle(port), &dcb));
    }

    std::error_code GetTimeouts(PortHandle port, SerialTimeouts& timeouts) override {
        COMMTIMEOUTS native{};
        if (GetCommTimeouts(ToHandle(port), &native) == 0) {
            return LastPortError();
        }
        using std::chrono::milliseconds;
        timeouts = SerialTimeouts{.readInterByte = milliseconds(native.ReadIntervalTimeout),
                                  .readPerByte = milliseconds(native.ReadTotalTimeoutMultiplier),
                                  .readConstant = milliseconds(native.ReadTotalTimeoutConstant),
                                  .writePerByte = milliseconds(native.WriteTotalTimeoutMultiplier),
                                  .writeConstant = milliseconds(native.WriteTotalTimeoutConstant)};
        return {};
    }

    std::error_code SetTimeouts(PortHandle port, const SerialTimeouts& timeouts) override {
        COMMTIMEOUTS native{};
        native.ReadIntervalTimeout = MillisecondCount(timeouts.readInterByte);
        native.ReadTotalTimeoutMultiplier = MillisecondCount(timeouts.readPerByte);
        native.ReadTotalTimeoutConstant = MillisecondCount(timeouts.readConstant);
        native.WriteTotalTimeoutMultiplier = MillisecondCount(timeouts.writePerByte);
        native.WriteTotalTimeoutConstant = MillisecondCount(timeouts.writeConstant);
        return Result(SetCommTimeouts(ToHandle(port), &native));
    }

    std::size_t WritePort(PortHandle port, const std::uint8_t* data, std::size_t count,
                          std::error_code& error) override {
        DWORD written = 0;
        error = Result(WriteFile(ToHandle(port), data, ToCallCount(count), &written, nullptr));
        return written;
    }

    std::size_t ReadPort(PortHandle port, std::uint8_t* buffer, std::size_t count,
                         std::error_code& error) override {
        DWORD received = 0;
        error = Result(ReadFile(ToHandle(port), buffer, ToCallCount(count), &received, nullptr));
        return received;
    }

    void ClosePort(PortHandle port) override { CloseHandle(ToHandle(port)); }
};

} // namespace

SerialApi& LocalSerial() {
    static Win32Serial serial;
    return serial;
}
