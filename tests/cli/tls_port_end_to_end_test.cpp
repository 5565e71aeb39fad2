// veltor-update flash and version through ser2net's TLS accepter, with certificates from a
// throwaway authority: what works through each scheme, and every refusal, with its reason and
// before a byte reaches the unit.
#include "ser2net_server.h"
#include "throwaway_ca.h"
#include "updater_process.h"

#include "link/serial_backends.h"
#include "sim/virtual_unit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

// Declared ahead of the parameterized tests so that GoogleTest picks it when it prints a parameter
// of this type, instead of falling back on its default form.
void PrintTo(RemotePortKind kind, std::ostream* out);

namespace {

using namespace std::chrono_literals;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The time stamp of a --trace line, in ms.
double TraceTime(const std::string& line) {
    // The value stays -1 when the line does not begin with a time stamp, which lets a caller tell
    // "no time" from 0 ms. The blank in the format skips any run of padding, so "[   12.5 ms] TX"
    // gives 12.5.
    double ms = -1;
    std::sscanf(line.c_str(), "[ %lf ms]", &ms);
    return ms;
}

// GoogleTest takes letters, digits and underscores in these names and wants them unique within the
// suite, so each kind needs its own plain word.
std::string KindName(const testing::TestParamInfo<RemotePortKind>& info) {
    return info.param == RemotePortKind::Rfc2217 ? "Rfc2217Tls" : "RawSocketTls";
}

// The authority is made once a suite: openssl takes a while for each certificate.
class TlsFixture : public testing::Test {
  protected:
    // Where a tool is missing s_ca stays null, and SetUp turns that into a skip for each test. The
    // members belong to TlsFixture, so the suites derived from it use the same ones in turn: each
    // suite makes its own authority here and drops it in TearDownTestSuite.
    static void SetUpTestSuite() {
        if (Ser2netServer::Installed() && ThrowawayCa::Installed()) {
            s_ca = std::make_unique<ThrowawayCa>();
            s_authDir = s_ca->MakeAuthDir();
        }
    }
    static void TearDownTestSuite() { s_ca.reset(); }

    void SetUp() override {
        if (!s_ca) {
            GTEST_SKIP() << "ser2net or openssl is not installed: the TLS tests are skipped";
        }
    }

    static const ThrowawayCa& Ca() { return *s_ca; }
    // An empty third field leaves client certificates undemanded; with s_authDir the server asks
    // for one and checks it against that directory.
    static Ser2netTls Serving(const KeyPair& server, bool demandsClient = false) {
        return {server.cert, server.key, demandsClient ? s_authDir : std::filesystem::path()};
    }
    // Takes the arguments by value and returns them longer, so that it nests with WithClient. The
    // options land behind whatever is there, also behind a firmware file name.
    static std::vector<std::string> Trusting(std::vector<std::string> args) {
        args.insert(args.end(), {"--tls-ca", Ca().CaFile().string()});
        return args;
    }
    static std::vector<std::string> WithClient(std::vector<std::string> args,
                                               const KeyPair& client) {
        args.insert(args.end(),
                    {"--tls-cert", client.cert.string(), "--tls-key", client.key.string()});
        return args;
    }

    static inline std::unique_ptr<ThrowawayCa> s_ca;
    static inline std::filesystem::path s_authDir;
};

class TlsPorts : public TlsFixture, public testing::WithParamInterface<RemotePortKind> {};

// The order of the members matters: the server's initializer reads unit.DevicePath(), so the unit
// must be built first. On destruction the server goes first, while the device it serves still
// exists.
struct UnitOnTlsServer {
    UnitOnTlsServer(RemotePortKind kind, const std::optional<Ser2netTls>& tls)
        : server(kind, unit.DevicePath(), tls) {}

    VirtualUnit unit;
    Ser2netServer server;
};

TEST_P(TlsPorts, FlashAndVersionGoThroughAVerifiedServer) {
    ScratchDir dir;
    UnitOnTlsServer bench(GetParam(), Serving(Ca().Server()));
    const auto image = dir.WriteImage(200);

    ProcessResult result =
        RunUpdater(Trusting({"flash", "--port", bench.server.PortName(), image}));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Lines(result.out).back(), "Firware Update complete! Please unplug unit now.");
    // The file is made with size 200, but the unit is expected to hold just the first 192 bytes:
    // the tail that fills no whole block is not flashed, so it is cut from the expected bytes too.
    std::vector<std::uint8_t> wholeBlocks = ReadBytes(image);
    wholeBlocks.resize(192);
    EXPECT_EQ(bench.unit.Report().image, wholeBlocks);

