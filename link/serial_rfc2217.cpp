// rfc2217://HOST:PORT: Telnet with COM-PORT-OPTION. The client offers the option and binary
// transmission both ways, sets the server's line as the link asks, purges the server's buffers
// with the link's purges, and doubles 0xFF in data both ways. Options the server offers or asks
// for beyond these are refused.
#include "link/frame.h"
#include "link/remote_port_error.h"
#include "link/remote_serial.h"
#include "link/serial_backends.h"
#include "link/telnet_codec.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>

namespace {
using namespace std::chrono_literals;

constexpr std::uint8_t kOptionBinary = 0;
constexpr std::uint8_t kOptionComPort = 44;

// COM-PORT-OPTION commands as the client sends them; the server's answers and notices carry the
// code + kServerCodeOffset.
constexpr std::uint8_t kCpoSignature = 0;
constexpr std::uint8_t kCpoSetBaudrate = 1;
constexpr std::uint8_t kCpoSetDatasize = 2;
constexpr std::uint8_t kCpoSetParity = 3;
constexpr std::uint8_t kCpoSetStopsize = 4;
constexpr std::uint8_t kCpoSetControl = 5;
constexpr std::uint8_t kCpoNotifyLinestate = 6;
constexpr std::uint8_t kCpoNotifyModemstate = 7;
constexpr std::uint8_t kCpoFlowcontrolSuspend = 8;
constexpr std::uint8_t kCpoFlowcontrolResume = 9;
constexpr std::uint8_t kCpoPurgeData = 12;
constexpr std::uint8_t kServerCodeOffset = 100;

constexpr std::uint8_t kControlNoFlow = 1;
constexpr std::uint8_t kControlXonXoff = 2;
constexpr std::uint8_t kControlHardware = 3;
constexpr std::uint8_t kControlDtrOn = 8;
constexpr std::uint8_t kControlDtrOff = 9;
constexpr std::uint8_t kControlRtsOn = 11;
constexpr std::uint8_t kControlRtsOff = 12;
constexpr std::uint8_t kPurgeReceived = 1; // what the server received from the device
constexpr std::uint8_t kPurgeBoth = 3;

// The option's codes for parity (none, odd, even, mark, space) and stop bits (1, 1.5, 2), in
// the order of SerialParity and SerialStopBits.
constexpr std::array<std::uint8_t, 5> kParityCodes = {1, 2, 3, 4, 5};
constexpr std::array<std::uint8_t, 3> kStopBitCodes = {1, 3, 2};

constexpr auto kSettingTimeout = 2s;
// Servers of pseudo-terminals leave modem-line requests unanswered; the lines are only held off.
constexpr auto kModemLineWait = 250ms;
constexpr auto kPurgeWait = 1s;
constexpr std::size_t kReceiveChunk = 4096;
constexpr auto kDrainLimit = 20ms;
// What a server may make this client keep: data nobody has read yet (beyond it the stream is a
// protocol error), and answers to no question (beyond it the oldest is dropped).
constexpr std::size_t kMaxUnreadInput = 64 * 1024;
constexpr std::size_t kMaxPendingAnswers = 32;
// Text from the server in a note is cut to this length; notices of a kind are noted this often
// before only their count is.
constexpr std::size_t kMaxNotedText = 80;
constexpr int kNotedNotices = 4;
constexpr std::string_view kClientSignature = "VELTOR Updater";

enum class OptionState { Off, Asked, On };

struct ComPortAnswer {
    std::uint8_t code;
    std::vector<std::uint8_t> value;
};

// Text from the peer as a note shows it: in quotes, printable ASCII kept, every other byte
// (line breaks, escape sequences) as \xHH, and cut after maxBytes with "...".
std::string QuotedText(std::span<const std::uint8_t> bytes, std::size_t maxBytes) {
    std::string text = "\"";
    for (const std::uint8_t byte : bytes.first(std::min(bytes.size(), maxBytes))) {
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
            text += static_cast<char>(byte);
        } else {
            std::array<char, 5> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "\\x%02X", unsigned{byte});
            text += escaped.data();
        }
    }
    text += '"';
    return bytes.size() > maxBytes ? text + "..." : text;
}

