#include "link/comport_settings.h"

namespace {

SerialParity ParityOf(std::uint8_t parity) {
    switch (parity) {
    case kLineNoparity:
        return SerialParity::None;
    case kLineOddparity:
        return SerialParity::Odd;
    case kLineEvenparity:
        return SerialParity::Even;
    case kLineMarkparity:
        return SerialParity::Mark;
    default:
        return SerialParity::Space;
    }
}

std::uint8_t ParityCode(SerialParity parity) {
    switch (parity) {
    case SerialParity::None:
        return kLineNoparity;
    case SerialParity::Odd:
        return kLineOddparity;
    case SerialParity::Even:
        return kLineEvenparity;
    case SerialParity::Mark:
        return kLineMarkparity;
    case SerialParity::Space:
        return kLineSpaceparity;
    }
    return kLineNoparity;
}

SerialStopBits StopBitsOf(std::uint8_t stopBits) {
    switch (stopBits) {
    case kLineOnestopbit:
        return SerialStopBits::One;
    case kLineOne5stopbits:
        return SerialStopBits::OnePointFive;
    default:
        return SerialStopBits::Two;
    }
}

std::uint8_t StopBitCode(SerialStopBits stopBits) {
    switch (stopBits) {
    case SerialStopBits::One:
        return kLineOnestopbit;
    case SerialStopBits::OnePointFive:
        return kLineOne5stopbits;
    case SerialStopBits::Two:
        return kLineTwostopbits;
    }
    return kLineOnestopbit;
}

SerialFlowControl FlowControlOf(const DeviceControlBlock& dcb) {
    if (dcb.fOutxCtsFlow || dcb.fRtsControl == kLineRtsControlHandshake) {
        return SerialFlowControl::RtsCts;
    }
    if (dcb.fOutxDsrFlow || dcb.fDtrControl == kLineDtrControlHandshake) {
        return SerialFlowControl::DtrDsr;
    }
    if (dcb.fOutX || dcb.fInX) {
        return SerialFlowControl::XonXoff;
    }
    return SerialFlowControl::None;
}

std::chrono::milliseconds Milliseconds(std::uint32_t count) {
    return std::chrono::milliseconds(count);
}

} // namespace

SerialLineSettings LineSettingsOf(const DeviceControlBlock& dcb) {
    return SerialLineSettings{.baudRate = dcb.BaudRate,
                              .dataBits = dcb.ByteSize,
                              .parity = ParityOf(dcb.Parity),
                              .stopBits = StopBitsOf(dcb.StopBits),
                              .flowControl = FlowControlOf(dcb),
                              .dtr = dcb.fDtrControl == kLineDtrControlEnable,
                              .rts = dcb.fRtsControl == kLineRtsControlEnable};
}

void TakeLineSettings(const SerialLineSettings& settings, DeviceControlBlock& dcb) {
    dcb.BaudRate = settings.baudRate;
    dcb.ByteSize = settings.dataBits;
    dcb.Parity = ParityCode(settings.parity);
    dcb.fParity = settings.parity != SerialParity::None;
    dcb.StopBits = StopBitCode(settings.stopBits);
    const SerialFlowControl flow = settings.flowControl;
    dcb.fOutxCtsFlow = flow == SerialFlowControl::RtsCts;
    dcb.fOutxDsrFlow = flow == SerialFlowControl::DtrDsr;
    dcb.fOutX = dcb.fInX = flow == SerialFlowControl::XonXoff;
    dcb.fRtsControl = flow == SerialFlowControl::RtsCts ? kLineRtsControlHandshake
                      : settings.rts                    ? kLineRtsControlEnable
                                                        : kLineRtsControlDisable;
    dcb.fDtrControl = flow == SerialFlowControl::DtrDsr ? kLineDtrControlHandshake
                      : settings.dtr                    ? kLineDtrControlEnable
                                                        : kLineDtrControlDisable;
}

SerialTimeouts TimeoutsOf(const CommTimeouts& timeouts) {
    return SerialTimeouts{.readInterByte = Milliseconds(timeouts.ReadIntervalTimeout),
                          .readPerByte = Milliseconds(timeouts.ReadTotalTimeoutMultiplier),
                          .readConstant = Milliseconds(timeouts.ReadTotalTimeoutConstant),
                          .writePerByte = Milliseconds(timeouts.WriteTotalTimeoutMultiplier),
                          .writeConstant = Milliseconds(timeouts.WriteTotalTimeoutConstant)};
}
