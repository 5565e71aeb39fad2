/*
 * Decides whether the Telnet decoder keeps its rules on one input. The input is decoded whole and
 * again in small pieces, each time by a new decoder whose callbacks a Recorder stores as a list of
 * events. The two lists and broken states must agree, and neither run may pass the subnegotiation
 * cap. The events of the whole run are then encoded and decoded once more, which must give the
 * same list. The first rule found broken is returned as text.
 */
#include "telnet_oracle.h"

#include "link/telnet_codec.h"

#include <algorithm>
#include <vector>

namespace {

// What the decoder reported, in order; data that follow each other are one run, so that the
// record does not depend on how the stream was cut.
struct Event {
    enum class Kind { Data, Negotiation, Subnegotiation } kind;
    std::uint8_t verb = 0;
    std::uint8_t option = 0;
    std::vector<std::uint8_t> bytes;
    // Compares every field, so those a kind does not use must hold the same value in each run: the
    // verb of a subnegotiation is 0, and the bytes of a negotiation are empty.
    bool operator==(const Event&) const = default;
};

class Recorder final : public TelnetReceiver {
  public:
    std::vector<Event> events;
    // Keeps the first breach only; later ones do not overwrite it.
    std::optional<std::string> violation;

    void OnData(std::span<const std::uint8_t> data) override {
        if (events.empty() || events.back().kind != Event::Kind::Data) {
            events.push_back({Event::Kind::Data, 0, 0, {}});
        }
        events.back().bytes.insert(events.back().bytes.end(), data.begin(), data.end());
    }
    void OnNegotiation(std::uint8_t verb, std::uint8_t option) override {
        events.push_back({Event::Kind::Negotiation, verb, option, {}});
    }
    void OnSubnegotiation(std::uint8_t option, std::span<const std::uint8_t> payload) override {
        if (payload.size() > TelnetDecoder::kMaxSubnegotiation && !violation) {
            violation =
                "a subnegotiation of " + std::to_string(payload.size()) + " bytes passed the cap";
        }
        events.push_back(
            {Event::Kind::Subnegotiation, 0, option, {payload.begin(), payload.end()}});
    }
};

struct Decoded {
    std::vector<Event> events;
    bool broken = false;
    std::optional<std::string> violation;
};

// Decodes input in pieces of the lengths pieceLength gives, checking the bytes held after each.
template <typename PieceLength>
Decoded Decode(std::span<const std::uint8_t> input, PieceLength pieceLength) {
    TelnetDecoder decoder;
    Recorder recorder;
    std::size_t at = 0;
    while (at < input.size()) {
        // The last piece is cut to what remains: with 10 bytes of input, a length of 4 at offset 8
        // becomes 2. pieceLength must give at least 1, or the loop would never advance.
        const std::size_t length = std::min(pieceLength(at), input.size() - at);
        decoder.Feed(input.subspan(at, length), recorder);
        at += length;
        // Looked at after each piece, since a subnegotiation that never ends reaches no callback
        // and would show its growth only here.
        if (decoder.HeldBytes() > TelnetDecoder::kMaxSubnegotiation && !recorder.violation) {
            recorder.violation = "the decoder holds " + std::to_string(decoder.HeldBytes()) +
                                 " bytes of a subnegotiation, past the cap";
        }
    }
    return {std::move(recorder.events), decoder.Broken(), std::move(recorder.violation)};
}

std::vector<std::uint8_t> Encode(const std::vector<Event>& events) {
    std::vector<std::uint8_t> out;
    for (const Event& event : events) {
        std::vector<std::uint8_t> part;
        switch (event.kind) {
        case Event::Kind::Data:
            // Appends straight to out, hence the continue; the other kinds build a part that is
            // added after the switch.
            AppendTelnetData(out, event.bytes);
            continue;
        case Event::Kind::Negotiation:
            part = TelnetNegotiation(event.verb, event.option);
            break;
        case Event::Kind::Subnegotiation:
            part = TelnetSubnegotiation(event.option, event.bytes);
            break;
        }
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

} // namespace

std::optional<std::string> TelnetDecoderViolation(std::span<const std::uint8_t> input) {
    const Decoded whole = Decode(input, [&](std::size_t) { return input.size(); });
    if (whole.violation) {
        return whole.violation;
    }
    // Pieces of 1 to 7 bytes, their lengths taken from the stream itself.
    const Decoded pieces =
        Decode(input, [&](std::size_t at) { return std::size_t{input[at] % 7u} + 1; });
    if (pieces.violation) {
        return pieces.violation;
    }
    // The broken state is compared as well, because two runs may report the same events and still
    // differ in whether the decoder gave up.
    if (pieces.events != whole.events || pieces.broken != whole.broken) {
        return "the stream cut into pieces decodes otherwise than whole";
    }
    // Only reported events are encoded, so dropped commands and an unfinished end of the input
    // vanish. Thus 10 IAC 241 11 becomes the data 10 11, which must decode to that same single
    // run. For this reason the second decoding may not end broken even where the first did.
    const std::vector<std::uint8_t> encoded = Encode(whole.events);
    const Decoded again = Decode(encoded, [&](std::size_t) { return encoded.size(); });
    if (again.broken || again.events != whole.events) {
        return "the events encoded again do not decode to themselves";
    }
    return std::nullopt;
}