// How many of count data bytes went out whole when sent is the count of escaped bytes sent.
std::size_t DataBytesSent(const std::uint8_t* data, std::size_t count, std::size_t sent) {
    std::size_t wire = 0;
    std::size_t whole = 0;
    while (whole < count) {
        wire += data[whole] == telnet::kIac ? 2 : 1;
        if (wire > sent) {
            break;
        }
        ++whole;
    }
    return whole;
}

class ComPortLink final : public RemoteLink, private TelnetReceiver {
  public:
    ComPortLink(std::unique_ptr<ByteStream> stream, RemoteNote note)
        : m_stream(std::move(stream)), m_note(std::move(note)) {}

    // Offers COM-PORT-OPTION and binary transmission and waits up to timeout for the server's
    // verdict.
    bool Negotiate(std::chrono::milliseconds timeout, std::error_code& error) {
        m_comPort = m_binarySend = m_binaryReceive = OptionState::Asked;
        std::vector<std::uint8_t> offer = TelnetNegotiation(telnet::kWill, kOptionComPort);
        for (const auto& more : {TelnetNegotiation(telnet::kWill, kOptionBinary),
                                 TelnetNegotiation(telnet::kDo, kOptionBinary)}) {
            offer.insert(offer.end(), more.begin(), more.end());
        }
        SendRaw(offer);
        const SerialDeadline deadline = SerialClock::now() + timeout;
        while (m_comPort == OptionState::Asked || m_binarySend == OptionState::Asked ||
               m_binaryReceive == OptionState::Asked) {
            if (!Pump(deadline)) {
                error = m_failure == RemotePortError::ConnectionLost
                            ? make_error_code(RemotePortError::ConnectionClosed)
                        : m_failure ? m_failure
                                    : make_error_code(RemotePortError::NegotiationTimedOut);
                return false;
            }
        }
        if (m_comPort == OptionState::Off) {
            m_note("the server refused COM-PORT-OPTION");
            error = RemotePortError::OptionRefused;
            return false;
        }
        if (m_binarySend == OptionState::Off || m_binaryReceive == OptionState::Off) {
            m_note("the server refused binary transmission");
            error = RemotePortError::OptionRefused;
            return false;
        }
        m_note("the server accepted COM-PORT-OPTION and binary transmission both ways");
        return true;
    }

    std::size_t Receive(std::uint8_t* buffer, std::size_t capacity,
                        SerialDeadline deadline) override {
        while (m_input.empty()) {
            if (!Pump(deadline)) {
                return 0;
            }
        }
        const std::size_t taken = std::min(capacity, m_input.size());
        std::copy_n(m_input.begin(), taken, buffer);
        m_input.erase(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(taken));
        return taken;
    }

    std::size_t Send(const std::uint8_t* data, std::size_t count,
                     SerialDeadline deadline) override {
        // A pause request may be waiting unread.
        TakeArrived();
        while (m_suspended) {
            if (!Pump(deadline)) {
                return 0;
            }
        }
        std::vector<std::uint8_t> wire;
        wire.reserve(count * 2);
        AppendTelnetData(wire, {data, count});
        const SocketSend sent = m_stream->Send(wire.data(), wire.size(), deadline);
        if (sent.closed) {
            Fail(RemotePortError::ConnectionLost, "the connection broke while sending");
        }
        return sent.count == wire.size() ? count : DataBytesSent(data, count, sent.count);
    }

    // Data that arrives before the server's purge answer is older than the purge and dropped;
    // what follows the answer is kept. Without answers, what has arrived so far is dropped.
    bool Purge(bool withOutput, std::size_t& discarded) override {
        m_discarded = m_input.size();
        m_input.clear();
        m_discardInput = true;
        const std::uint8_t scope = withOutput ? kPurgeBoth : kPurgeReceived;
        bool answered = false;
        if (m_serverAnswersPurges) {
            answered = Command(kCpoPurgeData, {scope}, kPurgeWait).has_value();
            if (!answered && !m_failure) {
                m_serverAnswersPurges = false;
                m_note("no answer to the purge request within " + std::to_string(kPurgeWait / 1ms) +
                       " ms; from now on only the bytes already here are dropped");
            }
        } else {
            SendCommand(kCpoPurgeData, {scope});
        }
        if (!answered) {
            TakeArrived();
        }
        m_discardInput = false;
        discarded += m_discarded;
        return !m_failure;
    }