    // A second process and so a second connection to the same server, which must take a new client
    // after the first has gone. --trace adds its lines to stderr, where the certificate check is
    // reported, while stdout must still match to the byte.
    result = RunUpdater(Trusting({"version", "--trace", "--port", bench.server.PortName()}));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "Received Version Data:\n\nSW:\t4.5.6\nMSGCat:\t1.2.3\nOS:\t07.08.09\n");
    EXPECT_TRUE(Contains(result.err, "the server's certificate verified for 127.0.0.1"))
        << result.err;
}

TEST_P(TlsPorts, AClientCertificateOpensAServerThatDemandsOne) {
    UnitOnTlsServer bench(GetParam(), Serving(Ca().Server(), true));

    const ProcessResult result = RunUpdater(
        WithClient(Trusting({"version", "--port", bench.server.PortName()}), Ca().Client()));

    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The count comes from the unit's side, so it shows that the query passed through the server
    // exactly once, not merely that the program was content.
    EXPECT_EQ(bench.unit.Report().identificationRequests, 1);
    // The key is never printed.
    EXPECT_FALSE(Contains(result.out + result.err, "PRIVATE KEY"));
}

// The time-outs of a read hold inside TLS: a unit that never answers gets each read's time-out,
// the same as on a local port.
TEST_P(TlsPorts, EveryReadOfASilentUnitTakesItsTimeOut) {
    // The unit needs options here, so the bench is built by hand instead of through
    // UnitOnTlsServer; the unit still comes before the server that opens its device.
    VirtualUnitOptions silent;
    silent.silent = true;
    VirtualUnit unit(silent);
    Ser2netServer server(GetParam(), unit.DevicePath(), Serving(Ca().Server()));

    const ProcessResult result =
        RunUpdater(Trusting({"version", "--trace", "--port", server.PortName()}));

    EXPECT_EQ(result.exitCode, 5) << result.err;
    double sentAt = -1;
    double answeredAt = -1;
    // Later lines overwrite earlier ones, so the two times end up as those of the last send and
    // the last empty read in the trace. If no empty read was traced, answeredAt stays -1 and the
    // lower bound below fails.
    for (const std::string& line : Lines(result.err)) {
        if (Contains(line, "] TX ")) {
            sentAt = TraceTime(line);
        } else if (Contains(line, "] RX - ")) {
            answeredAt = TraceTime(line);
        }
    }
    ASSERT_GE(sentAt, 0) << result.err;
    // The query waits 1000 ms, then reads 15 bytes for 3 * 15 + 200 ms.
    EXPECT_GE(answeredAt - sentAt, 1000.0 * kShortPauseScale + 245.0) << result.err;
    // Only the pause is scaled, not the read's 245 ms. With a factor of 0.01 the window is 255 to
    // 755 ms, with a factor of 1 it is 1245 to 1745 ms; the 500 ms between the bounds absorb
    // scheduling and the way through the server.
    EXPECT_LT(answeredAt - sentAt, 1000.0 * kShortPauseScale + 745.0) << result.err;
}