    bool ApplyLineSettings(const SerialLineSettings& settings) override {
        const auto parityIndex = static_cast<std::size_t>(settings.parity);
        const auto stopBitsIndex = static_cast<std::size_t>(settings.stopBits);
        // DTR/DSR handshaking has no code of the option's that servers agree on.
        if (settings.dataBits < 5 || settings.dataBits > 8 || parityIndex >= kParityCodes.size() ||
            stopBitsIndex >= kStopBitCodes.size() ||
            settings.flowControl == SerialFlowControl::DtrDsr) {
            return false;
        }
        const std::uint32_t baud = settings.baudRate;
        const std::uint8_t flow =
            settings.flowControl == SerialFlowControl::RtsCts    ? kControlHardware
            : settings.flowControl == SerialFlowControl::XonXoff ? kControlXonXoff
                                                                 : kControlNoFlow;
        const bool confirmed =
            SetAndConfirm(
                "speed", kCpoSetBaudrate,
                {static_cast<std::uint8_t>(baud >> 24), static_cast<std::uint8_t>(baud >> 16),
                 static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)}) &&
            SetAndConfirm("data size", kCpoSetDatasize, {settings.dataBits}) &&
            SetAndConfirm("parity", kCpoSetParity, {kParityCodes[parityIndex]}) &&
            SetAndConfirm("stop bits", kCpoSetStopsize, {kStopBitCodes[stopBitsIndex]}) &&
            SetAndConfirm("flow control", kCpoSetControl, {flow});
        if (!confirmed) {
            return false;
        }
        m_note("the server confirmed " + std::to_string(baud) + " baud, " +
               std::to_string(settings.dataBits) + " data bits, parity code " +
               std::to_string(kParityCodes[parityIndex]) + ", stop bit code " +
               std::to_string(kStopBitCodes[stopBitsIndex]) + ", flow control code " +
               std::to_string(flow));
        const bool dtrOn = settings.dtr;
        const bool rtsOn = settings.rts;
        SetModemLine(dtrOn ? "DTR on" : "DTR off", dtrOn ? kControlDtrOn : kControlDtrOff);
        SetModemLine(rtsOn ? "RTS on" : "RTS off", rtsOn ? kControlRtsOn : kControlRtsOff);
        return !m_failure;
    }

    std::error_code Failure() const override { return m_failure; }

  private:
    // Takes what the server sent, waiting until deadline for it, through the decoder. False
    // when nothing came before the deadline, the deadline has passed already, or the connection
    // is unusable.
    bool Pump(SerialDeadline deadline) {
        // A deadline that has passed holds however fast the server keeps sending.
        if (deadline && SerialClock::now() > *deadline) {
            return false;
        }
        return PumpOnce(deadline);
    }

    // Takes what the server has sent so far; one that keeps sending is read for kDrainLimit
    // at most.
    void TakeArrived() {
        const SerialClock::time_point until = SerialClock::now() + kDrainLimit;
        while (PumpOnce(SerialClock::now()) && SerialClock::now() < until) {
        }
    }

    // One receive through the decoder, waiting until deadline for it; false when nothing came
    // or the connection is unusable.
    bool PumpOnce(SerialDeadline deadline) {
        if (m_failure) {
            return false;
        }
        std::array<std::uint8_t, kReceiveChunk> chunk;
        const SocketReceive received = m_stream->Receive(chunk.data(), chunk.size(), deadline);
        if (received.closed) {
            const std::error_code reason = m_stream->EndReason();
            Fail(reason ? reason : make_error_code(RemotePortError::ConnectionLost),
                 "the server closed the connection");
            return false;
        }
        if (received.count == 0) {
            return false;
        }
        m_decoder.Feed(std::span(chunk.data(), received.count), *this);
        if (m_decoder.Broken()) {
            Fail(RemotePortError::ProtocolError,
                 "the server sent a subnegotiation longer than " +
                     std::to_string(TelnetDecoder::kMaxSubnegotiation) + " bytes");
        }
        return !m_failure;
    }

    // Marks the connection unusable, once, with the reason and a note of what happened.
    void Fail(std::error_code reason, const std::string& note) {
        if (!m_failure) {
            m_failure = reason;
            m_note(note);
        }
    }

    void SendRaw(std::span<const std::uint8_t> bytes) {
        if (m_stream->Send(bytes.data(), bytes.size(), SerialClock::now() + kSettingTimeout)
                .closed) {
            Fail(RemotePortError::ConnectionLost, "the connection broke while sending");
        }
    }

    void SendCommand(std::uint8_t code, std::vector<std::uint8_t> value) {
        value.insert(value.begin(), code);
        SendRaw(TelnetSubnegotiation(kOptionComPort, value));
    }

    // Sends a command and waits for the server's answer to it; its value, or none when no
    // answer came within timeout.
    std::optional<std::vector<std::uint8_t>>
    Command(std::uint8_t code, std::vector<std::uint8_t> value, std::chrono::milliseconds timeout) {
        m_answers.clear();
        SendCommand(code, std::move(value));
        const SerialDeadline deadline = SerialClock::now() + timeout;
        const std::uint8_t answerCode = code + kServerCodeOffset;
        for (;;) {
            const auto answer = std::ranges::find(m_answers, answerCode, &ComPortAnswer::code);
            if (answer != m_answers.end()) {
                return answer->value;
            }
            if (!Pump(deadline)) {
                return std::nullopt;
            }
        }
    }

    bool SetAndConfirm(std::string_view what, std::uint8_t code,
                       const std::vector<std::uint8_t>& value) {
        const auto answer = Command(code, value, kSettingTimeout);
        if (!answer) {
            m_note("no answer to the " + std::string(what) + " request (" + HexDump(value) + ")");
            return false;
        }
        if (*answer != value) {
            m_note("the server refused the " + std::string(what) + " " + HexDump(value) +
                   ": it answered " + HexDump(*answer));
            return false;
        }
        return true;
    }

    void SetModemLine(std::string_view what, std::uint8_t control) {
        if (!m_serverAnswersModemLines) {
            SendCommand(kCpoSetControl, {control});
            return;
        }
        if (!Command(kCpoSetControl, {control}, kModemLineWait) && !m_failure) {
            m_serverAnswersModemLines = false;
            m_note("no answer to " + std::string(what) + " within " +
                   std::to_string(kModemLineWait / 1ms) +
                   " ms; going on without waiting for modem-line answers");
        }
    }

    void OnData(std::span<const std::uint8_t> data) override {
        if (m_discardInput) {
            m_discarded += data.size();
            return;
        }
        if (m_input.size() + data.size() > kMaxUnreadInput) {
            Fail(RemotePortError::ProtocolError, "the server sent more than " +
                                                     std::to_string(kMaxUnreadInput) +
                                                     " bytes that nobody asked for");
            return;
        }
        m_input.insert(m_input.end(), data.begin(), data.end());
    }

    void OnNegotiation(std::uint8_t verb, std::uint8_t option) override {
        const bool enable = verb == telnet::kDo || verb == telnet::kWill;
        const bool ourSide = verb == telnet::kDo || verb == telnet::kDont;
        OptionState* state = nullptr;
        if (option == kOptionComPort && ourSide) {
            state = &m_comPort;
        } else if (option == kOptionBinary) {
            state = ourSide ? &m_binarySend : &m_binaryReceive;
        }
        if (state == nullptr) {
            if (enable) {
                SendRaw(TelnetNegotiation(ourSide ? telnet::kWont : telnet::kDont, option));
                m_note("refused Telnet option " + std::to_string(option) + ", which the server " +
                       (ourSide ? "asked for" : "offered"));
            }
            return;
        }
        // Answer only a change the server asks for, not its answer to our own request.
        if (enable && *state == OptionState::Off) {
            SendRaw(TelnetNegotiation(ourSide ? telnet::kWill : telnet::kDo, option));
        } else if (!enable && *state == OptionState::On) {
            SendRaw(TelnetNegotiation(ourSide ? telnet::kWont : telnet::kDont, option));
        }
        *state = enable ? OptionState::On : OptionState::Off;
    }

    void OnSubnegotiation(std::uint8_t option, std::span<const std::uint8_t> payload) override {
        if (option != kOptionComPort || payload.empty()) {
            return;
        }
        const std::uint8_t code = payload.front();
        const std::span<const std::uint8_t> value = payload.subspan(1);
        switch (code) {
        case kCpoSignature + kServerCodeOffset:
            if (value.empty()) {
                SendCommand(kCpoSignature, {kClientSignature.begin(), kClientSignature.end()});
            } else {
                m_note("server signature: " + QuotedText(value, kMaxNotedText));
            }
            return;
        case kCpoNotifyLinestate + kServerCodeOffset:
            NoteNotice("line state", value, m_lineStateNotices);
            return;
        case kCpoNotifyModemstate + kServerCodeOffset:
            NoteNotice("modem state", value, m_modemStateNotices);
            return;
        case kCpoFlowcontrolSuspend + kServerCodeOffset:
            m_suspended = true;
            m_note("the server asks to pause sending");
            return;
        case kCpoFlowcontrolResume + kServerCodeOffset:
            m_suspended = false;
            m_note("the server allows sending again");
            return;
        case kCpoPurgeData + kServerCodeOffset:
            m_discardInput = false; // the server's buffers are empty as of here
            break;
        default:
            break;
        }
        // Answers nobody waits for (late ones, unknown ones) are kept only up to a few, the
        // oldest going first.
        if (m_answers.size() == kMaxPendingAnswers) {
            m_answers.erase(m_answers.begin());
        }
        m_answers.push_back({code, {value.begin(), value.end()}});
    }

    // The first notices of a kind are noted; after them only how many came, so that a server
    // repeating them cannot fill the log.
    void NoteNotice(std::string_view kind, std::span<const std::uint8_t> value, int& count) {
        ++count;
        if (count <= kNotedNotices) {
            m_note("server " + std::string(kind) + " " + HexDump(value, kMaxNotedText));
        } else if ((count & (count - 1)) == 0) {
            m_note(std::to_string(count) + " server " + std::string(kind) + " notices so far");
        }
    }

    std::unique_ptr<ByteStream> m_stream;
    RemoteNote m_note;
    TelnetDecoder m_decoder;
    std::deque<std::uint8_t> m_input;
    bool m_discardInput = false;
    std::size_t m_discarded = 0; // data bytes the purge under way has dropped
    std::error_code m_failure;   // why the connection is unusable; empty while it works
    int m_lineStateNotices = 0;
    int m_modemStateNotices = 0;
    bool m_suspended = false;
    OptionState m_comPort = OptionState::Off;
    OptionState m_binarySend = OptionState::Off;
    OptionState m_binaryReceive = OptionState::Off;
    std::vector<ComPortAnswer> m_answers;
    bool m_serverAnswersPurges = true;
    bool m_serverAnswersModemLines = true;
};

std::unique_ptr<RemoteLink> MakeComPortLink(std::unique_ptr<ByteStream> stream,
                                            const RemoteNote& note,
                                            const RemotePortTimeouts& timeouts,
                                            std::error_code& error) {
    auto link = std::make_unique<ComPortLink>(std::move(stream), note);
    if (!link->Negotiate(timeouts.negotiation, error)) {
        return nullptr;
    }
    return link;
}

} // namespace

SerialApi& Rfc2217Serial() {
    static RemoteSerial serial(MakeComPortLink);
    return serial;
}

std::unique_ptr<SerialApi> MakeRfc2217Serial(const RemotePortTimeouts& timeouts) {
    return std::make_unique<RemoteSerial>(MakeComPortLink, timeouts);
}