// In this process, which does not ignore SIGPIPE (the dialog does not either): writing into a
// TLS connection that the server has dropped fails the write instead of ending the program.
TEST_P(TlsPorts, AWriteAfterTheServerWentAwayFailsWithoutASignal) {
    // The backend is called directly rather than through RunUpdater, so a SIGPIPE would end this
    // test program itself. Reaching the expectation after the loop is part of the proof.
    VirtualUnit unit;
    Ser2netServer server(GetParam(), unit.DevicePath(), Serving(Ca().Server()));
    const std::unique_ptr<SerialApi> serial =
        GetParam() == RemotePortKind::Rfc2217 ? MakeRfc2217Serial({}) : MakeRawSocketSerial({});
    std::error_code error;
    const PortHandle port = Ca().OpenTrusting(*serial, server.PortName(), error);
    ASSERT_NE(port, kInvalidPortHandle) << error.message();
    ASSERT_FALSE(serial->SetTimeouts(port, {.readInterByte = 0ms,
                                            .readPerByte = 0ms,
                                            .readConstant = 0ms,
                                            .writePerByte = 3ms,
                                            .writeConstant = 100ms}));
    // Stopped only after the port is open and its time-outs are set, so that the failure must show
    // up in a write on an established connection and not in the open.
    server.Stop();

    const std::vector<std::uint8_t> frame(39, 0x55);
    std::size_t failedWrites = 0;
    // The first writes may still succeed, because the kernel accepts data before it learns that
    // the peer is gone. The loop therefore tries again every 20 ms or so, up to 250 times, and
    // stops at the first error, which is why the count can only be 0 or 1.
    for (int attempt = 0; attempt < 250 && failedWrites == 0; ++attempt) {
        serial->WritePort(port, frame.data(), frame.size(), error);
        failedWrites += error ? 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(failedWrites, 1U);
    serial->ClosePort(port);
}

struct Refusal {
    std::string name;
    // A pointer to a member function, not a certificate: the table of cases is built before
    // SetUpTestSuite has made the authority, so the choice can be applied only once the test runs.
    const KeyPair& (ThrowawayCa::*serverCert)() const;
    bool demandsClient;
    // Beyond the port: "ca" trusts the test's authority, "other-ca" another one, neither the
    // system's trust store; "client" and "stranger" add a client certificate.
    std::vector<std::string> given;
    // Must be the start of the reason as printed, since the test looks for it directly behind
    // "cannot open PORT: TLS: ". The text may go on after it.
    std::string reason;
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << refusal.name;
}

std::vector<std::string> RefusalArguments(const Refusal& refusal, const ThrowawayCa& ca,
                                          const std::string& port) {
    std::vector<std::string> args = {"version", "--port", port};
    // Any word other than "ca", "other-ca" and "client" selects the stranger's certificate, so a
    // misspelt word does not fail by itself. {"ca", "stranger"} gives --tls-ca with the test's
    // authority, then --tls-cert and --tls-key with the stranger's pair.
    for (const std::string& what : refusal.given) {
        if (what == "ca" || what == "other-ca") {
            args.insert(args.end(),
                        {"--tls-ca", (what == "ca" ? ca.CaFile() : ca.OtherCaFile()).string()});
        } else {
            const KeyPair& client = what == "client" ? ca.Client() : ca.StrangerClient();
            args.insert(args.end(),
                        {"--tls-cert", client.cert.string(), "--tls-key", client.key.string()});
        }
    }
    return args;
}

class TlsRefusals : public TlsFixture,
                    public testing::WithParamInterface<std::tuple<RemotePortKind, Refusal>> {};

// The unit sees nothing: not a frame, not a stray byte; the query never starts.
TEST_P(TlsRefusals, EndWithExitCodeThreeAndTheReasonBeforeAnyData) {
    const auto& [kind, refusal] = GetParam();
    // The parentheses around Ca().*refusal.serverCert are required, because a call binds more
    // tightly than the member pointer operator.
    UnitOnTlsServer bench(kind, Serving((Ca().*refusal.serverCert)(), refusal.demandsClient));

    const ProcessResult result =
        RunUpdater(RefusalArguments(refusal, Ca(), bench.server.PortName()));

    EXPECT_EQ(result.exitCode, 3) << result.err;
    EXPECT_TRUE(
        Contains(result.err, "cannot open " + bench.server.PortName() + ": TLS: " + refusal.reason))
        << result.err;
    const VirtualUnitReport report = bench.unit.Report();
    EXPECT_EQ(report.frameCount, 0U);
    EXPECT_EQ(report.errorCount, 0U);
}

// Each row departs in one respect from a setup that the tests of TlsPorts show to work, so the
// refusal can be put down to that one thing. The first two rows share a reason: without --tls-ca
// the system's store is asked, and it does not know the throwaway authority either.
const Refusal kRefusals[] = {
    {"SystemTrustStore",
     &ThrowawayCa::Server,
     false,
     {},
     "the server's certificate is from an "
     "unknown issuer"},
    {"WrongCa",
     &ThrowawayCa::Server,
     false,
     {"other-ca"},
     "the server's certificate is from an "
     "unknown issuer"},
    {"WrongName", &ThrowawayCa::OtherNameServer, false, {"ca"}, "name mismatch"},
    {"Expired", &ThrowawayCa::ExpiredServer, false, {"ca"}, "the server's certificate has expired"},
    {"MissingClientCertificate",
     &ThrowawayCa::Server,
     true,
     {"ca"},
     "the server demands a client certificate"},
    {"UnknownClientCertificate",
     &ThrowawayCa::Server,
     true,
     {"ca", "stranger"},
     "the server refused the client certificate"},
};

// Joins both parameters, as in "Rfc2217Tls_WrongCa", since the name of the refusal alone would
// occur once for each kind and clash.
std::string RefusalName(const testing::TestParamInfo<std::tuple<RemotePortKind, Refusal>>& info) {
    return (std::get<0>(info.param) == RemotePortKind::Rfc2217 ? "Rfc2217Tls_" : "RawSocketTls_") +
           std::get<1>(info.param).name;
}

// Two kinds times six refusals make twelve tests; a new row in kRefusals is run through both
// schemes without further changes.
INSTANTIATE_TEST_SUITE_P(Cases, TlsRefusals,
                         testing::Combine(testing::Values(RemotePortKind::Rfc2217,
                                                          RemotePortKind::RawSocket),
                                          testing::ValuesIn(kRefusals)),
                         RefusalName);

INSTANTIATE_TEST_SUITE_P(Kinds, TlsPorts,
                         testing::Values(RemotePortKind::Rfc2217, RemotePortKind::RawSocket),
                         KindName);

class TlsFiles : public TlsFixture {};

// A server that does not speak TLS. A Telnet server speaks first: no handshake goes into it,
// and nothing to its line. A raw TCP server says nothing: the handshake is sent, passes to its
// line as bytes that are no frame, and times out.
TEST_F(TlsFiles, APlainServerIsRefused) {
    struct PlainCase {
        RemotePortKind kind;
        std::string scheme;
        std::string reason;
        bool lineUntouched;
    };
    for (const PlainCase& c :
         {PlainCase{RemotePortKind::Rfc2217, "rfc2217", "the server does not speak TLS", true},
          PlainCase{RemotePortKind::RawSocket, "socket", "timed out during the TLS handshake",
                    false}}) {
        VirtualUnit unit;
        Ser2netServer plain(c.kind, unit.DevicePath());
        const std::string port = c.scheme + "+tls" + plain.PortName().substr(c.scheme.size());

        const ProcessResult result = RunUpdater(Trusting({"version", "--port", port}));

        EXPECT_EQ(result.exitCode, 3) << result.err;
        EXPECT_TRUE(Contains(result.err, c.reason)) << result.err;
        EXPECT_EQ(unit.Report().frameCount, 0U) << port;
        // In the raw case the handshake's bytes do reach the line and may be counted as errors
        // there, so only the absence of frames is required of both kinds.
        if (c.lineUntouched) {
            EXPECT_EQ(unit.Report().errorCount, 0U) << port;
        }
    }
}

// As ssh refuses a private key that others may read; and the key's content is never printed.
TEST_F(TlsFiles, ClientFilesThatCannotBeUsedAreRefusedBeforeConnecting) {
    ScratchDir dir;
    const auto openKey = dir.Path() / "open.key";
    // The permission is widened on a copy, because the authority's own key must stay acceptable
    // for the case below that pairs it with a missing certificate.
    std::filesystem::copy_file(Ca().Client().key, openKey);
    std::filesystem::permissions(openKey, std::filesystem::perms::group_read,
                                 std::filesystem::perm_options::add);
    const auto missing = dir.Path() / "missing.pem";
    struct FileCase {
        std::vector<std::string> given;
        std::string reason;
    };
    const std::string port = "socket+tls://127.0.0.1:9"; // nothing needs to listen
    for (const FileCase& c : {
             FileCase{{"--tls-cert", Ca().Client().cert.string(), "--tls-key", openKey.string()},
                      "the --tls-key file can be read by others"},
             FileCase{{"--tls-cert", Ca().Client().cert.string(), "--tls-key", missing.string()},
                      "the --tls-key file cannot be read"},
             FileCase{{"--tls-cert", missing.string(), "--tls-key", Ca().Client().key.string()},
                      "the --tls-cert file cannot be read"},
             FileCase{{"--tls-cert", Ca().Client().cert.string(), "--tls-key",
                       Ca().StrangerClient().key.string()},
                      "does not belong to the --tls-cert certificate"},
             FileCase{{"--tls-ca", missing.string()}, "the --tls-ca file cannot be read"},
         }) {
        std::vector<std::string> args = {"version", "--port", port};
        args.insert(args.end(), c.given.begin(), c.given.end());
        const ProcessResult result = RunUpdater(args);
        EXPECT_EQ(result.exitCode, 3) << c.reason;
        EXPECT_TRUE(Contains(result.err, c.reason)) << result.err;
        // A failed connection would end with exit code 3 as well, so the code alone does not show
        // the order. Nothing needs to listen on the port, and the absence of this message shows
        // that the files were checked first.
        EXPECT_FALSE(Contains(result.err, "connection refused")) << result.err;
        EXPECT_FALSE(Contains(result.out + result.err, "PRIVATE KEY"));
    }
}

// Needs no fixture, and so runs even where ser2net and openssl are not installed: the command line
// is refused with 2, the code for usage errors, whether or not x.pem exists.
TEST(TlsArguments, ClientCertificateAndKeyGoTogether) {
    for (const std::string option : {"--tls-cert", "--tls-key"}) {
        const ProcessResult result =
            RunUpdater({"version", "--port", "socket+tls://127.0.0.1:9", option, "x.pem"});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(Contains(result.err, "--tls-cert and --tls-key go together")) << result.err;
    }
}

} // namespace
